/*
 * Holds what the write strategies share: error entries, checks on the run's transaction, the
 * source texts of buffered rows and the handling of a failed batch. Texts go into TKeptRows as a
 * batch fills. When the batch fails, RetryRows runs its rows one by one to find the bad ones, or
 * FailKeptRows rejects them all; both leave the rejected rows as CSV in FailedRowsText and then
 * raise. PrepareRetry must have run before RetryRows.
 */
#include "database/UDBWriteExecutor.h"

#include <algorithm>

#include "foundation/UDBUtil.h"
#include "foundation/UFormatSettings.h"
#include "foundation/ULog.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr std::int64_t MaxErrorEntries = 50;

// One bad-file line: every value in double quotes, a quote doubled, CR a
// blank and LF dropped so that the row stays on one line.
template <class F>
std::string CsvLine(std::size_t count, F&& value) {
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) line += ',';
        line += '"';
        // The text is used up before the next value is asked for, since a kept number's text lasts
        // only until then. For example a"b is written as "a""b".
        for (char c : value(i)) {
            if (c == '"')
                line += "\"\"";
            else if (c == '\r')
                line += ' ';
            else if (c != '\n')
                line += c;
        }
        line += '"';
    }
    return line;
}

}  // namespace

std::string LinesText(const std::string& text) {
    TStringList lines;
    lines.SetText(text);
    return lines.Text();
}

std::string StatementError(const std::string& sql, const std::string& message) {
    // LinesText already ends the statement with CR LF, so the second one leaves an empty line
    // before the message.
    return LinesText(sql) + "\r\n" + message;
}

bool IsIntegerKind(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint || type == ftShortint || type == ftByte || type == ftLongWord;
}

bool IsFloatKind(TFieldType type) {
    return type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd || type == ftSingle ||
           type == ftExtended;
}

bool TextToBooleanDef(std::string_view text) {
    const std::string t = UStringUtil::Trim(text);
    if (UUtf8::SameTextAscii(t, "True")) return true;
    std::int64_t n = 0;
    // " 12 " is true, while "0", "abc" and an empty text are false.
    return UMathUtil::TryTextToInt64(t, n) && n != 0;
}

std::string ReduceParentheses(const std::string& text) {
    // "NUMBER(10,2)" gives "10,2"; a text without "(" comes back whole.
    return text.find('(') == std::string::npos ? text : UStringUtil::Between(text, "(", ")");
}

bool TDBWriteExecutor::IsValueTooLargeError(const std::string& message) {
    // Oracle's error for a value too large for its column. AddError leaves the statement out for
    // it.
    return message.find("ORA-12899") != std::string::npos;
}

void TDBWriteExecutor::AddError(std::int64_t rowNumber, const std::string& message,
                                const std::string& statement) {
    // The 51st error adds the closing note and raises the count to 51, so that this call and later
    // ones stop at the next check. ErrorCount is not reset when a retry clears ErrorList, so the
    // limit runs across batches.
    if (ErrorCount == MaxErrorEntries) {
        ErrorList.Add("Write Error Count>50");
        ++ErrorCount;
    }
    if (ErrorCount > MaxErrorEntries) return;
    std::string entry = "At: " + std::to_string(rowNumber) + ", " + message;
    if (!statement.empty() && !IsValueTooLargeError(message)) entry += "\r\n" + statement;
    // The run reports the rejected row in the user's words; the statement is for debugging.
    TLog::Global().Debug(entry);
    ErrorList.Add(std::move(entry));
    ++ErrorCount;
}

void TDBWriteExecutor::RaiseIfRunEnds(const std::exception& error) const {
    // Tested first, so a stop stays a stop even when the transaction is gone as well.
    if (dynamic_cast<const EAbort*>(&error)) throw EAbort();
    if (OuterTransaction && DataSet && DataSet->Connection() && !Connection().InTransaction())
        throw EInOutError(std::string(error.what()) + "\r\nThe database ended the run's transaction with this error.");
    if (dynamic_cast<const EInOutError*>(&error)) throw EInOutError(error.what());
}

void TDBWriteExecutor::CheckRunTransaction() const {
    if (OuterTransaction && !Connection().InTransaction())
        throw EInOutError("The run's transaction has ended: no row is written outside it.");
}

TUniConnection& TDBWriteExecutor::Connection() const {
    if (!DataSet || !DataSet->Connection()) throw Exception("Connection is not defined");
    return *DataSet->Connection();
}

void TDBWriteExecutor::SetParamTypes(TUniQuery& query) const {
    TUniParams& params = query.Params();
    // Stops at the shorter of the two lists.
    for (std::size_t i = 0; i < Converter.Count() && i < params.Count(); ++i)
        params[i].DataType = Converter.ParamType(i);
}

