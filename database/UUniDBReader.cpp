/*
 * Runs a statement on a connection and hands out its rows one at a time, each value as text, as
 * raw bytes to format later or as a typed number. SetConnection comes first, then Open or
 * OpenFirst, then HasNext, the value methods and Next. Rows arrive in Query whether it ran the
 * statement itself or Script did, and RowIndex supplies the row number for messages and LOB file
 * names. The row count is worked out only when first asked for.
 */
#include "database/UUniDBReader.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "database/UBlobUnloadOptions.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBWriteExecutor.h"
#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/UDataApp.h"
#include "foundation/ULog.h"
#include "foundation/USafeFileStream.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr int InitialFetchRows = 50;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A field name as part of a file name: no "/", no NUL, and no ".." with the
// dots around it.
std::string FileNamePart(const std::string& name) {
    std::string out;
    // Starting with a dot as the previous character makes a leading dot count as a second one:
    // ".a" becomes "_a", "a..b" becomes "a._b", "a." becomes "a._" and an empty name "_".
    char previous = '.';
    for (char c : name) {
        if (c == '/' || c == '\0' || (c == '.' && previous == '.')) c = '_';
        out += c;
        previous = c;
    }
    if (out.empty() || out.back() == '.') out += '_';
    return out;
}

void LogRunError(const std::string& debugPrefix, const std::string& sql, const std::string& message) {
    TLog::Global().Debug(debugPrefix + sql + "\r\n" + message);
    TLog::GetLogger("cmdline").Error("Run sql error: " + sql + "\r\n" + message);
}

}  // namespace

TUniDBReader::TUniDBReader() : Query(std::make_unique<TUniQuery>()), Script(std::make_unique<TUniScript>()) {
    Query->TrimFixedChar = false;
    Query->FetchRows = InitialFetchRows;
    Query->QueryRecCount = true;
    Query->UniDirectional = true;
    Script->DataSet = Query.get();
    // The handler only logs and leaves the error action as it came. It captures this, so the
    // reader must stay at its address while Script can call back.
    Script->OnError = [this](const std::exception& error, const std::string& sql, TErrorAction&) {
        ScriptError(error, sql);
    };
}

TUniDBReader::~TUniDBReader() = default;

// The connection must not be null, since its ProviderName selects the DBHelper. OpenFirst's row
// limit and the row count both need that helper, so this call comes before them.
void TUniDBReader::SetConnection(TUniConnection* connection) {
    Connection = connection;
    Query->SetConnection(connection);
    Script->SetConnection(connection);
    Query->SpecificOptions.SetValue("FetchAll", "False");
    Query->QueryRecCount = true;
    DBHelper = TDBObjectFactory::CreateDBHelper(connection->ProviderName);
}

// Gives each Open a fresh query that keeps the fetch size and count setting of the old one.
// UniDirectional is not carried over; Open sets it afterwards.
void TUniDBReader::RecreateQuery() {
    auto query = std::make_unique<TUniQuery>(Connection);
    query->TrimFixedChar = false;
    query->FetchRows = Query->FetchRows;
    query->QueryRecCount = Query->QueryRecCount;
    query->SpecificOptions.SetValue("FetchAll", "False");
    // The assignment destroys the old query, so Script must be pointed at the new one before it
    // runs again. References to the old query's fields end here too.
    Query = std::move(query);
    Script->DataSet = Query.get();
}

void TUniDBReader::Open() {
    TLog::Global().Debug("TUniDBReader.Open");
    TLog::Global().Debug(Sql);
    if (const auto* blobs = dynamic_cast<const TBlobUnloadOptions*>(LobOptions);
        blobs && blobs->ToSeparateFile)
        blobs->CheckFolderFileCount();
    RecreateQuery();
    const std::string lower = UUtf8::AsciiLower(Sql);
    // An anonymous PL/SQL block needs a scrollable result.
    Query->UniDirectional = !Contains(lower, "declare ");
    // For a pivot statement this makes ComputeRowCount skip the query's own record count and go
    // straight to its count statement.
    Query->QueryRecCount = !Contains(lower, " pivot") && !Contains(lower, " unpivot");
    // Anything that does not start with "select", such as "with ...", goes through Script, whose
    // DataSet is Query, so the readers below find the rows in the same place.
    if (lower.starts_with("select")) {
        Query->SetSQL(Sql);
        ExecuteQuery(Sql);
    } else {
        Script->SetSQL(Sql);
        Script->Execute();
    }
    // Names already set are kept; Close empties them so that the next open reads them from the
    // result.
    if (FieldNames.Empty()) FillFieldNames();
    RowCount = 0;
    // Counting may cost a second statement, so only the text is kept here and GetRowCount does the
    // work on demand.
    uncounted_ = Sql;
    RowIndex = 1;
}

