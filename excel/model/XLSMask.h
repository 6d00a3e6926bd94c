#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XssUtils.h"
#include "foundation/UFormatSettings.h"

// Renders a number as the text an Excel number format shows, and tells the
// colour of the section used.
namespace qm {

// Token kinds of a parsed format section.
enum TMaskKind : std::uint8_t {
    mkMark = 0,           // "@" (Char '@') or an exponent mark (Char 'E'/'e', Text the sign)
    mkChar = 1,           // one literal character
    mkText = 2,           // quoted text or a currency text
    mkDigitHash = 3,      // "#"
    mkDigitSpace = 4,     // "?"
    mkDigitZero = 5,      // "0"
    mkYear2 = 6,
    mkYear4 = 7,
    mkMonth = 8,
    mkMonth2 = 9,
    mkMonthShort = 10,
    mkMonthLong = 11,
    mkMonthLetter = 12,
    mkDay = 13,
    mkDay2 = 14,
    mkDayShort = 15,
    mkDayLong = 16,
    mkHour = 17,
    mkHour2 = 18,
    mkHour12 = 19,
    mkHour12_2 = 20,
    mkElapsedHours = 21,
    mkMinute = 22,
    mkMinute2 = 23,
    mkElapsedMinutes = 24,
    mkSecond = 25,
    mkSecond2 = 26,
    mkElapsedSeconds = 27,
    mkAmPm = 28,          // "AM"/"PM"
    mkAmPmLower = 29,     // "am"/"pm"
    mkAP = 30,            // "a"/"p" or "A"/"P" (Char gives the case)
    mkDecimal = 31,
    mkPercent = 32,
    mkComma = 34          // a comma: grouping or scaling in numbers, a literal in dates
};

struct TMaskData {
    TMaskKind Kind = mkChar;
    char32_t Char = 0;
    std::string Text;  // UTF-8: the literal text of mkChar and mkText
    // Where a digit placeholder stands: its role and its rank (integer digits
    // count from the right, the others from the left).
    std::uint8_t Role = 0;
    std::int16_t Rank = 0;
};

struct TMaskSection {
    // Flag bits.
    static constexpr std::uint8_t fText = 1, fComma = 2, fDecimal = 4, fPercent = 8, fExponent = 16, fDate = 32,
                                  fZero = 64;

    bool Present = false;
    std::vector<TMaskData> Tokens;
    int32_t Color = 0;  // 0x00BBGGRR, 0 when none
    std::uint8_t Flags = 0;
    int32_t DecimalPos = -1;      // token index of the decimal point
    int32_t DecimalDigits = 0;    // placeholders after the decimal point
    int32_t ThousandsScale = 0;   // commas after the last digit placeholder, at most 4
    bool Grouping = false;        // a comma stands between digit placeholders
    int32_t IntDigits = 0;        // integer (or mantissa) placeholders
    int32_t ExpDigits = 0;        // placeholders after an exponent mark
    int32_t TimeDecimals = 0;     // "0"s after the seconds' point, at most 3
    bool IntAllZero = true;       // every integer placeholder is "0"
    // A fraction: numerator placeholders, denominator placeholders or a fixed denominator.
    bool Fraction = false;
    bool FractionHasInteger = false;
    int32_t NumDigits = 0;
    int32_t DenDigits = 0;
    int32_t FixedDen = 0;
};

class TExcelMask {
public:
    explicit TExcelMask(const TFormatSettings& settings = TFormatSettings::Default());

    // Parses the format text; raises "Format string more than 255 characthers"
    // for 256 UTF-16 units or more, keeping the sections it had.
    void SetMask(std::string_view mask);
    // The text of the value; valid until the next call.
    const std::string& FormatNumber(double value);
    void Clear();

    const std::string& GetMask() const { return mask_; }
    // The colour of the section the last FormatNumber used.
    int32_t ResultColor() const { return resultColor_; }
    const TMaskSection& Section(int32_t i) const { return sections_[i]; }
    // Separators and names come from here; copied unless it is the object given last.
    void SetFormatSettings(const TFormatSettings& settings);

private:
    void ParseSection(std::string_view text, TMaskSection& section);
    void Analyse(TMaskSection& section);
    void FormatSection(const TMaskSection& section, double value, bool negative);
    void FormatPlaceholders(const TMaskSection& section, double value, bool negative);
    void FormatExponent(const TMaskSection& section, double value, bool negative);
    // Writes the tokens of a number section from the digits split before.
    void WriteNumber(const TMaskSection& section, bool grouping, int32_t exponent);
    void FormatFraction(const TMaskSection& section, double value, bool negative);
    void FormatDateSection(const TMaskSection& section, double value);
    void FormatGeneral(const TMaskSection& section, double value, bool negative);
    // Rounds |value| half away from zero to `decimals` places: integer digits
    // (empty for zero) into intDigits_, exactly `decimals` digits into fracDigits_.
    void SplitDigits(double value, int32_t decimals);
    void SplitDecimal(const XssUtils::TDecimalDigits& digits, int32_t decimals);
    void PutInteger(const TMaskData& token, const TMaskSection& section, const std::string& digits, bool grouping);

    TFormatSettings settings_;
    const TFormatSettings* settingsSource_ = nullptr;
    std::string mask_;
    TMaskSection sections_[4];
    int32_t resultColor_ = 0;
    std::string result_;
    std::string intDigits_;
    std::string fracDigits_;
    std::string aux_;
};

}  // namespace qm
