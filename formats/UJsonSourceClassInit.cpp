/*
 * Links the JSON option model into the registry that QM_REGISTER_CLASS fills.
 */
#include "formats/UJsonSourceClassInit.h"

#include "formats/UJsonSourceOptions.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterJsonSourceClasses() {
    QM_REGISTER_CLASS(UJsonSourceOptions, TJsonSourceOptions);
}

}  // namespace qm
