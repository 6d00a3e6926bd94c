/*
 * Computes a 32-bit xxHash in three stages: blocks of 16 bytes feed four independent accumulators,
 * the remaining bytes are folded in by words and then singly, and a final mix spreads the bits.
 * All arithmetic is unsigned and wraps modulo 2^32, which the result depends on.
 */
#include "documents/json/jsnXXHash.h"

namespace qm::jsnXXHash {

namespace {

constexpr std::uint32_t kPrime1 = 0x9E3779B1u;
constexpr std::uint32_t kPrime2 = 0x85EBCA77u;
constexpr std::uint32_t kPrime3 = 0xC2B2AE3Du;
constexpr std::uint32_t kPrime4 = 0x27D4EB2Fu;
constexpr std::uint32_t kPrime5 = 0x165667B1u;

inline std::uint32_t Rotl(std::uint32_t x, int r) {
    return (x << r) | (x >> (32 - r));
}

// Lanes are little-endian words, whatever the machine.
inline std::uint32_t Read32(const unsigned char* p) {
    // Each byte is widened before its shift, since a plain byte would promote to signed int and
    // could reach the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint32_t Round(std::uint32_t acc, std::uint32_t lane) {
    return Rotl(acc + lane * kPrime2, 13) * kPrime1;
}

}  // namespace

std::uint32_t HashBuffer(const void* buffer, std::size_t length, std::uint32_t seed) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    const unsigned char* const end = p + length;
    std::uint32_t h;
    if (length >= 16) {
        std::uint32_t v1 = seed + kPrime1 + kPrime2;
        std::uint32_t v2 = seed + kPrime2;
        std::uint32_t v3 = seed;
        std::uint32_t v4 = seed - kPrime1;
        // The last position where a full block still fits. With 37 bytes, blocks start at 0 and
        // 16, then one word at 32 and one byte at 36 remain.
        const unsigned char* const limit = end - 16;
        do {
            v1 = Round(v1, Read32(p));
            v2 = Round(v2, Read32(p + 4));
            v3 = Round(v3, Read32(p + 8));
            v4 = Round(v4, Read32(p + 12));
            p += 16;
        } while (p <= limit);
        h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
    } else {
        h = seed + kPrime5;
    }
    h += static_cast<std::uint32_t>(length);
    for (; p + 4 <= end; p += 4) h = Rotl(h + Read32(p) * kPrime3, 17) * kPrime4;
    for (; p < end; ++p) h = Rotl(h + *p * kPrime5, 11) * kPrime1;
    h ^= h >> 15;
    h *= kPrime2;
    h ^= h >> 13;
    h *= kPrime3;
    h ^= h >> 16;
    return h;
}

}  // namespace qm::jsnXXHash
