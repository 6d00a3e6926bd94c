#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "TestUtil.h"
#include "database/UCreateTableCommand.h"
#include "database/UDBObjectFactory.h"
#include "database/UMorvekFieldTypeMap.h"
#include "database/UNewTableCreator.h"
#include "database/UOracleTableCreator.h"
#include "database/UQuillmoorClassInit.h"
#include "database/USqliteTableCreator.h"
#include "foundation/UDBImportSettings.h"

using namespace qm;

namespace {

class CreateTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDatabaseClasses();
        TDBImportSettings::SetDefaultFieldType("");
    }
    void TearDown() override {
        TDBImportSettings::SetDefaultFieldType("");
        TCreateTableCommand::SetShowDialog(nullptr);
    }
};

std::vector<std::string> Names(const TCreateTableDlgModel& model) {
    std::vector<std::string> names;
    for (const TCreateTableColumn& column : model.Columns) names.push_back(column.Name);
    return names;
}

std::vector<std::string> Types(const TCreateTableDlgModel& model) {
    std::vector<std::string> types;
    for (const TCreateTableColumn& column : model.Columns) types.push_back(column.DataType);
    return types;
}

TCreateTableColumn Column(const std::string& name, const std::string& type, bool key = false) {
    TCreateTableColumn column;
    column.Name = name;
    column.DataType = type;
    column.NotNull = key;
    column.PrimaryKey = key;
    return column;
}

TCreateTableIndex Index(const std::string& name, const std::string& columns) {
    TCreateTableIndex index;
    index.Name = name;
    index.Columns = columns;
    return index;
}

// What a user who confirms the dialog does: check, view the SQL, run it.
void Confirm(TCreateTableDlgModel& model) {
    if (model.ViewOnly || model.Validate()) return;
    model.ExecuteSql(model.BuildSqlText());
}

}  // namespace

TEST_F(CreateTableTest, FieldTypeMapRows) {
    const char* const keys[] = {"ftInteger",  "ftLargeint",   "ftBytes", "ftBoolean",   "ftString",
                                "ftDateTime", "ftDate",       "ftTime",  "ftTimeStamp", "ftFloat",
                                "ftBlob",     "ftWideString", "ftMemo",  "ftUnknown",   "ftGuid"};
    struct Column {
        const char* kind;
        std::vector<std::string> types;  // in the order of keys
    } columns[] = {
        {"Access",
         {"integer", "number", "longbinary", "yesno", "text(255)", "datetime", "date", "time", "timestamp",
          "number", "longbinary", "text(255)", "memo", "text(255)", "text(255)"}},
        {"SQL Server",
         {"int", "bigint", "binary", "bit", "varchar(255)", "datetime", "datetime", "datetime", "datetime",
          "float", "varbinary(MAX)", "nvarchar(255)", "varchar(MAX)", "varchar(255)", "uniqueidentifier"}},
        {"Oracle",
         {"number", "number", "blob", "number(1)", "varchar2(255)", "date", "date", "date", "timestamp",
          "number", "blob", "nvarchar2(255)", "clob", "varchar2(255)", "varchar2(255)"}},
        {"MySQL",
         {"bigint", "bigint", "binary", "boolean", "varchar(255)", "datetime", "date", "time", "timestamp",
          "float", "longblob", "varchar(255)", "longtext", "varchar(255)", "varchar(255)"}},
        {"DB2",
         {"integer", "bigint", "graphic(127)", "smallint", "varchar(255)", "date", "date", "time",
          "timestamp", "double", "blob", "vargraphic(255)", "blob", "varchar(255)", "varchar(255)"}},
        {"PostgreSQL",
         {"integer", "bigint", "bit(127)", "boolean", "varchar(255)", "timestamp", "date", "time",
          "timestamp", "numeric", "bytea", "varchar(255)", "text", "varchar(255)", "varchar(255)"}},
        // A wide string keeps a text type in SQLite.
        {"Sqlite",
         {"integer", "bigint", "string", "boolean", "varchar(255)", "datetime", "date", "time", "timestamp",
          "double", "blob", "nvarchar(255)", "text", "varchar(255)", "varchar(255)"}},
        {"DBF",
         {"integer", "numeric", "varchar(254)", "logical", "varchar(254)", "datetime", "date", "datetime",
          "datetime", "float", "blob", "varchar(254)", "memo", "varchar(254)", "varchar(254)"}},
    };
    for (const Column& column : columns) {
        TMorvekFieldTypeMap map;
        map.SelectDBKind(column.kind);
        for (std::size_t i = 0; i < std::size(keys); ++i)
            EXPECT_EQ(map.GetFieldType(keys[i]), column.types[i]) << column.kind << " " << keys[i];
    }

    TMorvekFieldTypeMap map;
    EXPECT_EQ(map.GetFieldType("ftString"), "");  // nothing selected yet
    map.SelectDBKind("Oracle");
    map.SelectDBKind("Informix");  // no list: Oracle stays
    EXPECT_EQ(map.DBKind(), "Informix");
    EXPECT_EQ(map.GetFieldType("ftSmallint"), "varchar2(255)");
    TDBImportSettings::SetDefaultFieldType("varchar2(4000)");
    EXPECT_EQ(map.GetFieldType("ftString"), "varchar2(4000)");
    EXPECT_EQ(map.GetFieldType("ftWideString"), "nvarchar2(255)");
}

