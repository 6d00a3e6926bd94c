/*
 * Declares the DB2 variant of the general database helper. The short answers are fixed here as
 * constants, while statements built from names and values, and the check that queries the server,
 * are implemented separately.
 */
#pragma once
#include "database/UDBHelper.h"

namespace qm {

// The dialect of DB2.
class TDB2DBHelper : public TDBHelper {
    QM_CLASS(TDB2DBHelper)

public:
    std::string QuoteName(const std::string& name) const override;
    // MERGE ... USING (VALUES ...) AS merge
    std::string GetUpsertSql(const std::string& schema, const std::string& table,
                             const std::string& keyColumn, const TStringList& columns,
                             const TStringList& values) const override;
    bool HasStringToDateFunction() const override { return true; }
    // The field type is ignored: dates, times and timestamps all go through the same function.
    std::string GetStringToDateFunction(TFieldType) const override { return "TIMESTAMP_FORMAT"; }
    std::string GetTestConnectionSql() const override {
        // The one-row VALUES table lets the query return a single row without depending on any
        // existing table.
        return "select current time from (values 1) as test";
    }
    std::string LimitRows(const std::string& sql, std::int64_t count) const override;
    // A version 6 server cannot count.
    bool CanCountRecords(TUniConnection* connection, const std::string& sql) const override;
};

}  // namespace qm
