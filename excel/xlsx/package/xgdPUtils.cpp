/*
 * Turns the text of XML attributes and elements into numbers, booleans and dates and back, and
 * adds a few string helpers, two name hashes and an error reporter. The functions keep no state
 * here, so they can be called in any order. XmlStrToFloat and XmlStrToIntDef are thin wrappers
 * that replace a failed Try call with a default, while the boolean and date parsers have rules of
 * their own. TXgdPErrors is the one part with state: it stores the last report and passes itself
 * to the handler.
 */
#include "excel/xlsx/package/xgdPUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "excel/base/XLSUtils.h"
#include "foundation/Exception.h"
#include "foundation/UMathUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace xgdPUtils {

namespace {

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimXmlSpace(std::string_view s) {
    while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `count` digits at s[pos].
bool Digits(std::string_view s, std::size_t& pos, std::size_t count, int& value) {
    // On failure pos stays where it was, but value may already be zeroed or half built, so the
    // callers give up on false.
    if (pos + count > s.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

// UTF-16 code units of UTF-8 text, one at a time.
template <typename F>
void ForEachUtf16Unit(std::string_view s, F&& unit) {
    // The loop has no step of its own: Decode moves pos past the character it read. A character
    // above U+FFFF reaches the callback as two surrogate units.
    for (std::size_t pos = 0; pos < s.size();) {
        UUtf8::ForEachUtf16Unit(UUtf8::Decode(s, pos), [&unit](char16_t u) { unit(static_cast<uint32_t>(u)); });
    }
}

}  // namespace

bool TryXmlStrToFloat(std::string_view s, double& x) {
    s = TrimXmlSpace(s);
    if (s == "INF" || s == "+INF") {
        x = HUGE_VAL;
        return true;
    }
    if (s == "-INF") {
        x = -HUGE_VAL;
        return true;
    }
    if (s == "NaN") {
        x = std::nan("");
        return true;
    }
    // from_chars accepts a minus sign but no plus sign, so a leading '+' is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // from_chars would also take "inf" and "nan" in any spelling.
    const std::size_t first = !s.empty() && s.front() == '-' ? 1 : 0;
    // The index check also turns away an empty text and a lone '-'.
    if (first >= s.size() || !(IsDigit(s[first]) || s[first] == '.')) return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // "12px" stops at 'p' and is refused as a whole, and so is a number outside the range of a
    // double. x is written only on success.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    x = value;
    return true;
}

double XmlStrToFloat(std::string_view s) {
    double x = 0;
    // Bad text and a real zero look the same to the caller; use TryXmlStrToFloat where that
    // matters.
    return TryXmlStrToFloat(s, x) ? x : 0;
}

bool TryXmlStrToInt(std::string_view s, int32_t& i) {
    if (!s.empty() && s.front() == '#') {
        const std::string_view hex = s.substr(1);
        // Eight digits are the most a 32-bit value holds. "#FF0000" gives 16711680 and "#FFFFFFFF"
        // gives -1, since the bit pattern is kept.
        if (hex.empty() || hex.size() > 8) return false;
        uint32_t value = 0;
        const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        if (ec != std::errc() || end != hex.data() + hex.size()) return false;
        i = static_cast<int32_t>(value);
        return true;
    }
    return UMathUtil::TryTextToInt32(s, i);
}

int32_t XmlStrToIntDef(std::string_view s, int32_t def) {
    int32_t i = 0;
    return TryXmlStrToInt(s, i) ? i : def;
}

bool TryXmlStrToLongword(std::string_view s, int32_t& i) {
    // Skips the '#' branch of TryXmlStrToInt, so the whole text goes to the integer parser as it
    // stands.
    return UMathUtil::TryTextToInt32(s, i);
}

bool XmlStrToBool(std::string_view s) {
    const std::string lower = UUtf8::AsciiLower(s);
    if (lower == "true" || lower == "1" || lower == "t") return true;
    if (lower == "false" || lower == "0" || lower == "f") return false;
    throw EConvertError("Invalid boolean value \"" + std::string(s) + "\"");
}

bool TryXmlStrToBool(std::string_view s, bool& b) {
    // The short forms "1", "0", "t" and "f" fail here although XmlStrToBool takes them, so the two
    // cannot be swapped freely.
    const std::string lower = UUtf8::AsciiLower(s);
    if (lower == "true") {
        b = true;
        return true;
    }
    if (lower == "false") {
        b = false;
        return true;
    }
    return false;
}

TDateTime XmlStrToDateTime(std::string_view s) {
    // pos walks through the text, and an optional part is entered only when its separator is
    // there. Parts left out keep their defaults: "2024-05" means 1 May 2024 at midnight.
    s = TrimXmlSpace(s);
    std::size_t pos = 0;
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    double fraction = 0;
    if (!Digits(s, pos, 4, year) || year < 1) return 0;
    if (pos < s.size() && s[pos] == '-') {
        ++pos;
        if (!Digits(s, pos, 2, month)) return 0;
        if (pos < s.size() && s[pos] == '-') {
            ++pos;
            if (!Digits(s, pos, 2, day)) return 0;
        }
    }
    int offsetMinutes = 0;
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't')) {
        ++pos;
        // The bounds test must stand before s[pos++], which reads the ':' and steps over it in one
        // go.
        if (!Digits(s, pos, 2, hour) || pos >= s.size() || s[pos++] != ':' || !Digits(s, pos, 2, minute))
            return 0;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!Digits(s, pos, 2, second)) return 0;
            if (pos < s.size() && s[pos] == '.') {
                const std::size_t start = pos;
                ++pos;
                while (pos < s.size() && IsDigit(s[pos])) ++pos;
                if (pos == start + 1) return 0;
                // start is at the '.', so ".25" is read as 0.25; the check before it refuses a dot
                // with no digits.
                std::from_chars(s.data() + start, s.data() + pos, fraction);
            }
        }
        if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
            ++pos;
        } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            const int sign = s[pos++] == '-' ? -1 : 1;
            int oh = 0, om = 0;
            if (!Digits(s, pos, 2, oh) || pos >= s.size() || s[pos++] != ':' || !Digits(s, pos, 2, om) || oh > 14 ||
                om > 59)
                return 0;
            // "+05:30" gives 330 and "-05:30" gives -330; the value is subtracted below to reach
            // UTC.
            offsetMinutes = sign * (oh * 60 + om);
        }
    }
    // Leftover characters make the whole text invalid.
    if (pos != s.size()) return 0;
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date)) return 0;
    // 24:00:00 is the end of the day.
    if (hour == 24 && minute == 0 && second == 0 && fraction == 0) {
        // This has to happen before the range check below, which would refuse hour 24.
        hour = 0;
        date += 1;
    }
    if (hour > 23 || minute > 59 || second > 59) return 0;
    // Days on a straight line from 1899-12-30, UTC.
    const double seconds = hour * 3600.0 + minute * 60.0 + second + fraction - offsetMinutes * 60.0;
    const double linear = date + seconds / 86400.0;
    if (linear >= 0) return linear;
    // Before 1899-12-30 the fraction of a TDateTime still counts forward from the negative day.
    const double whole = std::floor(linear);
    return whole - (linear - whole);
}

