#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::UMathUtil {

// Every character is 0-9 or A-F (capitals only) and at least one is a letter.
bool IsHexText(std::string_view text);
// The decimal text of a hexadecimal digit string of any length, exact (no
// floating point, no overflow): "1F" -> "31". Empty for a text that is not hex.
std::string HexToDecimalText(std::string_view hex);

// A floating-point number: optional surrounding blanks, a sign, digits with at
// most one `decimalSeparator`, an optional exponent (e, E, a sign, digits).
bool TryTextToFloat(std::string_view text, char decimalSeparator, double& value);
// A plain decimal ("-12.5", "007", "0.000125": an optional "-", digits, at most one "." between
// digits, nothing else) whose significant digits make a whole number up to 2^53 and that has at
// most 22 decimals: both that number and the power of ten are exact doubles, so one division
// gives the correctly rounded value, the one from_chars gives. False for any other text, which
// then takes the general conversion.
bool ExactPlainDecimal(std::string_view text, double& value);
// A decimal integer with optional surrounding blanks and sign, in range.
bool TryTextToInt32(std::string_view text, std::int32_t& value);
bool TryTextToInt64(std::string_view text, std::int64_t& value);
// As the two above, raising EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);

}  // namespace qm::UMathUtil
