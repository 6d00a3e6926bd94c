#include "database/UOracleDBHelper.h"

#include "database/UOraUtil.h"
#include "foundation/UUtf8.h"
#include "services/dac/UUniConnection.h"

namespace qm {

std::string TOracleDBHelper::QuoteName(const std::string& name) const {
    return QuoteWith(name, '"', '"');
}

std::string TOracleDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                          const std::string& keyColumn, const TStringList& columns,
                                          const TStringList& values) const {
    const TUpsertParts p = BuildUpsertParts(schema, table, keyColumn, columns, values, true);
    return "MERGE INTO " + p.Table + " USING dual ON (" + p.KeyCondition + ")\r\n" +
           "WHEN MATCHED THEN UPDATE SET " + p.Assignments + "\r\n" + "WHEN NOT MATCHED THEN INSERT (" +
           p.Columns + ")\r\n" + "VALUES (" + p.Values + ")";
}

std::string TOracleDBHelper::GetStringToDateFunction(TFieldType fieldType) const {
    switch (fieldType) {
        case ftDate:
        case ftTime:
        case ftDateTime: return "to_date";
        case ftTimeStamp: return "to_timestamp";
        case ftTimeStampOffset: return "to_timestamp_tz";
        default: return {};
    }
}

std::string TOracleDBHelper::LimitRows(const std::string& sql, std::int64_t count) const {
    // Wrapped, so that the limit counts the statement's own rows whatever its
    // where, group by or order by clauses are.
    return "select * from (" + sql + ") where ROWNUM <= " + std::to_string(count);
}

std::string TOracleDBHelper::GetDateSelectExpression(const std::string& column,
                                                     const std::string& format) const {
    const std::string quoted = QuoteName(column);
    if (format.empty() || UUtf8::AsciiLower(format) == "default") return quoted;
    return "to_char(" + quoted + ",'" + EscapeString(format) + "') " + quoted;
}

std::string TOracleDBHelper::GetNumberSelectExpression(const std::string& column,
                                                       const std::string& format) const {
    const std::string quoted = QuoteName(column);
    if (format.empty()) return quoted;
    return "ltrim(to_char(" + quoted + ",'" + EscapeString(format) + "')) " + quoted;
}

bool TOracleDBHelper::CanUseLoader(TUniConnection* connection) const {
    return connection != nullptr && UOraUtil::IsSqlLoaderInstalled() &&
           UUtf8::AsciiLower(connection->SpecificOptions.Values("Direct")) == "false";
}

bool TOracleDBHelper::CanCountRecords(TUniConnection*, const std::string& sql) const {
    const std::string lower = UUtf8::AsciiLower(sql);
    return lower.find(" pivot") == std::string::npos && lower.find(" unpivot") == std::string::npos;
}

}  // namespace qm
