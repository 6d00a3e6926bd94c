#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/URegex.h"

namespace qm {

// One detection rule: a pattern and the generic format name it stands for.
struct TDateFormatEntry {
    std::string Pattern;
    std::string Format;
};

// The named regular-expression pieces the patterns are built from, in their
// fixed order: "(\d{4})" = "YEAR_4_REG", ... The date format parser maps the
// groups of a match back to date parts through them.
const std::vector<std::pair<std::string, std::string>>& DateRegexFragments();

// Recognises the form of a date or time text. The patterns are compiled once
// per process; a detector only keeps a small cache of which patterns can
// match a given shape of text, so each owner should have its own.
class TDateFormatDetector {
public:
    static inline const std::string CannotDetect = "Cannot Detect";

    TDateFormatDetector() = default;

    // The rules in the order they are tried: the first match wins.
    static const std::vector<TDateFormatEntry>& Formats();
    // The compiled pattern of Formats()[i].
    static const TRegex& Regex(std::size_t i);

    // The generic format of the value, or "Cannot Detect". Case, surrounding
    // blanks and one pair of enclosing quotes do not matter.
    const std::string& Detect(std::string_view value);
    // The same as the index of the rule in Formats(), -1 for "Cannot Detect".
    int DetectIndex(std::string_view value);

    // The groups of the last detection when it found rule `index` in exactly
    // this text (as matched: prepared and in capitals); null otherwise.
    const TRegexMatch* LastMatch(int index, std::string_view matched) const;

    // The value as the patterns see it: without surrounding blanks and control
    // characters, and without one pair of enclosing double or single quotes.
    // Patterns are matched against its ASCII upper-case form.
    static std::string_view PrepareValue(std::string_view value, std::string& buffer);

private:
    const std::vector<std::uint8_t>& Candidates();

    std::string work_;   // the value as matched
    std::string shape_;  // work_ with every digit as 0
    TRegexMatch match_;
    int lastIndex_ = -1;
    // shape -> indexes of the patterns that can match a text of that shape
    std::unordered_map<std::string, std::vector<std::uint8_t>> candidates_;
    std::vector<std::uint8_t> uncached_;
};

}  // namespace qm
