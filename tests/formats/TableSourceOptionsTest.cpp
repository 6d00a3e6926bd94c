/*
 * Checks how TTableSourceOptions turns a schema, a table and a choice of columns into the select
 * statement of an unload. The first tests need no database: they give the options an Oracle helper
 * and look only at the quoted SQL, set directly or loaded from session keys. The fixture tests run
 * on a SQLite table EMP, where PrepareConvert reads the table, matches the chosen names to its
 * columns and sets up the reader. The last test saves the options, loads them again and compares.
 */
#include <gtest/gtest.h>

#include "UnloadTestUtil.h"
#include "database/UBlobUnloadOptions.h"
#include "formats/UTableSourceOptions.h"
#include "foundation/UMyIniFile.h"

using namespace qm;
using namespace qm::test;

namespace {

// A table source without a database, speaking the Oracle dialect.
std::unique_ptr<TTableSourceOptions> OracleTableSource() {
    // The classes must be registered before the helper is created by its kind name. The helper
    // supplies the quoting, so GetSelectSql works without a connection.
    RegisterDatabaseClasses();
    auto options = std::make_unique<TTableSourceOptions>();
    options->DBHelper = TDBObjectFactory::CreateDBHelper("Oracle");
    return options;
}

}  // namespace

TEST(TableSourceOptions, SelectStatementQuotesEveryName) {
    struct Case {
        const char* name;
        TStringList columns;
        const char* schema;
        const char* table;
        const char* sql;
    } cases[] = {
        {"schema and columns", {"ID", "NAME"}, "HR", "EMP", R"(select "ID","NAME" from "HR"."EMP")"},
        {"no schema", {"ID"}, "", "EMP", R"(select "ID" from "EMP")"},
        {"blank schema and padded table", {"ID"}, " ", " EMP ", R"(select "ID" from "EMP")"},
        {"names with quotes and blanks",
         {"A\"B", "first name"},
         "HR",
         "MY TABLE",
         R"(select "A""B","first name" from "HR"."MY TABLE")"},
        {"no columns", {}, "HR", "EMP", R"(select * from "HR"."EMP")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = OracleTableSource();
        options->SetSchemaName(c.schema);
        options->SetTableName(c.table);
        options->SelectedColumnNames = c.columns;
        // Takes the names as they stand; otherwise they would have to be matched to the columns of
        // a table, and there is none here.
        options->NamesGivenAsText = true;
        EXPECT_EQ(options->GetSelectSql(), c.sql);
        // ItemName keeps the table text as given, blanks included: " EMP " stays padded here
        // although the statement says "EMP".
        EXPECT_EQ(options->ItemName, c.table);
    }
}

TEST(TableSourceOptions, OlderKeysOfTableAndColumns) {
    // SelectedColumnNames wins over UnloadFields, and so does SelectedFields, but the latter
    // counts only in an "Unload" section: under "Load" the same keys select ID instead of NAME.
    // Names from UnloadFields, or no names at all, set NamesGivenAsText. UnloadFields is split at
    // the commas without trimming, and empty parts are dropped, so "NAME, ID," gives "NAME" and "
    // ID" with its blank.
    struct Case {
        const char* name;
        const char* section;
        std::vector<std::string> keys;
        const char* sql;
        bool namesAsText;
    } cases[] = {
        {"Schema and Table", "Unload", {"Schema=HR", "Table=EMP"}, R"(select * from "HR"."EMP")", true},
        {"current keys win",
         "Unload",
         {"SourceSchema=HR", "Schema=X", "SourceTable=EMP", "Table=Y"},
         R"(select * from "HR"."EMP")",
         true},
        {"UnloadFields quoted",
         "Unload",
         {"SourceTable=EMP", R"(UnloadFields="ID","NAME")"},
         R"(select "ID","NAME" from "EMP")",
         true},
        {"UnloadFields bare, with an empty part",
         "Unload",
         {"SourceTable=EMP", "UnloadFields=NAME, ID,"},
         R"(select "NAME"," ID" from "EMP")",
         true},
        {"SelectedFields of an unload section",
         "Unload",
         {"SourceTable=EMP", "SelectedFields=NAME", "UnloadFields=ID"},
         R"(select "NAME" from "EMP")",
         false},
        {"SelectedFields only in an unload section",
         "Load",
         {"SourceTable=EMP", "SelectedFields=NAME", "UnloadFields=ID"},
         R"(select "ID" from "EMP")",
         true},
        {"SelectedColumnNames quoted one by one",
         "Unload",
         {"SourceTable=EMP", R"(SelectedColumnNames="ID"|"NAME")", "UnloadFields=X"},
         R"(select "ID","NAME" from "EMP")",
         false},
        {"names given nowhere",
         "Unload",
         {"SourceTable=EMP", "UnloadFields="},
         R"(select * from "EMP")",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        std::string text = std::string("[") + c.section + "]\r\n";
        for (const std::string& key : c.keys) text += key + "\r\n";
        const std::string file = dir.Write("s.uld", text);
        auto options = OracleTableSource();
        options->LoadFromFile(file, c.section);
        // Has to be checked before the flag is forced on below.
        EXPECT_EQ(options->NamesGivenAsText, c.namesAsText);
        // Names without positions take the names as given (the base matches
        // names to columns once the table is read).
        if (!options->NamesGivenAsText) options->NamesGivenAsText = true;
        EXPECT_EQ(options->GetSelectSql(), c.sql);
    }
}

namespace {

class TableSourceTest : public UnloadTest {
protected:
    // The base goes first, as it sets up what Exec runs on.
    void SetUp() override {
        UnloadTest::SetUp();
        Exec("CREATE TABLE EMP (ID INTEGER, NAME VARCHAR(20), HIRED DATE)");
        Exec("INSERT INTO EMP VALUES (1, 'a', '2020-01-02'), (2, 'b', NULL)");
    }
};

}  // namespace

TEST_F(TableSourceTest, NamesGivenAsTextKeepTheirOrderAndFindTheTablesSpelling) {
    const std::string file =
        WriteSession("s.uld", {"[Unload]", "SourceTable=EMP", R"(UnloadFields="name","Id")"});
    TTableSourceOptions options;
    EXPECT_EQ(options.GetSchemaName(), "main");  // the connection's current schema
    options.LoadFromFile(file, "Unload");
    // Loading a session without a schema key clears the current schema, so the statement names the
    // table alone.
    EXPECT_EQ(options.GetSchemaName(), "");
    options.PrepareConvert();
    // The statement keeps the spelling and order of the session, [name],[Id], while TableStruct
    // holds the table's own spelling in that same order: NAME, ID. OriginColumnNames still lists
    // every column in table order.
    EXPECT_EQ(options.DBReader().Sql, "select [name],[Id] from [EMP]");
    EXPECT_EQ(options.DBReader().SourceKind, "Table");
    EXPECT_EQ(options.DBReader().LobOptions, options.LobOptions.get());
    EXPECT_EQ(options.OriginColumnNames, (TStringList{"ID", "NAME", "HIRED"}));
    EXPECT_EQ(options.TableStruct->FieldNames, (TStringList{"NAME", "ID"}));
    EXPECT_EQ(options.TableStruct->TableName, "EMP");
    EXPECT_EQ(options.SampleRows.size(), 2u);
    EXPECT_EQ(options.DataReader(), &options.DBReader());
    EXPECT_EQ(options.ItemName, "EMP");
    EXPECT_EQ(options.GetSourceShortName(), "EMP");
    EXPECT_EQ(options.GetSourceDescription(), "DB: " + db->GetLogon().GetConnectionText() + ", Table: EMP");
    const std::string describe = options.Describe();
    EXPECT_NE(describe.find("Source Field Morvek Type:\r\nNAME=ftString\r\nID=ftInteger\r\n"),
              std::string::npos)
        << describe;
    EXPECT_NE(describe.find("Source Field DB Type:\r\n"), std::string::npos);
}

TEST_F(TableSourceTest, ColumnsChosenByPositionAndAllColumnsWhenNoneIsChosen) {
    TTableSourceOptions options;
    options.SetSchemaName("main");
    options.SetTableName("EMP");
    options.PrepareConvert();
    EXPECT_EQ(options.DBReader().Sql, "select [ID],[NAME],[HIRED] from [main].[EMP]");

    // The list is emptied so that only the two columns added next are selected. Positions count
    // from 0 in table order, so HIRED is 2; the statement follows the order of the AddColumn calls
    // instead.
    options.ClearColumns();
    options.AddColumn(2, "HIRED");
    options.AddColumn(0, "ID");
    options.PrepareConvert();
    EXPECT_EQ(options.DBReader().Sql, "select [HIRED],[ID] from [main].[EMP]");
    EXPECT_EQ(options.TableStruct->FieldNames, (TStringList{"HIRED", "ID"}));
}

TEST_F(TableSourceTest, SavedAndLoadedTheSame) {
    TTableSourceOptions saved;
    saved.SetSchemaName("main");
    saved.SetTableName("EMP");
    // Set through SchemaChoice here and read back through TableChoice below, so both have to show
    // the same setting after a load.
    saved.SchemaChoice->ShowViews = true;
    saved.AddColumn(1, "NAME");
    // A cast to a reference throws if LobOptions holds another type. lob refers to the options
    // inside saved, so the change near the end alters saved and must make the comparison fail.
    auto& lob = dynamic_cast<TBlobUnloadOptions&>(*saved.LobOptions);
    lob.ToSeparateFile = true;
    lob.FolderRoot = "/tmp/lobs";
    lob.FolderFileCount = 500;
    const std::string file = dir.Path("s.uld");
    saved.SaveToFile(file, "Unload");
    // The "?" default tells a key that was not written from one written empty.
    TMyIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Unload", "SourceSchema", "?"), "main");
    EXPECT_EQ(ini.ReadString("Unload", "ShowViews", "?"), "1");
    EXPECT_EQ(ini.ReadString("Unload", "SourceTable", "?"), "EMP");
    EXPECT_EQ(ini.ReadString("Unload", "FolderFileCount", "?"), "500");

    TTableSourceOptions loaded;
    EXPECT_FALSE(loaded.SameAs(saved));
    loaded.LoadFromFile(file, "Unload");
    EXPECT_TRUE(loaded.SameAs(saved));
    EXPECT_TRUE(loaded.TableChoice->ShowViews);
    EXPECT_EQ(loaded.TableChoice->Schema, "main");
    lob.FolderFileCount = 1000;
    EXPECT_FALSE(loaded.SameAs(saved));
}
