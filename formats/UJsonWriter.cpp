/*
 * Writes rows as JSON objects, either laid out over several lines or one object per line.
 * BeforeWork picks the punctuation for the chosen JsonFormat, and BeginRow, SetValue or
 * SetNullValue, and Write then build one record in Line and send it out; AfterWork adds the
 * closing text. Per-column facts such as the escaped key, date format and kind are cached by
 * Prepare, and prepared_ is cleared whenever their sources may have changed. TJsonChecker decides
 * whether a value can go out as raw JSON or must be quoted.
 */
#include "formats/UJsonWriter.h"

#include <array>
#include <cstdint>

#include "database/UTableStruct.h"
#include "formats/UJsonUtil.h"
#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/UDateTime.h"
#include "foundation/UFileUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// T and Z are quoted so that they come out as literal letters; nn stands for minutes.
constexpr std::string_view kIsoPattern = "yyyy-mm-dd\"T\"hh:nn:ss.zzz\"Z\"";
// Limits the checker's recursion, so deep input cannot exhaust the stack. 512 nested levels pass;
// a text with a 513th counts as not JSON and is written as a string.
constexpr int kMaxDepth = 512;

enum : std::uint8_t { kPlain, kEscape, kMultiByte };

// Lets EscapeText classify a byte with one lookup. Entries start at zero, which is kPlain, so just
// the exceptions are set.
constexpr std::array<std::uint8_t, 256> kStringClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = kEscape;
    t['"'] = t['\\'] = kEscape;
    for (int c = 0x80; c < 0x100; ++c) t[c] = kMultiByte;
    return t;
}();

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A strict reader that only tells whether the text is JSON.
class TJsonChecker {
public:
    explicit TJsonChecker(std::string_view text) : s_(text) {}

    bool Text() {
        Blanks();
        if (!Value(0)) return false;
        Blanks();
        return p_ == s_.size();
    }

    // Reads a number from the current position and stops where it ends. For "007" it returns true
    // after the first zero, so the caller must also check what follows, as IsJsonNumber does with
    // AtEnd.
    bool Number() {
        Take('-');
        // No leading zeros: "0" stands alone.
        if (!Take('0') && !Digits()) return false;
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        return true;
    }

    bool AtEnd() const { return p_ == s_.size(); }

private:
    // The zero returned at the end matches no token, which spares the callers a bounds check.
    char Peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }

    bool Take(char c) {
        if (Peek() != c) return false;
        ++p_;
        return true;
    }

    void Blanks() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
    }

    bool Digits() {
        const std::size_t start = p_;
        while (IsDigit(Peek())) ++p_;
        return p_ > start;
    }

    bool Word(std::string_view word) {
        // substr stops at the end of the text, so a cut-off "tru" simply compares unequal.
        if (s_.substr(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    bool Value(int depth) {
        switch (Peek()) {
            case '{': return depth < kMaxDepth && Object(depth + 1);
            case '[': return depth < kMaxDepth && Array(depth + 1);
            case '"': return String();
            case 't': return Word("true");
            case 'f': return Word("false");
            case 'n': return Word("null");
            // Anything else, including the end of the text, is tried as a number and fails there.
            default: return Number();
        }
    }

    bool Object(int depth) {
        ++p_;
        Blanks();
        if (Take('}')) return true;
        for (;;) {
            // String skips its first character unseen, so the quote has to be confirmed first.
            // This also refuses a trailing comma: in {"a":1,} a brace stands where a name must
            // start.
            if (Peek() != '"' || !String()) return false;
            Blanks();
            if (!Take(':')) return false;
            Blanks();
            if (!Value(depth)) return false;
            Blanks();
            if (Take('}')) return true;
            if (!Take(',')) return false;
            Blanks();
        }
    }

    bool Array(int depth) {
        ++p_;
        Blanks();
        if (Take(']')) return true;
        for (;;) {
            if (!Value(depth)) return false;
            Blanks();
            if (Take(']')) return true;
            if (!Take(',')) return false;
            Blanks();
        }
    }

    bool String() {
        ++p_;
        while (p_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '"') {
                ++p_;
                return true;
            }
            // Raw control characters are not allowed inside a JSON string; a line break there
            // makes the whole text fail.
            if (c < 0x20) return false;
            if (c == '\\') {
                // A backslash at the very end yields zero, which is not in the list of escapes, so
                // it is refused.
                const char e = p_ + 1 < s_.size() ? s_[p_ + 1] : '\0';
                if (e == 'u') {
                    for (std::size_t k = 2; k < 6; ++k)
                        if (p_ + k >= s_.size() || !IsHex(s_[p_ + k])) return false;
                    p_ += 6;
                } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
                    p_ += 2;
                } else {
                    return false;
                }
            } else if (c >= 0x80) {
                const std::size_t start = p_;
                // Decode moves p_ past the character. A real U+FFFD takes three bytes, so that
                // result with a width of one byte marks a malformed byte.
                if (UUtf8::Decode(s_, p_) == 0xFFFD && p_ - start == 1) return false;
            } else {
                ++p_;
            }
        }
        return false;
    }

    std::string_view s_;
    std::size_t p_ = 0;
};

}  // namespace

