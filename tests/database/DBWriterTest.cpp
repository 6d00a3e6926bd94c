/*
 * Writes rows into SQLite tables and checks what is stored, when it is stored and what is reported
 * about rejected rows. A run goes BeforeWork, then BeginRow, SetValue by column and Write for a
 * row, then Flush in batch mode, then AfterWork; AbortWork before AfterWork gives up what is still
 * open. BeforeWork empties the table in Replace mode and makes the executor, which gathers rows
 * into batches or runs them singly. A failed batch is retried row by row, except with the loader,
 * and the error then raised lists the row indexes. The fixture's model holds the table structure,
 * and the writer reads field names, formats and NULL texts from it.
 */
#include <gtest/gtest.h>

#include "DBWriterTestUtil.h"
#include "SqliteStatementLog.h"
#include "database/UBadFileCreator.h"
#include "database/UBatchOperateExecutor.h"
#include "database/UOneByOneExecutor.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/UStringUtil.h"

using namespace qm;

namespace {

// The values stand in the column order of table t, with qty as id % 50, so row 77 has 27. An empty
// name means the default one and cannot be used to write an empty text.
std::vector<std::string> Row(int id, const std::string& name = "") {
    return {std::to_string(id), name.empty() ? "name " + std::to_string(id) : name, std::to_string(id % 50),
            "1.5", "2020-01-02"};
}

// A writer whose write method the test chooses.
class TMethodWriter : public TUniDBWriter {
public:
    explicit TMethodWriter(std::string method) : method_(std::move(method)) {}

protected:
    // The normal writer takes batch_operate for Append and one_by_one for Update and Upsert;
    // overriding the choice lets a test run the other strategies as well.
    void SelectWriteMethod() override { WriteMethod = method_; }

private:
    std::string method_;
};

class SqliteWriterTest : public SqliteDBTest {
protected:
    void SetUp() override {
        SqliteDBTest::SetUp();
        // The primary key and the NOT NULL on name give the tests two ways to have a row rejected
        // by the database and not by the conversion of its values.
        Exec(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, qty INTEGER, price REAL, "
            "born DATE)");
    }
    // The rows get qty 0, so rows that a writer later sets to qty 1 can be counted apart from
    // them.
    void Fill(int rows) {
        Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(rows) + ") INSERT INTO t SELECT i, 'name ' || i, 0, 1.5, '2020-01-02' FROM n");
    }
    std::unique_ptr<TUniDBWriter> MethodWriter(const std::string& method, const std::string& mode,
                                               const std::string& key = "") {
        // Called for what it does to model, which is used below; the writer it returns is dropped.
        // A second call sets up model again.
        NewWriter("t", mode, key);
        auto writer = std::make_unique<TMethodWriter>(method);
        writer->SetConnection(&db->GetConnection());
        writer->SetTableStruct(model.get());
        return writer;
    }
    // Rows 1..total; after each row listed in checkpoints, the committed row count.
    std::vector<std::int64_t> WriteCounting(TUniDBWriter& writer, int total,
                                            const std::vector<int>& checkpoints,
                                            const std::string& where = "") {
        std::vector<std::int64_t> seen;
        for (int i = 1; i <= total; ++i) {
            // The row-by-row tests cut the model to id, name and qty, so they need rows of three
            // values. Their qty of 1 marks an updated row.
            WriteRow(writer, writer.GetWriteMethod() == "one_by_one"
                                 ? std::vector<std::string>{std::to_string(i), "x", "1"}
                                 : Row(i));
            // A batch running aside is waited for: the count shows what it wrote.
            if (std::find(checkpoints.begin(), checkpoints.end(), i) != checkpoints.end()) {
                writer.SettleRows();
                seen.push_back(Count("t", where));
            }
        }
        return seen;
    }
    // An Append whose first batch fails late: row 1 repeats the key of the row that was there,
    // row 2's long text fills the batch, which runs when the next row starts.
    std::unique_ptr<TUniDBWriter> WriterWithALateFailingBatch(const std::string& big) {
        Exec("DELETE FROM t");
        Exec("INSERT INTO t VALUES (1, 'old', 0, 1.5, '2020-01-02')");
        auto writer = NewWriter("t", "Append");
        writer->BeforeWork();
        WriteRow(*writer, Row(1, "dup"));
        // The callers pass a text of MaxBatchBytes characters. With a short one the batch would
        // not be full and would wait for Flush.
        WriteRow(*writer, Row(2, big));
        return writer;
    }
    // Every exception of the writes and of the flush, in order.
    std::vector<std::string> WriteAll(TDataWriter& writer, const TRows& rows) {
        std::vector<std::string> errors;
        for (const auto& row : rows) {
            // Catching around a single row lets the loop go on after a failure, so the rows behind
            // it are still written and a test can count the errors.
            try {
                WriteRow(writer, row);
            } catch (const std::exception& e) {
                errors.push_back(e.what());
            }
        }
        // Rows left in a batch that is not full are written here, and their failure comes out of
        // Flush. The row-by-row methods have already run theirs.
        if (writer.IsBatchMode()) {
            try {
                writer.Flush();
            } catch (const std::exception& e) {
                errors.push_back(e.what());
            }
        }
        return errors;
    }
};

}  // namespace

