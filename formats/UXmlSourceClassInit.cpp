/*
 * Makes the XML source's options class known to the class registry.
 */
#include "formats/UXmlSourceClassInit.h"

#include "formats/UXmlSourceOptions.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterXmlSourceClasses() {
    QM_REGISTER_CLASS(UXmlSourceOptions, TXmlSourceOptions);
}

}  // namespace qm
