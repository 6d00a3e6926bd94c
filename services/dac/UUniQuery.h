#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UStringList.h"
#include "services/dac/UDacProvider.h"
#include "services/dac/UDataSet.h"
#include "services/dac/UUniConnection.h"

namespace qm {

// One named parameter: a value per row of the parameter array (one row
// unless the array was made longer) and the declared type of its NULLs. A row's
// value is made when it is first set: a long array that a short load fills takes
// the room of the rows it has.
class TUniParam {
public:
    explicit TUniParam(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    TFieldType DataType = ftUnknown;

    // Raise "Parameter value index out of range" past the value count.
    const TValue& Value(std::size_t row = 0) const {
        if (row >= count_) OutOfRange(row);
        return row < values_.size() ? values_[row] : NullValue();
    }
    void SetValue(TValue value) { SetValue(0, std::move(value)); }
    void SetValue(std::size_t row, TValue value) { Slot(row) = std::move(value); }
    // The row's value to fill in place (see TValue::SetText).
    TValue& Slot(std::size_t row) {
        if (row >= values_.size()) Make(row);
        Unview(row);
        return values_[row];
    }
    // Rows whose value has been made: those past it are NULL.
    std::size_t MadeCount() const { return values_.size(); }
    // The row's value becomes a text bound where it lies, not copied (a cell of many MiB is
    // not held twice): its bytes must stay until the row's value is set again. Value gives an
    // empty text for it: read it with Text.
    void SetTextView(std::size_t row, std::string_view text);
    bool IsView(std::size_t row) const { return row < views_.size() && views_[row].Data; }
    // The text of the row's Text value, a view's included.
    std::string_view Text(std::size_t row) const {
        return IsView(row) ? std::string_view(views_[row].Data, views_[row].Size) : Value(row).AsText();
    }
    bool IsNull(std::size_t row = 0) const { return Value(row).IsNull(); }
    // Every value NULL, the data type unset.
    void Clear();

private:
    friend class TUniParams;
    struct TView {
        const char* Data = nullptr;  // null: the row's value holds its text
        std::size_t Size = 0;
    };
    [[noreturn]] static void OutOfRange(std::size_t row);
    static const TValue& NullValue();
    // Values up to the row, and some rows past it; raises past the count.
    void Make(std::size_t row);
    // The array's length; fewer values when the last rows were never set.
    void SetCount(std::size_t count);
    void Unview(std::size_t row) {
        if (row < views_.size()) views_[row] = TView();
    }
    std::string name_;
    std::size_t count_ = 1;
    std::vector<TValue> values_;
    std::vector<TView> views_;  // by row; empty until a view is bound
};

// The parameters of a query, found by name in its SQL text.
class TUniParams : public TDacParamSource {
public:
    std::size_t Count() const override { return items_.size(); }
    TUniParam& operator[](std::size_t i) {
        if (i >= items_.size()) OutOfRange(i);
        return *items_[i];
    }
    TUniParam* FindParam(std::string_view name);
    // Raises "Parameter '<name>' not found".
    TUniParam& ParamByName(std::string_view name);

    // Length of every parameter's value array (array binding); at least 1.
    std::size_t ValueCount() const { return valueCount_; }
    void SetValueCount(std::size_t count);

    TFieldType DataType(std::size_t param) const override { return items_[param]->DataType; }
    const TValue& Value(std::size_t param, std::size_t row) const override {
        return items_[param]->Value(row);
    }
    std::string_view Text(std::size_t param, std::size_t row) const override {
        return items_[param]->Text(row);
    }

private:
    friend class TUniQuery;
    [[noreturn]] static void OutOfRange(std::size_t i);
    // New parameter list; parameters whose name stays keep type and values.
    void Rebuild(const std::vector<std::string>& names);
    std::vector<std::string> Names() const;

    std::vector<std::unique_ptr<TUniParam>> items_;
    std::size_t valueCount_ = 1;
};

// The record count of an open query failed (the query itself ran).
class ERecordCountError : public Exception {
public:
    using Exception::Exception;
};

// A statement with named ":name" parameters on a connection: runs once or
// for an array of parameter rows, and reads the rows of a result set.
//
// An Editable query whose text reads one table (UDacSqlText::SingleTableSelect)
// of which the database knows a key fetches that key as hidden leading
// fields and writes edited rows back with bound UPDATE, INSERT and DELETE
// statements; any other result is read-only.
class TUniQuery : public TDataSet, private TConnectionClient {
public:
    explicit TUniQuery(TUniConnection* connection = nullptr);
    ~TUniQuery() override;