TEST_F(SqliteWriterTest, ArraysOfAThousandRowsAndTheRestOnFlush) {
    auto writer = NewWriter("t", "Append");
    writer->BeforeWork();
    EXPECT_STREQ(writer->ClassName(), "TSqliteWriter");
    EXPECT_EQ(writer->GetWriteMethod(), "batch_operate");
    EXPECT_TRUE(writer->IsBatchMode());
    EXPECT_EQ(dynamic_cast<TBatchOperateExecutor&>(*writer->GetExecutor()).BatchSize(), 1000);
    // Rows go to the table a full array at a time: after 999 none are there, after 1999 just the
    // first 1000. The last 500 wait for the Flush below.
    EXPECT_EQ(WriteCounting(*writer, 2500, {999, 1000, 1999, 2000, 2500}),
              (std::vector<std::int64_t>{0, 1000, 1000, 2000, 2000}));
    writer->Flush();
    EXPECT_EQ(Count(), 2500);
    writer->AfterWork();
    // The executor lasts from BeforeWork to AfterWork, so anything a test wants from it must be
    // read before this point.
    EXPECT_EQ(writer->GetExecutor(), nullptr);
    EXPECT_EQ(Scalar("select name || '|' || qty || '|' || price || '|' || born from t where id = 77"),
              "name 77|27|1.5|2020-01-02");
}

TEST_F(SqliteWriterTest, ARejectedRowIsRetriedAloneAndGoesToTheBadFile) {
    struct Case {
        int total;
        int bad;  // this row repeats the key of row 1
    };
    // Row 2003 is the third row of the third array, yet it is reported as 2003: the index counts
    // from the start of the run, not of the array. That array holds 500 rows and runs in Flush.
    for (const Case& c : {Case{10, 3}, Case{2500, 2003}}) {
        SCOPED_TRACE(c.bad);
        Exec("DELETE FROM t");
        auto writer = NewWriter("t", "Append");
        writer->BeforeWork();
        TRows rows;
        for (int i = 1; i <= c.total; ++i) rows.push_back(i == c.bad ? Row(1, "dup \"one\"") : Row(i));
        const std::vector<std::string> errors = WriteAll(*writer, rows);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Write error at index:  " + std::to_string(c.bad));
        // Rows of the failed array that succeed alone are written once: had the
        // array left them in the table, their retry would have failed too.
        EXPECT_EQ(writer->GetFailedCount(), 1);
        EXPECT_EQ(
            writer->GetErrorText().rfind("At: " + std::to_string(c.bad) + ", UNIQUE constraint failed", 0),
            0u)
            << writer->GetErrorText();
        EXPECT_EQ(Count(), c.total - 1);
        EXPECT_EQ(Scalar("select name from t where id = 1"), "name 1");
        // In the bad file the values are quoted and a quote inside a value is doubled. The key is
        // the rejected 1, not the row's index.
        const std::string line = "\"1\",\"dup \"\"one\"\"\",\"1\",\"1.5\",\"2020-01-02\"";
        EXPECT_EQ(writer->GetFailedRowsText(), line);

        TBadFileCreator bad;
        bad.FileName = dir.Path("t_bad.csv");
        bad.AppendText(writer->GetFailedRowsText());
        bad.Finish();
        // The file creator adds the UTF-8 byte order mark in front and the line end behind; the
        // writer's text has neither.
        EXPECT_EQ(TTempDir::Read(bad.FileName), "\xEF\xBB\xBF" + line + "\r\n");
        writer->AfterWork();
    }
}

// A row refused half way through its values is written again into the same
// slot by the next row: what a later rejected row leaves in the bad file, and
// what its neighbours are retried with, are their own texts.
TEST_F(SqliteWriterTest, ARowRefusedHalfWayLeavesNoTextBehind) {
    for (const char* method : {"batch_operate", "values_array"}) {
        SCOPED_TRACE(method);
        Exec("DELETE FROM t");
        auto writer = MethodWriter(method, "Append");
        writer->BeforeWork();
        TRows rows;
        for (int i = 1; i <= 8; ++i) rows.push_back(Row(i, i == 4 ? "a name longer than a short string" : ""));
        // The name is already stored in the slot when qty, the next value, is refused by SetValue.
        // The row is not taken, and row 4 goes into the same slot with another long name.
        rows[2] = {"3", "a text that no later row may carry", "not a number", "1.5", "2020-01-02"};
        rows[5] = Row(1, "six, \"again\"");
        const std::vector<std::string> errors = WriteAll(*writer, rows);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_NE(errors[0].find("not a number"), std::string::npos) << errors[0];
        // The sixth row is reported as 5, because the refused third row was never written and so
        // is not counted.
        EXPECT_EQ(errors[1], "Write error at index:  5");
        EXPECT_EQ(writer->GetFailedRowsText(), "\"1\",\"six, \"\"again\"\"\",\"1\",\"1.5\",\"2020-01-02\"");
        EXPECT_EQ(Scalar("select group_concat(id || ':' || name || ':' || qty, '|') from t"),
                  "1:name 1:1|2:name 2:2|4:a name longer than a short string:4|5:name 5:5|7:name 7:7|"
                  "8:name 8:8");
        writer->AfterWork();
    }
}

