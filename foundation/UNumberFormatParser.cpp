#include "foundation/UNumberFormatParser.h"

#include <algorithm>

#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Digits with a sign and, unless noPoint, points: no separator to swap, no
// quote and no blank to drop.
bool IsPlainNumber(std::string_view text, bool noPoint) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || (c == '.' && !noPoint))) return false;
    return true;
}

using StrUtilsEx::FastStringReplace;
using StrUtilsEx::rfReplaceAll;

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    return FastStringReplace(s, from, to, rfReplaceAll);
}

// 1 for a word that means true, 0 for one that means false, -1 otherwise.
int BooleanWord(std::string_view text) {
    const std::string w = UUtf8::AsciiLower(UStringUtil::Trim(text));
    for (const char* t : {"true", "y", "yes", "\xE6\x98\xAF"})
        if (w == t) return 1;
    for (const char* f : {"false", "n", "no", "\xE5\x90\xA6"})
        if (w == f) return 0;
    return -1;
}

// "9.876,54" -> "9876.54", "12,5-" -> "-12.5"
std::string NetherlandsToPoint(std::string_view text) {
    std::string s(text);
    if (!s.empty() && s.back() == '-') s = UStringUtil::BeforeFirst(s, "-").insert(0, 1, '-');
    return ReplaceAll(ReplaceAll(s, ".", ""), ",", ".");
}

// The text after `marker`; a text without it stays, so that a value of
// another form in the same column is not lost.
std::string AfterMarker(std::string_view text, std::string_view marker) {
    const std::size_t at = text.find(marker);
    return at == std::string_view::npos ? std::string(text) : std::string(text.substr(at + marker.size()));
}

bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// "-12.5", "1e5", ".5": the C form that a number keeps as it stands.
bool IsCNumber(std::string_view s) {
    std::size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    bool digits = false;
    while (i < s.size() && IsDigitChar(s[i])) ++i, digits = true;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && IsDigitChar(s[i]);) ++i, digits = true;
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        if (++i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= s.size() || !IsDigitChar(s[i])) return false;
        while (i < s.size() && IsDigitChar(s[i])) ++i;
    }
    return i == s.size();
}

bool IsHexDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// "1.234", "12,345,678": digits in groups of three behind a first group of one to three,
// joined by `group`, and nothing else.
bool IsGroupedInteger(std::string_view s, char group) {
    std::size_t run = 0;
    bool grouped = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsDigitChar(s[i])) {
            ++run;
            continue;
        }
        if (s[i] != group || run == 0 || (grouped ? run != 3 : run > 3)) return false;
        grouped = true;
        run = 0;
    }
    return grouped && run == 3;
}

[[noreturn]] void Ambiguous(std::string_view text, std::string_view column, std::string_view reading) {
    throw EConvertError("'" + std::string(text) + "' in the column " + std::string(column) + " is ambiguous: " +
                        std::string(reading));
}

}  // namespace

const char* NumberFormatName(TNumberFormat format) {
    static const char* const names[] = {"nfUndefined", "nfNethedland", "nfBoolean",    "nfHex",
                                        "nfDollar",    "nfNumberInt",  "nfNumberLong", "nfNormal"};
    return names[format];
}

TNumberFormatParser::TNumberFormatParser(const TFormatSettings& settings)
    : SystemDecimalSeparator(settings.DecimalSeparator),
      ConfiguredDecimalSeparator(TDBImportSettings::DecimalSeparator()) {}

TNumberFormatParser::TNumberFormatParser(char systemDecimalSeparator, char configuredDecimalSeparator)
    : SystemDecimalSeparator(systemDecimalSeparator),
      ConfiguredDecimalSeparator(configuredDecimalSeparator) {}

