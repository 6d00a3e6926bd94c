#pragma once
#include <cstddef>
#include <new>

// Memory for large tables and buffers (a document's arenas and string tables, a workbook's
// string entries, index and cell blocks, a JSON text). A table of megabytes is filled once
// from start to end; pages of 4 KiB cost a fault each on first touch, which dominates that
// fill, so large areas are rounded up to whole huge pages and asked for them.
namespace qm::ULargeMemory {

inline constexpr std::size_t HugePage = std::size_t{2} << 20;
// Growing tables jump from below it straight to HugePage, so little is rounded up.
inline constexpr std::size_t HugeFrom = std::size_t{256} << 10;

// bytes rounded up to whole huge pages.
inline std::size_t HugeRounded(std::size_t bytes) {
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

// HugeRounded(bytes) bytes aligned to a huge page and asked to be backed by huge pages; for
// std::free. Never nullptr: std::bad_alloc when there is no memory.
void* AllocateHuge(std::size_t bytes);
// Asks for huge pages over the whole huge pages inside a buffer allocated otherwise; only a hint.
void AdviseHugePages(void* buffer, std::size_t size);

// From HugeFrom up, AllocateHuge; smaller areas from malloc. Never nullptr: std::bad_alloc
// when there is no memory.
void* Allocate(std::size_t bytes);
// bytes as given to Allocate. Huge areas are kept, up to a bound, for the next Allocate.
void Free(void* memory, std::size_t bytes) noexcept;

// For std::vector.
template <class T>
struct TAllocator {
    using value_type = T;
    TAllocator() = default;
    template <class U>
    TAllocator(const TAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TAllocator<U>&) const {
        return true;
    }
};

}  // namespace qm::ULargeMemory