TEST_F(SqliteWriterTest, TheErrorListEndsAfterFiftyEntries) {
    auto writer = NewWriter("t", "Append");
    writer->BeforeWork();
    TRows rows;
    // The text "null" is bound as NULL, which the NOT NULL of name rejects, so the whole batch
    // fails row by row.
    for (int i = 1; i <= 60; ++i) rows.push_back(Row(i, "null"));
    std::vector<std::string> errors = WriteAll(*writer, rows);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(writer->GetFailedCount(), 60);
    // The fixed text ends in one space and a further one goes before each number, hence the two
    // spaces in messages with a single index.
    std::string expected = "Write error at index: ";
    for (int i = 1; i <= 60; ++i) expected += " " + std::to_string(i);
    EXPECT_EQ(errors[0], expected);
    const std::string text = writer->GetErrorText();
    // The list of texts stops at 50 entries, while the count and the indexes in the exception
    // still cover the 60 rows.
    EXPECT_EQ(UStringUtil::CountOccurrences("At: ", text), 50);
    EXPECT_TRUE(text.ends_with("\r\nWrite Error Count>50\r\n"));

    // Later failures are counted but add no entry.
    errors = WriteAll(*writer, {Row(61, "null"), Row(62)});
    // The failed count is that of the last batch, so it is 1 here and not 61. Row 62 is good and
    // becomes the one row in the table.
    EXPECT_EQ(writer->GetFailedCount(), 1);
    EXPECT_EQ(writer->GetErrorText(), "");
    EXPECT_EQ(Count(), 1);
    writer->AfterWork();
}

TEST_F(SqliteWriterTest, ReplaceEmptiesTheTableFirst) {
    // The mode is compared without regard to case, and an empty one works like Replace. Append
    // keeps the 5 rows already there and adds 2.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"Replace", 2}, {"rEpLaCe", 2}, {"", 2}, {"Append", 7}};
    for (const auto& [mode, rows] : cases) {
        SCOPED_TRACE(mode);
        Exec("DELETE FROM t");
        Fill(5);
        auto writer = NewWriter("t", mode);
        // SQLite has no "truncate table": the delete empties the table.
        writer->BeforeWork();
        WriteAll(*writer, {Row(100), Row(101)});
        writer->AfterWork();
        EXPECT_EQ(Count(), rows);
    }

    Exec("CREATE VIEW v AS SELECT * FROM t");
    auto writer = NewWriter("v", "Replace");
    const std::string message = MessageOf([&] { writer->BeforeWork(); });
    // The message begins with the statement that failed, followed by a blank line and SQLite's
    // reason. BeforeWork stops there, so no executor is left behind.
    EXPECT_EQ(message.rfind("delete from [v]\r\n\r\ncannot modify v because it is a view", 0), 0u) << message;
    EXPECT_EQ(writer->GetExecutor(), nullptr);
}

// The writer's statements, seen from a connection made after the class registration.
class SqliteWriterStatementsTest : public SqliteWriterTest {
protected:
    void SetUp() override {
        SqliteWriterTest::SetUp();
        // The base set-up has already used the connection. It is closed here so that the
        // statements of the test run on one opened after the log exists.
        db->GetConnection().Disconnect();
        log = std::make_unique<TSqliteStatementLog>();
    }
    void TearDown() override {
        // The base is torn down first, so the log is still there while the connection is being
        // given up.
        SqliteWriterTest::TearDown();
        log.reset();
    }
    std::unique_ptr<TSqliteStatementLog> log;
};

TEST_F(SqliteWriterStatementsTest, ReplaceEmptiesTheTableWithOneDeleteAndTriesNoTruncate) {
    Fill(5);
    auto writer = NewWriter("t", "Replace");
    // Drops the statements of the preparation, so that the counts below belong to BeforeWork
    // alone.
    log->Statements.clear();
    writer->BeforeWork();
    EXPECT_EQ(log->CountContaining("truncate"), 0u);
    EXPECT_EQ(log->CountContaining("delete from [t]"), 1u);
    writer->AfterWork();
    EXPECT_EQ(Count(), 0);
}

TEST_F(SqliteWriterTest, NoFieldNamesNoSql) {
    Fill(3);
    auto writer = NewWriter("t", "Replace");
    model->FieldNames.Clear();
    EXPECT_EQ(MessageOf([&] { writer->BeforeWork(); }), "FieldNames is not init.");
    // The field names must be checked before the table is emptied: the three rows are still there
    // although the mode is Replace.
    EXPECT_EQ(Count(), 3);
}

