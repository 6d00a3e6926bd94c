/*
 * Binds the XML page's own label, then has the base class bind the rest.
 */
#include "formats/ui/UXmlSourceUIPackage.h"

#include <QLabel>

#include "foundation/ui/UUIUtil.h"

namespace qm {

void TXmlSourceUIPackage::BindControls(QWidget* form) {
    DataFileLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblDataFile");
    TNodeSourceUIPackage::BindControls(form);
}

}  // namespace qm
