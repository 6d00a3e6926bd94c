/*
 * Follows logon settings as they pass between an option object, a session ini file, the
 * registry-style store, command line parameters and a connection. Filled gives a complete set of
 * settings, a test saves it through one route and loads it into a fresh object, and ExpectSame
 * compares the two. Tests that write files or store keys use the fixture, which points the
 * settings folder into a temporary one. The remaining tests work on option and connection objects
 * in memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "../foundation/TempDir.h"
#include "TestUtil.h"
#include "database/UCryptUtil.h"
#include "database/UOracleDBLogonOption.h"
#include "database/USqliteDBLogonOption.h"
#include "foundation/Exception.h"
#include "foundation/UMyIniFile.h"
#include "services/dac/UUniConnection.h"
#include "platform/registry/URegistry.h"

using namespace qm;

namespace {

// Settings as the logon dialog leaves them, SSH included.
TOracleDBLogonOption Filled() {
    TOracleDBLogonOption o;
    o.Username = "scott";
    o.Password = "tiger pw";
    o.SavePassword = true;
    o.Protocol = "TCP/IP Connect";
    o.Server = "db.example.com";
    o.Port = "1522";
    o.Database = "ORCL";
    // The trailing blank is deliberate data: the session file drops it on loading while the store
    // keeps it, and the round trip tests expect exactly that difference.
    o.Mode = "SYSDBA ";
    o.UseUnicode = "True";
    o.UseSSH = true;
    o.SSHOption->SSHHost = "gate";
    o.SSHOption->SSHPort = 2222;
    o.SSHOption->SSHUserName = "tunnel";
    o.SSHOption->SSHSavePassword = true;
    o.SSHOption->SSHPassword = "ssh secret";
    return o;
}

// Mode is left out because its trailing blank does not survive the session file, so callers check
// Mode themselves. The two encrypted flags are not compared either.
void ExpectSame(const TOracleDBLogonOption& a, const TOracleDBLogonOption& b) {
    EXPECT_EQ(a.Username, b.Username);
    EXPECT_EQ(a.Password, b.Password);
    EXPECT_EQ(a.SavePassword, b.SavePassword);
    EXPECT_EQ(a.Protocol, b.Protocol);
    EXPECT_EQ(a.Server, b.Server);
    EXPECT_EQ(a.Port, b.Port);
    EXPECT_EQ(a.Database, b.Database);
    EXPECT_EQ(a.UseUnicode, b.UseUnicode);
    EXPECT_EQ(a.UseSSH, b.UseSSH);
    EXPECT_EQ(a.SSHOption->SSHHost, b.SSHOption->SSHHost);
    EXPECT_EQ(a.SSHOption->SSHPort, b.SSHOption->SSHPort);
    EXPECT_EQ(a.SSHOption->SSHUserName, b.SSHOption->SSHUserName);
    EXPECT_EQ(a.SSHOption->SSHSavePassword, b.SSHOption->SSHSavePassword);
    EXPECT_EQ(a.SSHOption->SSHPassword, b.SSHOption->SSHPassword);
}

// A settings store and a session folder of the test's own.
class LogonOptionTest : public testing::Test {
protected:
    // The members are already constructed when this body runs, so dir can be used although it is
    // declared below. GoogleTest builds a new fixture for each test, so the variable is set before
    // the test body touches the store.
    LogonOptionTest() { env.Set("XDG_CONFIG_HOME", dir.Path("config")); }

    // The server name has to be encoded because a backslash separates keys: "scott@DOMAIN\host"
    // would otherwise become a key with a subkey instead of one entry.
    std::string ServerKey(const std::string& server) {
        return "Software\\Brennick\\OracleList\\" + TLogonOption::EncodeServer(server);
    }
    // The true argument creates the key when it is missing, which tests use to plant entries.
    // EXPECT is needed here, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    TRegistry OpenServer(const std::string& server) {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKey(ServerKey(server), true));
        return reg;
    }

    TScopedEnv env;
    TTempDir dir;
};

}  // namespace

TEST_F(LogonOptionTest, SessionSectionRoundTrip) {
    const std::string file = dir.Path("s.ldr");
    const TOracleDBLogonOption saved = Filled();
    saved.SaveToIni(file, "SourceDB");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds a password

    TOracleDBLogonOption loaded;
    loaded.LoadFromIni(file, "SourceDB");
    ExpectSame(loaded, saved);
    EXPECT_EQ(loaded.Mode, "SYSDBA");  // the file trims values
    // The flag records how the file held the password. The Password field itself is already
    // deciphered at this point, as ExpectSame has just compared it with the plain text.
    EXPECT_TRUE(loaded.PasswordEncrypted);
    EXPECT_TRUE(loaded.SSHOption->SSHPasswordEncrypted);

    const TMyIniFile ini(file);
    EXPECT_EQ(ini.ReadString("SourceDB", "DBType", ""), "Oracle");
    EXPECT_EQ(ini.ReadString("SourceDB", "Password", ""), UCryptUtil::EncryptPassword("tiger pw"));
    EXPECT_EQ(TTempDir::Read(file).find("tiger"), std::string::npos);
    EXPECT_EQ(TDBLogonOption::ReadDBType(file, "SourceDB"), "Oracle");

    // Passwords not asked to be saved stay out of the file.
    TOracleDBLogonOption unsaved = Filled();
    unsaved.SavePassword = false;
    unsaved.SSHOption->SSHSavePassword = false;
    unsaved.SaveToIni(file, "TargetDB");
    // With "-" as default, an empty result means the key is there with an empty value, while a
    // missing key would give "-". The ini object was made before this save, so the check also
    // relies on its reads seeing later writes.
    EXPECT_EQ(ini.ReadString("TargetDB", "Password", "-"), "");
    EXPECT_EQ(ini.ReadString("TargetDB", "SSHPassword", "-"), "");
}

TEST_F(LogonOptionTest, PasswordsTheCipherCanNotHoldAreRefused) {
    // A session file of another mode: the logon section closes it to others.
    const std::string file = dir.Write("s.ldr", "[Load]\r\nSourceFile=a.csv\r\n");
    ::chmod(file.c_str(), 0644);
    Filled().SaveToIni(file, "SourceDB");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Gives the store a known good entry, against which the refused saves below are compared.
    Filled().SaveToRegistry("scott@gate");

    // The euro sign is U+20AC and the key symbol lies higher still, so neither fits the limit of
    // U+00FF. The explicit length 3 keeps the NUL at the end of "pw", which a plain literal would
    // lose on conversion to a string.
    struct Case {
        std::string password, sshPassword;
        bool save;
        const char* message;  // empty: saved
    } cases[] = {
        {"pass\xe2\x82\xac", "ssh", true,
         "Can not store the password. Error: the text holds a character above U+00FF, which the cipher can "
         "not keep."},
        {"pw", "\xf0\x9f\x94\x91", true,
         "Can not store the SSH password. Error: the text holds a character above U+00FF, which the cipher "
         "can not keep."},
        {std::string("pw\0", 3), "ssh", true,
         "Can not store the password. Error: the last char is NULL char."},
        {"pr\xc3\xa9", "ssh", true, ""},                      // U+00E9 fits
        {"pass\xe2\x82\xac", "\xf0\x9f\x94\x91", false, ""},  // nothing kept, nothing to refuse
    };
    // Taken once, before the loop, so the rows that are refused must come before those that save.
    // A successful save changes the file, creates new.ldr and stores the name "changed", and a
    // refused row after it would then fail.
    const std::string before = TTempDir::Read(file);
    for (const auto& c : cases) {
        TOracleDBLogonOption o = Filled();
        o.Password = c.password;
        o.SavePassword = o.SSHOption->SSHSavePassword = c.save;
        o.SSHOption->SSHPassword = c.sshPassword;
        // A changed name makes a partial write visible: if a refused save had stored the other
        // fields first, "scott" would be gone from the store.
        o.Username = "changed";
        const std::string newFile = dir.Path("new.ldr");
        // A refused save must neither alter an existing file nor leave a new one behind, so both
        // kinds of target are tried.
        for (const std::string& target : {file, newFile}) {
            EXPECT_EQ(MessageOf([&] { o.SaveToIni(target, "SourceDB"); }),
                      *c.message ? c.message : "(no exception)")
                << c.password;
        }
        EXPECT_EQ(MessageOf([&] { o.SaveToRegistry("scott@gate"); }),
                  *c.message ? c.message : "(no exception)");
        if (!*c.message) continue;
        // Refused before anything was written.
        EXPECT_EQ(TTempDir::Read(file), before) << c.password;
        EXPECT_FALSE(std::filesystem::exists(newFile));
        TOracleDBLogonOption stored;
        stored.LoadFromRegistry("scott@gate");
        EXPECT_EQ(stored.Username, "scott");
        EXPECT_EQ(stored.Password, "tiger pw");
    }
}

TEST_F(LogonOptionTest, SessionSectionDefaultsAndPlainPasswords) {
    const std::string file = dir.Write("s.ldr",
                                       "[SourceDB]\r\nUsername=u\r\nPassword=plain\r\nUseSSH=1\r\n"
                                       "SSHPasswordEncrypted=0\r\nSSHPassword=sshplain\r\nDBType=sqlite\r\n"
                                       "[Bad]\r\nPasswordEncrypted=1\r\nPassword=zz\r\n");
    TOracleDBLogonOption o;
    o.LoadFromIni(file, "SourceDB");
    EXPECT_EQ(o.Password, "plain");  // not flagged as enciphered
    EXPECT_FALSE(o.PasswordEncrypted);
    EXPECT_EQ(o.Port, "1521");
    EXPECT_EQ(o.UseUnicode, "False");
    EXPECT_EQ(o.Protocol, "");
    EXPECT_EQ(o.SSHOption->SSHPort, 22);
    EXPECT_EQ(o.SSHOption->SSHPassword, "sshplain");
    // The type is matched without regard to case and returned in one fixed spelling, so "sqlite"
    // in the file reads as "Sqlite". A section that does not exist counts as Oracle.
    EXPECT_EQ(TDBLogonOption::ReadDBType(file, "SourceDB"), "Sqlite");
    EXPECT_EQ(TDBLogonOption::ReadDBType(file, "Missing"), "Oracle");
    // This section sets PasswordEncrypted=1, so its value is deciphered, and "zz" fails as hex
    // digits. The unflagged "plain" above skips that step.
    EXPECT_EQ(MessageOf([&] { o.LoadFromIni(file, "Bad"); }), "Error: not a Hex String");
}

TEST_F(LogonOptionTest, StoreRoundTripAndRecentServers) {
    TOracleDBLogonOption saved = Filled();
    const std::string server = "scott@DOMAIN\\host:1522:ORCL";
    saved.SaveToRegistry(server);
    saved.SetLastServer(server, "");
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Brennick\\OracleList", false));
        // The backslash shows up as "//" in the key name, whereas LastServer is a value and holds
        // the server text unencoded.
        EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"scott@DOMAIN//host:1522:ORCL"});
        EXPECT_EQ(reg.ReadString("LastServer"), server);
        TRegistry values = OpenServer(server);
        EXPECT_EQ(values.GetDataType("Save Password"), TRegDataType::rdInteger);
        EXPECT_EQ(values.ReadString("Password"), UCryptUtil::EncryptPassword("tiger pw"));
        EXPECT_EQ(values.ReadString("Mode"), "SYSDBA ");
    }
    TOracleDBLogonOption loaded;
    loaded.LoadFromRegistry(server);
    ExpectSame(loaded, saved);
    EXPECT_EQ(loaded.Mode, "SYSDBA ");
    EXPECT_EQ(loaded.GetLastServer(""), server);

    // Another server, the older slash form and "LastTime": listed decoded, "LastTime" never.
    OpenServer("LastTime");
    TRegistry older;
    // The raw key name is written by hand because EncodeServer turns a backslash into "//".
    // Listing must still decode this form, here to "a\b".
    ASSERT_TRUE(older.OpenKey("Software\\Brennick\\OracleList\\a_$slash$_b", true));
    TStringList recent;
    loaded.LoadRecentServers(recent);
    EXPECT_EQ(recent.Items(), (std::vector<std::string>{server, "a\\b"}));

    // Without "Save Password" the store keeps no password.
    saved.SavePassword = false;
    // The key still holds the enciphered password of the first save, so this save has to blank it
    // and not merely skip it.
    saved.SaveToRegistry(server);
    EXPECT_EQ(OpenServer(server).ReadString("Password"), "");
    loaded.LoadFromRegistry(server);
    EXPECT_EQ(loaded.Password, "");
}

TEST_F(LogonOptionTest, StoreValuesMissingOrOld) {
    TOracleDBLogonOption o;
    o.LoadFromRegistry("unknown@x");  // creates an empty key
    EXPECT_TRUE(TRegistry().KeyExists(ServerKey("unknown@x")));
    // The default differs by source: a session file without the value gives "False", the store
    // gives "0". Code that tests UseUnicode has to cope with both.
    EXPECT_EQ(o.UseUnicode, "0");
    EXPECT_FALSE(o.SavePassword);
    EXPECT_FALSE(o.UseSSH);

    TRegistry reg = OpenServer("old@x");
    reg.WriteString("Password", "as it stands");
    // SSH being on is what makes SSHPort necessary: the empty key above had no SSHPort either and
    // loaded without an error.
    reg.WriteBool("UseSSH", true);
    reg.WriteString("SSHHost", "gate");
    // "SSHPort" is read without a default.
    EXPECT_EQ(MessageOf([&] { o.LoadFromRegistry("old@x"); }), "Failed to get data for 'SSHPort'");
    reg.WriteInteger("SSHPort", 22);
    reg.WriteBool("SSHSavePassword", false);
    o.LoadFromRegistry("old@x");
    // There is no flag here marking the value as enciphered, so it is taken over unchanged.
    EXPECT_EQ(o.Password, "as it stands");
    EXPECT_EQ(o.SSHOption->SSHHost, "gate");
}

TEST(LogonOption, ServerNameEncoding) {
    const std::pair<const char*, const char*> cases[] = {
        {"u@h:1521:ORCL", "u@h:1521:ORCL"}, {"u@DOM\\h", "u@DOM//h"}, {"\\\\a\\", "////a//"}};
    // Every backslash becomes two slashes, so the three in "\\a\" give "////a//", and decoding
    // reverses it.
    for (const auto& [server, key] : cases) {
        EXPECT_EQ(TLogonOption::EncodeServer(server), key);
        EXPECT_EQ(TLogonOption::DecodeServer(key), server);
    }
    EXPECT_EQ(TLogonOption::DecodeServer("x_$slash$_y"), "x\\y");
}

TEST(LogonOption, CommandLineParameters) {
    // Names with the oracle_ prefix win over the plain ones, but an empty value counts as not
    // given: "oracle_database=" with "database=alias" yields "alias". Unicode and mode values from
    // prefixed names arrive in lower case, as in "cmsysoper", while plain names keep theirs, as in
    // "cmSYSDBA". Blanks around the database text are dropped.
    struct Case {
        TStringList params;
        const char *server, *direct, *unicode, *charLength, *connectMode, *user;
    } cases[] = {
        {{"oracle_database=h:1521:ORCL", "oracle_username=scott"},
         "h:1521:ORCL",
         "True",
         "False",
         "0",
         "cmNormal",
         "scott"},
        {{"database=  SALES.EXAMPLE.COM  ", "username=u", "mode=SYSDBA"},
         "SALES.EXAMPLE.COM",
         "False",
         "False",
         "0",
         "cmSYSDBA",
         "u"},
        {{"ORACLE_DATABASE=h:1:sn=svc", "database=ignored", "oracle_unicode=TRUE", "oracle_mode=SYSOPER"},
         "h:1:sn=svc",
         "True",
         "true",
         "1",
         "cmsysoper",
         ""},
        {{"oracle_database=", "database=alias", "oracle_unicode=", "unicode=True",
          "oracle_username=", "username=second"},
         "alias",
         "False",
         "True",
         "1",
         "cmNormal",
         "second"},
    };
    for (const auto& c : cases) {
        TOracleDBLogonOption o;
        // A value set beforehand shows that loading parameters leaves Server alone, even though
        // the database text later becomes the server of the connection.
        o.Server = "kept";
        o.LoadFromCmdParams(c.params);
        EXPECT_EQ(o.Protocol, "OCI Connect");
        EXPECT_EQ(o.Server, "kept");
        TUniConnection conn;
        o.WriteConnection(conn);
        EXPECT_EQ(conn.Server, c.server) << c.params.CommaText();
        EXPECT_EQ(conn.Username, c.user) << c.params.CommaText();
        // Direct follows the form of the database text, since Protocol is the same in all rows:
        // "h:1521:ORCL" gives True, an alias gives False.
        EXPECT_EQ(conn.SpecificOptions.Values("Direct"), c.direct) << c.params.CommaText();
        EXPECT_EQ(conn.SpecificOptions.Values("UseUnicode"), c.unicode) << c.params.CommaText();
        EXPECT_EQ(conn.SpecificOptions.Values("CharLength"), c.charLength) << c.params.CommaText();
        EXPECT_EQ(conn.SpecificOptions.Values("ConnectMode"), c.connectMode) << c.params.CommaText();
    }
}

TEST(LogonOption, CommandLineTextAndChecks) {
    TOracleDBLogonOption o = Filled();
    EXPECT_EQ(
        o.GetCmdParamsText(),
        " oracle_username=\"scott\" oracle_password=\"tiger pw\" oracle_database=\"db.example.com:1522:ORCL\""
        " oracle_mode=\"SYSDBA \" oracle_unicode=\"True\"");
    // Under TCP/IP the database text was joined as "db.example.com:1522:ORCL". Under OCI it is
    // Database alone, although Server and Port are still filled.
    o.Protocol = "OCI Connect";
    EXPECT_EQ(o.GetDatabaseText(), "ORCL");
    // A true UseSSH is written as -1 in this text, not as 1 or True.
    EXPECT_EQ(o.Describe(), "DBType: Oracle, UseSSH: -1, UseUnicode: True");
    EXPECT_EQ(o.GetListKey(), "Software\\Brennick\\OracleList");

    struct Case {
        const char *user, *password, *database, *message;
    } cases[] = {
        {"", "p", "d", "Please enter Username."},
        {"u", "", "d", "Please enter Password."},
        {"u", "p", "", "Please select or input Database"},
        {"u", "p", "d", ""},
    };
    // Each failing row leaves one field empty, so the message names that field. Validate returns
    // true exactly when ErrorMessage ends up empty.
    for (const auto& c : cases) {
        TOracleDBLogonOption v;
        v.Username = c.user;
        v.Password = c.password;
        v.Database = c.database;
        EXPECT_EQ(v.Validate(), std::string(c.message).empty()) << c.message;
        EXPECT_EQ(v.ErrorMessage, c.message);
    }

    TStringList params;
    params.SetCommaText("dbtype=SQLite,database=/tmp/x.db");
    EXPECT_EQ(TDBLogonOption::CmdParamsDBType(params), "Sqlite");
    EXPECT_EQ(TDBLogonOption::CmdParamsDBType(TStringList{"database=x"}), "Oracle");
    TSqliteDBLogonOption s;
    s.LoadFromCmdParams(params);
    EXPECT_EQ(s.Database, "/tmp/x.db");
    EXPECT_EQ(s.GetCmdParamsText(), " dbtype=\"Sqlite\" database=\"/tmp/x.db\"");
    // A database path is enough here; unlike the Oracle settings, no user name or password was
    // given.
    EXPECT_TRUE(s.Validate());
}

TEST(LogonOption, ConnectionBackToSettings) {
    // Only the first two colons split the server text, so "h:1521:sn=a:b" keeps "sn=a:b" whole as
    // the database. Text without a colon is an alias and selects OCI, with host and port empty.
    struct Case {
        const char *server, *protocol, *host, *port, *database, *mode;
    } cases[] = {
        {"ALIAS", "OCI Connect", "", "", "ALIAS", "normal"},
        {"h:1521:ORCL", "TCP/IP Connect", "h", "1521", "ORCL", "sysdba "},
        {"h:1521:sn=a:b", "TCP/IP Connect", "h", "1521", "sn=a:b", "normal"},
    };
    for (const auto& c : cases) {
        TUniConnection conn;
        conn.Username = "u";
        conn.Server = c.server;
        // The mode column is the expected result, not the input: "cmSYSDBA " loses its "cm" and
        // turns lower case but keeps the blank. With the option unset the mode reads "normal".
        if (std::string(c.mode) != "normal") conn.SpecificOptions.SetValue("ConnectMode", "cmSYSDBA ");
        TOracleDBLogonOption o;
        o.ReadConnection(conn);
        EXPECT_EQ(o.Protocol, c.protocol) << c.server;
        EXPECT_EQ(o.Server, c.host) << c.server;
        EXPECT_EQ(o.Port, c.port) << c.server;
        EXPECT_EQ(o.Database, c.database) << c.server;
        EXPECT_EQ(o.Mode, c.mode) << c.server;
        EXPECT_EQ(o.GetServerKey(conn), std::string("u@") + c.server);
    }
    TUniConnection bad;
    // One colon is neither an alias nor a full host:port:SID, so it is refused with an error.
    bad.Server = "h:1521";
    TOracleDBLogonOption o;
    EXPECT_EQ(MessageOf([&] { o.ReadConnection(bad); }),
              "Invalid server text \"h:1521\": host:port:SID expected.");
}
