/*
 * Registers the UI packages and controllers of the text source, the folder choice and the table
 * destination, plus the column map's controller. The first macro argument starts with U where the
 * C++ class starts with T: UTxtSourceController goes with TTxtSourceController, so renaming one
 * leaves the other unchanged.
 */
#include "formats/ui/ULoadPageClassInit.h"

#include "formats/ui/UFolderChoiceController.h"
#include "formats/ui/UFolderChoiceUIPackage.h"
#include "formats/ui/UTableDestController.h"
#include "formats/ui/UTableDestUIPackage.h"
#include "formats/ui/UTableFieldMapController.h"
#include "formats/ui/UTxtSourceController.h"
#include "formats/ui/UTxtSourceUIPackage.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterLoadPageClasses() {
    QM_REGISTER_CLASS(UTxtSourceUIPackage, TTxtSourceUIPackage);
    QM_REGISTER_CLASS(UTxtSourceController, TTxtSourceController);
    QM_REGISTER_CLASS(UFolderChoiceUIPackage, TFolderChoiceUIPackage);
    QM_REGISTER_CLASS(UFolderChoiceController, TFolderChoiceController);
    QM_REGISTER_CLASS(UTableDestUIPackage, TTableDestUIPackage);
    QM_REGISTER_CLASS(UTableDestController, TTableDestController);
    QM_REGISTER_CLASS(UTableFieldMapController, TTableFieldMapController);
}

}  // namespace qm
