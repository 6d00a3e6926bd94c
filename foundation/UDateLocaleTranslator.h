#pragma once
#include <array>
#include <string>
#include <string_view>

#include "foundation/UFormatSettings.h"

namespace qm {

// Turns the AM/PM texts and short month names of the user's locale into the
// English forms the database masks expect ("AM", "PM", "jan" .. "dec").
class TDateLocaleTranslator {
public:
    explicit TDateLocaleTranslator(const TFormatSettings& settings = FormatSettings());

    // The value holds the local AM or PM text (case-sensitive; an empty local
    // text never counts).
    bool HasLocalAMPM(std::string_view value) const;
    // The first local AM text becomes "AM", then the first local PM text "PM".
    std::string ReplaceLocalAMPM(std::string_view value) const;
    // Some local short month name occurs in the value (case-sensitive).
    bool HasLocalMonth(std::string_view value) const;
    // For each month in order, its first local short name becomes "jan" .. "dec".
    std::string ReplaceLocalMonths(std::string_view value) const;
    // ReplaceLocalMonths, then the lower-cased text with the first "jan" as 1,
    // the first "feb" as 2, ... the first "dec" as 12.
    std::string MonthNamesToNumbers(std::string_view value) const;

    static const std::array<std::string, 12>& EnglishMonths();

private:
    std::array<std::string, 2> localAMPM_;
    std::array<std::string, 12> localMonths_;
};

}  // namespace qm
