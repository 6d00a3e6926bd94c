/*
 * Passes the model, the UI package and source changes on to the container's controller, whose own
 * changes are reported through ViewChanged. The destination controller gets the item options from
 * the same model but no UI package, as it only opens results. SetModel must run before either can
 * work on its options.
 */
#include "session/ui/UNItemDestSetController.h"

#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UNItemDestSetUIPackage.h"

namespace qm {

TNItemDestSetController::TNItemDestSetController(const std::string& itemType) : TDestSetController(itemType) {
    ContainerController = SessionUIFactory().NewDestSetContainController(itemType);
    AddSubController(ContainerController.get());
    ContainerController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    // Not a sub-controller and never on a page: it serves ViewResult.
    DestController = SessionUIFactory().NewDestController(itemType);
}

void TNItemDestSetController::SetModel(TDataConvertModel* model) {
    TDestSetController::SetModel(model);
    NItemOptions = TRttiUtil::CastTo<TDataConvertModel, TNItemDestSetOptions>(model);
    // Both parts work on options owned by NItemOptions, so the model must be a
    // TNItemDestSetOptions.
    ContainerController->SetModel(NItemOptions->Container.get());
    DestController->SetModel(NItemOptions->ItemDestOptions.get());
}

void TNItemDestSetController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TNItemDestSetUIPackage>(UIPackage);
    ContainerController->SetUIPackage(package->ContainerPackage.get());
}

void TNItemDestSetController::SourceSetChanged(QObject*) {
    // The container sees only the item source options, not the whole source set.
    ContainerController->UpdateFromSource(SourceSetOptions->ItemSourceOptions.get());
}

}  // namespace qm
