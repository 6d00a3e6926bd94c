/*
 * Registers two options classes, one for the text source and one for the folder choice.
 */
#include "formats/UTxtSourceClassInit.h"

#include "formats/UFolderChoiceOptions.h"
#include "formats/UTxtSourceOptions.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterTxtSourceClasses() {
    QM_REGISTER_CLASS(UTxtSourceOptions, TTxtSourceOptions);
    QM_REGISTER_CLASS(UFolderChoiceOptions, TFolderChoiceOptions);
}

}  // namespace qm
