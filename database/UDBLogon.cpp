/*
 * Opens and keeps up the connection of one database kind. The constructor makes the connection,
 * the provider and the logon settings by kind; a login then fills the settings or leaves that to
 * the dialog, connects, and ends with the settings' AfterLogon. EnsureConnected later tests the
 * connection and reopens it. The dialog and the message hook are shared by all logons, and the
 * kind's classes must be registered before a logon is made.
 */
#include "database/UDBLogon.h"

#include "database/UDBObjectFactory.h"
#include "database/UOracleDBLogonOption.h"
#include "database/USqliteDBLogonOption.h"
#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/ULog.h"
#include "foundation/URttiUtil.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/oracle/UOracleProvider.h"
#include "services/dac/sqlite/USqliteProvider.h"

namespace qm {

namespace {

TLogonDialog& Dialog() {
    // Built on first use, so the dialog can be set from any start-up code whatever the order of
    // initialisation.
    static TLogonDialog dialog;
    return dialog;
}

TLogonMessage& MessageHook() {
    static TLogonMessage show;
    return show;
}

// "Postgres" → "PostgreSQL" and the like: the spelling of provider class names.
std::string ProviderClassName(const std::string& kind) {
    std::string x = UDBUtil::ProviderToDBKind(kind);
    const std::pair<const char*, const char*> spellings[] = {{"Postgres", "PostgreSQL"},
                                                             {"Mysql", "MySQL"},
                                                             {"MsSql", "SQLServer"},
                                                             {"Sqlite", "SQLite"},
                                                             {"Dbf", "DBF"}};
    for (const auto& [from, to] : spellings)
        if (x == from) x = to;
    // A kind of "Postgres" ends as "PostgreSQLUniProvider.TPostgreSQLUniProvider", the name by
    // which the constructor creates the provider.
    return x + "UniProvider.T" + x + "UniProvider";
}

}  // namespace

TDBLogon::TDBLogon(const std::string& kind) : DBType(kind) {
    Provider = TRttiUtil::CreateAs<TUniProvider>(ProviderClassName(kind));
    Connection = TDBObjectFactory::CreateConnection(kind);
    SSH = std::make_unique<TSSHConnection>();
    LogonOption = TDBObjectFactory::CreateDBLogonOption(kind);
    LogonOption->PrepareConnection(*Connection);
}

TDBLogon::~TDBLogon() {
    // LogonForm is declared ahead of the connection and would otherwise be destroyed after it;
    // here it goes first, while everything the dialog may refer to still exists. Provider and
    // Connection follow after the body.
    LogonForm.reset();
    LogonOption.reset();
    SSH.reset();
}

std::string TDBLogon::DatabaseText() const {
    return Connection->Database.empty() ? Connection->Server : Connection->Database;
}

void TDBLogon::Connect(const std::string& road) {
    try {
        Connection->Connect();
    } catch (const std::exception& e) {
        // The tunnel serves only this connection, so a failed attempt closes it before the error
        // goes on.
        SSH->Stop();
        throw Exception("Can not via " + road + " login database " + DatabaseText() + ". " + e.what());
    }
}

bool TDBLogon::LoginByIni(const std::string& fileName, const std::string& section, const std::string& password) {
    LogonOption->LoadFromIni(fileName, section);
    // The fallback has to be in place before ApplyToConnection hands the settings over; a password
    // kept in the section wins.
    if (LogonOption->Password.empty()) LogonOption->Password = password;
    LogonOption->ApplyToConnection(*Connection, *SSH);
    if (LogonOption->UseSSH) {
        try {
            // Comes after ApplyToConnection because it takes the port from the connection and then
            // points the connection at the tunnel's local end.
            LogonOption->StartTunnel(*Connection, *SSH);
        } catch (const std::exception& e) {
            throw Exception("Can not via ini login database " + DatabaseText() +
                            ". At SSH connect: " + e.what());
        }
    }
    Connect("ini");
    const bool connected = IsConnected();
    LogonOption->AfterLogon(*Connection);
    return connected;
}

bool TDBLogon::LoginByCmd(const TStringList& params) {
    LogonOption->LoadFromCmdParams(params);
    LogonOption->ApplyToConnection(*Connection, *SSH);
    Connect("cmd");
    const bool connected = IsConnected();
    LogonOption->AfterLogon(*Connection);
    return connected;
}

bool TDBLogon::LoginByDialog() {
    if (!Dialog()) throw Exception("Can not show the logon dialog: the program runs without a window.");
    Dialog()(*this);
    const bool connected = IsConnected();
    // Runs also when the dialog ended without connecting, so an override of AfterLogon must allow
    // for a closed connection.
    LogonOption->AfterLogon(*Connection);
    return connected;
}

bool TDBLogon::EnsureConnected() {
    const std::string test =
        TDBObjectFactory::CreateDBHelper(Connection->ProviderName)->GetTestConnectionSql();
    bool alive = Connection->Connected();
    if (alive && !test.empty()) {
        try {
            TUniQuery query(Connection.get());
            query.SetSQL(test);
            query.Open();
        } catch (const std::exception&) {
            alive = false;
        }
    }
    if (!alive) {
        try {
            // After a failed test the connection may still report itself as open, so it is closed
            // before being opened again.
            Connection->Disconnect();
            Connection->Connect();
        } catch (const std::exception& e) {
            if (MessageHook())
                MessageHook()(e.what());
            else
                TLog::Global().Error(e.what());
        }
    }
    return IsConnected();
}

void TDBLogon::Disconnect() {
    // The connection may run through the tunnel, so it is closed while the tunnel still stands.
    Connection->Disconnect();
    SSH->Stop();
}

void TDBLogon::SetDatabase(const std::string& name) {
    if (Connection->ProviderName == "MySQL") Connection->Database = name;
}

std::string TDBLogon::GetConnectionText() const {
    return LogonOption->GetServerKey(*Connection);
}

void TDBLogon::SetLogonDialog(TLogonDialog dialog) {
    Dialog() = std::move(dialog);
}

void TDBLogon::SetMessageHook(TLogonMessage show) {
    MessageHook() = std::move(show);
}

void RegisterDBLogonClasses() {
    RegisterOracleProvider();
    RegisterSqliteProvider();
    QM_REGISTER_CLASS(OracleUniProvider, TOracleUniProvider);
    QM_REGISTER_CLASS(SQLiteUniProvider, TSQLiteUniProvider);
    QM_REGISTER_CLASS(UOracleDBLogonOption, TOracleDBLogonOption);
    QM_REGISTER_CLASS(USqliteDBLogonOption, TSqliteDBLogonOption);
}

}  // namespace qm
