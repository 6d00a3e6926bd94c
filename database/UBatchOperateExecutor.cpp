#include "database/UBatchOperateExecutor.h"

#include <utility>

#include "foundation/UDBUtil.h"
#include "foundation/ULog.h"

namespace qm {

std::int64_t TBatchOperateExecutor::ComputeBatchSize(const std::vector<TFieldType>& fieldTypes) {
    int weight = 0;
    for (TFieldType type : fieldTypes)
        weight += UDBUtil::IsDateTimeFieldType(type) ? 2 : UDBUtil::IsLobFieldType(type) ? 5 : 1;
    const std::pair<int, std::int64_t> steps[] = {{20, 1000}, {25, 800}, {30, 600}, {35, 500},
                                                  {40, 400},  {45, 300}, {50, 200}};
    for (const auto& [below, size] : steps)
        if (weight < below) return size;
    return 100;
}

void TBatchOperateExecutor::BeginWrite() {
    DataSet->SetSQL(SqlCreator->GetTemplateInsertSql());
    PrepareColumns();
    SetParamTypes(*DataSet);
    std::vector<TFieldType> fieldTypes;
    for (std::size_t i = 0; i < FieldNames->Count(); ++i) fieldTypes.push_back(SqlCreator->GetFieldType(i));
    RowsPerExecution = ComputeBatchSize(fieldTypes);
    DataSet->Params().SetValueCount(static_cast<std::size_t>(RowsPerExecution));
    KeptCount = 0;
    batchBytes_ = 0;
    viewsBound_ = false;
    filled_ = false;
    ended_ = false;
    lateFailure_ = nullptr;
    PrepareRetry();
    twin_.reset();
    aside_ = TAside();
    asideRuns_ = heldAfterFailure_ = false;
    if (runsAside_ && Connection().Session().RunsOnAnyThread()) {
        // Both inserts prepared here: the worker only runs them.
        twin_ = std::make_unique<TUniQuery>(&Connection());
        twin_->SetSQL(DataSet->SQL());
        SetParamTypes(*twin_);
        twin_->Params().SetValueCount(static_cast<std::size_t>(RowsPerExecution));
        twin_->Prepare();
        DataSet->Prepare();
        aside_.DataSet = twin_.get();
    }
}

TBatchOperateExecutor::~TBatchOperateExecutor() {
    worker_.Wait();
}

void TBatchOperateExecutor::SetValue(std::int64_t, std::size_t column, std::string_view text) {
    // The row's slot: rows since the last execution (its index modulo the batch size).
    const std::size_t slot = KeptCount;
    const bool longText = text.size() >= KeptInParamFrom;
    if (!longText) KeepValue(slot, column, text);
    // Converted straight into the parameter's slot, whose text buffer the
    // batches share: no allocation per value once the first batch is through.
    TValue& value = DataSet->Params()[column].Slot(slot);
    WithFieldContext("TBatchOperateExecutor.SetValue", column,
                     [&] { Converter.ValueInto(column, text, value); });
    NoteBigSlot(value);
    if (longText)
        KeepValue(slot, column, text, value.Kind() == TValueKind::Text && value.AsText() == text);
    batchBytes_ += text.size();
}

bool TBatchOperateExecutor::SetTypedNumber(std::int64_t, std::size_t column, const TDataReader::TTypedNumber& value) {
    const std::size_t slot = KeptCount;
    if (value.Kind != TDataReader::TTypedKind::Number) {
        if (Converter.Road(column) != TColumnRoad::Date) return false;
        // The date's text made straight from the date; the column's date form still decides what
        // it binds, as for any text.
        dateText_.clear();
        value.AppendText(dateText_);
        TValue& slotValue = DataSet->Params()[column].Slot(slot);
        WithFieldContext("TBatchOperateExecutor.SetValue", column,
                         [&] { Converter.ValueInto(column, dateText_, slotValue); });
        NoteBigSlot(slotValue);
        KeepNumber(slot, column, value);
        batchBytes_ += dateText_.size();
        return true;
    }
    if (!Converter.NumberInto(column, value.Value, DataSet->Params()[column].Slot(slot))) return false;
    // The retry and the bad file make the text from the raw form when they need it.
    KeepNumber(slot, column, value);
    batchBytes_ += value.Raw.size();
    return true;
}

void TBatchOperateExecutor::SetLastingValue(std::int64_t row, std::size_t column, std::string_view text) {
    if (text.size() < KeptInParamFrom || !Converter.TakesTextAsItStands(column, text)) {
        SetValue(row, column, text);
        return;
    }
    // The retry and the bad file read it back from the parameter.
    const std::size_t slot = KeptCount;
    DataSet->Params()[column].SetTextView(slot, text);
    KeepValue(slot, column, text, true);
    batchBytes_ += text.size();
    viewsBound_ = true;
}

void TBatchOperateExecutor::CopyLastingValues() {
    if (!viewsBound_) return;
    viewsBound_ = false;
    bigSlots_ = true;  // a copied text may be long
    TUniParams& params = DataSet->Params();
    for (std::size_t p = 0; p < params.Count(); ++p)
        for (std::size_t slot = 0; slot <= KeptCount && slot < params.ValueCount(); ++slot)
            if (params[p].IsView(slot)) params[p].SetValue(slot, TValue::Text(std::string(params[p].Text(slot))));
}

void TBatchOperateExecutor::ResetRow() {
    // The caller went on after a late failure: the rows held for it are the run's.
    heldAfterFailure_ = false;
    if (filled_) RunFullBatch();
}

void TBatchOperateExecutor::ExecuteRow(std::int64_t row) {
    LastRow = row;
    ++KeptCount;
    const bool full = KeptCount == static_cast<std::size_t>(RowsPerExecution);
    // Marked before a late failure is raised: that row, kept for the next batch, may fill it.
    if (full || batchBytes_ >= MaxBatchBytes) filled_ = true;
    // The row stays kept for the next batch: a late failure is the last batch's.
    if (lateFailure_) RaiseLateFailure();
    if (full) RunFilled();
}

void TBatchOperateExecutor::RunFilled() {
    SettleRows();
    filled_ = false;
    if (CanRunAside())
        StartAside();
    else
        ExecuteBatch(KeptCount);
}

bool TBatchOperateExecutor::CanRunAside() const {
    // A view's bytes are the reader's, and a long text is not held twice.
    return twin_ && runsAside_ && !viewsBound_ && batchBytes_ < MaxAsideBytes && KeptCount > 0;
}

void TBatchOperateExecutor::SwapAside() {
    SwapBatch(aside_);
    std::swap(batchBytes_, aside_.Bytes);
    std::swap(viewsBound_, aside_.Views);
    std::swap(bigSlots_, aside_.BigSlots);
}

void TBatchOperateExecutor::StartAside() {
    CheckRunTransaction();
    // The other set, ended when its batch was, fills next.
    SwapAside();
    TUniQuery* query = aside_.DataSet;
    const std::size_t n = aside_.KeptCount;
    worker_.Start([query, n] { query->Execute(n); });
    asideRuns_ = true;
    ++asideCount_;
}

void TBatchOperateExecutor::SettleAside() {
    if (!asideRuns_) return;
    asideRuns_ = false;
    const std::exception_ptr failure = worker_.Wait();
    // The batch that ran is ended as the current one, then the filling one comes back.
    SwapAside();
    struct TBack {
        TBatchOperateExecutor& Self;
        ~TBack() { Self.SwapAside(); }
    } back{*this};
    if (!failure) {
        EndBatch();
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        TakeFailure(KeptCount, e);
        return;
    }
}

void TBatchOperateExecutor::SettleRows() {
    try {
        SettleAside();
    } catch (const EAbort&) {
        throw;
    } catch (const EInOutError&) {
        throw;
    } catch (...) {
        heldAfterFailure_ = true;
        throw;
    }
}

std::int64_t TBatchOperateExecutor::EndLateFailure(bool dropRows) {
    if (!std::exchange(heldAfterFailure_, false)) return 0;
    const auto rows = static_cast<std::int64_t>(KeptCount);
    if (dropRows) {
        filled_ = false;
        EndBatch();
    }
    return rows;
}

void TBatchOperateExecutor::RunFullBatch() {
    try {
        RunFilled();
    } catch (...) {
        // Raised where the record loop expects a batch's failure, as it was thrown.
        lateFailure_ = std::current_exception();
    }
}

void TBatchOperateExecutor::RaiseLateFailure() {
    heldAfterFailure_ = true;
    std::rethrow_exception(std::exchange(lateFailure_, nullptr));
}

void TBatchOperateExecutor::EndBatch() {
    KeptCount = 0;
    batchBytes_ = 0;
    viewsBound_ = false;
    // Slots that a long text made big give their memory back, views are let go; the others keep
    // their buffers. Most batches made none: their slots are not looked at.
    if (!std::exchange(bigSlots_, false)) return;
    TUniParams& params = DataSet->Params();
    for (std::size_t p = 0; p < params.Count(); ++p) {
        for (std::size_t slot = 0; slot < params[p].MadeCount(); ++slot) {
            TValue& value = params[p].Slot(slot);
            if (value.Kind() == TValueKind::Text && value.AsText().capacity() > MaxBatchBytes) value = TValue();
        }
    }
}

void TBatchOperateExecutor::Flush() {
    // A late failure holds the kept rows: the caller flushes again when it goes on.
    SettleRows();
    if (filled_) RunFullBatch();
    if (lateFailure_) RaiseLateFailure();
    SettleRows();
    if (KeptCount > 0) ExecuteBatch(KeptCount);
}

void TBatchOperateExecutor::ExecuteBatch(std::size_t n) {
    try {
        CheckRunTransaction();
        DataSet->Execute(n);
        EndBatch();
    } catch (const std::exception& e) {
        TakeFailure(n, e);
    }
}

void TBatchOperateExecutor::TakeFailure(std::size_t n, const std::exception& e) {
    TLog::Global().Debug(std::string("TBatchOperateExecutor.ExecureBatch \r\n") + e.what());
    try {
        // The batch's rows stay kept: AbortWrite counts them as not written.
        RaiseIfRunEnds(e);
        RetryRows(n);
    } catch (const EAbort&) {
        ended_ = true;
        throw;
    } catch (const EInOutError&) {
        ended_ = true;
        throw;
    } catch (const std::exception& retry) {
        EndBatch();
        throw Exception(retry.what());
    }
    EndBatch();
}

std::int64_t TBatchOperateExecutor::AbortWrite() {
    // The batch running aside is written, or, failed, none of its rows are: they are dropped.
    std::int64_t dropped = 0;
    if (std::exchange(asideRuns_, false)) {
        SwapAside();
        if (worker_.Wait()) dropped += static_cast<std::int64_t>(KeptCount);
        EndBatch();
        SwapAside();
    }
    // A filled batch would have run with the row that filled it: it is written as it would
    // have been (the retry logs the rows it rejects); not after a failure that ended the run,
    // nor after one raised late (its rows would not have been read).
    if (filled_ && !ended_ && !heldAfterFailure_) {
        filled_ = false;
        try {
            ExecuteBatch(KeptCount);
        } catch (...) {
            // Its rows are not written: counted below when they stay kept.
        }
    }
    filled_ = false;
    ended_ = false;
    lateFailure_ = nullptr;
    heldAfterFailure_ = false;
    dropped += static_cast<std::int64_t>(KeptCount + aside_.KeptCount);
    EndBatch();
    SwapAside();
    EndBatch();
    SwapAside();
    return dropped;
}

}  // namespace qm
