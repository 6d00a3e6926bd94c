#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <utility>

#include "foundation/ULargeMemory.h"

namespace qm {

struct TxnFreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using TxnBlock = std::unique_ptr<std::byte[], TxnFreeDeleter>;

// The size of a huge page of the machine's memory.
constexpr std::size_t kHugePageSize = ULargeMemory::HugePage;

// Raw memory for the document's arenas and tables. Raises std::bad_alloc.
// hugePages: a block of a huge page or more is aligned to one and asked to be backed by huge pages:
// a big document's memory is then faulted in and given back a few hundred times instead of a
// hundred thousand times.
TxnBlock AllocateBlock(std::size_t size, bool zeroed = false, bool hugePages = false);

// Blocks of a huge page or more for an arena that keeps growing. The next block is allocated
// and faulted in on another thread while the current one fills, so that the kernel's clearing
// of fresh memory runs beside the parse instead of inside it.
class TxnBlockSource {
public:
    TxnBlockSource() = default;
    TxnBlockSource(const TxnBlockSource&) = delete;
    TxnBlockSource& operator=(const TxnBlockSource&) = delete;
    ~TxnBlockSource() { Drop(); }
    // A block of size bytes, as AllocateBlock gives with huge pages; a block of nextSize is
    // prepared for the next call. Raises std::bad_alloc.
    TxnBlock Take(std::size_t size, std::size_t nextSize);
    // Frees the prepared block, waiting for it first.
    void Drop();

private:
    std::future<TxnBlock> next_;
    std::size_t nextSize_ = 0;
};

// A text that grows at its end. Growing keeps its bytes without clearing the new room first, so
// the pages it has not reached yet cost no memory (a large one is moved by the kernel, not copied).
class TxnTextBuffer {
public:
    TxnTextBuffer() = default;
    ~TxnTextBuffer() { WaitPrefault(); }
    TxnTextBuffer(TxnTextBuffer&& other) noexcept {
        other.WaitPrefault();
        data_ = std::move(other.data_);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    TxnTextBuffer& operator=(TxnTextBuffer&& other) noexcept {
        WaitPrefault();
        other.WaitPrefault();
        data_ = std::move(other.data_);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }
    char* Data() const { return data_.get() ? reinterpret_cast<char*>(data_.get()) : nullptr; }
    std::size_t Capacity() const { return capacity_; }
    // Room for at least size bytes, keeping the first ones; grows at least twofold. Raises std::bad_alloc.
    void Reserve(std::size_t size);
    // Gives back the room beyond size.
    void Shrink(std::size_t size);
    // Has the kernel provide the whole room on another thread, from its start on, while the
    // caller fills it: the clearing of fresh pages then runs beside the reads instead of inside
    // them. The bytes are not touched; where that cannot be done, pages come as they are written.
    void Prefault();

private:
    void Resize(std::size_t capacity);
    void WaitPrefault() noexcept {
        if (prefault_.valid()) prefault_.wait();
    }
    TxnBlock data_;
    std::size_t capacity_ = 0;
    std::future<void> prefault_;
};

// Block sizes of a growing arena: doubling from the first size up to 4 MiB.
inline std::size_t NextBlockSize(std::size_t previous, std::size_t first) {
    constexpr std::size_t kLargest = std::size_t{4} << 20;
    return previous == 0 ? first : (previous >= kLargest ? kLargest : previous * 2);
}

// Byte loads and comparison for the short strings of a document, without library calls.
inline uint64_t XmlLoad64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The n < 8 bytes at p folded into one word; equal words mean equal bytes for one n.
inline uint64_t XmlLoadTail(const char* p, std::size_t n) {
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return a | (uint64_t{b} << 32);
    }
    if (n == 0) return 0;
    return static_cast<unsigned char>(p[0]) | (uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
           (uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
}

// Every byte below 0x80: valid UTF-8 without a closer look.
inline bool XmlIsAscii(const char* p, std::size_t n) {
    uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) bits |= XmlLoad64(p + i);
    if (i < n) bits |= XmlLoadTail(p + i, n - i);
    return !(bits & 0x8080808080808080ULL);
}

inline bool XmlSameBytes(const char* a, const char* b, std::size_t n) {
    if (n < 8) return XmlLoadTail(a, n) == XmlLoadTail(b, n);
    for (std::size_t i = 0; i + 8 <= n; i += 8)
        if (XmlLoad64(a + i) != XmlLoad64(b + i)) return false;
    return XmlLoad64(a + n - 8) == XmlLoad64(b + n - 8);
}

}  // namespace qm
