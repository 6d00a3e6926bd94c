/*
 * Runs SQL with named parameters on a connection and, for an editable single-table select, writes
 * changed rows back. SetSQL derives the parameters from the text, Prepare builds the statement,
 * and Execute binds the parameter rows and either opens a cursor or notes the affected rows. When
 * an edit plan exists, the statement carries the key as hidden leading fields, and the update
 * methods use those fields to find a row again. Unprepare drops the statement and the plan
 * together, and runs when the text or the connection changes.
 */
#include "services/dac/UUniQuery.h"

#include "foundation/Exception.h"
#include "foundation/UStringUtil.h"
#include "services/dac/UDacSqlText.h"
#include "services/dac/UDacStatementCounts.h"

namespace qm {

namespace {

std::unique_ptr<TDacStatement> PrepareNoted(TDacSession& session, const std::string& sql,
                                            const std::vector<std::string>& names) {
    // Noted before the call, so a statement that fails to prepare is noted too.
    NoteDacStatement(sql);
    return session.Prepare(sql, names);
}

}  // namespace

// ---- TUniParam ----

void TUniParam::OutOfRange(std::size_t row) {
    throw Exception("Parameter value index out of range: " + std::to_string(row));
}

const TValue& TUniParam::NullValue() {
    static const TValue null;
    return null;
}

// With a count of 1000, setting rows 0, 1, 2 and 4 in turn grows the values to 1, 2, 4 and 8; the
// count caps the last doubling at 1000.
void TUniParam::Make(std::size_t row) {
    if (row >= count_) OutOfRange(row);
    // Rows are mostly set in order: room for twice what there is saves a move per row.
    values_.resize(std::min(count_, std::max(row + 1, values_.size() * 2)));
}

// Only ever shortens the arrays: rows gained by a larger count get no value yet and read as NULL.
void TUniParam::SetCount(std::size_t count) {
    count_ = count;
    if (values_.size() > count_) values_.resize(count_);
    if (views_.size() > count_) views_.resize(count_);
}

void TUniParam::Clear() {
    for (TValue& v : values_) v = TValue();
    views_.clear();
    DataType = ftUnknown;
}

void TUniParam::SetTextView(std::size_t row, std::string_view text) {
    // Slot checks the row, makes its value and drops an older view, so the code below can index
    // views_ by row.
    Slot(row) = TValue::Text({});
    // A null pointer in TView means "no view", so such a text stays a plain empty one.
    if (!text.data()) return;
    if (views_.size() < values_.size()) views_.resize(values_.size());
    views_[row] = TView{text.data(), text.size()};
}

// ---- TUniParams ----

void TUniParams::OutOfRange(std::size_t i) {
    throw Exception("Parameter index out of range: " + std::to_string(i));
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
    valueCount_ = std::max<std::size_t>(count, 1);
    for (auto& p : items_) p->SetCount(valueCount_);
}

// Matching parameters are moved out of the old list, which leaves null entries behind; the test of
// old skips them. Names no longer in the text lose their values with the old list.
void TUniParams::Rebuild(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<TUniParam>> items;
    for (const std::string& name : names) {
        std::unique_ptr<TUniParam> kept;
        for (auto& old : items_)
            if (old && SameText(old->Name(), name)) kept = std::move(old);
        if (!kept) kept = std::make_unique<TUniParam>(name);
        kept->SetCount(valueCount_);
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
    // The same text keeps the prepared statement and the parameter values, so setting it again
    // costs nothing.
    if (sql == sql_) return;
    Unprepare();
    sql_ = std::move(sql);
    RebuildParams();
}

void TUniQuery::RebuildParams() {
    params_.Rebuild(ParamCheck ? UDacSqlText::ParamNames(sql_) : std::vector<std::string>());
    paramsChecked_ = ParamCheck;
}

TUniConnection& TUniQuery::RequireConnection() const {
    if (!connection_) throw Exception("Connection is not defined");
    return *connection_;
}

void TUniQuery::Prepare() {
    // A changed ParamCheck makes the parameter list stale, so the statement is prepared again with
    // the names that Params() rebuilds.
    if (statement_ && paramsChecked_ == ParamCheck) return;
    PrepareStatement(Editable);
}

// The plan moves into edit_ only once its extended text has been prepared. If there is no plan or
// that prepare fails, the original text is prepared and edit_ stays null, which is what makes the
// result read-only.
void TUniQuery::PrepareStatement(bool editing) {
    Unprepare();
    TDacSession& session = RequireConnection().Session();
    if (editing) {
        if (std::unique_ptr<TEditPlan> plan = PlanEditing(session)) {
            try {
                statement_ = PrepareNoted(session, plan->Sql, Params().Names());
                edit_ = std::move(plan);
                return;
            } catch (const std::exception&) {
                // The key cannot be read with these rows: they stay read-only.
            }
        }
    }
    statement_ = PrepareNoted(session, sql_, Params().Names());
}

void TUniQuery::Unprepare() {
    Close();
    statement_.reset();
    edit_.reset();
}

// Puts the key in front of the select list. With qualifier EMP and key ID, "select NAME from EMP"
// becomes "select EMP.ID AS QM_KEY_1, NAME from EMP", with the key names quoted. Returns null when
// the text is not a single-table select or no key is known. If RowId is set, ROWID alone serves as
// the key.
std::unique_ptr<TUniQuery::TEditPlan> TUniQuery::PlanEditing(TDacSession& session) const {
    const std::optional<UDacSqlText::TSingleTableSelect> select = UDacSqlText::SingleTableSelect(sql_);
    if (!select) return nullptr;
    std::optional<TDacTableKey> key;
    try {
        key = session.TableKey(select->Schema, select->Table);
    } catch (const std::exception&) {
        return nullptr;  // the dictionary cannot tell: read-only
    }
    if (!key || (key->Key.empty() && !key->RowId)) return nullptr;
    auto plan = std::make_unique<TEditPlan>();
    plan->Table = select->Schema.empty() ? select->Table : select->Schema + "." + select->Table;
    plan->Key = std::move(*key);
    std::string hidden;
    const std::vector<std::string> keyColumns =
        plan->Key.RowId ? std::vector<std::string>{"ROWID"} : plan->Key.Key;
    for (const std::string& column : keyColumns) {
        hidden += select->Qualifier + "." + (plan->Key.RowId ? column : UDacSqlText::QuoteIdent(column)) +
                  " AS " + UDacSqlText::QuoteIdent("QM_KEY_" + std::to_string(++plan->KeyCount)) + ", ";
    }
    std::string list = sql_.substr(select->ListStart, select->ListEnd - select->ListStart);
    // Oracle takes a bare "*" only alone.
    if (UStringUtil::Trim(list) == "*") list = select->Qualifier + ".* ";
    // The hidden columns add no parameters, so the names taken from sql_ also fit this text.
    plan->Sql = sql_.substr(0, select->ListStart) + hidden + list + sql_.substr(select->ListEnd);
    return plan;
}

// Needs the fields that OpenCursor made. The first KeyCount fields are the hidden key; a later one
// can be edited only if its name is a column of the table, so a computed field with a name of its
// own is read-only.
void TUniQuery::MarkFields() {
    if (!edit_) return;
    for (std::size_t i = 0; i < FieldCount(); ++i) {
        TField& f = Fields(i);
        if (i < edit_->KeyCount) {
            f.Visible = false;
            f.ReadOnly = true;
            continue;
        }
        bool column = false;
        for (const std::string& c : edit_->Key.Columns) column = column || SameText(c, f.Name);
        f.ReadOnly = !column;
    }
}

// The number is the count of names so far, giving p0, p1 and on; names and Values must grow
// together, for a value belongs to the name at its position.
std::string TUniQuery::Bind(TDacTextParams& params, std::vector<std::string>& names, const TValue& value) {
    // Appended piece by piece: GCC 12 warns falsely on literal + temporary.
    std::string name(1, 'p');
    name += std::to_string(names.size());
    names.push_back(name);
    params.Values.push_back(value);
    return ":" + name;
}

// Reads the key from the leading values of the row. A NULL part needs IS NULL, as "= NULL" matches
// no row, and it binds nothing: keys 7 and NULL give "A = :p0 AND B IS NULL".
std::string TUniQuery::KeyCondition(const std::vector<TValue>& row, TDacTextParams& params,
                                    std::vector<std::string>& names) const {
    std::string where;
    for (std::size_t i = 0; i < edit_->KeyCount; ++i) {
        const std::string column = edit_->Key.RowId ? "ROWID" : UDacSqlText::QuoteIdent(edit_->Key.Key[i]);
        if (!where.empty()) where += " AND ";
        where += i < row.size() && !row[i].IsNull() ? column + " = " + Bind(params, names, row[i])
                                                     : column + " IS NULL";
    }
    return where;
}

// Remembers whether the transaction was opened here; EndUpdates leaves a caller's transaction open
// for the caller to settle.
void TUniQuery::StartUpdates() {
    TUniConnection& connection = RequireConnection();
    ownTransaction_ = !connection.InTransaction();
    if (ownTransaction_) connection.StartTransaction();
}

void TUniQuery::EndUpdates(bool success) {
    if (!ownTransaction_) return;
    ownTransaction_ = false;
    if (success)
        RequireConnection().Commit();
    else
        RequireConnection().Rollback();
}

void TUniQuery::ApplyRecord(TUpdateKind kind, const std::vector<TValue>& original,
                            const std::vector<TValue>& row) {
    if (!edit_) TDataSet::ApplyRecord(kind, original, row);
    TDacTextParams params;
    std::vector<std::string> names;
    std::string sql;
    // The columns of the table among the fields, by their names in the table.
    auto columnOf = [&](std::size_t i) {
        for (const std::string& c : edit_->Key.Columns)
            if (SameText(c, Fields(i).Name)) return UDacSqlText::QuoteIdent(c);
        return std::string();
    };
    switch (kind) {
        case TUpdateKind::ukModify: {
            std::string sets;
            for (std::size_t i = edit_->KeyCount; i < FieldCount() && i < row.size(); ++i) {
                // Unchanged values stay out of the SET list, so an edit of NAME alone gives "SET
                // NAME = :p0 WHERE ID = :p1".
                if (Fields(i).ReadOnly || (i < original.size() && row[i] == original[i])) continue;
                sets += (sets.empty() ? "" : ", ") + columnOf(i) + " = " + Bind(params, names, row[i]);
            }
            if (sets.empty()) return;
            // The key comes from the original row, since that is how the database still knows it.
            sql = "UPDATE " + edit_->Table + " SET " + sets + " WHERE " + KeyCondition(original, params, names);
            break;
        }
        case TUpdateKind::ukInsert: {
            std::string columns, values;
            for (std::size_t i = edit_->KeyCount; i < FieldCount() && i < row.size(); ++i) {
                // A NULL column is left out, so the database fills in the column's default.
                if (Fields(i).ReadOnly || row[i].IsNull()) continue;
                columns += (columns.empty() ? "" : ", ") + columnOf(i);
                values += (values.empty() ? "" : ", ") + Bind(params, names, row[i]);
            }
            sql = columns.empty() ? "INSERT INTO " + edit_->Table + " DEFAULT VALUES"
                                  : "INSERT INTO " + edit_->Table + " (" + columns + ") VALUES (" + values + ")";
            break;
        }
        case TUpdateKind::ukDelete:
            sql = "DELETE FROM " + edit_->Table + " WHERE " + KeyCondition(original, params, names);
            break;
    }
    std::unique_ptr<TDacStatement> statement = PrepareNoted(RequireConnection().Session(), sql, names);
    statement->Execute(params, 1);
    const std::int64_t found = statement->RowsAffected();
    // An UPDATE or DELETE must hit exactly one row: 0 means that the key no longer finds it, more
    // that the key is not unique.
    if (kind != TUpdateKind::ukInsert && found != 1)
        throw Exception("Update failed. Found " + std::to_string(found) + " records.");
}

// If a visible ID was edited from 5 to 6, the hidden key becomes 6 as well; otherwise the next
// update of this row would still look for 5.
void TUniQuery::RecordApplied(TUpdateKind, std::vector<TValue>& row) {
    if (!edit_ || edit_->Key.RowId) return;
    // A key column the row shows gives the key its new value.
    for (std::size_t k = 0; k < edit_->KeyCount && k < row.size(); ++k)
        for (std::size_t i = edit_->KeyCount; i < FieldCount() && i < row.size(); ++i)
            if (SameText(Fields(i).Name, edit_->Key.Key[k])) row[k] = row[i];
}

void TUniQuery::Execute(std::size_t iters) {
    // Checked before Close, so a count that is too large leaves an open result as it was.
    if (iters > params_.ValueCount())
        throw Exception("Cannot execute " + std::to_string(iters) + " rows: the parameters hold " +
                        std::to_string(params_.ValueCount()));
    Close();
    rowsAffected_ = 0;
    if (iters == 0) return;
    Prepare();
    statement_->SetFetchRows(FetchRows);
    try {
        statement_->Execute(params_, iters);
    } catch (const std::exception&) {
        // Without a plan the text already ran as written, and the error is the caller's. The plain
        // statement made below stays prepared, so later runs are read-only too until Unprepare.
        if (!edit_) throw;
        // The text with its key columns failed: run it as written, read-only.
        PrepareStatement(false);
        statement_->SetFetchRows(FetchRows);
        statement_->Execute(params_, iters);
    }
    if (statement_->HasResultSet()) {
        OpenCursor(statement_->Columns());
        MarkFields();
    } else {
        rowsAffected_ = statement_->RowsAffected();
    }
}

// Ends the result but keeps the statement prepared for another Execute. The cached count belongs
// to the closed result and goes with it.
void TUniQuery::Close() {
    if (statement_ && Active()) statement_->CloseCursor();
    CloseCursor();
    counted_.reset();
}

std::int64_t TUniQuery::RecordCount() {
    if (!Active()) return 0;
    if (QueryRecCount) {
        if (!counted_) counted_ = CountRows();
        return *counted_;
    }
    FetchAll();
    return RowsRead();
}

// Counts through a statement of its own, so the open cursor keeps its place. It binds the first
// row of the current parameter values.
std::int64_t TUniQuery::CountRows() {
    try {
        // The line breaks keep a trailing "--" comment from swallowing the bracket.
        std::unique_ptr<TDacStatement> count =
            PrepareNoted(RequireConnection().Session(), "select count(*) from (\n" + sql_ + "\n)", params_.Names());
        count->Execute(params_, 1);
        std::vector<TValue> row;
        if (!count->Fetch(row) || row.empty()) return 0;
        TField f("count", ftLargeint);
        f.Value = row[0];
        return f.AsInteger();
    } catch (const std::exception& e) {
        throw ERecordCountError(e.what());
    }
}

bool TUniQuery::FetchRow(std::vector<TValue>& row) {
    return statement_ && statement_->Fetch(row);
}

void TUniQuery::AdjustValue(const TField& field, TValue& value) {
    if (!TrimFixedChar || value.Kind() != TValueKind::Text) return;
    if (field.DataType != ftFixedChar && field.DataType != ftFixedWideChar) return;
    std::string text = value.AsText();
    const std::size_t end = text.find_last_not_of(' ');
    // "AB  " becomes "AB"; a value of blanks only becomes an empty text, not NULL.
    text.erase(end == std::string::npos ? 0 : end + 1);
    value = TValue::Text(std::move(text));
}

void TUniQuery::ConnectionClosing(bool destroyed) {
    Unprepare();
    // A destroyed connection must not be called again, not even by the destructor's RemoveClient.
    // One that merely closes is kept, and the query can be prepared on it later.
    if (destroyed) connection_ = nullptr;
}

}  // namespace qm