// Runs the query, with one more try when the trimmed message is exactly "Invalid expression". A
// failure is written to both logs and leaves as an Exception that carries only the message text.
void TUniDBReader::ExecuteQuery(const std::string& sql) {
    try {
        Query->Execute();
    } catch (const std::exception& first) {
        const std::string message = first.what();
        if (UStringUtil::Trim(message) == "Invalid expression") {
            try {
                Query->Execute();
                return;
            } catch (const std::exception&) {
                // The first error is the one to report.
            }
        }
        LogRunError("Query Error: ", sql, message);
        throw Exception(message);
    }
}

void TUniDBReader::ScriptError(const std::exception& error, const std::string& sql) {
    LogRunError("Script Error: ", sql, error.what());
}

void TUniDBReader::FillFieldNames() {
    FieldNames.Clear();
    for (std::size_t i = 0; i < Query->FieldCount(); ++i) FieldNames.Add(Query->Fields(i).Name);
}

void TUniDBReader::Close() {
    FieldNames.Clear();
    Query->Close();
    RowCount = 0;
    // With no statement waiting, GetRowCount after Close returns 0 and does not query the
    // database.
    uncounted_.reset();
}

void TUniDBReader::OpenFirst(std::int64_t rowCount) {
    // A user's own query is opened unlimited through Open; only other source kinds get the row
    // limit.
    if (SourceKind == "Query") {
        Open();
        return;
    }
    // Only this open is limited: Sql stays the whole table's statement.
    const std::string sql = DBHelper->LimitRows(Sql, rowCount);
    TLog::Global().Debug("TUniDBReader.OpenFirst");
    TLog::Global().Debug(sql);
    // Unlike Open, this reuses the existing query, so the query is closed before its SQL changes.
    Query->Close();
    Query->UniDirectional = true;
    Query->SetSQL(sql);
    ExecuteQuery(sql);
    if (FieldNames.Empty()) FillFieldNames();
    RowCount = 0;
    // The limited statement is kept, so the count covers the rows of this open and not the whole
    // table.
    uncounted_ = sql;
}

std::int64_t TUniDBReader::GetRowCount() {
    if (uncounted_) {
        const std::string sql = std::move(*uncounted_);
        // Cleared before counting, so the count runs once per open even when it fails, and the -1
        // of a failure is then returned without another try.
        uncounted_.reset();
        ComputeRowCount(sql);
    }
    return RowCount;
}

// Asks the query for its own count first when the setting and DBHelper allow it, and otherwise, or
// when that throws, wraps the statement in a count. RowCount becomes -1 if this fails as well.
void TUniDBReader::ComputeRowCount(const std::string& sql) {
    if (Query->QueryRecCount && DBHelper->CanCountRecords(Connection, sql)) {
        try {
            RowCount = Query->RecordCount();
            return;
        } catch (const std::exception&) {
            // The count statement below may still work.
        }
    }
    // The alias is there because some databases, MySQL among them, reject a derived table without
    // one.
    const std::string countSql = "select count(1) from (" + sql + ") a";
    try {
        // A separate query does the counting, so the reading position in Query is not disturbed.
        TUniQuery count(Connection);
        count.SetSQL(countSql);
        count.Open();
        RowCount = count.Fields(0).AsInteger();
    } catch (const std::exception& e) {
        TLog::Global().Debug("count query error: " + countSql + "\r\n" + e.what());
        RowCount = -1;
    }
}

// Moves forward only: going from row 2 to row 5 takes three Next calls, and a target behind the
// current row moves nothing.
void TUniDBReader::GotoIndex(std::int64_t rowIndex) {
    TLog::Global().Debug("TUniDBReader.GotoIndex, param index: " + std::to_string(rowIndex) +
                         ", self index: " + std::to_string(RowIndex) +
                         ", RecNo: " + std::to_string(Query->RecNo()));
    if (rowIndex == 1 && rowIndex != RowIndex) {
        if (!Query->Active()) throw Exception("Query is not active");
        if (Query->Eof()) throw Exception("Query is end");
    }
    while (RowIndex < rowIndex) Next();
}

bool TUniDBReader::HasNext() {
    return !Query->Eof();
}

void TUniDBReader::Next() {
    // RowIndex must step together with the query, because LOB file paths and the " Row " text are
    // built from it.
    ++RowIndex;
    Query->Next();
}

std::string TUniDBReader::GetFieldName(int column) {
    return Query->Fields(static_cast<std::size_t>(column)).Name;
}

std::string TUniDBReader::GetFieldText(int column) {
    return FieldValueText(column, false);
}

// A double of a float field goes to a file as the text that reads back as the same double;
// the field's own text (15 digits, the locale's separator) is for display.
bool TUniDBReader::AppendExactFloat(TFieldType type, const TValue& value, std::string& out) {
    // Both the value and the field's type must be float. When this returns false, out is untouched
    // and the caller formats the value another way.
    if (value.Kind() != TValueKind::Float || !IsFloatKind(type)) return false;
    TValue::AppendShortestFloat(out, value.AsFloat());
    return true;
}

