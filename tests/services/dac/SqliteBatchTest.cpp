/*
 * Exercises array inserts, SQL scripts, an in-memory table, a bulk loader and schema queries,
 * nearly all against a SQLite connection supplied by the base fixture. The array tests fill
 * parameter slots, run them with one Execute(count) call, and read the table back as one string,
 * so lost, doubled or half-undone rows show up in a single comparison. Failures are provoked by
 * key collisions, NULLs or a deferred foreign key; the table must then look as it did before the
 * batch, and a transaction stays open only if the caller began it. The loader test takes its
 * records from the same in-memory table type that has its own posting test.
 */
#include <gtest/gtest.h>

#include "DacTestSupport.h"
#include "foundation/Exception.h"
#include "services/dac/UUniLoader.h"
#include "services/dac/UUniMetaData.h"
#include "services/dac/UUniScript.h"

using namespace qm;

namespace {

// Fills rows first..first+count-1 of an insert of (id, name) into the query's arrays.
void FillRows(TUniQuery& q, std::int64_t firstId, std::size_t count) {
    // Slots count from 0 and those past count keep their old values, so a shorter fill must be
    // matched by an equally short Execute.
    for (std::size_t r = 0; r < count; ++r) {
        q.ParamByName("id").SetValue(r, TValue::Integer(firstId + static_cast<std::int64_t>(r)));
        q.ParamByName("name").SetValue(r, TValue::Text("n" + std::to_string(firstId + r)));
    }
}

}  // namespace

// Gives its tests an empty table t and a prepared-up insert with 1000 slots for each parameter.
// The primary key and the NOT NULL column are what the failure tests violate.
class SqliteArrayTest : public SqliteTest {
protected:
    void SetUp() override {
        SqliteTest::SetUp();
        Exec("create table t (id integer primary key, name varchar(20) not null)");
        insert.SetConnection(&connection);
        insert.SetSQL("insert into t (id, name) values (:id, :name)");
        insert.Params().SetValueCount(1000);
    }
    // Joins row count, distinct ids and id sum. The sum comes from total(), which yields a float
    // and gives 0.0 rather than NULL for an empty table, hence the ".0" in expected values such as
    // "3/3/6.0".
    std::string Summary() {
        return Scalar("select count(*) || '/' || count(distinct id) || '/' || total(id) from t");
    }

    TUniQuery insert;
};

TEST_F(SqliteArrayTest, BatchesLandEveryRowOnce) {
    FillRows(insert, 1, 1000);
    insert.Execute(1000);
    EXPECT_EQ(insert.RowsAffected(), 1000);
    FillRows(insert, 1001, 1000);
    insert.Execute(1000);
    // Slots 500 to 999 still hold ids 1501 to 2000 from the previous batch, so running more than
    // 500 rows would collide with stored keys.
    FillRows(insert, 2001, 500);
    insert.Execute(500);  // the first 500 slots only
    EXPECT_EQ(insert.RowsAffected(), 500);
    // 1 + 2 + ... + 2500 = 2500 * 2501 / 2 = 3126250.
    EXPECT_EQ(Summary(), "2500/2500/3126250.0");
    EXPECT_FALSE(connection.InTransaction());
}

TEST_F(SqliteArrayTest, AFailingRowLeavesTheTableAsBeforeItsBatch) {
    FillRows(insert, 1, 1000);
    insert.Execute(1000);
    const std::string before = Summary();

    FillRows(insert, 1001, 1000);
    // Slot 2 held id 1003; 7 was stored by the first batch. Two good rows precede the collision,
    // so they have to be undone as well.
    insert.ParamByName("id").SetValue(2, TValue::Integer(7));  // the third row collides
    EXPECT_THROW(insert.Execute(1000), Exception);
    EXPECT_EQ(Summary(), before);
    EXPECT_FALSE(connection.InTransaction());

    // A retry of the mended batch duplicates nothing.
    insert.ParamByName("id").SetValue(2, TValue::Integer(1003));
    // Only slot 2 was put right; the other slots still hold their values after the failed Execute.
    // Ids 1 to 2000 add up to 2001000.
    insert.Execute(1000);
    EXPECT_EQ(Summary(), "2000/2000/2001000.0");

    // A NULL in a NOT NULL column fails its batch the same way.
    FillRows(insert, 3001, 10);
    // The last of the ten rows is the bad one, so nine good rows must disappear with it.
    insert.ParamByName("name").SetValue(9, TValue::Null());
    EXPECT_THROW(insert.Execute(10), Exception);
    EXPECT_EQ(Summary(), "2000/2000/2001000.0");
}

