#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UDataReader.h"
#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

class TTableStruct;

// Every sink of rows. Columns are 0-based. The record loop's order:
// InitBySourceTableStruct (when NeedInitBySourceTableStruct), ReadSourceSample
// (when NeedReadSourceSample), BeforeWork; per row BeginRow, SetValue for
// every column, Write; AfterWork. In batch mode a failed Write or Flush
// reports its rows through GetFailedCount, GetErrorText and GetFailedRowsText.
class TDataWriter : public TObject {
    QM_CLASS(TDataWriter)
public:
    // The destination column names in write order.
    virtual const TStringList& GetFieldNames() = 0;
    // Prepares the destination before the first row.
    virtual void BeforeWork() {}
    // Finishes after the last row.
    virtual void AfterWork() {}
    // The run failed before its end: drop what is not yet committed (an open
    // transaction). AfterWork follows.
    virtual void AbortWork() {}
    // Rows that Write took but the last AbortWork left out of the destination
    // (rolled back or never sent): they are not converted.
    virtual std::int64_t GetRolledBackCount() { return 0; }
    // The run and the removal of the destination's old content are one unit
    // of work (a Replace in one transaction): a run that does not reach its
    // end calls AbortWork instead of keeping part of its rows, and the
    // destination keeps the GetOldRowCount rows it held before.
    // A file that is put in place only when its run ends is all or nothing too: a run stopped or
    // failed part way leaves the old file as it was.
    virtual bool IsAllOrNothing() { return false; }
    virtual std::int64_t GetOldRowCount() { return 0; }
    // What the destination holds after AbortWork took an all-or-nothing run back: "Replace rolled
    // back: the table keeps its <GetOldRowCount> old rows".
    virtual std::string KeptText();
    virtual void BeginRow() {}
    virtual void SetValue(int column, std::string_view value);
    // A NULL of the source; a format that can tell NULL from an empty text writes it so.
    virtual void SetNullValue(int column) { SetValue(column, {}); }
    // SetValue of a value whose bytes stay where they are until SourceCloses: a writer may
    // keep the view rather than a copy.
    virtual void SetLastingValue(int column, std::string_view value) { SetValue(column, value); }
    // The column binds a number handed over as a number (TDataReader::TypedNumber) exactly as it
    // binds that number's text: a column of a number type with no NULL-if text. Asked once a run,
    // after BeforeWork.
    virtual bool TakesTypedNumber(int column) {
        (void)column;
        return false;
    }
    // SetValue of the number; false, with nothing set, where the number is not one the column
    // binds the same way as its text (then SetValue follows with the text).
    virtual bool SetTypedNumber(int column, const TDataReader::TTypedNumber& value) {
        (void)column, (void)value;
        return false;
    }
    // The source of the lasting values is about to close: a writer that still holds any of them
    // (a batch not yet run) copies them now.
    virtual void SourceCloses() {}
    // Writes the current row.
    virtual void Write() {}
    // Rows are buffered and written in batches, so write errors come from a
    // later Write or Flush for several rows at once.
    virtual bool IsBatchMode() { return false; }
    // The rows the last batch could not write, as text lines for the bad file.
    virtual std::string GetFailedRowsText() { return {}; }
    // The error messages of the last batch.
    virtual std::string GetErrorText() { return {}; }
    virtual std::int64_t GetFailedCount() { return 0; }
    // Writes buffered rows now.
    virtual void Flush() {}
    // A batch writer that writes on another thread: waits for what it writes there, raising its
    // failure as Write would have. Called before a row error of the caller's own is reported,
    // so that rejected rows are reported in their order.
    virtual void SettleRows() {}
    // After the report of a failure raised later than the Write of its rows: the rows taken
    // since, none written yet, are dropped when dropRows (the failure ends the caller's run,
    // which would not have read them had it come at once), else written as any. Returns how
    // many there were.
    virtual std::int64_t EndLateFailure(bool dropRows) {
        (void)dropRows;
        return 0;
    }
    // "To File: " or "To Table: " and the destination.
    virtual std::string GetDestDescription() { return {}; }
    virtual bool NeedInitBySourceTableStruct() { return true; }
    // Takes column names and types from the source's structure.
    virtual void InitBySourceTableStruct(TTableStruct& structure);
    virtual bool NeedReadSourceSample() { return false; }
    // Learns formats and types from up to 10 sample rows (values by column).
    virtual void ReadSourceSample(const std::vector<std::vector<std::string>>& rows);

    // "DataWriter class ", the class name, CR LF, " Desc: ", the destination.
    std::string Describe();
    int GetFieldCount() { return static_cast<int>(GetFieldNames().Count()); }
};

}  // namespace qm
