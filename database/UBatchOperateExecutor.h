#pragma once
#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "database/UDBWriteExecutor.h"
#include "foundation/UAsideWorker.h"

namespace qm {

// "batch_operate": one parameterised insert bound to arrays of 100 to 1000
// rows (fewer for rows heavy with dates and LOBs), executed once per full
// array and for the rest in Flush. A failed array execution leaves none of
// its rows behind (the data-access layer runs each as all or nothing); its
// rows are then run again one at a time, values bound, so that only the bad
// rows are rejected.
//
// Where the database lets a statement run on another thread, a full batch runs there while the
// next one fills a second set of parameters. Its end is taken on the caller's thread, as a
// batch run here ends, when the next batch is full, at Flush, or before the caller reports a
// row of its own (SettleRows). A failure taken so is raised late: the rows set since wait for
// the caller's word (EndLateFailure), which drops them when it stops there (the error limit),
// so that the run keeps what it would have kept had the failure come at once.
class TBatchOperateExecutor : public TDBWriteExecutor {
public:
    ~TBatchOperateExecutor() override;
    void Flush() override;
    void BeginWrite() override;
    // Flush has ended the batch running aside; the end waits for one all the same.
    void EndWrite() override { SettleRows(); }
    void ExecuteRow(std::int64_t row) override;
    void SetValue(std::int64_t row, std::size_t column, std::string_view text) override;
    // A long text that its column takes as it stands is bound as a view of the source's bytes.
    void SetLastingValue(std::int64_t row, std::size_t column, std::string_view text) override;
    void CopyLastingValues() override;
    bool TakesTypedNumber(std::size_t column) const override {
        return Converter.TakesNumber(column) || Converter.Road(column) == TColumnRoad::Date;
    }
    bool SetTypedNumber(std::int64_t row, std::size_t column, const TDataReader::TTypedNumber& value) override;
    void ResetRow() override;
    std::int64_t AbortWrite() override;
    void SettleRows() override;
    bool RunsRowsAside() const override { return asideRuns_; }
    std::int64_t EndLateFailure(bool dropRows) override;

    // Batches run on another thread where the database allows it (on by default); the tests
    // compare both ways.
    static void RunBatchesAside(bool on) { runsAside_ = on; }
    // Batches run aside since the program started.
    static std::int64_t BatchesRunAside() { return asideCount_; }

    std::int64_t BatchSize() const { return RowsPerExecution; }
    // By the weight of the written fields: 2 for a date or time, 5 for a LOB,
    // 1 for any other; 1000 rows below a weight of 20 down to 100 from 50 on.
    static std::int64_t ComputeBatchSize(const std::vector<TFieldType>& fieldTypes);

    // A batch whose texts reach this runs before it is full: long texts are not held by
    // the hundred. It runs when the next row starts (or at Flush), once the reader has let go
    // of the row that filled it, so that its text is not held by the reader and the batch too.
    static constexpr std::size_t MaxBatchBytes = 64 << 20;

private:
    // The batch's run here, and what a failure of it leaves.
    void ExecuteBatch(std::size_t n);
    void TakeFailure(std::size_t n, const std::exception& error);
    // Runs the kept batch, after the one running aside has ended: aside when it can, else here.
    // A failure of the batch that ran aside leaves this one kept and filled_ set.
    void RunFilled();
    bool CanRunAside() const;
    void StartAside();
    // Waits for the batch running aside and ends it as ExecuteBatch would: its failure is raised.
    void SettleAside();
    // The batch aside and the one filling change places.
    void SwapAside();
    // The batch is through (run, retried or dropped): its slots are free.
    void EndBatch();
    // Runs the batch that its texts filled; a failure is raised by the next ExecuteRow or
    // Flush, where the writer's caller takes a batch's failure.
    void RunFullBatch();
    void RaiseLateFailure();
    // A slot whose text buffer EndBatch gives back.
    void NoteBigSlot(const TValue& value) {
        if (value.Kind() == TValueKind::Text && value.AsText().capacity() > MaxBatchBytes) bigSlots_ = true;
    }

    std::size_t batchBytes_ = 0;  // source text set since the last execution
    bool viewsBound_ = false;     // a slot of the batch holds a lasting text as a view
    bool bigSlots_ = false;       // a slot's text buffer outgrew MaxBatchBytes since the last EndBatch
    bool filled_ = false;         // the kept rows' texts reached MaxBatchBytes
    bool ended_ = false;          // a failure ended the run (EAbort, EInOutError): nothing more runs
    std::exception_ptr lateFailure_;  // what RunFullBatch raised, kept for the caller
    std::string dateText_;            // SetTypedNumber's text of a date, reused

    // A batch running aside waits in memory for no more than this: longer texts run here.
    static constexpr std::size_t MaxAsideBytes = 4 << 20;
    struct TAside : TBatchState {
        std::size_t Bytes = 0;
        bool Views = false;
        bool BigSlots = false;
    };
    static inline bool runsAside_ = true;
    static inline std::atomic<std::int64_t> asideCount_{0};
    std::unique_ptr<TUniQuery> twin_;  // the second batch's insert, when batches run aside
    TAside aside_;
    bool asideRuns_ = false;         // aside_ runs on the worker
    bool heldAfterFailure_ = false;  // a failure was raised late and no row has started since
    TAsideWorker worker_;            // last: ends before the queries go
};

}  // namespace qm
