#pragma once
#include <exception>
#include <string>

#include "database/UDBWriteExecutor.h"

namespace qm {

// "batch_operate": one parameterised insert bound to arrays of 100 to 1000
// rows (fewer for rows heavy with dates and LOBs), executed once per full
// array and for the rest in Flush. A failed array execution leaves none of
// its rows behind (the data-access layer runs each as all or nothing); its
// rows are then run again one at a time, values bound, so that only the bad
// rows are rejected.
class TBatchOperateExecutor : public TDBWriteExecutor {
public:
    void Flush() override;
    void BeginWrite() override;
    void EndWrite() override {}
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

    std::int64_t BatchSize() const { return RowsPerExecution; }
    // By the weight of the written fields: 2 for a date or time, 5 for a LOB,
    // 1 for any other; 1000 rows below a weight of 20 down to 100 from 50 on.
    static std::int64_t ComputeBatchSize(const std::vector<TFieldType>& fieldTypes);

    // A batch whose texts reach this runs before it is full: long texts are not held by
    // the hundred. It runs when the next row starts (or at Flush), once the reader has let go
    // of the row that filled it, so that its text is not held by the reader and the batch too.
    static constexpr std::size_t MaxBatchBytes = 64 << 20;

private:
    void ExecuteBatch(std::size_t n);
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
};

}  // namespace qm
