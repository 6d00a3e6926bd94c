#include "excel/model/XLSLargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace qm::XLSLargeMemory {

namespace {

std::size_t Rounded(std::size_t bytes) {
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

}  // namespace

void* Allocate(std::size_t bytes) {
    if (bytes < HugeFrom) {
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    // From malloc, which keeps freed areas for the next table, on huge-page boundaries.
    const std::size_t size = Rounded(bytes);
    void* memory = std::aligned_alloc(HugePage, size);
    if (memory == nullptr) throw std::bad_alloc();
    madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

void Free(void* memory, std::size_t) noexcept {
    std::free(memory);
}

}  // namespace qm::XLSLargeMemory
