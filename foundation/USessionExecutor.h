#pragma once
#include <cstdint>

#include "foundation/UObject.h"
#include "foundation/UOutputer.h"
#include "foundation/UTaskSession.h"

namespace qm {

// Runs a session's items. The command line drives it: SetSession,
// SetOutputer, SetRunMode(1), Execute.
class TSessionExecutor : public TObject {
    QM_CLASS(TSessionExecutor)
public:
    virtual void SetSession(TTaskSession* session) { Session = session; }
    // True on success.
    virtual bool Execute() = 0;
    // Asks a running session to stop.
    virtual void Stop() = 0;

    void SetOutputer(TOutputer* outputer) { Outputer = outputer; }
    void SetRunMode(std::int32_t mode) { RunMode = mode; }

    TTaskSession* Session = nullptr;  // not owned
    TOutputer* Outputer = nullptr;    // not owned
    std::int32_t RunMode = 0;         // 1 on the command line
};

}  // namespace qm
