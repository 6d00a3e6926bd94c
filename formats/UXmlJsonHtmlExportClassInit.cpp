/*
 * Registers the three export option models in one call, pairing each class with its unit name to
 * form the registered name.
 */
#include "formats/UXmlJsonHtmlExportClassInit.h"

#include "formats/UHtmlExportOptions.h"
#include "formats/UJsonExportOptions.h"
#include "formats/UXmlExportOptions.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterXmlJsonHtmlExportClasses() {
    QM_REGISTER_CLASS(UXmlExportOptions, TXmlExportOptions);
    QM_REGISTER_CLASS(UJsonExportOptions, TJsonExportOptions);
    QM_REGISTER_CLASS(UHtmlExportOptions, THtmlExportOptions);
}

}  // namespace qm
