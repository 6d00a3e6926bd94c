#pragma once
#include <memory>
#include <string>

#include "database/ULogonOption.h"
#include "database/USSHConnectionOption.h"

namespace qm {

class TSSHConnection;
class TUniConnection;

// The logon settings of a database kind: the logon's Unicode flag, its SSH
// tunnel settings and how they move to and from a connection.
class TDBLogonOption : public TLogonOption {
    QM_CLASS(TDBLogonOption)

    TDBLogonOption();

    // "True" or "False" ("0" when the store holds no value).
    std::string UseUnicode = "False";
    bool UseSSH = false;
    std::unique_ptr<TSSHConnectionOption> SSHOption;

    // "Software\Brennick\" + the kind + "List".
    std::string GetListKey() const override;
    std::string GetDBTypeName() const override { return GetDBType(); }
    // "DBType: <kind>, UseSSH: -1|0, UseUnicode: <text>".
    std::string Describe() const override;

    // The kind: "Oracle", "Sqlite".
    virtual std::string GetDBType() const = 0;
    // The kind's own settings from and into a connection.
    virtual void ReadConnection(const TUniConnection& connection) = 0;
    virtual void WriteConnection(TUniConnection& connection) const = 0;
    // UseSSH from whether the tunnel is open, the SSH settings from the tunnel, then ReadConnection.
    virtual void LoadFromConnection(const TUniConnection& connection, const TSSHConnection& tunnel);
    // The SSH settings into the tunnel, then WriteConnection.
    virtual void ApplyToConnection(TUniConnection& connection, TSSHConnection& tunnel) const;
    // Once, when the logon is built; nothing by default.
    virtual void PrepareConnection(TUniConnection& connection) const;
    // After every logon; nothing by default.
    virtual void AfterLogon(TUniConnection& connection) const;
    // The connection's text, "user@server:port:database": the name of its settings in the store.
    virtual std::string GetServerKey(const TUniConnection& connection) const;

    // Sends the connection through the tunnel: points the tunnel at the
    // database (PrepareTunnel), starts it, and points the connection at the
    // local end (UseTunnel). The settings must have been applied first.
    void StartTunnel(TUniConnection& connection, TSSHConnection& tunnel) const;

    // The kind a session file's logon section names: its "DBType", "Oracle" when absent.
    static std::string ReadDBType(const std::string& fileName, const std::string& section);
    // The kind the command line names: "dbtype", "Oracle" when absent.
    static std::string CmdParamsDBType(const TStringList& params);

    // A boolean kept as text: "True" in any letter case, or a non-zero integer.
    static bool IsTrueText(const std::string& text);

protected:
    // The tunnel's destination: by default the connection's port on the SSH host.
    virtual void PrepareTunnel(const TUniConnection& connection, TSSHConnection& tunnel) const;
    // By default the connection goes to 127.0.0.1 and the tunnel's local port.
    virtual void UseTunnel(TUniConnection& connection, const TSSHConnection& tunnel) const;

    void CheckPasswords() const override;
    void ReadRegistry(TRegistry& reg) override;
    void WriteRegistry(TRegistry& reg) const override;
    void ReadIni(const TMyIniFile& ini, const std::string& section) override;
    void WriteIni(TMyIniFile& ini, const std::string& section) const override;
};

}  // namespace qm
