#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UFieldType.h"
#include "foundation/UValue.h"

namespace qm {

// One column of a result: its description and the value of the current row.
class TField {
public:
    TField(std::string name, TFieldType dataType, std::int64_t size = 0)
        : Name(std::move(name)), DataType(dataType), Size(size) {}

    std::string Name;
    TFieldType DataType;
    std::int64_t Size;  // characters or bytes as the database declares them; 0 when unbounded
    TValue Value;
    // A column the data set needs for itself (a row's key) and nobody shows.
    bool Visible = true;
    // Not written back when the row is edited.
    bool ReadOnly = false;

    bool IsNull() const { return Value.IsNull(); }
    // The field's own text: numbers and dates in the process's format settings.
    std::string AsString() const { return TextOf(Value); }
    // The text AsString gives for another value of this field (another row's).
    std::string TextOf(const TValue& value) const;
    // The same text appended to out.
    void AppendTextOf(const TValue& value, std::string& out) const { AppendText(DataType, value, out); }
    // The text AppendTextOf gives for a field of the type: without the field,
    // for a thread that must not touch it.
    static void AppendText(TFieldType dataType, const TValue& value, std::string& out);
    void AppendString(std::string& out) const { AppendTextOf(Value, out); }
    // Raise "'<text>' is not a valid ..." when the value does not convert.
    std::int64_t AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // Bytes as they are; text as its UTF-8 bytes.
    TBytes AsBytes() const;
};

// ISO texts "yyyy-mm-dd[ hh:nn[:ss[.fff]]]" ("T" may separate date and time).
bool TryParseDateTimeText(std::string_view text, TDateTime& result);
// The same form, shortest: date only at midnight, milliseconds only when set.
std::string DateTimeToIsoText(TDateTime value);

// Description of a result column, as a provider reports it.
struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    std::int64_t Size = 0;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TUpdateKind { ukModify, ukInsert, ukDelete };
// What a failed update does next: raise its error, or stop quietly.
enum class TUpdateAction { uaFail, uaAbort };

// Rows read forward one at a time, or kept for moving back when not
// UniDirectional. The current row's values are in the fields.
//
// A data set that can write rows back (CanModify) is edited through Edit,
// Insert, Delete and Post; with CachedUpdates the posted changes wait for
// ApplyUpdates, else each Post writes its row at once.
class TDataSet {
public:
    TDataSet() = default;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;
    virtual ~TDataSet() = default;

    bool UniDirectional = false;

    bool Active() const { return active_; }
    bool Eof() const { return eof_; }
    // 1-based number of the current row; 0 when there is none.
    std::int64_t RecNo() const { return eof_ && recNo_ == 0 ? 0 : recNo_; }
    void Next();
    void Prior();
    void First();
    // Makes row n (1-based) current, reading forward when it is not read yet;
    // false, and the last row current, when the result has fewer rows.
    bool MoveTo(std::int64_t n);

    // Rows read so far (all of them once AllRead).
    std::int64_t RowsRead() const { return rowsRead_; }
    bool AllRead() const { return exhausted_; }
    // Reads forward until n rows are read or the result ends; true when n are.
    bool ReadTo(std::int64_t n);
    // The values of row n (1-based) as kept, reading forward when needed;
    // the current row in edit or insert state shows the fields' values.
    // Raises past the last row and on a UniDirectional data set.
    const std::vector<TValue>& RowValues(std::int64_t n);

    TDataSetState State() const { return state_; }
    // Whether rows can be written back at all.
    virtual bool CanModify() const { return false; }
    // Its connection is in use by work on another thread: rows are read and written afterwards.
    virtual bool ConnectionBusy() const { return false; }
    // Raise "Cannot modify a read-only dataset" when it cannot.
    void Edit();
    // A new empty row before the current one (Append: after the last).
    void Insert();
    void Append();
    void Delete();
    // Writes the edited row into the kept rows (and, without CachedUpdates,
    // into the database: a failure leaves the data set in its edit state).
    void Post();
    void Cancel();
    // Raises "Dataset not in edit or insert mode" in browse state and
    // "Field '<name>' cannot be modified" for a read-only field.
    void SetFieldValue(std::size_t field, TValue value);

