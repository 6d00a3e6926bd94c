/*
 * Keeps the description of one destination table and fills its date formats, numeric fields and
 * field types from sample rows. SetDBType chooses the parser that the three sample readers use, so
 * it belongs before them. Each reader matches written fields to sample columns, has CheckColumn
 * refuse positions past the first row's width, and stores its findings in the public lists. The
 * load reader replaces only "auto detect" entries, while the other two rebuild their results,
 * sharing TextDateFormat to decide what counts as a date.
 */
#include "database/UTableStruct.h"

#include "database/UDataTypeUtil.h"
#include "database/UDateFormatParserFactory.h"
#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// The message of a written field that lies beyond the sample's columns.
std::string BeyondColumns(const char* operation, const std::string& field, std::ptrdiff_t position,
                          std::size_t count) {
    return std::string("TTableStruct.") + operation + ", FieldName: " + field +
           " FieldIndex: " + std::to_string(position) + " > " +
           " Source Column Count: " + std::to_string(count) + " - 1";
}

void CheckColumn(const char* operation, const std::string& field, std::ptrdiff_t position, std::size_t count,
                 bool withCountLine) {
    // Positions count from 0: with 3 columns, position 2 passes and 3 throws. The cast keeps the
    // comparison signed, so a count of 0 gives -1 and position 0 throws instead of wrapping round
    // to a huge limit.
    if (position <= static_cast<std::ptrdiff_t>(count) - 1) return;
    std::string message = BeyondColumns(operation, field, position, count);
    if (withCountLine)
        message = "Column Count should not > " + std::to_string(count) + "\r\n" + " " + message;
    throw Exception(message);
}

}  // namespace

// The kind starts as empty text with the base parser, so SetDBType("") on a new object returns at
// once.
TTableStruct::TTableStruct(const TFormatSettings& settings)
    : settings_(settings), dateFormatParser_(std::make_unique<TDateFormatParser>(settings)) {}

TTableStruct::~TTableStruct() = default;

void TTableStruct::Clear() {
    Schema.clear();
    TableName.clear();
    WriteMode = "Replace";
    UpdateKey.clear();
    AllFieldNames.Clear();
    FieldDBTypes.Clear();
    FieldTypes.clear();
    DateFormats.Clear();
    NullIfValues.Clear();
    NumericFields.Clear();
    FieldNames.Clear();
}

void TTableStruct::SetDBType(const std::string& kind) {
    if (kind == dbType_) return;
    // The new parser is made and set up before either member changes, so an exception here leaves
    // the old kind and its parser together.
    std::unique_ptr<TDateFormatParser> parser = CreateDateFormatParser(kind);
    parser->SetFormatSettings(settings_);
    dbType_ = kind;
    dateFormatParser_ = std::move(parser);
}

void TTableStruct::SetFieldNames(const TStringList& names) {
    FieldNames.Assign(names);
}

TStringList TTableStruct::GetFieldTypeList() const {
    TStringList list;
    for (const std::string& field : FieldNames) {
        const auto it = FieldTypes.find(field);
        // FieldTypes must hold every written field under its exact spelling, which
        // ReadSourceSampleForFieldTypes provides.
        if (it == FieldTypes.end()) throw Exception("Item not found");
        list.Add(field + "=" + FieldTypeName(it->second));
    }
    return list;
}

bool TTableStruct::IsDateTimeField(const std::string& name) const {
    const auto it = FieldTypes.find(name);
    if (it == FieldTypes.end()) throw Exception("Item not found");
    return UDBUtil::IsDateTimeFieldType(it->second);
}

bool TTableStruct::HasAutoDetectDateFormat() const {
    for (std::size_t i = 0; i < DateFormats.Count(); ++i)
        if (UUtf8::SameTextAscii(DateFormats.ValueFromIndex(i), "auto detect")) return true;
    return false;
}

void TTableStruct::ReadSourceSample(const TSampleRows& rows) {
    // Without sample rows the "auto detect" entries stay, and HasAutoDetectDateFormat goes on
    // returning true.
    if (DateFormats.Empty() || rows.empty()) return;
    const std::size_t count = rows[0].size();
    for (std::size_t i = 0; i < DateFormats.Count(); ++i) {
        if (!UUtf8::SameTextAscii(DateFormats.ValueFromIndex(i), "auto detect")) continue;
        const std::string field = DateFormats.Names(i);
        const std::ptrdiff_t position = FieldNames.IndexOf(field);
        CheckColumn("ReadSourceSample", field, position, count, false);
        // The result takes the marker's place, so a later call detects only for entries that still
        // hold "auto detect".
        DateFormats.SetValueFromIndex(i, dateFormatParser_->DetectColumnDBFormat(rows, position));
    }
}

std::string TTableStruct::TextDateFormat(const TSampleRows& rows, std::ptrdiff_t column) {
    std::string format = dateFormatParser_->DetectColumnFormat(rows, column);
    const std::string upper = UUtf8::AsciiUpper(format);
    // A column of six digits such as 202401 could be a month or a plain number. Refusing those two
    // masks lets the callers go on to their numeric tests.
    if (upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || format == "yyyymm" ||
        format == "yymmdd")
        return {};
    return format;
}

void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& rows) {
    if (rows.empty()) return;
    // Cleared only after the check for rows, so an empty sample leaves the earlier results
    // standing.
    DateFormats.Clear();
    NumericFields.Clear();
    const std::size_t count = rows[0].size();
    for (const std::string& field : FieldNames) {
        const std::ptrdiff_t position = FieldNames.IndexOf(field);
        CheckColumn("ReadSourceSampleForToFile", field, position, count, true);
        // Dates are tried before numbers: a column with a date format never reaches the numeric
        // test, and one that fits neither goes into neither list.
        const std::string format = TextDateFormat(rows, position);
        if (!format.empty())
            DateFormats.SetValue(field, dateFormatParser_->TranslateFormat(format));
        else if (UDataTypeUtil::IsNumericColumn(rows, position))
            NumericFields.Add(field);
    }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& rows) {
    FieldTypes.clear();
    // Every field starts as a string, so each has a type even when there are no rows or no test
    // below matches.
    for (const std::string& field : FieldNames) FieldTypes[field] = ftString;
    if (rows.empty()) return;
    const std::size_t count = rows[0].size();
    for (std::size_t i = 0; i < FieldNames.Count(); ++i) {
        const std::string& field = FieldNames[i];
        const auto position = static_cast<std::ptrdiff_t>(i);
        CheckColumn("ReadSourceSampleForFieldTypes", field, position, count, true);
        TFieldType& type = FieldTypes[field];
        // The first matching test decides, so whole numbers become ftInteger before the float test
        // is asked. Fields with the same name share one entry, where a later column's match
        // replaces the earlier one.
        if (UDataTypeUtil::IsLongTextColumn(rows, position)) {
            type = ftMemo;
        } else if (const std::string format = TextDateFormat(rows, position); !format.empty()) {
            // A fraction in the mask ("ff", or "FF6" in Oracle's capitals) needs a timestamp.
            const std::string mask = dateFormatParser_->TranslateFormat(format);
            type = UUtf8::AsciiLower(mask).find("ff") != std::string::npos ? ftTimeStamp : ftDateTime;
        } else if (UDataTypeUtil::IsIntegerColumn(rows, position)) {
            type = ftInteger;
        } else if (UDataTypeUtil::IsFloatColumn(rows, position, settings_)) {
            type = ftFloat;
        }
    }
}

}  // namespace qm