TEST_F(SqliteArrayTest, InsideTheCallersTransactionOnlyTheBatchIsUndone) {
    connection.StartTransaction();
    FillRows(insert, 1, 3);
    insert.Execute(3);
    FillRows(insert, 10, 5);
    // Slot 4 changes from 14 to 1, an id inserted earlier in this same, still uncommitted
    // transaction. The rows 10 to 13 must go while 1, 2 and 3 stay, giving the sum 6 after the
    // commit.
    insert.ParamByName("id").SetValue(4, TValue::Integer(1));
    EXPECT_THROW(insert.Execute(5), Exception);
    EXPECT_TRUE(connection.InTransaction());
    connection.Commit();
    EXPECT_EQ(Summary(), "3/3/6.0");

    connection.StartTransaction();
    FillRows(insert, 20, 2);
    insert.Execute(2);
    // A batch that succeeded inside the caller's transaction is not committed on its own: rows 20
    // and 21 vanish with the rollback.
    connection.Rollback();
    EXPECT_EQ(Summary(), "3/3/6.0");
}

// The array's own transaction fails at its commit (a deferred foreign key):
// none of its rows stays, no transaction is left open, and the arrays after
// it commit as before.
TEST_F(SqliteArrayTest, AnArrayWhoseCommitFailsLeavesNoRowAndTheNextOnesLand) {
    Exec("create table p (id integer primary key)");
    // Because the reference is initially deferred, a missing parent passes the insert itself and
    // is reported only at commit.
    Exec("create table c (id integer primary key, p integer references p (id) deferrable initially deferred)");
    Exec("insert into p values (1)");
    Exec("pragma foreign_keys = on");
    TUniQuery child;
    child.SetConnection(&connection);
    child.SetSQL("insert into c (id, p) values (:id, :p)");
    child.Params().SetValueCount(3);
    // badParentRow picks the slot that refers to parent 9, which does not exist; the others refer
    // to parent 1. Passing -1 matches no slot and makes the whole array valid.
    auto fill = [&](std::int64_t firstId, std::int64_t badParentRow) {
        for (std::int64_t r = 0; r < 3; ++r) {
            child.ParamByName("id").SetValue(static_cast<std::size_t>(r), TValue::Integer(firstId + r));
            child.ParamByName("p").SetValue(static_cast<std::size_t>(r), TValue::Integer(r == badParentRow ? 9 : 1));
        }
    };
    fill(1, 1);
    EXPECT_THROW(child.Execute(3), Exception);
    EXPECT_EQ(Scalar("select count(*) from c"), "0");
    EXPECT_FALSE(connection.InTransaction());
    // Ids 1 to 3 are used again after the failed array, which would collide if any of its rows had
    // stayed. With 4 to 6 the sum is 21.
    for (std::int64_t first : {1, 4}) {
        fill(first, -1);
        child.Execute(3);
    }
    EXPECT_EQ(Scalar("select count(*) || '/' || total(id) from c"), "6/21.0");
    fill(7, 2);
    EXPECT_THROW(child.Execute(3), Exception);
    EXPECT_EQ(Scalar("select count(*) from c"), "6");
    EXPECT_FALSE(connection.InTransaction());
}

TEST_F(SqliteArrayTest, ExecutingMoreRowsThanTheArraysHoldIsRefused) {
    EXPECT_THROW(insert.Execute(1001), Exception);
    // Zero rows is a valid request that inserts nothing, unlike 1001, which exceeds the 1000
    // slots.
    insert.Execute(0);
    EXPECT_EQ(Summary(), "0/0/0.0");
    EXPECT_THROW(insert.ParamByName("id").SetValue(1000, TValue::Integer(1)), Exception);
}

