/*
 * Carries the path of a SQLite database file between the logon settings, a connection, the command
 * line, the registry and an ini file. Database is the one value all of these paths share.
 */
#include "database/USqliteDBLogonOption.h"

#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "services/dac/UUniConnection.h"
#include "platform/registry/URegistry.h"

namespace qm {

bool TSqliteDBLogonOption::Validate() {
    if (!Database.empty()) return true;
    ErrorMessage = "Please select or input Database";
    return false;
}

// A value of blanks becomes empty here, so Validate then refuses it.
void TSqliteDBLogonOption::LoadFromCmdParams(const TStringList& params) {
    Database = UStringUtil::Trim(params.Values("database"));
}

std::string TSqliteDBLogonOption::GetCmdParamsText() const {
    return " dbtype=\"" + GetDBType() + "\" database=\"" + Database + "\"";
}

void TSqliteDBLogonOption::ReadConnection(const TUniConnection& connection) {
    Database = connection.Database;
}

void TSqliteDBLogonOption::WriteConnection(TUniConnection& connection) const {
    // Server and port have no meaning for a file; clearing them keeps values from an earlier use
    // of the connection out.
    connection.Server.clear();
    connection.Port = 0;
    connection.Database = Database;
}

void TSqliteDBLogonOption::ReadRegistry(TRegistry& reg) {
    TDBLogonOption::ReadRegistry(reg);
    Database = reg.ReadString("Database");
}

void TSqliteDBLogonOption::WriteRegistry(TRegistry& reg) const {
    TDBLogonOption::WriteRegistry(reg);
    reg.WriteString("Database", Database);
}

void TSqliteDBLogonOption::ReadIni(const TMyIniFile& ini, const std::string& section) {
    TDBLogonOption::ReadIni(ini, section);
    // A missing entry reads as empty, which Validate reports.
    Database = ini.ReadString(section, "Database", "");
}

void TSqliteDBLogonOption::WriteIni(TMyIniFile& ini, const std::string& section) const {
    TDBLogonOption::WriteIni(ini, section);
    ini.WriteString(section, "Database", Database);
}

}  // namespace qm
