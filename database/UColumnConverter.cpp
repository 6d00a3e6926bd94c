#include "database/UColumnConverter.h"

#include <charconv>
#include <cmath>

#include "database/UDBWriteExecutor.h"
#include "database/USqlCreator.h"
#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

bool IsOneOf(const std::string& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (s == w) return true;
    return false;
}

bool Has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// A float field whose declared type is an exact decimal keeps its digits:
// only binary-float types (and a column of unknown type) take a double.
TColumnRoad NumberRoad(TFieldType type, const std::string& declared) {
    if (IsIntegerKind(type)) return TColumnRoad::Integer;
    if (type == ftBCD || type == ftFMTBcd || type == ftCurrency) return TColumnRoad::Decimal;
    const std::string t = UUtf8::AsciiUpper(declared);
    if (Has(t, "FLOA") || Has(t, "REAL") || Has(t, "DOUB") || Has(t, "BINARY")) return TColumnRoad::Float;
    if (Has(t, "NUM") || Has(t, "DEC") || Has(t, "MONEY")) return TColumnRoad::Decimal;
    return TColumnRoad::Float;
}

// SQLite turns a number's text into a number in a column of this declared type (INTEGER, REAL
// or NUMERIC affinity), and keeps it as text in one of TEXT or BLOB affinity.
bool SqliteConvertsNumbers(const std::string& declared) {
    const std::string t = UUtf8::AsciiUpper(declared);
    if (Has(t, "INT")) return true;
    return !t.empty() && !Has(t, "CHAR") && !Has(t, "CLOB") && !Has(t, "TEXT") && !Has(t, "BLOB");
}

bool HasBlankEnds(std::string_view text) {
    return !text.empty() &&
           (static_cast<unsigned char>(text.front()) <= ' ' || static_cast<unsigned char>(text.back()) <= ' ');
}

// An escaped text between single quotes.
std::string Quoted(const std::string& escaped) {
    std::string out;
    out.reserve(escaped.size() + 2);
    out += '\'';
    out += escaped;
    out += '\'';
    return out;
}

// "-12.50", "7": digits with at most one point between digits, nothing else;
// every such text is a number by TryTextToFloat too.
bool IsPlainDecimal(std::string_view text) {
    std::size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == first) return false;
    if (i < text.size() && text[i] == '.') {
        const std::size_t point = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == point) return false;
    }
    return i == text.size();
}

// A plain decimal this long or shorter is below 10^308: a finite double.
constexpr std::size_t kFinitePlainDecimal = 308;

// "-123": at most 18 digits, so that any such text fits; nothing else.
bool PlainInteger(std::string_view text, std::int64_t& value) {
    const bool minus = !text.empty() && text.front() == '-';
    if (minus) text.remove_prefix(1);
    if (text.empty() || text.size() > 18) return false;
    std::int64_t n = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + (ch - '0');
    }
    value = minus ? -n : n;
    return true;
}

// The text without blanks at its ends; a copy only when there are any.
std::string_view Trimmed(std::string_view text, std::string& copy) {
    if (!HasBlankEnds(text)) return text;
    copy = UStringUtil::Trim(text);
    return copy;
}

}  // namespace

