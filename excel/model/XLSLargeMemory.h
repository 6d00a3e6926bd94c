#pragma once
#include <cstddef>
#include <new>

// Memory for the big tables of a workbook (string entries, their index, cell
// blocks). A table of megabytes is filled once from start to end; pages of
// 4 KiB cost a fault each on first touch, which dominates that fill, so areas
// from HugeFrom up are rounded up to whole huge pages and asked for them.
// Smaller ones come from malloc.
namespace qm::XLSLargeMemory {

inline constexpr std::size_t HugePage = std::size_t{2} << 20;
// Growing tables jump from below it straight to HugePage, so little is rounded up.
inline constexpr std::size_t HugeFrom = std::size_t{256} << 10;

// Never nullptr: std::bad_alloc when there is no memory.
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

}  // namespace qm::XLSLargeMemory