TEST_F(SqliteWriterTest, UpdateAndUpsertChangeOnlyTheMatchingRows) {
    struct Case {
        const char* mode;
        TRows rows;
        const char* names;  // by id after the load
    };
    // Row 9 has no match. Update passes over it without an error, while Upsert inserts it.
    const Case cases[] = {
        {"Update", {Row(2, "two"), Row(4, "four"), Row(9, "nine")}, "name 1,two,name 3,four,name 5"},
        {"Upsert", {Row(2, "two"), Row(9, "nine")}, "name 1,two,name 3,name 4,name 5,nine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Exec("DELETE FROM t");
        Fill(5);
        auto writer = NewWriter("t", c.mode, "id");
        writer->BeforeWork();
        EXPECT_EQ(writer->GetWriteMethod(), "one_by_one");
        EXPECT_FALSE(writer->IsBatchMode());
        EXPECT_TRUE(WriteAll(*writer, c.rows).empty());
        writer->AfterWork();
        // The inner select puts the rows in order of id first, so that group_concat joins the
        // names in that order.
        EXPECT_EQ(Scalar("select group_concat(name) from (select name from t order by id)"), c.names);
    }
}

TEST_F(SqliteWriterTest, OneByOneCommitsEveryThousandRowsAndAtTheEnd) {
    Fill(2500);
    auto writer = NewWriter("t", "Update", "id");
    // Set before BeforeWork, which builds on the field names, so the rows that follow must have
    // these three values.
    model->FieldNames = {"id", "name", "qty"};
    writer->BeforeWork();
    EXPECT_EQ(dynamic_cast<TOneByOneExecutor&>(*writer->GetExecutor()).CommitInterval(), 1000);
    // Updated rows become countable in steps of 1000 committed rows. The last 500 stay open after
    // the loop and are committed by AfterWork, so the count below reaches 2500.
    EXPECT_EQ(WriteCounting(*writer, 2500, {999, 1000, 1999, 2000, 2500}, "qty = 1"),
              (std::vector<std::int64_t>{0, 1000, 1000, 2000, 2000}));
    writer->AfterWork();
    EXPECT_EQ(Count("t", "qty = 1"), 2500);
    EXPECT_FALSE(db->GetConnection().InTransaction());
}

TEST_F(SqliteWriterTest, AnAbortedRunKeepsOnlyWhatWasCommitted) {
    struct Case {
        const char* name;
        const char* mode;
        int rows;
        bool afterWork;  // false: the writer is freed without AfterWork
        std::int64_t rolledBack;
        std::int64_t stored;
    };
    // With 1500 rows, the first 1000 are committed and the other 500 are given up. The 300 rows of
    // the second case do not reach the first commit, so nothing of them stays; its rolled-back
    // count is not looked at.
    const Case cases[] = {
        {"one by one, abort then AfterWork", "Update", 1500, true, 500, 1000},
        {"one by one, freed", "Update", 300, false, 0, 0},
        {"array binding, abort then AfterWork", "Append", 1500, true, 500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM t");
        const bool update = std::string(c.mode) == "Update";
        if (update) Fill(2500);
        auto writer = NewWriter("t", c.mode, "id");
        if (update) model->FieldNames = {"id", "name", "qty"};
        writer->BeforeWork();
        WriteCounting(*writer, c.rows, {});
        if (c.afterWork) {
            writer->AbortWork();
            EXPECT_EQ(writer->GetRolledBackCount(), c.rolledBack);
            // AfterWork ends a run by committing what is open, so after an abort it must find
            // nothing left to commit.
            writer->AfterWork();
        } else {
            // Freeing the writer has to end its transaction too: an open one would hold the
            // updates and block the check that follows.
            writer.reset();
        }
        EXPECT_FALSE(db->GetConnection().InTransaction());
        EXPECT_EQ(Count("t", update ? "qty = 1" : ""), c.stored);
    }
}

// Rows whose texts pass MaxBatchBytes run as a batch once the next row starts, or at Flush,
// or when the run is aborted: not while the source still holds the row that filled it. What
// the batch's failure says, and when, and what it keeps, are a batch's as ever.
TEST_F(SqliteWriterTest, ABatchFilledByLongTextsRunsWhenTheNextRowStarts) {
    const std::string big(TBatchOperateExecutor::MaxBatchBytes, 'b');
    // Row 1 as the bad file shows it; its qty is 1 % 50.
    const std::string failed = "\"1\",\"dup\",\"1\",\"1.5\",\"2020-01-02\"";
    enum class Next { Row, Flush, Abort };
    for (const Next next : {Next::Row, Next::Flush, Next::Abort}) {
        SCOPED_TRACE(static_cast<int>(next));
        // The batch fails, and its retry writes row 2 alone.
        auto writer = WriterWithALateFailingBatch(big);
        // The batch is full but has not run, so the old row is still alone in the table.
        EXPECT_EQ(Count(), 1);
        std::string error;
        try {
            if (next == Next::Row) {
                // Starting row 3 runs the waiting batch: row 1 fails and the retry stores row 2,
                // which makes two rows. The failure is not thrown here but held back.
                writer->BeginRow();
                EXPECT_EQ(Count(), 2);
                for (int c = 0; c < 5; ++c) writer->SetValue(c, Row(3)[static_cast<std::size_t>(c)]);
                // The held failure comes out of this call, after row 3 has been taken into the
                // next batch. Thrown earlier, it would have cut off the values of row 3, and the
                // row would be missing at the end.
                writer->Write();
            } else if (next == Next::Flush) {
                writer->Flush();
            } else {
                writer->AbortWork();
                // An abort still runs a batch that long texts have filled, so no row counts as
                // rolled back and its failure is not thrown.
                EXPECT_EQ(writer->GetRolledBackCount(), 0);
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (next == Next::Abort) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, "Write error at index:  1");
            EXPECT_EQ(writer->GetFailedCount(), 1);
            EXPECT_EQ(writer->GetErrorText().rfind("At: 1, UNIQUE constraint failed", 0), 0u)
                << writer->GetErrorText();
            EXPECT_EQ(writer->GetFailedRowsText(), failed);
            // Raised once; the row that raised it is written with the next batch.
            EXPECT_NO_THROW(writer->Flush());
        }
        writer->AfterWork();
        // The lengths stand for the names: 3 is "old", which the rejected "dup" did not replace,
        // and 6 is "name 3", present just in the case that wrote a third row.
        EXPECT_EQ(Scalar("select group_concat(id || ':' || length(name), '|') from t"),
                  std::string("1:3|2:") + std::to_string(big.size()) + (next == Next::Row ? "|3:6" : ""));
    }
}

// Two long rows one after the other, the first batch failing late: the second row, which
// raises that failure, still fills its own batch, which runs when the row after it starts.
TEST_F(SqliteWriterTest, ALongRowThatRaisesALateFailureStillRunsWhenTheNextRowStarts) {
    const std::string big(TBatchOperateExecutor::MaxBatchBytes, 'b');
    auto writer = WriterWithALateFailingBatch(big);
    const auto write = [&](const std::vector<std::string>& row) {
        writer->BeginRow();
        for (std::size_t c = 0; c < row.size(); ++c) writer->SetValue(static_cast<int>(c), row[c]);
        writer->Write();
    };
    // The index 1 belongs to the first batch. Row 3 is taken all the same and must not be written
    // a second time by the caller.
    EXPECT_EQ(MessageOf([&] { write(Row(3, big)); }), "Write error at index:  1");
    // The old row and row 2 are stored; row 3 fills its own batch but is still waiting.
    EXPECT_EQ(Count(), 2);
    writer->BeginRow();
    // The next row's start runs that batch as well, which shows that raising the older failure did
    // not clear the mark that the batch is full.
    EXPECT_EQ(Count(), 3);
    for (int c = 0; c < 5; ++c) writer->SetValue(c, Row(4)[static_cast<std::size_t>(c)]);
    writer->Write();
    writer->Flush();
    writer->AfterWork();
    const std::string size = std::to_string(big.size());
    EXPECT_EQ(Scalar("select group_concat(id || ':' || length(name), '|') from t"),
              "1:3|2:" + size + "|3:" + size + "|4:6");
}

// A long text whose bytes last is bound where it lies: the batch, its retry and the bad file
// read it there. When the source is about to close, a batch not yet run takes copies.
TEST_F(SqliteWriterTest, LastingLongTextsAreBoundWhereTheyLieUntilTheSourceCloses) {
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes);
        Exec("DELETE FROM t");
        Exec("INSERT INTO t VALUES (1, 'old', 0, 1.5, '2020-01-02')");
        auto writer = NewWriter("t", "Append");
        writer->BeforeWork();
        // Row 1 repeats the old key: the batch fails and its retry writes rows 2 and 3.
        std::vector<std::string> source;
        // Gives 5001 times "b", 5002 times "c" and 5003 times "d", so that a mix-up of rows would
        // show in both the length and the letter.
        for (int id = 1; id <= 3; ++id) source.emplace_back(5000 + id, static_cast<char>('a' + id));
        source.emplace_back("short");
        // A real copy, since the source texts are overwritten below when the source closes.
        const std::vector<std::string> expected = source;
        for (int id = 1; id <= 4; ++id) {
            const std::vector<std::string> row = Row(id);
            writer->BeginRow();
            for (int c = 0; c < 5; ++c) {
                if (c == 1)
                    writer->SetLastingValue(c, source[static_cast<std::size_t>(id - 1)]);
                else
                    writer->SetLastingValue(c, row[static_cast<std::size_t>(c)]);
            }
            writer->Write();
        }
        // The parameters are indexed by column and IsView by the row's place in the batch, both
        // from 0: params[1].IsView(3) is the name of row 4. They belong to the executor, so they
        // can be asked for after BeforeWork.
        TUniParams& params = writer->GetExecutor()->DataSet->Params();
        EXPECT_TRUE(params[1].IsView(1));
        EXPECT_FALSE(params[1].IsView(3));  // short: copied
        EXPECT_FALSE(params[2].IsView(1));  // a number: converted
        if (closes) {
            writer->SourceCloses();
            EXPECT_FALSE(params[1].IsView(1));
            // Overwrites the bytes the batch was pointing at. A value still bound to them would
            // end up in the table or the bad file as a run of "x".
            for (std::string& s : source) std::fill(s.begin(), s.end(), 'x');
        }
        EXPECT_EQ(MessageOf([&] { writer->Flush(); }), "Write error at index:  1");
        // The rejected row's text is put together after the batch has failed, so the long name
        // must still be readable then, in the source or in its copy.
        EXPECT_EQ(writer->GetFailedRowsText(), "\"1\",\"" + expected[0] + "\",\"1\",\"1.5\",\"2020-01-02\"");
        writer->AfterWork();
        EXPECT_EQ(Scalar("select group_concat(id || ':' || name, '|') from t"),
                  "1:old|2:" + expected[1] + "|3:" + expected[2] + "|4:short");
    }
}

