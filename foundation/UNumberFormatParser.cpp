#include "foundation/UNumberFormatParser.h"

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