TEST_F(CreateTableTest, HelperMapsAndAdjustsForTheDestination) {
    TTableCreateHelper helper;
    helper.MapFieldTypes({"id=ftInteger", "name=ftString", "at=ftDateTime"}, "Oracle");
    EXPECT_EQ(helper.MappedTypes, (TStringList{"id=number", "name=varchar2(255)", "at=date"}));

    // MySQL keeps a table under its row size: 80 varchar(255) become text.
    TStringList many;
    for (int i = 0; i < 80; ++i) many.Add("f" + std::to_string(i) + "=ftString");
    helper.MapFieldTypes(many, "Mysql");
    EXPECT_EQ(helper.MappedTypes.Values("f0"), "text");
    EXPECT_EQ(helper.MappedTypes.Values("f79"), "text");
}

TEST_F(CreateTableTest, DialogLoadsCleanUniqueFieldsAndAppliesModes) {
    TOracleTableCreator creator;
    TCreateTableDlgModel model;
    model.SetTableCreator(&creator);
    model.SetTableName("orders.csv data");
    EXPECT_EQ(model.TableName, "ORDERS_CSV_DATA");
    model.SetSourceFields({"Order Date=date", "order date=", "x=number"});
    model.LoadFields();
    EXPECT_EQ(Names(model), (std::vector<std::string>{"ORDER_DATE", "ORDER_DATE_001", "X"}));
    EXPECT_EQ(Types(model), (std::vector<std::string>{"date", "nvarchar2(255)", "number"}));
    EXPECT_EQ(model.GetFieldTypeModes(), (TStringList{"Auto Detect", "nvarchar2(255)", "clob"}));

    model.ApplyFieldTypeMode("clob");
    EXPECT_EQ(Types(model), (std::vector<std::string>{"clob", "clob", "clob"}));
    model.Columns[2].Name = "Y";
    model.ApplyFieldTypeMode("Auto Detect");
    EXPECT_EQ(Types(model), (std::vector<std::string>{"date", "nvarchar2(255)", ""}));

    model.Columns[0].NotNull = true;
    model.Columns[0].PrimaryKey = true;
    model.Columns[0].AutoIncrement = true;
    model.NotNullChanged(0);
    EXPECT_TRUE(model.Columns[0].PrimaryKey);
    model.Columns[0].NotNull = false;
    model.NotNullChanged(0);
    EXPECT_FALSE(model.Columns[0].PrimaryKey);
    EXPECT_FALSE(model.Columns[0].AutoIncrement);
}