// Row by row, a long text whose bytes last is bound where it lies until its row has run; when
// the source closes before the row runs, the row takes copies.
TEST_F(SqliteWriterTest, OneByOneBindsALastingLongTextWhereItLies) {
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes);
        Exec("DELETE FROM t");
        // Row 2 exists already, so the Upsert goes through both of its branches: row 2 is updated
        // and the others are inserted.
        Exec("INSERT INTO t VALUES (2, 'old', 0, 1.5, '2020-01-02')");
        auto writer = NewWriter("t", "Upsert", "id");
        writer->BeforeWork();
        ASSERT_EQ(writer->GetWriteMethod(), "one_by_one");
        std::vector<std::string> source;
        for (int id = 1; id <= 3; ++id) source.emplace_back(5000 + id, static_cast<char>('a' + id));
        source.emplace_back("short");
        const std::vector<std::string> expected = source;
        // Fetched once for the whole run. The strategy handles one row at a time, so the place
        // asked for below is 0 for each of them.
        TUniParams& params = writer->GetExecutor()->DataSet->Params();
        for (int id = 1; id <= 4; ++id) {
            const std::vector<std::string> row = Row(id);
            writer->BeginRow();
            for (int c = 0; c < 5; ++c)
                writer->SetLastingValue(c, c == 1 ? source[static_cast<std::size_t>(id - 1)] : row[static_cast<std::size_t>(c)]);
            // The fourth name is short and therefore copied; the three long ones are bound where
            // they lie.
            EXPECT_EQ(params[1].IsView(0), id < 4);
            EXPECT_FALSE(params[2].IsView(0));  // a number: converted
            if (closes && id == 3) {
                // Called between binding and running the row, the one moment at which this
                // strategy still points into the source.
                writer->SourceCloses();
                EXPECT_FALSE(params[1].IsView(0));
                std::fill(source[2].begin(), source[2].end(), 'x');
            }
            writer->Write();
            EXPECT_FALSE(params[1].IsView(0));  // the row has run
            // Once Write has returned, the source may reuse its memory. Overwriting the text here
            // would spoil the stored name if it were read any later.
            std::fill(source[static_cast<std::size_t>(id - 1)].begin(), source[static_cast<std::size_t>(id - 1)].end(), 'y');
        }
        writer->AfterWork();
        EXPECT_EQ(Scalar("select group_concat(id || ':' || name, '|') from t"),
                  "1:" + expected[0] + "|2:" + expected[1] + "|3:" + expected[2] + "|4:short");
    }
}

