/*
 * Wraps a single source controller made by the UI factory: model and package go down to it, its
 * changes come back up through ViewChanged.
 */
#include "session/ui/U1ItemSourceSetController.h"

#include "session/ui/UConvertSessionUIFactory.h"

namespace qm {

T1ItemSourceSetController::T1ItemSourceSetController(const std::string& sourceType)
    : TSourceSetController(sourceType) {
    SourceController = SessionUIFactory().NewSourceController(sourceType);
    AddSubController(SourceController.get());
    SourceController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

void T1ItemSourceSetController::SetModel(TDataConvertModel* model) {
    TSourceSetController::SetModel(model);
    // Binds to the item options inside the set, after the base has taken the model.
    SourceController->SetModel(SourceSetOptions->ItemSourceOptions.get());
}

void T1ItemSourceSetController::InitUIForSubControllers() { SourceController->SetUIPackage(UIPackage); }

}  // namespace qm
