/*
 * Binds the shared node controls through the base class first, then adds the array mode combo.
 */
#include "formats/ui/UJsonSourceUIPackage.h"

#include <QComboBox>

#include "foundation/ui/UUIUtil.h"

namespace qm {

void TJsonSourceUIPackage::BindControls(QWidget* form) {
    TNodeSourceUIPackage::BindControls(form);
    ArrayDataModeCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbArrayDataMode");
}

}  // namespace qm
