/*
 * Writes rows by binding each column to a parameter of one statement and executing it once per
 * row. SetDataSet comes first, since it makes the dialect that the other methods ask about
 * transactions; BeginWrite then sets up the statement and collects its parameters, and SetValue
 * and ExecuteRow alternate until EndWrite or AbortWrite. uncommitted_ follows the rows that a
 * rollback would lose, and viewsBound_ tells whether a parameter may still point into the caller's
 * text. Inside the writer's own transaction no commit or rollback is made here.
 */
#include "database/UOneByOneExecutor.h"

#include "database/UDBObjectFactory.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UDBUtil.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr std::size_t SqlServerTextLimit = 4000;
constexpr std::int64_t LoggedDateRows = 20;

}  // namespace

void TOneByOneExecutor::SetDataSet(TUniQuery* query) {
    TDBWriteExecutor::SetDataSet(query);
    dbHelper_ = TDBObjectFactory::CreateDBHelper(Connection().ProviderName);
}

void TOneByOneExecutor::ReadUseUnicode() {
    const TStringList& options = Connection().SpecificOptions;
    // A missing option counts as false.
    useUnicode_ = options.IndexOfName("UseUnicode") >= 0 && TextToBooleanDef(options.Values("UseUnicode"));
}

void TOneByOneExecutor::ResetConnectionState() {
    // A transaction left open by earlier work is rolled back, so that its rows are not committed
    // together with this run's.
    if (UseTransaction() && Connection().InTransaction()) Connection().Rollback();
    if (DataSet->Prepared()) DataSet->Unprepare();
}

void TOneByOneExecutor::BeginWrite() {
    dateLog_.clear();
    providerName_ = UUtf8::AsciiLower(Connection().ProviderName);
    RowsPerExecution = dbHelper_->GetCommitCount();
    ReadUseUnicode();
    ResetConnectionState();
    uncommitted_ = 0;
    viewsBound_ = false;
    DataSet->SetSQL(SqlCreator->GetSql());
    try {
        // Statements with LOB parameters stay unprepared.
        if (!SqlCreator->HasLobFields()) DataSet->Prepare();
        // The transaction starts before the first row and is renewed after each interval commit,
        // so ExecuteRow expects to find one open.
        if (UseTransaction()) Connection().StartTransaction();
        PrepareColumns();
        params_.clear();
        // The parameters are looked up by name once and then reached by column index. The pointers
        // belong to the query and hold for the SQL set above.
        for (std::size_t i = 0; i < FieldNames->Count(); ++i)
            params_.push_back(&DataSet->ParamByName(SqlCreator->GetParamName(i)));
    } catch (const std::exception& e) {
        throw Exception(StatementError(DataSet->SQL(), e.what()));
    }
}

void TOneByOneExecutor::SetValue(std::int64_t, std::size_t column, std::string_view text) {
    WithFieldContext("TOneByOneExecutor.SetValue", column, [&] { BindValue(column, text); });
}

void TOneByOneExecutor::SetLastingValue(std::int64_t, std::size_t column, std::string_view text) {
    WithFieldContext("TOneByOneExecutor.SetValue", column, [&] { BindValue(column, text, true); });
}

void TOneByOneExecutor::BindValue(std::size_t column, std::string_view text, bool lasting) {
    TUniParam& param = *params_.at(column);
    const TFieldType type = Converter.FieldType(column);
    param.Clear();
    // A NULL keeps the field's type, so that the provider binds it as one.
    param.DataType = type;
    if (Converter.IsNullText(column, text)) return;
    // The text as it stands: a long one that lasts is bound where it lies.
    const auto bindText = [&] {
        // Shorter texts are copied even when they last; only a view needs the clean-up in
        // DropViews or CopyLastingValues.
        if (lasting && text.size() >= KeptInParamFrom) {
            param.SetTextView(0, text);
            viewsBound_ = true;
        } else {
            param.SetValue(TValue::Text(std::string(text)));
        }
    };
    const bool sqlServer = providerName_ == "sql server";
    if (UDBUtil::IsClobFieldType(type)) {
        // Except on SQL Server, an empty CLOB text is bound as a plain string rather than as a
        // LOB.
        if (text.empty() && !sqlServer) {
            param.DataType = ftString;
        } else if (useUnicode_ && type == ftOraClob) {
            param.DataType = ftWideMemo;
        }
        bindText();
        return;
    }
    if (type == ftVarBytes) {
        param.DataType = ftString;
        bindText();
        return;
    }
    if (UDBUtil::IsBlobFieldType(type)) {
        // The check comes before the encoding and is given the field name.
        UCharsetUtil::CheckEncodable(text, UCharsetUtil::TTextEncoding::Ansi, FieldName(column));
        const std::string bytes = UCharsetUtil::Encode(text, UCharsetUtil::TTextEncoding::Ansi);
        param.SetValue(TValue::Bytes(TBytes(bytes.begin(), bytes.end())));
        return;
    }
    if (Converter.Road(column) == TColumnRoad::Date)
        dateLog_ += FieldName(column) + "=>\"" + UStringUtil::Trim(text) + "\"    ";
    // Columns on a road other than Text are bound as converted values, with the parameter type the
    // converter names.
    if (Converter.Road(column) != TColumnRoad::Text) {
        param.DataType = Converter.ParamType(column);
        param.SetValue(Converter.Value(column, text));
        return;
    }
    param.DataType = useUnicode_ ? ftWideString : ftString;
    // The limit counts characters, not bytes: a text of 4001 characters loses its last one, while
    // one of 4000 goes on to bindText whole.
    if (sqlServer && UUtf8::Length(text) > SqlServerTextLimit) {
        param.SetValue(TValue::Text(std::string(UUtf8::Left(text, SqlServerTextLimit))));
        return;
    }
    bindText();
}

