#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::UUtf8 {

// Character counts of the program count code points of the UTF-8 text.

// Number of code points; an invalid byte counts as one.
std::size_t Length(std::string_view s);
// Byte offset of code point `index` (s.size() when past the end).
std::size_t ByteOffset(std::string_view s, std::size_t index);
// The first `count` code points.
std::string_view Left(std::string_view s, std::size_t count);
// The last `count` code points.
std::string_view Right(std::string_view s, std::size_t count);
// `count` code points from code point `start` (0-based).
std::string_view Mid(std::string_view s, std::size_t start, std::size_t count);

// Decodes one code point at s[pos], advancing pos. An invalid sequence gives
// U+FFFD and advances by one byte.
char32_t Decode(std::string_view s, std::size_t& pos);
// Appends the UTF-8 form of a code point.
void Append(std::string& out, char32_t cp);
std::string Encode(char32_t cp);

// UTF-16 surrogates.
constexpr bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
// The code point of a high and a low surrogate.
constexpr char32_t JoinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// Calls unit(char16_t) with the one or two UTF-16 code units of a code point.
template <class TUnit>
void ForEachUtf16Unit(char32_t cp, TUnit&& unit) {
    if (cp >= 0x10000) {
        unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        unit(static_cast<char16_t>(cp));
    }
}

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValid(std::string_view s);
// Length of the longest prefix that does not end inside a multi-byte character.
std::size_t CompletePrefix(std::string_view s);

// ASCII-only case mapping; other bytes pass unchanged.
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace qm::UUtf8