TEST_F(CreateTableTest, DialogValidation) {
    using P = TCreateTableProblem;
    TOracleTableCreator creator;
    struct Case {
        const char* what;
        std::function<void(TCreateTableDlgModel&)> change;
        P::TPlace place;
        std::ptrdiff_t row;
        std::string message;
    } cases[] = {
        {"blank table name", [](auto& m) { m.TableName = "  "; }, P::plTableName, -1,
         "Please input Table Name"},
        {"table name", [](auto& m) { m.TableName = "T X"; }, P::plTableName, -1,
         "Table Name can not contain char \"    \"."},
        {"no columns", [](auto& m) { m.Columns.clear(); }, P::plColumns, -1, "No Field, Please add"},
        {"blank name", [](auto& m) { m.Columns[1].Name = " "; }, P::plColumns, 1,
         "Please input Field Name, Row: 2"},
        {"field name", [](auto& m) { m.Columns[0].Name = "A#"; }, P::plColumns, 0,
         "Field Name can not contain char \" #  \". Row: 1"},
        {"no type", [](auto& m) { m.Columns[2].DataType = ""; }, P::plColumns, 2,
         "Please select Data Type, Row: 3"},
        {"LOB key",
         [](auto& m) {
             m.Columns[0].DataType = "CLOB";
             m.Columns[0].PrimaryKey = true;
         },
         P::plColumns, 0, "can not set primary key to data type CLOB"},
        {"duplicate column",
         [](auto& m) {
             m.Columns.push_back(Column("D", "number"));
             m.Columns.push_back(Column("B", "number"));
         },
         P::plColumns, 4, "Duplicate column name \"B\" at row 2 and row 5"},
        {"blank index name", [](auto& m) { m.Indexes.push_back(Index("", "A")); }, P::plIndexes, 1,
         "Please input Index Name, Row: 2"},
        {"index name", [](auto& m) { m.Indexes.push_back(Index(std::string(31, 'I'), "A")); }, P::plIndexes,
         1, "Index Name length can not > 30. Row: 2"},
        {"index columns", [](auto& m) { m.Indexes[0].Columns = " "; }, P::plIndexes, 0,
         "Please input Columns, Row: 1"},
        {"duplicate index", [](auto& m) { m.Indexes.push_back(Index("IX", "B")); }, P::plIndexes, 1,
         "Duplicate index name \"IX\" at row 1 and row 2"},
    };
    for (const Case& c : cases) {
        TCreateTableDlgModel model;
        model.SetTableCreator(&creator);
        model.TableName = "T";
        model.Columns = {Column("A", "number"), Column("B", "number"), Column("C", "date")};
        model.Indexes = {Index("IX", "A,B")};
        ASSERT_FALSE(model.Validate()) << c.what;
        c.change(model);
        const std::optional<P> problem = model.Validate();
        ASSERT_TRUE(problem) << c.what;
        EXPECT_EQ(problem->Message, c.message) << c.what;
        EXPECT_EQ(problem->Place, c.place) << c.what;
        EXPECT_EQ(problem->Row, c.row) << c.what;
    }
}

