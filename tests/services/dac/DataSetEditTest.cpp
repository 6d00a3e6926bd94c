/*
 * Runs an editable query against a SQLite database and then reads the table with a statement of
 * its own, so that what the query shows and what was really written can be compared. A change goes
 * through Edit, Insert or Append, field writes and Post; with cached updates on, Post only queues
 * it and CommitUpdates writes the queue, with them off Post writes at once. Tests that need
 * another mode change the flags before they open the query. One table-driven test needs no
 * database and covers the text check that tells a one-table select from other statements.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "DacTestSupport.h"
#include "foundation/Exception.h"
#include "services/dac/UDacSqlText.h"
#include "services/dac/sqlite/USqliteProvider.h"

using namespace qm;

namespace {

class DataSetEditTest : public SqliteTest {
protected:
    void SetUp() override {
        SqliteTest::SetUp();
        RegisterSqliteProvider();
        // The check lets a test queue a change that the query accepts and the database refuses on
        // writing: the name 'bad'.
        Exec("create table t (id integer primary key, name text not null check (name <> 'bad'))");
        Exec("insert into t values (1, 'a'), (2, 'b')");
        query.SetConnection(&connection);
        query.Editable = true;
        query.CachedUpdates = true;
    }
    void Open(const std::string& sql) {
        query.SetSQL(sql);
        query.Open();
    }
    // The visible fields of the open query.
    std::vector<std::string> VisibleFields() {
        // A query can carry more fields than were selected, such as a row address fetched for
        // writing back; those are not Visible and are left out here.
        std::vector<std::string> names;
        for (std::size_t i = 0; i < query.FieldCount(); ++i)
            if (query.Fields(i).Visible) names.push_back(query.Fields(i).Name);
        return names;
    }
    // The index returned counts hidden fields too, as Fields and SetFieldValue expect. An unknown
    // name throws, so a misspelt field fails the test and is not written somewhere else.
    std::size_t FieldIndex(const std::string& name) {
        for (std::size_t i = 0; i < query.FieldCount(); ++i)
            if (query.Fields(i).Visible && SameText(query.Fields(i).Name, name)) return i;
        throw Exception("no field " + name);
    }
    void Set(const std::string& name, TValue value) { query.SetFieldValue(FieldIndex(name), std::move(value)); }
    // Reads the table and not the query, so queued changes do not show. The ids sort as numbers: 3
    // comes before 10.
    std::string Rows() { return Scalar("select group_concat(id || ':' || name, ',') from (select * from t order by id)"); }

    TUniQuery query;
};

}  // namespace

TEST(SqlTextTables, OneTableQueriesAreToldApart) {
    // The qualifier is the alias if there is one, else the table as written with its schema; the
    // table loses the schema but keeps its quotes. So "main.t" gives main.t and t, and "emp e"
    // gives e and emp.
    struct Case {
        const char* sql;
        std::optional<std::string> qualifier;  // nothing: not a one-table query
        std::string table;
    } cases[] = {
        {"select * from t", "t", "t"},
        {"  SELECT a, b /* x */ from main.t where a > 1 order by b", "main.t", "t"},
        {"select /*+ FIRST_ROWS */ e.* from emp e where e.x = (select max(y) from u)", "e", "emp"},
        {"select * from \"My T\" as m limit 5", "m", "\"My T\""},
        {"select * from [emp] where [x]=1", "[emp]", "[emp]"},
        {"select x, ',' from t -- , join", "t", "t"},
        {"select a from t, u", std::nullopt, ""},
        {"select a from t join u on t.id = u.id", std::nullopt, ""},
        {"select a, count(*) from t group by a", std::nullopt, ""},
        {"select count(*) from t", std::nullopt, ""},
        {"select distinct a from t", std::nullopt, ""},
        {"select a from t union select a from u", std::nullopt, ""},
        {"select * from (select 1)", std::nullopt, ""},
        {"with x as (select 1) select * from x", std::nullopt, ""},
        {"select * from emp@remote", std::nullopt, ""},
        {"update t set a = 1", std::nullopt, ""},
        {"select 1", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto s = UDacSqlText::SingleTableSelect(c.sql);
        // An assertion that ends the test, because the lines below read the expected qualifier,
        // which must not be done when it is empty.
        ASSERT_EQ(s.has_value(), c.qualifier.has_value()) << c.sql;
        if (!s) continue;
        EXPECT_EQ(s->Qualifier, *c.qualifier) << c.sql;
        EXPECT_EQ(s->Table, c.table) << c.sql;
    }
    EXPECT_EQ(UDacSqlText::Unquote("\"a\"\"b\""), "a\"b");
    EXPECT_EQ(UDacSqlText::Unquote("[x]"), "x");
    EXPECT_EQ(UDacSqlText::Unquote("plain"), "plain");
}

