/*
 * Enters the table destination's option model in the class registry.
 */
#include "formats/UTableDestClassInit.h"

#include "formats/UTableDestOptions.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterTableDestClasses() {
    QM_REGISTER_CLASS(UTableDestOptions, TTableDestOptions);
}

}  // namespace qm
