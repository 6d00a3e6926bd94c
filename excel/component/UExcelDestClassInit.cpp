/*
 * Ties each Excel destination model to its unit and class name; a further model needs its own line
 * here.
 */
#include "excel/component/UExcelDestClassInit.h"

#include "excel/component/UExcelExportOptions.h"
#include "excel/component/UExcelFolderContainOptions.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterExcelDestClasses() {
    QM_REGISTER_CLASS(UExcelExportOptions, TExcelExportOptions);
    QM_REGISTER_CLASS(UExcelFolderContainOptions, TExcelFolderContainOptions);
}

}  // namespace qm