TJsonWriter::TJsonWriter() : DecimalSeparator(FormatSettings().DecimalSeparator) {}

// Resets the run's state and chooses the texts that frame the file and each record. The layouts
// with pretty_ set get commas between records from BeginRow.
void TJsonWriter::BeforeWork() {
    prepared_ = false;
    rowsWritten_ = 0;
    OpenFile();
    if (ArrayName.empty())
        ArrayName = TableName.empty() ? UFileUtil::ExtractFileNameWithoutExt(FileName) : TableName;
    std::string opening;
    pretty_ = true;
    oneLine_ = false;
    if (JsonFormat == "Array With Name") {
        opening = "{\r\n\t\"";
        EscapeText(opening, ArrayName);
        opening += "\":\r\n\t[\r\n";
        recordStart_ = "\t\t{\r\n";
        fieldIndent_ = "\t\t\t";
        recordEnd_ = "\t\t}";
        closing_ = "\r\n\t]\r\n}";
    } else if (JsonFormat == "Array Without Name") {
        opening = "[\r\n";
        recordStart_ = "\t{\r\n";
        fieldIndent_ = "\t\t";
        recordEnd_ = "\t}";
        closing_ = "\r\n]";
    } else if (JsonFormat == "One By One") {
        recordStart_ = "{\r\n";
        fieldIndent_ = "\t";
        recordEnd_ = "}";
        closing_ = "\r\n";
    } else {
        // Any other JsonFormat gives one object per line: the line break belongs to recordEnd_,
        // and there are neither commas nor a frame.
        pretty_ = false;
        oneLine_ = true;
        recordStart_ = "{";
        fieldIndent_.clear();
        recordEnd_ = "}\r\n";
        closing_.clear();
    }
    if (!opening.empty()) WriteText(opening);
}

// With no rows, the opening and closing texts of "Array Without Name" still make a valid empty
// array.
void TJsonWriter::AfterWork() {
    // Records are separated as they are written, so the end needs no cut.
    if (Stream && !closing_.empty()) WriteText(closing_);
    TFlatFileWriter::AfterWork();
}

void TJsonWriter::BeginRow() {
    // A change in the number of output names is noticed here; a change that keeps the number needs
    // prepared_ cleared.
    if (!prepared_ || columns_.size() != DestFieldNames.Count()) Prepare();
    Line.clear();
    // The comma goes in front of each record after the first, so no record has to know whether it
    // is the last.
    if (pretty_ && rowsWritten_ > 0) Line = ",\r\n";
    Line += recordStart_;
    fieldsInRow_ = 0;
}

void TJsonWriter::SetValue(int column, std::string_view value) {
    // Checked before BeginField appends the key, so an error raised here leaves no key without a
    // value in Line.
    CheckEncodable(column, value);
    FormatValue(BeginField(column), value, Line);
}

void TJsonWriter::SetNullValue(int column) {
    BeginField(column);
    Line += "null";
}

// Appends the separator and the key, and returns the column's index for FormatValue. Columns that
// are not set in a row are absent from its object.
std::size_t TJsonWriter::BeginField(int column) {
    const auto i = static_cast<std::size_t>(column);
    (void)DestFieldNames[i];  // raises beyond the output names
    if (fieldsInRow_ > 0) Line += pretty_ ? ",\r\n" : ",";
    Line += fieldIndent_;
    Line += columns_[i].key;
    ++fieldsInRow_;
    return i;
}

void TJsonWriter::Write() {
    // The last field has no line break of its own; a record without fields goes straight from its
    // opening to its end.
    if (pretty_ && fieldsInRow_ > 0) Line += "\r\n";
    Line += recordEnd_;
    WriteText(Line);
    ++rowsWritten_;
}

void TJsonWriter::InitBySourceTableStruct(TTableStruct& structure) {
    TFlatFileWriter::InitBySourceTableStruct(structure);
    // The structure feeds the date formats and numeric fields cached in columns_, so they are
    // rebuilt at the next row.
    prepared_ = false;
}

void TJsonWriter::SetExportOptions(TTableStruct* structure) {
    TFlatFileWriter::SetExportOptions(structure);
    prepared_ = false;
}

void TJsonWriter::ReadSourceSample(const std::vector<std::vector<std::string>>& rows) {
    if (ExportStruct == nullptr || rows.empty()) return;
    ExportStruct->ReadSourceSampleForToFile(rows);
    prepared_ = false;
}

