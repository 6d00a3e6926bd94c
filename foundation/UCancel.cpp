/*
 * Tells running work to stop by joining two sources: a flag that a TScope puts on the current
 * thread, and one atomic for the whole process. The thread's flag is borrowed and only read here.
 * Loops poll it through Check, which throws, while SleepUnlessStopped reports the stop by its
 * result.
 */
#include "foundation/UCancel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/Exception.h"

namespace qm::UCancel {

namespace {

thread_local const std::atomic<bool>* current = nullptr;

std::atomic<bool> processStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the process's stop is set from a signal handler");

// How long a stoppable wait sleeps between two looks at the stop.
constexpr int kWaitStepMs = 10;

}  // namespace

// Keeps the outer flag so that scopes can nest; they must end in reverse order on the thread that
// began them.
TScope::TScope(const std::atomic<bool>* flag) noexcept : previous_(current) { current = flag; }

TScope::~TScope() { current = previous_; }

const std::atomic<bool>* Current() noexcept { return current; }

void RequestProcessStop() noexcept { processStop.store(true); }

bool ProcessStopRequested() noexcept { return processStop.load(std::memory_order_relaxed); }

bool Requested() noexcept {
    return ProcessStopRequested() || (current && current->load(std::memory_order_relaxed));
}

void Check() {
    if (Requested()) throw EAbort();
}

bool SleepUnlessStopped(int milliseconds) {
    // A negative wait counts as 0, yet the stop is still looked at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        if (Requested()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now,
                                                                                  std::chrono::milliseconds(kWaitStepMs)));
    }
}

}  // namespace qm::UCancel