bool TryXmlStrToDateTime(std::string_view, TDateTime&) {
    throw Exception("Not implemented: TryXmlStrToDateTime");
}

std::string XmlIntToStr(int64_t i) {
    return std::to_string(i);
}

std::string XmlIntToHex(int32_t i, int digits) {
    char buf[16];
    // The width is held to 0 to 8, so the text fits buf. It is a minimum: 255 with 6 digits gives
    // "0000FF", while -1 gives "FFFFFFFF" whatever the width.
    std::snprintf(buf, sizeof buf, "%0*X", digits < 0 ? 0 : (digits > 8 ? 8 : digits), static_cast<uint32_t>(i));
    return buf;
}

std::string XmlIntToHex6(int32_t i) {
    return XmlIntToHex(i, 6);
}

std::string XmlFloatToStr(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    // Negative zero also ends here and loses its sign.
    if (x == 0) return "0";
    char buf[64];
    const double magnitude = std::fabs(x);
    if (magnitude >= 1e-5 && magnitude < 1e15) {
        // The shortest form comes out in fixed notation for most numbers of this range.
        const auto plain = std::to_chars(buf, buf + sizeof buf, x);
        const std::string_view text(buf, static_cast<std::size_t>(plain.ptr - buf));
        // to_chars picks the shorter notation, so 100000 comes out as "1e+05" and falls through to
        // be rebuilt from its digits.
        if (text.find('e') == std::string_view::npos) return std::string(text);
    }
    const auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
    // d.ddde[+-]xx: the significant digits and the decimal exponent.
    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    std::string out = negative ? "-" : "";
    // The same range as the magnitude test above, now told by the exponent.
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += "0.";
            // "1e-05" has exponent -5, so four zeros go between "0." and the digit: "0.00001".
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits;
                // "1e+05" needs six whole digits and has one, so five zeros follow: "100000".
                out.append(whole - digits.size(), '0');
            } else {
                // With digits "12345" and exponent 2, whole is 3 and the result is "123.45".
                out += digits.substr(0, whole);
                out += '.';
                out += digits.substr(whole);
            }
        }
    } else {
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        // Writing the exponent from the integer drops the '+' and the leading zero: "1e-06"
        // becomes "1E-6".
        out += std::to_string(exponent);
    }
    return out;
}

