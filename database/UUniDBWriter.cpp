/*
 * Carries a write run from emptying the table to the commit, over one query shared with the
 * executor that writes the rows. BeforeWork resets the run's state, clears the table for the
 * replace mode and only then builds the executor. The row calls check that an executor exists and
 * the run has not ended, then pass the value or row on with RowCount as its index. AfterWork ends
 * the executor before it commits; AbortWork drops the executor before it rolls back. The flags
 * runTransaction_ and ended_ decide whether rows may still go in and whether there is anything to
 * commit.
 */
#include "database/UUniDBWriter.h"

#include "database/UBatchOperateExecutor.h"
#include "database/ULoaderExecutor.h"
#include "database/UOneByOneExecutor.h"
#include "database/USimpleUpsertExecutor.h"
#include "database/UValuesArrayExecutor.h"
#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// An unknown or empty word gives the row-by-row executor, so a new method needs its own line here
// or it silently runs as "one_by_one".
std::unique_ptr<TDBWriteExecutor> NewExecutor(const std::string& method) {
    if (method == "loader") return std::make_unique<TLoaderExecutor>();
    if (method == "batch_operate") return std::make_unique<TBatchOperateExecutor>();
    if (method == "values_array") return std::make_unique<TValuesArrayExecutor>();
    if (method == "simple_upsert") return std::make_unique<TSimpleUpsertExecutor>();
    return std::make_unique<TOneByOneExecutor>();
}

}  // namespace

TUniDBWriter::TUniDBWriter() : Query(std::make_unique<TUniQuery>()) {}

TUniDBWriter::~TUniDBWriter() {
    // A run that ended without AfterWork leaves no transaction open behind it.
    AbortLogged();
}

void TUniDBWriter::AbortLogged() noexcept {
    try {
        AbortWork();
    } catch (const std::exception& e) {
        // The failure that ends the run is the one to report.
        TLog::Global().Error(e.what());
    }
}

void TUniDBWriter::SetConnection(TUniConnection* connection) {
    Query->SetConnection(connection);
}

std::string TUniDBWriter::LowerWriteMode() const {
    const std::string mode = UUtf8::AsciiLower(GetWriteMode());
    return mode.empty() ? "replace" : mode;
}

TDBWriteExecutor& TUniDBWriter::RequireExecutor() const {
    if (!Executor) throw Exception("TUniDBWriter: BeforeWork has not prepared the table");
    return *Executor;
}

void TUniDBWriter::BeforeWork() {
    // Ends a run still open on this writer before the counters are reset, so its taken-back rows
    // do not show up in the new run's count.
    AbortWork();
    // An earlier run's literal statements may have switched parameters off.
    Query->ParamCheck = true;
    RowCount = 0;
    AbortFlag = false;
    rolledBack_ = 0;
    taken_ = 0;
    oldRows_ = 0;
    runTransaction_ = false;
    ended_ = false;
    if (GetFieldNames().Empty()) throw Exception("FieldNames is not init.");
    CheckDestination();
    // Leaves the table untouched and no executor made: a later BeginRow, SetValue or Write raises
    // in RequireExecutor.
    if (AbortFlag) return;
    PrepareTable();
    AfterPrepareTable();
    // Comes last because the executor is told of runTransaction_, which PrepareTable sets, and
    // takes over the query that the emptying statements ran on.
    CreateExecutor();
}

