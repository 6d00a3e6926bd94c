/*
 * Hashes bytes with MD5 and spells the digest as text; both text forms share ToHex and differ only
 * in the digits they pass.
 */
#include "database/MD5Unit.h"

#include "foundation/UMD5.h"

namespace qm::MD5Unit {

namespace {

// Expects sixteen digits; the high half of a byte comes first, so 0x0F gives 0f.
std::string ToHex(const TDigest& digest, const char* digits) {
    std::string s;
    s.reserve(32);
    for (std::uint8_t b : digest) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

TDigest MD5(std::string_view bytes) {
    TDigest digest;
    TMD5::Digest(bytes.data(), bytes.size(), digest.data());
    return digest;
}

std::string MD5Hex(std::string_view bytes) {
    return ToHex(MD5(bytes), "0123456789abcdef");
}

std::string MD5UpperHex(std::string_view bytes) {
    return ToHex(MD5(bytes), "0123456789ABCDEF");
}

}  // namespace qm::MD5Unit
