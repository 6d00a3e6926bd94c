/*
 * Compares HTML export settings; with no fields to compare, the result of SameClass goes unused.
 */
#include "formats/UHtmlExportOptions.h"

namespace qm {

bool THtmlExportOptions::SameAs(const TDataConvertModel& other) {
    SameClass<THtmlExportOptions>(other);
    return true;
}

}  // namespace qm