TNumberFormat TNumberFormatParser::GetNumberFormat(std::string_view text) const {
    if (!text.empty() && text.back() == '-') return nfNethedland;
    const std::size_t comma = text.find(',');
    // A point after the first comma makes that comma a thousands separator
    // ("1,234.5"), never a decimal comma.
    if (comma != std::string_view::npos && comma + 1 < text.size() &&
        text.find('.', comma) == std::string_view::npos) {
        const std::string_view after = text.substr(comma + 1);
        const std::string_view before = text.substr(0, comma);
        if (after.size() == 3 ? (before == "0" || SystemDecimalSeparator == ',')
                              : after.find(',') == std::string_view::npos)
            return nfNethedland;
    }
    if (BooleanWord(text) >= 0) return nfBoolean;
    // Decimal and scientific forms first: "1E5" is a hundred thousand, not hex.
    double number;
    if (UMathUtil::TryTextToFloat(text, '.', number)) return nfNormal;
    if (UMathUtil::IsHexText(text)) return nfHex;
    const std::string trimmed = UStringUtil::Trim(text);
    if (trimmed.starts_with("$") || trimmed.starts_with("US$")) return nfDollar;
    if (trimmed.starts_with("NumberInt")) return nfNumberInt;
    if (trimmed.starts_with("NumberLong")) return nfNumberLong;
    return nfNormal;
}

std::string TNumberFormatParser::ConvertSpecial(std::string_view text, TNumberFormat kind) const {
    switch (kind) {
        case nfBoolean: {
            const int b = BooleanWord(text);
            return b < 0 ? std::string(text) : std::string(b ? "1" : "0");
        }
        case nfHex: {
            // Exact integer text: 64 bits and more stay whole.
            const std::string digits = UMathUtil::HexToDecimalText(UStringUtil::Trim(text));
            if (digits.empty())
                throw EConvertError("'" + std::string(text) + "' is not a valid hexadecimal number");
            return digits;
        }
        case nfDollar: return AfterMarker(text, "$");
        case nfNumberInt:
        case nfNumberLong: {
            std::string s = AfterMarker(text, kind == nfNumberInt ? "NumberInt(" : "NumberLong(");
            if (!s.empty() && s.back() == ')') s.pop_back();
            return s;
        }
        default: return std::string(text);
    }
}

bool TNumberFormatParser::KeepsNumber(std::string_view text, TNumberFormat kind, std::string_view target) const {
    return kind == nfNormal && IsPlainNumber(text, target == "DB" && SystemDecimalSeparator != '.');
}

std::string TNumberFormatParser::ConvertNumber(std::string_view text, TNumberFormat kind,
                                               std::string_view target) const {
    // The common case, a plain number that no rule below changes, at no cost.
    if (KeepsNumber(text, kind, target)) return std::string(text);
    std::string s;
    const bool special =
        kind == nfBoolean || kind == nfHex || kind == nfDollar || kind == nfNumberInt || kind == nfNumberLong;
    if (special) {
        s = ConvertSpecial(text, kind);
    } else if (target == "DB") {
        if (kind == nfNethedland) {
            s = SystemDecimalSeparator == ',' ? std::string(text) : NetherlandsToPoint(text);
        } else if (SystemDecimalSeparator == ',') {
            s = ReplaceAll(text, ".", ",");
        } else if (SystemDecimalSeparator == '.') {
            s = ReplaceAll(text, ",", ConfiguredDecimalSeparator == ',' ? "." : "");
        } else {
            s = ReplaceAll(ReplaceAll(text, ",", ""), ".", std::string(1, SystemDecimalSeparator));
        }
    } else if (kind == nfNethedland) {
        s = NetherlandsToPoint(text);
    } else {
        s = ReplaceAll(text, ",", ConfiguredDecimalSeparator == ',' ? "." : "");
    }
    s = UStringUtil::Dequote(s, '\'');
    s = UStringUtil::Dequote(s, '"');
    return UStringUtil::Trim(s);
}

}  // namespace qm