TEST_F(DataSetEditTest, RowsAreReadOnlyAsFarAsAskedFor) {
    Exec("create table big (n integer)");
    // Fills in 1 to 1000, so a row's value equals its number and each position can be checked by
    // value.
    Exec("with recursive c(n) as (select 1 union all select n + 1 from c where n < 1000) insert into big select n from c");
    query.Editable = false;
    Open("select n from big");
    EXPECT_EQ(query.RowsRead(), 1);
    // Asking for row 50 reads on from row 1 just as far as row 50.
    EXPECT_EQ(query.RowValues(50)[0], TValue::Integer(50));
    EXPECT_EQ(query.RowsRead(), 50);
    EXPECT_EQ(query.RecNo(), 1);  // reading a row does not move to it
    EXPECT_TRUE(query.MoveTo(200));
    EXPECT_EQ(query.Fields(0).AsInteger(), 200);
    EXPECT_EQ(query.RowsRead(), 200);
    // A move past the end has to read everything to find that out. It returns false and stops on
    // the last row, whereas RowValues raises for a row that does not exist.
    EXPECT_FALSE(query.MoveTo(5000));
    EXPECT_TRUE(query.AllRead());
    EXPECT_EQ(query.RecNo(), 1000);
    EXPECT_EQ(query.Fields(0).AsInteger(), 1000);
    query.MoveTo(3);
    query.Next();
    EXPECT_EQ(query.Fields(0).AsInteger(), 4);
    EXPECT_EQ(ErrorOf([&] { query.RowValues(1001); }), "Row 1001 is out of range");
}

