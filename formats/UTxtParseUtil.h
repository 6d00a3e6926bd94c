#pragma once
#include <string>
#include <string_view>

namespace qm::UTxtParseUtil {

// Delimiters are stored and shown by name: "TAB", "WHITESPACE" (the blank),
// else the character itself. A character is one code point; 0 means none.

// "TAB" gives the tab, "WHITESPACE" the blank (both case-sensitive), any other
// text its first character, the empty text 0.
char32_t DelimiterFromName(std::string_view name);
// The reverse: the tab gives "TAB", the blank "WHITESPACE", 0 the empty text.
std::string DelimiterToName(char32_t delimiter);
// The first character of the text, 0 for the empty text.
char32_t QuoteFromText(std::string_view text);
// The quote character as text, empty for none.
std::string QuoteToText(char32_t quote);

}  // namespace qm::UTxtParseUtil
