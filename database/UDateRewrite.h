#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/UStringUtil.h"

// Text pieces that the date-format parsers of the database kinds rewrite
// values with. Positions are 1-based and inclusive, as the rewrite rules
// are written.
namespace qm::UDateRewrite {

// Characters a..b (clamped to the text).
std::string Sub(std::string_view v, std::size_t a, std::size_t b);
std::string Right(std::string_view v, std::size_t n);
std::string ReplaceAll(std::string_view v, std::string_view from, std::string_view to);
// The first `count` occurrences, one after the other.
std::string ReplaceFirst(std::string_view v, std::string_view from, std::string_view to, int count = 1);
using UStringUtil::AfterFirst;
using UStringUtil::BeforeFirst;
using UStringUtil::Trim;

// Every run of "f" letters (a fraction of a format) replaced by what
// `replacement` gives for its length, the longest runs (up to 12) first.
std::string ReplaceFractionRuns(std::string_view format, std::string (*replacement)(int count));

// The date part (before the first blank) split at '/', '.', '-' and ':'.
std::vector<std::string> DateFields(std::string_view v);
// The blank-separated words of the value.
std::vector<std::string_view> Words(std::string_view v);
// The text from the start of word `index` to the end (empty past the last);
// `words` are the Words of v.
std::string FromWord(std::string_view v, const std::vector<std::string_view>& words, std::size_t index);
// The time part: the text after the first blank.
std::string TimePart(std::string_view v);

// The mask of the kinds that read date literals: "hh24" as "hh", each "f" as "n".
std::string LiteralDateMask(std::string_view format);

// "EXCEL DATETIME", "EXCEL DATE" and "EXCEL TIME" (capitals, as masks write
// them) as the masks "YYYY-MM-DD HH24:MI:SS", "YYYY-MM-DD" and "HH24:MI:SS".
std::string ExcelNamesToMasks(std::string_view mask);
// The value as it is, for rules whose condition fails.
std::string Unchanged(std::string_view v);

// Rewrites shared by the kinds that read date literals.
std::string DotsToDashes(std::string_view v);                  // 2021.10.14 -> 2021-10-14
std::string ColonsToDashes(std::string_view v);                // 2021:10:14 -> 2021-10-14
std::string DayFirstToIso(std::string_view v);                 // 14.10.2021 08:30 -> 2021-10-14 08:30
std::string DottedDateTime(std::string_view v);                // 10.14.2021 08.30.00 -> 10/14/2021 08:30:00
std::string UnderscoreDateTime(std::string_view v);            // 2021_10_14_08:30:00
std::string UnderscoreDate(std::string_view v);                // 2021_10_14 08:30:00
std::string UnderscoreDateUnderscoreTime(std::string_view v);  // 2021_10_14 08_30_00
std::string CompactDateTime(std::string_view v);               // 20211014083000
std::string YearMonthFirstDay(std::string_view v);             // 202110 -> 2021-10-01
std::string ColonDateTime(std::string_view v);                 // 2021:10:14 08:30:00
std::string FirstColonToBlank(std::string_view v);             // 14/Oct/2021:08:30:00 +0200

using TRewrite = std::string (*)(std::string_view value);
struct TRewriteRow {
    const char* Format;
    TRewrite Rewrite;
};

// The rewrite rules of one kind, by generic format.
class TRewriteTable {
public:
    TRewriteTable(std::initializer_list<TRewriteRow> rows);
    const std::vector<TRewriteRow>& Rows() const { return rows_; }
    // The value by the rule of the format; unchanged when there is none.
    std::string Apply(std::string_view format, std::string_view value) const;

private:
    std::vector<TRewriteRow> rows_;
    std::unordered_map<std::string_view, TRewrite> byFormat_;
};

}  // namespace qm::UDateRewrite
