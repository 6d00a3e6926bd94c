/*
 * Turns the text of XML nodes into typed values and back: numbers, booleans, dates, colours, code
 * page text and binary data. The Try helpers parse and report failure through their result; the
 * plain ValueAs readers turn that failure into an EConvertError, the Def readers into the caller's
 * default. The writers format a value by the document's settings and store it as UTF-8 in the
 * node, an attribute or a named child. The Write methods with a default skip a value equal to it
 * unless WriteDefaultValues is set, so reader and writer must agree on the default.
 */
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "documents/xml/UXmlDocument.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/Exception.h"
#include "foundation/UDateTime.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringList.h"

namespace qm {

namespace {

[[noreturn]] void NotValid(std::string_view text, const char* what) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// A decimal integer, or "$" / "0x" and hex digits, with an optional sign.
bool TryInt64(std::string_view text, int64_t& value) {
    // The trimmed copy serves only to recognise a sign and a hex prefix; decimal text goes to
    // TryTextToInt64 as it came, sign included.
    std::string_view s = TrimBlanksUtf8(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::string_view hex;
    if (!s.empty() && s[0] == '$')
        hex = s.substr(1);
    else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        hex = s.substr(2);
    else
        return UMathUtil::TryTextToInt64(text, value);
    // Sixteen hex digits fill 64 bits, so a longer run is refused rather than losing its top
    // digits.
    if (hex.empty() || hex.size() > 16) return false;
    uint64_t v = 0;
    for (char c : hex) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    // The bits are taken as they stand: "$FFFFFFFFFFFFFFFF" gives -1, and "-$10" gives -16.
    value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

bool TryInt32(std::string_view text, int32_t& value) {
    int64_t v = 0;
    if (!TryInt64(text, v)) return false;
    // "$FFFFFFFF" reads as -1, as a 32-bit hex literal does.
    const bool hex = text.find_first_of("$xX") != std::string_view::npos;
    // Only a non-negative hex value of up to 32 bits is wrapped: "$80000000" becomes -2147483648,
    // while the decimal 2147483648 fails the range test below.
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Tries the words first and then a number, of which zero is false and anything else true, so "1"
// and "0.5" both give true. The value is left alone when the text is neither.
bool TryBool(std::string_view text, bool& value) {
    const std::string_view s = TrimBlanksUtf8(text);
    if (SameText(s, "true")) {
        value = true;
        return true;
    }
    if (SameText(s, "false")) {
        value = false;
        return true;
    }
    double number = 0;
    if (!UMathUtil::TryTextToFloat(s, '.', number)) return false;
    value = number != 0;
    return true;
}

bool TryFloat(std::string_view text, double& value) {
    return UMathUtil::TryTextToFloat(text, '.', value);
}

std::string CommaToPoint(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

// The date and time of the text in XML Schema form, or nothing when it is none. Readers with a
// default take every text: no exception for a text that is no date.
std::optional<TXmlDateTime> ParseDateTime(std::string_view text, bool localBias);

// The value is assigned only on success, so a caller may preset it with a default.
bool TryDateTime(std::string_view text, bool localBias, TXmlDateTime& value) {
    const std::optional<TXmlDateTime> parsed = ParseDateTime(text, localBias);
    if (parsed) value = *parsed;
    return parsed.has_value();
}

// Text converted to or from a legacy code page (Windows-1252 for 0); "?" for what it lacks.
std::string Recode(std::string_view text, const char* to, const char* from) {
    UCharsetUtil::TCodeConverter converter(to, from);
    // Without a converter for this pair of encodings the text is returned unconverted instead of
    // failing.
    if (!converter.IsOpen()) return std::string(text);
    std::string out;
    converter.Convert(
        text, out,
        [&out](std::string_view rest) {
            // For UTF-8 input this steps over the lead byte and its continuation bytes (binary
            // 10xxxxxx), so that a character of three bytes yields one "?" and not three.
            std::size_t skip = 1;
            while (skip < rest.size() && (static_cast<unsigned char>(rest[skip]) & 0xC0) == 0x80) ++skip;
            out += '?';
            return skip;
        },
        false);
    return out;
}

std::string AnsiName(const TXmlDocument& doc) {
    // 65001 is the number of UTF-8, which is no legacy page, so it falls back to 1252 just as 0
    // does.
    return IconvName(doc.CodePage && doc.CodePage != 65001 ? doc.CodePage : 1252);
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64: 'A' to 'Z' give 0 to 25, 'a' to 'z' 26 to 51, the digits 52 to 61. Since
// padding counts as zero bits, the caller has to know from the length how many decoded bytes are
// real.
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;  // "=" and anything else count as zero bits
}

// Drops the line breaks and indents that BufferWrite puts between its lines, along with every
// other byte up to 32. The cast keeps bytes above 127, which are negative where char is signed.
std::string WithoutBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32) out += c;
    return out;
}

}  // namespace

// ---- text forms

std::string XmlFloatToText(double value, int32_t significantDigits, bool exponentAllowed) {
    // Scales the number to an integer m of d digits and keeps in n how many of them stand before
    // the point, then builds the text from the digits of m. With six digits 1234.5 becomes m =
    // 123450 and n = 4; the trailing zero goes, and the point is set after the fourth digit:
    // "1234.5".
    int32_t d = significantDigits;
    if (d < 1 || d > 9) throw Exception("significant digits out of range");
    // The scaling loops below would not end for zero or an infinity, and NaN has no digits, so
    // these leave here.
    if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF";
    std::string sign;
    double x = value;
    if (x < 0) {
        sign = "-";
        x = -x;
    }
    int32_t n = d;
    const double limit = std::pow(10.0, d);
    // After both loops x lies between limit / 10 and limit: with d = 3, 0.05 is raised to 500
    // while n drops from 3 to -1.
    while (limit / 10 > x) {
        x *= 10;
        --n;
    }
    while (x >= limit) {
        x *= 0.1;
        ++n;
    }
    auto m = static_cast<int64_t>(std::nearbyint(x));
    // Rounding can carry into one digit more: 9.996 with d = 3 is scaled to 999.6, rounds to 1000
    // and has to become m = 100 with n = 2, which prints as "10".
    if (m == static_cast<int64_t>(limit)) {
        m /= 10;
        ++n;
    }
    // Trailing zeros go only while they lie behind the point (n < d); those before it carry the
    // magnitude.
    while (m % 10 == 0 && n < d) {
        m /= 10;
        --d;
    }
    bool exponent = false;
    int32_t e = 0;
    // Here d is the count of digits left after stripping. 1234567 with three digits has n = 7,
    // beyond d + 2 = 5, and gives "1.23E6"; 0.0005 has n = -3 and gives "5E-4".
    if (exponentAllowed && (n < -1 || n > d + 2)) {
        exponent = true;
        e = n - 1;
        n = 1;
    }
    std::string s = std::to_string(m);
    // Places before the point that were rounded off are filled with zeros: 123456 with three
    // digits and no exponent gives "123000".
    while (d < n) {
        s += '0';
        ++d;
    }
    // These are the zeros between the point and the first digit: 0.05 has m = 5 and n = -1, so one
    // zero goes in front and then the point, giving ".05" with no zero ahead of the point.
    while (n < 0) {
        s.insert(0, 1, '0');
        ++n;
    }
    if (n == 0)
        s.insert(0, 1, '.');
    else if (n < d)
        s.insert(static_cast<std::size_t>(n), 1, '.');
    if (exponent) s += "E" + std::to_string(e);
    return sign + s;
}

// Minutes to add to local time to get UTC, thus negative east of Greenwich: a zone two hours ahead
// gives -120. The offset is the one in force at the moment of the call, not at the date being
// converted.
int32_t XmlLocalTimeBias() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return static_cast<int32_t>(-local.tm_gmtoff / 60);
}

std::string XmlDateToText(TXmlDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d", y, m, d);
    return buf;
}

// The clock time is written as it stands, without any shift; localBias only decides whether "Z" or
// the local offset follows.
std::string XmlTimeToText(TXmlDateTime value, int32_t splitSecondDigits, bool localBias) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", h, n, s);
    std::string text = buf;
    // The digits are cut, not rounded: 987 ms with two digits gives ".98". Three is the limit,
    // since the time is decoded to milliseconds.
    if (splitSecondDigits > 0) {
        std::snprintf(buf, sizeof buf, ".%.3d", ms);
        text.append(buf, 1 + static_cast<std::size_t>(std::min(splitSecondDigits, 3)));
    }
    if (!localBias) return text + "Z";
    const int32_t bias = XmlLocalTimeBias();
    const int32_t minutes = bias < 0 ? -bias : bias;
    // The sign is the reverse of the bias: -120 gives "+02:00", 300 gives "-05:00", and 0 counts
    // as "+".
    std::snprintf(buf, sizeof buf, "%c%.2d:%.2d", bias < 1 ? '+' : '-', minutes / 60, minutes % 60);
    return text + buf;
}

std::string XmlDateTimeToText(TXmlDateTime value, int32_t splitSecondDigits, bool localBias) {
    return XmlDateToText(value) + "T" + XmlTimeToText(value, splitSecondDigits, localBias);
}

namespace {

// Reads the fields by fixed position and does not look at the separators: in
// "2024-03-05T10:20:30.250+02:00" the hour is at 12 and 13 and the fraction at 21 to 23. Blanks in
// front are not trimmed and would shift each field.
std::optional<TXmlDateTime> ParseDateTime(std::string_view text, bool localBias) {
    // 1-based positions, as the form is described.
    const auto part = [&](std::size_t from, std::size_t to) {
        return from <= text.size() ? text.substr(from - 1, to - from + 1) : std::string_view();
    };
    // The number lambda returns 0 for a missing field as well, so this flag is what tells a bad
    // text from a real zero; it has to be tested before the fields are encoded.
    bool missing = false;  // a required number is not there
    const auto number = [&](std::string_view digits, bool required) -> int {
        int32_t v = 0;
        if (UMathUtil::TryTextToInt32(digits, v)) return v;
        if (required) missing = true;
        return 0;
    };
    TXmlDateTime date = 0;
    const int year = number(part(1, 4), true), month = number(part(6, 7), true), day = number(part(9, 10), true);
    if (missing || !TryEncodeDate(year, month, day, date)) return std::nullopt;
    // Text too short to reach the seconds gives the date alone, with no time of day.
    if (text.size() <= 16) return date;
    TXmlDateTime time = 0;
    const int seconds = number(part(18, 19), false);
    const std::string_view fraction = part(21, 23);
    // Only three digits count as milliseconds. With no fraction, as in "10:20:30+02:00", these
    // positions hold "02:", which is no number and gives 0.
    const int ms = fraction.size() == 3 ? number(fraction, false) : 0;
    const int hour = number(part(12, 13), true), minute = number(part(15, 16), true);
    if (missing || !TryEncodeTime(hour, minute, seconds, ms, time)) return std::nullopt;
    // The fraction of a day counts away from zero in this format, so before day zero the time is
    // subtracted: day -1 at 06:00 is -1.25, not -0.75.
    TXmlDateTime result = date + (date < 0 ? -time : time);
    if (localBias) {
        // The zone follows the seconds and their fraction; it need not sit at position 24.
        const std::size_t sign = text.find_first_of("+-", 19);
        if (sign != std::string_view::npos) {
            const int hours = number(text.substr(sign + 1, 2), true);
            if (missing) return std::nullopt;
            // Adding 4 steps over the sign, two hour digits and the colon; missing minutes count
            // as zero.
            const int minutes = sign + 4 < text.size() ? number(text.substr(sign + 4, 2), false) : 0;
            const double zone = (hours * 60 + minutes) / 1440.0;
            // First to UTC, then below to local time: 10:20+02:00 is 08:20 UTC, and on a machine
            // with bias -60 it ends as 09:20. Text without an offset is taken as UTC and gets only
            // the second step.
            result += text[sign] == '+' ? -zone : zone;
        }
        result -= XmlLocalTimeBias() / 1440.0;
    }
    return result;
}

}  // namespace

TXmlDateTime XmlTextToDateTime(std::string_view text, bool localBias) {
    const std::optional<TXmlDateTime> parsed = ParseDateTime(text, localBias);
    if (!parsed) NotValid(text, "date and time");
    return *parsed;
}

// ---- value readers and writers

bool TXmlNode::ValueAsBool() const {
    const std::string v = GetValueUtf8();
    bool b = false;
    if (!TryBool(v, b)) NotValid(v, "boolean value");
    return b;
}

double TXmlNode::ValueAsFloat() const {
    const std::string v = GetValueUtf8();
    double d = 0;
    if (!TryFloat(v, d)) NotValid(v, "floating point value");
    return d;
}

// Passes false, so an offset in the text is ignored and the clock time comes back as written.
TXmlDateTime TXmlNode::ValueAsDateTime() const {
    return XmlTextToDateTime(GetValueUtf8(), false);
}

int32_t TXmlNode::ValueAsInteger() const {
    const std::string v = GetValueUtf8();
    int32_t i = 0;
    if (!TryInt32(v, i)) NotValid(v, "integer value");
    return i;
}

int64_t TXmlNode::ValueAsInt64() const {
    const std::string v = GetValueUtf8();
    int64_t i = 0;
    if (!TryInt64(v, i)) NotValid(v, "integer value");
    return i;
}

// Text that does not parse gives def and no exception; the other Def readers do the same.
bool TXmlNode::ValueAsBoolDef(bool def) const {
    bool b = def;
    return TryBool(GetValueUtf8(), b) ? b : def;
}

// The comma is accepted here, so "1,5" gives 1.5, whereas ValueAsFloat hands the text on
// unchanged.
double TXmlNode::ValueAsFloatDef(double def) const {
    double d = def;
    return TryFloat(CommaToPoint(GetValueUtf8()), d) ? d : def;
}

// Ignores an offset in the text, unlike ReadAttributeDateTime, which follows the document's
// UseLocalTimeBias.
TXmlDateTime TXmlNode::ValueAsDateTimeDef(TXmlDateTime def) const {
    TXmlDateTime v = def;
    return TryDateTime(GetValueUtf8(), false, v) ? v : def;
}

int32_t TXmlNode::ValueAsIntegerDef(int32_t def) const {
    int32_t i = def;
    return TryInt32(GetValueUtf8(), i) ? i : def;
}

int64_t TXmlNode::ValueAsInt64Def(int64_t def) const {
    int64_t i = def;
    return TryInt64(GetValueUtf8(), i) ? i : def;
}

void TXmlNode::SetValueAsBool(bool value) {
    SetValueUtf8(value ? "true" : "false");
}

// The node must belong to a document, whose settings decide the digits and the exponent.
// FloatSignificantDigits outside 1 to 9 makes XmlFloatToText throw, and the node then keeps its
// old value.
void TXmlNode::SetValueAsFloat(double value) {
    const TXmlDocument& doc = *Document();
    SetValueUtf8(XmlFloatToText(value, doc.FloatSignificantDigits, doc.FloatExponentAllowed));
}

void TXmlNode::SetValueAsDate(TXmlDateTime value) {
    SetValueUtf8(XmlDateToText(value));
}

void TXmlNode::SetValueAsTime(TXmlDateTime value, int32_t splitSecondDigits) {
    SetValueUtf8(XmlTimeToText(value, splitSecondDigits, Document()->UseLocalTimeBias));
}

void TXmlNode::SetValueAsDateTime(TXmlDateTime value, int32_t splitSecondDigits) {
    SetValueUtf8(XmlDateTimeToText(value, splitSecondDigits, Document()->UseLocalTimeBias));
}

void TXmlNode::SetValueAsInteger(int32_t value) {
    SetValueUtf8(std::to_string(value));
}

void TXmlNode::SetValueAsInt64(int64_t value) {
    SetValueUtf8(std::to_string(value));
}

// ---- attribute readers

bool TXmlNode::ReadAttributeBool(std::string_view name, bool def) const {
    const TXmlNode* a = GetAttributeByName(name);
    return a ? a->ValueAsBoolDef(def) : def;
}

int32_t TXmlNode::ReadAttributeInteger(std::string_view name, int32_t def) const {
    const TXmlNode* a = GetAttributeByName(name);
    return a ? a->ValueAsIntegerDef(def) : def;
}

int64_t TXmlNode::ReadAttributeInt64(std::string_view name, int64_t def) const {
    const TXmlNode* a = GetAttributeByName(name);
    return a ? a->ValueAsInt64Def(def) : def;
}

double TXmlNode::ReadAttributeFloat(std::string_view name, double def) const {
    const TXmlNode* a = GetAttributeByName(name);
    return a ? a->ValueAsFloatDef(def) : def;
}

// An empty attribute counts as missing and gives def, since only the value is looked at;
// ReadString, by contrast, returns the empty text of a child that exists.
std::string TXmlNode::ReadAttributeString(std::string_view name, std::string_view def) const {
    const std::string v = GetAttributeValueByName(name);
    return v.empty() ? std::string(def) : v;
}

std::u16string TXmlNode::ReadAttributeUnicodeString(std::string_view name, std::u16string_view def) const {
    const std::string v = GetAttributeValueByName(name);
    return v.empty() ? std::u16string(def) : UCharsetUtil::Utf8ToUtf16(v, true);
}

// Returns bytes in the document's legacy code page, not UTF-8, with "?" for characters the page
// lacks. The default is returned unconverted, so it should already be in that page.
std::string TXmlNode::ReadAttributeAnsiString(std::string_view name, std::string_view def) const {
    const std::string v = GetAttributeValueByName(name);
    return v.empty() ? std::string(def) : Recode(v, AnsiName(*Document()).c_str(), "UTF-8");
}

TXmlDateTime TXmlNode::ReadAttributeDateTime(std::string_view name, TXmlDateTime def) const {
    const TXmlNode* a = GetAttributeByName(name);
    TXmlDateTime v = def;
    // With UseLocalTimeBias set, the offset in the text is applied and the result is local time.
    return a && TryDateTime(a->GetValueUtf8(), Document()->UseLocalTimeBias, v) ? v : def;
}

// ---- child readers

bool TXmlNode::ReadBool(std::string_view name, bool def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsBoolDef(def) : def;
}

TXmlDateTime TXmlNode::ReadDateTime(std::string_view name, TXmlDateTime def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsDateTimeDef(def) : def;
}

double TXmlNode::ReadFloat(std::string_view name, double def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsFloatDef(def) : def;
}

int32_t TXmlNode::ReadInteger(std::string_view name, int32_t def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsIntegerDef(def) : def;
}

int64_t TXmlNode::ReadInt64(std::string_view name, int64_t def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsInt64Def(def) : def;
}

// The colour travels through int32_t: hex text above the signed range is wrapped by TryInt32, and
// the cast back restores the same 32 bits. The default makes the same round trip unchanged.
TXmlColor TXmlNode::ReadColor(std::string_view name, TXmlColor def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? TXmlColor{static_cast<uint32_t>(n->ValueAsIntegerDef(static_cast<int32_t>(def.Rgb)))} : def;
}

std::string TXmlNode::ReadString(std::string_view name, std::string_view def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? n->GetValueUtf8() : std::string(def);
}

std::u16string TXmlNode::ReadUnicodeString(std::string_view name, std::u16string_view def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? UCharsetUtil::Utf8ToUtf16(n->GetValueUtf8(), true) : std::u16string(def);
}

std::string TXmlNode::ReadAnsiString(std::string_view name, std::string_view def) const {
    const TXmlNode* n = NodeByName(name);
    return n ? Recode(n->GetValueUtf8(), AnsiName(*Document()).c_str(), "UTF-8") : std::string(def);
}

// Overwrites the whole pen in any case: without the node it becomes a default TXmlPen, and a
// missing or unreadable field takes its own default. This fits WritePen, which may leave out
// fields that hold their default.
void TXmlNode::ReadPen(std::string_view name, TXmlPen& pen) const {
    const TXmlPen defaults;
    const TXmlNode* n = NodeByName(name);
    if (!n) {
        pen = defaults;
        return;
    }
    pen.Color = n->ReadColor("Color", defaults.Color);
    pen.Mode = n->ReadInteger("Mode", defaults.Mode);
    pen.Style = n->ReadInteger("Style", defaults.Style);
    pen.Width = n->ReadInteger("Width", defaults.Width);
}

void TXmlNode::ReadBrush(std::string_view name, TXmlBrush& brush) const {
    const TXmlBrush defaults;
    const TXmlNode* n = NodeByName(name);
    if (!n) {
        brush = defaults;
        return;
    }
    brush.Color = n->ReadColor("Color", defaults.Color);
    brush.Style = n->ReadInteger("Style", defaults.Style);
}

// ---- writers

#define QM_UNLESS_DEFAULT(equal) \
    if (!Document()->WriteDefaultValues && (equal)) return

void TXmlNode::WriteAttributeInteger(std::string_view name, int32_t value, int32_t def) {
    // The macro may return from the method. Nothing is touched in that case, so an attribute or
    // child already present keeps its text; this holds for each writer below that uses it.
    QM_UNLESS_DEFAULT(value == def);
    SetAttributeValueByName(name, std::to_string(value));
}

void TXmlNode::WriteAttributeInt64(std::string_view name, int64_t value, int64_t def) {
    QM_UNLESS_DEFAULT(value == def);
    SetAttributeValueByName(name, std::to_string(value));
}

// Equality is exact, on the double itself and not on the rounded text, so a value that differs
// from def only beyond the printed digits is still written.
void TXmlNode::WriteAttributeFloat(std::string_view name, double value, double def) {
    QM_UNLESS_DEFAULT(value == def);
    const TXmlDocument& doc = *Document();
    SetAttributeValueByName(name, XmlFloatToText(value, doc.FloatSignificantDigits, doc.FloatExponentAllowed));
}

void TXmlNode::WriteAttributeString(std::string_view name, std::string_view value, std::string_view def) {
    QM_UNLESS_DEFAULT(value == def);
    SetAttributeValueByName(name, value);
}

void TXmlNode::WriteAttributeUnicodeString(std::string_view name, std::u16string_view value,
                                           std::u16string_view def) {
    QM_UNLESS_DEFAULT(value == def);
    SetAttributeValueByName(name, UCharsetUtil::Utf16ToUtf8(value));
}

// Both value and def are in the legacy code page; they are compared before the conversion to
// UTF-8.
void TXmlNode::WriteAttributeAnsiString(std::string_view name, std::string_view value, std::string_view def) {
    QM_UNLESS_DEFAULT(value == def);
    SetAttributeValueByName(name, Recode(value, "UTF-8", AnsiName(*Document()).c_str()));
}

void TXmlNode::WriteAttributeDateTime(std::string_view name, TXmlDateTime value, TXmlDateTime def) {
    QM_UNLESS_DEFAULT(value == def);
    // Zero split-second digits: the text ends at whole seconds and milliseconds are dropped.
    SetAttributeValueByName(name, XmlDateTimeToText(value, 0, Document()->UseLocalTimeBias));
}

void TXmlNode::WriteAttributeBool(std::string_view name, bool value, bool def) {
    QM_UNLESS_DEFAULT(value == def);
    SetAttributeValueByName(name, value ? "true" : "false");
}

void TXmlNode::WriteBool(std::string_view name, bool value, bool def) {
    QM_UNLESS_DEFAULT(value == def);
    WriteNamedValue(name, value ? "true" : "false");
}

void TXmlNode::WriteDateTime(std::string_view name, TXmlDateTime value, TXmlDateTime def) {
    QM_UNLESS_DEFAULT(value == def);
    WriteNamedValue(name, XmlDateTimeToText(value, 0, Document()->UseLocalTimeBias));
}

void TXmlNode::WriteFloat(std::string_view name, double value, double def) {
    QM_UNLESS_DEFAULT(value == def);
    const TXmlDocument& doc = *Document();
    WriteNamedValue(name, XmlFloatToText(value, doc.FloatSignificantDigits, doc.FloatExponentAllowed));
}

// The digit count is a minimum, held between 1 and 8: 10 with four digits gives "$000A", while
// 0x1234 with two still gives "$1234". TryInt64 knows the "$" prefix, so ReadInteger can read the
// text back.
void TXmlNode::WriteHex(std::string_view name, uint32_t value, int32_t digits, uint32_t def) {
    QM_UNLESS_DEFAULT(value == def);
    char buf[32];
    std::snprintf(buf, sizeof buf, "$%.*X", std::clamp(digits, 1, 8), value);
    WriteNamedValue(name, buf);
}

void TXmlNode::WriteInteger(std::string_view name, int32_t value, int32_t def) {
    QM_UNLESS_DEFAULT(value == def);
    WriteNamedValue(name, std::to_string(value));
}

void TXmlNode::WriteInt64(std::string_view name, int64_t value, int64_t def) {
    QM_UNLESS_DEFAULT(value == def);
    WriteNamedValue(name, std::to_string(value));
}

void TXmlNode::WriteString(std::string_view name, std::string_view value, std::string_view def) {
    QM_UNLESS_DEFAULT(value == def);
    WriteNamedValue(name, value);
}

void TXmlNode::WriteUnicodeString(std::string_view name, std::u16string_view value, std::u16string_view def) {
    QM_UNLESS_DEFAULT(value == def);
    WriteNamedValue(name, UCharsetUtil::Utf16ToUtf8(value));
}

void TXmlNode::WriteAnsiString(std::string_view name, std::string_view value, std::string_view def) {
    QM_UNLESS_DEFAULT(value == def);
    WriteNamedValue(name, Recode(value, "UTF-8", AnsiName(*Document()).c_str()));
}

void TXmlNode::WriteColor(std::string_view name, TXmlColor value, TXmlColor def) {
    QM_UNLESS_DEFAULT(value == def);
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%.8X", value.Rgb);
    WriteNamedValue(name, buf);
}

// The child is created even when each field holds its default and is left out; ReadPen then finds
// it without fields and returns the defaults.
void TXmlNode::WritePen(std::string_view name, const TXmlPen& pen) {
    const TXmlPen defaults;
    TXmlNode* n = NodeFindOrCreate(name);
    if (!n) return;
    n->WriteColor("Color", pen.Color, defaults.Color);
    n->WriteInteger("Mode", pen.Mode, defaults.Mode);
    n->WriteInteger("Style", pen.Style, defaults.Style);
    n->WriteInteger("Width", pen.Width, defaults.Width);
}

void TXmlNode::WriteBrush(std::string_view name, const TXmlBrush& brush) {
    const TXmlBrush defaults;
    TXmlNode* n = NodeFindOrCreate(name);
    if (!n) return;
    n->WriteColor("Color", brush.Color, defaults.Color);
    n->WriteInteger("Style", brush.Style, defaults.Style);
}

#undef QM_UNLESS_DEFAULT

// ---- binary data

int64_t TXmlNode::BufferLength() const {
    // The decoded size follows from the length: four characters stand for three bytes, less one
    // for each of up to two closing "=". "TWE=" gives 3 - 1 = 2, and empty text gives 0.
    const std::string text = WithoutBlanks(GetValueUtf8());
    if (text.size() % 4 != 0) throw Exception("error while calculating streamlength");
    int64_t length = static_cast<int64_t>(text.size() / 4 * 3);
    for (std::size_t i = 0; i < 2 && i < text.size() && text[text.size() - 1 - i] == '='; ++i) --length;
    return length;
}

// Decodes the first count bytes into memory of the caller, which needs room for that many. A count
// below BufferLength stops early; one above it throws before anything is written.
void TXmlNode::BufferRead(void* buffer, int64_t count) const {
    if (count <= 0) return;
    const std::string text = WithoutBlanks(GetValueUtf8());
    if (text.size() % 4 != 0) throw Exception("error while calculating streamlength");
    if (BufferLength() < count) throw Exception("missing data in binary stream");
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t written = 0;
    for (std::size_t i = 0; i + 4 <= text.size() && written < count; i += 4) {
        // Four digits of six bits make one 24-bit group, first digit on top: "TWE=" gives
        // 0x4D6100, from which a count of 2 takes the bytes 4D and 61.
        const uint32_t v = static_cast<uint32_t>(Base64Digit(text[i])) << 18 |
                           static_cast<uint32_t>(Base64Digit(text[i + 1])) << 12 |
                           static_cast<uint32_t>(Base64Digit(text[i + 2])) << 6 |
                           static_cast<uint32_t>(Base64Digit(text[i + 3]));
        for (int k = 0; k < 3 && written < count; ++k) out[written++] = static_cast<unsigned char>(v >> (16 - 8 * k));
    }
}

// Reads two hex digits per byte with blanks ignored. There is no padding as in BufferRead, so the
// size is simply half the length. A character that is no hex digit counts as zero.
void TXmlNode::BufferReadHex(void* buffer, int64_t count) const {
    if (count <= 0) return;
    const std::string text = WithoutBlanks(GetValueUtf8());
    if (text.size() % 2 != 0) throw Exception("error while calculating streamlength");
    if (static_cast<int64_t>(text.size() / 2) < count) throw Exception("missing data in binary stream");
    auto* out = static_cast<unsigned char*>(buffer);
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
    };
    for (int64_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
}

void TXmlNode::BufferWrite(const void* buffer, int64_t count) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::string encoded;
    // Adding 2 rounds up to whole groups: 4 bytes need two groups, hence 8 characters.
    encoded.reserve(static_cast<std::size_t>((count + 2) / 3 * 4));
    for (int64_t i = 0; i < count; i += 3) {
        // The last group may hold one or two bytes. The bits it lacks are zero, and "=" replaces
        // the digits that would carry no data, so a single byte gives two digits and "==".
        const int64_t left = count - i;
        const uint32_t v = static_cast<uint32_t>(in[i]) << 16 | (left > 1 ? static_cast<uint32_t>(in[i + 1]) << 8 : 0) |
                           (left > 2 ? static_cast<uint32_t>(in[i + 2]) : 0);
        encoded += kBase64[v >> 18 & 63];
        encoded += kBase64[v >> 12 & 63];
        encoded += left > 1 ? kBase64[v >> 6 & 63] : '=';
        encoded += left > 2 ? kBase64[v & 63] : '=';
    }
    if (Document()->OutputLayout != 1) {
        SetValueUtf8(encoded);
        return;
    }
    // In layout 1 the text is cut into lines of 76 characters, which is 19 whole groups, and a
    // last line end and indent precede the closing tag. The readers drop these blanks again
    // through WithoutBlanks.
    const std::string lineStart = GetLineEndUtf8() + GetIndentUtf8();
    std::string value;
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        value += lineStart;
        value.append(encoded, i, 76);
    }
    value += lineStart;
    SetValueUtf8(value);
}

}  // namespace qm