// Set calls this when the slot or the column count changes, for column 0, and for a column out of
// range. A new column count drops everything kept. In the current slot, a column 0 that comes
// after other columns continues the row, while a second column 0 starts it again.
void TDBWriteExecutor::TKeptRows::StartRow(std::size_t slot, std::size_t column, std::size_t columns) {
    if (columns != columns_) {
        columns_ = columns;
        cells_.clear();
        starts_.clear();
        text_.clear();
        slot_ = 0;
        zeroSet_ = false;
    } else if (slot == slot_ && (column != 0 || !zeroSet_)) {
        // Columns in another order: the row goes on.
        if (column >= columns_) throw Exception("List index out of bounds (" + std::to_string(column) + ")");
        zeroSet_ = zeroSet_ || column == 0;
        return;
    }
    if (column >= columns_) throw Exception("List index out of bounds (" + std::to_string(column) + ")");
    // With slots starting at 0, 10 and 25, restarting slot 1 cuts the buffer to 10 and its new
    // texts begin there. Slot 0 cuts it to nothing but keeps the memory for the next batch.
    std::size_t start = text_.size();
    if (slot == 0)
        start = 0;
    else if (slot <= slot_ && slot < starts_.size())
        start = std::min(starts_[slot], start);
    text_.resize(start);
    if (starts_.size() <= slot) starts_.resize(slot + 1);
    starts_[slot] = start;
    if (cells_.size() < (slot + 1) * columns_) cells_.resize((slot + 1) * columns_);
    // A column not set in the new row then reads as empty instead of giving the text of an earlier
    // batch.
    std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(slot * columns_), columns_, TSpan{});
    slot_ = slot;
    zeroSet_ = column == 0;
}

std::string_view TDBWriteExecutor::TKeptRows::Get(std::size_t slot, std::size_t column) const {
    // Cells lie row after row: with 3 columns, column 2 of slot 1 is cell 5.
    if (column >= columns_ || slot * columns_ + column >= cells_.size()) return {};
    const TSpan& cell = cells_[slot * columns_ + column];
    // A slot that a later restart cut short has nothing left to give.
    if (cell.Offset == InParamOffset || cell.Offset + cell.Size > text_.size()) return {};
    const std::string_view kept = std::string_view(text_).substr(cell.Offset, cell.Size);
    if (!cell.Format) return kept;
    formatted_.clear();
    cell.Format(kept, formatted_);
    return formatted_;
}

void TDBWriteExecutor::PrepareRetry() {
    retry_ = std::make_unique<TUniQuery>(&Connection());
    retry_->SetSQL(SqlCreator->GetTemplateInsertSql());
    // The converter must be prepared before SetParamTypes asks it for the parameter types.
    PrepareColumns();
    SetParamTypes(*retry_);
}

void TDBWriteExecutor::AddFailedRow(std::size_t slot) {
    if (!FailedRowsText.empty()) FailedRowsText += "\r\n";
    FailedRowsText += CsvLine(FieldNames->Count(), [&](std::size_t c) { return KeptValue(slot, c); });
}

// Rows that succeed stay written even though an exception follows for the others. The kept texts
// are converted again here, and the bad file gets the source texts, not the converted values.
void TDBWriteExecutor::RetryRows(std::size_t n) {
    FailedCount = 0;
    ErrorList.Clear();
    FailedRowsText.clear();
    std::string indexText;
    TUniParams& params = retry_->Params();
    for (std::size_t k = 0; k < n; ++k) {
        // Checked before each row, because one written after the run's transaction has ended would
        // be committed on its own.
        CheckRunTransaction();
        try {
            for (std::size_t c = 0; c < FieldNames->Count() && c < params.Count(); ++c)
                params[c].SetValue(Converter.Value(c, KeptValue(k, c)));
            retry_->Execute();
        } catch (const std::exception& e) {
            // Comes before the counting, so an error that ends the run is not listed as a rejected
            // row.
            RaiseIfRunEnds(e);
            ++FailedCount;
            // LastRow is the 0-based index of the batch's last row. With LastRow 9 and n 3, k runs
            // from 0 to 2 and gives rows 8, 9 and 10.
            const std::int64_t rowNumber =
                LastRow + 1 - static_cast<std::int64_t>(n) + static_cast<std::int64_t>(k + 1);
            AddError(rowNumber, e.what(), retry_->SQL());
            indexText += " " + std::to_string(rowNumber);
            AddFailedRow(k);
        }
    }
    if (!indexText.empty()) throw Exception("Write error at index: " + indexText);
}

void TDBWriteExecutor::FailKeptRows(std::size_t n, const std::string& message) {
    FailedCount = static_cast<std::int64_t>(n);
    ErrorList.Clear();
    FailedRowsText.clear();
    // One entry stands for the whole batch, under the number of its first row: LastRow 9 and n 3
    // give 8.
    AddError(LastRow + 2 - static_cast<std::int64_t>(n), message, {});
    for (std::size_t k = 0; k < n; ++k) AddFailedRow(k);
    // Emptied before raising, so the rejected rows no longer count as waiting to be written.
    KeptCount = 0;
    throw Exception(message);
}

}  // namespace qm