void TColumnConverter::Prepare(TSqlCreator& creator, bool datesAsValues) {
    creator_ = &creator;
    datesAsValues_ = datesAsValues;
    numberParser_ = TNumberFormatParser();
    const std::string dbType = UUtf8::AsciiLower(creator.GetDBType());
    postgres_ = dbType.find("postgres") != std::string::npos;
    const bool sqlite = dbType.find("sqlite") != std::string::npos;
    columns_.clear();
    const TStringList& names = creator.GetFieldNames();
    for (std::size_t i = 0; i < names.Count(); ++i) {
        TColumn& c = columns_.emplace_back();
        c.Name = names[i];
        c.Type = creator.GetFieldType(i);
        c.NullIf = creator.GetNullIfValues().Values(c.Name);
        c.DateFormat = creator.GetDateFormats().Values(c.Name);
        if (UDBUtil::IsLobFieldType(c.Type))
            c.Road = TColumnRoad::Lob;
        else if (c.Type == ftBoolean)
            c.Road = TColumnRoad::Boolean;
        else if (UDBUtil::IsDateTimeFieldType(c.Type))
            c.Road = TColumnRoad::Date;
        else if (IsIntegerKind(c.Type) || IsFloatKind(c.Type) || c.Type == ftFMTBcd)
            c.Road = NumberRoad(c.Type, creator.GetFieldDBType(i));
        // SQLite keeps a decimal's text as the integer or the double it names, read by a
        // conversion that misses the last digit of some doubles (below 1e-30, say): the number
        // is bound instead, read here.
        c.DecimalAsDouble =
            sqlite && c.Road == TColumnRoad::Decimal && SqliteConvertsNumbers(creator.GetFieldDBType(i));
    }
}

TFieldType TColumnConverter::ParamType(std::size_t column) const {
    const TColumn& c = columns_.at(column);
    switch (c.Road) {
        case TColumnRoad::Integer: return ftLargeint;
        case TColumnRoad::Decimal: return ftFMTBcd;
        case TColumnRoad::Float: return ftFloat;
        case TColumnRoad::Date: return datesAsValues_ ? ftDateTime : ftString;
        default: return c.Type;
    }
}

bool TColumnConverter::IsNullText(std::size_t column, std::string_view text) const {
    if (UDBUtil::IsNullWord(text)) return true;
    const std::string& nullIf = columns_[column].NullIf;
    return !nullIf.empty() && UUtf8::SameTextAscii(nullIf, text);
}

std::string_view TColumnConverter::NumberText(TColumn& c, std::string_view text, bool reduceParentheses,
                                              std::string& converted) {
    // Most numbers come without blanks: no trimmed copy for them.
    std::string trimmed;
    text = Trimmed(text, trimmed);
    if (UDBUtil::IsNullNumberText(text)) return {};
    if (trimmed.empty() && PlainStands(c) && IsPlainDecimal(text)) {
        if (text.find('.') == std::string_view::npos) c.Convention.Digits = true;
        return text;
    }
    std::string reduced;
    if (reduceParentheses && text.find('(') != std::string_view::npos) {
        reduced = ReduceParentheses(std::string(text));
        text = reduced;
    }
    converted = numberParser_.ReadNumber(text, c.Convention, c.Name);
    return converted;
}

void TColumnConverter::BindDecimalAsNumber(const TColumn& c, std::string_view number, TValue& out) {
    // "-12", "007": a text SQLite reads as the 64-bit integer it names.
    std::int64_t n = 0;
    if (UMathUtil::TryTextToInt64(number, n)) {
        out.SetInteger(n);
        return;
    }
    double d = 0;
    if (!UMathUtil::ExactPlainDecimal(number, d)) d = FloatOf(c, number);
    out.SetFloat(d);
}

double TColumnConverter::FloatOf(const TColumn& c, std::string_view number) {
    double d = 0;
    if (!UMathUtil::TryTextToFloat(number, '.', d))
        throw EConvertError("'" + std::string(number) + "' is not a valid floating point value");
    if (!std::isfinite(d))
        throw EConvertError("'" + std::string(number) + "' in the column " + c.Name +
                            " is beyond the range of a floating point number");
    return d;
}

std::int64_t TColumnConverter::IntegerOf(const TColumn& c, std::string_view number) const {
    std::int64_t n = 0;
    if (UMathUtil::TryTextToInt64(number, n)) return n;
    const std::string trimmed = UStringUtil::Trim(number);
    std::string_view digits = trimmed;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    const bool allDigits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (allDigits)
        throw EConvertError("'" + std::string(number) + "' does not fit the 64-bit integer field " + c.Name);
    throw EConvertError("'" + std::string(number) + "' is not a valid integer value");
}

