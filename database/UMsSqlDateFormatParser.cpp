/*
 * Rewrites date texts for SQL Server by means of a table that pairs a format mask with a rewriting
 * function. RegisterRewriteFormats announces the table's masks to the base parser, RewriteValue
 * applies the function of CurrentFormat to CurrentValue, and FinishValue runs the inherited
 * clean-up steps. Functions here that pick out fields or words by position first count them, and
 * return the value through Unchanged when there are too few.
 */
#include "database/UMsSqlDateFormatParser.h"

#include "database/UDateRewrite.h"

namespace qm {

using namespace UDateRewrite;

namespace {

// Day, month and two-digit year fields in the order given by the indexes,
// written mm-dd-20yy. Fields are split at their separators, so one-digit days
// and months keep their place.
std::string ShortYearMonthFirst(std::string_view v, int month, int day, int year) {
    // The indexes are positions in the value, counted from 0. For yy.mm.dd they are 1, 2, 0, so
    // "21.01.05" gives "01-05-2021".
    const std::vector<std::string> f = DateFields(v);
    if (f.size() < 3) return Unchanged(v);
    return f[month] + "-" + f[day] + "-20" + f[year];
}

std::string ShortYearIso(std::string_view v, int month, int day, int year) {
    const std::vector<std::string> f = DateFields(v);
    if (f.size() < 3) return Unchanged(v);
    // Year first, and the time is kept: "05-01-21 14:30" with the indexes 1, 0, 2 gives
    // "2021-01-05 14:30".
    std::string out = "20" + f[year] + "-" + f[month] + "-" + f[day];
    const std::string time = TimePart(v);
    if (!time.empty()) out += " " + time;
    return out;
}

// Words of a value as yyyy-mon-dd, by their positions.
std::string WordsDate(const std::vector<std::string_view>& w, std::size_t year, std::size_t mon,
                      std::size_t day, const char* century = "") {
    // Does not check the positions; the caller has to make sure that there are enough words. The
    // month stays a word here and is left to MonthNameToNumber.
    return century + std::string(w[year]) + "-" + std::string(w[mon]) + "-" + std::string(w[day]);
}

// "05 jan 21", "05-jan-21" -> 2021-jan-05
std::string DayMonthShortYear(std::string_view v) {
    std::vector<std::string_view> w = Words(v);
    // A single word means that there are no blanks, so "05-jan-21" is split at its separators
    // instead.
    if (w.size() == 1) {
        const std::vector<std::string> f = DateFields(v);
        if (f.size() < 3) return Unchanged(v);
        return "20" + f[2] + "-" + f[1] + "-" + f[0];
    }
    if (w.size() < 3) return Unchanged(v);
    return WordsDate(w, 2, 1, 0, "20");
}

// Built once, on the first call, and shared afterwards. Registering and rewriting both read this
// table, so a new row takes effect in both.
const TRewriteTable& Rules() {
    // Some rows also test the length, because their positions or field widths count: "5-1-2021"
    // has 8 characters instead of 10 and passes through the dd-mm-yyyy row unchanged.
    static const TRewriteTable rules{
        {"dd/mm/yyyy", DayFirstToIso},
        {"dd.mm.yyyy", DayFirstToIso},
        {"dd-mm-yyyy", [](std::string_view v) { return v.size() == 10 ? DayFirstToIso(v) : Unchanged(v); }},
        {"dd.mm.yyyy.", DayFirstToIso},
        {"yy.mm.dd", [](std::string_view v) { return ShortYearMonthFirst(v, 1, 2, 0); }},
        {"yy/mm/dd",
         [](std::string_view v) { return v.size() == 8 ? ShortYearMonthFirst(v, 1, 2, 0) : Unchanged(v); }},
        {"dd/mm/yy", [](std::string_view v) { return ShortYearMonthFirst(v, 1, 0, 2); }},
        {"dd.mm.yy", [](std::string_view v) { return ShortYearMonthFirst(v, 1, 0, 2); }},
        {"dd-mm-yy",
         [](std::string_view v) { return v.size() == 8 ? ShortYearMonthFirst(v, 1, 0, 2) : Unchanged(v); }},
        {"mm/dd/yy", [](std::string_view v) { return ShortYearMonthFirst(v, 0, 1, 2); }},
        {"mm-dd-yy",
         [](std::string_view v) { return v.size() == 8 ? ShortYearMonthFirst(v, 0, 1, 2) : Unchanged(v); }},
        {"mm.dd.yyyy hh24.mi.ss", DottedDateTime},
        {"dd.mm.yyyy hh24:mi:ss", DayFirstToIso},
        {"dd.mm.yyyy. hh24:mi:ss", DayFirstToIso},
        {"dd/mm/yyyy hh24.mi",
         [](std::string_view v) {
             // Date and time are handled apart, so that the dot of the time is not taken for a
             // date separator: "05/01/2021 14.30" becomes "2021-01-05 14:30".
             return DayFirstToIso(BeforeFirst(v, " ")) + " " + ReplaceFirst(TimePart(v), ".", ":");
         }},
        {"dd-mm-yy hh24:mi", [](std::string_view v) { return ShortYearIso(v, 1, 0, 2); }},
        {"yyyy_mm_dd_hh24:mi:ss", UnderscoreDateTime},
        {"yyyy_mm_dd hh24:mi:ss", UnderscoreDate},
        {"yyyy mm dd hh24:mi:ss", [](std::string_view v) { return ReplaceFirst(v, " ", "-", 2); }},
        {"yyyy_mm_dd hh24_mi_ss", UnderscoreDateUnderscoreTime},
        {"yyyymmddhh24miss", CompactDateTime},
        {"yyyymm", YearMonthFirstDay},
        {"yyyy-mm", [](std::string_view v) { return std::string(v) + "-01"; }},
        {"yyyy:mm:dd", ColonsToDashes},
        {"yyyy:mm:dd hh24:mi:ss", ColonDateTime},
        {"yyyy:mm:dd hh24:mi:ssTZR", ColonDateTime},
        {"yyyy-mm-dd-hh24.mi.ss.ffffff",
         [](std::string_view v) {
             // Nothing follows position 20 in a value this short, so there is no fraction to keep.
             if (v.size() <= 20) return Unchanged(v);
             // Positions count from 1. "2021-01-05-14.30.15.123456" gives its first 10 characters,
             // a blank in place of the hyphen at 11, "14:30:15" from 12 to 19, and ".123456" with
             // its dot unchanged.
             return Sub(v, 1, 10) + " " + ReplaceAll(Sub(v, 12, 19), ".", ":") + Sub(v, 20, v.size());
         }},
        {"yyyy/mm/dd AM hh:mi:ss",
         [](std::string_view v) {
             // The word between the first two blanks, such as "PM" in "2021/01/05 PM 02:30:15".
             const std::string word = BeforeFirst(AfterFirst(v, " "), " ");
             if (v.size() < 21 || word.empty()) return Unchanged(v);
             // Moves the word to the end and leaves blanks where it stood, so the time is followed
             // by "PM".
             return ReplaceAll(v, word, " ") + " " + word;
         }},
        {"dd/mm/yyyy hh:mi:ss AM", DayFirstToIso},
        {"mm/dd/yy hh:mi AM", [](std::string_view v) { return ShortYearIso(v, 0, 1, 2); }},
        {"mm/dd/yy hh:mi:ss AM", [](std::string_view v) { return ShortYearIso(v, 0, 1, 2); }},
        {"mm/dd/yy hh24:mi:ss", [](std::string_view v) { return ShortYearIso(v, 0, 1, 2); }},
        {"dd mon yy", DayMonthShortYear},
        {"dd-mon-yy", DayMonthShortYear},
        {"dd mon yyyy",
         [](std::string_view v) {
             const auto w = Words(v);
             return w.size() < 3 ? Unchanged(v) : WordsDate(w, 2, 1, 0);
         }},
        {"dd mon yyyy hh24:mi:ss:fff",
         [](std::string_view v) {
             const auto w = Words(v);
             // Word 3 starts the time: "05 jan 2021 14:30:15:123" becomes "2021-jan-05
             // 14:30:15:123".
             return w.size() < 4 ? Unchanged(v) : WordsDate(w, 2, 1, 0) + " " + FromWord(v, w, 3);
         }},
        {"dy, dd mon yyyy",
         [](std::string_view v) {
             const auto w = Words(v);
             // The weekday stays in front, as in "Tue, 2021-jan-05", and is left to StripWeekday.
             return w.size() < 4 ? Unchanged(v) : std::string(w[0]) + " " + WordsDate(w, 3, 2, 1);
         }},
        {"dy, dd mon yyyy hh24:mi:ss TZR",
         [](std::string_view v) {
             const auto w = Words(v);
             return w.size() < 5 ? Unchanged(v)
                                 : std::string(w[0]) + " " + WordsDate(w, 3, 2, 1) + " " + FromWord(v, w, 4);
         }},
        {"dy mon dd yyyy hh24:mi:ss GMTTZR",
         [](std::string_view v) {
             const auto w = Words(v);
             if (w.size() < 5) return Unchanged(v);
             // "Tue jan 05 2021 14:30:15 GMT+0200" becomes "Tue 2021-jan-05 14:30:15 +0200"; only
             // the letters GMT go, and the offset is left to StripTimeZone.
             return std::string(w[0]) + " " + WordsDate(w, 3, 1, 2) + " " +
                    ReplaceFirst(FromWord(v, w, 4), "GMT", "");
         }},
        {"dy mon dd hh24:mi:ss TZR yyyy",
         [](std::string_view v) {
             const auto w = Words(v);
             // The year is the last word here: "Tue jan 05 14:30:15 CET 2021" becomes "Tue
             // 2021-jan-05 14:30:15". Word 4, the zone, is dropped.
             return w.size() < 6 ? Unchanged(v)
                                 : std::string(w[0]) + " " + WordsDate(w, 5, 1, 2) + " " + std::string(w[3]);
         }},
        {"dd/mon/yyyy:hh24:mi:ss TZR", FirstColonToBlank},
        {"yyyy-mm-dd hh24:mi:ss UTC", [](std::string_view v) { return ReplaceFirst(v, "UTC", ""); }},
    };
    return rules;
}

}  // namespace

std::string TMsSqlDateFormatParser::TranslateFormat(std::string_view format) {
    return LiteralDateMask(format);
}

void TMsSqlDateFormatParser::RegisterRewriteFormats() {
    for (const TRewriteRow& row : Rules().Rows()) AddRewriteFormat(row.Format);
}

void TMsSqlDateFormatParser::RewriteValue() {
    CurrentValue = Rules().Apply(CurrentFormat, CurrentValue);
}

void TMsSqlDateFormatParser::FinishValue() {
    // Rewritten values can still hold a month name, a zone or a weekday. Local month names are
    // translated before MonthNameToNumber looks for names to replace.
    TranslateLocalMonth();
    MonthNameToNumber();
    TranslateLocalAMPM();
    UnwrapISODate();
    StripTimeZone();
    StripWeekday();
}

}  // namespace qm
