/*
 * Writes the SQL Server forms of quoted names, upserts, parameter markers and row limits, leaving
 * the shared assembly to helpers such as BuildUpsertParts.
 */
#include "database/UMsSqlDBHelper.h"

#include "database/UAccessDBHelper.h"

namespace qm {

std::string TMsSqlDBHelper::QuoteName(const std::string& name) const {
    return QuoteWith(name, '[', ']');
}

std::string TMsSqlDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                         const std::string& keyColumn, const TStringList& columns,
                                         const TStringList& values) const {
    // The key condition is used twice, in the existence test and in the update, so whatever values
    // or markers it holds occur twice in the statement.
    const TUpsertParts p = BuildUpsertParts(schema, table, keyColumn, columns, values, false);
    return "if not exists (select 1 from " + p.Table + " where " + p.KeyCondition + ")\r\n" +
           "\tinsert into " + p.Table + " (" + p.Columns + ") values (" + p.Values + ")\r\n" + "else\r\n" +
           "\tupdate " + p.Table + " set " + p.Assignments + " where " + p.KeyCondition;
}

std::string TMsSqlDBHelper::GetParamMarker(const std::string& paramName, const std::string& dbType) const {
    // The parameter "p1" with type "datetime" gives "convert(datetime,:p1)", so the server
    // converts the bound value to that type explicitly.
    return "convert(" + dbType + ",:" + paramName + ")";
}

std::string TMsSqlDBHelper::GetLobParamMarker(const std::string& paramName, const std::string& dbType) const {
    return GetParamMarker(paramName, dbType);
}

std::string TMsSqlDBHelper::LimitRows(const std::string& sql, std::int64_t count) const {
    return LimitRowsWithTop(sql, count);
}

}  // namespace qm