// Converts dates and decimal separators before the value is written. The converted text lives in
// value_, and v may point into it, so value_ must stay unchanged until AppendValue returns.
void TJsonWriter::FormatValue(std::size_t column, std::string_view value, std::string& out) {
    const TColumn& c = columns_[column];
    std::string_view v = value;
    if (!c.dateFormat.empty()) {
        if (!value.empty()) {
            try {
                const TDateTime dt = ExportStruct->DateFormatParser().ParseDateTime(value, c.dateFormat);
                value_ = FormatDateTime(kIsoPattern, dt, TFormatSettings::Default());
                v = value_;
            } catch (const Exception&) {
                // Not of the column's format: the text as it came.
            }
        }
    } else if (c.floatType) {
        // JSON accepts just a point: with a comma as separator, "3,14" becomes "3.14" and can be
        // written as a number.
        if (const std::size_t at = value.find(DecimalSeparator); at != std::string_view::npos) {
            value_.assign(value);
            value_[at] = '.';
            v = value_;
        }
    }
    AppendValue(c, v, out);
}

// Picks the first form that fits: embedded JSON, then null, number or boolean for typed columns,
// then a quoted string. Embedding applies to text columns too, so a cell holding [1,2] becomes an
// array.
void TJsonWriter::AppendValue(const TColumn& column, std::string_view value, std::string& out) const {
    // The test of the outer characters spares ordinary values the full check.
    if ((UJsonUtil::IsJsonObjectText(value) || UJsonUtil::IsJsonArrayText(value)) && IsJsonText(value)) {
        if (!oneLine_ || value.find_first_of("\r\n") == std::string_view::npos) {
            out += value;
            return;
        }
        // Line breaks in a JSON text are blanks between tokens: one record stays one line.
        for (const char ch : value) out += ch == '\r' || ch == '\n' ? ' ' : ch;
        return;
    }
    // Text columns skip this, so "12" stays a string and an empty value becomes "". In a number
    // column 12.5 goes out bare, an empty value becomes null, and "007" is no JSON number and
    // falls through to the quotes.
    if (column.kind != TKind::Text) {
        if (value.empty()) {
            out += "null";
            return;
        }
        if (IsJsonNumber(value)) {
            out += value;
            return;
        }
        // Reached after the number test, so a boolean column holding 1 writes 1, while "TRUE"
        // becomes true.
        if (column.kind == TKind::Boolean) {
            if (UUtf8::SameTextAscii(value, "true")) {
                out += "true";
                return;
            }
            if (UUtf8::SameTextAscii(value, "false")) {
                out += "false";
                return;
            }
        }
    }
    out += '"';
    EscapeText(out, value);
    out += '"';
}

void TJsonWriter::Prepare() {
    columns_.clear();
    const bool typed = !FieldTypes.empty();
    for (std::size_t i = 0; i < DestFieldNames.Count(); ++i) {
        const std::string& dest = DestFieldNames[i];
        // Types and formats are looked up by source name; an output column beyond the source names
        // uses its own name.
        const std::string& source = i < SourceFieldNames.Count() ? SourceFieldNames[i] : dest;
        TColumn c;
        c.key = "\"";
        EscapeText(c.key, dest);
        c.key += "\":";
        if (ExportStruct != nullptr) {
            c.dateFormat = ExportStruct->DateFormats.Values(source);
            if (c.dateFormat.empty()) c.dateFormat = ExportStruct->DateFormats.Values(dest);
            if (c.dateFormat == "Not A Date") c.dateFormat.clear();
        }
        // Known field types take precedence: NumericFields is consulted only when FieldTypes is
        // empty.
        if (typed) {
            if (const auto type = FieldTypes.find(source); type != FieldTypes.end()) {
                if (UDBUtil::IsNumericFieldType(type->second)) c.kind = TKind::Number;
                if (type->second == ftBoolean) c.kind = TKind::Boolean;
                // With a point as separator there is nothing to replace, so the flag stays off and
                // FormatValue skips the search.
                c.floatType = type->second == ftFloat && DecimalSeparator != '.';
            }
        } else if (ExportStruct != nullptr && (ExportStruct->NumericFields.Contains(source) ||
                                               ExportStruct->NumericFields.Contains(dest))) {
            c.kind = TKind::Number;
        }
        columns_.push_back(std::move(c));
    }
    prepared_ = true;
}

// Copies plain stretches in one piece and handles the bytes between them. For a"b it appends a,
// then the escaped quote, moves run to 2, and the final append adds b.
void TJsonWriter::EscapeText(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::uint8_t cls = kStringClasses[c];
        if (cls == kPlain) {
            ++i;
            continue;
        }
        out.append(text, run, i - run);
        if (cls == kEscape) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
            }
            ++i;
        } else {
            const std::size_t start = i;
            // A malformed byte is replaced by the UTF-8 form of U+FFFD, which keeps the output
            // valid; a well-formed character is copied unchanged.
            if (UUtf8::Decode(text, i) == 0xFFFD && i - start == 1)
                out += "\xEF\xBF\xBD";
            else
                out.append(text, start, i - start);
        }
        run = i;
    }
    out.append(text, run, text.size() - run);
}

// The whole text must be the number: "1e5" passes, while " 1" fails because blanks are not skipped
// here.
bool TJsonWriter::IsJsonNumber(std::string_view text) {
    TJsonChecker checker(text);
    return checker.Number() && checker.AtEnd();
}

bool TJsonWriter::IsJsonText(std::string_view text) {
    return TJsonChecker(text).Text();
}

}  // namespace qm
