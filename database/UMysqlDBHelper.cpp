#include "database/UMysqlDBHelper.h"

#include <charconv>

#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// The length between "varchar(" and the next ")"; raises for a type without one.
std::int64_t VarcharLength(const std::string& lowerType) {
    const std::string text = UStringUtil::Between(lowerType, "varchar(", ")");
    std::int64_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw EConvertError("'" + text + "' is not a valid integer value");
    return n;
}

}  // namespace

std::string TMysqlDBHelper::QuoteName(const std::string& name) const {
    return QuoteWith(name, '`', '`');
}

std::string TMysqlDBHelper::EscapeString(const std::string& text) const {
    using StrUtilsEx::FastStringReplace;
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
    if (sum <= 20000) return;
    for (std::size_t i = 0; i < columnTypes.Count(); ++i)
        if (isVarchar(i) && VarcharLength(UUtf8::AsciiLower(columnTypes.ValueFromIndex(i))) > 250)
            columnTypes.SetValueFromIndex(i, "text");
}

}  // namespace qm
