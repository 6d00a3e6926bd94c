#pragma once
#include "database/UDBHelper.h"

namespace qm {

// The dialect of PostgreSQL; rows are written without a transaction.
class TPostgresDBHelper : public TDBHelper {
    QM_CLASS(TPostgresDBHelper)

public:
    std::string QuoteName(const std::string& name) const override;
    bool UseTransaction() const override { return false; }
    // WITH upsert AS (UPDATE ... RETURNING *) INSERT ... WHERE NOT EXISTS
    std::string GetUpsertSql(const std::string& schema, const std::string& table,
                             const std::string& keyColumn, const TStringList& columns,
                             const TStringList& values) const override;
    bool HasStringToDateFunction() const override { return true; }
    std::string GetStringToDateFunction(TFieldType) const override { return "to_timestamp"; }
    std::string GetTestConnectionSql() const override { return "select now()"; }
    std::string LimitRows(const std::string& sql, std::int64_t count) const override;
    std::string GetBlobTypeNames() const override { return "BYTEA"; }
    std::string GetClobTypeNames() const override { return "TEXT"; }
};

}  // namespace qm
