#pragma once
#include "database/UDBHelper.h"

namespace qm {

// The dialect of SQLite, the embedded database.
class TSqliteDBHelper : public TDBHelper {
    QM_CLASS(TSqliteDBHelper)

public:
    std::string QuoteName(const std::string& name) const override;
    // INSERT OR REPLACE: the table's own unique key decides the row.
    std::string GetUpsertSql(const std::string& schema, const std::string& table,
                             const std::string& keyColumn, const TStringList& columns,
                             const TStringList& values) const override;
    bool HasStringToDateFunction() const override { return false; }
    // The file's write lock is taken at once, and a second Replace run waits
    // for the first to end (the connection's usual wait is a few seconds).
    std::vector<std::string> GetReplaceBeginSql() const override {
        return {"PRAGMA busy_timeout = 604800000", "BEGIN IMMEDIATE", "PRAGMA busy_timeout = 5000"};
    }
    std::string LimitRows(const std::string& sql, std::int64_t count) const override;
    // SQLite has no TRUNCATE: its DELETE without a WHERE clause empties the table as fast.
    std::string GetTruncateSql(const std::string& qualifiedTable) const override {
        return "delete from " + qualifiedTable;
    }
};

}  // namespace qm
