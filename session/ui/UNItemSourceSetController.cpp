/*
 * Joins the choice of a source set with, for file types, the source controller of the first file.
 * For other types a changed choice goes straight to ViewChanged. For files it first sets the
 * source item, and the source controller's OnChange then leads to ViewChanged. Both parts work on
 * options inside the one model, so SetModel must precede any change of the choice.
 */
#include "session/ui/UNItemSourceSetController.h"

#include "session/UConvertSessionObjectFactory.h"
#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UNItemSourceSetUIPackage.h"

namespace qm {

TNItemSourceSetController::TNItemSourceSetController(const std::string& itemType, std::string setType)
    : TSourceSetController(itemType), SetType(std::move(setType)) {
    SetChoiceController = SessionUIFactory().NewSourceSetChoiceController(itemType);
    AddSubController(SetChoiceController.get());
    if (!TConvertSessionObjectFactory::IsFileSourceType(itemType)) {
        SetChoiceController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
        // SourceController stays null for these types, which is why SetModel and
        // InitUIForSubControllers test it.
        return;
    }
    // The first-file page follows the chosen folder.
    SetChoiceController->OnChange = [this](QObject* sender) { SetChoiceChanged(sender); };
    SourceController = SessionUIFactory().NewSourceController(itemType);
    // The member is used because the setType parameter has already been moved from.
    SourceController->SetSetType(SetType);
    AddSubController(SourceController.get());
    SourceController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

void TNItemSourceSetController::SetModel(TDataConvertModel* model) {
    TSourceSetController::SetModel(model);
    NItemOptions = TRttiUtil::CastTo<TDataConvertModel, TNItemSourceSetOptions>(model);
    SetChoiceController->SetModel(NItemOptions->SetChoice.get());
    if (SourceController) SourceController->SetModel(NItemOptions->ItemSourceOptions.get());
}

void TNItemSourceSetController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TNItemSourceSetUIPackage>(UIPackage);
    SetChoiceController->SetUIPackage(package->ChoicePackage.get());
    if (SourceController) SourceController->SetUIPackage(package->SourcePackage.get());
}

void TNItemSourceSetController::SetChoiceChanged(QObject*) {
    // Connected for file types only, so SourceController exists here. The first item is read from
    // the options, not from the sender, so the choice must already be stored there.
    SourceController->SetSourceItem(NItemOptions->SetChoice->GetFirstItem());
}

void TNItemSourceSetController::SaveSetChoice() { SetChoiceController->SaveAllAndNotify(); }

}  // namespace qm
