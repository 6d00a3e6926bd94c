/*
 * Keeps the figures of one run: Start resets them, Finish stamps the end, and each fires its event
 * last, so handlers see the updated values.
 */
#include "session/UConvertStatus.h"

#include "foundation/UProgressMonitor.h"

namespace qm {

void TConvertStatus::Start() {
    Converted = 0;
    Errors = 0;
    Message.clear();
    ErrorMessage.clear();
    StartTick = TProgressMonitor::TickCount();
    Fire(OnStart);
}

void TConvertStatus::Finish() {
    EndTick = TProgressMonitor::TickCount();
    Fire(OnEnd);
}

double TConvertStatus::Elapsed() const {
    return TProgressMonitor::TickCount() - StartTick;
}

void TConvertStatus::FixTotal() {
    // Total -1 with Converted 5 becomes 5; after any error Total stays as it was.
    if (Total != Converted && Errors == 0) Total = Converted;
}

}  // namespace qm
