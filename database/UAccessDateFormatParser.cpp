/*
 * Rewrites date texts into an order Access reads, choosing the rewrite by the format mask. One
 * table pairs masks with functions: RegisterRewriteFormats hands its masks to the base parser, and
 * RewriteValue looks up CurrentFormat in it and replaces CurrentValue. FinishValue runs a fixed
 * chain of further steps that belong to no single mask. Rules that test the length give back a
 * value of another length through Unchanged.
 */
#include "database/UAccessDateFormatParser.h"

#include "database/UDateRewrite.h"

namespace qm {

using namespace UDateRewrite;

namespace {

// Two-digit years: yy-mm-dd from dd?mm?yy.
std::string DayFirstShortYear(std::string_view v) {
    // The separators are not looked at, so one function serves the slash, dot and dash masks:
    // 14.10.21 and 14/10/21 both give 21-10-14.
    return v.size() == 8 ? Sub(v, 7, 8) + "-" + Sub(v, 4, 5) + "-" + Sub(v, 1, 2) : Unchanged(v);
}

// "Thu Oct 14 08:30:00 +0200 2021": the year moves in front of the time.
std::string YearBeforeTime(std::string_view v) {
    // Positions count back from the end, so a one-digit day does not shift them. In the
    // 30-character example the time is at 12 to 19, the zone at 21 to 25 and the year at 27 to 30;
    // this fits only a five-character zone.
    const std::size_t n = v.size();
    // Below 19 the unsigned n - 19 would wrap round.
    if (n < 19) return Unchanged(v);
    return Sub(v, 1, n - 19) + " " + Sub(v, n - 3, n) + " " + Sub(v, n - 18, n - 11) + " " +
           Sub(v, n - 9, n - 5);
}

const TRewriteTable& Rules() {
    // Built on first use and then shared by all parsers. Registering and rewriting read this same
    // table, so a row added here takes effect in both.
    static const TRewriteTable rules{
        {"yyyy.mm.dd", DotsToDashes},
        {"dd.mm.yyyy", DotsToDashes},
        {"yyyymmdd",
         [](std::string_view v) {
             return v.size() == 8 ? Sub(v, 1, 4) + "-" + Sub(v, 5, 6) + "-" + Sub(v, 7, 8) : Unchanged(v);
         }},
        {"yyyymm", YearMonthFirstDay},
        {"yymmdd",
         [](std::string_view v) {
             return v.size() == 6 ? Sub(v, 1, 2) + "-" + Sub(v, 3, 4) + "-" + Sub(v, 5, 6) : Unchanged(v);
         }},
        {"dd/mm/yy", DayFirstShortYear},
        {"dd.mm.yy", DayFirstShortYear},
        {"dd-mm-yy", DayFirstShortYear},
        {"yy.mm.dd", [](std::string_view v) { return v.size() == 8 ? DotsToDashes(v) : Unchanged(v); }},
        {"yy/mm/dd",
         [](std::string_view v) { return v.size() == 8 ? ReplaceAll(v, "/", "-") : Unchanged(v); }},
        {"dd mon yy",
         [](std::string_view v) {
             if (v.size() < 9) return Unchanged(v);
             const std::string rest = AfterFirst(v, " ");
             // "14 Oct 21" becomes "21 Oct 14".
             return Right(v, 2) + " " + Trim(BeforeFirst(rest, " ")) + " " + Trim(BeforeFirst(v, " "));
         }},
        {"mon dd, yy",
         [](std::string_view v) {
             if (v.size() < 9) return Unchanged(v);
             // "Oct 14, 21" becomes "21 Oct 14"; the comma ends the day and starts the year.
             return Trim(AfterFirst(v, ",")) + " " + BeforeFirst(v, " ") + " " +
                    Trim(BeforeFirst(AfterFirst(v, " "), ","));
         }},
        {"yyyy-mm-ddThh24:mi:ss.fff", [](std::string_view v) { return ReplaceAll(v, "T", " "); }},
        {"mm.dd.yyyy hh24.mi.ss", DottedDateTime},
        {"dd.mm.yyyy hh24:mi:ss", DayFirstToIso},
        {"dd.mm.yyyy. hh24:mi:ss", DayFirstToIso},
        {"yyyymmdd hh24:mi:ss",
         [](std::string_view v) {
             return Sub(v, 1, 4) + "-" + Sub(v, 5, 6) + "-" + Sub(v, 7, 8) + " " + TimePart(v);
         }},
        {"yyyy_mm_dd_hh24:mi:ss", UnderscoreDateTime},
        {"yyyy_mm_dd hh24:mi:ss", UnderscoreDate},
        {"yyyy_mm_dd hh24_mi_ss", UnderscoreDateUnderscoreTime},
        {"yyyy-mm-dd-hh24.mi.ss.ffffff",
         [](std::string_view v) {
             return v.size() > 18 ? Sub(v, 1, 10) + " " + Sub(v, 12, v.size()) : Unchanged(v);
         }},
        {"yyyy-mm-dd hh24.mi.ss.ff",
         [](std::string_view v) { return v.size() >= 22 ? Sub(v, 1, 19) : Unchanged(v); }},
        {"yyyy.mm.dd hh24:mi:ss.fff",
         [](std::string_view v) { return v.size() >= 22 ? DotsToDashes(Sub(v, 1, 19)) : Unchanged(v); }},
        {"yyyymmddhh24miss", CompactDateTime},
        {"dd.mm.yyyy.", DayFirstToIso},
        {"yyyy:mm:dd", ColonsToDashes},
        {"yyyy:mm:dd hh24:mi:ss", ColonDateTime},
        {"yyyy:mm:dd hh24:mi:ssTZR", ColonDateTime},
        {"dy mon dd hh24:mi:ss TZR yyyy", YearBeforeTime},
        {"dd/mon/yyyy:hh24:mi:ss TZR", FirstColonToBlank},
        {"yyyy-mm-dd hh24:mi:ss UTC",
         [](std::string_view v) {
             // Cuts from the mark onwards, so nothing after it is kept either.
             const std::size_t at = v.find(" UTC");
             return at == std::string_view::npos ? Unchanged(v) : std::string(v.substr(0, at));
         }},
    };
    return rules;
}

}  // namespace

std::string TAccessDateFormatParser::TranslateFormat(std::string_view format) {
    return LiteralDateMask(format);
}

void TAccessDateFormatParser::RegisterRewriteFormats() {
    for (const TRewriteRow& row : Rules().Rows()) AddRewriteFormat(row.Format);
}

void TAccessDateFormatParser::RewriteValue() {
    CurrentValue = Rules().Apply(CurrentFormat, CurrentValue);
}

void TAccessDateFormatParser::FinishValue() {
    TranslateLocalMonth();
    TranslateLocalAMPM();
    UnwrapISODate();
    StripTimeZone();
    StripTrailingZ();
    StripFraction();
    ReplaceTSeparator();
    StripWeekday();
}

}  // namespace qm
