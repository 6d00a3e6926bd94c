#pragma once
#include <memory>

#include "session/UNItemDestSetOptions.h"
#include "session/ui/UDestSetContainController.h"
#include "session/ui/UDestSetController.h"

namespace qm {

// The destination of N-to-N sessions: the container's controller is on the
// page; the destination controller of the item type only opens results.
class TNItemDestSetController : public TDestSetController {
    QM_CLASS(TNItemDestSetController)
public:
    explicit TNItemDestSetController(const std::string& itemType);

    void SetModel(TDataConvertModel* model) override;
    // The package must be a TNItemDestSetUIPackage.
    void InitUIForSubControllers() override;
    void SourceSetChanged(QObject* sender) override;
    void ViewResult(QObject* sender) override { DestController->ViewResult(sender); }

    TNItemDestSetOptions* NItemOptions = nullptr;  // the model
    std::unique_ptr<TDestSetContainController> ContainerController;
};

}  // namespace qm
