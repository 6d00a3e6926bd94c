#include "documents/xml/UXmlMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <utility>

namespace qm {

TxnBlock AllocateBlock(std::size_t size, bool zeroed, bool hugePages) {
    if (hugePages && size >= kHugePageSize) {
        void* p = ULargeMemory::AllocateHuge(size);
        if (zeroed) std::memset(p, 0, ULargeMemory::HugeRounded(size));
        return TxnBlock(static_cast<std::byte*>(p));
    }
    // Zeroed memory from calloc: big blocks come as fresh pages that need no clearing.
    void* p = zeroed ? std::calloc(size, 1) : std::malloc(size);
    if (!p) throw std::bad_alloc();
    return TxnBlock(static_cast<std::byte*>(p));
}

void TxnTextBuffer::Reserve(std::size_t size) {
    if (size > capacity_) Resize(std::max(size, capacity_ * 2));
}

void TxnTextBuffer::Shrink(std::size_t size) {
    if (size < capacity_) Resize(std::max<std::size_t>(size, 1));
}

void TxnTextBuffer::Resize(std::size_t capacity) {
    WaitPrefault();
    void* p = std::realloc(data_.get(), capacity);
    if (!p) throw std::bad_alloc();
    (void)data_.release();
    data_.reset(static_cast<std::byte*>(p));
    capacity_ = capacity;
}

void TxnTextBuffer::Prefault() {
    WaitPrefault();
    if (!data_ || capacity_ < kHugePageSize) return;
    char* const begin = Data();
    const std::size_t size = capacity_;
    try {
        prefault_ = std::async(std::launch::async, [begin, size] {
#ifdef MADV_POPULATE_WRITE
            const auto page = reinterpret_cast<std::uintptr_t>(begin) & ~std::uintptr_t{4095};
            // An older kernel refuses: the reads then fault the pages in.
            (void)::madvise(reinterpret_cast<void*>(page), reinterpret_cast<std::uintptr_t>(begin) + size - page,
                            MADV_POPULATE_WRITE);
#else
            (void)begin;
            (void)size;
#endif
        });
    } catch (const std::system_error&) {
        // No thread to spare.
    }
}

TxnBlock TxnBlockSource::Take(std::size_t size, std::size_t nextSize) {
    TxnBlock block;
    if (next_.valid()) {
        const std::size_t prepared = std::exchange(nextSize_, 0);
        try {
            TxnBlock ready = next_.get();
            if (prepared == size) block = std::move(ready);
        } catch (const std::bad_alloc&) {
            // Asked for again below, where a failure counts.
        }
    }
    if (!block) block = AllocateBlock(size, false, true);
    try {
        next_ = std::async(std::launch::async, [nextSize] {
            TxnBlock ready = AllocateBlock(nextSize, false, true);
            // One write per small page faults the block in, in huge pages where the kernel has them.
            auto* bytes = static_cast<volatile std::byte*>(ready.get());
            for (std::size_t i = 0; i < nextSize; i += 4096) bytes[i] = std::byte{0};
            return ready;
        });
        nextSize_ = nextSize;
    } catch (const std::system_error&) {
        // No thread to spare: the blocks come as they are asked for.
    }
    return block;
}

void TxnBlockSource::Drop() {
    if (!next_.valid()) return;
    nextSize_ = 0;
    try {
        next_.get();
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace qm
