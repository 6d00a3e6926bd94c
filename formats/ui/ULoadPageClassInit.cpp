#include "formats/ui/ULoadPageClassInit.h"

#include "formats/ui/UFolderChoiceController.h"
#include "formats/ui/UFolderChoiceUIPackage.h"
#include "formats/ui/UTxtSourceController.h"
#include "formats/ui/UTxtSourceUIPackage.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterLoadPageClasses() {
    QM_REGISTER_CLASS(UTxtSourceUIPackage, TTxtSourceUIPackage);
    QM_REGISTER_CLASS(UTxtSourceController, TTxtSourceController);
    QM_REGISTER_CLASS(UFolderChoiceUIPackage, TFolderChoiceUIPackage);
    QM_REGISTER_CLASS(UFolderChoiceController, TFolderChoiceController);
}

}  // namespace qm
