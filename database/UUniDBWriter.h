#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "database/UDBWriteExecutor.h"
#include "database/UDBWriter.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniQuery.h"

namespace qm {

// Writes rows through one query and one row-write executor chosen by a
// write-method word; empties the table first for the write mode "Replace".
// Where the dialect allows, a Replace run is one transaction (delete and
// every row) that AfterWork commits and AbortWork rolls back, and a second
// Replace run of the same database waits for it.
// Run: BeforeWork; per row BeginRow, SetValue per column, Write; Flush when
// IsBatchMode; AfterWork. A run that fails part way calls AbortWork (the open
// transaction is rolled back, buffered rows dropped), then AfterWork. A
// writer freed while its executor is still open aborts the same way, and so
// does an AfterWork whose last commit fails. GetRolledBackCount sums the rows
// taken back so since BeforeWork. After a fault of the database's file or a
// stop (EInOutError, EAbort) no later row is written, and never one outside
// the run's transaction when the database ended it.
class TUniDBWriter : public TDBWriter {
    QM_CLASS(TUniDBWriter)
public:
    TUniDBWriter();
    ~TUniDBWriter() override;

    // The factory calls it right after creating the writer.
    void SetConnection(TUniConnection* connection);
    TUniConnection* GetConnection() const { return Query->Connection(); }

    void BeforeWork() override;
    void AfterWork() override;
    void AbortWork() override;
    std::int64_t GetRolledBackCount() override { return rolledBack_; }
    // True while a Replace run's transaction is open.
    bool IsAllOrNothing() override { return runTransaction_; }
    // The rows the Replace run's delete took out (and a rollback brings back).
    std::int64_t GetOldRowCount() override { return oldRows_; }
    void BeginRow() override;
    void SetValue(int column, std::string_view value) override;
    void SetLastingValue(int column, std::string_view value) override;
    bool TakesTypedNumber(int column) override;
    bool SetTypedNumber(int column, const TDataReader::TTypedNumber& value) override;
    void SourceCloses() override;
    void Write() override;
    // True unless the write method is "one_by_one" or "simple_upsert".
    bool IsBatchMode() override;
    std::string GetFailedRowsText() override;
    std::string GetErrorText() override;
    std::int64_t GetFailedCount() override;
    void Flush() override;
    void SettleRows() override;
    std::int64_t EndLateFailure(bool dropRows) override { return Executor ? Executor->EndLateFailure(dropRows) : 0; }
    // "To Table: " and the dialect's qualified table name.
    std::string GetDestDescription() override;

    // "one_by_one", "batch_operate", "values_array", "simple_upsert" or "loader".
    const std::string& GetWriteMethod() const { return WriteMethod; }
    // The executor of the current run; null outside BeforeWork..AfterWork.
    TDBWriteExecutor* GetExecutor() const { return Executor.get(); }

protected:
    virtual void SelectWriteMethod() { WriteMethod = "one_by_one"; }
    // Sets AbortFlag (and may raise) when the table cannot be written.
    virtual void CheckDestination() {}
    virtual void AfterPrepareTable() {}
    virtual void AfterEndWrite() {}

    // The model's write mode, lower-cased; an empty one reads as "replace".
    std::string LowerWriteMode() const;
    // Array binding ("batch_operate") for Append and Replace, row by row
    // ("one_by_one") for the other modes and for tables with binary LOB fields.
    void SelectArrayBindingMethod();

    std::unique_ptr<TUniQuery> Query;
    // After Query: it goes first, ending the rows it runs on Query's statement.
    std::unique_ptr<TDBWriteExecutor> Executor;
    std::int64_t RowCount = 0;
    bool AbortFlag = false;
    std::string WriteMethod;

private:
    void PrepareTable();
    void CreateExecutor();
    void FreeExecutor();
    // AbortWork with its failure logged, not raised.
    void AbortLogged() noexcept;
    TDBWriteExecutor& RequireExecutor() const;
    // RequireExecutor, for a column that must be one of the run's.
    TDBWriteExecutor& ExecutorOfColumn(int column);

    // Rolls the run's transaction back; its rows are all taken back.
    void RollbackRun() noexcept;
    // Runs the executor's write; a fault of the file (EInOutError) or a stop (EAbort) ends the
    // run: every later Write raises, and Flush writes nothing.
    template <class F>
    void EndsRunOnFault(F&& write);
    // Raises EInOutError once a fault or a stop ended the run.
    void RaiseIfEnded() const;

    std::int64_t rolledBack_ = 0;
    bool runTransaction_ = false;  // the run is one transaction of its own
    std::int64_t taken_ = 0;       // rows Write took since BeforeWork
    std::int64_t oldRows_ = 0;     // rows the Replace run's delete took out
    bool ended_ = false;           // a fault or a stop ended the run: no row is written after it
};

}  // namespace qm