// A row's value is made when first set; the array reads the same as if all were there.
TEST_F(SqliteArrayTest, RowsNotSetReadAsNullAndAShorterArrayLetsGoOfTheRest) {
    // This reference is used across both SetValueCount calls below, so resizing the arrays must
    // keep the parameter object in place.
    TUniParam& name = insert.ParamByName("name");
    EXPECT_TRUE(name.IsNull(999));
    EXPECT_THROW((void)name.Value(1000), Exception);
    name.SetValue(500, TValue::Text("x"));
    EXPECT_TRUE(name.IsNull(499));
    EXPECT_EQ(name.Text(500), "x");
    insert.Params().SetValueCount(10);
    EXPECT_THROW((void)name.Value(500), Exception);
    // Growing again must not bring back the "x" that slot 500 held before the cut to 10; the slot
    // reads as null.
    insert.Params().SetValueCount(1000);
    EXPECT_TRUE(name.IsNull(500));
    // Rows set out of order land as set.
    FillRows(insert, 1, 3);
    insert.ParamByName("id").SetValue(3, TValue::Integer(4));
    name.SetValue(3, TValue::Text("n4"));
    insert.Execute(4);
    EXPECT_EQ(Summary(), "4/4/10.0");
}

// An array puts its rows in several to a statement where it can: whatever the statement's
// shape and the array's length, the table ends as one statement per row leaves it, in order.
TEST_F(SqliteTest, AnArrayInsertStoresWhatOneInsertPerRowStores) {
    // The column types differ in how SQLite converts stored values, so a value bound differently
    // by the two paths can show up as a different stored type.
    const char* columns = "(id integer, amount numeric(12,2), rate real, day date, note varchar(20), data blob)";
    struct Case {
        const char* name;
        const char* sql;  // into the table %; the parameters :id, :amount, :rate, :day, :note, :data
    };
    const Case cases[] = {
        {"plain", "insert into % (id, amount, rate, day, note, data) values (:id, :amount, :rate, :day, :note, :data)"},
        {"odd order, spacing and comments",
         "INSERT /* c */ INTO % (\"data\", note, day, rate, amount, id)\r\n  VALUES( :data,:note , :day,\n"
         ":rate, :amount, :id ) ; "},
        {"a parameter twice", "insert into % (id, amount, rate, day, note, data) values (:id, :id, :rate, :day, :note, :id)"},
        {"expressions", "insert into % (id, amount, rate, day, note, data) values (:id, :amount + 1, :rate, :day, "
                        "upper(:note), :data)"},
        {"a select", "insert into % (id, amount, rate, day, note, data) select :id, :amount, :rate, :day, :note, :data"},
    };
    // The statement's own parameters of these.
    auto fill = [](TUniQuery& q, std::size_t slot, std::int64_t n) {
        // Rows 3, 10, 17 and so on get a null amount and an empty blob, so nulls fall between
        // ordinary values.
        const bool null = n % 7 == 3;
        // Skips names the statement lacks: the case with :id used three times has neither :amount
        // nor :data.
        const auto set = [&](const char* name, const TValue& value) {
            if (TUniParam* p = q.Params().FindParam(name)) p->SetValue(slot, value);
        };
        set("id", TValue::Integer(n));
        set("amount", null ? TValue::Null() : TValue::Text(std::to_string(n) + ".50"));
        set("rate", TValue::Float(static_cast<double>(n) / 3));
        set("day", TValue::Text(n % 2 ? "2024-02-0" + std::to_string(n % 9 + 1) : "12"));
        // Every case uses :note, so it is looked up directly. The literal outlives the fill, so
        // its text is still there when the whole array is executed later.
        if (n % 5 == 0)
            q.ParamByName("note").SetTextView(slot, "view");
        else
            set("note", TValue::Text("n" + std::to_string(n)));
        set("data", null ? TValue::Bytes({}) : TValue::Bytes({1, static_cast<std::uint8_t>(n)}));
    };
    auto replace = [](std::string sql, const std::string& table) { return sql.replace(sql.find('%'), 1, table); };
    // quote() keeps types apart, such as 12 from '12' and NULL from an empty blob, and stops a
    // NULL from wiping out the joined row. Ordering by rowid exposes rows stored in another order,
    // and the log part shows what the insert trigger saw.
    auto dump = [&](const std::string& table) {
        return Scalar("select group_concat(r, '|') from (select rowid || ',' || quote(id) || ',' || quote(amount) || "
                      "',' || quote(rate) || ',' || quote(day) || ',' || quote(note) || ',' || quote(data) as r from " +
                      table + " order by rowid)") +
               " log " + Scalar("select group_concat(id) from log where t = '" + table + "'");
    };
    Exec("create table log (t text, id integer)");
    int n = 0;
    for (const Case& c : cases) {
        for (std::size_t rows : {2, 31, 32, 33, 100}) {
            SCOPED_TRACE(std::string(c.name) + ", rows " + std::to_string(rows));
            // The number is raised while naming the first table and reused for the second, giving
            // pairs such as one1 and array1. Names never repeat, so the shared log can be filtered
            // by table.
            const std::string one = "one" + std::to_string(++n), array = "array" + std::to_string(n);
            for (const std::string& t : {one, array}) {
                Exec("create table " + t + " " + columns);
                Exec("create trigger " + t + "_log after insert on " + t + " begin insert into log values ('" + t +
                     "', new.id); end");
            }
            TUniQuery single(&connection), many(&connection);
            single.SetSQL(replace(c.sql, one));
            many.SetSQL(replace(c.sql, array));
            many.Params().SetValueCount(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                // The single query rewrites slot 0 and executes per row, while the array query
                // gets the same values in slot r and executes once after the loop.
                fill(single, 0, static_cast<std::int64_t>(r));
                single.Execute(1);
                fill(many, r, static_cast<std::int64_t>(r));
            }
            many.Execute(rows);
            EXPECT_EQ(many.RowsAffected(), static_cast<std::int64_t>(rows));
            EXPECT_EQ(dump(array), dump(one));
            // Guards against both paths losing the text alike, which equal dumps would hide. Row 0
            // always carries it, and lower() covers the case that stores it through upper().
            EXPECT_NE(Scalar("select count(*) from " + array + " where lower(note) = 'view'"), "0");

            // A failing row, in the first rows or the last, leaves none of the array's.
            for (std::size_t bad : {std::size_t{1}, rows - 1}) {
                // Removes the compared rows, or the row planted in the previous round, before the
                // unique index is built.
                Exec("delete from " + array);
                Exec("create unique index " + array + "_id on " + array + " (id)");
                // Row r of the array has id r, so planting the id bad makes exactly that row
                // collide. The single row counted afterwards is the planted one. With two rows
                // both rounds test row 1.
                Exec("insert into " + array + " (id) values (" + std::to_string(bad) + ")");
                EXPECT_THROW(many.Execute(rows), Exception);
                EXPECT_EQ(Scalar("select count(*) from " + array), "1");
                Exec("drop index " + array + "_id");
            }
        }
    }
}

