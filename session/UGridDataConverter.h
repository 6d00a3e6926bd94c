#pragma once
#include <exception>
#include <string>
#include <vector>

#include "database/UBadFileCreator.h"
#include "foundation/UDataReader.h"
#include "foundation/UDataWriter.h"
#include "session/UConvertItem.h"
#include "session/UIterativeConverter.h"

namespace qm {

// The record loop over the current item's reader and writer. Row failures
// are counted, reported and sent to the bad file; they never end the item.
class TGridDataConverter : public TIterativeConverter {
    QM_CLASS(TGridDataConverter)
public:
    // Prepares the item, opens the reader and checks the columns.
    void Init() override;
    // Opens the writer (in an N-to-1 run only the first item to start) and goes to row 1.
    void StartConvert() override;
    // A batch writer sends its last rows.
    void AfterConvertRecords() override;
    // Finishes the writer (only the last item of an N-to-1 run) and points
    // at the bad file when rows went there. A writer that cannot finish fails
    // the item: its failure is reported and raised again. A run that did not
    // reach its end (stopped, or past the error limit) into a writer whose
    // run is all or nothing (a Replace) is rolled back first.
    void EndConvert() override;
    // Closes the bad file and the reader.
    void Finish() override;
    // After the last item: an N-to-1 run whose last item failed before its
    // rows, or that stopped between items, still finishes the shared writer,
    // so the rows of the files before are kept; but a stopped run (complete
    // false) into an all-or-nothing writer is rolled back. Raises when the
    // writer cannot finish. dropped is the rows rolled back.
    void FinishRun(std::int64_t& dropped, bool complete = true);
    // An empty source is skipped when the settings ask for no empty export file.
    bool ShouldSkip() override;
    bool HasNext() override { return DataReader->HasNext(); }
    // A failure to move on is a read error of the row.
    void Next() override;
    void ConvertOneRecord() override;
    bool IsTotalUnknown() override { return DataReader->IsRowCountUnknown() || Status.Total == -1; }
    void CalcTotalRows() override;
    std::int64_t GetCurrentIndex() override { return DataReader->GetRowIndex(); }
    // Rolls back what the writer has not committed and finishes it as EndConvert does. After a
    // fault of the table's file (a full disk) a writer that keeps its commits says how many rows
    // of the run the table keeps.
    void AbortConvert() override;

    // Before a row error of the loop's own: the writer's failure of earlier rows, raised now,
    // is reported first; false when it reached the error limit, and the row goes unreported.
    bool SettleWriter();
    // Runs a write of the writer; a failure of rows (not a stop, nor a fault of the destination's
    // file) is reported as the rows the writer rejected: false then.
    template <class F>
    bool WriteReported(F&& write);
    void ReportReadError(const std::exception& error);
    void ReportSetValueError(const std::exception& error, int column, const std::string& value);
    void ReportWriteError(const std::exception& error);
    void SetupNeedDebugOnRecordLevel();

    TConvertItem* ConvertItem = nullptr;  // not owned; set by the executor
    int ColumnCount = 0;
    // The item's; not owned.
    TDataReader* DataReader = nullptr;
    TDataWriter* DataWriter = nullptr;
    TBadFileCreator* BadFileCreator = nullptr;
    // The shared writer of an N-to-1 run was rolled back: the run's rows are
    // all gone and no later item may write.
    bool SharedRunRolledBack = false;

private:
    // This item opens the writer, or finishes it (N-to-1 runs share one).
    bool OpensWriter() const;
    bool FinishesWriter() const;
    // Takes the rows the writer rolled back since the count stood at before off Converted.
    void UncountRolledBack(std::int64_t before);
    // The notice that the reader's columns from written on are not written.
    void ReportIgnoredColumns(int written);
    // One warning naming each pair of a file column and a table column whose names differ.
    void ReportPairsByPosition();
    // A warning of the item in the run's log (through the status, which the outputers hear).
    void Notify(const std::string& warning);
    // Rolls an all-or-nothing writer back and says what the destination kept.
    void RollBackIncompleteRun(TDataWriter& writer);
    // RollBackIncompleteRun of the item's writer, the run of every item into it too (N-to-1).
    void RollBackShared();
    // What the destination kept ("Replace rolled back: the table keeps its <n> old rows", a
    // file left as it was) as an error of the run.
    void ReportKept(const std::string& text);
    static bool IsFileDest(TDataWriter& writer);
    // A Replace into a table in one transaction, still open.
    static bool IsTableReplace(TDataWriter& writer);

    // The writer is open for this item, by it or by an earlier item of an N-to-1 run.
    bool writerOpen_ = false;
    std::int64_t lateRowsKept_ = 0;  // rows the last late failure left to be written
    // The cell being moved; kept across rows so that its buffer is not allocated per row.
    std::string value_;
public:
    // Numbers go as numbers where reader and writer allow it (false: every value as its text,
    // as the tests compare).
    static inline bool TypedNumbers = true;

private:
    // By column: the writer takes a number the reader holds as a number (asked once a run).
    std::vector<bool> typedNumbers_;
    bool typedKnown_ = false;
    TDataReader::TTypedNumber number_;
    // Rows converted and rejected since the writer was opened, over every item into it.
    std::int64_t runConverted_ = 0;
    std::int64_t runErrors_ = 0;
};

}  // namespace qm
