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
    std::string LimitRows(const std::string& sql, std::int64_t count) const override;
    // SQLite has no TRUNCATE: its DELETE without a WHERE clause empties the table as fast.
    std::string GetTruncateSql(const std::string& qualifiedTable) const override {
        return "delete from " + qualifiedTable;
    }
};

}  // namespace qm
