/*
 * Checks that a reader which fetches rows ahead on a worker thread behaves to its caller just like
 * the reader it wraps. A scripted reader produces predictable rows and failures, and Drive plays
 * the record loop over it, writing values, positions, log lines and exceptions into one trace. The
 * same script is driven bare and wrapped, and the two traces must be equal line by line. The
 * remaining tests pin down when the worker starts and ends, how far it may run ahead, and that
 * closing, destroying and reopening leave the inner reader in a known state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/UReadAheadDataReader.h"
#include "tests/database/TestUtil.h"

using namespace qm;

namespace {

// Rows 1..Total of Columns columns; cell (r, c) is "r.c", column 1 padded past
// the short-string size. Chosen cells, Next after chosen rows and HasNext at
// one row fail; failures log first, as real readers do.
class TScriptReader : public TDataReader {
    QM_CLASS(TScriptReader)
public:
    // Going back to row 1 lets one reader be driven several times.
    void Open() override { RowIndex = 1; }
    void Close() override { ++Closes; }
    void GotoIndex(std::int64_t rowIndex) override { RowIndex = rowIndex; }
    bool HasNext() override {
        if (RowIndex == HasNextFailsAt) {
            TLog::Global().Debug("source lost at " + std::to_string(RowIndex));
            throw Exception("The source broke off.");
        }
        return RowIndex <= Total;
    }
    // The row moves on before the failure is raised, so a caller that catches it stands on the
    // next row and can continue: a failure after row 7 leaves RowIndex at 8.
    void Next() override {
        ++RowIndex;
        if (NextFailsAfter.contains(RowIndex - 1))
            throw Exception("Cannot skip " + std::to_string(RowIndex - 1));
    }
    // Twice the row, so that a position text can't be mistaken for the row index in a trace.
    std::string GetPositionText() override { return " Line " + std::to_string(RowIndex * 2); }
    std::string GetFieldName(int column) override { return "C" + std::to_string(column); }
    std::string GetFieldText(int column) override {
        if (BadCells.contains({RowIndex, column})) {
            TLog::Global().Error("bad cell at" + GetPositionText());
            throw Exception("unreadable " + std::to_string(column));
        }
        std::string text = std::to_string(RowIndex) + "." + std::to_string(column);
        // The padding grows with the row, from 0 to 39 characters, so neighbouring rows differ in
        // length and a value cut or taken from the wrong row shows up.
        if (column == 1) text += std::string(static_cast<std::size_t>(RowIndex % 40) + Pad, '~');
        // The text before it is never empty, so the cell is certain to exceed HandOverBytes.
        if (RowIndex == LongRow && column == 1) text += std::string(TReadAheadDataReader::HandOverBytes, 'L');
        return text;
    }
    // Even columns cross raw (reversed), as from a reader that leaves the
    // formatting to the loop's thread.
    bool AppendRawValue(int column, std::string& out, std::string& scratch) override {
        // Cell (12, 0) crosses as "0.21" and RawFormat turns it back into "12.0"; a turn left out
        // or done twice would show in the trace.
        if (column % 2 != 0) return TDataReader::AppendRawValue(column, out, scratch);
        const std::string text = GetFieldText(column);
        out.append(text.rbegin(), text.rend());
        return true;
    }
    TRawFormat RawFormat() override {
        return [](std::string_view raw, std::string& out) { out.append(raw.rbegin(), raw.rend()); };
    }
    std::int64_t GetRowCount() override { return Total; }
    int GetFieldCount() override { return Columns; }
    std::string GetSourceDescription() override { return "script"; }
    std::string GetBadFileName() override { return {}; }

    std::int64_t Total = 0;
    int Columns = 3;
    std::set<std::pair<std::int64_t, int>> BadCells;
    std::set<std::int64_t> NextFailsAfter;
    // Rows count from 1 after Open, so 0 here, as in LongRow, means none.
    std::int64_t HasNextFailsAt = 0;
    std::size_t Pad = 0;  // more characters in column 1
    std::int64_t LongRow = 0;  // its column 1 too long to be read ahead
    // Counted and not just flagged, so that closing twice is noticed as well as not closing.
    int Closes = 0;
};

// Log lines in the trace, where they were logged.
class TTraceAppender : public TLogAppender {
public:
    // Log lines go into the same vector as the values, so their place among the values is compared
    // too: a line the worker causes early may only appear once the loop gets to its row.
    explicit TTraceAppender(std::vector<std::string>& trace) : trace_(trace) {
        // Needed because a failing HasNext logs through Debug.
        SetDebugLevel();
        TLog::Global().AddAppender(this);
    }
    ~TTraceAppender() override { TLog::Global().RemoveAppender(this); }
    void Append(const std::string& message) override { trace_.push_back("log " + message); }

private:
    std::vector<std::string>& trace_;
};

std::string What(const std::exception& e) {
    return std::string("! ") + e.what();
}

// The record loop's calls, and its error reporting's, with what each gave.
std::vector<std::string> Drive(TDataReader& reader, std::int64_t stopAfter = -1) {
    // Declared before the appender, which holds a reference to it and must be destroyed first.
    std::vector<std::string> trace;
    TTraceAppender appender(trace);
    reader.Open();
    const std::int64_t count = reader.GetRowCount();
    // This has to come before the first HasNext, since GotoIndex is refused once rows are read
    // ahead.
    if (count > 0) reader.GotoIndex(1);
    const int columns = reader.GetFieldCount();
    std::int64_t rows = 0;
    try {
        // HasNext is asked before the limit is looked at, so stopping after 5 rows still makes a
        // sixth call. The default of -1 never equals rows and runs to the end.
        while (reader.HasNext() && rows != stopAfter) {
            trace.push_back(std::to_string(reader.GetRowIndex()) + reader.GetPositionText());
            std::string value;
            for (int c = 0; c < columns; ++c) {
                try {
                    // Copied at once, because value is used again for the next column.
                    trace.push_back(std::string(reader.FilteredValueView(c, value)));
                } catch (const std::exception& e) {
                    // Position and column name are asked after the failure and must still belong
                    // to the failing row, not to where the worker has got to.
                    trace.push_back(What(e) + reader.GetPositionText() + " " + reader.GetFieldName(c));
                    // The bad file's row: every column's raw text.
                    for (int b = 0; b < columns; ++b) {
                        // Failing cells fail again here, so a cell's error and its log line must
                        // be repeatable.
                        try {
                            trace.push_back(reader.GetFieldText(b));
                        } catch (const std::exception& bad) {
                            trace.push_back(What(bad));
                        }
                    }
                    // The rest of the row is given up, but Next still follows.
                    break;
                }
            }
            // Caught inside the loop, so a failing Next costs one trace line and the rows go on,
            // while a failing HasNext leaves the loop for the outer handler.
            try {
                reader.Next();
            } catch (const std::exception& e) {
                trace.push_back(What(e) + reader.GetPositionText() + std::to_string(reader.GetRowIndex()));
            }
            ++rows;
        }
        trace.push_back("end " + std::to_string(reader.GetRowIndex()) + reader.GetPositionText());
    } catch (const std::exception& e) {
        trace.push_back("escaped " + What(e) + reader.GetPositionText());
    }
    // Reached after a normal end, an early stop and an escaped failure alike.
    reader.Close();
    return trace;
}

struct TScript {
    std::int64_t total;
    std::set<std::pair<std::int64_t, int>> badCells;
    std::set<std::int64_t> nextFailsAfter;
    std::int64_t hasNextFailsAt = 0;
    std::int64_t longRow = 0;
};

void Apply(const TScript& script, TScriptReader& reader) {
    reader.LongRow = script.longRow;
    reader.Total = script.total;
    reader.BadCells = script.badCells;
    reader.NextFailsAfter = script.nextFailsAfter;
    reader.HasNextFailsAt = script.hasNextFailsAt;
}

}  // namespace

TEST(ReadAheadDataReader, ReplaysExactlyWhatTheInnerReaderGives) {
    // Three times as many rows as all blocks together hold, so each block has to be used again;
    // the 7 extra rows keep the total off a block boundary.
    const std::int64_t many = 3 * TReadAheadDataReader::BlockRows * TReadAheadDataReader::BlockCount + 7;
    struct Case {
        const char* name;
        TScript script;
        std::int64_t stopAfter;
    } cases[] = {
        {"no rows", {0, {}, {}, 0}, -1},
        {"one row", {1, {}, {}, 0}, -1},
        {"more rows than are held ahead", {many, {}, {}, 0}, -1},
        {"failing cells, Next and finally HasNext",
         {many, {{3, 1}, {3, 2}, {many - 5, 0}}, {7, TReadAheadDataReader::BlockRows, many - 2}, many - 1},
         -1},
        {"HasNext fails on the first row", {10, {}, {}, 1}, -1},
        {"the loop stops early", {many, {{2, 0}}, {}, 0}, 5},
        {"the loop stops at a block's end", {many, {}, {}, 0}, TReadAheadDataReader::BlockRows},
        // From a row too long to copy on, the inner reader answers.
        {"a very long row, failing cells before and after", {many, {{3, 1}, {20, 0}, {21, 2}}, {20}, 0, 20}, -1},
        {"a very long row that fails", {30, {{5, 0}}, {5}, 0, 5}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptReader bare;
        Apply(c.script, bare);
        const std::vector<std::string> expected = Drive(bare, c.stopAfter);

        // From the first row on, and after rows read straight from the inner reader (a failing
        // cell and Next among them in some cases).
        for (const int direct : {0, 8}) {
            SCOPED_TRACE(direct);
            TScriptReader inner;
            Apply(c.script, inner);
            TReadAheadDataReader ahead(&inner, direct);
            const std::vector<std::string> got = Drive(ahead, c.stopAfter);
            // Must stop the test on a mismatch, as the loop below indexes expected by the size of
            // got.
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i;
            // Close must reach the inner reader exactly once, however the loop ended.
            EXPECT_EQ(inner.Closes, 1);
        }
    }
}

// Before the first HasNext and after the last row, calls go to the inner reader, so jumping works.
// In between the inner reader is the worker's, and GotoIndex is refused.
TEST(ReadAheadDataReader, ReadsAheadOnlyBetweenTheFirstHasNextAndTheEnd) {
    TScriptReader inner;
    inner.Total = 3;
    TReadAheadDataReader ahead(&inner);
    ahead.Open();
    ahead.GotoIndex(2);
    EXPECT_FALSE(ahead.IsReadingAhead());
    EXPECT_EQ(ahead.FilteredValue(0), "2.0");
    ASSERT_TRUE(ahead.HasNext());
    EXPECT_TRUE(ahead.IsReadingAhead());
    EXPECT_EQ(ahead.GetRowCount(), 3);
    EXPECT_EQ(ahead.GetFieldName(2), "C2");
    EXPECT_EQ(MessageOf([&] { ahead.GotoIndex(1); }), "The rows are read ahead: GotoIndex is not possible.");
    ahead.Next();
    ASSERT_TRUE(ahead.HasNext());
    EXPECT_EQ(ahead.GetFieldText(0), "3.0");
    ahead.Next();
    EXPECT_FALSE(ahead.HasNext());
    // The rows ended: the inner reader answers again.
    EXPECT_FALSE(ahead.IsReadingAhead());
    // One past the three rows, where the bare reader would stand too.
    EXPECT_EQ(ahead.GetRowIndex(), 4);
    ahead.GotoIndex(1);
    EXPECT_EQ(ahead.FilteredValue(0), "1.0");

    // With direct rows, the worker starts at the HasNext after them; a source that ends before
    // never starts one.
    TScriptReader longer;
    longer.Total = 5;
    // Rows 1 and 2 are read directly; the third HasNext, standing on row 3, starts the worker.
    TReadAheadDataReader late(&longer, 2);
    late.Open();
    for (int row = 1; row <= 2; ++row) {
        ASSERT_TRUE(late.HasNext());
        EXPECT_FALSE(late.IsReadingAhead());
        late.Next();
    }
    ASSERT_TRUE(late.HasNext());
    EXPECT_TRUE(late.IsReadingAhead());
    EXPECT_EQ(late.FilteredValue(0), "3.0");
    TScriptReader shorter;
    shorter.Total = 2;
    TReadAheadDataReader never(&shorter, 2);
    never.Open();
    while (never.HasNext()) {
        EXPECT_FALSE(never.IsReadingAhead());
        never.Next();
    }
    EXPECT_FALSE(never.IsReadingAhead());
    EXPECT_EQ(never.GetRowIndex(), 3);
}

TEST(ReadAheadDataReader, CloseAndDestructionStopTheWorker) {
    // A worker that has filled every block and waits for the loop.
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close);
        TScriptReader inner;
        inner.Total = 100000;
        {
            // The inner scope ends the wrapper, and with it the worker, before the checks read
            // fields of inner that the worker changes.
            TReadAheadDataReader ahead(&inner);
            ahead.Open();
            ASSERT_TRUE(ahead.HasNext());
            EXPECT_EQ(ahead.FilteredValue(0), "1.0");
            // Without Close the destructor alone has to stop the worker; it leaves the inner
            // reader unclosed, hence the expected 0.
            if (close) ahead.Close();
        }
        EXPECT_EQ(inner.Closes, close ? 1 : 0);
        // Starting at 1, each row read adds one, so the index can't pass the capacity of all
        // blocks by more than that.
        EXPECT_LE(inner.RowIndex, 1 + TReadAheadDataReader::BlockRows * TReadAheadDataReader::BlockCount);
    }
    // Long texts close blocks early: a few blocks of BlockBytes at the most are held ahead.
    {
        TScriptReader wide;
        wide.Total = 1000;
        // Each row takes more than a quarter of BlockBytes, so four rows fill a block and the
        // limit below is four rows per block.
        wide.Pad = TReadAheadDataReader::BlockBytes / 4;
        TReadAheadDataReader ahead(&wide);
        ahead.Open();
        ASSERT_TRUE(ahead.HasNext());
        // Gives the worker time to run as far ahead as it can; closing at once would meet the
        // limit without testing it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ahead.Close();
        EXPECT_LE(wide.RowIndex, 1 + 4 * TReadAheadDataReader::BlockCount);
    }
    // Opening again starts afresh.
    TScriptReader bare, inner;
    bare.Total = inner.Total = 5;
    TReadAheadDataReader ahead(&inner);
    // An early stop, a full run and another early stop on the same two readers: nothing held from
    // one run may turn up in the next.
    for (const std::int64_t stopAfter : {2, -1, 3})
        EXPECT_EQ(Drive(ahead, stopAfter), Drive(bare, stopAfter));
}
