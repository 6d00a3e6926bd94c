#pragma once
#include <cstddef>
#include <string_view>

#include "foundation/UDateFormatParser.h"
#include "foundation/UFormatSettings.h"

// Type tests over the sample rows of a source column. Empty values and "N/A"
// (any case) count as missing. Every test is false without rows or when the
// column lies beyond the first row.
namespace qm::UDataTypeUtil {

// The whole text reads as a floating-point number with a point as decimal
// separator (blanks around, a sign, an exponent allowed).
bool IsNumber(std::string_view text);
// Every present value is a number / a 32-bit integer / a float by the format
// settings or a 64-bit integer; false when no value is present.
bool IsNumericColumn(const TSampleRows& rows, std::ptrdiff_t column);
bool IsIntegerColumn(const TSampleRows& rows, std::ptrdiff_t column);
bool IsFloatColumn(const TSampleRows& rows, std::ptrdiff_t column,
                   const TFormatSettings& settings = FormatSettings());
// Some value is longer than 255 characters.
bool IsLongTextColumn(const TSampleRows& rows, std::ptrdiff_t column);

}  // namespace qm::UDataTypeUtil
