/*
 * Compares the SQL text that the helpers of the database kinds produce with the exact text
 * expected. The tests get a helper by kind name from the factory and call it directly; no
 * connection is opened, and where a method asks for one it gets a null pointer. The tables run one
 * call through several kinds, so that the differences in quoting, upsert and row limits stand side
 * by side.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestUtil.h"
#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"

using namespace qm;

namespace {

// Registers the classes on each call, so a test can run alone or in any order. The table loops
// come here once per row, so repeated registration has to stay allowed. The caller owns the
// helper.
std::unique_ptr<TDBHelper> Helper(const std::string& kind) {
    RegisterDatabaseClasses();
    return TDBObjectFactory::CreateDBHelper(kind);
}

// Matched by position with kValues: the first marker belongs to ID, the second to NAME. A column
// added to one list needs its marker in the other.
const TStringList kColumns{"ID", "NAME", "AMOUNT"};
const TStringList kValues{":p_ID_0", ":p_NAME_0", ":p_AMOUNT_0"};

}  // namespace

TEST(DBHelper, QuoteNameAlwaysQuotesAndDoublesTheClosingMark) {
    struct Case {
        const char* kind;
        const char* name;
        const char* quoted;
    };
    // The name goes between the marks of its kind, and a closing mark inside is doubled: a]b
    // becomes [a]]b] for MsSql. A name already quoted correctly comes back as it is. The name
    // "a"b" is not correct, since its inner quote stands alone, so Oracle doubles all three quotes
    // and adds a pair around them.
    const Case cases[] = {
        {"Oracle", "Name", "\"Name\""},
        {"Oracle", "a\"b", "\"a\"\"b\""},              // an inner quote no longer passes unquoted
        {"Oracle", "\"x\"", "\"x\""},                  // already quoted: kept
        {"Oracle", "\"a\"\"b\"", "\"a\"\"b\""},        // quoted with its inner quote doubled: kept
        {"Oracle", "\"a\"b\"", "\"\"\"a\"\"b\"\"\""},  // malformed quoting is quoted again
        {"Postgres", "x\"y", "\"x\"\"y\""},
        {"DB2", "col", "\"col\""},
        {"MsSql", "a]b", "[a]]b]"},
        {"MsSql", "[a]]b]", "[a]]b]"},
        {"Access", "Order Date", "[Order Date]"},
        {"Mysql", "a`b", "`a``b`"},
        {"Mysql", "`t`", "`t`"},
        {"Sqlite", "col", "[col]"},
        {"Sqlite", "[col]", "[col]"},
        // SQLite has no escape inside brackets: such a name goes in double quotes.
        {"Sqlite", "a]b", "\"a]b\""},
        {"Sqlite", "\"a]b\"", "\"a]b\""},
        {"Sqlite", "\"My Table\"", "\"My Table\""},
        {"Sqlite", "\"a\"\"b\"", "\"a\"\"b\""},
        {"Sqlite", "\"a\"b\"", "[\"a\"b\"]"},  // not well-formed: bracketed as a plain name
    };
    for (const Case& c : cases)
        EXPECT_EQ(Helper(c.kind)->QuoteName(c.name), c.quoted) << c.kind << " " << c.name;
}

TEST(DBHelper, QualifyAndQuoteNames) {
    const auto oracle = Helper("Oracle");
    EXPECT_EQ(oracle->QualifyName("  ", "  T1 "), "\"T1\"");
    EXPECT_EQ(oracle->QualifyName(" HR ", "EMP"), "\"HR\".\"EMP\"");
    EXPECT_EQ(Helper("MsSql")->QualifyName("dbo", "t"), "[dbo].[t]");
    EXPECT_EQ(oracle->QuoteNames({}), "");
    EXPECT_EQ(oracle->QuoteNames({"A"}), "\"A\"");
    EXPECT_EQ(oracle->QuoteNames({"A", "B"}), "\"A\",\"B\"");
}

TEST(DBHelper, EscapeString) {
    // Each quote is doubled by itself, so a pair already there becomes four; the text is taken as
    // raw, not as escaped before.
    EXPECT_EQ(Helper("Oracle")->EscapeString("it's ''x"), "it''s ''''x");
    EXPECT_EQ(Helper("Sqlite")->EscapeString("a\\'b"), "a\\''b");
    // Backslashes first, so that the escaped quote keeps its own backslash.
    EXPECT_EQ(Helper("Mysql")->EscapeString("a\\'b"), "a\\\\\\'b");
    // The input holds a backslash and the letter n. Doubling the backslash keeps MySQL from
    // reading the two as a line break.
    EXPECT_EQ(Helper("Mysql")->EscapeString("O'Neil \\n"), "O\\'Neil \\\\n");
}

TEST(DBHelper, UpsertOfEveryKind) {
    struct Case {
        const char* kind;
        const char* sql;
    };
    // Oracle leaves the key out of the update list because it refuses to update a column used in
    // the ON condition. MySQL and SQLite do not name the key in a condition: they rely on a unique
    // key of the table to notice the duplicate. Postgres updates first and inserts just when the
    // update returned no row.
    const Case cases[] = {
        {"Oracle",
         "MERGE INTO \"S\".\"T\" USING dual ON (\"ID\"=:p_ID_0)\r\n"
         "WHEN MATCHED THEN UPDATE SET \"NAME\"=:p_NAME_0,\"AMOUNT\"=:p_AMOUNT_0\r\n"
         "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\",\"AMOUNT\")\r\n"
         "VALUES (:p_ID_0,:p_NAME_0,:p_AMOUNT_0)"},
        {"DB2",
         "MERGE INTO \"S\".\"T\" AS tab\r\n"
         "USING (VALUES\r\n"
         "\t(:p_ID_0,:p_NAME_0,:p_AMOUNT_0)\r\n"
         ") AS merge (\"ID\",\"NAME\",\"AMOUNT\")\r\n"
         "ON tab.\"ID\" = merge.\"ID\"\r\n"
         "WHEN MATCHED THEN\r\n"
         "\tUPDATE SET "
         "tab.\"ID\"=merge.\"ID\",tab.\"NAME\"=merge.\"NAME\",tab.\"AMOUNT\"=merge.\"AMOUNT\"\r\n"
         "WHEN NOT MATCHED THEN\r\n"
         "\tINSERT (\"ID\",\"NAME\",\"AMOUNT\")\r\n"
         "\tVALUES (merge.\"ID\",merge.\"NAME\",merge.\"AMOUNT\")"},
        {"MsSql",
         "if not exists (select 1 from [S].[T] where [ID]=:p_ID_0)\r\n"
         "\tinsert into [S].[T] ([ID],[NAME],[AMOUNT]) values (:p_ID_0,:p_NAME_0,:p_AMOUNT_0)\r\n"
         "else\r\n"
         "\tupdate [S].[T] set [ID]=:p_ID_0,[NAME]=:p_NAME_0,[AMOUNT]=:p_AMOUNT_0 where [ID]=:p_ID_0"},
        {"Mysql",
         "INSERT INTO `S`.`T` (`ID`,`NAME`,`AMOUNT`)\r\n"
         "VALUES (:p_ID_0,:p_NAME_0,:p_AMOUNT_0)\r\n"
         "ON DUPLICATE KEY UPDATE `NAME`=:p_NAME_0,`AMOUNT`=:p_AMOUNT_0"},
        {"Postgres",
         "WITH upsert AS (UPDATE \"S\".\"T\" SET \"NAME\"=:p_NAME_0,\"AMOUNT\"=:p_AMOUNT_0 WHERE "
         "\"ID\"=:p_ID_0 RETURNING *)\r\n"
         "INSERT INTO \"S\".\"T\" (\"ID\",\"NAME\",\"AMOUNT\") SELECT :p_ID_0,:p_NAME_0,:p_AMOUNT_0 "
         "WHERE NOT EXISTS (SELECT * FROM upsert)"},
        {"Sqlite",
         "INSERT OR REPLACE INTO [S].[T] ([ID],[NAME],[AMOUNT])\r\n"
         "VALUES (:p_ID_0,:p_NAME_0,:p_AMOUNT_0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Helper(c.kind)->GetUpsertSql("S", "T", "ID", kColumns, kValues), c.sql) << c.kind;
}

TEST(DBHelper, UpsertKeyPositionAndErrors) {
    // Key last: the update list ends without a comma.
    const std::pair<const char*, const char*> keyLast[] = {
        {"Oracle", "UPDATE SET \"ID\"=:p_ID_0,\"NAME\"=:p_NAME_0\r\n"},
        {"Mysql", "UPDATE `ID`=:p_ID_0,`NAME`=:p_NAME_0"},
        {"Postgres", "SET \"ID\"=:p_ID_0,\"NAME\"=:p_NAME_0 WHERE"},
    };
    for (const auto& [kind, list] : keyLast) {
        // The key AMOUNT is the last column and drops out of the list, so the comma must depend on
        // what was written already, not on the position in kColumns.
        const std::string sql = Helper(kind)->GetUpsertSql("", "T", "AMOUNT", kColumns, kValues);
        EXPECT_NE(sql.find(list), std::string::npos) << kind << ": " << sql;
        EXPECT_NE(sql.back(), ',') << kind;
    }
    EXPECT_EQ(Helper("Oracle")->GetUpsertSql("", "T", "ID", {"ID"}, {":p_ID_0"}),
              "MERGE INTO \"T\" USING dual ON (\"ID\"=:p_ID_0)\r\nWHEN MATCHED THEN UPDATE SET \r\n"
              "WHEN NOT MATCHED THEN INSERT (\"ID\")\r\nVALUES (:p_ID_0)");
    EXPECT_EQ(MessageOf([] { Helper("Oracle")->GetUpsertSql("", "T", "NOPE", kColumns, kValues); }),
              "The update key NOPE is not one of the written fields");
    // Access has no upsert text; the call raises an error that names the class and the method.
    EXPECT_EQ(MessageOf([] { Helper("Access")->GetUpsertSql("", "T", "ID", kColumns, kValues); }),
              "Abstract Error: TAccessDBHelper.GetUpsertSql");
}

TEST(DBHelper, LimitRowsOfEveryKind) {
    struct Case {
        const char* kind;
        const char* sql;
        const char* limited;
    };
    // Oracle numbers rows before it sorts them, so the statement goes into a subquery and ROWNUM
    // is tested outside; inside, order by would sort 100 arbitrary rows. Access and MsSql put top
    // behind the leading select, which leaves exec p alone, and the others add their limit at the
    // end.
    const Case cases[] = {
        {"Oracle", "select * from t where a=1",
         "select * from (select * from t where a=1) where ROWNUM <= 100"},
        {"Oracle", "select * from t order by a",
         "select * from (select * from t order by a) where ROWNUM <= 100"},
        {"Access", "select * from t", "select top 100 * from t"},
        {"MsSql", "select a from t", "select top 100 a from t"},
        {"MsSql", "SELECT a FROM t", "select top 100 a FROM t"},  // any case: the statement is kept
        {"MsSql", "exec p", "exec p"},
        {"DB2", "select * from t", "select * from t fetch first 100 rows only"},
        {"Mysql", "select * from t", "select * from t limit 100"},
        {"Postgres", "select * from t", "select * from t limit 100"},
        {"Sqlite", "select * from t", "select * from t limit 100"},
    };
    for (const Case& c : cases) EXPECT_EQ(Helper(c.kind)->LimitRows(c.sql, 100), c.limited) << c.kind;
}

TEST(DBHelper, OracleExpressionsAndSettings) {
    const auto oracle = Helper("Oracle");
    EXPECT_EQ(oracle->GetDateSelectExpression("D", ""), "\"D\"");
    EXPECT_EQ(oracle->GetDateSelectExpression("D", "DEFAULT"), "\"D\"");
    // The alias gives the expression the name of its column, so the result can still be read by
    // that name.
    EXPECT_EQ(oracle->GetDateSelectExpression("D", "yyyy-mm-dd"), "to_char(\"D\",'yyyy-mm-dd') \"D\"");
    // A format from a session file stays inside its quotes.
    EXPECT_EQ(oracle->GetDateSelectExpression("D", "x') from dual--"),
              "to_char(\"D\",'x'') from dual--') \"D\"");
    // to_char leaves room for a sign in front of the number; ltrim takes that blank away.
    EXPECT_EQ(oracle->GetNumberSelectExpression("N", "999.99"), "ltrim(to_char(\"N\",'999.99')) \"N\"");
    EXPECT_EQ(oracle->GetStringToDateFunction(ftDate), "to_date");
    EXPECT_EQ(oracle->GetStringToDateFunction(ftDateTime), "to_date");
    EXPECT_EQ(oracle->GetStringToDateFunction(ftTimeStamp), "to_timestamp");
    EXPECT_EQ(oracle->GetStringToDateFunction(ftTimeStampOffset), "to_timestamp_tz");
    EXPECT_EQ(oracle->GetStringToDateFunction(ftString), "");
    EXPECT_FALSE(oracle->CanCountRecords(nullptr, "select * from t PIVOT (sum(a) for b in (1))"));
    EXPECT_FALSE(oracle->CanCountRecords(nullptr, "select * from t Unpivot (a for b in (c))"));
    // The word has to stand alone: pivot as part of a longer name does not stop the counting.
    EXPECT_TRUE(oracle->CanCountRecords(nullptr, "select xpivot from t"));
    EXPECT_EQ(oracle->GetTestConnectionSql(), "select sysdate from dual");
    EXPECT_EQ(oracle->GetCurrentDateFunction(), "sysdate");
}

TEST(DBHelper, PerKindSettings) {
    EXPECT_EQ(Helper("MsSql")->GetCommitCount(), 100);
    EXPECT_EQ(Helper("Mysql")->GetCommitCount(), 50);
    EXPECT_EQ(Helper("Oracle")->GetCommitCount(), 1000);
    EXPECT_FALSE(Helper("Postgres")->UseTransaction());
    EXPECT_TRUE(Helper("Sqlite")->UseTransaction());
    // Given a column type, the marker is wrapped so that the server converts the value; the colon
    // is added here, not by the caller.
    EXPECT_EQ(Helper("MsSql")->GetParamMarker("p_a_0", "varchar(10)"), "convert(varchar(10),:p_a_0)");
    EXPECT_EQ(Helper("Access")->GetNClobTypeNames(), "Memo");
    EXPECT_EQ(Helper("MsSql")->GetNClobTypeNames(), "NVARCHAR(MAX)");
    EXPECT_EQ(Helper("Postgres")->GetBlobTypeNames(), "BYTEA");
    EXPECT_EQ(Helper("DB2")->GetStringToDateFunction(ftDate), "TIMESTAMP_FORMAT");
    EXPECT_EQ(Helper("Sqlite")->GetStringToDateFunction(ftDate), "");
    EXPECT_TRUE(Helper("Mysql")->CanCountRecords(nullptr, "SELECT * FROM t"));
    EXPECT_FALSE(Helper("Mysql")->CanCountRecords(nullptr, "select * from (Select 1) x"));
}

TEST(DBHelper, MysqlAdjustColumnTypes) {
    const auto mysql = Helper("Mysql");
    const auto columns = [](int count, const std::string& type) {
        TStringList list;
        for (int i = 0; i < count; ++i) list.Add("c" + std::to_string(i) + "=" + type);
        return list;
    };
    // The sum of the lengths decides. At 100 times 255 plus 250, that is 25750, the varchar(255)
    // columns turn into text while the one of 250 stays; 70 times 255, 17850, is left alone.
    TStringList wide = columns(100, "varchar(255)");  // 25500 in all
    wide.Add("n=int");
    wide.Add("s=VARCHAR(250)");
    mysql->AdjustColumnTypes(wide);
    EXPECT_EQ(wide.Values("c0"), "text");
    EXPECT_EQ(wide.Values("c99"), "text");
    EXPECT_EQ(wide.Values("n"), "int");
    EXPECT_EQ(wide.Values("s"), "VARCHAR(250)");

    TStringList narrow = columns(70, "varchar(255)");  // 17850: nothing changes
    const TStringList before = narrow;
    mysql->AdjustColumnTypes(narrow);
    EXPECT_EQ(narrow, before);

    // Without brackets the length is an empty text, and its conversion to a number raises this
    // error.
    TStringList bare{"a=varchar"};
    EXPECT_EQ(MessageOf([&] { mysql->AdjustColumnTypes(bare); }), "'' is not a valid integer value");
}
