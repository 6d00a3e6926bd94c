/*
 * Finds the error limit and log file edits by object name; TConvertMiscController::InitUI needs
 * both pointers set before it runs.
 */
#include "session/ui/UConvertMiscUIPackage.h"

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/USpinEdit.h"

namespace qm {

void TConvertMiscUIPackage::BindControls(QWidget* form) {
    ErrorsToAllowEdit = UUIUtil::FindControlOrRaise<TSpinEdit>(form, "edtErrorsToAllow");
    LogFileEdit = UUIUtil::FindControlOrRaise<TFileNameEdit>(form, "edtLogFile");
}

}  // namespace qm
