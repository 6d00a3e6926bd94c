#include "foundation/ULargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace qm::ULargeMemory {

namespace {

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

}  // namespace

void* AllocateHuge(std::size_t bytes) {
    // Aligned and whole, so that every page of the area can be a huge one.
    const std::size_t size = HugeRounded(bytes);
    void* memory = std::aligned_alloc(HugePage, size);
    if (memory == nullptr) throw std::bad_alloc();
    ::madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

void AdviseHugePages(void* buffer, std::size_t size) {
    const auto from = (reinterpret_cast<std::uintptr_t>(buffer) + HugePage - 1) & ~(HugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(HugePage - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void* Allocate(std::size_t bytes) {
    if (bytes < HugeFrom) {
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    const std::size_t size = HugeRounded(bytes);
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
    return AllocateHuge(size);
}

void Free(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (bytes >= HugeFrom) {
        const std::size_t size = HugeRounded(bytes);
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
    std::free(memory);
}

}  // namespace qm::ULargeMemory
