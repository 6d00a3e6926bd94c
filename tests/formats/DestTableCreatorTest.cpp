/*
 * Creates tables from the description of a source and checks what the database then reports about
 * them. The fixture replaces the create-table dialog with a callback that runs the proposed SQL at
 * once and keeps its text. One test starts from a CSV file and goes on to load that file into the
 * new table through the program; the other copies an existing table with its key, default and
 * index. The dialog hook and the two global database pointers outlive a test, so they are set
 * before each one and cleared after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "RunQuillmoor.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "formats/UDestTableCreator.h"
#include "formats/UTableSourceOptions.h"
#include "formats/UTxtSourceOptions.h"
#include "foundation/UDBImportSettings.h"
#include "services/dac/UUniQuery.h"

using namespace qm;

namespace {

// The rows of a query, "|" between values, "\n" after each row.
std::string Rows(TUniConnection& connection, const std::string& sql) {
    TUniQuery query;
    query.SetConnection(&connection);
    query.SetSQL(sql);
    query.Open();
    std::string text;
    for (; !query.Eof(); query.Next()) {
        for (std::size_t i = 0; i < query.FieldCount(); ++i)
            text += (i ? "|" : "") + query.Fields(i).AsString();
        text += "\n";
    }
    return text;
}

// One SQLite database is source and target; the dialog is confirmed as it
// comes, and the SQL it ran is kept.
class DestTableCreatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDatabaseClasses();
        // This setting is static and would otherwise carry over from whatever ran earlier, so each
        // test starts from the same value.
        TDBImportSettings::SetDefaultFieldType("");
        db = std::make_unique<TDBObjectFactory>("Sqlite");
        db->GetConnection().Database = dir.Path("target.db");
        // Both globals only borrow the object; the fixture's db owns it.
        SourceDBObject = TargetDBObject = db.get();
        TCreateTableCommand::SetShowDialog([this](TCreateTableDlgModel& model) {
            // A failed assertion leaves just this callback, not the test, so no SQL is run and sql
            // stays empty for the checks that follow.
            ASSERT_FALSE(model.Validate());
            sql = model.BuildSqlText();
            model.ExecuteSql(sql);
        });
    }
    void TearDown() override {
        // The callback holds a pointer to this fixture and the globals point into db, so all three
        // are cleared before db is released.
        TCreateTableCommand::SetShowDialog(nullptr);
        SourceDBObject = TargetDBObject = nullptr;
        db.reset();
    }

    // Declared ahead of db and so destroyed after it, since the database file lies in this
    // directory.
    TTempDir dir;
    std::unique_ptr<TDBObjectFactory> db;
    std::string sql;
};

}  // namespace

TEST_F(DestTableCreatorTest, TableProposedFromACsvFileIsCreated) {
    const std::string csv = dir.Write("orders.csv",
                                      "id,Order Date,unit.price,order,Customer Name\r\n"
                                      "1,2024-01-05,12.50,A-100,Anna Berg\r\n"
                                      "2,2024-02-11,7.25,B-200,\"Bo, Jr.\"\r\n"
                                      "3,2024-03-30,100,C-300,Cleo\r\n");
    TTxtSourceOptions source;
    source.SetSourceFile(csv);
    // The parse options are in place before Refresh, so that the source is described with the
    // right delimiter, quote and header.
    source.ParseOptions->Delimiter = U',';
    source.ParseOptions->QuoteChar = U'"';
    source.ParseOptions->Header = true;
    source.Refresh();

    TDestTableCreator creator;
    creator.SetSourceOptions(&source);
    ASSERT_TRUE(creator.CreateTable());
    EXPECT_EQ(creator.GetTableName(), "orders");
    // Blanks and dots in the header become underscores, so unit.price is created as unit_price.
    // The types follow the values: 12.50, 7.25 and 100 together give double, while A-100 gives
    // varchar(255). The brackets let order, a reserved word in SQL, serve as a column name.
    EXPECT_EQ(sql,
              "create table [orders] (\r\n"
              "[id] integer,\r\n"
              "[Order_Date] datetime,\r\n"
              "[unit_price] double,\r\n"
              "[order] varchar(255),\r\n"
              "[Customer_Name] varchar(255)\r\n"
              ");\r\n");
    EXPECT_EQ(db->GetDictionary().GetDBFieldTypes("", "orders"),
              (TStringList{"id=integer", "Order_Date=datetime", "unit_price=double", "order=varchar(255)",
                           "Customer_Name=varchar(255)"}));

    // A session loads the file into the new table, every row in place.
    db->GetConnection().Disconnect();
    const std::string session =
        dir.Write("orders.ldr",
                  "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\n"
                  "SourceFile=" +
                      csv +
                      "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\n"
                      "SourceQuotedBy=\"\r\nSourceHeader=-1\r\nDestTable=orders\r\n"
                      "LoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
                      dir.Path("target.db") + "\r\n");
    const std::string log = dir.Path("run.log");
    EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 0) << TTempDir::Read(log);
    // Only the first ten characters of the date are compared, so a time part in the stored value
    // would not matter. The price 12.50 comes back as 12.5 because the column holds numbers, not
    // text.
    EXPECT_EQ(Rows(db->GetConnection(),
                   "select id, substr(Order_Date, 1, 10), unit_price, [order], Customer_Name from orders "
                   "order by id"),
              "1|2024-01-05|12.5|A-100|Anna Berg\n"
              "2|2024-02-11|7.25|B-200|Bo, Jr.\n"
              "3|2024-03-30|100|C-300|Cleo\n");
}

TEST_F(DestTableCreatorTest, TableSourceHandsOverItsWholeDescription) {
    ASSERT_TRUE(db->GetSqlExecutor().Execute(
        "CREATE TABLE emp (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL DEFAULT 'none', "
        "notes TEXT);\nCREATE INDEX emp_name ON emp(name);\n"));
    TTableSourceOptions source;
    source.SetTableName("emp");
    // The new table is named after the item, not after the table it is read from: "emp copy"
    // becomes emp_copy, which keeps it apart from emp in the shared database.
    source.ItemName = "emp copy";
    TDestTableCreator creator;
    creator.SetSourceOptions(&source);
    ASSERT_TRUE(creator.CreateTable());
    EXPECT_EQ(creator.GetTableName(), "emp_copy");

    const TTableInfo copy = db->GetDictionary().GetTableInfo("", "emp_copy");
    EXPECT_EQ(copy.ColumnTypes, (TStringList{"id=integer", "name=varchar(40)", "notes=text"}));
    // Flags in these lists are stored as "-1" for true, here and in the primary key. The default
    // keeps its quotes because it is held as an SQL expression.
    EXPECT_EQ(copy.NotNull.Values("name"), "-1");
    EXPECT_EQ(copy.DefaultValues.Values("name"), "'none'");
    EXPECT_EQ(copy.PrimaryKey, (TStringList{"id=-1"}));
    // The copy's index gets its own name beside the source table's.
    EXPECT_EQ(copy.IndexColumns.Values("emp_name_emp_copy"), "name");

    // Closing the dialog without creating answers false.
    TCreateTableCommand::SetShowDialog([](TCreateTableDlgModel&) {});
    EXPECT_FALSE(creator.CreateTable());
}
