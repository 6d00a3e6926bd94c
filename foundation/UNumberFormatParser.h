#pragma once
#include <string>
#include <string_view>

#include "foundation/UFormatSettings.h"

namespace qm {

// The forms number texts arrive in.
enum TNumberFormat {
    nfUndefined,
    nfNethedland,  // decimal comma, "." between thousands, maybe a minus at the end
    nfBoolean,     // true/false, y/n, yes/no, 是/否
    nfHex,         // hexadecimal digits in capitals
    nfDollar,      // "$12.50", "US$12.50"
    nfNumberInt,   // NumberInt(42)
    nfNumberLong,  // NumberLong(42)
    nfNormal
};

// What the values of one column have shown of how they write a number: read by
// TNumberFormatParser::ReadNumber value after value.
struct TNumberConvention {
    // '.' or ',' once a value wrote its decimals (or its thousands) in a way that
    // says which; 0 while none has.
    char Decimal = 0;
    // A value was hexadecimal ("1F"): texts of digits alone read both ways.
    bool Hex = false;
    // A text of digits alone was read as a decimal number.
    bool Digits = false;
};

// "nfNethedland", ... for the debug log.
const char* NumberFormatName(TNumberFormat format);

// Classifies a number text and rewrites it for a bound parameter ("DB": the
// system's decimal separator) or for SQL text (a decimal point).
class TNumberFormatParser {
public:
    // The system's separator from the settings, the configured one from
    // TDBImportSettings.
    explicit TNumberFormatParser(const TFormatSettings& settings = FormatSettings());
    TNumberFormatParser(char systemDecimalSeparator, char configuredDecimalSeparator);

    TNumberFormat GetNumberFormat(std::string_view text) const;
    // Raises EConvertError for a text of the hexadecimal kind that is no hex number.
    std::string ConvertNumber(std::string_view text, TNumberFormat kind, std::string_view target) const;
    // True when ConvertNumber gives the text back unchanged, found without making a string:
    // a plain number (digits, signs, points the target keeps) in the usual format.
    bool KeepsNumber(std::string_view text, TNumberFormat kind, std::string_view target) const;

    // One number text read by itself, in the C form that a bound or literal
    // number takes ("-1234.5", "1e5"); empty for a null number text. A plain C
    // number stands as it is; a decimal comma, thousands separators, a minus at
    // the end, a "$", a Boolean word, hexadecimal digits and the NumberInt/
    // NumberLong wrappers are read. A text that two conventions read as two
    // different numbers ("1,234") takes the convention the column's values have
    // shown, else the configured separator's, and that becomes the column's.
    // A text of no number form comes back as it is, for the caller's own message.
    // Raises EConvertError naming the column and the text for a text that is
    // ambiguous within what the column has shown, or whose separators contradict
    // the column's.
    std::string ReadNumber(std::string_view text, TNumberConvention& convention, std::string_view column) const;

    char SystemDecimalSeparator;
    char ConfiguredDecimalSeparator;

private:
    // ReadNumber of a text with a decimal comma, thousands separators or a minus at the end.
    std::string ReadSeparated(const std::string& text, TNumberConvention& convention, std::string_view column) const;
    std::string ConvertSpecial(std::string_view text, TNumberFormat kind) const;
};

}  // namespace qm
