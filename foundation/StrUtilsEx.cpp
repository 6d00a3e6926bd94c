/*
 * Replaces text in two passes: the first records where the matches start, the second builds the
 * result. Kept parts are copied from the original text, so their case survives even when the
 * search ran on upper-cased copies.
 */
#include "foundation/StrUtilsEx.h"

#include <vector>

#include "foundation/UUtf8.h"

namespace qm::StrUtilsEx {

std::string FastStringReplace(std::string_view text, std::string_view pattern, std::string_view replacement,
                              unsigned flags) {
    if (text.empty() || pattern.empty()) return std::string(text);
    std::string upperText, upperPattern;
    std::string_view haystack = text, needle = pattern;
    if (flags & rfIgnoreCase) {
        upperPattern = UUtf8::AsciiUpper(pattern);
        needle = upperPattern;
        // ASCII case mapping keeps every byte where it was.
        if (UUtf8::AsciiLower(pattern) != upperPattern) {
            // A pattern without letters, such as "12", does not get here and searches the text
            // uncopied.
            upperText = UUtf8::AsciiUpper(text);
            haystack = upperText;
        }
    }
    std::vector<std::size_t> positions;
    // Resuming behind the match keeps matches apart: "aa" in "aaa" is found at 0 only.
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size())) {
        positions.push_back(at);
        if (!(flags & rfReplaceAll)) break;
    }
    if (positions.empty()) return std::string(text);
    // Equal lengths leave later positions valid, so the copy is overwritten in place.
    if (replacement.size() == pattern.size()) {
        std::string out(text);
        for (std::size_t at : positions) out.replace(at, pattern.size(), replacement);
        return out;
    }
    std::string out;
    // The exact final size: "abab" with "ab" replaced by "x" gives 4 + 2 - 4 = 2.
    out.reserve(text.size() + positions.size() * replacement.size() - positions.size() * pattern.size());
    std::size_t from = 0;
    for (std::size_t at : positions) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + pattern.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace qm::StrUtilsEx
