/*
 * Logs on to SQLite databases by session file and command line, tries the dialog hook, and checks
 * the result as well as the text of failures. Settings come from an ini section or a parameter
 * list; TDBLogon reads them and opens its connection, through an SSH tunnel where one is asked
 * for. The dialog and the message hook belong to the class, not to one logon, so the tests that
 * set them clear them again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../foundation/TempDir.h"
#include "../platform/ssh/SshTestServer.h"
#include "TestUtil.h"
#include "database/UDBLogon.h"
#include "database/UOracleDBLogonOption.h"
#include "database/UQuillmoorClassInit.h"
#include "database/USqliteDBLogonOption.h"
#include "database/UUniSqlExecutor.h"
#include "services/dac/UUniQuery.h"

using namespace qm;

namespace {

// The rows of a one-column query, joined by ",".
std::string Column(TUniConnection& conn, const std::string& sql) {
    TUniQuery q(&conn);
    q.SetSQL(sql);
    q.Open();
    std::string out;
    // The comma is put in front of a value once something is written: rows 1 and 2 give "1,2", no
    // rows give an empty string.
    for (; !q.Eof(); q.Next()) out += (out.empty() ? "" : ",") + q.Fields(0).AsString();
    return out;
}

class DBLogonTest : public testing::Test {
protected:
    DBLogonTest() {
        // Keeps the configuration of the user who runs the tests out of them.
        env.Set("XDG_CONFIG_HOME", dir.Path("config"));
        RegisterDBLogonClasses();
    }

    TScopedEnv env;
    TTempDir dir;
};

// Exposes the tunnel routing of the Oracle settings.
struct TOracleRouting : TOracleDBLogonOption {
    using TOracleDBLogonOption::PrepareTunnel;
    using TOracleDBLogonOption::UseTunnel;
};

}  // namespace

TEST_F(DBLogonTest, KindsAndTheirParts) {
    TDBLogon oracle("Oracle");
    EXPECT_EQ(oracle.GetConnection().ProviderName, "Oracle");
    EXPECT_STREQ(oracle.GetProvider().ClassName(), "TOracleUniProvider");
    EXPECT_STREQ(oracle.GetLogonOption().ClassName(), "TOracleDBLogonOption");
    oracle.SetDatabase("x");  // MySQL only
    EXPECT_EQ(oracle.GetConnection().Database, "");

    TDBLogon sqlite("Sqlite");
    EXPECT_EQ(sqlite.GetConnection().ProviderName, "SQLite");
    EXPECT_STREQ(sqlite.GetProvider().ClassName(), "TSQLiteUniProvider");
    EXPECT_EQ(sqlite.GetLogonOption().GetListKey(), "Software\\Brennick\\SqliteList");

    // The class name is built from the kind, and a class that is not registered makes the
    // constructor fail.
    EXPECT_EQ(MessageOf([] { TDBLogon("Mysql"); }),
              "Can not find class type: MySQLUniProvider.TMySQLUniProvider");
    EXPECT_EQ(MessageOf([] { TDBLogon("Nothing"); }),
              "Can not find class type: NothingUniProvider.TNothingUniProvider");
}

TEST_F(DBLogonTest, SqliteBySessionSectionAndCommandLine) {
    const std::string db = dir.Path("data.db");
    TSqliteDBLogonOption settings;
    settings.Database = db;
    settings.SaveToIni(dir.Path("s.ldr"), "SourceDB");
    // The section records its own kind, which tells the caller what TDBLogon to create before the
    // rest is read.
    ASSERT_EQ(TDBLogonOption::ReadDBType(dir.Path("s.ldr"), "SourceDB"), "Sqlite");

    TDBLogon byIni("Sqlite");
    ASSERT_TRUE(byIni.LoginByIni(dir.Path("s.ldr"), "SourceDB"));
    EXPECT_TRUE(std::filesystem::exists(db));  // created
    EXPECT_EQ(byIni.GetConnectionText(), db);
    TUniSqlExecutor exec;
    exec.SetConnection(&byIni.GetConnection());
    EXPECT_TRUE(exec.Execute("create table t (a integer); insert into t values (7);"));
    // Closed first, so that the row read below comes from the file through the second logon.
    byIni.Disconnect();
    EXPECT_FALSE(byIni.IsConnected());

    TStringList params;
    // The quotes keep the entry whole if the path holds a blank or a comma, as the text is split
    // at commas.
    params.SetCommaText("dbtype=Sqlite,\"database=" + db + "\"");
    TDBLogon byCmd(TDBLogonOption::CmdParamsDBType(params));
    ASSERT_TRUE(byCmd.LoginByCmd(params));
    EXPECT_EQ(Column(byCmd.GetConnection(), "select a from t"), "7");
}

TEST_F(DBLogonTest, FailedLogonsSayWhy) {
    // SQLite creates a missing file but not a missing folder, so opening this path fails.
    const std::string missing = dir.Path("no/such/folder/x.db");
    TSqliteDBLogonOption settings;
    settings.Database = missing;
    settings.SaveToIni(dir.Path("s.ldr"), "SourceDB");
    TDBLogon logon("Sqlite");
    const std::string byIni = MessageOf([&] { logon.LoginByIni(dir.Path("s.ldr"), "SourceDB"); });
    const std::string prefix = "Can not via ini login database " + missing + ". ";
    EXPECT_EQ(byIni.substr(0, prefix.size()), prefix);
    EXPECT_GT(byIni.size(), prefix.size());  // and the provider's message
    EXPECT_FALSE(logon.IsConnected());

    TStringList params{"database=" + missing};
    EXPECT_EQ(MessageOf([&] { logon.LoginByCmd(params); }).substr(0, 30), "Can not via cmd login database");

    EXPECT_EQ(MessageOf([&] { logon.LoginByDialog(); }),
              "Can not show the logon dialog: the program runs without a window.");
    bool shown = false;
    TDBLogon::SetLogonDialog([&](TDBLogon& l) { shown = &l == &logon; });
    // The hook returns nothing and makes no connection here, so the logon counts as not done.
    EXPECT_FALSE(logon.LoginByDialog());
    EXPECT_TRUE(shown);
    // The lambda refers to local variables, so it must not stay set after the test.
    TDBLogon::SetLogonDialog(nullptr);
}

TEST_F(DBLogonTest, TunnelFailuresOnTheSessionRoad) {
    const int sshPort = sshtest::FreePort();  // nothing listens there
    // The two rows fail at different steps: the first finds no SSH server at its port, the second
    // is stopped because ALIAS names no host and port a tunnel could lead to.
    struct Case {
        const char* kind;
        std::string section, message;
    } cases[] = {
        {"Sqlite",
         "Database=" + dir.Path("t.db") +
             "\r\nUseSSH=1\r\nSSHHost=127.0.0.1\r\nSSHPort=" + std::to_string(sshPort),
         "Can not via ini login database " + dir.Path("t.db") +
             ". At SSH connect: Can not connect to SSH server 127.0.0.1:" + std::to_string(sshPort)},
        {"Oracle", "Protocol=OCI Connect\r\nDatabase=ALIAS\r\nUseSSH=1\r\nSSHHost=127.0.0.1",
         "Can not via ini login database ALIAS. At SSH connect: Can not use SSH tunneling with the server "
         "\"ALIAS\": host:port:SID expected."},
    };
    for (const auto& c : cases) {
        const std::string file = dir.Write("t.ldr", "[SourceDB]\r\n" + c.section + "\r\n");
        TDBLogon logon(c.kind);
        const std::string message = MessageOf([&] { logon.LoginByIni(file, "SourceDB"); });
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        EXPECT_FALSE(logon.GetSSH().IsTunnelOpen());
        EXPECT_FALSE(logon.IsConnected());
    }
}

TEST_F(DBLogonTest, OracleServerTextThroughTheTunnel) {
    TOracleRouting o;
    o.Protocol = "TCP/IP Connect";
    o.Server = "db.example.com";
    o.Port = "1522";
    o.Database = "ORCL";
    TUniConnection conn;
    TSSHConnection tunnel;
    o.SSHOption->SSHHost = "gate";
    // The order matters: the settings reach the connection and the tunnel, PrepareTunnel takes the
    // target from the server text, and UseTunnel then turns that text to the local end. LocalPort
    // is set by hand in between, so no SSH server is needed.
    o.ApplyToConnection(conn, tunnel);
    EXPECT_EQ(tunnel.Host, "gate");
    o.PrepareTunnel(conn, tunnel);
    EXPECT_EQ(tunnel.DestHost, "db.example.com");
    EXPECT_EQ(tunnel.DestPort, 1522);
    tunnel.LocalPort = 4218;
    o.UseTunnel(conn, tunnel);
    EXPECT_EQ(conn.Server, "127.0.0.1:4218:ORCL");
    EXPECT_EQ(conn.SpecificOptions.Values("Direct"), "True");

    // No parts at all, a port that is no number, an empty port, and a port above 65535.
    for (const char* server : {"ALIAS", "h:port:SID", "h::SID", "h:70000:SID"}) {
        conn.Server = server;
        EXPECT_NE(MessageOf([&] { o.PrepareTunnel(conn, tunnel); }).find("host:port:SID expected"),
                  std::string::npos)
            << server;
    }
}

TEST_F(DBLogonTest, ScriptStopsAtTheFirstFailingStatement) {
    TUniConnection conn;
    conn.ProviderName = "SQLite";
    conn.Database = dir.Path("s.db");
    TUniSqlExecutor exec;
    exec.SetConnection(&conn);
    ASSERT_TRUE(exec.Execute("create table t (a integer primary key)"));

    const std::string message = MessageOf([&] {
        exec.Execute(
            "insert into t values (1);\ninsert into no_such_table values (2);\ninsert into t values (3);");
    });
    EXPECT_NE(message.find("no_such_table"), std::string::npos) << message;
    EXPECT_FALSE(exec.Succeeded);
    // Row 1 stays, as the script is not rolled back, and row 3 is missing, as nothing runs after
    // the failure.
    EXPECT_EQ(Column(conn, "select a from t"), "1");
}

TEST_F(DBLogonTest, EnsureConnectedOpensADeadConnectionAgain) {
    RegisterDatabaseClasses();
    std::vector<std::string> shown;
    TDBLogon::SetMessageHook([&](const std::string& message) { shown.push_back(message); });
    TDBLogon logon("Sqlite");
    logon.GetConnection().Database = dir.Path("data.db");
    EXPECT_TRUE(logon.EnsureConnected());  // not connected yet: opened
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_TRUE(shown.empty());

    logon.Disconnect();
    logon.GetConnection().Database = dir.Path("no/such/folder/x.db");
    EXPECT_FALSE(logon.EnsureConnected());
    ASSERT_EQ(shown.size(), 1u);
    // The text reaches the hook without a prefix, unlike the messages of LoginByIni.
    EXPECT_EQ(shown[0], "unable to open database file");
    // Must be cleared before shown goes away, since the lambda holds a reference to it. With no
    // hook the failure is still reported by the return value.
    TDBLogon::SetMessageHook(nullptr);
    EXPECT_FALSE(logon.EnsureConnected());  // no window: logged only
    EXPECT_EQ(shown.size(), 1u);
}
