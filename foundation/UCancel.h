#pragma once
#include <atomic>

namespace qm::UCancel {

// The stop request of the work that runs on a thread. A window's worker sets its flag on the
// thread for as long as the work runs; long loops below the record loop (a document parse, a
// line count) call Check between their blocks, so that Stop reaches them too. On a thread
// without a flag (the command line) the loops run to their end.
class TScope {
public:
    // flag: null for none; it must outlive the scope.
    explicit TScope(const std::atomic<bool>* flag) noexcept;
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// The flag of this thread, null when none is set: threads that a loop starts for its parts take
// it over with a TScope of their own.
const std::atomic<bool>* Current() noexcept;
// This thread's work was asked to stop.
bool Requested() noexcept;
// Raises EAbort ("Operation aborted") when this thread's work was asked to stop.
void Check();

}  // namespace qm::UCancel
