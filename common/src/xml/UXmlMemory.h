#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qm {

struct TxnFreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using TxnBlock = std::unique_ptr<std::byte[], TxnFreeDeleter>;

// Raw memory for the document's arenas and tables. Raises std::bad_alloc.
// hugePages: whole 2 MiB pages inside the block are asked to be backed by huge pages. Worth it
// for a large table probed at random, where it saves most TLB misses; arenas filled in order
// gain little, and the compaction the kernel may do first can stall a load for a long time.
TxnBlock AllocateBlock(std::size_t size, bool zeroed = false, bool hugePages = false);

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
