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

    char SystemDecimalSeparator;
    char ConfiguredDecimalSeparator;

private:
    std::string ConvertSpecial(std::string_view text, TNumberFormat kind) const;
};

}  // namespace qm
