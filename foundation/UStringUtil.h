#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UStringList.h"

namespace qm::UStringUtil {

// Positions and lengths count code points of the UTF-8 text; positions are
// 1-based. Comparisons are exact.

// Clears the list, trims blanks and control characters from both ends of the
// text, then splits it at every delimiter (parts are not trimmed).
void SplitString(std::string_view text, char delimiter, TStringList& list);

// Removes enclosing quotes (a doubled quote inside gives one), also a lone
// leading or trailing quote; a bare pair of quotes gives the empty text.
std::string Dequote(std::string_view text, char quote);

// Non-overlapping occurrences, left to right; 0 for an empty sub.
std::int64_t CountOccurrences(std::string_view sub, std::string_view text);

// 1-based position of the last ch; -1 when absent.
std::int64_t LastCharPos(char32_t ch, std::string_view text);
// The text after the last ch; the whole text when ch does not occur.
std::string AfterLastChar(std::string_view text, char32_t ch);

// Empty when sub does not occur.
std::string AfterFirst(std::string_view text, std::string_view sub);
std::string BeforeFirst(std::string_view text, std::string_view sub);
std::string Between(std::string_view text, std::string_view start, std::string_view stop);

std::string PadLeft(std::string_view text, std::size_t width, char32_t ch);
// Every CR and every LF becomes one blank.
std::string ReplaceLineBreaks(std::string_view text);
std::string TakeRight(std::string_view text, std::size_t n);
std::string DropRight(std::string_view text, std::size_t n);
std::string ExcludeTrailingChar(std::string_view text, char32_t ch);
// First head characters, "   ......   ", last tail characters, when the text
// is longer than maxLen.
std::string ElideMiddle(std::string_view text, std::size_t maxLen, std::size_t head, std::size_t tail);
// Two upper-case hex digits per byte.
std::string BytesToHex(const std::vector<std::uint8_t>& bytes);

// Trailing blanks and control characters removed.
std::string TrimRight(std::string_view text);
// Leading and trailing blanks and control characters removed.
std::string Trim(std::string_view text);
// The same, as a view of the text: no copy.
std::string_view TrimView(std::string_view text);

}  // namespace qm::UStringUtil
