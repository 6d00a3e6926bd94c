/*
 * Builds the SQL text in which DB2 differs: quoted names, a MERGE for insert-or-update, and a row
 * limit. It also asks a record counter whether the connected server can count.
 */
#include "database/UDB2DBHelper.h"

#include "database/UDB2RecordCounter.h"

namespace qm {

std::string TDB2DBHelper::QuoteName(const std::string& name) const {
    return QuoteWith(name, '"', '"');
}

std::string TDB2DBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                       const std::string& keyColumn, const TStringList& columns,
                                       const TStringList& values) const {
    const TUpsertParts p = BuildUpsertParts(schema, table, keyColumn, columns, values, false);
    std::string set, merged;
    for (std::size_t i = 0; i < columns.Count(); ++i) {
        const std::string q = QuoteName(columns[i]);
        const std::string sep = i == 0 ? "" : ",";
        // Columns A and B give set as tab."A"=merge."A",tab."B"=merge."B" and merged as
        // merge."A",merge."B". Both follow the order of columns, so the INSERT's column list and
        // its values line up.
        set += sep + "tab." + q + "=merge." + q;
        merged += sep + "merge." + q;
    }
    return "MERGE INTO " + p.Table + " AS tab\r\n" + "USING (VALUES\r\n" + "\t(" + p.Values + ")\r\n" +
           ") AS merge (" + p.Columns + ")\r\n" + "ON tab." + p.QuotedKey + " = merge." + p.QuotedKey +
           "\r\n" + "WHEN MATCHED THEN\r\n" + "\tUPDATE SET " + set + "\r\n" + "WHEN NOT MATCHED THEN\r\n" +
           "\tINSERT (" + p.Columns + ")\r\n" + "\tVALUES (" + merged + ")";
}

// The clause is appended to the end, so the statement must not already end in a terminator or a
// row limit.
std::string TDB2DBHelper::LimitRows(const std::string& sql, std::int64_t count) const {
    return sql + " fetch first " + std::to_string(count) + " rows only";
}

bool TDB2DBHelper::CanCountRecords(TUniConnection* connection, const std::string&) const {
    // The counter lives for this call only, so the version is queried each time. A version that
    // can't be read counts as able.
    TDB2RecordCounter counter;
    counter.SetConnection(connection);
    return !counter.IsVersion6();
}

}  // namespace qm
