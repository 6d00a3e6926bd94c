/*
 * Rewrites locale texts inside a date string by plain substring search, first to English forms and
 * then, for months, to numbers. The local texts are copied at construction, so later changes to
 * the settings do not reach an existing object. Local texts must match in exact case; only the
 * conversion to numbers folds case.
 */
#include "foundation/UDateLocaleTranslator.h"

#include "foundation/UStringList.h"

namespace qm {

namespace {

bool Contains(std::string_view value, const std::string& part) {
    return !part.empty() && value.find(part) != std::string_view::npos;
}

void ReplaceFirst(std::string& s, std::string_view from, std::string_view to) {
    // An empty text would be found at position 0 and put the replacement in front.
    if (from.empty()) return;
    const std::size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
}

}  // namespace

TDateLocaleTranslator::TDateLocaleTranslator(const TFormatSettings& settings)
    : localAMPM_{settings.TimeAMString, settings.TimePMString}, localMonths_(settings.ShortMonthNames) {}

const std::array<std::string, 12>& TDateLocaleTranslator::EnglishMonths() {
    static const std::array<std::string, 12> months{"jan", "feb", "mar", "apr", "may", "jun",
                                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    return months;
}

bool TDateLocaleTranslator::HasLocalAMPM(std::string_view value) const {
    return Contains(value, localAMPM_[0]) || Contains(value, localAMPM_[1]);
}

std::string TDateLocaleTranslator::ReplaceLocalAMPM(std::string_view value) const {
    std::string s(value);
    ReplaceFirst(s, localAMPM_[0], "AM");
    ReplaceFirst(s, localAMPM_[1], "PM");
    return s;
}

bool TDateLocaleTranslator::HasLocalMonth(std::string_view value) const {
    for (const std::string& m : localMonths_)
        if (Contains(value, m)) return true;
    return false;
}

std::string TDateLocaleTranslator::ReplaceLocalMonths(std::string_view value) const {
    std::string s(value);
    for (std::size_t i = 0; i < 12; ++i) ReplaceFirst(s, localMonths_[i], EnglishMonths()[i]);
    return s;
}

std::string TDateLocaleTranslator::MonthNamesToNumbers(std::string_view value) const {
    // Local names go first because they match case-sensitively, while the English table is lower
    // case. With "Mar" as the third local name, "5-Mar-2024" becomes "5-mar-2024", then
    // "5-3-2024".
    std::string s = FoldCase(ReplaceLocalMonths(value));
    for (std::size_t i = 0; i < 12; ++i) ReplaceFirst(s, EnglishMonths()[i], std::to_string(i + 1));
    return s;
}

}  // namespace qm
