/*
 * Tests the Oracle and SQLite table creators, from cleaning and checking names to the exact text
 * of the statements, and runs that text on a real SQLite file. A test describes a table in a
 * TTableInfo, binds it by pointer with SetTableInfo, calls BuildSql and only then reads the
 * statements. BuildSql also writes back into the description, so some tests look at the TTableInfo
 * again afterwards. The configured default type is static state shared by the tests, and the
 * fixture resets it around each of them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../foundation/TempDir.h"
#include "TestUtil.h"
#include "database/UDBObjectFactory.h"
#include "database/UOracleTableCreator.h"
#include "database/UQuillmoorClassInit.h"
#include "database/USqliteTableCreator.h"
#include "foundation/UDBImportSettings.h"

using namespace qm;

namespace {

// Creators read the configured default type when they are made.
class TableCreatorTest : public ::testing::Test {
protected:
    // The factory finds creators by class name, so the classes must be registered before a test
    // calls CreateTableCreator.
    void SetUp() override {
        RegisterDatabaseClasses();
        TDBImportSettings::SetDefaultFieldType("");
    }
    // Runs even when an assertion has ended the test early, so the "varchar2(100)" set by one test
    // does not reach the next.
    void TearDown() override { TDBImportSettings::SetDefaultFieldType(""); }
};

// A column of a hand-made description: name, type, not null, key, default.
void AddColumn(TTableInfo& info, const std::string& name, const std::string& type, bool notNull = false,
               bool key = false, const std::string& defaultValue = "") {
    // ColumnNames carries the order of the columns; the other properties are looked up by name.
    // Adding one name twice therefore gives two columns that share a type, flags and default.
    info.ColumnNames.Add(name);
    info.ColumnTypes.SetValue(name, type);
    // Flags are kept as text, "-1" for yes and "0" for no, and the checks below compare with the
    // same strings.
    info.NotNull.SetValue(name, notNull ? "-1" : "0");
    info.PrimaryKey.SetValue(name, key ? "-1" : "0");
    info.AutoIncrement.SetValue(name, "0");
    // The default is plain text without SQL quotes. The creator decides from the column type
    // whether to quote it: N/A becomes 'N/A', while 7 in a number(1) column stays bare.
    info.DefaultValues.SetValue(name, defaultValue);
}

// The columns are one comma-separated string; a blank after a comma is dropped, so "QTY, TEXT"
// gives ("QTY","TEXT").
void AddIndex(TTableInfo& info, const std::string& name, const std::string& columns, bool unique) {
    info.IndexColumns.SetValue(name, columns);
    info.IndexTypes.SetValue(name, unique ? "UNIQUE" : "NON_UNIQUE");
}

}  // namespace

TEST_F(TableCreatorTest, CleansNamesForTheKind) {
    const TOracleTableCreator oracle;
    const TSqliteTableCreator sqlite;
    // 40 characters: Oracle names are cut to the first 30, SQLite names keep their full length.
    const std::string forty = "abcdefghij_abcdefghij_abcdefghij_abcdefg";
    // Oracle names are folded to upper case and SQLite names keep their case. An ASCII bracket at
    // the end leaves no underscore, as in ORDER_DATE_UTC, but the full-width ones (U+FF08 and
    // U+FF09) each leave one, hence the underscore that ends X_Y_.
    struct Case {
        // A reference, so one table of cases can hold both kinds of creator; the objects above
        // outlive it.
        const TTableCreator& creator;
        std::string name;
        std::string field;
        std::string table;
    } cases[] = {
        {oracle, "Order Date (UTC)", "ORDER_DATE_UTC", "ORDER_DATE_UTC"},
        {oracle, forty, "ABCDEFGHIJ_ABCDEFGHIJ_ABCDEFGH", "ABCDEFGHIJ_ABCDEFGHIJ_ABCDEFGH"},
        // Dotted paths of XML and JSON sources lose their container parts;
        // table names keep every part.
        {oracle, "items.item.price", "ITEM_PRICE", "ITEMS_ITEM_PRICE"},
        {oracle, "book-list.list.title", "BOOK_LIST_TITLE", "BOOK_LIST_LIST_TITLE"},
        {oracle, "  \"[Qty]\"#$'  ", "QTY", "QTY"},
        {oracle, "a|b/c,d;e:f-g+h\ti<br>j", "A_B_C_D_E_F_G_H_I_J", "A_B_C_D_E_F_G_H_I_J"},
        {oracle, "x\xEF\xBC\x88y\xEF\xBC\x89", "X_Y_", "X_Y_"},
        {sqlite, "Order Date (UTC)", "Order_Date_UTC", "Order_Date_UTC"},
        {sqlite, forty, forty, forty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.creator.CleanFieldName(c.name), c.field) << c.name;
        EXPECT_EQ(c.creator.CleanTableName(c.name), c.table) << c.name;
    }
}

TEST_F(TableCreatorTest, ChecksNamesAsTyped) {
    const TOracleTableCreator oracle;
    // One character over the limit. These checks report a problem in the name and do not repair
    // it; an empty result means the name is accepted.
    const std::string long31(31, 'A');
    EXPECT_EQ(oracle.CheckTableName(long31), "Table Name length can not > 30.");
    EXPECT_EQ(oracle.CheckFieldName(long31), "Field Name length can not > 30.");
    EXPECT_EQ(oracle.CheckIndexName(long31), "Index Name length can not > 30.");
    // The limit is inclusive: exactly 30 characters pass.
    EXPECT_EQ(oracle.CheckFieldName(std::string(30, 'A')), "");
    // Removed characters are listed before separators, each with a blank.
    EXPECT_EQ(oracle.CheckFieldName("a b#"), "Field Name can not contain char \" #    \".");
    // The list starts and ends with a blank, and each entry is a character followed by a blank: "
    // " + ". " + " " gives " .  ". In the case above the blank is an entry itself, so four blanks
    // follow the #.
    EXPECT_EQ(oracle.CheckTableName("t.x"), "Table Name can not contain char \" .  \".");
    EXPECT_EQ(oracle.CheckIndexName("ix(1)"), "Index Name can not contain char \" ( )  \".");
    // Quotes and brackets are not looked for.
    EXPECT_EQ(oracle.CheckFieldName("\"[x]\""), "");
}

TEST_F(TableCreatorTest, OracleStatementsWithKeyDefaultsAndIndexes) {
    TOracleTableCreator creator;
    TTableInfo info("", "ORDERS");
    // Added as nullable, like CODE; the "not null" in the expected text comes from being part of
    // the key.
    AddColumn(info, "ID", "number", false, true);
    AddColumn(info, "CODE", "varchar2(10)", false, true);
    AddColumn(info, "NOTE", "varchar2(255)", true, false, "N/A");
    // "True" becomes 1 in a numeric column. FLAG is nullable here too and turns "not null" through
    // the unique index UQ.
    AddColumn(info, "FLAG", "number(1)", false, false, "True");
    // Date and timestamp columns do not keep the given text: this one gets sysdate, and the "x" of
    // TS becomes CURRENT_TIMESTAMP.
    AddColumn(info, "CREATED", "date", false, false, "2000-01-01");
    AddColumn(info, "TS", "timestamp(6)", false, false, "x");
    AddColumn(info, "QTY", "number(1)", false, false, "7");
    // A numeric column takes its default bare only when the text is a number. This text is not, so
    // it becomes one quoted literal and cannot end the statement.
    AddColumn(info, "TEXT", "number(1)", false, false, "1) ; drop table x --");
    // With no type given the column gets the creator's default type, nvarchar2(255), and the quote
    // in the text is doubled.
    AddColumn(info, "QUOTE", "", false, false, "it's");
    AddIndex(info, "IX", "NOTE", false);
    AddIndex(info, "IX_ID", "CODE,NOTE", false);  // covered by the key: no statement
    AddIndex(info, "UQ", "FLAG", true);
    AddIndex(info, "IX_ORDERS", "QTY, TEXT", false);
    // The creator works on info itself, so info must outlive the calls below. FLAG is already "not
    // null" in the create statement, so BuildSql has to mark the columns before it writes their
    // lines.
    creator.SetTableInfo(&info);
    creator.BuildSql();

    EXPECT_EQ(creator.GetCreateSql(),
              "create table \"ORDERS\" (\r\n"
              "\"ID\" number not null ,\r\n"
              "\"CODE\" varchar2(10) not null ,\r\n"
              "\"NOTE\" varchar2(255) DEFAULT 'N/A'  not null ,\r\n"
              "\"FLAG\" number(1) DEFAULT 1  not null ,\r\n"
              "\"CREATED\" date DEFAULT sysdate ,\r\n"
              "\"TS\" timestamp(6) DEFAULT CURRENT_TIMESTAMP ,\r\n"
              "\"QTY\" number(1) DEFAULT 7 ,\r\n"
              "\"TEXT\" number(1) DEFAULT '1) ; drop table x --' ,\r\n"
              "\"QUOTE\" nvarchar2(255) DEFAULT 'it''s' ,\r\n"
              "CONSTRAINT \"pk_ORDERS\" PRIMARY KEY(\"ID\",\"CODE\")\r\n"
              ")");
    // IX gets the table's name; the index already named so meets it and
    // takes a counter.
    EXPECT_EQ(creator.GetIndexSqls(),
              (TStringList{"create index \"IX_ORDERS\" on \"ORDERS\" (\"NOTE\")",
                           "create unique index \"UQ_ORDERS\" on \"ORDERS\" (\"FLAG\")",
                           "create index \"IX_ORD_2\" on \"ORDERS\" (\"QTY\",\"TEXT\")"}));
    // Every statement ends with ";\r\n", the last one included, and the table comes first because
    // the indexes need it.
    EXPECT_EQ(creator.GetSqlText(), creator.GetCreateSql() + ";\r\n" + creator.GetIndexSqls()[0] + ";\r\n" +
                                        creator.GetIndexSqls()[1] + ";\r\n" + creator.GetIndexSqls()[2] +
                                        ";\r\n");
    // Key and unique columns are marked; the user's own choices stay.
    EXPECT_EQ(info.NotNull.Values("ID"), "-1");
    EXPECT_EQ(info.NotNull.Values("FLAG"), "-1");
    EXPECT_EQ(info.NotNull.Values("NOTE"), "-1");
    // QTY is only in a non-unique index, which leaves its columns nullable.
    EXPECT_EQ(info.NotNull.Values("QTY"), "0");
}

TEST_F(TableCreatorTest, EveryNameIsQuotedAndKeptApart) {
    TOracleTableCreator creator;
    // The schema is quoted apart from the table, as "HR"."my-odd table", in the create statement
    // and after "on" in the index.
    TTableInfo info("HR", "my-odd table");
    // Two equal names already at the limit: the second is cut to 28 characters before "_2" is
    // added, so it again has 30.
    const std::string same30(30, 'C');
    AddColumn(info, "we\"ird", "number");
    AddColumn(info, same30, "number");
    AddColumn(info, same30, "number");
    AddColumn(info, "id", "number", false, true);
    // Generated names are cleaned in two ways. The index name keeps the hyphen of the table,
    // ix_ab_my-oddtable, while the key constraint turns it into an underscore, pk_my_oddtable.
    AddIndex(info, "ix.a b", "we\"ird", false);
    creator.SetTableInfo(&info);
    creator.BuildSql();
    EXPECT_EQ(creator.GetColumnNames(), (TStringList{"we\"ird", same30, std::string(28, 'C') + "_2", "id"}));
    EXPECT_EQ(creator.GetCreateSql(),
              "create table \"HR\".\"my-odd table\" (\r\n"
              "\"we\"\"ird\" number,\r\n\"" +
                  same30 + "\" number,\r\n\"" + std::string(28, 'C') +
                  "_2\" number,\r\n"
                  "\"id\" number not null ,\r\n"
                  "CONSTRAINT \"pk_my_oddtable\" PRIMARY KEY(\"id\")\r\n"
                  ")");
    EXPECT_EQ(creator.GetIndexSqls(),
              (TStringList{"create index \"ix_ab_my-oddtable\" on \"HR\".\"my-odd table\" (\"we\"\"ird\")"}));

    // Without a key the last comma goes.
    TTableInfo plain("", "T");
    AddColumn(plain, "A", "number");
    creator.SetTableInfo(&plain);
    creator.BuildSql();
    EXPECT_EQ(creator.GetCreateSql(), "create table \"T\" (\r\n\"A\" number\r\n)");
    // The index of the table before is gone: BuildSql starts its lists afresh for the newly bound
    // description.
    EXPECT_TRUE(creator.GetIndexSqls().Empty());
}

TEST_F(TableCreatorTest, TypeListsAndTheConfiguredDefaultType) {
    const TOracleTableCreator oracle;
    EXPECT_EQ(oracle.GetDefaultType(), "nvarchar2(255)");
    EXPECT_EQ(oracle.GetTypeModes(), (TStringList{"nvarchar2(255)", "clob"}));
    EXPECT_EQ(oracle.GetTypeChoices().Count(), 16u);
    EXPECT_TRUE(oracle.GetLobTypes().Contains("LONG RAW"));
    const TSqliteTableCreator sqlite;
    EXPECT_EQ(sqlite.GetDefaultType(), "varchar(255)");
    EXPECT_EQ(sqlite.GetTypeModes(), (TStringList{"varchar(255)", "clob"}));
    EXPECT_TRUE(sqlite.GetTypeChoices().Contains("integer"));

    TDBImportSettings::SetDefaultFieldType("varchar2(100)");
    const TOracleTableCreator configured;
    // Only the default type follows the setting; the type modes keep the built-in pair.
    EXPECT_EQ(configured.GetDefaultType(), "varchar2(100)");
    EXPECT_EQ(configured.GetTypeModes(), (TStringList{"nvarchar2(255)", "clob"}));
}

TEST_F(TableCreatorTest, CreatedByKindName) {
    EXPECT_STREQ(TDBObjectFactory::CreateTableCreator("Oracle")->ClassName(), "TOracleTableCreator");
    EXPECT_STREQ(TDBObjectFactory::CreateTableCreator("SQLite")->ClassName(), "TSqliteTableCreator");
    // The message shows the name looked up for a kind: the kind is put into both the unit and the
    // class part.
    EXPECT_EQ(MessageOf([] { TDBObjectFactory::CreateTableCreator("Mysql"); }),
              "Can not find class type: UMysqlTableCreator.TMysqlTableCreator");
    // Building statements needs no executor, as the tests above show; only running them does.
    TOracleTableCreator unbound;
    EXPECT_EQ(MessageOf([&] { unbound.ExecuteSql("select 1 from dual"); }),
              "No SQL executor is set for creating the table");
}

TEST_F(TableCreatorTest, SqliteTableIsCreatedWithItsIndexes) {
    // Locals are destroyed in reverse order, so the creator goes first, then db, whose executor it
    // points to, and the directory last.
    TTempDir dir;
    TDBObjectFactory db("Sqlite");
    db.GetConnection().Database = dir.Path("create.db");
    const std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator("Sqlite");
    creator->SetSqlExecutor(&db.GetSqlExecutor());

    // The table name has a blank and three columns are SQL keywords, so SQLite could not parse the
    // script if a name were left unquoted.
    TTableInfo info("", "order items");
    AddColumn(info, "id", "integer", false, true);
    AddColumn(info, "order", "varchar(20)", true);
    AddColumn(info, "select", "integer", false, false, "0");
    AddColumn(info, "when", "datetime", false, false, "now");
    AddColumn(info, "flag", "boolean", false, false, "True");
    AddColumn(info, "note", "text", false, false, "it's");
    AddIndex(info, "ix", "order,select", false);
    AddIndex(info, "uq", "note", true);
    creator->SetTableInfo(&info);
    creator->BuildSql();
    // The whole script runs in one call. ASSERT stops the test here, since the checks below read
    // this table.
    ASSERT_TRUE(creator->ExecuteSql(creator->GetSqlText()));

    // Another table's index of the same name does not collide.
    TTableInfo other("", "other");
    AddColumn(other, "a", "integer");
    // SQLite keeps index names in one space for the whole database, so the table's name is added:
    // ix_other here, ix_orderitems above.
    AddIndex(other, "ix", "a", false);
    creator->SetTableInfo(&other);
    creator->BuildSql();
    ASSERT_TRUE(creator->ExecuteSql(creator->GetSqlText()));

    // Read back through the dictionary, so these checks cover what SQLite stored and not just the
    // text sent.
    const TTableInfo read = db.GetDictionary().GetTableInfo("", "order items");
    EXPECT_EQ(read.ColumnNames, (TStringList{"id", "order", "select", "when", "flag", "note"}));
    EXPECT_EQ(read.ColumnTypes.Values("order"), "varchar(20)");
    EXPECT_EQ(read.NotNull.Values("order"), "-1");
    EXPECT_EQ(read.NotNull.Values("note"), "-1");  // a single-column unique index
    EXPECT_EQ(read.NotNull.Values("select"), "0");
    EXPECT_EQ(read.PrimaryKey.Values("id"), "-1");
    // Defaults come back as SQL text, with the quotes around them and the inner quote still
    // doubled.
    EXPECT_EQ(read.DefaultValues.Values("note"), "'it''s'");
    EXPECT_EQ(read.DefaultValues.Values("when"), "CURRENT_TIMESTAMP");
    EXPECT_EQ(read.DefaultValues.Values("flag"), "1");
    EXPECT_EQ(read.IndexColumns.Values("ix_orderitems"), "order,select");
    EXPECT_EQ(read.IndexTypes.Values("uq_orderitems"), "UNIQUE");
    EXPECT_EQ(db.GetDictionary().GetTableInfo("", "other").IndexColumns.Values("ix_other"), "a");

    // A failing statement raises the database's message.
    creator->SetTableInfo(&other);
    // The creator still holds the script of the last BuildSql, so "other" is created a second
    // time.
    EXPECT_NE(MessageOf([&] { creator->ExecuteSql(creator->GetSqlText()); }).find("already exists"),
              std::string::npos);
}