void TOneByOneExecutor::DropViews() {
    if (!viewsBound_) return;
    viewsBound_ = false;
    // Parameters that hold their own copy are left alone; a view is replaced by an empty text, so
    // that no parameter points at bytes the caller may since have released.
    for (TUniParam* param : params_)
        if (param->IsView(0)) param->SetValue(TValue::Text({}));
}

void TOneByOneExecutor::CopyLastingValues() {
    if (!viewsBound_) return;
    viewsBound_ = false;
    // The text is copied into a string of its own before SetValue replaces the view it is read
    // from.
    for (TUniParam* param : params_)
        if (param->IsView(0)) param->SetValue(TValue::Text(std::string(param->Text(0))));
}

void TOneByOneExecutor::Commit() {
    Connection().Commit();
    uncommitted_ = 0;
}

void TOneByOneExecutor::ExecuteRow(std::int64_t row) {
    LastRow = row;
    struct TRan {
        TOneByOneExecutor& executor;
        // Runs on every way out, the throwing ones included, so a failed row leaves no view behind
        // either.
        ~TRan() { executor.DropViews(); }
    } ran{*this};
    // A row is never written outside the transaction it belongs to: the writer's run, or this
    // executor's own, which the database may have ended with an earlier failure.
    CheckRunTransaction();
    if (UseTransaction() && !Connection().InTransaction())
        throw EInOutError("The transaction of the rows since the last commit has ended: no row is written outside it.");
    try {
        // Counted before the execution, so that a failure which ends the run still has its row in
        // the number AbortWrite returns.
        if (UseTransaction()) ++uncommitted_;
        DataSet->Execute();
        // Rows count from 0: with an interval of 50 the commits follow rows 49 and 99. When row 49
        // fails, no commit takes place there and the open rows wait for row 99.
        if (UseTransaction() && (row + 1) % RowsPerExecution == 0) {
            Commit();
            Connection().StartTransaction();
        }
    } catch (const std::exception& e) {
        LogRowDates();
        // The rows since the last commit went with a transaction the database ended.
        if (UseTransaction() && !Connection().InTransaction() && !dynamic_cast<const EAbort*>(&e))
            throw EInOutError(std::string(e.what()) + "\r\nThe database ended the transaction with this error.");
        // This has to come before the count is lowered and the error is wrapped as that of a
        // single row.
        RaiseIfRunEnds(e);
        // The failed row is not in the table; the transaction goes on.
        if (UseTransaction() && uncommitted_ > 0) --uncommitted_;
        throw Exception(StatementError(DataSet->SQL(), e.what()));
    }
    dateLog_.clear();
}

void TOneByOneExecutor::LogRowDates() {
    // Keeps the log short: dates are logged for failing rows up to row 20.
    if (LastRow > LoggedDateRows || dateLog_.empty()) return;
    TLog::Global().Debug("In TUniDBWriter.Write, All Date: " + dateLog_);
    dateLog_.clear();
}

void TOneByOneExecutor::EndWrite() {
    // Commits the rows after the last full interval: of 120 rows with an interval of 50, the final
    // 20.
    if (UseTransaction() && Connection().InTransaction()) Commit();
    if (!SqlCreator->HasLobFields()) DataSet->Unprepare();
    dateLog_.clear();
    DropViews();
}

std::int64_t TOneByOneExecutor::AbortWrite() {
    // Saved before the reset, as it is the result: stopping after 120 good rows with an interval
    // of 50 returns 20. Inside the writer's transaction nothing is counted and the result is 0.
    const std::int64_t dropped = uncommitted_;
    uncommitted_ = 0;
    if (UseTransaction() && Connection().InTransaction()) Connection().Rollback();
    DataSet->Unprepare();
    DropViews();
    return dropped;
}

}  // namespace qm