TEST_F(SqliteWriterTest, OneByOneValueBinding) {
    Exec("CREATE TABLE v (id INTEGER PRIMARY KEY, n INTEGER, f REAL, d DATE, s VARCHAR(20), b BOOLEAN)");
    auto writer = NewWriter("v", "Upsert", "id");
    // A text that counts as NULL for this column alone. The case "n.a." matches it, so upper and
    // lower case are not told apart.
    model->NullIfValues.SetValue("s", "N.A.");
    writer->BeforeWork();
    const std::vector<std::string> columns = {"id", "n", "f", "d", "s", "b"};
    struct Case {
        const char* column;
        const char* text;
        // The quoted form keeps a stored NULL apart from the text 'NULL' and a number apart from
        // its digits as text.
        const char* stored;  // quote() of the stored value
    };
    // Blanks around a NULL text are ignored in the number columns, as " N/A " shows, but "(null) "
    // in the text column s keeps its blank and is stored as written. "(15)" is stored as 15, not
    // as a negative number.
    const Case cases[] = {
        {"n", "null", "NULL"},
        {"n", "(null)", "NULL"},
        {"s", "n.a.", "NULL"},
        {"n", "", "NULL"},
        {"n", " N/A ", "NULL"},
        {"f", " -- ", "NULL"},
        {"d", "1900-01-01", "'1900-01-01'"},  // a date, never a stand-in for no value
        {"d", "1899-12-31", "'1899-12-31'"},
        {"d", "null", "NULL"},
        {"b", "N/A", "NULL"},
        {"n", "(15)", "15"},
        {"n", "12345678901", "12345678901"},
        {"f", "2.5", "2.5"},
        {"b", "True", "1"},
        {"s", "it's", "'it''s'"},
        {"s", "(null) ", "'(null) '"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text);
        // The other columns are set to NULL, so a case depends on its one value. The key goes up
        // by one each time, which makes each Upsert an insert.
        std::vector<std::string> row(columns.size(), "null");
        row[0] = std::to_string(++id);
        const auto at = std::find(columns.begin(), columns.end(), c.column) - columns.begin();
        row[static_cast<std::size_t>(at)] = c.text;
        WriteRow(*writer, row);
        writer->AfterWork();
        EXPECT_EQ(Scalar("select quote(" + std::string(c.column) + ") from v where id = " + row[0]),
                  c.stored);
        // AfterWork has ended the run so that the row can be read back. The same writer starts a
        // new run here, and the last pass leaves it ready for the check below.
        writer->BeforeWork();
    }
    writer->BeginRow();
    EXPECT_EQ(MessageOf([&] { writer->SetValue(1, "abc"); }),
              "TOneByOneExecutor.SetValue n\r\n'abc' is not a valid integer value");
    writer->AfterWork();
}

TEST_F(SqliteWriterTest, OneByOneLogsTheDatesOfEarlyFailingRows) {
    Fill(25);
    TMemoryLogAppender log;
    // The line looked for is written at debug level, so the appender has to accept that level.
    log.SetDebugLevel();
    TLog::Global().AddAppender(&log);
    auto writer = NewWriter("t", "Update", "id");
    writer->BeforeWork();
    // Rows 2 and 22 (indexes 1 and 21) break the NOT NULL of name.
    TRows rows;
    for (int i = 1; i <= 25; ++i) rows.push_back(i == 2 || i == 22 ? Row(i, "null") : Row(i));
    const std::vector<std::string> errors = WriteAll(*writer, rows);
    writer->AfterWork();
    // The log holds a pointer to a local object, so it is removed before the first ASSERT, which
    // could leave the function early.
    TLog::Global().RemoveAppender(&log);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("\r\nNOT NULL constraint failed: t.name"), std::string::npos) << errors[0];
    // The dates the statement was given, for debugging: no fault of the program.
    std::vector<std::string> dates;
    for (const std::string& line : log.Lines)
        if (line.find("All Date") != std::string::npos) dates.push_back(line);
    // Both rows fail, but just one line of dates is written: the failure at index 1 is early
    // enough to be logged, the one at index 21 is not.
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_TRUE(dates[0].ends_with("[debug]\tIn TUniDBWriter.Write, All Date: born=>\"2020-01-02\"    "))
        << dates[0];
    // The failed update left the old name of row 2 in place.
    EXPECT_EQ(Count("t", "name = 'name 2'"), 1);
}

