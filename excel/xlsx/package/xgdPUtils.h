#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/UDateTime.h"

namespace qm {

// Conversions between the text of XML attributes and elements and typed values. Numbers and
// booleans are read and written in the XML form whatever the user's locale; nothing here reads
// or changes process-wide locale state.
namespace xgdPUtils {

// '.' as the decimal separator, an optional exponent, "INF", "-INF" and "NaN"; 0 (false) for
// any other text.
double XmlStrToFloat(std::string_view s);
bool TryXmlStrToFloat(std::string_view s, double& x);
// Decimal, or hexadecimal after '#' (colours: "#FF0000"); def (false) for any other text.
int32_t XmlStrToIntDef(std::string_view s, int32_t def);
bool TryXmlStrToInt(std::string_view s, int32_t& i);
bool TryXmlStrToLongword(std::string_view s, int32_t& i);
// "true", "1", "t" and "false", "0", "f" in any case; raises EConvertError
// `Invalid boolean value "<s>"` for anything else.
bool XmlStrToBool(std::string_view s);
// Only "true" and "false" (any case); b stays as it was otherwise.
bool TryXmlStrToBool(std::string_view s, bool& b);
// W3CDTF / ISO 8601: YYYY[-MM[-DD[Thh:mm[:ss[.f]][Z|+hh:mm|-hh:mm]]]]; a time-zone offset is
// taken off, so the result is UTC. 0 for any other text.
TDateTime XmlStrToDateTime(std::string_view s);
// Raises "Not implemented: TryXmlStrToDateTime": nothing in the system needs it.
bool TryXmlStrToDateTime(std::string_view s, TDateTime& d);

std::string XmlIntToStr(int64_t i);
// Upper-case hexadecimal of the 32-bit pattern, at least 6 (Digits) digits.
std::string XmlIntToHex6(int32_t i);
std::string XmlIntToHex(int32_t i, int digits);
// The shortest text that reads back to the same double: fixed notation for magnitudes from
// 0.00001 to below 1E15, else mantissa, 'E' and exponent ("1E-6", "1.5E15").
std::string XmlFloatToStr(double x);
// "yyyy-mm-ddThh:nn:ssZ": whole seconds, no time-zone conversion.
std::string XmlDateTimeToStr(TDateTime d);
inline std::string XmlBoolToStr(bool b) { return b ? "1" : "0"; }

// As XLSUtils: 1-based character position of the first (last) c in s, -1 when there is none.
int CPos(char c, std::string_view s);
int CRPos(char c, std::string_view s);
// The text before the first c; s keeps the text after it (all of s, and s empties, without c).
std::string SplitAtChar(char c, std::string& s);
// The text after the first ':' (all of s without one).
std::string_view StripNamespacePrefix(std::string_view s);

// Sum of the bytes of the UTF-16LE form of s (the character codes of an ASCII name).
int32_t StrHashSum(std::string_view s);
// RS hash over the UTF-16 code units of s: h := h * a + c, a := a * 378551, from a = 63689.
int32_t StrHashRS(std::string_view s);

// An attribute value as the simple DOM keeps it: leading and trailing CR and LF removed,
// TABs dropped, CR LF, LF CR, a lone CR and a lone LF each one blank.
std::string NormalizeAttrValue(std::string_view s);

}  // namespace xgdPUtils

// Tells the owner of a generated document about elements and attributes it does not know.
class TXgdPErrors {
public:
    using TOnError = std::function<void(TXgdPErrors&)>;

    std::string Text;  // the last report
    TOnError OnError;

    void SetOnError(TOnError handler) { OnError = std::move(handler); }
    // Kind 0: `Unknown Attribute "<name>"`, 1: `Unknown Element "<name>"`, behind "Row <row>: ".
    void ReportUnknown(int kind, std::string_view name, int row);
};

}  // namespace qm