    bool CachedUpdates = false;
    bool UpdatesPending() const { return !pending_.empty(); }
    // Writes every posted change in one transaction (its own unless one is
    // open) and forgets them; a failure rolls that transaction back, keeps
    // them, and goes to OnUpdateError (no handler: raises).
    void ApplyUpdates();
    // Writes the posted changes and forgets them.
    void CommitUpdates();
    // Forgets the posted changes; the rows keep their edited values.
    void CancelUpdates() { pending_.clear(); }
    std::function<void(const std::exception& error, TUpdateKind kind, TUpdateAction& action)> OnUpdateError;

    std::size_t FieldCount() const { return fields_.size(); }
    // Raise "Field index out of range: <i>".
    TField& Fields(std::size_t i) {
        if (i >= fields_.size()) FieldOutOfRange(i);
        return *fields_[i];
    }
    const TField& Fields(std::size_t i) const { return const_cast<TDataSet*>(this)->Fields(i); }
    TField* FindField(std::string_view name);
    // Raises "Field '<name>' not found".
    TField& FieldByName(std::string_view name);

protected:
    // Builds the fields and moves to the first row.
    void OpenCursor(const std::vector<TFieldDef>& defs);
    void CloseCursor();
    // The next row from the source; false at its end.
    virtual bool FetchRow(std::vector<TValue>& row) = 0;
    // Reads the rest of the source into the kept rows (not UniDirectional).
    void FetchAll();
    // Values as they enter a field (a dataset may adjust them).
    virtual void AdjustValue(const TField&, TValue&) {}

    // Writing rows back, inside ApplyUpdates. ApplyRecord raises when the row
    // cannot be written; row is the row's values now (empty for a delete),
    // original those it was read with (empty for an insert).
    virtual void StartUpdates() {}
    virtual void ApplyRecord(TUpdateKind kind, const std::vector<TValue>& original,
                             const std::vector<TValue>& row);
    // success: commit, else roll back.
    virtual void EndUpdates(bool success) { (void)success; }
    // After a successful apply: the kept row may take what the write gave it
    // (a new key).
    virtual void RecordApplied(TUpdateKind, std::vector<TValue>&) {}

private:
    [[noreturn]] static void FieldOutOfRange(std::size_t i);
    bool ReadNext(std::vector<TValue>& row);
    void Show(const std::vector<TValue>& row);
    // The same, taking the values: a row read only once is not copied.
    void ShowMoved(std::vector<TValue>& row);

    struct TPending {
        TUpdateKind Kind;
        std::int64_t Row;              // index into the kept rows; -1 once deleted
        std::vector<TValue> Original;  // the values as read (modify, delete)
    };
    TPending* PendingOf(std::int64_t row);
    void RequireEditing(const char* what) const;
    void ShiftPending(std::int64_t from, std::int64_t by);
    void CheckBrowseMode();
    void InsertAt(std::int64_t index);
    // Applies one change at once (no CachedUpdates).
    void ApplyNow(TUpdateKind kind, const std::vector<TValue>& original, std::vector<TValue>& row);
    const std::vector<TValue>& FieldValues();

    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<TPending> pending_;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<TValue> editOriginal_;  // the row as it was before Edit
    std::vector<TValue> editRow_;       // the fields' values, for RowValues
    std::vector<std::vector<TValue>> kept_;  // every row read, when not UniDirectional
    std::vector<TValue> scratch_;
    bool active_ = false;
    bool eof_ = true;
    bool exhausted_ = true;
    std::int64_t recNo_ = 0;
    std::int64_t rowsRead_ = 0;
};

}  // namespace qm
