/*
 * A single macro call puts the Excel option model into the class registry.
 */
#include "excel/component/UExcelSourceClassInit.h"

#include "excel/component/UExcelSourceOptions.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterExcelSourceClasses() {
    QM_REGISTER_CLASS(UExcelSourceOptions, TExcelSourceOptions);
}

}  // namespace qm
