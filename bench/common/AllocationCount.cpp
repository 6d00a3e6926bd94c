/*
 * Replaces the global operator new and delete so that allocations bump an atomic counter.
 */
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::int64_t> gAllocations{0};
}  // namespace

// The replacements below pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // A request of zero bytes becomes one, since malloc(0) may return null, which would be taken
    // here for lack of memory.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

std::int64_t qm::bench::AllocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}
