#pragma once
#include <string>

#include "database/UDBLogonOption.h"

namespace qm {

// Oracle logon settings. "OCI Connect" names a net service of the installed
// client in Database; "TCP/IP Connect" names Server, Port and the SID or
// service name in Database. Database may also hold a whole direct text,
// host:port:SID.
class TOracleDBLogonOption : public TDBLogonOption {
    QM_CLASS(TOracleDBLogonOption)

    std::string Username;
    std::string Protocol;  // "OCI Connect" or "TCP/IP Connect"
    std::string Server;
    std::string Port;
    std::string Database;
    // The connect-as mode as listed ("normal", "SYSDBA ", ...).
    std::string Mode;

    std::string GetDBType() const override { return "Oracle"; }
    // "Please enter Username.", "Please enter Password.", "Please select or input Database".
    bool Validate() override;
    // oracle_username/username, oracle_password/password, oracle_database/database,
    // oracle_mode/mode, oracle_unicode/unicode; the protocol becomes "OCI Connect".
    void LoadFromCmdParams(const TStringList& params) override;
    std::string GetCmdParamsText() const override;
    void ReadConnection(const TUniConnection& connection) override;
    void WriteConnection(TUniConnection& connection) const override;

    // Database for "OCI Connect", else Server:Port:Database.
    std::string GetDatabaseText() const;
    // A net service name (no ":") or host:port:SID; raises for one ":".
    void ParseServerText(const std::string& text);

protected:
    // Through the tunnel, host:port:SID becomes 127.0.0.1:<local port>:SID and
    // the tunnel forwards to that host and port.
    void PrepareTunnel(const TUniConnection& connection, TSSHConnection& tunnel) const override;
    void UseTunnel(TUniConnection& connection, const TSSHConnection& tunnel) const override;

    void ReadRegistry(TRegistry& reg) override;
    void WriteRegistry(TRegistry& reg) const override;
    void ReadIni(const TMyIniFile& ini, const std::string& section) override;
    void WriteIni(TMyIniFile& ini, const std::string& section) const override;
};

}  // namespace qm
