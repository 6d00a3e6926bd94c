/*
 * Checks how the Oracle client is found on a machine and how service names are read from
 * tnsnames.ora, using files and variables that the tests set up themselves. The fixture hides the
 * real machine's Oracle settings and points oratab and the config folder into a temporary folder.
 * Inside a test the steps build on each other: each change of a file or variable is followed by a
 * fresh query, so their order matters. The last test follows one setting through loading and
 * saving.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../foundation/TempDir.h"
#include "TestUtil.h"
#include "database/UGetOCIAliases.h"
#include "database/UOraUtil.h"
#include "database/UOracleSettings.h"
#include "foundation/UFileUtil.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// Mixes the layouts a parser meets: an entry over several lines, an indented comment holding a
// whole entry, an entry without spaces around its equals sign, and a name with a hyphen. Three
// names come out of it. ORCL.WORLD is listed as ORCL, while SALES.EXAMPLE.COM keeps its domain.
const char* const kTnsNames =
    "# the test client's net services\r\n"
    "ORCL.WORLD =\r\n"
    "  (DESCRIPTION =\r\n"
    "    (ADDRESS = (PROTOCOL = TCP)(HOST = db1.example.com)(PORT = 1521))\r\n"
    "    (CONNECT_DATA = (SERVICE_NAME = orcl.world))\r\n"
    "  )\r\n"
    "\r\n"
    "  # SALES.OLD = (DESCRIPTION = (ADDRESS = (HOST = old)(PORT = 1)))\r\n"
    "SALES.EXAMPLE.COM=(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=10.0.0.7)(PORT=1522))\r\n"
    "  (CONNECT_DATA=(SID=SALES)))\r\n"
    "MY-DB = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = my-host)(PORT = 1523))"
    "(CONNECT_DATA = (SERVICE_NAME = mydb)))\r\n";

// A machine of the test's own: no Oracle client unless the test makes one.
class OraUtilTest : public testing::Test {
protected:
    OraUtilTest() {
        // A value inherited from the real machine would break the expectations that start from
        // having no client.
        for (const char* name : {"ORACLE_HOME", "TNS_ADMIN", "LD_LIBRARY_PATH"}) env.Set(name, std::nullopt);
        env.Set("XDG_CONFIG_HOME", dir.Path("config"));
        UOraUtil::SetOratabFile(dir.Path("oratab"));
    }
    // The path is static and outlives the fixture, so later tests would otherwise look into this
    // test's folder.
    ~OraUtilTest() override { UOraUtil::SetOratabFile("/etc/oratab"); }

    // A home folder with a tnsnames.ora naming one service.
    std::string MakeHome(const std::string& name, const std::string& service) {
        const std::string home = dir.Path(name);
        UFileUtil::ForceDirectories(home + "/network/admin");
        dir.Write(name + "/network/admin/tnsnames.ora",
                  service + " = (DESCRIPTION = (ADDRESS = (PORT = 1)))\n");
        return home;
    }
    std::vector<std::string> Aliases() {
        // The starting item tells a list left alone ("before") from one that was cleared and
        // stayed empty.
        TStringList list{"before"};
        UGetOCIAliases::GetOCIAliases(list);
        return list.Items();
    }

    TScopedEnv env;
    TTempDir dir;
};

}  // namespace

// Only names outside parentheses count. The "world" part is dropped in any case and also in the
// middle, so B.World.COM gives B.COM.
TEST(GetOCIAliases, NamesOfTheTopLevelEntries) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {kTnsNames, {"ORCL", "SALES.EXAMPLE.COM", "MY-DB"}},
        {"a.world=(x=1)\nB.World.COM=(y=(z=2))\n", {"a", "B.COM"}},
        {"X1 = (A = (B = (C = 3)))\n# Y = ()\n  #Z=()\nW_2=()", {"X1", "W_2"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The old item must disappear even for an empty text: parsing replaces the list.
        TStringList list{"old"};
        UGetOCIAliases::ParseAliases(c.text, list);
        EXPECT_EQ(list.Items(), c.names) << c.text;
    }
}

TEST_F(OraUtilTest, HomesFromEnvironmentOratabAndLibraryPath) {
    EXPECT_TRUE(UOraUtil::GetOracleHomes().empty());
    EXPECT_EQ(UOraUtil::GetOracleHome(), "");
    TStringList names{"kept"};
    UOraUtil::GetOracleKeyNames(names);
    // With no home found the list is left alone. Further down the same list loses "kept", because
    // found homes replace its content.
    EXPECT_EQ(names.Items(), std::vector<std::string>{"kept"});

    const std::string client = dir.Path("instantclient_21_9");
    fs::create_directories(client);
    dir.Write("instantclient_21_9/libclntsh.so.21.1", "");
    dir.Write("oratab", "# comment\n\nDB19:/u01/app/oracle/product/19c:N\n*:/u01/shared:N # all\n");
    // The missing folder is skipped, and the trailing slash must not spoil the name taken from the
    // last folder.
    env.Set("LD_LIBRARY_PATH", "/nowhere:" + client + "/");
    EXPECT_EQ(UOraUtil::GetOracleHome(), "/u01/app/oracle/product/19c");

    env.Set("ORACLE_HOME", "/opt/oracle/home");
    UOraUtil::GetOracleKeyNames(names);
    // The order is the environment, then oratab from top to bottom, then the library path.
    // GetOracleHome gives the first of them.
    EXPECT_EQ(names.Items(), (std::vector<std::string>{"ORACLE_HOME", "DB19", "*", "instantclient_21_9"}));
    EXPECT_EQ(UOraUtil::GetOracleHome(), "/opt/oracle/home");
    EXPECT_EQ(UOraUtil::ReadOracleValue("oracle_home"), "/opt/oracle/home");
    EXPECT_EQ(UOraUtil::ReadOracleValue("TNS_ADMIN"), "");
}

TEST_F(OraUtilTest, TnsNamesFileAndAliases) {
    EXPECT_EQ(UOraUtil::GetTnsNamesFile(), "");
    EXPECT_EQ(Aliases(), std::vector<std::string>{"before"});  // no client: the list stays

    const std::string home = MakeHome("home", "HOMEDB");
    env.Set("ORACLE_HOME", home);
    EXPECT_EQ(UOraUtil::GetTnsNamesFile(), home + "/network/admin/tnsnames.ora");
    EXPECT_EQ(Aliases(), std::vector<std::string>{"HOMEDB"});

    // TNS_ADMIN wins over the home, with or without a trailing separator.
    fs::create_directories(dir.Path("admin"));
    dir.Write("admin/tnsnames.ora", kTnsNames);
    for (const std::string& folder : {dir.Path("admin"), dir.Path("admin") + "/"}) {
        env.Set("TNS_ADMIN", folder);
        EXPECT_EQ(UOraUtil::GetTnsNamesFile(), dir.Path("admin/tnsnames.ora"));
        EXPECT_EQ(Aliases(), (std::vector<std::string>{"ORCL", "SALES.EXAMPLE.COM", "MY-DB"}));
    }

    // A TNS_ADMIN folder without the file falls back to the home; a home without one lists nothing.
    env.Set("TNS_ADMIN", dir.Path("nothing"));
    EXPECT_EQ(Aliases(), std::vector<std::string>{"HOMEDB"});
    fs::remove(home + "/network/admin/tnsnames.ora");
    EXPECT_EQ(UOraUtil::GetTnsNamesFile(), "");
    // Here a home is still known, so the list is cleared. Without a client it stayed as it was.
    EXPECT_TRUE(Aliases().empty());
}

TEST_F(OraUtilTest, SqlLoaderAndNames) {
    const std::string home = MakeHome("full", "X");
    env.Set("ORACLE_HOME", home);
    EXPECT_FALSE(UOraUtil::IsSqlLoaderInstalled());
    fs::create_directories(home + "/bin");
    // An empty file of this name is enough to count as installed.
    dir.Write("full/bin/sqlldr", "");
    EXPECT_TRUE(UOraUtil::IsSqlLoaderInstalled());

    EXPECT_EQ(UOraUtil::JoinPath("", "t.ora"), "t.ora");
    EXPECT_EQ(UOraUtil::JoinPath("/a/", "t.ora"), "/a/t.ora");
    EXPECT_EQ(UOraUtil::JoinPath("/a", "t.ora"), "/a/t.ora");
    // Outer spaces and one pair of enclosing quotes go, and doubled quotes inside become single. A
    // quote within an unquoted name stays, and case is not changed.
    const std::pair<const char*, const char*> names[] = {{"  SCOTT ", "SCOTT"},
                                                         {"\"My \"\"Table\"\"\"", "My \"Table\""},
                                                         {" \"lower\" ", "lower"},
                                                         {"a\"b", "a\"b"}};
    for (const auto& [text, name] : names) EXPECT_EQ(UOraUtil::UnquoteName(text), name) << text;
}

TEST_F(OraUtilTest, DateLanguageSetting) {
    const std::string file = TOracleSettings::ConfigFileName();
    EXPECT_EQ(file, dir.Path("config") + "/Quillmoor/config.ini");
    TOracleSettings::Load();
    EXPECT_EQ(TOracleSettings::NLS_DATE_LANGUAGE(), "");

    dir.Write("config/Quillmoor/config.ini", "[Load]\r\nNLS_DATE_LANGUAGE=GERMAN\r\n");
    TOracleSettings::Load();
    EXPECT_EQ(TOracleSettings::NLS_DATE_LANGUAGE(), "GERMAN");  // the older section

    TOracleSettings::SetNLS_DATE_LANGUAGE("FRENCH");
    TOracleSettings::Save();
    // Emptied in memory, so that FRENCH can only come back from the saved file.
    TOracleSettings::SetNLS_DATE_LANGUAGE("");
    TOracleSettings::Load();
    EXPECT_EQ(TOracleSettings::NLS_DATE_LANGUAGE(), "FRENCH");
    EXPECT_NE(TTempDir::Read(file).find("[Oracle]\r\nNLS_DATE_LANGUAGE=FRENCH"), std::string::npos);
}