bool TUniDBReader::IsNullValue(int column) {
    return Query->Fields(static_cast<std::size_t>(column)).Value.IsNull();
}

std::string TUniDBReader::FilteredValue(int column) {
    const TField& field = Query->Fields(static_cast<std::size_t>(column));
    std::string text;
    if (AppendExactFloat(field.DataType, field.Value, text)) return text;
    return FieldValueText(column, true);
}

// The result points into the field's value or into scratch, so use it before the query steps or
// scratch changes.
std::string_view TUniDBReader::FilteredValueView(int column, std::string& scratch) {
    const TField& field = Query->Fields(static_cast<std::size_t>(column));
    const TFieldType type = field.DataType;
    // What FieldValueText gives a text value as it stands.
    if (field.Value.Kind() == TValueKind::Text && type != ftBytes && type != ftVarBytes &&
        !UDBUtil::IsDateTimeFieldType(type) && !UDBUtil::IsLobFieldType(type))
        return field.Value.AsText();
    scratch.clear();
    if (AppendExactFloat(type, field.Value, scratch)) return scratch;
    scratch = FieldValueText(column, true);
    return scratch;
}

bool TUniDBReader::FormatsOwnText(TFieldType type) {
    // The cases FieldValueText formats as the field's own text.
    return type != ftBytes && type != ftVarBytes && !UDBUtil::IsLobFieldType(type) &&
           !(FixedDateTimeText && UDBUtil::IsDateTimeFieldType(type));
}

// Takes the same decisions as FilteredValue, but writes exact floats and the field's own text
// straight into out; only the remaining cases go through scratch.
void TUniDBReader::AppendFilteredValue(int column, std::string& out, std::string& scratch) {
    const TField& field = Query->Fields(static_cast<std::size_t>(column));
    if (AppendExactFloat(field.DataType, field.Value, out)) return;
    if (FormatsOwnText(field.DataType)) {
        field.AppendString(out);
        return;
    }
    out += FilteredValueView(column, scratch);
}

// Returns false when out has received finished text, and true when it has received 10 raw bytes
// that FormatRawValue must turn into text later. The caller has to remember which, as the bytes
// carry no mark of their own. Nulls, LOBs and binary fields take the text road.
bool TUniDBReader::AppendRawValue(int column, std::string& out, std::string& scratch) {
    const TField& field = Query->Fields(static_cast<std::size_t>(column));
    const TValueKind kind = field.Value.Kind();
    const bool ownText = FormatsOwnText(field.DataType);
    // A text as AppendFilteredValue gives it, without looking the field up again.
    if (ownText && kind == TValueKind::Text) {
        out += field.Value.AsText();
        return false;
    }
    // This thread also steps the source and parses its dates, so it is the slower of
    // the two: numbers and dates are formatted on the loop's thread.
    if (!ownText || (kind != TValueKind::Integer && kind != TValueKind::Float && kind != TValueKind::DateTime)) {
        AppendFilteredValue(column, out, scratch);
        return false;
    }
    // The kind, the field's type and the value's 8 bytes as they are: the
    // loop's thread must not read the field, which this thread keeps writing.
    static_assert(FieldTypeCount <= 256);
    char raw[2 + 8];
    raw[0] = static_cast<char>(kind);
    raw[1] = static_cast<char>(field.DataType);
    if (kind == TValueKind::Integer) {
        const std::int64_t v = field.Value.AsInteger();
        std::memcpy(raw + 2, &v, 8);
    } else {
        const double v = kind == TValueKind::Float ? field.Value.AsFloat() : field.Value.AsDateTime();
        std::memcpy(raw + 2, &v, 8);
    }
    // The length is given because the bytes may contain zeros, which would end a C string early.
    out.append(raw, sizeof raw);
    return true;
}

// Expects the 10 bytes that AppendRawValue wrote and does not check their length. It sets value
// only when it returns true; dates and floats of non-float fields return false.
bool TUniDBReader::ReadRawNumber(std::string_view raw, TTypedNumber& value) {
    const auto kind = static_cast<TValueKind>(raw[0]);
    // Going through unsigned char keeps a type number above 127 from turning negative where char
    // is signed.
    const auto type = static_cast<TFieldType>(static_cast<unsigned char>(raw[1]));
    if (kind == TValueKind::Integer) {
        // Its digits; beyond 2^53 they name an integer that no double holds.
        std::int64_t v;
        std::memcpy(&v, raw.data() + 2, 8);
        // The limit is 9007199254740992. The next integer, 9007199254740993, would round back to
        // it as a double, so it is refused and stays text.
        constexpr std::int64_t exact = std::int64_t{1} << 53;
        if (v < -exact || v > exact) return false;
        value.Value = static_cast<double>(v);
    } else if (kind == TValueKind::Float && IsFloatKind(type)) {
        // The shortest text that reads back as the double (FormatRawValue); any other float
        // field gives the locale's 15 digits.
        double v;
        std::memcpy(&v, raw.data() + 2, 8);
        // Infinity and NaN are refused as numbers.
        if (!std::isfinite(v)) return false;
        value.Value = v;
    } else {
        return false;
    }
    value.Kind = TTypedKind::Number;
    return true;
}

