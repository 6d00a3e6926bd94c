/*
 * Binds a run's status events to this object's handlers.
 */
#include "session/UConvertOutputer.h"

namespace qm {

void TConvertOutputer::Attach(TConvertStatus* status) {
    // A status set earlier wins over the argument.
    if (!Status) Status = status;
    if (!Status) return;
    // The lambdas capture this, so the outputer must outlive their use.
    Status->OnError = [this](TConvertStatus* s) { HandleError(s); };
    Status->OnNotify = [this](TConvertStatus* s) { HandleNotify(s); };
    Status->OnStart = [this](TConvertStatus* s) { HandleStart(s); };
    Status->OnEnd = [this](TConvertStatus* s) { HandleEnd(s); };
    Status->OnProgress = [this](TConvertStatus* s) { HandleProgress(s); };
}

}  // namespace qm