TEST_F(SqliteTest, ScriptsRunStatementsAndReportFailures) {
    // One way of answering the failure of the script's second insert, with what must follow:
    // whether Execute raises and which rows remain. The first insert stays in every case, so a
    // failure does not undo earlier statements.
    struct Case {
        const char* name;
        bool handler;
        TErrorAction action;
        bool raises;
        const char* rows;  // the rows of t afterwards
    };
    const Case cases[] = {
        {"no handler raises", false, eaFail, true, "1"},
        {"fail raises", true, eaFail, true, "1"},
        {"abort stops quietly", true, eaAbort, false, "1"},
        {"continue goes on", true, eaContinue, false, "1,3"},
    };
    for (const Case& c : cases) {
        Exec("drop table if exists t");
        Exec("create table t (a int primary key)");
        TUniScript script(&connection);
        script.SetSQL("insert into t values (1);\ninsert into t values (1);\ninsert into t values (3);");
        std::vector<std::string> failed;
        if (c.handler)
            script.OnError = [&](const std::exception& e, const std::string& sql, TErrorAction& action) {
                // The action arrives preset to eaFail, so a handler that leaves it alone lets the
                // error be raised.
                EXPECT_EQ(action, eaFail);
                EXPECT_STREQ(e.what(), "UNIQUE constraint failed: t.a");
                failed.push_back(sql);
                action = c.action;
            };
        bool raised = false;
        try {
            script.Execute();
        } catch (const Exception& e) {
            raised = true;
            EXPECT_EQ(e.Message(), "UNIQUE constraint failed: t.a");
        }
        EXPECT_EQ(raised, c.raises) << c.name;
        if (c.handler) {
            // One entry means the handler ran once, and its text comes without the closing
            // semicolon.
            EXPECT_EQ(failed, std::vector<std::string>{"insert into t values (1)"}) << c.name;
        }
        EXPECT_EQ(Scalar("select group_concat(a) from (select a from t order by a)"), c.rows) << c.name;
    }
}

