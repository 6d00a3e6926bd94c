#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "database/UFlatFileWriter.h"

namespace qm {

// Writes rows as JSON objects, one per row, keyed by the output column names,
// in one of five layouts (JsonFormat): "Array With Name" (an object holding
// one array named ArrayName), "Array Without Name", "MongoDB Export Format"
// and "JSON Lines" (one object per line; also for any other name), and
// "One By One" (objects separated by commas). Lines end with CR LF.
// Every row object is valid JSON: names and texts are escaped, and a value
// goes out bare only when it is a JSON number of a numeric column, a boolean
// of a boolean column, or a whole JSON object or array text.
class TJsonWriter : public TFlatFileWriter {
    QM_CLASS(TJsonWriter)
public:
    TJsonWriter();

    // Opens the file and writes the layout's opening. An empty array name
    // becomes the source's table name, else the file name without extension.
    void BeforeWork() override;
    // The layout's closing; closes the file.
    void AfterWork() override;
    void BeginRow() override;
    // Column positions beyond the output names raise the list's index error.
    void SetValue(int column, std::string_view value) override;
    // null, whatever the column's kind: an empty text stays "".
    void SetNullValue(int column) override;
    void Write() override;
    void InitBySourceTableStruct(TTableStruct& structure) override;
    void SetExportOptions(TTableStruct* structure) override;
    bool NeedReadSourceSample() override { return true; }
    // Date formats and numeric columns of the table structure from the
    // source's first rows.
    void ReadSourceSample(const std::vector<std::vector<std::string>>& rows) override;

    void SetJsonFormat(const std::string& format) { JsonFormat = format; }
    void SetArrayName(const std::string& name) { ArrayName = name; }

    // The value of output column i as JSON: a date of the column's date
    // format as yyyy-mm-ddThh:nn:ss.zzzZ (a value not of that format stays as
    // it is), a float with "." for the decimal separator, then quoted or bare.
    void FormatValue(std::size_t column, std::string_view value, std::string& out);

    // The text as the content of a JSON string: quote, backslash and control
    // characters escaped, bytes that are not UTF-8 as U+FFFD.
    static void EscapeText(std::string& out, std::string_view text);
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    static bool IsJsonNumber(std::string_view text);
    // One whole JSON value (blanks around it allowed), strictly by RFC 8259,
    // nested at most 512 deep.
    static bool IsJsonText(std::string_view text);

    std::string JsonFormat = "Array With Name";
    std::string ArrayName;
    char DecimalSeparator;  // the process's, when the writer is made

private:
    enum class TKind { Text, Number, Boolean };
    struct TColumn {
        std::string key;         // "name":
        std::string dateFormat;  // empty: no date column
        bool floatType = false;
        TKind kind = TKind::Text;
    };
    // The separator and the key of the column's field in the row; the column's index.
    std::size_t BeginField(int column);
    // Per-column facts from the current names, types, formats and numeric list.
    void Prepare();
    // Quoted, bare or null as the column's kind asks.
    void AppendValue(const TColumn& column, std::string_view value, std::string& out) const;

    std::vector<TColumn> columns_;
    bool prepared_ = false;
    bool pretty_ = false;      // one field a line, records separated by commas
    bool oneLine_ = false;     // one record a line
    std::string recordStart_;  // the layout's pieces
    std::string fieldIndent_;
    std::string recordEnd_;
    std::string closing_;
    std::string value_;  // scratch of FormatValue
    int fieldsInRow_ = 0;
    std::int64_t rowsWritten_ = 0;
};

}  // namespace qm
