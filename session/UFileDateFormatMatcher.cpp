/*
 * Detects a column's date format with the output structure's parser and turns answers unfit for
 * export into an empty text.
 */
#include "session/UFileDateFormatMatcher.h"

#include "foundation/UStringList.h"
#include "foundation/UUtf8.h"

namespace qm {

std::string TFileDateFormatMatcher::DetectFormat(std::ptrdiff_t column, const TSampleRows& rows) {
    TDateFormatParser& parser = *GetParser();
    const std::string format = parser.DetectColumnFormat(rows, column);
    // "EXCEL" is found anywhere in the format and in any letter case, but "yyyymm" must match
    // exactly.
    if (SameText(format, "CANNOT DETECT") || UUtf8::AsciiUpper(format).find("EXCEL") != std::string::npos ||
        format == "yyyymm")
        return {};
    return parser.TranslateFormat(format);
}

}  // namespace qm