TEST_F(DataSetEditTest, PostedChangesWaitForCommitUpdatesAndTravelAsParameters) {
    Open("select * from t");
    ASSERT_TRUE(query.CanModify());
    EXPECT_EQ(VisibleFields(), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(ErrorOf([&] { Set("name", TValue::Text("x")); }), "Dataset not in edit or insert mode");

    query.Edit();
    // Pasted into the statement's text, this value would close the literal and drop the table.
    // Sent as a parameter, it arrives in the row letter for letter.
    Set("name", TValue::Text("'); drop table t; --"));
    query.Post();
    EXPECT_TRUE(query.UpdatesPending());
    EXPECT_EQ(Rows(), "1:a,2:b");  // cached until committed
    query.Append();
    Set("id", TValue::Integer(3));
    Set("name", TValue::Text("c"));
    query.Post();
    query.MoveTo(2);
    query.Delete();
    // One commit writes an update, an insert and a delete.
    query.CommitUpdates();
    EXPECT_FALSE(query.UpdatesPending());
    EXPECT_EQ(Rows(), "1:'); drop table t; --,3:c");

    // The key a row was read with finds it after its key column changed.
    query.MoveTo(1);
    query.Edit();
    Set("id", TValue::Integer(10));
    query.Post();
    query.CommitUpdates();
    // The first commit moved the row from id 1 to 10, so this second edit must look for 10; an
    // update still looking for 1 would match nothing.
    query.Edit();
    Set("name", TValue::Text("z"));
    query.Post();
    query.CommitUpdates();
    EXPECT_EQ(Rows(), "3:c,10:z");
}

TEST_F(DataSetEditTest, TablesWithoutKeyAreFoundByRowidAndPostAtOnceWithoutCache) {
    Exec("create table n (a text, b integer)");
    // Two equal rows, which no column value can tell apart: only the rowid leads the update to the
    // second one alone.
    Exec("insert into n values ('x', 1), ('x', 1)");
    query.CachedUpdates = false;
    Open("select b from n");  // the row's address is fetched though not selected
    ASSERT_TRUE(query.CanModify());
    EXPECT_EQ(VisibleFields(), std::vector<std::string>{"b"});
    query.MoveTo(2);
    query.Edit();
    Set("b", TValue::Integer(2));
    query.Post();
    EXPECT_EQ(Scalar("select group_concat(b) from (select b from n order by rowid)"), "1,2");
}

TEST_F(DataSetEditTest, OtherResultsAreReadOnly) {
    Exec("create view v as select * from t");
    // A join, a grouping, a view and a select without a table. The view reads like a plain table
    // in the text, so the text alone cannot decide whether a result may be edited.
    for (const char* sql : {"select t.name, u.name from t, t u", "select name, count(*) from t group by name",
                            "select * from v", "select 1 as x"}) {
        Open(sql);
        EXPECT_FALSE(query.CanModify()) << sql;
        EXPECT_EQ(ErrorOf([&] { query.Edit(); }), "Cannot modify a read-only dataset") << sql;
    }
    // A computed column of a one-table query is not written back.
    Open("select id, name || '!' as shout from t");
    ASSERT_TRUE(query.CanModify());
    query.Edit();
    EXPECT_EQ(ErrorOf([&] { Set("shout", TValue::Text("x")); }), "Field 'shout' cannot be modified");
    query.Cancel();
}

TEST_F(DataSetEditTest, AFailingRowRollsEveryChangeBackAndKeepsTheResultReadable) {
    // Starts at 3, as 1 and 2 exist, and brings the table to 600 rows, far more than are read
    // before the commit.
    Exec("with recursive c(n) as (select 3 union all select n + 1 from c where n < 600) insert into t select n, 'r' || n from c");
    Open("select * from t order by id");
    query.Edit();
    Set("name", TValue::Text("first"));
    query.Post();
    query.Next();
    query.Edit();
    Set("name", TValue::Text("bad"));
    query.Post();

    std::vector<std::string> errors;
    query.OnUpdateError = [&](const std::exception& e, TUpdateKind kind, TUpdateAction& action) {
        errors.push_back(e.what());
        EXPECT_EQ(kind, TUpdateKind::ukModify);
        // With uaAbort set, CommitUpdates returns normally after the rollback and the changes stay
        // pending. Without a handler the same failure is raised to the caller, as the last check
        // shows.
        action = TUpdateAction::uaAbort;
    };
    query.CommitUpdates();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("CHECK constraint failed"), std::string::npos) << errors[0];
    EXPECT_TRUE(query.UpdatesPending());
    EXPECT_EQ(Scalar("select name from t where id = 1"), "a");
    // The rest of the result is still there to read.
    EXPECT_TRUE(query.MoveTo(600));
    EXPECT_EQ(query.Fields(FieldIndex("name")).AsString(), "r600");

    query.OnUpdateError = nullptr;
    EXPECT_NE(ErrorOf([&] { query.CommitUpdates(); }).find("CHECK constraint failed"), std::string::npos);
}

TEST_F(DataSetEditTest, CancelAndDeleteOfUnpostedRows) {
    Open("select * from t");
    // There are two rows, so this reads to the end and makes the counts below exact: 3 while the
    // new row is open, 2 after Cancel.
    EXPECT_FALSE(query.ReadTo(3));
    query.Insert();
    EXPECT_EQ(query.State(), TDataSetState::dsInsert);
    EXPECT_EQ(query.RowsRead(), 3);
    query.Cancel();
    EXPECT_EQ(query.RowsRead(), 2);
    EXPECT_EQ(query.Fields(FieldIndex("name")).AsString(), "a");
    query.Append();
    Set("id", TValue::Integer(7));
    Set("name", TValue::Text("n"));
    query.Post();
    query.Delete();  // an insert never written is simply dropped
    query.CommitUpdates();
    EXPECT_EQ(Rows(), "1:a,2:b");
}

TEST_F(DataSetEditTest, AFailedRecordCountIsToldApart) {
    query.Editable = false;
    query.QueryRecCount = true;
    // The trailing semicolon lets the query open but makes its count fail. The failure has its own
    // exception type, so a caller can tell it from a query that did not open.
    Open("select * from t;");
    EXPECT_TRUE(query.Active());
    try {
        query.RecordCount();
        FAIL() << "the count should fail";
    } catch (const ERecordCountError&) {
    }
    Open("select * from t");
    EXPECT_EQ(query.RecordCount(), 2);
}
