#include "database/UOracleDateFormatParser.h"

#include "database/UDateRewrite.h"
#include "foundation/UUtf8.h"

namespace qm {

using namespace UDateRewrite;

namespace {

constexpr const char* kDateTimeMask = "YYYY-MM-DD HH24:MI:SS";
constexpr const char* kTimeStampMask = "YYYY-MM-DD HH24:MI:SS.FF6";

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// A mask inside a SQL literal: quotes doubled, so a stored format cannot end
// the literal.
std::string Literal(std::string_view mask) {
    std::string literal(1, '\'');
    return literal.append(ReplaceAll(mask, "'", "''")).append(1, '\'');
}

}  // namespace

std::string TOracleDateFormatParser::TranslateFormat(std::string_view format) {
    std::string s = ReplaceAll(format, "TZR", "TZH:TZM");
    s = ReplaceFractionRuns(s, [](int n) { return "FF" + std::to_string(n); });
    s = ReplaceAll(s, "TZ", "tz");
    s = ReplaceAll(s, "Time", "time");
    if (!Contains(UUtf8::AsciiUpper(format), "DETECT")) {
        s = ReplaceAll(s, "T", "\"T\"");
        s = ReplaceAll(s, "\"\"T\"\"", "\"T\"");
    }
    if (!s.empty() && s.back() == 'Z') s = ReplaceAll(s, "Z", "\"Z\"");
    return UUtf8::AsciiUpper(s);
}

std::string TOracleDateFormatParser::GetDateParamFormat(std::string_view format, TFieldType fieldType) {
    std::string s = Contains(UUtf8::AsciiUpper(format), "EXCEL") ? std::string(format) : ToDBFormat(format);
    s = ExcelNamesToMasks(s);
    if (!Contains(s, "TZH:TZM")) {
        // A DATE column takes no fraction: read a timestamp, then drop it.
        if (Contains(s, "FF") && fieldType != ftTimeStamp)
            return std::string("TO_DATE(to_char(TO_TIMESTAMP(ParamName,") + Literal(s) + ")," +
                   Literal(kDateTimeMask) + ")," + Literal(kDateTimeMask) + ")";
        return s;
    }
    if (fieldType == ftTimeStampOffset) return s;
    const std::string inner = "TO_TIMESTAMP_TZ(ParamName," + Literal(s) + ")";
    if (fieldType == ftTimeStamp)
        return "TO_TIMESTAMP(to_char(" + inner + "," + Literal(kTimeStampMask) + ")," +
               Literal(kTimeStampMask) + ")";
    return "TO_DATE(to_char(" + inner + "," + Literal(kDateTimeMask) + ")," + Literal(kDateTimeMask) + ")";
}

void TOracleDateFormatParser::RegisterRewriteFormats() {
    AddRewriteFormat("yyyy-mm-dd hh24:mi:ss.fffffff");
    AddRewriteFormat("yyyy-mm-dd hh24:mi:ss.fffffff TZR");
}

void TOracleDateFormatParser::RewriteValue() {
    // Oracle takes six fraction digits at most.
    if (CurrentFormat == "yyyy-mm-dd hh24:mi:ss.fffffff") {
        if (!CurrentValue.empty()) CurrentValue.pop_back();
    } else if (CurrentFormat == "yyyy-mm-dd hh24:mi:ss.fffffff TZR") {
        const std::string a = AfterFirst(CurrentValue, ".");
        const std::string b = AfterFirst(a, " ");
        CurrentValue = BeforeFirst(CurrentValue, ".") + "." + a.substr(0, 6) + " " + b;
    }
}

void TOracleDateFormatParser::FinishValue() {
    UnwrapISODate();
    TranslateLocalAMPM();
    TranslateLocalMonth();
    ReplaceSysdate();
}

void TOracleDateFormatParser::ReplaceSysdate() {
    if (!UUtf8::SameTextAscii(CurrentValue, "sysdate")) return;
    std::string display = "YYYY-MM-DD HH:NN:SS";
    // A detecting choice names no mask to write the time in.
    if (!ChosenFormat.empty() && !Contains(UUtf8::AsciiUpper(ChosenFormat), "DETECT")) {
        display = ReplaceAll(ChosenFormat, "MI", "NN");
        display = ReplaceAll(display, "mi", "NN");
        display = ReplaceAll(display, "24", "");
        display = ReplaceAll(display, "FF6", "\"000000\"");
    }
    CurrentValue = FormatDateTime(display, Now(), GetFormatSettings());
}

}  // namespace qm
