/*
 * Turns a run's status events into lines for Output: errors and notices pass at once, progress is
 * throttled by a steady clock, and the end gives the totals.
 */
#include "session/ULogConvertOutputer.h"

#include <chrono>

#include "foundation/UTimeUtil.h"

namespace qm {

void TLogConvertOutputer::HandleError(TConvertStatus* status) {
    Output(status->ErrorMessage);
}

void TLogConvertOutputer::HandleNotify(TConvertStatus* status) {
    Output(status->Message);
}

void TLogConvertOutputer::HandleProgress(TConvertStatus* status) {
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The first call only starts the clock: with calls 0, 4 and 10 seconds after it began, the
    // third alone writes a line.
    if (lastLogged_ < 0) lastLogged_ = now;
    if (now - lastLogged_ < ProgressLogSeconds) return;
    lastLogged_ = now;
    Output(std::to_string(status->Converted) + " records committed");
}

void TLogConvertOutputer::HandleEnd(TConvertStatus* status) {
    std::string line = std::to_string(status->Converted) + " records" + "    Elapsed: " +
                       UTimeUtil::FormatElapsed(static_cast<std::int64_t>(status->Elapsed()), true);
    if (status->Errors > 0) line += ".  " + std::to_string(status->Errors) + " rows can not convert.";
    // The descriptions are written as a pair or not at all.
    if (!status->SourceDescription.empty() && !status->DestDescription.empty()) {
        Output(status->SourceDescription);
        Output(status->DestDescription);
    }
    Output(line);
}

}  // namespace qm
