#pragma once
#include <cstdint>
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

    bool IsNull() const { return Value.IsNull(); }
    // The field's own text: numbers and dates in the process's format settings.
    std::string AsString() const;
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

// Rows read forward one at a time, or kept for moving back when not
// UniDirectional. The current row's values are in the fields.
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

    std::size_t FieldCount() const { return fields_.size(); }
    TField& Fields(std::size_t i);
    const TField& Fields(std::size_t i) const;
    TField* FindField(std::string_view name);
    // Raises "Field '<name>' not found".
    TField& FieldByName(std::string_view name);

protected:
    // Builds the fields and moves to the first row.
    void OpenCursor(const std::vector<TFieldDef>& defs);
    void CloseCursor();
    // The next row from the source; false at its end.
    virtual bool FetchRow(std::vector<TValue>& row) = 0;
    // Rows read so far (all of them once the end was reached).
    std::int64_t RowsRead() const { return rowsRead_; }
    // Reads the rest of the source into the kept rows (not UniDirectional).
    void FetchAll();
    // Values as they enter a field (a dataset may adjust them).
    virtual void AdjustValue(const TField&, TValue&) {}

private:
    bool ReadNext(std::vector<TValue>& row);
    void Show(const std::vector<TValue>& row);
    // The same, taking the values: a row read only once is not copied.
    void ShowMoved(std::vector<TValue>& row);

    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<std::vector<TValue>> kept_;  // every row read, when not UniDirectional
    std::vector<TValue> scratch_;
    bool active_ = false;
    bool eof_ = true;
    bool exhausted_ = true;
    std::int64_t recNo_ = 0;
    std::int64_t rowsRead_ = 0;
};

}  // namespace qm