TEST_F(SqliteTest, ScriptsReportEachStatementAndKeepTheLastRows) {
    TUniQuery rows(&connection);
    TUniScript script(&connection);
    script.DataSet = &rows;
    script.SetSQL(
        "create table t (a int, b text);\n"
        "insert into t values (1, ':x'), (2, '&y');\n"
        "create trigger tr after insert on t begin update t set a = a * 10 where a = new.a; end;\n"
        "insert into t values (&val, 'm');\n"
        "select a, b from &tab order by a");
    // Only &val and &tab count as macros; '&y' sits inside a string literal and must stay as text,
    // as must ':x'. The values are set after SetSQL, which finds the macros, and before Execute.
    ASSERT_EQ(script.Macros().size(), 2u);
    EXPECT_EQ(script.Macros()[0].Name, "val");
    script.Macros()[0].Value = "5";
    script.Macros()[1].Value = "t";
    std::vector<std::pair<std::int64_t, bool>> reports;
    script.AfterExecute = [&](const std::string&, std::int64_t affected, bool resultSet) {
        reports.emplace_back(affected, resultSet);
    };
    script.Execute();
    // Five reports for five statements: the semicolons inside the trigger body do not split it.
    // The insert of 5 counts one row although the trigger then updates it to 50.
    EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, bool>>{
                           {0, false}, {2, false}, {0, false}, {1, false}, {0, true}}));
    ASSERT_TRUE(rows.Active());
    std::string seen;
    for (; !rows.Eof(); rows.Next()) seen += rows.Fields(0).AsString() + rows.Fields(1).AsString() + ";";
    EXPECT_EQ(seen, "1:x;2&y;50m;");
    EXPECT_TRUE(rows.ParamCheck);
}

TEST(VirtualTable, AppendPostsChangedRecordsAndDropsUntouchedOnes) {
    TVirtualTable table;
    table.AddField("a", ftInteger);
    table.Open();
    // Fields are fixed once the table is open.
    EXPECT_THROW(table.AddField("b", ftString), Exception);
    // No record has been appended yet, so there is nothing to write to. The explicit std::size_t
    // selects the overload by index, since a bare 0 could also pass for a null pointer.
    EXPECT_THROW(table.SetValue(std::size_t{0}, TValue::Integer(1)), Exception);
    table.Append();
    table.SetValue("A", TValue::Integer(1));
    table.Append();  // posts the first
    table.Append();  // drops the untouched second
    table.SetValue(std::size_t{0}, TValue::Integer(3));
    // Posts the pending record with 3. Together with the first that makes two, as the untouched
    // one was dropped.
    table.CheckBrowseMode();
    ASSERT_EQ(table.RecordCount(), 2u);
    EXPECT_EQ(table.Record(1)[0], TValue::Integer(3));
    table.Append();
    table.Clear();
    EXPECT_EQ(table.RecordCount(), 0u);
    table.Close();
    table.ClearFields();
    EXPECT_TRUE(table.FieldDefs().empty());
}

TEST_F(SqliteTest, LoaderLoadsEveryRecordOrNone) {
    Exec("create table \"Dest\" (id integer primary key, \"Full Name\" text, born date)");
    TVirtualTable table;
    table.AddField("id", ftInteger);
    table.AddField("Full Name", ftString, 40);
    table.AddField("born", ftDate);
    table.Open();
    // Every seventh name is null, and born is i days after 2000-01-01.
    auto fill = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i <= to; ++i) {
            table.Append();
            table.SetValue(std::size_t{0}, TValue::Integer(i));
            table.SetValue(1, i % 7 ? TValue::Text("Name " + std::to_string(i)) : TValue::Null());
            table.SetValue(2, TValue::DateTime(EncodeDate(2000, 1, 1) + static_cast<double>(i)));
        }
        table.Append();  // left untouched, as a writer leaves it after its last row
    };
    TUniLoader loader(&connection);
    loader.TableName = "\"Dest\"";
    fill(1, 2500);
    // The trailing untouched record is not loaded, or the result would be 2501. Of 2500 names 357
    // are null, leaving 2143, and day 2500 after 2000-01-01 is 2006-11-05.
    EXPECT_EQ(loader.LoadFromDataSet(table), 2500);
    EXPECT_EQ(Scalar("select count(*) || '/' || count(\"Full Name\") || '/' || max(born) from \"Dest\""),
              "2500/2143/2006-11-05");

    table.Clear();
    fill(3001, 4500);
    table.Append();
    table.SetValue(std::size_t{0}, TValue::Integer(5));  // collides, in the second batch
    // The record with id 5 is still unposted here and must be loaded too for the collision to
    // happen. The 1500 good records before it must all be undone, leaving the earlier 2500.
    EXPECT_THROW(loader.LoadFromDataSet(table), Exception);
    EXPECT_EQ(Scalar("select count(*) from \"Dest\""), "2500");
    EXPECT_FALSE(connection.InTransaction());
}

