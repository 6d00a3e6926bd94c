/*
 * Runs SQL text with named parameters over a connection's session and serves the result through
 * the dataset base class. Setting the text rebuilds the parameter list; Execute closes the old
 * cursor, prepares if needed, then opens a cursor or records the affected rows. A prepared
 * statement is reused until the text, the connection or ParamCheck changes, and Unprepare closes
 * the cursor before dropping it.
 */
#include "platform/dac/UUniQuery.h"

#include "foundation/Exception.h"
#include "platform/dac/UDacSqlText.h"

namespace qm {

// ---- TUniParam ----

void TUniParam::OutOfRange(std::size_t row) {
    throw Exception("Parameter value index out of range: " + std::to_string(row));
}

// Values are reset in place, so the parameter keeps the same number of rows as the others in its
// list.
void TUniParam::Clear() {
    for (TValue& v : values_) v = TValue();
    DataType = ftUnknown;
}

// ---- TUniParams ----

TUniParam& TUniParams::operator[](std::size_t i) {
    if (i >= items_.size()) throw Exception("Parameter index out of range: " + std::to_string(i));
    return *items_[i];
}

TUniParam* TUniParams::FindParam(std::string_view name) {
    for (auto& p : items_)
        if (SameText(p->Name(), name)) return p.get();
    return nullptr;
}

TUniParam& TUniParams::ParamByName(std::string_view name) {
    if (TUniParam* p = FindParam(name)) return *p;
    throw Exception("Parameter '" + std::string(name) + "' not found");
}

void TUniParams::SetValueCount(std::size_t count) {
    // At least one row remains: a count of 0 becomes 1. Rows below the new count keep their
    // values.
    valueCount_ = std::max<std::size_t>(count, 1);
    for (auto& p : items_) p->values_.resize(valueCount_);
}

void TUniParams::Rebuild(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<TUniParam>> items;
    for (const std::string& name : names) {
        std::unique_ptr<TUniParam> kept;
        // Taking a parameter leaves a null in items_, hence the test of old before its name is
        // read. A parameter whose name survives a change of SQL keeps its type and values.
        for (auto& old : items_)
            if (old && SameText(old->Name(), name)) kept = std::move(old);
        if (!kept) kept = std::make_unique<TUniParam>(name);
        kept->values_.resize(valueCount_);
        items.push_back(std::move(kept));
    }
    items_ = std::move(items);
}

std::vector<std::string> TUniParams::Names() const {
    std::vector<std::string> names;
    for (const auto& p : items_) names.push_back(p->Name());
    return names;
}

// ---- TUniQuery ----

TUniQuery::TUniQuery(TUniConnection* connection) {
    SetConnection(connection);
}

TUniQuery::~TUniQuery() {
    // The statement is released while the query is still attached to its connection.
    Unprepare();
    if (connection_) connection_->RemoveClient(this);
}

void TUniQuery::SetConnection(TUniConnection* connection) {
    if (connection == connection_) return;
    Unprepare();
    if (connection_) connection_->RemoveClient(this);
    connection_ = connection;
    if (connection_) connection_->AddClient(this);
}

void TUniQuery::SetSQL(std::string sql) {
    if (sql == sql_) return;
    Unprepare();
    sql_ = std::move(sql);
    RebuildParams();
}

void TUniQuery::RebuildParams() {
    params_.Rebuild(ParamCheck ? UDacSqlText::ParamNames(sql_) : std::vector<std::string>());
    paramsChecked_ = ParamCheck;
}

TUniParams& TUniQuery::Params() {
    // ParamCheck may have changed since the list was built, so the list is brought up to date on
    // access.
    if (paramsChecked_ != ParamCheck) RebuildParams();
    return params_;
}

TUniConnection& TUniQuery::RequireConnection() const {
    if (!connection_) throw Exception("Connection is not defined");
    return *connection_;
}

void TUniQuery::Prepare() {
    if (statement_ && paramsChecked_ == ParamCheck) return;
    Unprepare();
    statement_ = RequireConnection().Session().Prepare(sql_, Params().Names());
}

void TUniQuery::Unprepare() {
    Close();
    statement_.reset();
}

void TUniQuery::Execute(std::size_t iters) {
    // Tested before Close(), so a refused call leaves an open cursor and the last affected-row
    // count alone.
    if (iters > params_.ValueCount())
        throw Exception("Cannot execute " + std::to_string(iters) + " rows: the parameters hold " +
                        std::to_string(params_.ValueCount()));
    Close();
    rowsAffected_ = 0;
    if (iters == 0) return;
    Prepare();
    statement_->SetFetchRows(FetchRows);
    statement_->Execute(params_, iters);
    if (statement_->HasResultSet()) {
        OpenCursor(statement_->Columns());
    } else {
        rowsAffected_ = statement_->RowsAffected();
    }
}

void TUniQuery::Close() {
    if (statement_ && Active()) statement_->CloseCursor();
    CloseCursor();
    counted_.reset();
}

std::int64_t TUniQuery::RecordCount() {
    if (!Active()) return 0;
    if (QueryRecCount) {
        // Counted once per open cursor; Close() drops the number, so the next execution counts
        // anew.
        if (!counted_) counted_ = CountRows();
        return *counted_;
    }
    FetchAll();
    return RowsRead();
}

std::int64_t TUniQuery::CountRows() {
    // The line breaks keep a trailing "--" comment from swallowing the bracket.
    std::unique_ptr<TDacStatement> count =
        RequireConnection().Session().Prepare("select count(*) from (\n" + sql_ + "\n)", params_.Names());
    count->Execute(params_, 1);
    std::vector<TValue> row;
    if (!count->Fetch(row) || row.empty()) return 0;
    TField f("count", ftLargeint);
    f.Value = row[0];
    return f.AsInteger();
}

bool TUniQuery::FetchRow(std::vector<TValue>& row) {
    return statement_ && statement_->Fetch(row);
}

void TUniQuery::AdjustValue(const TField& field, TValue& value) {
    if (!TrimFixedChar || value.Kind() != TValueKind::Text) return;
    if (field.DataType != ftFixedChar && field.DataType != ftFixedWideChar) return;
    std::string text = value.AsText();
    const std::size_t end = text.find_last_not_of(' ');
    // For "ab  " the last non-blank is at 1 and the text is cut from 2, giving "ab"; a text of
    // blanks alone becomes empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
    value = TValue::Text(std::move(text));
}

void TUniQuery::ConnectionClosing(bool destroyed) {
    Unprepare();
    // A destroyed connection must be forgotten here, or the destructor would call RemoveClient on
    // it. After a mere close the query stays attached and can prepare again.
    if (destroyed) connection_ = nullptr;
}

}  // namespace qm
