#pragma once
#include <string>

#include "database/UDBLogonOption.h"

namespace qm {

// SQLite logon settings: the database file in place of server, port and SID.
// A file that does not exist yet is created at logon.
class TSqliteDBLogonOption : public TDBLogonOption {
    QM_CLASS(TSqliteDBLogonOption)

    // The database file.
    std::string Database;

    std::string GetDBType() const override { return "Sqlite"; }
    // "Please select or input Database" without a file.
    bool Validate() override;
    // "database".
    void LoadFromCmdParams(const TStringList& params) override;
    // dbtype and database.
    std::string GetCmdParamsText() const override;
    void ReadConnection(const TUniConnection& connection) override;
    void WriteConnection(TUniConnection& connection) const override;

protected:
    void ReadRegistry(TRegistry& reg) override;
    void WriteRegistry(TRegistry& reg) const override;
    void ReadIni(const TMyIniFile& ini, const std::string& section) override;
    void WriteIni(TMyIniFile& ini, const std::string& section) const override;
};

}  // namespace qm
