#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/UColumnConverter.h"
#include "database/USqlCreator.h"
#include "foundation/Exception.h"
#include "foundation/UDataReader.h"
#include "foundation/UFailure.h"
#include "foundation/UFieldType.h"
#include "foundation/UStringList.h"
#include "foundation/UValue.h"
#include "services/dac/UUniQuery.h"

namespace qm {

// The strategy by which the database writer puts its rows into the table.
// The writer sets SqlCreator and FieldNames, then SetDataSet and BeginWrite;
// per row ResetRow, SetValue for every column, ExecuteRow with the row's
// 0-based index since BeforeWork; Flush after the last row; EndWrite. After a
// failed ExecuteRow or Flush of a batch strategy, FailedCount, GetErrorText
// and FailedRowsText tell which rows of the batch were rejected.
class TDBWriteExecutor {
public:
    TDBWriteExecutor() = default;
    virtual ~TDBWriteExecutor() = default;
    TDBWriteExecutor(const TDBWriteExecutor&) = delete;
    TDBWriteExecutor& operator=(const TDBWriteExecutor&) = delete;

    virtual void Flush() {}
    virtual void BeginWrite() = 0;
    virtual void EndWrite() = 0;
    virtual void ExecuteRow(std::int64_t row) = 0;
    virtual void SetValue(std::int64_t row, std::size_t column, std::string_view text) = 0;
    // SetValue of a text whose bytes stay where they are until CopyLastingValues: an executor
    // may bind a long one as it lies instead of a copy.
    virtual void SetLastingValue(std::int64_t row, std::size_t column, std::string_view text) {
        SetValue(row, column, text);
    }
    // The column binds a number (or a date) handed over as such exactly as it binds its text.
    virtual bool TakesTypedNumber(std::size_t column) const {
        (void)column;
        return false;
    }
    // SetValue of the number; false, with nothing set, where the column would not bind it the
    // same way as its text (SetValue of the text follows).
    virtual bool SetTypedNumber(std::int64_t row, std::size_t column, const TDataReader::TTypedNumber& value) {
        (void)row, (void)column, (void)value;
        return false;
    }
    // The lasting texts go away: those still bound as views become copies.
    virtual void CopyLastingValues() {}
    virtual void ResetRow() {}
    virtual void SetDataSet(TUniQuery* query) { DataSet = query; }
    // The run ends early: an open transaction is rolled back and buffered
    // rows are dropped. Returns how many rows ExecuteRow took that are not in
    // the table because of it.
    virtual std::int64_t AbortWrite() { return 0; }
    // An executor that runs rows on another thread: waits for them before the caller reports a
    // row of its own, and raises their failure as ExecuteRow would have.
    virtual void SettleRows() {}
    // Rows run on another thread now: the connection is theirs until SettleRows.
    virtual bool RunsRowsAside() const { return false; }
    // The rows taken since a failure raised after their own ExecuteRow, none of them run yet,
    // dropped or kept to be run as any (TDataWriter::EndLateFailure); how many.
    virtual std::int64_t EndLateFailure(bool dropRows) {
        (void)dropRows;
        return 0;
    }

    // After a failed statement: a stop (EAbort), a fault of the database's file (EInOutError: a
    // full disk, an I/O error) and a run transaction that the database ended with the failure
    // (SQLite ends it itself after a full disk, an I/O error or no memory) end the run: raised
    // as EAbort or EInOutError, so that no row is tried again and none is written outside the
    // run's transaction. Returns for a failure of the rows themselves.
    void RaiseIfRunEnds(const std::exception& error) const;
    // Raises EInOutError when the writer's run transaction (OuterTransaction) is no longer open:
    // a row written now would be committed on its own.
    void CheckRunTransaction() const;

    // Every error entry followed by CR LF.
    std::string GetErrorText() const { return ErrorList.Text(); }
    // Adds "At: <row>, <message>", then CR LF and the statement unless the
    // message is a value-too-large error; after 50 entries over the
    // executor's life one "Write Error Count>50" and nothing more.
    void AddError(std::int64_t rowNumber, const std::string& message, const std::string& statement);
    static bool IsValueTooLargeError(const std::string& message);

    std::int64_t LastRow = 0;
    // The source values of the rows that failed in the last retry, one CSV
    // line each (every value in double quotes), lines joined by CR LF.
    std::string FailedRowsText;
    TUniQuery* DataSet = nullptr;  // the writer's query, not owned
    std::int64_t RowsPerExecution = 0;
    TStringList ErrorList;
    std::int64_t FailedCount = 0;
    std::int64_t ErrorCount = 0;
    const TStringList* FieldNames = nullptr;  // not owned
    TSqlCreator* SqlCreator = nullptr;        // not owned
    // The writer holds one transaction for the whole run: the executor
    // neither commits nor rolls back.
    bool OuterTransaction = false;

protected:
    // Field name of a column, for error messages.
    const std::string& FieldName(std::size_t column) const { return (*FieldNames)[column]; }
    TUniConnection& Connection() const;

    // Parameter types of a value-bound insert: the converter's choice per column.
    void SetParamTypes(TUniQuery& query) const;
    // The run's value conversion, chosen once per column; dates as date-time
    // values when asked for (the bulk loader).
    void PrepareColumns(bool datesAsValues = false) { Converter.Prepare(*SqlCreator, datesAsValues); }
    TColumnConverter Converter;
    // Runs fn and puts "<prefix> <field>" CR LF before the message of what it raises.
    template <class F>
    auto WithFieldContext(const char* prefix, std::size_t column, F&& fn) -> decltype(fn());

