#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::MD5Unit {

using TDigest = std::array<std::uint8_t, 16>;

// The MD5 digest of the bytes.
TDigest MD5(std::string_view bytes);
// The digest as 32 lower-case hexadecimal digits.
std::string MD5Hex(std::string_view bytes);
// The digest as 32 upper-case hexadecimal digits (the form the password key is made from).
std::string MD5UpperHex(std::string_view bytes);

}  // namespace qm::MD5Unit
