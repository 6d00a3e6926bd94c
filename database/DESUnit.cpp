/*
 * Runs the DES cipher on 64-bit words and wraps it for byte strings and for UTF-8 text with
 * hexadecimal output. Text is narrowed to one byte per character, padded, cut into blocks and put
 * through CryptBlock with round keys from MakeSubkeys; decryption takes the same path backwards.
 * The bit selections go through Permute, driven by the tables, so a changed table entry changes
 * the stored form. No state is kept between calls: the round keys are made anew for each text.
 */
#include "database/DESUnit.h"

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm::DESUnit {

namespace {

// Bit positions count from 1 at the most significant bit, as in the standard's tables.
constexpr std::uint8_t kInitialPerm[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                           62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                           57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                           61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of kInitialPerm: that table moves input bit 58 to place 1, and entry 58 here is 1,
// which moves it back.
constexpr std::uint8_t kFinalPerm[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                         38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                         36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                         34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Widens 32 bits to 48: each group of six takes four bits plus the edge bit of either neighbour,
// wrapping at the ends, so the first group is 32, 1, 2, 3, 4, 5.
constexpr std::uint8_t kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                         12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                         22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::uint8_t kRoundPerm[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                         2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// No multiple of 8 occurs here, so the lowest bit of each key byte has no effect: key bytes 0x40
// and 0x41 give the same round keys.
constexpr std::uint8_t kChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                       10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                       63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                       14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                       26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                       51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The steps add up to 28, the width of a half, so both halves are back at their start after the
// sixteenth round.
constexpr std::uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box is four rows of sixteen laid end to end; the line breaks below do not mark the rows.
constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

constexpr char kNotHex[] = "Error: not a Hex String";

// Picks bits of `in` (inBits wide) in table order into a value of `count` bits.
template <std::size_t N>
std::uint64_t Permute(std::uint64_t in, int inBits, const std::uint8_t (&table)[N]) {
    std::uint64_t out = 0;
    // Position 1 is the top bit, so it is shifted down by inBits - 1. A table may repeat positions
    // or skip them, and the result is as many bits wide as the table is long.
    for (std::uint8_t pos : table) out = (out << 1) | ((in >> (inBits - pos)) & 1);
    return out;
}

std::uint32_t Feistel(std::uint32_t right, std::uint64_t subkey) {
    const std::uint64_t x = Permute(right, 32, kExpansion) ^ subkey;
    std::uint32_t out = 0;
    for (int box = 0; box < 8; ++box) {
        const unsigned six = unsigned(x >> (42 - 6 * box)) & 0x3F;
        // The outer two bits choose the row and the inner four the column: 011011 gives row 1,
        // column 13, so the first box yields entry 29, which is 5.
        const unsigned row = ((six >> 4) & 2) | (six & 1);
        const unsigned col = (six >> 1) & 0xF;
        out = (out << 4) | kSBoxes[box][row * 16 + col];
    }
    return std::uint32_t(Permute(out, 32, kRoundPerm));
}

// The first byte becomes the most significant, which is where the table positions start counting;
// ToBlock is the exact reverse.
std::uint64_t ToWord(const TBlock& b) {
    std::uint64_t w = 0;
    for (std::uint8_t byte : b) w = (w << 8) | byte;
    return w;
}

TBlock ToBlock(std::uint64_t w) {
    TBlock b;
    for (int i = 7; i >= 0; --i, w >>= 8) b[i] = std::uint8_t(w);
    return b;
}

TBlock KeyBlock(std::string_view key) {
    // The braces zero the block, which is what pads a short key; BlockAt can do without, as it
    // fills every byte.
    TBlock k{};
    for (std::size_t i = 0; i < k.size() && i < key.size(); ++i) k[i] = std::uint8_t(key[i]);
    return k;
}

TBlock BlockAt(std::string_view bytes, std::size_t offset) {
    TBlock b;
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(bytes[offset + i]);
    return b;
}

// The low byte of each of the first eight characters of a key text.
std::string KeyBytes(std::string_view keyText) {
    std::string key;
    // The loop has no step of its own and relies on Decode moving pos forward. A wide character is
    // cut, not refused: U+0141 counts as 0x41.
    for (std::size_t pos = 0; pos < keyText.size() && key.size() < 8;)
        key += char(UUtf8::Decode(keyText, pos) & 0xFF);
    return key;
}

}  // namespace

TSubkeys MakeSubkeys(const TBlock& key) {
    const std::uint64_t cd = Permute(ToWord(key), 64, kChoice1);
    std::uint32_t c = std::uint32_t(cd >> 28) & 0xFFFFFFF, d = std::uint32_t(cd) & 0xFFFFFFF;
    TSubkeys subkeys;
    for (int round = 0; round < 16; ++round) {
        // The rotations add up from round to round. The mask keeps each half at 28 bits while the
        // shift by 27 brings the top bit round: 0x8000000 becomes 1.
        for (int r = 0; r < kRotations[round]; ++r) {
            c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
        }
        subkeys[round] = Permute((std::uint64_t(c) << 28) | d, 56, kChoice2);
    }
    return subkeys;
}

TBlock CryptBlock(const TBlock& block, const TSubkeys& subkeys, bool decrypt) {
    const std::uint64_t permuted = Permute(ToWord(block), 64, kInitialPerm);
    std::uint32_t left = std::uint32_t(permuted >> 32), right = std::uint32_t(permuted);
    for (int round = 0; round < 16; ++round) {
        // Formed before left is overwritten. Feistel itself is never inverted: the same XOR with
        // the same round key undoes it, so both directions share this loop.
        const std::uint32_t next = left ^ Feistel(right, subkeys[decrypt ? 15 - round : round]);
        left = right;
        right = next;
    }
    // The halves swap once more before the final permutation.
    return ToBlock(Permute((std::uint64_t(right) << 32) | left, 64, kFinalPerm));
}

std::string EncryptText(std::string_view bytes, std::string_view key) {
    if (!bytes.empty() && bytes.back() == '\0') throw Exception("Error: the last char is NULL char.");
    std::string padded(bytes);
    // Rounds up to whole blocks: 9 bytes become 16, while 8 stay 8 and an empty text stays empty,
    // giving empty output.
    padded.resize((padded.size() + 7) / 8 * 8, '\0');
    const TSubkeys subkeys = MakeSubkeys(KeyBlock(key));
    std::string out;
    out.reserve(padded.size());
    for (std::size_t i = 0; i < padded.size(); i += 8)
        for (std::uint8_t b : CryptBlock(BlockAt(padded, i), subkeys)) out += char(b);
    return out;
}

std::string DecryptText(std::string_view bytes, std::string_view key) {
    const TSubkeys subkeys = MakeSubkeys(KeyBlock(key));
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8)
        for (std::uint8_t b : CryptBlock(BlockAt(bytes, i), subkeys, true)) out += char(b);
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

int HexToInt(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    throw Exception(kNotHex);
}

std::string EncryptToHex(std::string_view text, std::string_view keyText) {
    std::string bytes;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = UUtf8::Decode(text, pos);
        // Tested before the narrowing below, which would otherwise drop the high bits and make
        // U+0141 read back as A.
        if (cp > 0xFF)
            throw Exception("Error: the text holds a character above U+00FF, which the cipher can not keep.");
        bytes += char(cp);
    }

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so that b >> 4 stays within 0 to 15; a negative char would index before the table.
    for (unsigned char b : EncryptText(bytes, KeyBytes(keyText))) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string DecryptFromHex(std::string_view hex, std::string_view keyText) {
    std::string bytes;
    // Takes digits in pairs; a lone last digit is neither decoded nor checked, so 414 reads as 41.
    for (std::size_t i = 0; i + 2 <= hex.size(); i += 2)
        bytes += char(HexToInt(hex[i]) * 16 + HexToInt(hex[i + 1]));

    std::string text;
    for (unsigned char b : DecryptText(bytes, KeyBytes(keyText))) UUtf8::Append(text, b);
    return text;
}

}  // namespace qm::DESUnit
