/*
 * Makes the Excel source page's control package and controller known to the class registry; must
 * run before either is looked up there.
 */
#include "excel/component/ui/UExcelSourcePageClassInit.h"

#include "excel/component/ui/UExcelSourceController.h"
#include "excel/component/ui/UExcelSourceUIPackage.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterExcelSourcePageClasses() {
    QM_REGISTER_CLASS(UExcelSourceUIPackage, TExcelSourceUIPackage);
    QM_REGISTER_CLASS(UExcelSourceController, TExcelSourceController);
}

}  // namespace qm
