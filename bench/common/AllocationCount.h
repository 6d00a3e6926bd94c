#pragma once
#include <cstdint>

namespace qm::bench {

// Calls of operator new in this process so far; a benchmark that links
// AllocationCount.cpp counts every allocation.
std::int64_t AllocationCount();

}  // namespace qm::bench