bool TColumnConverter::TakesNumber(std::size_t column) const {
    const TColumn& c = columns_.at(column);
    return (c.Road == TColumnRoad::Integer || c.Road == TColumnRoad::Float || c.DecimalAsDouble) && c.NullIf.empty();
}

bool TColumnConverter::NumberInto(std::size_t column, double number, TValue& out) {
    TColumn& c = columns_.at(column);
    if (!PlainStands(c) || !c.NullIf.empty()) return false;
    const double magnitude = std::fabs(number);
    // A whole number's text is its digits: at most 18 of them read as a plain integer. The text
    // of a negative zero is "0".
    if (number == std::trunc(number) && magnitude < 1e18) {
        c.Convention.Digits = true;
        if (c.Road == TColumnRoad::Integer || c.DecimalAsDouble) {
            out.SetInteger(static_cast<std::int64_t>(number));
            return true;
        }
        if (c.Road != TColumnRoad::Float) return false;
        out.SetFloat(number == 0 ? 0.0 : number);
        return true;
    }
    // Between these the shortest text has a point and no exponent, and reads back as the number.
    if ((c.Road != TColumnRoad::Float && !c.DecimalAsDouble) || !(magnitude >= 1e-4 && magnitude < 1e15)) return false;
    out.SetFloat(number);
    return true;
}

TValue TColumnConverter::Value(std::size_t column, std::string_view text) {
    TValue value;
    ValueInto(column, text, value);
    return value;
}

void TColumnConverter::ValueInto(std::size_t column, std::string_view text, TValue& out) {
    if (IsNullText(column, text)) {
        out = TValue();
        return;
    }
    TColumn& c = columns_.at(column);
    switch (c.Road) {
        case TColumnRoad::Text:
        case TColumnRoad::Lob: out.SetText(text); return;
        case TColumnRoad::Boolean: {
            std::string copy;
            const std::string_view t = Trimmed(text, copy);
            if (t.empty() || UUtf8::SameTextAscii(t, "N/A"))
                out = TValue();
            else
                out = TValue::Boolean(TextToBooleanDef(t));
            return;
        }
        case TColumnRoad::Integer:
        case TColumnRoad::Decimal:
        case TColumnRoad::Float: {
            // A plain number is the number as it stands (what NumberText gives it): no step of
            // the general road below.
            if (PlainStands(c)) {
                if (c.Road == TColumnRoad::Integer) {
                    std::int64_t n = 0;
                    if (PlainInteger(text, n)) {
                        c.Convention.Digits = true;
                        out.SetInteger(n);
                        return;
                    }
                } else if (IsPlainDecimal(text)) {
                    if (text.find('.') == std::string_view::npos) c.Convention.Digits = true;
                    if (c.DecimalAsDouble) {
                        BindDecimalAsNumber(c, text, out);
                        return;
                    }
                    // An exact decimal keeps its text: the double would only check its range.
                    if (c.Road == TColumnRoad::Decimal && text.size() <= kFinitePlainDecimal) {
                        out.SetText(text);
                        return;
                    }
                    double d = 0;
                    if (c.Road == TColumnRoad::Decimal || !UMathUtil::ExactPlainDecimal(text, d)) d = FloatOf(c, text);
                    if (c.Road == TColumnRoad::Decimal)
                        out.SetText(text);
                    else
                        out.SetFloat(d);
                    return;
                }
            }
            const std::string_view number = NumberText(c, text, true, converted_);
            if (number.empty()) {
                out = TValue();
                return;
            }
            if (c.Road == TColumnRoad::Integer) {
                out.SetInteger(IntegerOf(c, number));
                return;
            }
            if (c.DecimalAsDouble) {
                BindDecimalAsNumber(c, number, out);
                return;
            }
            // An exact decimal keeps its digits: the double only checks the form and the range.
            const double d = FloatOf(c, number);
            if (c.Road == TColumnRoad::Decimal)
                out.SetText(number);
            else
                out.SetFloat(d);
            return;
        }
        case TColumnRoad::Date: {
            std::string copy;
            const std::string_view t = Trimmed(text, copy);
            if (IsNullDateValue(t) || UDBUtil::IsNullDateText(t)) {
                out = TValue();
                return;
            }
            if (datesAsValues_) {
                out = TValue::DateTime(ParseDate(column, std::string(t)));
                return;
            }
            // The parser's own text, copied once into the slot.
            out.SetText(creator_->GetDateFormatParser().Normalize(t, c.DateFormat));
            return;
        }
    }
    out.SetText(text);
}

