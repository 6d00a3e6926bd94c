/*
 * Copies the choice of rows between the summary page and the session options. InitUI builds the
 * view from bound controls, and loading fills it with its events detached, so a half-loaded state
 * is not reported as a change.
 */
#include "session/ui/UConvertRowsSelectController.h"

#include <QComboBox>

#include "foundation/UStringList.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/USpinEdit.h"
#include "session/ui/UConvertRowsSelectUIPackage.h"

namespace qm {

void TConvertRowsSelectController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = TRttiUtil::CastTo<TDataConvertModel, TConvertRowsSelectOptions>(model);
}

void TConvertRowsSelectController::InitUI(TUIPackage* package) {
    auto view = std::make_unique<TConvertRowsSelectView>(*CastPartPackage<TConvertRowsSelectUIPackage>(package));
    // Taken before the move; View owns the object and RowsView only points at it.
    RowsView = view.get();
    View = std::move(view);
}

void TConvertRowsSelectController::SaveSessionOptions() {
    Options->LoadRowsType = FromQ(RowsView->ConvertRowsCombo->currentText());
    // With "All" chosen and 500 left in the edit, 0 is stored; with "Part", 500.
    Options->LoadRows = Options->LoadRowsType != "All" ? RowsView->ConvertRowsEdit->value() : 0;
    Options->SkipRows = RowsView->SkipRowsEdit->value();
}

void TConvertRowsSelectController::LoadSessionOptions() {
    RowsView->DetachEvents();
    QComboBox* combo = RowsView->ConvertRowsCombo;
    for (int i = 0; i < combo->count(); ++i) {
        if (!SameText(FromQ(combo->itemText(i)), Options->LoadRowsType)) continue;
        combo->setCurrentIndex(i);
        // ComboChange does not run while events are detached, so the fields are shown here.
        if (SameText(Options->LoadRowsType, "part")) RowsView->ShowFields(true);
        break;
    }
    RowsView->ConvertRowsEdit->setValue(Options->LoadRows);
    RowsView->SkipRowsEdit->setValue(Options->SkipRows);
    RowsView->AttachEvents();
}

}  // namespace qm
