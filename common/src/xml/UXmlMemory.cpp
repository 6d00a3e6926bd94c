#include "common/src/xml/UXmlMemory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace qm {

TxnBlock AllocateBlock(std::size_t size, bool zeroed, bool hugePages) {
    // Zeroed memory from calloc: big blocks come as fresh pages that need no clearing.
    void* p = zeroed ? std::calloc(size, 1) : std::malloc(size);
    if (!p) throw std::bad_alloc();
    if (!hugePages) return TxnBlock(static_cast<std::byte*>(p));
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    return TxnBlock(static_cast<std::byte*>(p));
}

}  // namespace qm