TEST(WriteExecutor, BatchSizeShrinksWithTheRowWeight) {
    struct Case {
        int plain, dates, lobs;
        std::int64_t size;
    };
    // The results fit weights of 1 for a plain column, 2 for a date and 5 for a LOB. Then 2 plain,
    // 4 dates and 3 LOBs weigh 2 + 8 + 15 = 25, as much as 25 plain ones, and both give 600. Sizes
    // drop from 1000 at a weight of 20 and stay at 100 for the heaviest; no columns give 1000.
    const Case cases[] = {{19, 0, 0, 1000}, {20, 0, 0, 800}, {0, 10, 0, 800}, {24, 0, 0, 800},
                          {25, 0, 0, 600},  {2, 4, 3, 600},  {49, 0, 0, 200}, {0, 0, 10, 100},
                          {60, 0, 0, 100},  {0, 0, 0, 1000}};
    for (const Case& c : cases) {
        std::vector<TFieldType> types(static_cast<std::size_t>(c.plain), ftString);
        types.insert(types.end(), static_cast<std::size_t>(c.dates), ftDateTime);
        types.insert(types.end(), static_cast<std::size_t>(c.lobs), ftBlob);
        EXPECT_EQ(TBatchOperateExecutor::ComputeBatchSize(types), c.size)
            << c.plain << " plain, " << c.dates << " dates, " << c.lobs << " LOBs";
    }
}

TEST(WriteExecutor, AValueTooLargeEntryCarriesNoStatement) {
    TBatchOperateExecutor executor;
    // The executor has neither a connection nor a table here; it just gathers entries. The first
    // one drops the statement because of its error text, while the second keeps it on a line of
    // its own.
    executor.AddError(7, "ORA-12899: value too large for column \"NAME\"", "insert into t values (:1)");
    executor.AddError(8, "ORA-00001: unique constraint violated", "insert into t values (:1)");
    EXPECT_EQ(executor.GetErrorText(),
              "At: 7, ORA-12899: value too large for column \"NAME\"\r\n"
              "At: 8, ORA-00001: unique constraint violated\r\ninsert into t values (:1)\r\n");
}

TEST_F(SqliteWriterTest, ArrayBindingWritesNullLikeValuesAsNull) {
    Exec("CREATE TABLE v (id INTEGER PRIMARY KEY, n INTEGER, f REAL, d DATE, s VARCHAR(20))");
    auto writer = NewWriter("v", "Append");
    model->NullIfValues.SetValue("s", "N.A.");
    writer->BeforeWork();
    // Each row alone in its array: every slot held a value the time before.
    const TRows rows = {{"1", "7", "1.5", "2020-01-02", "a"},
                        {"2", "", "-", "", "n.a."},
                        {"3", "(null)", "null", "N/A", "null"},
                        {"4", " 8 ", "2.25", "2021-03-04", "b"}};
    for (const auto& row : rows) {
        WriteRow(*writer, row);
        // Running the array after a single row makes the next row use the first slot again, so a
        // value left over from the row before would show up in place of a NULL.
        writer->Flush();
    }
    writer->BeginRow();
    EXPECT_EQ(MessageOf([&] { writer->SetValue(1, "x1"); }),
              "TBatchOperateExecutor.SetValue n\r\n'x1' is not a valid integer value");
    // The row begun above was refused and not written, so it leaves nothing in the table: the
    // result below has four rows.
    writer->AfterWork();
    EXPECT_EQ(Scalar("select group_concat(quote(n) || quote(f) || quote(d) || quote(s), '|') from (select * "
                     "from v order by id)"),
              "71.5'2020-01-02''a'|NULLNULLNULLNULL|NULLNULLNULLNULL|82.25'2021-03-04''b'");
}

TEST_F(SqliteWriterTest, EveryStrategyWritesTheSameRows) {
    // The columns are joined without a separator: 1, "name 1", qty 1, 1.5 and the date give the
    // first part. Row 3 is missing because its name is NULL.
    const std::string all = "1name 111.52020-01-02|2o'brien21.52020-01-02|4x:y41.52020-01-02";
    struct Case {
        const char* method;
        const char* mode;
        std::string stored;
    };
    // The bulk load is all or nothing: its one bad row fails the others too.
    const Case cases[] = {{"batch_operate", "Append", all},
                          {"values_array", "Append", all},
                          {"loader", "Append", ""},
                          {"one_by_one", "Append", all},
                          {"simple_upsert", "Upsert", all}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Exec("DELETE FROM t");
        auto writer = MethodWriter(c.method, c.mode, "id");
        writer->BeforeWork();
        // The quote and the colon in the names would break a statement that put values in as plain
        // text or took ":y" for a parameter.
        EXPECT_EQ(WriteAll(*writer, {Row(1), Row(2, "o'brien"), Row(3, "null"), Row(4, "x:y")}).size(), 1u);
        if (writer->IsBatchMode()) {
            // The loader fails as a whole, so it counts its 4 rows as failed; the other batch
            // methods retry and count 1. Methods without a batch have no such count to compare.
            EXPECT_EQ(writer->GetFailedCount(), c.stored.empty() ? 4 : 1);
        }
        writer->AfterWork();
        EXPECT_EQ(
            Scalar("select group_concat(id || name || qty || price || born, '|') from (select * from t order "
                   "by id)"),
            c.stored);
    }
}

