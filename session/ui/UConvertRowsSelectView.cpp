/*
 * Ties the visibility of the row fields to the combo's choice and passes user changes on through
 * DoChange. The same three controls are registered for detaching, which lets ResetView and the
 * controller set values silently.
 */
#include "session/ui/UConvertRowsSelectView.h"

#include <QComboBox>
#include <QLabel>

#include "platform/ui/USpinEdit.h"
#include "session/ui/UConvertRowsSelectUIPackage.h"

namespace qm {

TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage& package)
    : ConvertRowsCombo(package.ConvertRowsCombo),
      ConvertRowsEdit(package.ConvertRowsEdit),
      SkipRowsEdit(package.SkipRowsEdit),
      SkipRowsLabel(package.SkipRowsLabel) {
    SetEvent(ConvertRowsCombo, "OnChange", [this](QObject* sender) { ComboChange(sender); });
    const auto changed = [this](QObject* sender) { DoChange(sender); };
    SetEvent(ConvertRowsEdit, "OnChange", changed);
    SetEvent(SkipRowsEdit, "OnChange", changed);
    AddControlEvent(ConvertRowsCombo, "OnChange");
    AddControlEvent(ConvertRowsEdit, "OnChange");
    // Loading the skip count must not save the half-loaded view either.
    AddControlEvent(SkipRowsEdit, "OnChange");
    // Comes last, since it detaches and reattaches the events registered above.
    ResetView();
}

void TConvertRowsSelectView::ResetView() {
    DetachEvents();
    // An empty combo gets -1, no selection.
    ConvertRowsCombo->setCurrentIndex(ConvertRowsCombo->count() > 0 ? 0 : -1);
    ShowFields(false);
    AttachEvents();
}

void TConvertRowsSelectView::ShowFields(bool visible) {
    ConvertRowsEdit->setVisible(visible);
    SkipRowsEdit->setVisible(visible);
    SkipRowsLabel->setVisible(visible);
}

void TConvertRowsSelectView::ComboChange(QObject* sender) {
    // Goes by position, not text: index 0 hides the fields, as does -1, and index 1 shows them.
    ShowFields(ConvertRowsCombo->currentIndex() > 0);
    DoChange(sender);
}

}  // namespace qm