void TUniDBWriter::PrepareTable() {
    if (LowerWriteMode() != "replace") return;
    const std::vector<std::string> begin = SqlCreator->GetDBHelper().GetReplaceBeginSql();
    if (!begin.empty()) {
        try {
            for (const std::string& sql : begin) {
                Query->SetSQL(sql);
                Query->Execute();
            }
        } catch (const std::exception& e) {
            // Read before the query gets another text below; otherwise the message would name the
            // wrong statement.
            const std::string failed = Query->SQL();
            try {
                // The list's last statement runs even when an earlier one failed; if it was itself
                // the failing one, it is tried a second time.
                Query->SetSQL(begin.back());
                Query->Execute();
            } catch (const std::exception&) {
                // The first failure is the one to report.
            }
            // A stop that ended the wait for another run's lock is a stop.
            if (dynamic_cast<const EAbort*>(&e)) throw EAbort();
            throw Exception(StatementError(failed, e.what()));
        }
        // From here the delete and the rows share one transaction, and CreateExecutor passes the
        // flag on as OuterTransaction.
        runTransaction_ = true;
        try {
            Query->SetSQL(SqlCreator->GetDeleteSql());
            Query->Execute();
            oldRows_ = Query->RowsAffected();
        } catch (const std::exception& e) {
            const std::string failed = Query->SQL();
            RollbackRun();
            if (dynamic_cast<const EAbort*>(&e)) throw EAbort();
            throw Exception(StatementError(failed, e.what()));
        }
        return;
    }
    // Without begin statements there is no run transaction: oldRows_ stays 0 and AbortWork has no
    // rollback to make for the emptied table.
    const std::string truncate = SqlCreator->GetTruncateSql();
    try {
        Query->SetSQL(truncate);
        Query->Execute();
    } catch (const std::exception& e) {
        // A dialect whose truncate is a delete has no second statement to try.
        if (truncate == SqlCreator->GetDeleteSql()) throw Exception(StatementError(truncate, e.what()));
        // Rights to delete rows may remain where truncating is refused.
        try {
            Query->SetSQL(SqlCreator->GetDeleteSql());
            Query->Execute();
        } catch (const std::exception& e) {
            // When both statements fail, the delete's error is reported and the truncate's is
            // dropped.
            throw Exception(StatementError(Query->SQL(), e.what()));
        }
    }
}

void TUniDBWriter::SelectArrayBindingMethod() {
    // HasBlob is read only after Prepare has run.
    SqlCreator->Prepare();
    const std::string mode = LowerWriteMode();
    if (SqlCreator->HasBlob)
        WriteMethod = "one_by_one";
    else if (mode == "append" || mode == "replace")
        WriteMethod = "batch_operate";
    else
        WriteMethod = "one_by_one";
}

void TUniDBWriter::CreateExecutor() {
    SelectWriteMethod();
    Executor = NewExecutor(WriteMethod);
    Executor->SqlCreator = SqlCreator.get();
    Executor->FieldNames = &GetFieldNames();
    Executor->OuterTransaction = runTransaction_;
    try {
        Executor->SetDataSet(Query.get());
        Executor->BeginWrite();
    } catch (...) {
        // Drops the half-started executor and rolls back a Replace run's delete. Its own failure
        // is only logged, so the rethrow still carries the first exception.
        AbortLogged();
        throw;
    }
}

void TUniDBWriter::FreeExecutor() {
    if (!Executor) return;
    try {
        Executor->EndWrite();
    } catch (...) {
        // The abort also empties Executor and clears runTransaction_, so a following AfterWork
        // neither ends the executor again nor commits.
        AbortLogged();
        throw;
    }
    Executor.reset();
}

void TUniDBWriter::AfterWork() {
    // The executor must end first, so that what EndWrite does still falls inside the transaction
    // committed below. After AbortWork both steps are skipped and only AfterEndWrite runs.
    FreeExecutor();
    if (runTransaction_) {
        try {
            GetConnection()->Commit();
        } catch (...) {
            RollbackRun();
            throw;
        }
        runTransaction_ = false;
    }
    AfterEndWrite();
}

void TUniDBWriter::AbortWork() {
    if (Executor) {
        // Moved out first, so the member is already null if AbortWrite raises, and the executor is
        // destroyed before the rollback.
        const std::unique_ptr<TDBWriteExecutor> executor = std::move(Executor);
        const std::int64_t dropped = executor->AbortWrite();
        // In a run transaction taken_ already includes the buffered rows. With 250 rows taken and
        // 50 of them buffered, RollbackRun adds 250; adding the 50 here would give 300. Without a
        // transaction just the 50 count.
        if (!runTransaction_) rolledBack_ += dropped;
    }
    if (runTransaction_) RollbackRun();
}

void TUniDBWriter::RollbackRun() noexcept {
    runTransaction_ = false;
    rolledBack_ += taken_;
    // Zeroed so that a second rollback adds nothing to rolledBack_.
    taken_ = 0;
    try {
        // The database may have ended the transaction by itself; then there is nothing to roll
        // back, but the rows still count as taken back.
        if (GetConnection() && GetConnection()->InTransaction()) GetConnection()->Rollback();
    } catch (const std::exception& e) {
        TLog::Global().Error(e.what());
    }
}

void TUniDBWriter::BeginRow() {
    TDBWriteExecutor& executor = RequireExecutor();
    RaiseIfEnded();
    executor.ResetRow();
}