TEST_F(SqliteWriterTest, MultiRowStatementsOfAHundredRows) {
    auto writer = MethodWriter("values_array", "Append");
    writer->BeforeWork();
    EXPECT_TRUE(writer->IsBatchMode());
    // One statement takes 100 rows, so of 250 rows 200 are stored on the way and 50 wait for
    // Flush.
    EXPECT_EQ(WriteCounting(*writer, 250, {99, 100, 200, 250}),
              (std::vector<std::int64_t>{0, 100, 200, 200}));
    writer->Flush();
    EXPECT_EQ(Count(), 250);
    writer->Flush();  // nothing left: no statement
    writer->AfterWork();

    Exec("DELETE FROM t");
    // The same writer starts a second run. Its row index begins at 1 again, so the repeated key in
    // the third row is reported as 3 and not as 253.
    writer->BeforeWork();
    TRows rows;
    for (int i = 1; i <= 10; ++i) rows.push_back(i == 3 ? Row(1) : Row(i));
    const std::vector<std::string> errors = WriteAll(*writer, rows);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Write error at index:  3");
    EXPECT_EQ(writer->GetFailedCount(), 1);
    EXPECT_EQ(writer->GetFailedRowsText(), "\"1\",\"name 1\",\"1\",\"1.5\",\"2020-01-02\"");
    EXPECT_EQ(Count(), 9);
    writer->AfterWork();
}

TEST_F(SqliteWriterTest, LoaderLoadsEveryTwoThousandRowsAndTheRestAtTheEnd) {
    auto writer = MethodWriter("loader", "Append");
    for (bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flushed" : "not flushed");
        Exec("DELETE FROM t");
        writer->BeforeWork();
        // The loader stores blocks of 2000 rows, so 500 of the 4500 remain in memory after the
        // loop.
        EXPECT_EQ(WriteCounting(*writer, 4500, {1999, 2000, 4000, 4500}),
                  (std::vector<std::int64_t>{0, 2000, 4000, 4000}));
        if (flush) writer->Flush();
        EXPECT_EQ(Count(), flush ? 4500 : 4000);
        // Ending the run loads whatever is still held, so the 4500 rows arrive with or without a
        // Flush.
        writer->AfterWork();
        EXPECT_EQ(Count(), 4500);
    }

    writer->BeforeWork();
    writer->BeginRow();
    EXPECT_EQ(MessageOf([&] { writer->SetValue(2, "x"); }),
              "TLoaderExecutor.SetValue qty\r\n'x' is not a valid integer value");
    // The row refused just before is simply begun again: the new values replace it, and the "x"
    // leaves no trace.
    WriteRow(*writer, {"5000", "n", "null", "null", "null"});
    writer->AfterWork();
    EXPECT_EQ(Scalar("select quote(qty) from t where id = 5000"), "NULL");
}

TEST_F(SqliteWriterTest, SimpleUpsertUpdatesOrInserts) {
    Fill(3);
    auto writer = MethodWriter("simple_upsert", "Upsert", "id");
    writer->BeforeWork();
    EXPECT_FALSE(writer->IsBatchMode());
    const std::vector<std::string> errors =
        WriteAll(*writer, {Row(2, "two"), Row(7, "null"), Row(8, "eight")});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("NOT NULL constraint failed"), std::string::npos) << errors[0];
    writer->AfterWork();
    EXPECT_EQ(Scalar("select group_concat(id || name) from (select * from t order by id)"),
              "1name 1,2two,3name 3,8eight");
}

TEST_F(SqliteWriterTest, FactoryAndDescription) {
    auto writer = NewWriter("t", "Append");
    EXPECT_EQ(writer->GetConnection(), &db->GetConnection());
    // The table name is shown as the SQLite dialect quotes it.
    EXPECT_EQ(writer->GetDestDescription(), "To Table: [t]");
    EXPECT_FALSE(writer->NeedInitBySourceTableStruct());
    EXPECT_FALSE(writer->NeedReadSourceSample());
    // A date format to be detected needs example values from the source. The answer follows the
    // model as it is now, although the writer was made before this change.
    model->DateFormats.SetValue("born", "auto detect");
    EXPECT_TRUE(writer->NeedReadSourceSample());

    const auto mysql = TDBObjectFactory::CreateConnection("Mysql");
    TDBTransferObjectFactory other;
    other.SetConnection(mysql.get());
    EXPECT_EQ(MessageOf([&] { other.CreateWriter(); }), "Can not find class type: UMysqlWriter.TMysqlWriter");
    // Mysql has no writer class of its own, which is an error, but its reader is the general one.
    EXPECT_STREQ(other.CreateReader()->ClassName(), "TUniDBReader");
    // No reader class exists for the one kind that asks for its own.
    const auto db2 = TDBObjectFactory::CreateConnection("DB2");
    other.SetConnection(db2.get());
    EXPECT_EQ(MessageOf([&] { other.CreateReader(); }), "Can not find class type: UDB2Reader.TDB2Reader");
}
