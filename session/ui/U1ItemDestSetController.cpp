/*
 * Creates the destination controller for a type through the UI factory and passes the set's model,
 * package and source options on to it, while its changes come back through ViewChanged.
 */
#include "session/ui/U1ItemDestSetController.h"

#include "session/ui/UConvertSessionUIFactory.h"

namespace qm {

T1ItemDestSetController::T1ItemDestSetController(const std::string& destType) : TDestSetController(destType) {
    DestController = SessionUIFactory().NewDestController(destType);
    AddSubController(DestController.get());
    DestController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

void T1ItemDestSetController::SetModel(TDataConvertModel* model) {
    TDestSetController::SetModel(model);
    // The base call goes first, as DestSetOptions is read right after it.
    DestController->SetModel(DestSetOptions->ItemDestOptions.get());
}

void T1ItemDestSetController::InitUIForSubControllers() { DestController->SetUIPackage(UIPackage); }

void T1ItemDestSetController::SetSourceSetOptions(TSourceSetOptions* sourceSet) {
    TDestSetController::SetSourceSetOptions(sourceSet);
    DestController->SetSourceOptions(sourceSet->ItemSourceOptions.get());
}

}  // namespace qm
