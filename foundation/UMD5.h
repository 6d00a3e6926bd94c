#pragma once
#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321), block by block as the password-to-open encryption of .xls
// files derives its keys, and of whole messages.
namespace qm {

struct TMD5Context {
    std::uint32_t CountLo = 0;  // message bits processed
    std::uint32_t CountHi = 0;
    std::uint32_t State[4] = {};
    std::uint8_t Buffer[64] = {};
    std::uint8_t Digest[16] = {};
};

class TMD5 {
public:
    static void Init(TMD5Context& context);
    // Feeds the bytes, transforming each full block; returns the bytes left in the buffer.
    // There is no finalisation: callers feed the padded last block themselves.
    static int32_t Update(TMD5Context& context, const void* data, std::size_t length);
    static void Transform(std::uint32_t state[4], const std::uint32_t block[16]);
    static void StoreDigest(TMD5Context& context);
    // MD5 of a whole message, padding included.
    static void Digest(const void* data, std::size_t length, std::uint8_t out[16]);
};

}  // namespace qm
