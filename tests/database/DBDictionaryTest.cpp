/*
 * Builds a small SQLite database for each fixture test and compares what the dictionary reads from
 * it, such as names, types, keys and indexes, with the statements that made it. The same DB object
 * then fills a table model, which turns column types into field types. The Oracle tests need no
 * server: they look at the catalog statements, their bound values and the type text. The last test
 * lets the SQLite connection play a DB2 one for the version check.
 */
#include <gtest/gtest.h>

#include <string>

#include "../foundation/TempDir.h"
#include "TestUtil.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTableStruct.h"
#include "database/UOracleDBDictionary.h"
#include "database/UQuillmoorClassInit.h"
#include "services/dac/UUniConnection.h"

using namespace qm;

namespace {

// A Sqlite DB object on a database file built for the test.
class SqliteDictionaryTest : public ::testing::Test {
protected:
    // Registration comes before the factory is made by its kind name, and the file path before the
    // first statement, as nothing here opens the connection by hand. A failed ASSERT in SetUp
    // keeps the test body from running on a half-built database.
    void SetUp() override {
        RegisterDatabaseClasses();
        db = std::make_unique<TDBObjectFactory>("Sqlite");
        db->GetConnection().Database = dir.Path("test.db");
        // The DB object's script executor runs on the dictionary's connection.
        ASSERT_TRUE(db->GetSqlExecutor().Execute(
            "CREATE TABLE emp (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, "
            "salary DECIMAL(10,2), hired DATE DEFAULT '2000-01-01', notes TEXT, photo BLOB, "
            "dept INTEGER, code CHAR(3));\n"
            "CREATE UNIQUE INDEX emp_code ON emp(code);\n"
            "CREATE INDEX emp_dept_name ON emp(dept, name);\n"
            "CREATE TABLE pair (a INTEGER, b INTEGER, PRIMARY KEY (a, b));\n"
            "CREATE TABLE \"odd ]name\" (\"x y\" VARCHAR(5));\n"
            "CREATE VIEW emp_view AS SELECT id, name FROM emp;\n"));
    }
    void TearDown() override { db.reset(); }
    TDBDictionary& Dictionary() { return db->GetDictionary(); }

    // Declared before db and so destroyed after it: the database is released while its folder
    // object still exists.
    TTempDir dir;
    std::unique_ptr<TDBObjectFactory> db;
};

}  // namespace

TEST_F(SqliteDictionaryTest, TableInfo) {
    const TTableInfo info = Dictionary().GetTableInfo("", "emp");
    EXPECT_EQ(info.TableName, "emp");
    EXPECT_EQ(info.ColumnNames,
              (TStringList{"id", "name", "salary", "hired", "notes", "photo", "dept", "code"}));
    EXPECT_EQ(info.ColumnTypes,
              (TStringList{"id=integer", "name=varchar(40)", "salary=decimal(10,2)", "hired=date",
                           "notes=text", "photo=blob", "dept=integer", "code=char(3)"}));
    // Flags are stored as text: -1 for true, 0 for false.
    EXPECT_EQ(info.NotNull.Values("id"), "-1");
    EXPECT_EQ(info.NotNull.Values("name"), "-1");
    EXPECT_EQ(info.NotNull.Values("salary"), "0");
    EXPECT_EQ(info.PrimaryKey, (TStringList{"id=-1"}));
    EXPECT_EQ(info.DefaultValues, (TStringList{"hired='2000-01-01'"}));
    EXPECT_EQ(info.IndexColumns.Values("emp_code"), "code");
    // Columns follow the order in the index, dept then name, not the order in the table.
    EXPECT_EQ(info.IndexColumns.Values("emp_dept_name"), "dept,name");
    EXPECT_EQ(info.IndexTypes.Values("emp_code"), "UNIQUE");
    EXPECT_EQ(info.IndexTypes.Values("emp_dept_name"), "NON_UNIQUE");
    // Flag finds names in any letter case, and a name that is not listed counts as false.
    EXPECT_TRUE(TTableInfo::Flag(info.PrimaryKey, "ID"));
    EXPECT_FALSE(TTableInfo::Flag(info.PrimaryKey, "name"));

    const TTableInfo pair = Dictionary().GetTableInfo("main", "pair");
    EXPECT_EQ(pair.PrimaryKey, (TStringList{"a=-1", "b=-1"}));
    // The primary key id is not reported, only the column with a unique index of its own.
    EXPECT_EQ(Dictionary().GetUniqueColumns("", "emp"), (TStringList{"code"}));
    EXPECT_TRUE(Dictionary().GetUniqueColumns("", "pair").Empty());  // a two-column key
}

