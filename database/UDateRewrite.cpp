/*
 * Rewrites date texts and format masks by small string operations. Values are not checked as
 * dates: the functions only cut, move and replace characters, so the chosen rule has to fit the
 * value. A TRewriteTable ties each format to one such function, and Apply looks it up and runs it
 * on the value.
 */
#include "database/UDateRewrite.h"

#include "foundation/StrUtilsEx.h"

namespace qm::UDateRewrite {

std::string Sub(std::string_view v, std::size_t a, std::size_t b) {
    if (a < 1) a = 1;
    if (b > v.size()) b = v.size();
    // When a lies past the end it exceeds the clamped b, so the result is empty and substr never
    // gets a bad start.
    if (a > b) return {};
    return std::string(v.substr(a - 1, b - a + 1));
}

std::string Right(std::string_view v, std::size_t n) {
    return std::string(n >= v.size() ? v : v.substr(v.size() - n));
}

std::string ReplaceAll(std::string_view v, std::string_view from, std::string_view to) {
    return StrUtilsEx::FastStringReplace(v, from, to, StrUtilsEx::rfReplaceAll);
}

std::string ReplaceFirst(std::string_view v, std::string_view from, std::string_view to, int count) {
    std::string s(v);
    // Each pass searches the previous result from its start, so with a count above 1 `to` must not
    // contain `from`, or the same place is hit again.
    for (int i = 0; i < count; ++i) s = StrUtilsEx::FastStringReplace(s, from, to, 0);
    return s;
}

std::string ReplaceFractionRuns(std::string_view format, std::string (*replacement)(int count)) {
    std::string s(format);
    // Longest first, or "fff" would be taken as three single letters; a run of 13 is handled as
    // one of 12 and one of 1.
    for (int n = 12; n >= 1; --n) {
        const std::string run(static_cast<std::size_t>(n), 'f');
        if (s.find(run) != std::string::npos) s = ReplaceAll(s, run, replacement(n));
    }
    return s;
}

std::vector<std::string> DateFields(std::string_view v) {
    const std::string_view date = v.substr(0, v.find(' '));
    // One field exists from the start, so back() is valid; two separators in a row give an empty
    // field.
    std::vector<std::string> fields(1);
    for (char c : date) {
        if (c == '/' || c == '.' || c == '-' || c == ':')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

std::vector<std::string_view> Words(std::string_view v) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && v[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < v.size() && v[i] != ' ') ++i;
        if (i > start) words.push_back(v.substr(start, i - start));
    }
    return words;
}

std::string FromWord(std::string_view v, const std::vector<std::string_view>& words, std::size_t index) {
    if (index >= words.size()) return {};
    // The pointer difference is an offset only if the words are views into this very v.
    return std::string(v.substr(static_cast<std::size_t>(words[index].data() - v.data())));
}

std::string TimePart(std::string_view v) {
    return AfterFirst(v, " ");
}

std::string LiteralDateMask(std::string_view format) {
    return ReplaceAll(ReplaceAll(format, "hh24", "hh"), "f", "n");
}

std::string ExcelNamesToMasks(std::string_view mask) {
    // DATETIME goes before DATE, whose pattern would otherwise match its start and leave "TIME"
    // behind.
    std::string s = ReplaceAll(mask, "EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS");
    s = ReplaceAll(s, "EXCEL DATE", "YYYY-MM-DD");
    return ReplaceAll(s, "EXCEL TIME", "HH24:MI:SS");
}

std::string Unchanged(std::string_view v) {
    return std::string(v);
}

std::string DotsToDashes(std::string_view v) {
    return ReplaceAll(v, ".", "-");
}

std::string ColonsToDashes(std::string_view v) {
    return ReplaceAll(v, ":", "-");
}

std::string DayFirstToIso(std::string_view v) {
    const std::vector<std::string> f = DateFields(v);
    // Without three fields there is no day, month and year to reorder, so the value goes back as
    // it came.
    if (f.size() < 3) return std::string(v);
    std::string out = f[2] + "-" + f[1] + "-" + f[0];
    const std::string time = TimePart(v);
    if (!time.empty()) out += " " + time;
    return out;
}

std::string DottedDateTime(std::string_view v) {
    return ReplaceAll(BeforeFirst(v, " "), ".", "/") + " " + ReplaceAll(TimePart(v), ".", ":");
}

std::string UnderscoreDateTime(std::string_view v) {
    // After the two dashes, the first underscore left is the one before the time:
    // 2021-10-14_08:30:00.
    return ReplaceFirst(ReplaceFirst(v, "_", "-", 2), "_", " ");
}

std::string UnderscoreDate(std::string_view v) {
    return ReplaceFirst(v, "_", "-", 2);
}

std::string UnderscoreDateUnderscoreTime(std::string_view v) {
    return ReplaceFirst(ReplaceFirst(v, "_", "-", 2), "_", ":", 2);
}

std::string CompactDateTime(std::string_view v) {
    return Sub(v, 1, 4) + "-" + Sub(v, 5, 6) + "-" + Sub(v, 7, 8) + " " + Sub(v, 9, 10) + ":" +
           Sub(v, 11, 12) + ":" + Sub(v, 13, 14);
}

std::string YearMonthFirstDay(std::string_view v) {
    return Sub(v, 1, 4) + "-" + Sub(v, 5, 6) + "-01";
}

std::string ColonDateTime(std::string_view v) {
    return ColonsToDashes(BeforeFirst(v, " ")) + " " + TimePart(v);
}

std::string FirstColonToBlank(std::string_view v) {
    return ReplaceFirst(v, ":", " ");
}

TRewriteTable::TRewriteTable(std::initializer_list<TRewriteRow> rows) : rows_(rows) {
    // The keys are views of the rows' Format pointers, so those texts have to outlive the table,
    // as literals do; of two rows with the same format the first wins.
    for (const TRewriteRow& row : rows_) byFormat_.emplace(row.Format, row.Rewrite);
}

std::string TRewriteTable::Apply(std::string_view format, std::string_view value) const {
    const auto it = byFormat_.find(format);
    return it == byFormat_.end() ? std::string(value) : it->second(value);
}

}  // namespace qm::UDateRewrite
