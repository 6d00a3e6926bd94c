/*
 * Turns date masks and values into the form DB2 accepts. The mask and the value must lose the same
 * parts, so FinishValue strips zones and separators just as GetDateParamFormat does.
 */
#include "database/UDB2DateFormatParser.h"

#include "database/UDateRewrite.h"
#include "foundation/UUtf8.h"

namespace qm {

using namespace UDateRewrite;

std::string TDB2DateFormatParser::TranslateFormat(std::string_view format) {
    return UUtf8::AsciiUpper(ReplaceFractionRuns(format, [](int n) { return "FF" + std::to_string(n); }));
}

std::string TDB2DateFormatParser::GetDateParamFormat(std::string_view format, TFieldType) {
    std::string s = ToDBFormat(format);
    s = ExcelNamesToMasks(s);
    // The form with the blank goes first, so no stray blank remains. Both precede the "T"
    // replacement, which would otherwise hit the "T" of "TZR".
    s = ReplaceAll(s, " TZR", "");
    s = ReplaceAll(s, "TZR", "");
    if (UUtf8::AsciiUpper(format).find("DETECT") == std::string::npos) s = ReplaceFirst(s, "T", " ");
    if (!s.empty() && s.back() == 'Z') s.pop_back();
    return s;
}

void TDB2DateFormatParser::FinishValue() {
    TranslateLocalAMPM();
    TranslateLocalMonth();
    UnwrapISODate();
    StripTimeZone();
    ReplaceTSeparator();
    StripTrailingZ();
}

}  // namespace qm
