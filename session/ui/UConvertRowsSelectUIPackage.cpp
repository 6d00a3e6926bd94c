/*
 * Finds the row choice's controls by object name; TConvertRowsSelectView copies these pointers in
 * its constructor, so binding must come before the view is built.
 */
#include "session/ui/UConvertRowsSelectUIPackage.h"

#include <QComboBox>
#include <QLabel>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/USpinEdit.h"

namespace qm {

void TConvertRowsSelectUIPackage::BindControls(QWidget* form) {
    ConvertRowsCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbConvertRows");
    ConvertRowsEdit = UUIUtil::FindControlOrRaise<TSpinEdit>(form, "edtConvertRows");
    SkipRowsEdit = UUIUtil::FindControlOrRaise<TSpinEdit>(form, "edtSkipRows");
    SkipRowsLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblSkipRows");
}

}  // namespace qm