TEST_F(SqliteDictionaryTest, ObjectsAndNames) {
    TDBDictionary& d = Dictionary();
    // Sorted by name, as pair was created before the odd one, and without the view.
    EXPECT_EQ(d.GetTables(""), (TStringList{"emp", "odd ]name", "pair"}));
    EXPECT_EQ(d.GetViews(""), (TStringList{"emp_view"}));
    EXPECT_TRUE(d.GetSchemas().Contains("main"));
    EXPECT_EQ(d.GetCurrentSchema(), "main");
    EXPECT_FALSE(d.SupportsSchemas());
    EXPECT_EQ(d.GetFieldNames("", "emp_view"), (TStringList{"id", "name"}));
    EXPECT_EQ(d.GetFieldNames("", "odd ]name"), (TStringList{"x y"}));
    EXPECT_EQ(d.GetDBFieldTypes("", "odd ]name"), (TStringList{"x y=varchar(5)"}));
    EXPECT_EQ(d.GetSelectAllSql("", "emp"), "select * from [emp]");
    EXPECT_EQ(d.GetCountSql("main", "emp"), "select count(1) from [main].[emp]");
    // A closing bracket in the name rules out bracket quoting in SQLite, which has no escape for
    // it, so double quotes are used.
    EXPECT_EQ(d.GetDropTableSql("", "odd ]name"), "drop table \"odd ]name\"");
}

TEST_F(SqliteDictionaryTest, MissingTableGivesEmptyLists) {
    TDBDictionary& d = Dictionary();
    // An unknown table or schema is no error for the dictionary; callers get empty lists and have
    // to check for them.
    const TTableInfo info = d.GetTableInfo("", "nope");
    EXPECT_TRUE(info.ColumnNames.Empty());
    EXPECT_TRUE(info.IndexColumns.Empty());
    EXPECT_TRUE(info.PrimaryKey.Empty());
    EXPECT_TRUE(d.GetFieldNames("", "nope").Empty());
    EXPECT_TRUE(d.GetDBFieldTypes("", "nope").Empty());
    EXPECT_TRUE(d.GetTables("nosuchschema").Empty());
}

TEST_F(SqliteDictionaryTest, FillStruct) {
    TDBTableStruct model;
    // The model gets a plain pointer; db stays the owner and has to outlive the model's use of it.
    model.SetDBObject(db.get());
    EXPECT_EQ(model.DBType(), "Sqlite");
    EXPECT_STREQ(model.DateFormatParser().ClassName(), "TSqliteDateFormatParser");
    model.TableName = "emp";
    model.FillStruct();
    const TStringList columns{"id", "name", "salary", "hired", "notes", "photo", "dept", "code"};
    EXPECT_EQ(model.AllFieldNames, columns);
    EXPECT_EQ(model.FieldNames, columns);
    EXPECT_EQ(model.FieldDBTypes.Values("name"), "varchar(40)");
    EXPECT_EQ(model.FieldDBTypes.Values("salary"), "decimal(10,2)");
    EXPECT_EQ(model.GetFieldTypeList(),
              (TStringList{"id=ftInteger", "name=ftString", "salary=ftFloat", "hired=ftDate",
                           "notes=ftString", "photo=ftBlob", "dept=ftInteger", "code=ftString"}));

    model.TableName = "odd ]name";
    // A second fill replaces the lists of the first instead of adding to them.
    model.FillStruct();
    EXPECT_EQ(model.FieldNames, (TStringList{"x y"}));

    model.TableName = "nope";
    // Unlike the dictionary, the model reports an unknown table as an error, and it keeps no field
    // names of the table before.
    EXPECT_NE(MessageOf([&] { model.FillStruct(); }).find("no such table"), std::string::npos);
    EXPECT_TRUE(model.FieldNames.Empty());
}

