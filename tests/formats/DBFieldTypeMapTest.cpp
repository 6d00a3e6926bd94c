/*
 * Checks how column types are translated between database kinds, singly through ConvertType and as
 * lists of name=type entries through MapTypes. Source and destination kind are set on a map before
 * it converts, and each test calls RegisterDatabaseClasses first. Some SQL Server results depend
 * on the server's major version, so a small subclass supplies that number without a connection.
 * The last test covers unknown kinds and the static helpers that take apart version texts and type
 * names.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/UQuillmoorClassInit.h"
#include "formats/UDBFieldTypeMap.h"
#include "foundation/Exception.h"

using namespace qm;

namespace {

// A map whose target SQL Server has a given major version.
class TVersionedTypeMap : public TDBFieldTypeMap {
public:
    explicit TVersionedTypeMap(int version) : version_(version) {}
    // Replaces the lookup through a target DB object, so a case can ask for version 8 or 9 with no
    // server at hand.
    int GetSqlServerMajorVersion() const override { return version_; }

private:
    int version_;
};

// Builds a new map for each call, so neither kinds nor version carry over from one case to the
// next.
std::string Convert(const std::string& from, const std::string& to, const std::string& type,
                    int version = 12) {
    TVersionedTypeMap map(version);
    map.SetSourceDBType(from);
    map.SetDestDBType(to);
    return map.ConvertType(type);
}

}  // namespace

TEST(DBFieldTypeMap, ConvertsAcrossKinds) {
    RegisterDatabaseClasses();
    // The size counts as much as the name: from SQL Server to Oracle, varchar(20) becomes
    // varchar2(20), varchar(3000) becomes clob, and the unreadable size in varchar(abc) falls back
    // to varchar2(255). The version matters too: Oracle's nvarchar2(5000) turns into nvarchar(MAX)
    // for version 9 but NTEXT for version 8. The comparison is exact, including upper and lower
    // case.
    struct Case {
        const char* from;
        const char* to;
        const char* type;
        const char* expected;
        int version = 12;
    } cases[] = {
        {"Oracle", "MySQL", "number(10,0)", "bigint"},
        {"Oracle", "MySQL", "number(10,2)", "decimal(10,2)"},
        {"Oracle", "MySQL", "number(,)", "bigint"},
        {"Oracle", "MySQL", "varchar2(100)", "varchar(100)"},
        {"Oracle", "MySQL", "VARCHAR2(100)", "varchar(100)"},  // the size survives upper case
        {"Oracle", "MySQL", "date", "datetime"},
        {"Oracle", "MySQL", "timestamp(6)", "timestamp"},
        {"Oracle", "SQL Server", "nvarchar2(5000)", "nvarchar(MAX)", 9},
        {"Oracle", "SQL Server", "long raw", "varbinary(MAX)", 9},
        {"Oracle", "SQL Server", "nvarchar2(5000)", "NTEXT", 8},
        {"Oracle", "SQL Server", "long raw", "IMAGE", 8},
        {"Oracle", "SQL Server", "clob", "TEXT", 8},
        {"SQL Server", "Oracle", "varchar(max)", "clob"},
        {"SQL Server", "Oracle", "decimal(18,0)", "number"},
        {"SQL Server", "Oracle", "varchar(3000)", "clob"},
        {"SQL Server", "Oracle", "nvarchar(3000)", "nclob"},
        {"SQL Server", "Oracle", "varchar(20)", "varchar2(20)"},
        {"SQL Server", "Oracle", "char(0)", "char(255)"},
        {"MySQL", "Oracle", "int(11)", "number(11)"},
        {"MySQL", "Oracle", "geometry", "varchar2(255)"},
        {"SQLite", "Oracle", "varchar(300)", "clob"},
        {"SQLite", "Oracle", "varchar(20)", "varchar2(20)"},
        {"SQLite", "Oracle", "float", "number"},
        {"PostgreSQL", "MySQL", "numeric(,)", "numeric"},
        {"PostgreSQL", "Oracle", "character varying(30)", "nvarchar2(30)"},
        {"Oracle", "MySQL", "varchar2(30000)", "text"},
        {"Oracle", "DB2", "varchar2(4001)", "clob"},
        {"Oracle", "Access", "varchar2(300)", "longchar"},
        {"Oracle", "Access", "number(10,2)", "numeric"},
        {"Oracle", "PostgreSQL", "blob", "bytea"},
        {"Oracle", "Sqlite", "nvarchar2(5000)", "nvarchar(5000)"},
        {"SQL Server", "Oracle", "varchar(abc)", "varchar2(255)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.from, c.to, c.type, c.version), c.expected)
            << c.from << " " << c.type << " to " << c.to << " (version " << c.version << ")";
}

TEST(DBFieldTypeMap, MapsListsAndRepairsTheSameKind) {
    RegisterDatabaseClasses();
    // With the same kind on both sides, most types pass through: number(10,0) stays as it is here,
    // though it becomes bigint on the way to MySQL. Changed are types with empty brackets, so
    // number(,) turns into number and character varying() gets the size 255, and the max types
    // when the server is version 8; version 9 keeps varchar(max).
    struct Case {
        const char* kind;
        TStringList types;
        TStringList expected;
        int version = 12;
    } cases[] = {
        {"Oracle",
         {"a=number(,)", "b=varchar2(10)", "c=number(10,0)"},
         {"a=number", "b=varchar2(10)", "c=number(10,0)"}},
        {"PostgreSQL",
         {"a=numeric(,)", "b=character varying()", "c=character"},
         {"a=numeric", "b=character varying(255)", "c=character(255)"}},
        {"SQL Server",
         {"a=varchar(max)", "b=NVARCHAR(MAX)", "c=varbinary(max)"},
         {"a=TEXT", "b=NTEXT", "c=IMAGE"},
         8},
        {"SQL Server", {"a=varchar(max)"}, {"a=varchar(max)"}, 9},
        {"MySQL", {"a=enum('x','y')"}, {"a=varchar('x','y')"}},
    };
    for (const Case& c : cases) {
        TVersionedTypeMap map(c.version);
        map.SetSourceDBType(c.kind);
        map.SetDestDBType(c.kind);
        EXPECT_EQ(map.MapTypes(c.types), c.expected) << c.kind;
    }

    // Across kinds the destination's dialect has the last word: MySQL rows
    // over its size limit get text columns.
    TDBFieldTypeMap map;
    map.SetSourceDBType("Oracle");
    map.SetDestDBType("MySQL");
    TStringList wide;
    // One hundred columns of 300 characters declare 30,000 characters in a row, which is enough to
    // trigger the switch to text. The number column added after them takes no part in it and
    // converts as it would alone.
    for (int i = 0; i < 100; ++i) wide.Add("c" + std::to_string(i) + "=varchar2(300)");
    wide.Add("id=number(9,0)");
    const TStringList mapped = map.MapTypes(wide);
    // Stops the test on a wrong count, because the checks below index up to entry 100.
    ASSERT_EQ(mapped.Count(), 101u);
    EXPECT_EQ(mapped[0], "c0=text");
    EXPECT_EQ(mapped[100], "id=bigint");
}

TEST(DBFieldTypeMap, UnknownKindsAndServerVersions) {
    RegisterDatabaseClasses();
    TDBFieldTypeMap map;
    map.SetSourceDBType("Informix");
    map.SetDestDBType("Oracle");
    // An unknown source kind is accepted by its setter and shows up only as an empty result here,
    // so a caller has to check for the empty string. An unknown destination kind is refused by the
    // setter itself.
    EXPECT_EQ(map.ConvertType("varchar(10)"), "");
    EXPECT_THROW(map.SetDestDBType("Informix"), Exception);

    EXPECT_EQ(map.GetSqlServerMajorVersion(), 12);  // no target DB object
    // The major number is taken from the text after the product name, so 9.00.1399.06 gives 9, and
    // a double space before the 8 does no harm. A bare 3.45.1 raises an error instead of giving 3.
    EXPECT_EQ(TDBFieldTypeMap::SqlServerMajorVersion("Microsoft SQL Server 9.00.1399.06"), 9);
    EXPECT_EQ(TDBFieldTypeMap::SqlServerMajorVersion("Microsoft SQL Server  8"), 8);
    EXPECT_THROW(TDBFieldTypeMap::SqlServerMajorVersion("3.45.1"), EConvertError);

    // Blanks around the name, its case and its size are dropped, but (max) stays part of the name.
    // It selects a different mapping: varchar(max) goes to clob in Oracle where varchar(20) goes
    // to varchar2(20).
    EXPECT_EQ(TDBFieldTypeMap::BaseTypeName(" VARCHAR(20) "), "varchar");
    EXPECT_EQ(TDBFieldTypeMap::BaseTypeName("number(10,2)"), "number");
    EXPECT_EQ(TDBFieldTypeMap::BaseTypeName("varchar(max)"), "varchar(max)");
}
