#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// DES (FIPS 46-3) in electronic-codebook mode, with the text and hexadecimal wrappers
// that produce the stored form of passwords. That form is read by every installation,
// so none of the steps may change.
namespace qm::DESUnit {

using TBlock = std::array<std::uint8_t, 8>;
// The 16 round keys, 48 bits each, in enciphering order.
using TSubkeys = std::array<std::uint64_t, 16>;

TSubkeys MakeSubkeys(const TBlock& key);
// Enciphers one block, or deciphers it (round keys taken in reverse order).
TBlock CryptBlock(const TBlock& block, const TSubkeys& subkeys, bool decrypt = false);

// The byte-level steps: each char of `bytes` is one 8-bit character of the cipher.
// EncryptText pads with NUL to whole blocks; it refuses a text ending in NUL, which could
// not be told from the padding. DecryptText ignores a trailing partial block and drops
// trailing NULs. Only the first 8 bytes of the key count; a shorter key is NUL-padded.
std::string EncryptText(std::string_view bytes, std::string_view key);
std::string DecryptText(std::string_view bytes, std::string_view key);

// Value of one hexadecimal digit (either case); throws "Error: not a Hex String".
int HexToInt(char digit);

// UTF-8 text in and out. The cipher holds characters U+0000 to U+00FF only: a text with
// any other character is refused rather than stored damaged. The key text gives the low
// byte of each of its first eight characters.
std::string EncryptToHex(std::string_view text, std::string_view keyText);
std::string DecryptFromHex(std::string_view hex, std::string_view keyText);

}  // namespace qm::DESUnit
