/*
 * Writes each row as an update and, when that touches nothing, an insert, both as literal SQL.
 * BeginWrite splits the two templates once; SetValue then fills both rows column by column,
 * ExecuteRow runs them, and both are reset before the next row.
 */
#include "database/USimpleUpsertExecutor.h"

namespace qm {

void TSimpleUpsertExecutor::BeginWrite() {
    // Builds the parameter expressions that both statements and SplitRow rely on.
    SqlCreator->Prepare();
    update_ = SqlCreator->SplitRow(SqlCreator->GetUpdateSql());
    insert_ = SqlCreator->SplitRow(SqlCreator->GetInsertSql());
    PrepareColumns();
    // The statements hold literals, no parameters.
    DataSet->ParamCheck = false;
}

void TSimpleUpsertExecutor::SetValue(std::int64_t, std::size_t column, std::string_view text) {
    bool whole = false;
    std::string literal = Converter.Literal(column, std::string(text), whole);
    update_.Fill(column, literal, whole);
    insert_.Fill(column, std::move(literal), whole);
}

void TSimpleUpsertExecutor::ResetRow() {
    update_.Reset();
    insert_.Reset();
}

void TSimpleUpsertExecutor::ExecuteRow(std::int64_t row) {
    LastRow = row;
    CheckRunTransaction();
    try {
        DataSet->SetSQL(update_.Text());
        DataSet->Execute();
        if (DataSet->RowsAffected() == 0) {
            DataSet->SetSQL(insert_.Text());
            DataSet->Execute();
        }
    } catch (const std::exception& e) {
        // Reset before either raise, so a caller that carries on after a failed row starts the
        // next one without old literals.
        ResetRow();
        RaiseIfRunEnds(e);
        throw Exception(StatementError(DataSet->SQL(), e.what()));
    }
    ResetRow();
}

}  // namespace qm
