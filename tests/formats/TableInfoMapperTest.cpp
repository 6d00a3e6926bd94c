/*
 * Checks how TTableInfoMapper rewrites a table description made for one kind of database so that
 * it fits another: column types, defaults, primary key and indexes. Most tests build the
 * description by hand with Info() and pass it through Mapped(); the last one lets Map() read a
 * real SQLite table through the global SourceDBObject. The tests that map call
 * RegisterDatabaseClasses() first, while SimplifyDefaultValue is static and is tried alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "../foundation/TempDir.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "formats/UTableInfoMapper.h"
#include "foundation/Exception.h"

using namespace qm;

namespace {

// A description with one column per entry: name, type, default.
TTableInfo Info(std::initializer_list<std::array<const char*, 3>> columns) {
    TTableInfo info("S", "T");
    for (const auto& [name, type, value] : columns) {
        info.ColumnNames.Add(name);
        info.ColumnTypes.SetValue(name, type);
        info.DefaultValues.SetValue(name, value);
    }
    return info;
}

// Takes the description by value because MapTableInfo changes it in place; a test can therefore
// map one description to several destinations. The two kinds are set before the mapping, which
// depends on them.
TTableInfo Mapped(const std::string& from, const std::string& to, TTableInfo info) {
    TTableInfoMapper mapper;
    mapper.SetDBTypes(from, to);
    mapper.MapTableInfo(info);
    return info;
}

}  // namespace

TEST(TableInfoMapper, SimplifiesCatalogueDefaults) {
    // Outer parentheses go, nested ones too, as do the N prefix and a "::" cast. A quoted text
    // loses its quotes and a doubled quote inside becomes one: 'it''s' gives it's. Reading stops
    // at the closing quote, so 'x' || 'y' gives x. A text that is never closed stays as it is, and
    // a nextval call gives an empty default.
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"((0))", "0"},
        {"(0)", "0"},
        {"('abc')", "abc"},
        {"N'abc'", "abc"},
        {"'abc'::character varying", "abc"},
        {"nextval('t_id_seq'::regclass)", ""},
        {"'N/A'", "N/A"},
        {"'it''s'", "it's"},
        {"'open", "'open"},
        {"'a''", "a'"},
        {"'x' || 'y'", "x"},
        {"sysdate", "sysdate"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue(c.value), c.expected) << c.value;
}

TEST(TableInfoMapper, SameKindCopiesTypesAndDropsLobIndexes) {
    RegisterDatabaseClasses();
    TTableInfo info = Info({{"ID", "number(,)", "(0)"},
                            {"DOC", "clob", ""},
                            {"NOTE", "varchar2(20)", "'N/A'"},
                            {"AT", "date", "sysdate"},
                            {"N", "number(10,0)", "null"}});
    // "-1" marks a flag as set. DOC is a clob, so the mapping has to take it out of the key and
    // drop IX_DOC from both index lists, while ID and IX_NOTE stay.
    info.PrimaryKey = {"ID=-1", "DOC=-1"};
    info.IndexColumns = {"IX_DOC=DOC", "IX_NOTE=NOTE"};
    info.IndexTypes = {"IX_DOC=UNIQUE", "IX_NOTE=NON_UNIQUE", "ID=No"};
    const TTableInfo mapped = Mapped("Oracle", "Oracle", info);
    EXPECT_EQ(mapped.ColumnTypes,
              (TStringList{"ID=number", "DOC=clob", "NOTE=varchar2(20)", "AT=date", "N=number(10,0)"}));
    // Within one kind a "null" default is kept as written; the next test shows that it changes
    // between kinds.
    EXPECT_EQ(mapped.DefaultValues, (TStringList{"ID=0", "NOTE=N/A", "AT=sysdate", "N=null"}));
    EXPECT_EQ(mapped.IndexColumns, (TStringList{"IX_NOTE=NOTE"}));
    EXPECT_EQ(mapped.IndexTypes, (TStringList{"IX_NOTE=NON_UNIQUE", "ID=No"}));
    EXPECT_TRUE(TTableInfo::Flag(mapped.PrimaryKey, "ID"));
    EXPECT_FALSE(TTableInfo::Flag(mapped.PrimaryKey, "DOC"));
}

TEST(TableInfoMapper, DefaultsAcrossKinds) {
    RegisterDatabaseClasses();
    // The list in defaults is the whole expected result, so a column missing from it has lost its
    // default. A null default becomes 0 for the integer column and disappears for the text column.
    // Going to MySQL, the clob and the date lose theirs while the varchar2 keeps 'y'. One
    // timestamp column keeps systimestamp, but with two of them both lose it.
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        TTableInfo info;
        TStringList defaults;
    } cases[] = {
        {"null defaults",
         "SQLite",
         "PostgreSQL",
         Info({{"n", "integer", "null"}, {"t", "text", "NULL"}}),
         {"n=0"}},
        {"SQLite booleans",
         "SQLite",
         "Oracle",
         Info({{"a", "boolean", "'TRUE'"}, {"b", "boolean", "0"}}),
         {"a=1", "b=0"}},
        {"MySQL bits and quoted integers",
         "MySQL",
         "Oracle",
         Info({{"a", "bit", "b'1'"}, {"b", "int(11)", "\"5\""}}),
         {"a=1", "b=5"}},
        {"PostgreSQL sequences",
         "PostgreSQL",
         "Oracle",
         Info({{"id", "integer", "nextval('t_seq')"},
               {"s", "character varying(5)", "'x'::character varying"}}),
         {"s=x"}},
        {"MySQL text and datetime",
         "Oracle",
         "MySQL",
         Info({{"c", "clob", "'x'"}, {"d", "date", "sysdate"}, {"v", "varchar2(5)", "'y'"}}),
         {"v=y"}},
        {"MySQL one timestamp",
         "Oracle",
         "MySQL",
         Info({{"t", "timestamp(6)", "systimestamp"}}),
         {"t=systimestamp"}},
        {"MySQL two timestamps",
         "Oracle",
         "MySQL",
         Info({{"t", "timestamp(6)", "systimestamp"},
               {"u", "timestamp", "systimestamp"},
               {"v", "varchar2(5)", "'y'"}}),
         {"v=y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Mapped(c.from, c.to, c.info).DefaultValues, c.defaults) << c.what;

    // SQL Server keys take no default.
    TTableInfo keyed = Info({{"id", "number(9,0)", "0"}, {"n", "number(9,0)", "1"}});
    // Only id is in the key, so its 0 goes and the 1 of n stays.
    keyed.PrimaryKey = {"id=-1"};
    EXPECT_EQ(Mapped("Oracle", "SQL Server", keyed).DefaultValues, (TStringList{"n=1"}));
}

TEST(TableInfoMapper, TypesKeysAndIndexesForTheDestination) {
    RegisterDatabaseClasses();
    TTableInfo info =
        Info({{"id", "numeric(18,0)", ""}, {"big", "decimal(34,2)", ""}, {"long", "varchar(2000)", ""}});
    info.AutoIncrement = {"id=-1"};
    info.IndexColumns = {"ix_long=long", "ix_two=id,long"};
    info.IndexTypes = {"ix_long=NON_UNIQUE", "ix_two=NON_UNIQUE"};
    // ix_long is dropped because its only column is a varchar(2000), yet ix_two stays although it
    // holds the same column. decimal(34,2) turns into double here but keeps its precision for
    // PostgreSQL below.
    const TTableInfo db2 = Mapped("SQL Server", "DB2", info);
    EXPECT_EQ(db2.ColumnTypes, (TStringList{"id=decimal(18,0)", "big=double", "long=varchar(2000)"}));
    EXPECT_EQ(db2.IndexColumns, (TStringList{"ix_two=id,long"}));  // several columns name no type
    EXPECT_TRUE(TTableInfo::Flag(db2.PrimaryKey, "id"));           // auto-increment makes the key

    const TTableInfo postgres = Mapped("SQL Server", "PostgreSQL", info);
    EXPECT_EQ(postgres.ColumnTypes.Values("id"), "bigint");
    EXPECT_EQ(postgres.ColumnTypes.Values("big"), "decimal(34,2)");

    // A DB2 size that is no number ends the mapping.
    TTableInfo max = Info({{"m", "varchar(max)", ""}});
    max.IndexColumns = {"ix=m"};
    max.IndexTypes = {"ix=NON_UNIQUE"};
    // The index step is called alone, without MapTableInfo, so "varchar(max)" reaches the size
    // check unchanged.
    TTableInfoMapper mapper;
    mapper.SetDBTypes("DB2", "DB2");
    EXPECT_THROW(mapper.DropUnsupportedIndexes(max), EConvertError);
}

TEST(TableInfoMapper, MapsATableOfTheSourceDatabase) {
    RegisterDatabaseClasses();
    TTempDir dir;
    TDBObjectFactory db("Sqlite");
    db.GetConnection().Database = dir.Path("source.db");
    // ASSERT ends the test here on failure, since nothing below has a meaning without the table.
    ASSERT_TRUE(db.GetSqlExecutor().Execute(
        "CREATE TABLE emp (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL DEFAULT 'none', cv TEXT, "
        "active BOOLEAN DEFAULT 'true');\n"
        "CREATE INDEX emp_cv ON emp(cv);\nCREATE INDEX emp_name ON emp(name);\n"));
    SourceDBObject = &db;
    TTableInfo info;
    // db is a local object, so the global must be cleared on both ways out; otherwise it would
    // point at a destroyed factory during later tests.
    try {
        info = TTableInfoMapper().Map("Sqlite", "", "emp", "Oracle", "HR", "EMP_COPY");
    } catch (...) {
        SourceDBObject = nullptr;
        throw;
    }
    SourceDBObject = nullptr;
    EXPECT_EQ(info.Schema, "HR");
    EXPECT_EQ(info.TableName, "EMP_COPY");
    EXPECT_EQ(info.ColumnTypes,
              (TStringList{"id=number", "name=varchar2(40)", "cv=clob", "active=number(1)"}));
    EXPECT_EQ(info.DefaultValues, (TStringList{"name=none", "active=1"}));
    // cv is TEXT and becomes a clob for Oracle, so its index emp_cv is gone.
    EXPECT_EQ(info.IndexColumns, (TStringList{"emp_name=name"}));
    EXPECT_EQ(info.NotNull.Values("name"), "-1");
    EXPECT_TRUE(TTableInfo::Flag(info.PrimaryKey, "id"));

    EXPECT_THROW(TTableInfoMapper().Map("Sqlite", "", "emp", "Oracle", "", "X"), Exception);  // no source
}
