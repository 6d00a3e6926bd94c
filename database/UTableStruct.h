#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/UDateFormatParser.h"
#include "foundation/UFieldType.h"
#include "foundation/UFormatSettings.h"
#include "foundation/UStringList.h"

namespace qm {

// One destination table as the writers and the SQL text see it: its database
// kind, names, write mode and key, the written fields in order, and per field
// its type, database type text, date format and NULL-if text. It owns the
// date-format parser of its kind and guesses formats and types from the
// first rows of a source.
class TTableStruct {
public:
    explicit TTableStruct(const TFormatSettings& settings = FormatSettings());
    virtual ~TTableStruct();

    TStringList DateFormats;    // field = date format; "auto detect" asks for detection
    TStringList NullIfValues;   // field = the text that stands for NULL
    TStringList NumericFields;  // fields whose sample values all read as numbers
    TStringList AllFieldNames;  // every column of the table, in table order
    TStringList FieldDBTypes;   // field = database type text
    std::unordered_map<std::string, TFieldType> FieldTypes;  // exact, case-sensitive names
    TStringList FieldNames;                                  // the written fields, in the order values arrive
    std::string Schema;
    std::string TableName;
    std::string WriteMode;  // "Append", "Replace", "Update", "Upsert"; empty reads as "Replace"
    std::string UpdateKey;  // the key column of "Update" and "Upsert"

    const std::string& DBType() const { return dbType_; }
    TDateFormatParser& DateFormatParser() { return *dateFormatParser_; }

    // Empties names, write settings and lists; the kind and its parser stay.
    void Clear();
    // A new kind gets its own parser (the base parser for ""); the same kind
    // text keeps the parser it has.
    void SetDBType(const std::string& kind);
    void SetFieldNames(const TStringList& names);
    // field = type name ("ftString", ...) for every written field.
    TStringList GetFieldTypeList() const;
    // Raises "Item not found" for a field without a type.
    bool IsDateTimeField(const std::string& name) const;
    bool HasAutoDetectDateFormat() const;

    // Sample rows hold a source's first rows, values by column position.
    // Fills the "auto detect" date formats of a load with detected database formats.
    void ReadSourceSample(const TSampleRows& rows);
    // Date formats and numeric fields for writing files.
    void ReadSourceSampleForToFile(const TSampleRows& rows);
    // Field types for a new table.
    void ReadSourceSampleForFieldTypes(const TSampleRows& rows);

private:
    // The generic format of a column when it is a date written as text
    // (detected, neither a spreadsheet serial nor "yyyymm" / "yymmdd"); empty otherwise.
    std::string TextDateFormat(const TSampleRows& rows, std::ptrdiff_t column);

    TFormatSettings settings_;
    std::string dbType_;
    std::unique_ptr<TDateFormatParser> dateFormatParser_;
};

}  // namespace qm
