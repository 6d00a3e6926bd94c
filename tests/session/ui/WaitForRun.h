#pragma once
// Waiting for a wizard's run, which goes on a worker thread.
#include "session/ui/UConvertSessionViewConfiguration.h"
#include "session/ui/UConvertWizard.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {

inline bool RunEnded(const TConvertWizard& wizard) {
    return !wizard.ViewConfiguration->ExecuteController->IsRunning();
}

// Turns the event loop until the run has ended and the convert page shows it.
inline bool WaitForRun(const TConvertWizard& wizard) {
    return WaitUntil([&] { return RunEnded(wizard); });
}

}  // namespace qm::test
