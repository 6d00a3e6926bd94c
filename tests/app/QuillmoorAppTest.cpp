/*
 * Builds the application object from several command lines and checks which database kind it
 * settles on and how widely its single database object is shared. Session files, logon parameters
 * and config.ini each supply the kind in some case, so the files are written before the object is
 * created. The object fills process-wide globals while it lives and clears them when it is
 * destroyed, so the cases run one after another.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../database/TestUtil.h"
#include "../foundation/TempDir.h"
#include "app/UQuillmoor.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UQuillmoorClassInit.h"
#include "foundation/UDBImportSettings.h"
#include "services/dac/oracle/UOciApi.h"

using namespace qm;

TEST(QuillmoorApp, OneSharedDBObjectOfTheLogonsKind) {
    RegisterDatabaseClasses();
    TTempDir dir;
    const std::string withTarget = dir.Write("t.ldr", "[Load]\r\n[TargetDB]\r\nDBType=Sqlite\r\n");
    const std::string withSource = dir.Write("s.ldr", "[Load]\r\n[SourceDB]\r\nDBType=sqlite\r\n");
    const std::string database = "database=" + dir.Path("q.db");
    // One command line and the exact spelling of the kind expected from it; the lower-case
    // "sqlite" and "oracle" in the files must come out as "Sqlite" and "Oracle".
    struct Case {
        std::vector<std::string> params;
        const char* kind;
    };
    // Without parameters (the window) the kind comes from config.ini.
    std::ofstream(TDBImportSettings::ConfigFileName(), std::ios::binary) << "[Database]\r\nDBType=oracle\r\n";
    const Case cases[] = {
        {{}, "Oracle"},
        {{"session=" + withTarget}, "Sqlite"},
        {{"session=" + withSource, "logfile=x.log"}, "Sqlite"},
        // Logon parameters win over the session file's sections.
        {{"session=" + withTarget, "database=ORCL"}, "Oracle"},
        {{database, "dbtype=Sqlite"}, "Sqlite"},
    };
    // No application exists yet, so asking for the instance must throw; MessageOf turns the
    // exception into its text.
    EXPECT_EQ(MessageOf([] { TDBTransferApp::GetInstance(); }), "TDBTransferApp not create.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The application is destroyed at the end of each pass, before the next case creates its
        // own.
        auto app = TConvertApp::Create<TQuillmoor>("/opt/q/quillmoor", c.params);
        EXPECT_EQ(&TDBTransferApp::GetInstance(), app.get());
        EXPECT_EQ(app->SourceDBKind, c.kind);
        EXPECT_EQ(app->SourceDB->GetDBType(), c.kind);
        // Source and target are one object here, so the globals, both factories and both logon
        // options must lead to the same addresses, not to equal copies.
        EXPECT_EQ(app->TargetDB, app->SourceDB.get());
        EXPECT_EQ(SourceDBObject, app->SourceDB.get());
        EXPECT_EQ(TargetDBObject, app->SourceDB.get());
        EXPECT_EQ(SourceConvertObjectFactory->GetConnection(), &app->SourceDB->GetConnection());
        EXPECT_EQ(TargetConvertObjectFactory->GetConnection(), &app->SourceDB->GetConnection());
        EXPECT_EQ(app->GetSourceLogonOption(), app->GetTargetLogonOption());
        // Without an open connection no version lines.
        EXPECT_EQ(app->GetSystemInfo(), app->TApp::GetSystemInfo());
        // Only the last case names a database file that can really be opened, so it alone logs in
        // and gets the version lines.
        if (c.params.size() == 2 && c.params[0] == database) {
            TStringList params;
            for (const std::string& p : c.params) params.Add(p);
            ASSERT_TRUE(app->SourceDB->GetLogon().LoginByCmd(params));
            const std::string info = app->GetSystemInfo();
            const std::string version = app->SourceDB->GetConnection().ServerVersion();
            EXPECT_EQ(info, app->TApp::GetSystemInfo() + "\r\nSource DB Version: " + version +
                                "\r\nDest DB Version: " + version);
        }
    }
    // The last application is gone by now, and the globals must not be left pointing into it.
    EXPECT_EQ(SourceDBObject, nullptr);
    EXPECT_EQ(TargetConvertObjectFactory, nullptr);
    std::ofstream(TDBImportSettings::ConfigFileName(), std::ios::binary) << "[Database]\r\nDBType=Sqlite\r\n";
    EXPECT_EQ(TQuillmoor::WindowDBKind(), "Sqlite");
    // Without the setting: Oracle only where its client library loads.
    std::ofstream(TDBImportSettings::ConfigFileName(), std::ios::binary) << "[Database]\r\n";
    // The expected kind depends on the machine: "(no exception)" from MessageOf means the Oracle
    // client loaded.
    const bool client = MessageOf([] { oci::Api(); }) == "(no exception)";
    EXPECT_EQ(TQuillmoor::WindowDBKind(), client ? "Oracle" : "Sqlite");
    EXPECT_EQ(MessageOf([] { TDBTransferApp::GetInstance(); }), "TDBTransferApp not create.");
}