TEST_F(SqliteTest, MetaDataDescribesTablesColumnsAndIndexes) {
    Exec(
        "create table Orders (id integer primary key, name varchar(40) not null default 'x', amount "
        "numeric(10,2), "
        "note text)");
    Exec("create unique index ix_orders on Orders (name desc, amount)");
    Exec("create table Lines (order_id int)");
    Exec("create view V_Orders as select id from Orders");
    // Opens a new metadata query per call, so restrictions do not carry over, and joins the
    // requested columns with bars. A column without a value leaves nothing between its bars.
    auto rows = [&](const char* kind, std::vector<std::string> restrictions,
                    std::vector<const char*> columns) {
        TUniMetaData md(&connection);
        md.MetaDataKind = kind;
        for (const std::string& r : restrictions) md.Restrictions.Add(r);
        md.Open();
        std::vector<std::string> out;
        for (; !md.Eof(); md.Next()) {
            std::string line;
            for (const char* c : columns) line += (line.empty() ? "" : "|") + md.FieldByName(c).AsString();
            out.push_back(line);
        }
        return out;
    };
    using S = std::vector<std::string>;
    // Orders was created before Lines, yet Lines is expected first: the rows come sorted by name,
    // not by creation.
    EXPECT_EQ(rows("Tables", {}, {"TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}),
              (S{"main|Lines|TABLE", "main|Orders|TABLE", "main|V_Orders|VIEW"}));
    EXPECT_EQ(rows("Tables", {"TABLE_TYPE=VIEW"}, {"TABLE_NAME"}), (S{"V_Orders"}));
    // Several restrictions apply together, and the lower-case name still finds Orders.
    EXPECT_EQ(
        rows("Tables", {"TABLE_CATALOG=" + connection.Database, "TABLE_NAME=orders", "TABLE_TYPE=TABLE"},
             {"TABLE_NAME"}),
        (S{"Orders"}));
    EXPECT_EQ(rows("Tables", {"TABLE_NAME=missing"}, {"TABLE_NAME"}), (S{}));
    EXPECT_EQ(rows("Tables", {"TABLE_SCHEMA=nosuch"}, {"TABLE_NAME"}), (S{}));
    // varchar(40) fills the length, numeric(10,2) the precision and scale instead. Positions start
    // at 1, and the default is reported as written, quotes included.
    EXPECT_EQ(rows("Columns", {"TABLE_NAME=Orders"},
                   {"COLUMN_NAME", "POSITION", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE",
                    "NULLABLE", "DEFAULT_VALUE"}),
              (S{"id|1|INTEGER||||1|", "name|2|varchar|40|||0|'x'", "amount|3|numeric||10|2|1|",
                 "note|4|TEXT||||1|"}));
    EXPECT_EQ(rows("Columns", {"TABLE_NAME=Orders", "COLUMN_NAME=NOTE"}, {"COLUMN_NAME"}), (S{"note"}));
    // The integer primary key is the rowid in SQLite and has no index of its own, so only the
    // explicit index is listed.
    EXPECT_EQ(rows("Indexes", {"TABLE_NAME=Orders"}, {"INDEX_NAME", "UNIQUE"}), (S{"ix_orders|1"}));
    EXPECT_EQ(rows("IndexColumns", {"TABLE_NAME=Orders"},
                   {"INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION", "SORT_ORDER"}),
              (S{"ix_orders|name|1|DESC", "ix_orders|amount|2|ASC"}));
    EXPECT_EQ(rows("Indexes", {"TABLE_NAME=Lines"}, {"INDEX_NAME"}), (S{}));

    TUniMetaData md(&connection);
    md.MetaDataKind = "Procedures";
    EXPECT_THROW(md.Open(), Exception);
    // Back to a kind that opens, so the second failure can come only from a column restriction on
    // a list of tables.
    md.MetaDataKind = "Tables";
    md.Restrictions.Add("COLUMN_NAME=x");
    EXPECT_THROW(md.Open(), Exception);
}