TEST_F(CreateTableTest, DialogRoundTripsATableDescription) {
    TOracleTableCreator creator;
    TTableInfo info("HR", "order lines");
    info.ColumnNames = {"line id", "Note", "amount"};
    info.ColumnTypes = {"line id=number", "Note=clob"};
    info.NotNull = {"line id=-1", "Note=0", "amount=True"};
    info.PrimaryKey = {"line id=-1"};
    info.DefaultValues = {"amount=0"};
    info.IndexColumns = {"ix_note=Note,line id"};
    info.IndexTypes = {"ix_note=UNIQUE"};

    TCreateTableDlgModel model;
    model.SetTableCreator(&creator);
    model.Schemas = {"HR", "SCOTT"};
    model.LoadTableInfo(info);
    EXPECT_EQ(model.Schema, "HR");
    EXPECT_EQ(model.TableName, "ORDER_LINES");
    EXPECT_EQ(Names(model), (std::vector<std::string>{"LINE_ID", "NOTE", "AMOUNT"}));
    EXPECT_EQ(Types(model), (std::vector<std::string>{"number", "clob", "nvarchar2(255)"}));
    EXPECT_TRUE(model.Columns[0].PrimaryKey);
    EXPECT_TRUE(model.Columns[2].NotNull);
    EXPECT_EQ(model.Columns[2].DefaultValue, "0");
    // The index names the columns as they are now called.
    ASSERT_EQ(model.Indexes.size(), 1u);
    EXPECT_EQ(model.Indexes[0].Columns, "NOTE,LINE_ID");
    EXPECT_TRUE(model.Indexes[0].Unique);

    TTableInfo built;
    model.BuildTableInfo(built);
    EXPECT_EQ(built.Schema, "HR");
    EXPECT_EQ(built.TableName, "ORDER_LINES");
    EXPECT_EQ(built.ColumnNames, (TStringList{"LINE_ID", "NOTE", "AMOUNT"}));
    EXPECT_EQ(built.NotNull, (TStringList{"LINE_ID=-1", "NOTE=0", "AMOUNT=-1"}));
    EXPECT_EQ(built.DefaultValues, (TStringList{"AMOUNT=0"}));
    EXPECT_EQ(built.IndexColumns, (TStringList{"ix_note=NOTE,LINE_ID"}));
    EXPECT_EQ(built.IndexTypes, (TStringList{"ix_note=UNIQUE"}));
    EXPECT_EQ(model.BuildSqlText(),
              "create table \"HR\".\"ORDER_LINES\" (\r\n"
              "\"LINE_ID\" number not null ,\r\n"
              "\"NOTE\" clob,\r\n"
              "\"AMOUNT\" nvarchar2(255) DEFAULT '0'  not null ,\r\n"
              "CONSTRAINT \"pk_ORDER_LINES\" PRIMARY KEY(\"LINE_ID\")\r\n"
              ");\r\n");
}

TEST_F(CreateTableTest, CommandProposesFieldsAndReportsTheOutcome) {
    TSqliteTableCreator creator;
    TTableCreateHelper helper;
    TCreateTableCommand command;
    command.SetTableCreator(&creator);
    command.SetCreateHelper(&helper);
    EXPECT_EQ(MessageOf([&] { command.Execute(); }), "Creating a table needs the program's window");

    std::vector<std::string> shown;
    TCreateTableCommand::SetShowDialog([&](TCreateTableDlgModel& model) {
        for (const TCreateTableColumn& column : model.Columns)
            shown.push_back(column.Name + " " + column.DataType);
    });
    helper.TableName = "people";
    helper.SourceFieldNames = {"id", "", "ID", "id_2"};
    EXPECT_FALSE(command.Execute());  // the dialog was closed without creating
    EXPECT_EQ(command.FieldList, (TStringList{"id=varchar(255)", "Field_1=varchar(255)", "ID_2=varchar(255)",
                                              "id_2_2=varchar(255)"}));
    EXPECT_EQ(command.GetTableName(), "people");

    // Mapped types win over the names.
    helper.MappedTypes = {"n=integer"};
    shown.clear();
    command.Execute();
    EXPECT_EQ(shown, (std::vector<std::string>{"n integer"}));
}

TEST_F(CreateTableTest, NewTableOfADBObject) {
    TTempDir dir;
    TDBObjectFactory db("Sqlite");
    db.GetConnection().Database = dir.Path("new.db");
    TCreateTableCommand::SetShowDialog([](TCreateTableDlgModel& model) {
        model.TableName = "fresh";
        model.Columns = {Column("id", "integer", true), Column("name", "varchar(40)")};
        Confirm(model);
    });
    TNewTableCreator creator;
    creator.DBObject = &db;
    EXPECT_TRUE(creator.Execute());
    EXPECT_EQ(creator.TableName, "fresh");
    EXPECT_EQ(db.GetDictionary().GetTables(""), (TStringList{"fresh"}));

    TCreateTableCommand::SetShowDialog([](TCreateTableDlgModel& model) {
        model.TableName = "view only";
        model.ViewOnly = true;
        Confirm(model);
    });
    EXPECT_FALSE(creator.Execute());
}
