/*
 * Answers the base helper's dialect questions for SQL Server, the short ones as constants right
 * here.
 */
#pragma once
#include "database/UDBHelper.h"

namespace qm {

// The dialect of SQL Server.
class TMsSqlDBHelper : public TDBHelper {
    QM_CLASS(TMsSqlDBHelper)

public:
    // Brackets delimit a name whatever the session's QUOTED_IDENTIFIER setting is, unlike double
    // quotes.
    std::string QuoteName(const std::string& name) const override;
    int GetCommitCount() const override { return 100; }
    // if not exists (...) insert ... else update ...
    std::string GetUpsertSql(const std::string& schema, const std::string& table,
                             const std::string& keyColumn, const TStringList& columns,
                             const TStringList& values) const override;
    // convert(<type>,:name)
    std::string GetParamMarker(const std::string& paramName, const std::string& dbType) const override;
    std::string GetLobParamMarker(const std::string& paramName, const std::string& dbType) const override;
    bool HasStringToDateFunction() const override { return false; }
    // Needs no table, so it runs in whichever database the connection opens.
    std::string GetTestConnectionSql() const override { return "select getdate()"; }
    std::string LimitRows(const std::string& sql, std::int64_t count) const override;
    std::string GetBlobTypeNames() const override { return "IMAGE, VARBINARY(MAX)"; }
    // The bracketed N is optional, so the text also covers NVARCHAR(MAX), which GetNClobTypeNames
    // lists as well.
    std::string GetClobTypeNames() const override { return "[N]TEXT, [N]VARCHAR(MAX)"; }
    std::string GetNClobTypeNames() const override { return "NVARCHAR(MAX)"; }
};

}  // namespace qm
