/*
 * Registers the two Excel destination pages, one for a single workbook and one for a folder, each
 * as a pair: the package that binds the form's controls and the controller that drives them.
 */
#include "excel/component/ui/UExcelDestPageClassInit.h"

#include "excel/component/ui/UExcelExportController.h"
#include "excel/component/ui/UExcelFolderContainController.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterExcelDestPageClasses() {
    QM_REGISTER_CLASS(UExcelExportUIPackage, TExcelExportUIPackage);
    QM_REGISTER_CLASS(UExcelExportController, TExcelExportController);
    QM_REGISTER_CLASS(UExcelFolderContainUIPackage, TExcelFolderContainUIPackage);
    QM_REGISTER_CLASS(UExcelFolderContainController, TExcelFolderContainController);
}

}  // namespace qm
