/*
 * Lets a window action start only on an idle connection: a null or idle one passes silently, while
 * a busy one raises a warning before false is returned.
 */
#include "app/ui/UConnectionGuard.h"

#include "services/dac/UUniConnection.h"
#include "platform/ui/UDialogService.h"

namespace qm {

bool CheckConnectionFree(const TUniConnection* connection) {
    if (!connection || !connection->Busy()) return true;
    Dialogs().ShowWarning("The connection is busy with a statement or a run. Wait for it to end, or stop it.");
    return false;
}

}  // namespace qm
