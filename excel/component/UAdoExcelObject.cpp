/*
 * Refuses each open with EExcelProviderMissing, the type TAdaptiveExcelReader catches to rethrow
 * the native failure.
 */
#include "excel/component/UAdoExcelObject.h"

namespace qm {

void TAdoExcelObject::OpenFile() {
    throw EExcelProviderMissing("Excel OLE DB provider not available on this system. Excel file: " + FileName);
}

}  // namespace qm