bool TUniDBReader::TypedNumber(int column, TTypedNumber& out) {
    const TField& field = Query->Fields(static_cast<std::size_t>(column));
    const TValueKind kind = field.Value.Kind();
    // Tested before AppendRawValue, which would otherwise build text for other kinds and could
    // even write a LOB file, only for the result to be thrown away.
    if ((kind != TValueKind::Integer && kind != TValueKind::Float) || !FormatsOwnText(field.DataType)) return false;
    // Such a value takes AppendRawValue's raw road.
    raw_.clear();
    std::string scratch;
    if (!AppendRawValue(column, raw_, scratch) || !ReadRawNumber(raw_, out)) return false;
    out.Raw = raw_;
    // The formatter goes along with the bytes, so the receiver can still produce the text that
    // belongs to the number.
    out.Format = &FormatRawValue;
    return true;
}

// Works from the bytes alone and reads no field or reader state, which is what allows it to run on
// the other thread while the query moves on.
void TUniDBReader::FormatRawValue(std::string_view raw, std::string& out) {
    const auto kind = static_cast<TValueKind>(raw[0]);
    const auto type = static_cast<TFieldType>(static_cast<unsigned char>(raw[1]));
    if (kind == TValueKind::Integer) {
        std::int64_t v;
        std::memcpy(&v, raw.data() + 2, 8);
        TField::AppendText(type, TValue::Integer(v), out);
        return;
    }
    double v;
    std::memcpy(&v, raw.data() + 2, 8);
    const TValue value = kind == TValueKind::Float ? TValue::Float(v) : TValue::DateTime(v);
    // Repeats the order of AppendFilteredValue, exact float first and the field's text otherwise,
    // so a value reads the same by either road.
    if (!AppendExactFloat(type, value, out)) TField::AppendText(type, value, out);
}

void TUniDBReader::AppendPositionText(std::string& out) {
    // GetPositionText's " Row <n>", without a string per row.
    char digits[24];
    out += " Row ";
    // A 64-bit integer needs at most 20 characters with its sign, so the 24 bytes cannot run out
    // and the error code needs no test.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, RowIndex).ptr);
}

std::string TUniDBReader::FieldValueText(int column, bool lobFiles) {
    const TField& field = Query->Fields(static_cast<std::size_t>(column));
    const TFieldType type = field.DataType;
    if (type == ftBytes || type == ftVarBytes) return UStringUtil::BytesToHex(field.AsBytes());
    // The application's one flag (set at start-up): fixed "yyyy-mm-dd hh:nn:ss" text.
    if (UDBUtil::IsDateTimeFieldType(type))
        return FixedDateTimeText ? UDBUtil::FieldValueToText(type, field.Value) : field.AsString();
    // GetFieldText passes false for lobFiles, so showing a value never writes a file.
    if (lobFiles && UDBUtil::IsLobFieldType(type)) return SaveLobToFile(field);
    return field.AsString();
}

// With separate LOB files, reading a value also creates a file named after the current RowIndex,
// so reading ahead is refused.
bool TUniDBReader::CanReadAhead() {
    const auto* blobs = dynamic_cast<const TBlobUnloadOptions*>(LobOptions);
    return !blobs || !blobs->ToSeparateFile;
}

// Writes the field's bytes to a file of their own and returns its path, which then stands in for
// the value. Without the separate-file option it returns the field's text.
std::string TUniDBReader::SaveLobToFile(const TField& field) {
    const auto* options = dynamic_cast<const TBlobUnloadOptions*>(LobOptions);
    if (!options || !options->ToSeparateFile) return field.AsString();
    const std::string path = options->GetBlobFilePath(RowIndex) + "." + FileNamePart(field.Name) + ".blob";
    // The folder has to exist before the stream opens its file there.
    options->EnsureBlobFolder(RowIndex);
    const TBytes bytes = field.AsBytes();
    TSafeFileStream file(path);
    file.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Reached only when the write succeeded; an exception before it leaves the file uncommitted
    // and the path unreturned.
    file.Commit();
    return path;
}

void TUniDBReader::SetFetchRows(std::int32_t rows) {
    Query->FetchRows = rows;
}

std::int32_t TUniDBReader::GetFetchRows() {
    return Query->FetchRows;
}

}  // namespace qm
