#include "database/USqliteDBHelper.h"

namespace qm {

std::string TSqliteDBHelper::QuoteName(const std::string& name) const {
    // SQLite ends a bracketed name at the first "]" and has no escape for it:
    // such names go between double quotes, the standard form, which is also
    // taken as it is when a name arrives quoted that way.
    const std::size_t close = name.find(']');
    if (close == std::string::npos && !IsQuotedWith(name, '"', '"')) return "[" + name + "]";
    if (name.size() >= 2 && name.front() == '[' && close == name.size() - 1) return name;
    return QuoteWith(name, '"', '"');
}

std::string TSqliteDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                          const std::string& keyColumn, const TStringList& columns,
                                          const TStringList& values) const {
    const TUpsertParts p = BuildUpsertParts(schema, table, keyColumn, columns, values, false);
    return "INSERT OR REPLACE INTO " + p.Table + " (" + p.Columns + ")\r\n" + "VALUES (" + p.Values + ")";
}

std::string TSqliteDBHelper::LimitRows(const std::string& sql, std::int64_t count) const {
    return sql + " limit " + std::to_string(count);
}

}  // namespace qm
