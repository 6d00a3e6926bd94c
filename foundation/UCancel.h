#pragma once
#include <atomic>

namespace qm::UCancel {

// The one stop token of the program's work. A window's worker sets its flag on the thread for as
// long as the work runs (the window's Stop); SIGINT and SIGTERM on the command line set the
// process's own (RequestProcessStop). Long loops below the record loop (a document parse, a line
// count, a download), lock waits and blocking opens call Check or Requested between their
// blocks, so that either stop reaches them.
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
// it over with a TScope of their own (the process's stop reaches them without).
const std::atomic<bool>* Current() noexcept;
// Stops the work of every thread of the process; safe in a signal handler. It stays asked for.
void RequestProcessStop() noexcept;
bool ProcessStopRequested() noexcept;
// This thread's work was asked to stop: its own flag, or the process's stop.
bool Requested() noexcept;
// Raises EAbort ("Operation aborted") when this thread's work was asked to stop.
void Check();
// Waits up to the milliseconds given, in short steps that look at the stop; true when the wait
// ended because a stop was asked for. For waits that cannot be woken otherwise (a lock held by
// another process).
bool SleepUnlessStopped(int milliseconds);

}  // namespace qm::UCancel
