#pragma once
#include "database/UDBHelper.h"

namespace qm {

// The dialect of MySQL: backquoted names, backslash escapes.
class TMysqlDBHelper : public TDBHelper {
    QM_CLASS(TMysqlDBHelper)

public:
    std::string QuoteName(const std::string& name) const override;
    // "\" becomes "\\", then "'" becomes "\'".
    std::string EscapeString(const std::string& text) const override;
    int GetCommitCount() const override { return 50; }
    // INSERT ... ON DUPLICATE KEY UPDATE
    std::string GetUpsertSql(const std::string& schema, const std::string& table,
                             const std::string& keyColumn, const TStringList& columns,
                             const TStringList& values) const override;
    bool HasStringToDateFunction() const override { return true; }
    std::string GetStringToDateFunction(TFieldType) const override { return "str_to_date"; }
    std::string GetTestConnectionSql() const override { return "select now()"; }
    std::string LimitRows(const std::string& sql, std::int64_t count) const override;
    std::string GetClobTypeNames() const override { return "TEXT"; }
    // Counting breaks on statements with a subquery.
    bool CanCountRecords(TUniConnection* connection, const std::string& sql) const override;
    // Keeps a table under the row-size limit: when the varchar lengths add up
    // to more than 20000, every varchar longer than 250 becomes "text".
    void AdjustColumnTypes(TStringList& columnTypes) const override;
};

}  // namespace qm