void TUniDBWriter::RaiseIfEnded() const {
    if (ended_) throw EInOutError("The run ended with an earlier error: no later row is written.");
}

TDBWriteExecutor& TUniDBWriter::ExecutorOfColumn(int column) {
    TDBWriteExecutor& executor = RequireExecutor();
    RaiseIfEnded();
    // The executor holds the run's field names: no lookup per value.
    const std::size_t count = executor.FieldNames ? executor.FieldNames->Count() : GetFieldNames().Count();
    if (column < 0 || static_cast<std::size_t>(column) >= count)
        throw Exception("List index out of bounds (" + std::to_string(column) + ")");
    return executor;
}

// RowCount is the index of the row being filled. Write raises it only when the row is handed over,
// so values and ExecuteRow get the same index.
void TUniDBWriter::SetValue(int column, std::string_view value) {
    ExecutorOfColumn(column).SetValue(RowCount, static_cast<std::size_t>(column), value);
}

void TUniDBWriter::SetLastingValue(int column, std::string_view value) {
    ExecutorOfColumn(column).SetLastingValue(RowCount, static_cast<std::size_t>(column), value);
}

bool TUniDBWriter::TakesTypedNumber(int column) {
    return Executor && column >= 0 && Executor->TakesTypedNumber(static_cast<std::size_t>(column));
}

bool TUniDBWriter::SetTypedNumber(int column, const TDataReader::TTypedNumber& value) {
    return ExecutorOfColumn(column).SetTypedNumber(RowCount, static_cast<std::size_t>(column), value);
}

void TUniDBWriter::SourceCloses() {
    // Lasting values reached the executor as views; this is its moment to copy them, before the
    // source closes.
    if (Executor) Executor->CopyLastingValues();
}

void TUniDBWriter::Write() {
    TDBWriteExecutor& executor = RequireExecutor();
    // The next row gets the next index also when this one failed.
    const std::int64_t row = RowCount++;
    // Counted before the checks, so a refused or failing row is also among those RollbackRun
    // reports.
    ++taken_;
    RaiseIfEnded();
    // The database may have ended the run's transaction with an earlier failure (SQLite does
    // after a full disk): no row goes in outside it. While rows run aside, the connection is
    // theirs: their end tells, with the failure itself.
    if (runTransaction_ && !executor.RunsRowsAside() && !GetConnection()->InTransaction()) {
        // Set by hand, since this throw happens outside EndsRunOnFault.
        ended_ = true;
        throw EInOutError("The run's transaction has ended: no row is written outside it.");
    }
    EndsRunOnFault([&] { executor.ExecuteRow(row); });
}

// Only these two exception types end the run. Another failure passes through with ended_ still
// false, so the next Write is tried.
template <class F>
void TUniDBWriter::EndsRunOnFault(F&& write) {
    try {
        write();
    } catch (const EInOutError&) {
        ended_ = true;
        throw;
    } catch (const EAbort&) {
        ended_ = true;
        throw;
    }
}

bool TUniDBWriter::IsBatchMode() {
    return WriteMethod != "one_by_one" && WriteMethod != "simple_upsert";
}

// This text, the error text and the failed count live in the executor: read them before AfterWork
// or AbortWork frees it, as afterwards they are empty or 0.
std::string TUniDBWriter::GetFailedRowsText() {
    return Executor ? Executor->FailedRowsText : std::string();
}

std::string TUniDBWriter::GetErrorText() {
    return Executor ? Executor->GetErrorText() : std::string();
}

std::int64_t TUniDBWriter::GetFailedCount() {
    return Executor ? Executor->FailedCount : 0;
}

void TUniDBWriter::Flush() {
    TDBWriteExecutor& executor = RequireExecutor();
    // Row indexes start again with each flush: after rows 0 to 99 and a Flush, the next row is 0
    // again. taken_ goes on counting over the whole run.
    RowCount = 0;
    if (ended_) return;
    EndsRunOnFault([&] { executor.Flush(); });
}

void TUniDBWriter::SettleRows() {
    // Unlike Flush, does nothing instead of raising when there is no executor.
    if (!Executor || ended_) return;
    EndsRunOnFault([&] { Executor->SettleRows(); });
}

std::string TUniDBWriter::GetDestDescription() {
    return "To Table: " + SqlCreator->GetQualifiedTableName();
}

}  // namespace qm
