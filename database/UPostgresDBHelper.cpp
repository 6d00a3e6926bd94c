#include "database/UPostgresDBHelper.h"

namespace qm {

std::string TPostgresDBHelper::QuoteName(const std::string& name) const {
    return QuoteWith(name, '"', '"');
}

std::string TPostgresDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                            const std::string& keyColumn, const TStringList& columns,
                                            const TStringList& values) const {
    const TUpsertParts p = BuildUpsertParts(schema, table, keyColumn, columns, values, true);
    return "WITH upsert AS (UPDATE " + p.Table + " SET " + p.Assignments + " WHERE " + p.KeyCondition +
           " RETURNING *)\r\n" + "INSERT INTO " + p.Table + " (" + p.Columns + ") SELECT " + p.Values +
           " WHERE NOT EXISTS (SELECT * FROM upsert)";
}

std::string TPostgresDBHelper::LimitRows(const std::string& sql, std::int64_t count) const {
    return sql + " limit " + std::to_string(count);
}

}  // namespace qm
