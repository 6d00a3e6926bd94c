/*
 * Decides whether a source column holds numbers, integers, floats or long text by scanning its
 * sample rows. The three numeric column tests share EveryPresentValue and differ only in the
 * predicate they pass. The long-text test has its own loop, since one long value is enough to
 * decide it.
 */
#include "database/UDataTypeUtil.h"

#include "foundation/UMathUtil.h"
#include "foundation/UUtf8.h"

namespace qm::UDataTypeUtil {

namespace {

bool HasColumn(const TSampleRows& rows, std::ptrdiff_t column) {
    // The first row alone decides whether the column exists; later rows may still be shorter.
    return !rows.empty() && column >= 0 && static_cast<std::size_t>(column) < rows[0].size();
}

// Every present value of the column passes the test, and there is one.
template <class Test>
bool EveryPresentValue(const TSampleRows& rows, std::ptrdiff_t column, Test test) {
    if (!HasColumn(rows, column)) return false;
    const auto col = static_cast<std::size_t>(column);
    bool any = false;
    for (const auto& row : rows) {
        if (col >= row.size()) continue;
        const std::string& v = row[col];
        if (v.empty() || UUtf8::SameTextAscii(v, "N/A")) continue;
        // One failing value settles the answer: "12", "", "N/A", "7" pass as integers, while "12",
        // "x" stop at "x".
        if (!test(v)) return false;
        any = true;
    }
    // Still false when every value was missing, so an empty column does not count as numeric.
    return any;
}

}  // namespace

bool IsNumber(std::string_view text) {
    double v;
    return UMathUtil::TryTextToFloat(text, '.', v);
}

bool IsNumericColumn(const TSampleRows& rows, std::ptrdiff_t column) {
    return EveryPresentValue(rows, column, [](const std::string& v) { return IsNumber(v); });
}

bool IsIntegerColumn(const TSampleRows& rows, std::ptrdiff_t column) {
    return EveryPresentValue(rows, column, [](const std::string& v) {
        std::int32_t n;
        return UMathUtil::TryTextToInt32(v, n);
    });
}

bool IsFloatColumn(const TSampleRows& rows, std::ptrdiff_t column, const TFormatSettings& settings) {
    return EveryPresentValue(rows, column, [&](const std::string& v) {
        double d;
        std::int64_t n;
        return UMathUtil::TryTextToFloat(v, settings.DecimalSeparator, d) || UMathUtil::TryTextToInt64(v, n);
    });
}

bool IsLongTextColumn(const TSampleRows& rows, std::ptrdiff_t column) {
    if (!HasColumn(rows, column)) return false;
    const auto col = static_cast<std::size_t>(column);
    // Exactly 255 characters is not yet long; 256 is.
    for (const auto& row : rows)
        if (col < row.size() && UUtf8::Length(row[col]) > 255) return true;
    return false;
}

}  // namespace qm::UDataTypeUtil
