/*
 * Finds the Excel source page's controls on its form and keeps pointers to them for the view,
 * raising when one is missing. SetType must be set before BindControls, which uses it to decide
 * how the file edit is treated.
 */
#include "excel/component/ui/UExcelSourceUIPackage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"

namespace qm {

void TExcelSourceUIPackage::BindControls(QWidget* form) {
    if (SetType != "SetType1To1") {
        DataFileLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblDataFile");
        DataFileEdit = UUIUtil::FindControlOrRaise<TFileNameEdit>(form, "edtDataFile");
        // A disabled edit also makes the view's Validate skip its checks of the file name.
        DataFileEdit->setEnabled(false);
    } else {
        DataFileEdit = UUIUtil::FindControlOrRaise<TFileNameEdit>(form, "edtDataFile");
    }
    SheetCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbSheet");
    RowsLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblRows");
    HeaderCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkHeader");
    SheetGrid = UUIUtil::FindControlOrRaise<TStringGrid>(form, "grdSheet");
    ReadLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblRead");
    ReadProgress = UUIUtil::FindControlOrRaise<QProgressBar>(form, "prgRead");
}

}  // namespace qm
