#pragma once
#include <string>
#include <string_view>

namespace qm::StrUtilsEx {

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };

// Replaces the first occurrence of `pattern`, or every one with rfReplaceAll;
// rfIgnoreCase compares ASCII letters without case. Occurrences do not
// overlap. An empty pattern changes nothing.
std::string FastStringReplace(std::string_view text, std::string_view pattern, std::string_view replacement,
                              unsigned flags);

}  // namespace qm::StrUtilsEx
