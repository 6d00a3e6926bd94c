#pragma once
#include <memory>
#include <string>

#include "session/UNItemSourceSetOptions.h"
#include "session/ui/USourceSetController.h"

namespace qm {

// The source of N-to-1 and N-to-N sessions: the choice of the set (a folder,
// a schema) and, for files, the item source controller of the first-file page.
class TNItemSourceSetController : public TSourceSetController {
    QM_CLASS(TNItemSourceSetController)
public:
    TNItemSourceSetController(const std::string& itemType, std::string setType);

    void SetModel(TDataConvertModel* model) override;
    // The package must be a TNItemSourceSetUIPackage.
    void InitUIForSubControllers() override;
    // The first item of the chosen set becomes the first-file page's source.
    void SetChoiceChanged(QObject* sender);
    // Saves the choice and tells its listeners, so the items follow it.
    void SaveSetChoice();

    std::string SetType;
    TNItemSourceSetOptions* NItemOptions = nullptr;  // the model
    std::unique_ptr<TDataConvertController> SetChoiceController;
};

}  // namespace qm
