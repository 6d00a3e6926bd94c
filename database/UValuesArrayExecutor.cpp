/*
 * Collects rows as literal text behind a shared statement head and runs them as one statement when
 * the batch is full or flushed. Each value is also kept as plain text, so a failed batch can be
 * retried row by row. batchText_ and KeptCount describe the same rows and are cleared together.
 */
#include "database/UValuesArrayExecutor.h"

#include "foundation/StrUtilsEx.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

void TValuesArrayExecutor::BeginWrite() {
    providerName_ = UUtf8::AsciiLower(Connection().ProviderName);
    std::string sql = SqlCreator->GetSql();
    std::string rowTemplate;
    if (providerName_ == "oracle") {
        head_ = "insert all";
        // From "insert into t ..." each row keeps "into t ...", repeated under one "insert all".
        rowTemplate = "\r\n" + UStringUtil::AfterFirst(sql, "insert ");
    } else {
        if (providerName_ == "mysql")
            sql = StrUtilsEx::FastStringReplace(sql, "insert into", "insert ignore into", 0);
        head_ = UStringUtil::BeforeFirst(sql, "values") + "values";
        // Each row's values list ends in a comma; RunBatchSql removes the last one.
        rowTemplate = "\r\n" + UStringUtil::AfterFirst(sql, "values") + ",";
    }
    row_ = SqlCreator->SplitRow(rowTemplate);
    RowsPerExecution = RowsPerStatement;
    Clear();
    PrepareRetry();
    // The statements hold literals, no parameters.
    DataSet->ParamCheck = false;
}

void TValuesArrayExecutor::SetValue(std::int64_t, std::size_t column, std::string_view text) {
    // KeptCount is the index of the row being filled; ExecuteRow raises it afterwards.
    KeepValue(KeptCount, column, text);
    bool whole = false;
    source_.assign(text);
    std::string literal = Converter.Literal(column, source_, whole);
    row_.Fill(column, std::move(literal), whole);
}

void TValuesArrayExecutor::ExecuteRow(std::int64_t row) {
    LastRow = row;
    batchText_ += row_.Text();
    // 250 rows run as 100 and 100 here and the last 50 in Flush.
    if (++KeptCount == RowsPerStatement) RunBatchSql();
}

void TValuesArrayExecutor::Flush() {
    if (!batchText_.empty()) RunBatchSql();
}

void TValuesArrayExecutor::RunBatchSql() {
    if (!batchText_.empty() && batchText_.back() == ',') batchText_.pop_back();
    std::string sql = head_ + batchText_;
    if (providerName_ == "oracle") sql = LinesText(sql) + "\r\n" + "select 1 from dual";
    try {
        DataSet->SetSQL(sql);
        DataSet->Execute();
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("TValuesArrayExecutor.RunBatchSql \r\n") + e.what());
        // The batch stays kept: AbortWrite counts its rows as not written.
        RaiseIfRunEnds(e);
        try {
            RetryRows(KeptCount);
        } catch (const EAbort&) {
            // Rethrown with its type, by which the writer ends the run, and with the batch still
            // kept for AbortWrite.
            throw;
        } catch (const EInOutError&) {
            throw;
        } catch (const std::exception& retry) {
            // The batch is dropped, so its rows are not sent again with the next one.
            Clear();
            throw Exception(retry.what());
        }
    }
    Clear();
}

void TValuesArrayExecutor::Clear() {
    batchText_.clear();
    KeptCount = 0;
}

std::int64_t TValuesArrayExecutor::AbortWrite() {
    // Read before Clear sets it to 0.
    const auto dropped = static_cast<std::int64_t>(KeptCount);
    Clear();
    return dropped;
}

}  // namespace qm
