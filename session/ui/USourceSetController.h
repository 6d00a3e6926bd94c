#pragma once
#include <memory>
#include <string>

#include "session/USourceSetOptions.h"
#include "session/ui/USourceController.h"

namespace qm {

// The controller of a session's source set: it wires the item source
// controller (and, for several items, the choice of the set) into the tree.
class TSourceSetController : public TDataConvertController {
    QM_CLASS(TSourceSetController)
public:
    explicit TSourceSetController(std::string itemType) : ItemType(std::move(itemType)) {}

    // Keeps the model as a TSourceSetOptions (checked).
    void SetModel(TDataConvertModel* model) override;
    // The named item becomes the source controller's current source.
    void SetSourceItem(const std::string& name);

    std::string ItemType;
    TSourceSetOptions* SourceSetOptions = nullptr;  // the model
    std::unique_ptr<TSourceController> SourceController;  // absent for sets of tables
};

}  // namespace qm
