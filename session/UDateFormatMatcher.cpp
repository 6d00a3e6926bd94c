/*
 * Passes format questions to the parser that GetParser returns and answers with an empty result
 * when there is none. MatchFormat decides through virtual methods, so a derived matcher can change
 * each step.
 */
#include "session/UDateFormatMatcher.h"

namespace qm {

std::string TDateFormatMatcher::DetectFormat(std::ptrdiff_t column, const TSampleRows& rows) {
    TDateFormatParser* parser = GetParser();
    return parser ? parser->DetectColumnDBFormat(rows, column) : std::string();
}

std::string TDateFormatMatcher::MatchFormat(const std::string& fieldName, std::ptrdiff_t column,
                                            const TSampleRows& rows) {
    // The parser is checked here as well because an override of DetectFormat may use it without a
    // check.
    if (IsActive() && AppliesTo(fieldName) && GetParser()) return DetectFormat(column, rows);
    return {};
}

TStringList TDateFormatMatcher::GetFormatList() {
    TDateFormatParser* parser = GetParser();
    return parser ? parser->FormatDisplayList() : TStringList();
}

}  // namespace qm
