/*
 * Checks the options of an SQL script export: how their fields reach the table structure used by
 * the writer, and how they survive saving, loading, copying and renaming for an item. Each test
 * registers the database classes before it uses a DBType name. CreateWriter comes before
 * ConfigureWriter, which carries the option fields into the shared structure.
 */
#include <gtest/gtest.h>

#include "../foundation/TempDir.h"
#include "database/UQuillmoorClassInit.h"
#include "formats/USqlExportOptions.h"
#include "foundation/UMyIniFile.h"

using namespace qm;

TEST(SqlExportOptions, WriteModeOfTheStatementKind) {
    RegisterDatabaseClasses();
    const struct {
        const char* mode;
        const char* writeMode;
    } cases[] = {{"UPDATE", "Update"},
                 {"Insert", "Insert"},
                 {"upsert", "Upsert"},
                 {"Merge", "Replace"},
                 {"", "Replace"}};
    // The mode is matched without regard to case, so "UPDATE" gives Update. "Merge" and the empty
    // mode match none of the three known kinds and fall back to Replace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TSqlExportOptions options;
        options.DBType = "PostgreSQL";
        options.Schema = "HR";
        options.Table = "EMP";
        options.Mode = c.mode;
        options.UpdateKey = "ID";
        options.CreateWriter();
        options.ConfigureWriter();
        const TTableStruct& s = *options.TableStruct;
        EXPECT_EQ(s.WriteMode, c.writeMode);
        EXPECT_EQ(s.DBType(), "PostgreSQL");
        EXPECT_EQ(s.Schema, "HR");
        EXPECT_EQ(s.TableName, "EMP");
        EXPECT_EQ(s.UpdateKey, "ID");
        // This compares addresses: the statement builder works on the options' own structure, not
        // on a copy, so the structure has to stay alive while the writer uses it.
        EXPECT_EQ(options.SqlWriter()->SqlCreator->GetTableStruct(), options.TableStruct.get());
    }
}

TEST(SqlExportOptions, SavedLoadedCopiedAndNamedPerItem) {
    RegisterDatabaseClasses();
    TTempDir dir;
    const std::string file = dir.Path("s.uld");
    TSqlExportOptions saved;
    saved.DBType = "SQL Server";
    saved.Schema = "dbo";
    saved.Table = "EMP";
    saved.Mode = "Upsert";
    saved.UpdateKey = "ID";
    saved.SaveToFile(file, "Unload");
    const TMyIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Unload", "DestDBType", ""), "SQL Server");
    EXPECT_EQ(ini.ReadString("Unload", "DestUpdateKey", ""), "ID");

    TSqlExportOptions loaded;
    loaded.LoadFromFile(file, "Unload");
    EXPECT_TRUE(loaded.SameAs(saved));
    TSqlExportOptions copy;
    copy.CopyFrom(loaded);
    EXPECT_TRUE(copy.SameAs(saved));
    // Copying must also carry the database type into the copy's own structure, not just into its
    // DBType field.
    EXPECT_EQ(copy.TableStruct->DBType(), "SQL Server");
    // The item's name becomes the table name, which is why the copy stops being the same as the
    // saved options.
    copy.SetItemName("DEPT");
    EXPECT_EQ(copy.Table, "DEPT");
    EXPECT_FALSE(copy.SameAs(saved));
    EXPECT_EQ(copy.GetFileExtension(), "sql");

    // A table name of an older file between quotes: the dialect quotes it again.
    TTempDir other;
    TSqlExportOptions legacy;
    legacy.LoadFromFile(other.Write("s.uld", "[Unload]\r\nDestTable=\"\"MY TABLE\"\"\r\n"), "Unload");
    EXPECT_EQ(legacy.Table, "MY TABLE");
}
