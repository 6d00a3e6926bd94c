#pragma once
#include "session/UConvertOutputer.h"

namespace qm {

// Writes a run's errors, notices and end line into the log file
// (command-line runs).
class TLogConvertOutputer : public TConvertOutputer {
    QM_CLASS(TLogConvertOutputer)
public:
    void HandleError(TConvertStatus* status) override;
    void HandleNotify(TConvertStatus* status) override;
    void HandleStart(TConvertStatus*) override {}
    // The source and destination descriptions, then
    // "<n> records    Elapsed: hh:mm:ss.zzz" and the rows that failed.
    void HandleEnd(TConvertStatus* status) override;
    // "<n> records committed" at most every ProgressLogSeconds, so that the
    // log of a run killed part way says how far it got.
    void HandleProgress(TConvertStatus* status) override;

    static constexpr double ProgressLogSeconds = 10;

private:
    double lastLogged_ = -1;  // seconds of a steady clock
};

}  // namespace qm