    void SetConnection(TUniConnection* connection);
    TUniConnection* Connection() const { return connection_; }

    // Setting other text unprepares the query and rebuilds the parameters.
    void SetSQL(std::string sql);
    const std::string& SQL() const { return sql_; }

    int FetchRows = 25;          // rows per round trip while reading
    bool QueryRecCount = false;  // RecordCount asks the database for the total
    bool TrimFixedChar = true;   // drop the trailing blanks of fixed-width text
    bool ParamCheck = true;      // off: ":name" is no parameter, the text runs as it stands
    // Provider options of the query ("FetchAll"); kept for callers, read by no
    // provider: rows are always fetched as they are read.
    TStringList SpecificOptions;
    // Set before the query is prepared.
    bool Editable = false;

    TUniParams& Params() {
        if (paramsChecked_ != ParamCheck) RebuildParams();
        return params_;
    }
    TUniParam& ParamByName(std::string_view name) { return Params().ParamByName(name); }

    // Keeps the statement prepared until the text, the connection or
    // ParamCheck changes, or until Unprepare.
    void Prepare();
    void Unprepare();
    bool Prepared() const { return statement_ != nullptr; }

    // Runs with the first row of the parameter values; a result set opens
    // the query on its first row.
    void Execute() { Execute(1); }
    // Array binding: runs for parameter rows 0..iters-1, all or nothing.
    // Raises when iters exceeds the value count; 0 runs nothing.
    void Execute(std::size_t iters);
    void Open() { Execute(1); }
    void Close();
    // Whether the last execution gave a result set.
    bool IsQuery() const { return Active(); }
    std::int64_t RowsAffected() const { return rowsAffected_; }
    // The rows of the open result: counted by the database when
    // QueryRecCount, else all rows read (a UniDirectional query counts the
    // rows read so far). A failure of the database's count raises
    // ERecordCountError.
    std::int64_t RecordCount();

    bool CanModify() const override { return edit_ != nullptr; }
    bool ConnectionBusy() const override { return connection_ && connection_->Busy(); }
    // The table rows are written to, as the text names it; empty when read-only.
    std::string UpdateTable() const { return edit_ ? edit_->Table : std::string(); }

protected:
    void StartUpdates() override;
    void ApplyRecord(TUpdateKind kind, const std::vector<TValue>& original,
                     const std::vector<TValue>& row) override;
    void EndUpdates(bool success) override;
    void RecordApplied(TUpdateKind kind, std::vector<TValue>& row) override;

private:
    struct TEditPlan {
        std::string Sql;    // the text with the key columns in front
        std::string Table;  // [schema.]table as written
        TDacTableKey Key;
        std::size_t KeyCount = 0;  // hidden leading fields
    };
    void PrepareStatement(bool editing);
    std::unique_ptr<TEditPlan> PlanEditing(TDacSession& session) const;
    void MarkFields();
    // The value's parameter, named p<n>; returns ":p<n>".
    static std::string Bind(TDacTextParams& params, std::vector<std::string>& names, const TValue& value);
    std::string KeyCondition(const std::vector<TValue>& row, TDacTextParams& params,
                             std::vector<std::string>& names) const;

    bool FetchRow(std::vector<TValue>& row) override;
    void AdjustValue(const TField& field, TValue& value) override;
    void ConnectionClosing(bool destroyed) override;
    TUniConnection& RequireConnection() const;
    std::int64_t CountRows();
    void RebuildParams();

    TUniConnection* connection_ = nullptr;
    std::string sql_;
    bool paramsChecked_ = true;  // ParamCheck when the parameters were built
    TUniParams params_;
    std::unique_ptr<TDacStatement> statement_;
    std::int64_t rowsAffected_ = 0;
    std::optional<std::int64_t> counted_;
    std::unique_ptr<TEditPlan> edit_;
    bool ownTransaction_ = false;
};

}  // namespace qm
