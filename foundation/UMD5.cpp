/*
 * Computes MD5 digests, in one call with Digest or step by step on a context. The steps run in the
 * order Init, Update as often as there is data, StoreDigest. Update collects bytes in the
 * context's buffer, and each full 64 bytes go through TransformBytes, which builds sixteen words,
 * to Transform, which mixes them into State. Digest takes the same path with a local context and
 * adds the padding itself.
 */
#include "foundation/UMD5.h"

#include <cstring>

namespace qm {

namespace {

constexpr std::uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                       14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

std::uint32_t Rotl(std::uint32_t x, int n) {
    // n must stay within 1 to 31, as a shift by 32 is undefined; the values in R run from 4 to 23.
    return (x << n) | (x >> (32 - n));
}

void TransformBytes(std::uint32_t state[4], const std::uint8_t* bytes) {
    std::uint32_t block[16];
    for (int i = 0; i < 16; ++i) {
        // Words are assembled low byte first whatever the host's byte order: bytes 01 02 03 04
        // give 0x04030201.
        block[i] = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                   static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    }
    TMD5::Transform(state, block);
}

}  // namespace

void TMD5::Init(TMD5Context& context) {
    context.CountLo = context.CountHi = 0;
    context.State[0] = 0x67452301;
    context.State[1] = 0xefcdab89;
    context.State[2] = 0x98badcfe;
    context.State[3] = 0x10325476;
}

int32_t TMD5::Update(TMD5Context& context, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The fill level of Buffer is not stored but derived from the bit count: after 70 bytes
    // CountLo is 560, 560 >> 3 is 70, and 70 & 63 gives 6.
    std::uint32_t index = (context.CountLo >> 3) & 63;
    const std::uint32_t bits = static_cast<std::uint32_t>(length) << 3;
    context.CountLo += bits;
    // An unsigned sum smaller than what was added has wrapped, so one is carried. The shift by 3
    // above also drops the top bits of the length, which length >> 29 brings back on the next
    // line.
    if (context.CountLo < bits) ++context.CountHi;
    context.CountHi += static_cast<std::uint32_t>(length >> 29);
    for (std::size_t i = 0; i < length; ++i) {
        context.Buffer[index++] = bytes[i];
        if (index == 64) {
            TransformBytes(context.State, context.Buffer);
            index = 0;
        }
    }
    return static_cast<int32_t>(index);
}

// Mixes one block into the state, which carries over from block to block, so blocks must come in
// message order. The rounds work on copies, and the old state is added back at the end.
void TMD5::Transform(std::uint32_t state[4], const std::uint32_t block[16]) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + K[i] + block[g], R[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Writes State out low byte first. Bytes still waiting in Buffer are not part of the result.
void TMD5::StoreDigest(TMD5Context& context) {
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) context.Digest[4 * i + k] = static_cast<std::uint8_t>(context.State[i] >> (8 * k));
    }
}

void TMD5::Digest(const void* data, std::size_t length, std::uint8_t out[16]) {
    TMD5Context context;
    Init(context);
    Update(context, data, length);
    // Taken from the length alone, because the context's own counters will also count the padding.
    const std::uint64_t bits = static_cast<std::uint64_t>(length) * 8;
    std::uint8_t pad[72] = {0x80};
    const std::size_t used = length % 64;
    // Pads to 56 bytes modulo 64, leaving 8 for the bit length. With 3 bytes used, 53 are added
    // and 3 + 53 + 8 = 64; with 60 used, 60 are added and the end falls at 128. The longest case,
    // 56 used, takes 64 + 8 = 72 bytes, the size of pad.
    const std::size_t padLength = (used < 56 ? 56 : 120) - used;
    for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Update(context, pad, padLength + 8);
    StoreDigest(context);
    std::memcpy(out, context.Digest, 16);
}

}  // namespace qm
