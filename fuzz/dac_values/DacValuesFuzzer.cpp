// libFuzzer entry of the field value texts: ISO date texts read, floats printed.
// Each has a short road beside the general one; both must give what the plain
// reading below gives.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/UDateTime.h"
#include "services/dac/UDataSet.h"

namespace {

// "yyyy-mm-dd[ hh:nn[:ss[.fff]]]" ("T" between date and time), read field by field.
bool PlainIsoDate(std::string_view s, qm::TDateTime& result) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    // Year, month, day, hour, minute, second, millisecond; what the text leaves out stays 0, so a
    // date alone means midnight.
    int part[7] = {0, 0, 0, 0, 0, 0, 0};
    const auto num = [&](std::size_t at, std::size_t length, int& out) {
        if (at + length > s.size()) return false;
        const auto r = std::from_chars(s.data() + at, s.data() + at + length, out);
        // from_chars stops quietly at the first character that is no digit, so the end pointer
        // must show that the whole field was used: "1x" fails.
        return r.ec == std::errc() && r.ptr == s.data() + at + length;
    };
    if (s.size() < 10 || !num(0, 4, part[0]) || s[4] != '-' || !num(5, 2, part[1]) || s[7] != '-' ||
        !num(8, 2, part[2]))
        return false;
    if (s.size() > 10) {
        // The length is tested before s[13] is read, and hours without minutes are refused.
        if ((s[10] != ' ' && s[10] != 'T') || s.size() < 16 || !num(11, 2, part[3]) || s[13] != ':' ||
            !num(14, 2, part[4]))
            return false;
        std::size_t at = 16;
        if (at < s.size() && s[at] == ':') {
            if (!num(at + 1, 2, part[5])) return false;
            at += 3;
            if (at < s.size() && s[at] == '.') {
                std::size_t end = at + 1;
                while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
                // Padding with zeros and cutting to three digits gives milliseconds without
                // rounding: ".5" becomes 500, ".1239" 123, and a bare "." 0.
                const std::string digits = (std::string(s.substr(at + 1, end - at - 1)) + "000").substr(0, 3);
                part[6] = std::atoi(digits.c_str());
                at = end;
            }
        }
        // Anything left over after the last field makes the text invalid.
        if (at != s.size()) return false;
    }
    qm::TDateTime date, time;
    if (!qm::TryEncodeDate(part[0], part[1], part[2], date) ||
        !qm::TryEncodeTime(part[3], part[4], part[5], part[6], time))
        return false;
    // In a TDateTime the fraction counts away from zero even before the day 0, 1899-12-30: 06:00
    // on 1899-12-29 is -1 - 0.25 = -1.25, not -0.75.
    result = date < 0 ? date - time : date + time;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qm::TDateTime read = 0, plain = 0;
    const bool ok = qm::TryParseDateTimeText(text, read);
    // Both readings must agree on acceptance, and on the exact value only when they accept; abort
    // makes libFuzzer report the input.
    if (ok != PlainIsoDate(text, plain) || (ok && read != plain)) std::abort();

    if (size >= 8) {
        double value;
        // The same bytes serve again as the bits of a double; memcpy avoids an unaligned read.
        std::memcpy(&value, data, sizeof value);
        // Infinities and NaN are left out of the comparison with printf's text.
        if (std::isfinite(value)) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.15g", value);
            std::string printed;
            qm::TField::AppendText(qm::ftFloat, qm::TValue::Float(value), printed);
            if (printed != expected) std::abort();
        }
    }
    return 0;
}
