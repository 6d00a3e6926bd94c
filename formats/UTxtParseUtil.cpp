/*
 * Turns delimiter and quote characters into their stored text and back. Apart from the two named
 * delimiters, everything goes through the quote functions, so both kinds share one rule for 0 and
 * empty text.
 */
#include "formats/UTxtParseUtil.h"

#include "foundation/UUtf8.h"

namespace qm::UTxtParseUtil {

char32_t DelimiterFromName(std::string_view name) {
    if (name == "TAB") return U'\t';
    if (name == "WHITESPACE") return U' ';
    return QuoteFromText(name);
}

std::string DelimiterToName(char32_t delimiter) {
    if (delimiter == U'\t') return "TAB";
    if (delimiter == U' ') return "WHITESPACE";
    return QuoteToText(delimiter);
}

char32_t QuoteFromText(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t pos = 0;
    return UUtf8::Decode(text, pos);
}

std::string QuoteToText(char32_t quote) {
    return quote == 0 ? std::string() : UUtf8::Encode(quote);
}

}  // namespace qm::UTxtParseUtil