namespace qm {

std::string TNumberFormatParser::ReadNumber(std::string_view text, TNumberConvention& convention,
                                            std::string_view column) const {
    std::string t = UStringUtil::Trim(UStringUtil::Dequote(UStringUtil::Dequote(UStringUtil::Trim(text), '\''), '"'));
    if (t.empty()) return t;
    if (IsCNumber(t)) {
        std::string_view digits(t);
        if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
        if (convention.Hex && IsHexDigits(digits))
            Ambiguous(t, column, "the column holds hexadecimal numbers, and this text reads as one too");
        // A C number never reads as another; where the column's decimal comma would make
        // "1.234" a thousand and more, nothing says which was meant.
        if (convention.Decimal == ',' && IsGroupedInteger(digits, '.'))
            Ambiguous(t, column, "the column writes its decimals with a comma, and \".\" groups thousands there");
        if (digits.find_first_not_of("0123456789") == std::string_view::npos) convention.Digits = true;
        return t.front() == '+' ? t.substr(1) : t;
    }
    if (const int b = BooleanWord(t); b >= 0) return b ? "1" : "0";
    for (const char* wrapper : {"NumberInt(", "NumberLong("}) {
        if (!t.starts_with(wrapper)) continue;
        std::string inner = t.substr(std::string_view(wrapper).size());
        if (!inner.empty() && inner.back() == ')') inner.pop_back();
        return ReadNumber(inner, convention, column);
    }
    if (t.starts_with("$") || t.starts_with("US$")) return ReadNumber(AfterMarker(t, "$"), convention, column);
    if (UMathUtil::IsHexText(t)) {
        if (convention.Digits)
            throw EConvertError("'" + t + "' in the column " + std::string(column) +
                                " is hexadecimal, but earlier values of digits alone were read as decimal numbers");
        convention.Hex = true;
        const std::string decimal = UMathUtil::HexToDecimalText(t);
        if (decimal.empty()) throw EConvertError("'" + t + "' is not a valid hexadecimal number");
        return decimal;
    }
    return ReadSeparated(t, convention, column);
}

std::string TNumberFormatParser::ReadSeparated(const std::string& t, TNumberConvention& convention,
                                               std::string_view column) const {
    // A sign in front, or the minus at the end of the Netherlands form.
    std::string_view body(t);
    bool minus = false;
    if (body.front() == '-' || body.front() == '+') {
        minus = body.front() == '-';
        body.remove_prefix(1);
    } else if (body.back() == '-') {
        minus = true;
        body.remove_suffix(1);
    }
    if (body.empty() || body.find_first_not_of("0123456789.,") != std::string_view::npos || body.back() == '.' ||
        body.back() == ',')
        return t;
    const std::size_t last = body.find_last_of(".,");
    const std::size_t points = static_cast<std::size_t>(std::count(body.begin(), body.end(), '.'));
    const std::size_t commas = static_cast<std::size_t>(std::count(body.begin(), body.end(), ','));
    char decimal = 0;  // the separator the text writes its decimals with
    bool hasFraction = false;
    if (last == std::string_view::npos) {
        // Digits and the minus at the end.
    } else if (points > 0 && commas > 0) {
        // "1,234.5", "1.234,5": the last separator is the decimal one, the other groups.
        decimal = body[last];
        const char group = decimal == '.' ? ',' : '.';
        if ((decimal == '.' ? points : commas) != 1 || !IsGroupedInteger(body.substr(0, last), group)) return t;
        hasFraction = true;
    } else if (points + commas > 1) {
        // "7,654,321", "1.234.567": thousands alone.
        const char group = body[last];
        if (!IsGroupedInteger(body, group)) return t;
        decimal = group == '.' ? ',' : '.';
    } else {
        const std::string_view before = body.substr(0, last);
        const std::string_view after = body.substr(last + 1);
        if (after.size() != 3 || before.empty() || before == "0" || before.size() > 3) {
            decimal = body[last];
            hasFraction = true;
        } else {
            // "1,234": a thousand and more, or one and a fraction.
            decimal = convention.Decimal                      ? convention.Decimal
                      : ConfiguredDecimalSeparator == ','     ? ','
                                                              : '.';
            hasFraction = decimal == body[last];
        }
    }
    if (decimal != 0) {
        if (convention.Decimal != 0 && convention.Decimal != decimal)
            throw EConvertError("'" + t + "' in the column " + std::string(column) + " writes its decimals with \"" +
                                std::string(1, decimal) + "\", but the column's earlier values write them with \"" +
                                std::string(1, convention.Decimal) + "\"");
        convention.Decimal = decimal;
    }
    std::string number = minus ? "-" : "";
    for (char c : body) {
        if (IsDigitChar(c))
            number += c;
        else if (hasFraction && c == decimal)
            number += '.';
    }
    return number;
}

}  // namespace qm
