/*
 * Converts hexadecimal digits to decimal text, and decimal text to doubles and 32- or 64-bit
 * integers. The conversions to numbers return false for text they do not accept, and StrToInt and
 * StrToInt64 turn that into an exception. TryTextToFloat and the integer functions drop
 * surrounding blanks first and then need the number to fill the rest of the text;
 * ExactPlainDecimal takes no blanks. The functions share no state.
 */
#include "foundation/UMathUtil.h"

#include <charconv>
#include <iterator>
#include <cstdlib>
#include <limits>
#include <vector>

#include "foundation/Exception.h"

namespace qm::UMathUtil {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

bool IsHexText(std::string_view text) {
    bool letter = false;
    for (char c : text) {
        if (c >= 'A' && c <= 'F')
            letter = true;
        else if (!IsDigit(c))
            return false;
    }
    return letter;
}

std::string HexToDecimalText(std::string_view hex) {
    if (hex.empty()) return {};
    // Little-endian base 10^9 limbs.
    std::vector<std::uint32_t> limbs{0};
    for (char c : hex) {
        std::uint32_t digit;
        if (IsDigit(c))
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return {};
        std::uint64_t carry = digit;
        for (std::uint32_t& limb : limbs) {
            // Multiplies the whole number by 16 and adds the digit, limb by limb: for "1F" the
            // limb goes from 1 to 1 * 16 + 15 = 31. The largest v is 999999999 * 16 + 15, so the
            // carry is at most 15 and fits a new limb.
            const std::uint64_t v = static_cast<std::uint64_t>(limb) * 16 + carry;
            limb = static_cast<std::uint32_t>(v % 1'000'000'000);
            carry = v / 1'000'000'000;
        }
        if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    std::string out = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(limbs[i]);
        // Limbs below the top one stand for nine digits each, so their leading zeros must be
        // restored: "3B9ACA07" gives the limbs 7 and 1, written as "1" and "000000007".
        out.append(9 - part.size(), '0');
        out += part;
    }
    return out;
}

bool ExactPlainDecimal(std::string_view text, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
    const bool negative = !text.empty() && text.front() == '-';
    std::size_t i = negative ? 1 : 0;
    std::uint64_t mantissa = 0;
    // Both calls continue the same i and mantissa, so the point is simply skipped: "12.5" leaves
    // mantissa 125 with one decimal, and 125 / 10 gives 12.5. Each call needs at least one digit,
    // which refuses ".5" and "5.".
    const auto digits = [&] {
        const std::size_t first = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
            // Tested after each digit, so the next multiplication by ten starts from at most 2^53
            // and cannot overflow 64 bits.
            if (mantissa > kExact) return false;
        }
        return i > first;
    };
    if (!digits()) return false;
    std::size_t decimals = 0;
    if (i < text.size() && text[i] == '.') {
        const std::size_t point = ++i;
        if (!digits()) return false;
        decimals = i - point;
    }
    if (i != text.size() || decimals >= std::size(kPowers)) return false;
    const double magnitude = static_cast<double>(mantissa) / kPowers[decimals];
    // The sign is applied last, so "-0" gives negative zero. On a false return value is left
    // untouched.
    value = negative ? -magnitude : magnitude;
    return true;
}

bool TryTextToFloat(std::string_view text, char decimalSeparator, double& value) {
    const std::string_view s = TrimBlanks(text);
    // The form is checked first, so that from_chars reads the text in place:
    // only another decimal separator than '.' needs a rewritten copy.
    std::size_t i = 0;
    const bool plus = i < s.size() && s[i] == '+';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false;
    while (i < s.size() && IsDigit(s[i])) ++i, digits = true;
    std::size_t separator = std::string_view::npos;
    if (i < s.size() && s[i] == decimalSeparator) {
        separator = i++;
        while (i < s.size() && IsDigit(s[i])) ++i, digits = true;
    }
    // One digit on either side of the separator is enough: "5." and ".5" pass, "." does not.
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // An exponent mark without digits, as in "1e" or "1e+", makes the whole text invalid.
        if (i >= s.size() || !IsDigit(s[i])) return false;
        while (i < s.size() && IsDigit(s[i])) ++i;
    }
    if (i != s.size()) return false;
    std::string_view number = plus ? s.substr(1) : s;  // from_chars takes no '+'
    std::string normal;
    if (separator != std::string_view::npos && decimalSeparator != '.') {
        normal.assign(number);
        // separator was counted in s, so it moves down by one when the plus is cut: in "+3,14" it
        // is 2, but the comma is at 1 in "3,14".
        normal[separator - (plus ? 1 : 0)] = '.';
        number = normal;
    }
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Out of range is still a number by its form: too large reads as the nearest infinity,
    // too small as zero (or the nearest subnormal), as strtod rounds them. The program never
    // changes the C locale, so strtod reads the '.' of the normalised text.
    if (ec == std::errc::result_out_of_range) value = std::strtod(std::string(number).c_str(), nullptr);
    return end == number.data() + number.size();
}

template <class T>
bool TryTextToInt(std::string_view text, T& value) {
    std::string_view s = TrimBlanks(text);
    const bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    // from_chars would accept the minus left over from "+-5", so that is refused here, as is a
    // lone "+".
    if (s.empty() || (plus && s.front() == '-')) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Both tests are needed: ec catches overflow and text without digits, end catches trailing
    // characters. For "12x" value has already become 12 when false is returned, so callers must
    // not rely on it after a failure.
    return ec == std::errc() && end == s.data() + s.size();
}

bool TryTextToInt32(std::string_view text, std::int32_t& value) {
    return TryTextToInt(text, value);
}
bool TryTextToInt64(std::string_view text, std::int64_t& value) {
    return TryTextToInt(text, value);
}

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!TryTextToInt(text, value)) NotAnInteger(text);
    return value;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t value = 0;
    if (!TryTextToInt(text, value)) NotAnInteger(text);
    return value;
}

}  // namespace qm::UMathUtil
