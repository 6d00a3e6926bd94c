/*
 * Rewrites date formats as PostgreSQL masks, dropping a TZR zone part, and finishes values through
 * four steps in a fixed order.
 */
#include "database/UPostgresDateFormatParser.h"

#include "database/UDateRewrite.h"
#include "foundation/UUtf8.h"

namespace qm {

using namespace UDateRewrite;

std::string TPostgresDateFormatParser::TranslateFormat(std::string_view format) {
    std::string s = ReplaceFractionRuns(format, [](int n) { return std::string(n < 4 ? "MS" : "US"); });
    // Lower case hides these T's from the quoting of a bare T below, and the closing upper-casing
    // restores them: "DDTHH24TZ" becomes "DD"T"HH24TZ".
    s = ReplaceAll(s, "TZ", "tz");
    s = ReplaceAll(s, "Time", "time");
    if (UUtf8::AsciiUpper(format).find("DETECT") == std::string::npos) s = ReplaceAll(s, "T", "\"T\"");
    return UUtf8::AsciiUpper(s);
}

std::string TPostgresDateFormatParser::GetDateParamFormat(std::string_view format, TFieldType) {
    std::string s = UUtf8::AsciiUpper(format).find("EXCEL") != std::string::npos ? std::string(format)
                                                                                 : ToDBFormat(format);
    s = ExcelNamesToMasks(s);
    // The form with its leading blank goes first, or that blank would stay behind.
    s = ReplaceAll(s, " TZR", "");
    return ReplaceAll(s, "TZR", "");
}

void TPostgresDateFormatParser::FinishValue() {
    TranslateLocalAMPM();
    TranslateLocalMonth();
    UnwrapISODate();
    StripTimeZone();
}

}  // namespace qm