std::string XmlDateTimeToStr(TDateTime d) {
    const TDateParts p = DecodeDateTime(d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
    return buf;
}

int CPos(char c, std::string_view s) {
    // Without the cast a byte above 0x7F could be passed on as a negative number.
    return XLSUtils::CPos(static_cast<unsigned char>(c), s);
}

int CRPos(char c, std::string_view s) {
    return XLSUtils::CRPos(static_cast<unsigned char>(c), s);
}

std::string SplitAtChar(char c, std::string& s) {
    return XLSUtils::SplitAtChar(static_cast<unsigned char>(c), s);
}

std::string_view StripNamespacePrefix(std::string_view s) {
    // The result is a view into the caller's text and lives no longer than that text.
    const std::size_t i = s.find(':');
    return i == std::string_view::npos ? s : s.substr(i + 1);
}

int32_t StrHashSum(std::string_view s) {
    uint32_t sum = 0;
    // The order of the characters does not count, so "ab" and "ba" have the same sum.
    ForEachUtf16Unit(s, [&](uint32_t u) { sum += (u & 0xFF) + (u >> 8); });
    return static_cast<int32_t>(sum);
}

int32_t StrHashRS(std::string_view s) {
    uint32_t h = 0, a = 63689;
    // Unsigned arithmetic wraps at 32 bits, which is part of the result. As h starts at 0, a text
    // of one unit hashes to that unit.
    ForEachUtf16Unit(s, [&](uint32_t u) {
        h = h * a + u;
        a *= 378551u;
    });
    return static_cast<int32_t>(h);
}

std::string NormalizeAttrValue(std::string_view s) {
    while (!s.empty() && (s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A TAB at either end stops the trimming above and is dropped only here, so a line break
        // behind it still becomes a blank.
        if (c == '\t') continue;
        if (c == '\n' || c == '\r') {
            out += ' ';
            const char pair = c == '\n' ? '\r' : '\n';
            // Only the opposite character completes a pair: CR LF gives one blank, LF LF gives
            // two.
            if (i + 1 < s.size() && s[i + 1] == pair) ++i;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace xgdPUtils

void TXgdPErrors::ReportUnknown(int kind, std::string_view name, int row) {
    // Kind 0 is an attribute; other values count as an element.
    Text = std::string(kind == 0 ? "Unknown Attribute \"" : "Unknown Element \"") + std::string(name) + "\"";
    Text = "Row " + std::to_string(row) + ": " + Text;
    // Text is complete before the handler runs, as the handler gets just this object. The next
    // report overwrites it.
    if (OnError) OnError(*this);
}

}  // namespace qm