    // Source texts of the rows buffered since the last execution, kept for
    // the retry and the bad file, by slot (row since the last execution) and
    // column. A view stays valid until the next KeepValue. inParam: the text
    // is the value of the column's parameter in that slot, which keeps it.
    void KeepValue(std::size_t slot, std::size_t column, std::string_view text, bool inParam = false) {
        Kept.Set(slot, column, inParam ? std::string_view() : text, FieldNames->Count(), inParam);
    }
    // KeepValue of a number handed over as a number: its text is made only when it is asked for.
    void KeepNumber(std::size_t slot, std::size_t column, const TDataReader::TTypedNumber& number) {
        Kept.SetRaw(slot, column, number.Raw, number.Format, FieldNames->Count());
    }
    std::string_view KeptValue(std::size_t slot, std::size_t column) const {
        return Kept.InParam(slot, column) ? DataSet->Params()[column].Text(slot) : Kept.Get(slot, column);
    }
    // A text from this long on is kept in its parameter when it stands there as it is: a
    // cell of many MiB is not held twice.
    static constexpr std::size_t KeptInParamFrom = 4096;
    std::size_t KeptCount = 0;

    // The parameterised single-row insert that reruns the rows of a failed
    // batch, on the writer's connection; prepares the columns too.
    void PrepareRetry();
    // Runs each of the first n kept rows alone, values bound; the rows that
    // fail again are counted, listed and kept as CSV for the bad file, and
    // "Write error at index: " with their 1-based numbers is raised. The
    // failed batch must have left none of its rows behind.
    void RetryRows(std::size_t n);
    // Every kept row of a failed all-or-nothing execution goes to the bad
    // file, and the message is raised again.
    [[noreturn]] void FailKeptRows(std::size_t n, const std::string& message);

protected:
    // The kept texts of a batch in one buffer that the batches reuse: no
    // allocation and one copy per cell once the first batch is through.
    class TKeptRows {
    public:
        // Rows come column by column: a column 0 set again in its slot, or a
        // new slot, starts a row, whose texts replace those of its slot and
        // of every later one.
        void Set(std::size_t slot, std::size_t column, std::string_view text, std::size_t columns,
                 bool inParam) {
            if (slot != slot_ || column == 0 || column >= columns_ || columns != columns_)
                StartRow(slot, column, columns);
            cells_[slot * columns_ + column] = TSpan{inParam ? InParamOffset : text_.size(), text.size(), nullptr};
            text_.append(text);
        }
        // A raw form whose text format gives: the text is made by Get.
        void SetRaw(std::size_t slot, std::size_t column, std::string_view raw, TDataReader::TRawFormat format,
                    std::size_t columns) {
            Set(slot, column, raw, columns, false);
            cells_[slot * columns_ + column].Format = format;
        }
        // The view of a raw form's text lasts until the next Get.
        std::string_view Get(std::size_t slot, std::size_t column) const;
        bool InParam(std::size_t slot, std::size_t column) const {
            return column < columns_ && slot * columns_ + column < cells_.size() &&
                   cells_[slot * columns_ + column].Offset == InParamOffset;
        }

    private:
        struct TSpan {
            std::size_t Offset = 0;
            std::size_t Size = 0;
            TDataReader::TRawFormat Format = nullptr;
        };
        static constexpr std::size_t InParamOffset = static_cast<std::size_t>(-1);
        void StartRow(std::size_t slot, std::size_t column, std::size_t columns);
        std::string text_;
        std::vector<TSpan> cells_;         // slot by slot, columns_ each
        std::vector<std::size_t> starts_;  // where each slot's texts begin
        std::size_t slot_ = 0;
        std::size_t columns_ = 0;
        bool zeroSet_ = false;  // the current row has its column 0
        mutable std::string formatted_;  // Get's text of a raw form
    };

    // One batch's rows from their values to their run: an executor that runs a batch while the
    // next one fills holds a second set and swaps it in (SwapBatch).
    struct TBatchState {
        TUniQuery* DataSet = nullptr;
        TKeptRows Kept;
        std::size_t KeptCount = 0;
        std::int64_t LastRow = 0;
    };
    void SwapBatch(TBatchState& other) {
        std::swap(DataSet, other.DataSet);
        std::swap(Kept, other.Kept);
        std::swap(KeptCount, other.KeptCount);
        std::swap(LastRow, other.LastRow);
    }

private:
    void AddFailedRow(std::size_t slot);

    TKeptRows Kept;

    std::unique_ptr<TUniQuery> retry_;
};

// Every line of the text followed by CR LF.
std::string LinesText(const std::string& text);
// LinesText of the statement, CR LF, the message: how a failed statement is reported.
std::string StatementError(const std::string& sql, const std::string& message);

// The field-type families of value binding.
bool IsIntegerKind(TFieldType type);
bool IsFloatKind(TFieldType type);
// "True"/"False" in any case, or an integer (0 is false); false otherwise.
bool TextToBooleanDef(std::string_view text);
// The part between the first "(" and the next ")" when the text holds "(".
std::string ReduceParentheses(const std::string& text);

template <class F>
auto TDBWriteExecutor::WithFieldContext(const char* prefix, std::size_t column, F&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::exception& e) {
        throw EColumnValueError(std::string(prefix) + " " + FieldName(column), e.what());
    }
}

}  // namespace qm
