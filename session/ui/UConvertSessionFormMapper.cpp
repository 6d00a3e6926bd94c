/*
 * Passes each call to the controllers in the order they were added; validation stops at the first
 * failure, so later controllers are not asked, and an empty list validates as true.
 */
#include "session/ui/UConvertSessionFormMapper.h"

namespace qm {

void TConvertSessionFormMapper::LoadAll() {
    for (TDataConvertController* controller : Controllers) controller->LoadAllSessionOptions();
}

void TConvertSessionFormMapper::SaveAll() {
    for (TDataConvertController* controller : Controllers) controller->SaveAllSessionOptions();
}

bool TConvertSessionFormMapper::ValidateAll() {
    for (TDataConvertController* controller : Controllers)
        if (!controller->ValidateAll()) return false;
    return true;
}

}  // namespace qm
