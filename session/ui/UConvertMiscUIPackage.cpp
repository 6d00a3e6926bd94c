#include "session/ui/UConvertMiscUIPackage.h"

#include "foundation/ui/UUIUtil.h"
#include "platform/widgets/UFileNameEdit.h"
#include "platform/widgets/USpinEdit.h"

namespace qm {

void TConvertMiscUIPackage::BindControls(QWidget* form) {
    ErrorsToAllowEdit = UUIUtil::FindControlOrRaise<TSpinEdit>(form, "edtErrorsToAllow");
    LogFileEdit = UUIUtil::FindControlOrRaise<TFileNameEdit>(form, "edtLogFile");
}

}  // namespace qm