TEST(OracleDictionary, CatalogQueriesBindTheirNames) {
    using D = TOracleDBDictionary;
    // A quoted name is looked up without its quotes; a quote inside a name
    // stays a bound value, never statement text.
    const D::TCatalogQuery columns = D::CatalogQuery(D::cqColumns, "\"Hr\"", " O'Brien ");
    EXPECT_EQ(columns.Binds, (D::TBinds{{"table_name", "O'Brien"}, {"owner", "Hr"}}));
    EXPECT_EQ(columns.Sql.find("O'Brien"), std::string::npos);
    EXPECT_NE(columns.Sql.find("TABLE_NAME=:table_name and OWNER=:owner order by COLUMN_ID"),
              std::string::npos);

    const D::TCatalogQuery noOwner = D::CatalogQuery(D::cqFieldTypes, "", "EMP");
    EXPECT_EQ(noOwner.Binds, (D::TBinds{{"table_name", "EMP"}}));
    // Without a schema the owner condition goes together with its bind; a marker left in the text
    // would have no value.
    EXPECT_EQ(noOwner.Sql.find(":owner"), std::string::npos);

    // Indexes always carry an owner filter, the current schema's without a schema.
    EXPECT_NE(D::CatalogQuery(D::cqIndexes, "", "EMP").Sql.find("ALL_INDEXES i"), std::string::npos);
    EXPECT_NE(D::CatalogQuery(D::cqIndexes, "", "EMP")
                  .Sql.find("i.TABLE_OWNER=SYS_CONTEXT('USERENV','CURRENT_SCHEMA')"),
              std::string::npos);
    EXPECT_NE(D::CatalogQuery(D::cqIndexes, "HR", "EMP").Sql.find("i.TABLE_OWNER=:owner"), std::string::npos);
    EXPECT_NE(D::CatalogQuery(D::cqPrimaryKey, "HR", "EMP").Sql.find("cons.OWNER=:owner"), std::string::npos);
}

TEST(OracleDictionary, ColumnTypes) {
    // An empty string stands for a value the catalog does not give. NUMBER with a scale but no
    // precision needs the star, and TIMESTAMP(6) carries its digits in the name already, so the
    // scale 6 is not added again.
    struct Case {
        const char* type;
        const char* charLength;
        const char* precision;
        const char* scale;
        const char* text;
    };
    const Case cases[] = {
        {"NUMBER", "", "10", "2", "number(10,2)"},
        {"NUMBER", "", "", "", "number"},
        {"NUMBER", "", "", "0", "number(*,0)"},
        {"VARCHAR2", "40", "", "", "varchar2(40)"},
        {"NCHAR", "3", "", "", "nchar(3)"},
        {"DATE", "", "", "", "date"},
        {"TIMESTAMP(6)", "", "", "6", "timestamp(6)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TOracleDBDictionary::ColumnType(c.type, c.charLength, c.precision, c.scale), c.text)
            << c.type;
}

TEST_F(SqliteDictionaryTest, DB2CountsUnlessVersion6) {
    // The version table cannot be read here: counting stays allowed.
    const auto db2 = TDBObjectFactory::CreateDBHelper("DB2");
    EXPECT_TRUE(db2->CanCountRecords(&db->GetConnection(), "select * from t"));
    // The attached file is named sysibm, so the two-part name sysibm.sysversions works in SQLite
    // as it would in DB2.
    ASSERT_TRUE(db->GetSqlExecutor().Execute("ATTACH DATABASE '" + dir.Path("v.db") +
                                             "' AS sysibm;\n"
                                             "CREATE TABLE sysibm.sysversions (VERSIONNUMBER INTEGER);\n"
                                             "INSERT INTO sysibm.sysversions VALUES (6010000);\n"));
    // 6010000 is read as version 6. The answer changes for the same helper and connection, so the
    // first one was not kept.
    EXPECT_FALSE(db2->CanCountRecords(&db->GetConnection(), "select * from t"));
}
