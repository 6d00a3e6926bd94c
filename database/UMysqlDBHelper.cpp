/*
 * Builds the SQL text that differs for MySQL: quoted names, escaped strings, upserts and row
 * limits. The methods share no state; each turns its arguments into a string or an answer, except
 * the column adjustment, which edits the caller's type list in place.
 */
#include "database/UMysqlDBHelper.h"

#include "foundation/StrUtilsEx.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// The length between "varchar(" and the next ")"; raises for a type without one.
std::int64_t VarcharLength(const std::string& lowerType) {
    return UMathUtil::StrToInt64(UStringUtil::Between(lowerType, "varchar(", ")"));
}

}  // namespace

std::string TMysqlDBHelper::QuoteName(const std::string& name) const {
    return QuoteWith(name, '`', '`');
}

std::string TMysqlDBHelper::EscapeString(const std::string& text) const {
    using StrUtilsEx::FastStringReplace;
    // Backslashes go first. In the other order the backslash added before a quote would itself be
    // doubled: O'Neil would become O\\'Neil, where the quote ends the literal.
    return FastStringReplace(FastStringReplace(text, "\\", "\\\\", StrUtilsEx::rfReplaceAll), "'", "\\'",
                             StrUtilsEx::rfReplaceAll);
}

std::string TMysqlDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                         const std::string& keyColumn, const TStringList& columns,
                                         const TStringList& values) const {
    const TUpsertParts p = BuildUpsertParts(schema, table, keyColumn, columns, values, true);
    return "INSERT INTO " + p.Table + " (" + p.Columns + ")\r\n" + "VALUES (" + p.Values + ")\r\n" +
           "ON DUPLICATE KEY UPDATE " + p.Assignments;
}

std::string TMysqlDBHelper::LimitRows(const std::string& sql, std::int64_t count) const {
    return sql + " limit " + std::to_string(count);
}

bool TMysqlDBHelper::CanCountRecords(TUniConnection*, const std::string& sql) const {
    return UStringUtil::CountOccurrences("select", UUtf8::AsciiLower(sql)) <= 1;
}

void TMysqlDBHelper::AdjustColumnTypes(TStringList& columnTypes) const {
    const auto isVarchar = [&](std::size_t i) {
        return UUtf8::AsciiLower(columnTypes.ValueFromIndex(i)).find("varchar") != std::string::npos;
    };
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < columnTypes.Count(); ++i)
        if (isVarchar(i)) sum += VarcharLength(UUtf8::AsciiLower(columnTypes.ValueFromIndex(i)));
    // The whole sum is needed before a type changes, hence two passes. varchar(15000) and
    // varchar(5000) add up to exactly 20000 and stay; with a further varchar(10) both long ones
    // become "text" and the short one stays.
    if (sum <= 20000) return;
    for (std::size_t i = 0; i < columnTypes.Count(); ++i)
        if (isVarchar(i) && VarcharLength(UUtf8::AsciiLower(columnTypes.ValueFromIndex(i))) > 250)
            columnTypes.SetValueFromIndex(i, "text");
}

}  // namespace qm