TDateTime TColumnConverter::ParseDate(std::size_t column, const std::string& text) {
    TTableStruct& model = *creator_->GetTableStruct();
    const std::string& field = columns_.at(column).Name;
    std::string format = model.DateFormats.Values(field);
    if (format.empty()) {
        format = model.DateFormatParser().DetectFormat(text);
        model.DateFormats.SetValue(field, format);
    }
    return model.DateFormatParser().ParseDateTime(text, format);
}

bool TColumnConverter::IsNullDateValue(std::string_view text) {
    // Every such text starts with one of these: most dates are rejected at the first character.
    if (!text.empty() && std::string_view("-01nN").find(text.front()) == std::string_view::npos) return false;
    // Real dates are never among them: 1899-12-31 and 1900-01-01 load as the dates they are.
    static constexpr std::string_view nulls[] = {"",      "-", "--", "null", "0000-00-00 00:00:00.0", "00-00-0000",
                                                 "0/0/0 0:0:0.0"};
    for (std::string_view n : nulls)
        if (text == n) return true;
    return UUtf8::SameTextAscii(text, "N/A");
}

std::string TColumnConverter::Literal(std::size_t column, const std::string& value, bool& whole) {
    whole = false;
    TColumn& c = columns_.at(column);
    const TDBHelper& dialect = creator_->GetDBHelper();
    const std::string& field = c.Name;
    std::string working = creator_->IsNullIfValue(field, value) ? std::string("null") : value;

    if (creator_->IsDateField(field)) {
        working = UStringUtil::ReplaceLineBreaks(TSqlCreator::UndoAmpersandEscape(working));
        const std::string lower = UUtf8::AsciiLower(UStringUtil::Trim(working));
        const std::string now = dialect.GetCurrentDateFunction();
        if (IsNullDateValue(lower)) {
            whole = true;
            return "null";
        }
        if (!now.empty() && lower == now) {
            whole = true;
            return lower;
        }
        const std::string format = creator_->GetDateFormats().Values(field);
        return Quoted(dialect.EscapeString(creator_->GetDateFormatParser().NormalizeValue(working, format)));
    }

    if (c.Type == ftBoolean) {
        if (value.empty()) return "null";
        if (c.Format == nfUndefined) c.Format = numberParser_.GetNumberFormat(value);
        const std::int64_t n = UMathUtil::StrToInt64(numberParser_.ConvertNumber(value, c.Format, "SQL"));
        if (postgres_) return n != 0 ? "True" : "False";
        return std::to_string(n);
    }

    if (creator_->IsNumericField(field)) {
        working = UStringUtil::ReplaceLineBreaks(TSqlCreator::UndoAmpersandEscape(working));
        const std::string lower = UUtf8::AsciiLower(UStringUtil::Trim(working));
        if (lower.find('(') != std::string::npos) working = UStringUtil::Between(lower, "(", ")");
        if (IsOneOf(lower, {"null", "n/a", "na", "nan", "-", "--", ""})) return "null";
        const std::string number = numberParser_.ReadNumber(working, c.Convention, field);
        // A number goes into the statement bare, digit for digit: anything else is refused.
        double d = 0;
        if (!UMathUtil::TryTextToFloat(number, '.', d))
            throw EConvertError("'" + value + "' is not a valid number for the field " + field);
        FloatOf(c, number);
        return number;
    }

    if (working == "null") return "null";
    return Quoted(dialect.EscapeString(TSqlCreator::UndoAmpersandEscape(working)));
}

}  // namespace qm
