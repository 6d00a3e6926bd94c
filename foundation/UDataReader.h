#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/UObject.h"

namespace qm {

// Every source of rows. Columns are 0-based, rows 1-based.
// Reading protocol (the record loop's): Open; GetRowCount; when it is above 0,
// GotoIndex(1); while HasNext: read the columns (GetFieldCount, FilteredValue
// or GetFieldText), then Next; finally Close. GetFieldName works after Open
// or OpenFirst.
class TDataReader : public TObject {
    QM_CLASS(TDataReader)
public:
    virtual std::int64_t GetRowIndex() { return RowIndex; }
    // " Row " and RowIndex; it goes into the record loop's error messages.
    virtual std::string GetPositionText();
    // GetPositionText appended to out: asked for every row read ahead.
    virtual void AppendPositionText(std::string& out) { out += GetPositionText(); }
    virtual bool HasHeader() { return Header; }
    // "DataReader class ", the class name, CR LF, " Desc: ", the source description.
    virtual std::string Describe();
    // Opens the source with row 1 current.
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void OpenAll() { Open(); }
    // Opens for reading at most rowCount rows (column names and sample rows).
    virtual void OpenFirst(std::int64_t rowCount);
    virtual void GotoIndex(std::int64_t rowIndex) = 0;
    // True while the current row exists.
    virtual bool HasNext() = 0;
    // The next row becomes current; RowIndex rises by one.
    virtual void Next() = 0;
    virtual std::string GetFieldName(int column) = 0;
    // The raw text of the column in the current row.
    virtual std::string GetFieldText(int column) = 0;
    // The column's value in the current row is NULL, not an empty text. Asked only of a
    // value whose text is empty; a source without NULLs answers false.
    virtual bool IsNullValue(int /*column*/) { return false; }
    // The value to write for the column; the base gives GetFieldText.
    virtual std::string FilteredValue(int column) { return GetFieldText(column); }
    // FilteredValue into a string the caller keeps, which can spare an allocation.
    virtual void FilteredValueInto(int column, std::string& value) { value = FilteredValue(column); }
    // FilteredValue as a view, valid until the reader moves on or scratch
    // changes: a reader that holds the text gives it without a copy.
    virtual std::string_view FilteredValueView(int column, std::string& scratch) {
        FilteredValueInto(column, scratch);
        return scratch;
    }
    // FilteredValueView that also tells whether the view's bytes stay where they are until the
    // reader is closed or opened again (a long text of a document the reader holds whole):
    // then a writer may keep the view rather than a copy until the source closes.
    virtual std::string_view LastingValueView(int column, std::string& scratch, bool& lasts) {
        lasts = false;
        return FilteredValueView(column, scratch);
    }
    // FilteredValue appended to out; scratch as for FilteredValueView. A
    // reader that formats its values writes them there without a string each.
    virtual void AppendFilteredValue(int column, std::string& out, std::string& scratch) {
        out += FilteredValueView(column, scratch);
    }
    // For formatting on another thread: appends either AppendFilteredValue's
    // text (false) or a raw form of the value (true) that RawFormat's function
    // turns into that text later. The function reads the raw bytes alone, so
    // it may run while the reader moves on.
    using TRawFormat = void (*)(std::string_view raw, std::string& out);
    virtual bool AppendRawValue(int column, std::string& out, std::string& scratch) {
        AppendFilteredValue(column, out, scratch);
        return false;
    }
    virtual TRawFormat RawFormat() { return nullptr; }
    // A number the source holds as a number, offered beside its text to a destination column of a
    // number type, so that it need not be formatted and read back. Its text (the bad file, the
    // retry of a failed batch) is Text's: the very text FilteredValue gives for the cell.
    // A date is offered the same way to a date column: its text is "yyyy-mm-dd" (Date) or
    // "yyyy-mm-dd hh:mm:ss" (DateTime), Value the source's own count of days.
    enum class TTypedKind : unsigned char { Number, Date, DateTime };
    struct TTypedNumber {
        double Value = 0;
        TTypedKind Kind = TTypedKind::Number;
        TRawFormat Format = nullptr;  // with Raw, gives the text
        std::string_view Raw;         // valid as FilteredValueView's view
        void AppendText(std::string& out) const { Format(Raw, out); }
    };
    // True with the column's value of the current row as a number, where the source holds one
    // whose text reads back as exactly that number with '.' as the decimal separator, or as a
    // date whose text has one of the two forms above; false otherwise (a text, a date of another
    // form, a value that failed to read): the caller then takes the text.
    virtual bool TypedNumber(int column, TTypedNumber& out) {
        (void)column, (void)out;
        return false;
    }
    // Whether a raw form of AppendRawValue holds such a number or date, and which (Value and Kind).
    using TRawNumber = bool (*)(std::string_view raw, TTypedNumber& value);
    virtual TRawNumber RawNumber() { return nullptr; }
    // The texts of values 0 .. count - 1 of the current row, as
    // AppendFilteredValue gives them, appended to out at once with their
    // places in it; false, with nothing appended, where the reader has no such
    // road for this row: the caller then asks value by value.
    struct TTextSpan {
        std::uint32_t Offset;
        std::uint32_t Size;
    };
    virtual bool AppendRowTexts(int count, std::string& out, TTextSpan* spans) {
        (void)count, (void)out, (void)spans;
        return false;
    }
    // -1 when not known.
    virtual std::int64_t GetRowCount() = 0;
    virtual int GetFieldCount() = 0;
    virtual bool IsRowCountUnknown() { return false; }
    // FilteredValue only reads and gives GetFieldText's text, so that rows can
    // be read on another thread ahead of the record loop (TReadAheadDataReader).
    virtual bool CanReadAhead() { return true; }
    // "From File: ", "From Table: " or "From Query: " and the source.
    virtual std::string GetSourceDescription() = 0;
    // Where the rejected rows of this source go by default.
    virtual std::string GetBadFileName() = 0;

    void SetHasHeader(bool header) { Header = header; }

    bool Header = false;        // the first row holds column names
    std::int64_t RowIndex = 0;  // maintained by the readers
};

}  // namespace qm
