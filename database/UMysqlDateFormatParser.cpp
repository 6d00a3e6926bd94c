/*
 * Turns Oracle-like date masks into str_to_date masks and reshapes the values that such a mask
 * would not fit. Mask and value are changed in separate methods that must agree: what
 * GetDateParamFormat removes or moves in the mask, RewriteValue and FinishValue remove or move in
 * the value.
 */
#include "database/UMysqlDateFormatParser.h"

#include "database/UDateRewrite.h"
#include "foundation/UUtf8.h"

namespace qm {

using namespace UDateRewrite;

namespace {

// The AM/PM word between the first two blanks moves to the end.
std::string AMPMToEnd(std::string_view v) {
    // "2021/03/04 PM 08:30:00" gives the word "PM" and becomes "2021/03/04 08:30:00 PM".
    const std::string word = BeforeFirst(AfterFirst(v, " "), " ");
    if (word.empty()) return std::string(v);
    return ReplaceFirst(v, " " + word, "") + " " + word;
}

}  // namespace

std::string TMysqlDateFormatParser::TranslateFormat(std::string_view format) {
    // The order counts where one token starts another: "yyyy" stands before "yy" and "hh24" before
    // "hh", or "hh24" would end up as "%h24".
    static const std::pair<const char*, const char*> kTokens[] = {
        {"yyyy", "%Y"}, {"yy", "%y"}, {"mm", "%m"}, {"mon", "%M"}, {"dy", "%w"}, {"dd", "%d"},
        {"hh24", "%H"}, {"hh", "%h"}, {"mi", "%i"}, {"ss", "%s"},  {"AM", "%p"},
    };
    std::string s(format);
    for (const auto& [from, to] : kTokens) s = ReplaceAll(s, from, to);
    s = ReplaceFractionRuns(s, [](int) { return std::string("%f"); });
    return ReplaceAll(s, "%%f", "%f");
}

std::string TMysqlDateFormatParser::GetDateParamFormat(std::string_view format, TFieldType) {
    std::string s = ToDBFormat(format);
    s = ReplaceAll(s, "Excel DateTime", "%Y-%m-%d %H:%i:%s");
    s = ReplaceAll(s, "Excel Date", "%Y-%m-%d");
    s = ReplaceAll(s, "Excel Time", "%H:%i:%s");
    // RewriteValue moves the AM/PM word behind the time, so the mask has to follow.
    s = ReplaceAll(s, "%p %h:%i:%s", "%h:%i:%s %p");
    // " TZR" comes before "TZR" so that the blank in front of the zone goes with it.
    for (const char* part : {" TZR", "TZR", "GMT,", "%w,", "%w "}) s = ReplaceAll(s, part, "");
    return Trim(s);
}

void TMysqlDateFormatParser::RegisterRewriteFormats() {
    for (const TDateFormatEntry& e : TDateFormatDetector::Formats())
        if (UUtf8::AsciiUpper(e.Format).find("TZR") != std::string::npos) AddRewriteFormat(e.Format);
    for (const char* f : {"yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy/mm/dd AM hh:mi:ss", "yyyy-mm-dd AM hh:mi:ss",
                          "dy, dd mon yyyy"})
        AddRewriteFormat(f);
}

void TMysqlDateFormatParser::RewriteValue() {
    if (CurrentFormat == "yyyy-mm-dd hh24:mi:ss.fffffff") {
        // "%f" reads at most six digits, so the seventh is cut: "08:30:00.1234567" ends in
        // ".123456".
        if (!CurrentValue.empty()) CurrentValue.pop_back();
    } else if (CurrentFormat == "yyyy-mm-dd hh24:mi:ss.fffffff TZR") {
        // The zone goes first, as the character dropped below must be the last fraction digit.
        StripTimeZone();
        CurrentValue = Trim(CurrentValue);
        if (!CurrentValue.empty()) CurrentValue.pop_back();
    } else if (CurrentFormat == "yyyy/mm/dd AM hh:mi:ss" || CurrentFormat == "yyyy-mm-dd AM hh:mi:ss") {
        CurrentValue = AMPMToEnd(CurrentValue);
    } else if (CurrentFormat == "dy mon dd hh24:mi:ss TZR yyyy") {
        // "... 08:30:00 +0200 2021" -> "... 08:30:00 2021 +0200"
        const std::size_t n = CurrentValue.size();
        // The last ten characters are five of the zone, a blank and four of the year; a shorter
        // value is left as it is.
        if (n >= 10)
            CurrentValue = CurrentValue.substr(0, n - 10) + CurrentValue.substr(n - 4) + " " +
                           CurrentValue.substr(n - 10, 5);
    }
}

void TMysqlDateFormatParser::FinishValue() {
    TranslateLocalMonth();
    TranslateLocalAMPM();
    UnwrapISODate();
    StripTimeZone();
    StripWeekday();
}

}  // namespace qm
