#include "foundation/UCancel.h"

#include "foundation/Exception.h"

namespace qm::UCancel {

namespace {

thread_local const std::atomic<bool>* current = nullptr;

}  // namespace

TScope::TScope(const std::atomic<bool>* flag) noexcept : previous_(current) { current = flag; }

TScope::~TScope() { current = previous_; }

const std::atomic<bool>* Current() noexcept { return current; }

bool Requested() noexcept { return current && current->load(std::memory_order_relaxed); }

void Check() {
    if (Requested()) throw EAbort();
}

}  // namespace qm::UCancel
