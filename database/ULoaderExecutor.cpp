/*
 * Converts rows to typed values, collects them in RowTable and passes them to the bulk loader in
 * batches. BeginWrite builds the table's fields; then each row takes its SetValue calls followed
 * by ExecuteRow, and EndWrite or AbortWrite closes the table. KeptCount is the number of rows
 * waiting and also the slot under which a row's raw texts are kept.
 */
#include "database/ULoaderExecutor.h"

#include "foundation/UDBUtil.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

// The number between "(" and ")" of a type text such as "VARCHAR2(40)"; 0 without one.
std::int64_t DeclaredSize(const std::string& dbType) {
    std::int64_t size = 0;
    if (dbType.find('(') == std::string::npos) return 0;
    // "VARCHAR2(40)" gives 40; "VARCHAR(MAX)" has no number between its parentheses and gives 0.
    return UMathUtil::TryTextToInt64(UStringUtil::Between(dbType, "(", ")"), size) ? size : 0;
}

}  // namespace

void TLoaderExecutor::SetDataSet(TUniQuery* query) {
    TDBWriteExecutor::SetDataSet(query);
    Loader.SetConnection(query ? query->Connection() : nullptr);
}

void TLoaderExecutor::BeginWrite() {
    RowsPerExecution = RowsPerLoad;
    Loader.TableName = SqlCreator->GetQualifiedTableName();
    SqlCreator->Prepare();
    // Each date column's format is detected again from its first value.
    SqlCreator->ClearDateFormats();
    PrepareColumns(true);
    RowTable.Close();
    RowTable.ClearFields();
    for (std::size_t i = 0; i < FieldNames->Count(); ++i) {
        const TFieldType type = SqlCreator->GetFieldType(i);
        const bool sized = type == ftString || type == ftWideString;
        RowTable.AddField(FieldName(i), type, sized ? DeclaredSize(SqlCreator->GetFieldDBType(i)) : 0);
    }
    RowTable.Open();
    KeptCount = 0;
    ResetRow();
}

void TLoaderExecutor::ResetRow() {
    // One empty value per field: a column that gets no SetValue stays empty, and at() in SetValue
    // finds a place for each field index.
    current_.assign(FieldNames->Count(), TValue());
}

void TLoaderExecutor::SetValue(std::int64_t, std::size_t column, std::string_view text) {
    // The raw text is kept before the conversion, which may raise.
    KeepValue(KeptCount, column, text);
    current_.at(column) = WithFieldContext("TLoaderExecutor.SetValue", column, [&] {
        return Converter.Value(column, text);
    });
}

void TLoaderExecutor::ExecuteRow(std::int64_t row) {
    LastRow = row;
    RowTable.Append();
    // The values are moved out, so current_ has to be refilled by ResetRow before the next row is
    // set.
    for (std::size_t i = 0; i < current_.size(); ++i) RowTable.SetValue(i, std::move(current_[i]));
    RowTable.Post();
    // Counting comes before the test, so the row that makes the batch 2000 triggers the load
    // itself.
    if (++KeptCount == RowsPerLoad) Load();
}

void TLoaderExecutor::Load() {
    const std::size_t n = KeptCount;
    try {
        Loader.LoadFromDataSet(RowTable);
    } catch (const std::exception& e) {
        RowTable.Clear();
        // The rows stay kept: AbortWrite counts them as not written.
        RaiseIfRunEnds(e);
        FailKeptRows(n, e.what());
    }
    // Also reached when FailKeptRows returns, so the next batch starts empty after a failed load
    // too.
    RowTable.Clear();
    KeptCount = 0;
}

void TLoaderExecutor::Flush() {
    if (KeptCount > 0) Load();
}

void TLoaderExecutor::EndWrite() {
    // A closed table means that no run is open, which makes a second call harmless.
    if (!RowTable.Active()) return;
    if (KeptCount > 0) Load();
    RowTable.Close();
    RowTable.ClearFields();
}

std::int64_t TLoaderExecutor::AbortWrite() {
    const auto dropped = static_cast<std::int64_t>(KeptCount);
    KeptCount = 0;
    RowTable.Close();
    RowTable.ClearFields();
    return dropped;
}

}  // namespace qm
