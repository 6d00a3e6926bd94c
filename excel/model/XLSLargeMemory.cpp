#include "excel/model/XLSLargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace qm::XLSLargeMemory {

namespace {

std::size_t Rounded(std::size_t bytes) {
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

// Freed huge areas kept for the next table: a workbook read after another finds
// its memory faulted in already. Bounded, so that a closed big workbook gives most back;
// the bound holds the string table of a million distinct texts with its index.
constexpr std::size_t kKeep = std::size_t{128} << 20;

struct TKept {
    std::mutex Lock;
    std::vector<std::pair<void*, std::size_t>> Areas;
    std::size_t Bytes = 0;
};

// Never destroyed: a table freed by another static object at exit still finds it.
TKept& Kept() {
    static TKept* kept = new TKept;
    return *kept;
}

#if defined(__SANITIZE_ADDRESS__)
#define QM_LARGE_FROM_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_LARGE_FROM_MALLOC 1
#endif
#endif

// Pages never touched before, on huge-page boundaries. Memory that malloc hands back
// may already be backed by 4 KiB pages, which asking for huge ones afterwards does
// not change: a big table then misses the TLB on every other access.
void* MapFresh(std::size_t size) {
#ifdef QM_LARGE_FROM_MALLOC
    // The address sanitizer checks malloc's blocks only.
    void* memory = std::aligned_alloc(HugePage, size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
#else
    void* mapped = mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HugePage - 1) & ~(std::uintptr_t{HugePage} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + HugePage - aligned) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* memory = reinterpret_cast<void*>(aligned);
    madvise(memory, size, MADV_HUGEPAGE);
    return memory;
#endif
}

void Unmap(void* memory, std::size_t size) noexcept {
#ifdef QM_LARGE_FROM_MALLOC
    (void)size;
    std::free(memory);
#else
    munmap(memory, size);
#endif
}

}  // namespace

void* Allocate(std::size_t bytes) {
    if (bytes < HugeFrom) {
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    const std::size_t size = Rounded(bytes);
    {
        TKept& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.Lock);
        for (auto it = kept.Areas.rbegin(); it != kept.Areas.rend(); ++it) {
            if (it->second != size) continue;
            void* memory = it->first;
            kept.Bytes -= size;
            kept.Areas.erase(std::next(it).base());
            return memory;
        }
    }
    return MapFresh(size);
}

void Free(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (bytes >= HugeFrom) {
        const std::size_t size = Rounded(bytes);
        TKept& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.Lock);
        if (kept.Bytes + size <= kKeep) {
            try {
                kept.Areas.emplace_back(memory, size);
                kept.Bytes += size;
                return;
            } catch (...) {
                // No room to note it: given back below.
            }
        }
    }
    if (bytes >= HugeFrom) {
        Unmap(memory, Rounded(bytes));
    } else {
        std::free(memory);
    }
}

}  // namespace qm::XLSLargeMemory
