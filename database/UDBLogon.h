#pragma once
#include <functional>
#include <memory>
#include <string>

#include "database/UDBLogonOption.h"
#include "database/USSHConnection.h"
#include "foundation/UObject.h"
#include "foundation/UStringList.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniProvider.h"

namespace qm {

class TDBLogon;

// Shows the logon dialog for a logon; the dialog connects. The GUI sets it.
using TLogonDialog = std::function<void(TDBLogon& logon)>;
// Shows a message to the user in a message box. The GUI sets it.
using TLogonMessage = std::function<void(const std::string& message)>;

// The connection side of a database object of one kind: the connection, the
// provider object, the SSH tunnel and the logon settings, with the three
// ways to log on (dialog, session-file section, command-line parameters).
class TDBLogon {
public:
    // The kind's provider and logon settings are created by class name
    // (RegisterDBLogonClasses); an unknown kind raises "Can not find class type: ...".
    explicit TDBLogon(const std::string& kind);
    ~TDBLogon();
    TDBLogon(const TDBLogon&) = delete;
    TDBLogon& operator=(const TDBLogon&) = delete;

    const std::string DBType;

    TUniConnection& GetConnection() const { return *Connection; }
    TDBLogonOption& GetLogonOption() const { return *LogonOption; }
    TSSHConnection& GetSSH() const { return *SSH; }
    TUniProvider& GetProvider() const { return *Provider; }

    // Logs on with the settings of a session-file section, through the SSH
    // tunnel when they ask for it. Raises "Can not via ini login database
    // <database>. " + the reason (". At SSH connect: " + the reason for the tunnel).
    // password: the command line's (password=, password=- or QUILLMOOR_PASSWORD), used when the
    // section keeps none.
    bool LoginByIni(const std::string& fileName, const std::string& section, const std::string& password = {});
    // Logs on with the command-line parameters (no tunnel). Raises "Can not
    // via cmd login database <database>. " + the reason.
    bool LoginByCmd(const TStringList& params);
    // Shows the dialog set by SetLogonDialog; raises without one (no window).
    bool LoginByDialog();

    // Before a run: runs the dialect's connection test (else asks the
    // connection's state) and opens the connection again when it is dead. A
    // failed reopen is shown through the message hook (logged without one)
    // and not raised. True when connected.
    bool EnsureConnected();
    // Closes the connection, then the tunnel.
    void Disconnect();
    bool IsConnected() const { return Connection->Connected(); }
    // Sets the connection's database, for MySQL only.
    void SetDatabase(const std::string& name);
    // "user@server:port:database" of the connection.
    std::string GetConnectionText() const;

    static void SetLogonDialog(TLogonDialog dialog);
    static void SetMessageHook(TLogonMessage show);

    // The logon dialog of this logon, made and kept by the dialog function.
    std::unique_ptr<TObject> LogonForm;

private:
    // What the failure messages name: the connection's database, else its server.
    std::string DatabaseText() const;
    void Connect(const std::string& road);

    std::unique_ptr<TUniConnection> Connection;
    std::unique_ptr<TUniProvider> Provider;
    std::unique_ptr<TSSHConnection> SSH;
    std::unique_ptr<TDBLogonOption> LogonOption;
};

// The provider and logon-settings classes of the kinds that can log on, and
// their data-access backends.
void RegisterDBLogonClasses();

}  // namespace qm
