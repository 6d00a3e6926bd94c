#pragma once
#include "database/UDBHelper.h"

namespace qm {

// The dialect of Oracle, the database the loads connect to.
class TOracleDBHelper : public TDBHelper {
    QM_CLASS(TOracleDBHelper)

public:
    std::string QuoteName(const std::string& name) const override;
    // MERGE ... USING dual, its lines joined by CR LF.
    std::string GetUpsertSql(const std::string& schema, const std::string& table,
                             const std::string& keyColumn, const TStringList& columns,
                             const TStringList& values) const override;
    std::string GetCurrentDateFunction() const override { return "sysdate"; }
    bool HasStringToDateFunction() const override { return true; }
    std::string GetStringToDateFunction(TFieldType fieldType) const override;
    std::string GetTestConnectionSql() const override { return "select sysdate from dual"; }
    // select * from (<sql>) where ROWNUM <= n
    std::string LimitRows(const std::string& sql, std::int64_t count) const override;
    std::string GetDateSelectExpression(const std::string& column, const std::string& format) const override;
    std::string GetNumberSelectExpression(const std::string& column,
                                          const std::string& format) const override;
    // SQL*Loader is installed and the connection goes through the client (not Direct).
    bool CanUseLoader(TUniConnection* connection) const override;
    // Record counting breaks on PIVOT and UNPIVOT queries.
    bool CanCountRecords(TUniConnection* connection, const std::string& sql) const override;
};

}  // namespace qm
