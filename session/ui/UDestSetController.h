#pragma once
#include <memory>
#include <string>

#include "session/UDestSetOptions.h"
#include "session/USourceSetOptions.h"
#include "session/ui/UDestController.h"

namespace qm {

// The controller of a session's destination set; it hears of source changes
// and opens what a run produced.
class TDestSetController : public TDataConvertController {
    QM_CLASS(TDestSetController)
public:
    explicit TDestSetController(std::string itemType) : ItemType(std::move(itemType)) {}

    // Keeps the model as a TDestSetOptions (checked).
    void SetModel(TDataConvertModel* model) override;
    virtual void SetSourceSetOptions(TSourceSetOptions* sourceSet) { SourceSetOptions = sourceSet; }
    virtual void SourceSetChanged(QObject* sender) = 0;
    virtual void ViewResult(QObject* sender) = 0;

    std::string ItemType;
    TSourceSetOptions* SourceSetOptions = nullptr;  // not owned
    TDestSetOptions* DestSetOptions = nullptr;      // the model
    std::unique_ptr<TDestController> DestController;
};

}  // namespace qm
