/*
 * Turns a number or a date serial into text by an Excel number-format mask. SetMask splits the
 * mask into sections and parses each into tokens, and Analyse then gives the digit placeholders a
 * role and a rank, so that formatting can walk the tokens once from left to right. FormatNumber
 * picks a section by the sign of the value, and FormatSection hands it to the writer for general
 * text, dates, exponents, fractions or plain digits. The writers append to the shared result_ and
 * use intDigits_, fracDigits_ and aux_ as scratch, so one object serves one call at a time. The
 * text FormatNumber returns by reference is overwritten by its next call.
 */
#include "excel/model/XLSMask.h"

#include <charconv>
#include <cmath>

#include "excel/base/XLSUtils.h"
#include "excel/model/XssUtils.h"
#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Token roles of digit placeholders.
enum : std::uint8_t { roleNone, roleInteger, roleDecimal, roleExponent, roleNumerator, roleDenominator, roleFixedDen };

// Indexed by ThousandsScale, which ParseSection caps at 4; a longer cap needs more entries here.
constexpr double kPow1000[] = {1.0, 1e3, 1e6, 1e9, 1e12};
// Indexed by TimeDecimals, which Analyse caps at 3.
constexpr std::int64_t kPow10[] = {1, 10, 100, 1000};

// The three kinds differ only where the number has no digit for the place: "#" writes nothing, "?"
// a space and "0" a zero.
bool IsDigitKind(TMaskKind k) {
    return k == mkDigitHash || k == mkDigitSpace || k == mkDigitZero;
}

// Decides whether a following "m" means minutes. The 12-hour kinds need no place here, because
// ParseSection converts to them only after the whole section has been read.
bool IsHour(TMaskKind k) {
    return k == mkHour || k == mkHour2 || k == mkElapsedHours;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of a multi-byte UTF-8 character
// pass through intact.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool AllOf(std::string_view s, char c) {
    // Without this an empty pair of brackets would count as elapsed hours.
    if (s.empty()) return false;
    for (const char x : s) {
        if (x != c) return false;
    }
    return true;
}

// Civil date of a day count from 1970-01-01.
void CivilFromDays(std::int64_t z, int32_t& y, int32_t& m, int32_t& d) {
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day is the last day
    // of the year, so the month arithmetic below needs no leap test. Traced for day 0: the era is
    // 4, the day of the era 135080, the year of the era 369 and the day of the year 306, which
    // comes out as 1970-01-01.
    z += 719468;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
    // shifted first to round down; the day of the era then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives a year from 0 to 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Five months from March on have 153 days (31+30+31+30+31), a
    // pattern this division and the one for the day both use.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February end the March-based year, so they belong to the next civil year.
    y = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// The date of a serial day as Excel counts: 1 is 1900-01-01, 60 the
// 29 February 1900 it believes in, 61 is 1900-03-01; 0 is 1899-12-31, the date that writers
// give that serial (shown as "1900-01-00" elsewhere, which no date reader takes).
void SerialToDate(std::int64_t serial, int32_t& y, int32_t& m, int32_t& d) {
    if (serial == 0) {
        y = 1899, m = 12, d = 31;
    } else if (serial == 60) {
        y = 1900, m = 2, d = 29;
    } else if (serial < 60) {
        // This base is one day later than the one for serials above 60, since the extra 29
        // February has not been counted yet. Serial 59 becomes 28 February 1900 and 61 becomes 1
        // March, with 60 filling the place between them.
        CivilFromDays(serial - 25568, y, m, d);  // from 1899-12-31, before it too
    } else {
        CivilFromDays(serial - 25569, y, m, d);  // from 1899-12-30
    }
}

// Weekday of a serial, 0 = Sunday, continuing Excel's count before March 1900.
int32_t SerialWeekday(std::int64_t serial) {
    // The remainder may be negative, from -6 to 6, so 7 is added before the last modulo. Serial 1
    // gives (1 + 7 + 6) % 7 = 0, a Sunday, and serial 61 gives 4, a Thursday.
    return static_cast<int32_t>(((serial % 7) + 7 + 6) % 7);
}

// Pads with zeros to minDigits; the sign stands in front and isn't counted, so -5 with two digits
// is "-05". Zero is written as "0" even when minDigits is 0, which the exponent and numerator
// texts rely on.
void AppendInt(std::string& out, std::int64_t v, int32_t minDigits) {
    char buf[24];
    // The magnitude unsigned: the most negative value has no positive twin.
    const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    if (v < 0) out += '-';
    for (auto n = static_cast<int32_t>(r.ptr - buf); n < minDigits; ++n) out += '0';
    out.append(buf, r.ptr);
}

// The fraction nearest to x with a denominator of at most maxDen.
// x lies below 1e15, so the numerators stay far inside 64 bits.
void NearestFraction(double x, std::int64_t maxDen, std::int64_t& num, std::int64_t& den) {
    // Numerators grow to about x times the denominator.
    if (x > 1) maxDen = std::max<std::int64_t>(1, std::min(maxDen, static_cast<std::int64_t>(1e18 / x)));
    // Continued fraction expansion: p1/q1 is the latest convergent and p0/q0 the one before it.
    // The start values 0/1 and 1/0 let the first step use the same formula as the later ones.
    std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double y = x;
    for (int iteration = 0; iteration < 64; ++iteration) {
        const double a = std::floor(y);
        // Stops before the cast below could leave the range of 64 bits.
        if (a > 1e15) break;
        const auto ai = static_cast<std::int64_t>(a);
        // Dividing instead of multiplying tests the limit without risk of overflow. q1 is 0 on the
        // first pass, so it has to be checked before the division.
        if (q1 > 0 && ai > (maxDen - q0) / q1) break;  // the next denominator would pass maxDen
        const std::int64_t q2 = q0 + ai * q1;
        if (q2 > maxDen) break;
        const std::int64_t p2 = p0 + ai * p1;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        const double rest = y - a;
        // What is left is rounding noise, and its reciprocal would add a meaningless huge term.
        if (rest < 1e-12) break;
        y = 1.0 / rest;
    }
    // The loop ended on its first pass, so q1 is still 0 and can't be divided by below.
    if (q1 == 0) {  // x too large for any convergent
        num = static_cast<std::int64_t>(std::llround(x));
        den = 1;
        return;
    }
    // Between two convergents lie fractions that may be nearer than the last one within the limit,
    // so the largest step that still fits is tried. For 0.14159 and maxDen 99 the convergents are
    // 0/1 and 1/7, and the next term, 15, is too big. k is (99 - 1) / 7 = 14, which gives 14/99,
    // and that is nearer than 1/7.
    const std::int64_t k = (maxDen - q0) / q1;
    const std::int64_t pk = p0 + k * p1, qk = q0 + k * q1;
    // The strict comparison keeps the convergent, with its smaller denominator, when both are
    // equally near.
    const bool semi = qk > 0 && std::fabs(static_cast<double>(pk) / qk - x) <
                                    std::fabs(static_cast<double>(p1) / q1 - x);
    num = semi ? pk : p1;
    den = semi ? qk : q1;
}

// The integer digits of a whole number too large for 64 bits.
void AppendWholeDigits(std::string& out, double v) {
    XssUtils::TDecimalDigits d;
    XssUtils::DecimalDigits(v, d);
    if (d.Count == 0 || d.Exponent < 0) {
        out += '0';
        return;
    }
    // Exponent is the power of ten of the first digit, so a whole number has Exponent + 1 places;
    // those past the stored digits are zeros. Digits "123" with exponent 4 give "12300".
    for (int32_t j = 0; j <= d.Exponent; ++j) out += j < d.Count ? d.Digits[j] : '0';
}

}  // namespace

// The address of the settings is kept beside their values just so that SetFormatSettings can
// recognise the same object; it is compared and not read through here.
TExcelMask::TExcelMask(const TFormatSettings& settings) : settings_(settings), settingsSource_(&settings) {
    result_.reserve(300);
}

void TExcelMask::SetFormatSettings(const TFormatSettings& settings) {
    // The same object with the same four separators returns early and leaves the present values,
    // names included, as they are. Another object is taken over even if its separators are equal.
    if (&settings == settingsSource_ && settings.DecimalSeparator == settings_.DecimalSeparator &&
        settings.ThousandSeparator == settings_.ThousandSeparator &&
        settings.DateSeparator == settings_.DateSeparator && settings.TimeSeparator == settings_.TimeSeparator) {
        return;
    }
    settings_ = settings;
    settingsSource_ = &settings;
}

void TExcelMask::Clear() {
    // Resets every section to its defaults, so that flags, colour and digit counts of the last
    // mask can't leak into the next one. ParseSection only adds to what it finds.
    for (TMaskSection& s : sections_) s = TMaskSection{};
}

void TExcelMask::SetMask(std::string_view mask) {
    // The limit applies to the UTF-16 length, not to the bytes of the UTF-8 text. The exception
    // comes before any member is changed, so the previous mask stays in force.
    if (XLSUtils::Utf16Length(mask) >= 256) throw Exception("Format string more than 255 characthers");
    // "General" outside quotes stands for the general number text.
    mask_.clear();
    // "General" in any letter case becomes "@", which ParseSection turns into a general text
    // section: "General;-General" is stored as "@;-@". The quotes themselves are copied, since the
    // later steps need them.
    bool quoted = false;
    for (std::size_t i = 0; i < mask.size();) {
        const char c = mask[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == 'g' || c == 'G') && i + 7 <= mask.size()) {
            bool general = true;
            for (std::size_t k = 0; k < 7 && general; ++k) general = AsciiLower(mask[i + k]) == "general"[k];
            if (general) {
                mask_ += '@';
                i += 7;
                continue;
            }
        }
        mask_ += c;
        ++i;
    }
    Clear();
    // Sections split at ";" outside quotes, brackets and backslash escapes.
    std::size_t start = 0;
    int32_t section = 0;
    quoted = false;
    bool bracket = false;
    // The index runs one past the end, so the last section is closed by the same code as one ended
    // by ";", even when a quote or bracket is still open. Text after the fourth section is
    // ignored.
    for (std::size_t i = 0; i <= mask_.size() && section < 4; ++i) {
        if (i < mask_.size()) {
            const char c = mask_[i];
            // A quote within brackets is plain text and must not start a quoted run.
            if (c == '"' && !bracket) {
                quoted = !quoted;
                continue;
            }
            if (quoted) continue;
            // Skips the escaped character, so that an escaped ";" or quote doesn't split or quote
            // anything.
            if (c == '\\') {
                if (i + 1 < mask_.size()) ++i;
                continue;
            }
            if (c == '[') bracket = true;
            if (c == ']') bracket = false;
            if (c != ';' || bracket) continue;
        }
        const std::string_view text = std::string_view(mask_).substr(start, std::min(i, mask_.size()) - start);
        // An empty section keeps its place in the count but isn't marked Present, and FormatNumber
        // then falls back to the first section.
        if (!text.empty()) {
            TMaskSection& s = sections_[section];
            if (section == 2) s.Flags = TMaskSection::fZero;
            ParseSection(text, s);
        }
        ++section;
        start = i + 1;
    }
}

void TExcelMask::ParseSection(std::string_view s, TMaskSection& sec) {
    sec.Present = true;
    std::vector<TMaskData>& tokens = sec.Tokens;
    // Index of the latest date token, needed to tell months from minutes. It is an index and not a
    // pointer, because the vector may move its elements as it grows.
    int32_t prevDate = -1;
    int32_t commas = 0;  // commas since the last digit placeholder
    bool digitSeen = false;
    // The returned reference holds only until the next token is added.
    auto add = [&](TMaskKind kind, char32_t ch = 0, std::string_view text = {}) -> TMaskData& {
        TMaskData& t = tokens.emplace_back();
        t.Kind = kind;
        t.Char = ch;
        t.Text.assign(text);
        return t;
    };
    // Decodes a whole code point and moves i past it, so a multi-byte character becomes one token.
    // Char is there for comparisons, while Text keeps the bytes that are written out.
    auto literal = [&](std::size_t& i) {
        const std::size_t from = i;
        const char32_t c = UUtf8::Decode(s, i);
        add(mkChar, c, s.substr(from, i - from));
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        switch (c) {
            case '"': {
                const std::size_t end = s.find('"', i + 1);
                // A quote that never closes drops the rest of the section.
                if (end == std::string_view::npos) {
                    i = s.size();
                    break;
                }
                add(mkText, 0, s.substr(i + 1, end - i - 1));
                i = end + 1;
                break;
            }
            case '#':
            case '0':
            case '?': {
                const TMaskKind kind = c == '#' ? mkDigitHash : c == '0' ? mkDigitZero : mkDigitSpace;
                add(kind, static_cast<char32_t>(c));
                // A comma with digits on both sides before the point asks for grouping, while
                // commas after the last digit each divide by a thousand. In "#,##0" the digits
                // after the comma set Grouping and put the scale back to 0. In "0,," no digit
                // follows, so the scale stays 2 and 1234567 is shown as "1".
                if (commas > 0 && digitSeen && !(sec.Flags & TMaskSection::fDecimal)) sec.Grouping = true;
                commas = 0;
                digitSeen = true;
                sec.ThousandsScale = 0;
                ++i;
                break;
            }
            case '.':
                // Only the first point is the decimal point; its token index splits integer from
                // decimal placeholders in Analyse. Later points are plain text.
                if (sec.DecimalPos < 0) {
                    sec.Flags |= TMaskSection::fDecimal;
                    sec.DecimalPos = static_cast<int32_t>(tokens.size());
                    add(mkDecimal, '.');
                } else {
                    add(mkChar, '.', ".");
                }
                ++i;
                break;
            case ',':
                sec.Flags |= TMaskSection::fComma;
                ++sec.ThousandsScale;
                ++commas;
                add(mkComma, ',', ",");
                ++i;
                break;
            case '%':
                sec.Flags |= TMaskSection::fPercent;
                add(mkPercent, '%');
                ++i;
                break;
            case '@':
                add(mkMark, '@');
                // Assigns instead of adding, so "@" discards the flags collected so far. Flags
                // that later tokens add do no harm, because FormatSection tests for text first.
                sec.Flags = TMaskSection::fText;
                ++i;
                break;
            case 'E':
            case 'e':
                // An E counts as an exponent mark only with a sign after it. Char keeps its letter
                // case and Text the sign, which tells WriteNumber whether to show a plus.
                if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
                    add(mkMark, static_cast<char32_t>(c), s.substr(i + 1, 1));
                    sec.Flags |= TMaskSection::fExponent;
                    i += 2;
                } else {
                    literal(i);
                }
                break;
            case '\\':
                ++i;
                // A backslash at the very end has nothing to escape and vanishes.
                if (i < s.size()) literal(i);
                break;
            case '_':
                // A space stands in for the width of the next character, which is read and
                // dropped: "_)" gives one space.
                add(mkChar, ' ', " ");
                ++i;
                if (i < s.size()) UUtf8::Decode(s, i);
                break;
            case '*':
                // A fill character is shown once.
                ++i;
                if (i < s.size()) literal(i);
                break;
            case '[': {
                const std::size_t end = s.find(']', i + 1);
                // An open bracket without its end drops the rest of the section, as an open quote
                // does.
                if (end == std::string_view::npos) {
                    i = s.size();
                    break;
                }
                const std::string_view code = s.substr(i + 1, end - i - 1);
                // Upper case serves the comparisons; code keeps its own case for the currency
                // text.
                std::string upper(code);
                for (char& u : upper) u = AsciiUpper(u);
                i = end + 1;
                if (!code.empty() && code[0] == '$') {
                    // [$€-407]: the currency text; the locale after "-" changes nothing here.
                    std::string_view currency = code.substr(1);
                    // Without a "-" find returns npos and the whole text is kept. A code with a
                    // locale alone, such as [$-409], leaves nothing and adds no token.
                    currency = currency.substr(0, currency.find('-'));
                    if (!currency.empty()) add(mkText, 0, currency);
                } else if (AllOf(upper, 'H')) {
                    // Recorded as the latest date token, so that "mm" in "[h]:mm" is read as
                    // minutes.
                    prevDate = static_cast<int32_t>(tokens.size());
                    add(mkElapsedHours);
                } else if (AllOf(upper, 'M')) {
                    prevDate = static_cast<int32_t>(tokens.size());
                    add(mkElapsedMinutes);
                } else if (AllOf(upper, 'S')) {
                    prevDate = static_cast<int32_t>(tokens.size());
                    add(mkElapsedSeconds);
                } else {
                    // Colours are stored with blue in the high byte and red in the low one, so RED
                    // is 0x0000FF and BLUE 0xFF0000. A bracket code that matches no name adds
                    // nothing to the section.
                    static const struct {
                        const char* Name;
                        int32_t Color;
                    } kColors[] = {{"BLACK", 0x000000}, {"CYAN", 0xFFFF00},  {"MAGENTA", 0xFF00FF},
                                   {"WHITE", 0xFFFFFF}, {"BLUE", 0xFF0000},  {"GREEN", 0x008000},
                                   {"RED", 0x0000FF},   {"YELLOW", 0x00FFFF}};
                    for (const auto& k : kColors) {
                        if (upper == k.Name) sec.Color = k.Color;
                    }
                }
                if (!tokens.empty()) {
                    const TMaskKind last = tokens.back().Kind;
                    if (last == mkElapsedHours || last == mkElapsedMinutes || last == mkElapsedSeconds) {
                        sec.Flags |= TMaskSection::fDate;
                    }
                }
                break;
            }
            case 'd':
            case 'D':
            case 'h':
            case 'H':
            case 'm':
            case 'M':
            case 's':
            case 'S':
            case 'y':
            case 'Y': {
                // A run of the same letter, in mixed case too, makes a single token whose length
                // picks the form.
                const char letter = AsciiLower(c);
                int32_t n = 0;
                while (i < s.size() && AsciiLower(s[i]) == letter) ++n, ++i;
                sec.Flags |= TMaskSection::fDate;
                TMaskKind kind = mkChar;
                switch (letter) {
                    case 'y': kind = n < 3 ? mkYear2 : mkYear4; break;
                    case 'd': kind = n == 1 ? mkDay : n == 2 ? mkDay2 : n == 3 ? mkDayShort : mkDayLong; break;
                    case 'h': kind = n == 1 ? mkHour : mkHour2; break;
                    case 'm':
                        // Only the nearest date token before it counts: in "d/m h:m" the first "m"
                        // follows a day and is a month, the second follows an hour and is a
                        // minute. The case of "mm:ss", where nothing before it helps, is settled
                        // when the "s" arrives.
                        if (prevDate >= 0 && IsHour(tokens[static_cast<std::size_t>(prevDate)].Kind)) {
                            kind = n == 1 ? mkMinute : mkMinute2;
                        } else {
                            kind = n == 1   ? mkMonth
                                   : n == 2 ? mkMonth2
                                   : n == 3 ? mkMonthShort
                                   : n == 4 ? mkMonthLong
                                            : mkMonthLetter;
                        }
                        break;
                    default:  // 's': a month just before seconds is a minute
                        if (prevDate >= 0) {
                            TMaskData& p = tokens[static_cast<std::size_t>(prevDate)];
                            if (p.Kind == mkMonth) p.Kind = mkMinute;
                            if (p.Kind == mkMonth2) p.Kind = mkMinute2;
                        }
                        kind = n == 1 ? mkSecond : mkSecond2;
                        break;
                }
                // Set only now, because the cases above still need the token before this one.
                prevDate = static_cast<int32_t>(tokens.size());
                add(kind, static_cast<char32_t>(letter));
                break;
            }
            case 'a':
            case 'A': {
                const std::string_view rest = s.substr(i);
                // Matches wholly upper or wholly lower case. The token keeps its letter so that
                // the output follows the same case.
                if (rest.substr(0, 3) == "a/p" || rest.substr(0, 3) == "A/P") {
                    add(mkAP, static_cast<char32_t>(c));
                    i += 3;
                } else if (rest.substr(0, 5) == "am/pm") {
                    add(mkAmPmLower);
                    i += 5;
                } else if (rest.substr(0, 5) == "AM/PM") {
                    add(mkAmPm);
                    i += 5;
                } else {
                    literal(i);
                }
                break;
            }
            default: literal(i); break;
        }
    }
    // A text section needs no ranks, as FormatGeneral writes no digit placeholders.
    if (sec.Flags & TMaskSection::fText) return;
    // Digits before any point make a number section even when date letters occur.
    for (const TMaskData& t : tokens) {
        if (IsDigitKind(t.Kind)) {
            sec.Flags &= static_cast<std::uint8_t>(~TMaskSection::fDate);
            break;
        }
        // Zeros after the point may be fractions of a second, as in "ss.00", so they don't decide
        // between number and date.
        if (t.Kind == mkDecimal) break;
    }
    // Keeps the index within kPow1000; more than four trailing commas divide by 1e12.
    if (sec.ThousandsScale > 4) sec.ThousandsScale = 4;
    // Done when all tokens are known, since AM/PM usually stands after the hours it changes.
    // Elapsed hours keep their kind and aren't cut to 12.
    bool twelveHour = false;
    for (const TMaskData& t : tokens) twelveHour |= t.Kind == mkAmPm || t.Kind == mkAmPmLower || t.Kind == mkAP;
    if (twelveHour) {
        for (TMaskData& t : tokens) {
            if (t.Kind == mkHour) t.Kind = mkHour12;
            if (t.Kind == mkHour2) t.Kind = mkHour12_2;
        }
    }
    Analyse(sec);
}

void TExcelMask::Analyse(TMaskSection& sec) {
    std::vector<TMaskData>& tokens = sec.Tokens;
    const auto count = static_cast<int32_t>(tokens.size());
    if (sec.Flags & TMaskSection::fDate) {
        for (int32_t i = 0; i < count; ++i) {
            if (tokens[i].Kind != mkDecimal) continue;
            // The run of zeros after the point sets how finely FormatDateSection rounds: "ss.00"
            // gives 2, hundredths of a second. The cap of 3 stops at milliseconds.
            int32_t zeros = 0;
            for (int32_t k = i + 1; k < count && tokens[k].Kind == mkDigitZero; ++k) ++zeros;
            sec.TimeDecimals = std::max(sec.TimeDecimals, std::min(zeros, 3));
        }
        return;
    }
    // Ranks integer placeholders in [from, to) from the right.
    auto rankInteger = [&](int32_t from, int32_t to, std::uint8_t role) {
        // Rank 0 is the units place, so "#,##0" gets the ranks 3, 2, 1, 0, and literals in between
        // take no rank. Returns how many placeholders it found. A "#" or "?" among the integer
        // digits clears IntAllZero, on which the step of the exponent depends.
        int32_t n = 0;
        for (int32_t i = to - 1; i >= from; --i) {
            if (!IsDigitKind(tokens[i].Kind)) continue;
            tokens[i].Role = role;
            tokens[i].Rank = static_cast<std::int16_t>(n++);
            if (role == roleInteger && tokens[i].Kind != mkDigitZero) sec.IntAllZero = false;
        }
        return n;
    };
    auto rankLeft = [&](int32_t from, int32_t to, std::uint8_t role) {
        // Ranks from the left, so that a rank is directly an index into fracDigits_ or into the
        // text of the denominator.
        int32_t n = 0;
        for (int32_t i = from; i < to; ++i) {
            if (!IsDigitKind(tokens[i].Kind)) continue;
            tokens[i].Role = role;
            tokens[i].Rank = static_cast<std::int16_t>(n++);
        }
        return n;
    };
    if (sec.Flags & TMaskSection::fExponent) {
        int32_t mark = 0;
        while (mark < count && tokens[mark].Kind != mkMark) ++mark;
        // A point after the E doesn't belong to the mantissa, which then has no decimals.
        const int32_t point = sec.DecimalPos >= 0 && sec.DecimalPos < mark ? sec.DecimalPos : mark;
        sec.IntDigits = rankInteger(0, point, roleInteger);
        sec.DecimalDigits = point < mark ? rankLeft(point, mark, roleDecimal) : 0;
        sec.ExpDigits = rankInteger(mark + 1, count, roleExponent);
        return;
    }
    if (!(sec.Flags & TMaskSection::fDecimal)) {
        // A fraction: numerator placeholders right before "/", a denominator after it.
        int32_t slash = 0;
        while (slash < count && !(tokens[slash].Kind == mkChar && tokens[slash].Char == '/')) ++slash;
        if (slash < count) {
            // Only placeholders that touch the slash form the numerator; those further left, as in
            // "# ?/?", hold the whole part.
            int32_t numStart = slash;
            while (numStart > 0 && IsDigitKind(tokens[numStart - 1].Kind)) --numStart;
            int32_t denEnd = slash + 1;
            std::int64_t fixed = 0;
            // A denominator written out in the mask begins with a literal digit, but its zeros
            // have been parsed as placeholders. "# ?/100" thus reaches this point as the character
            // 1 and two zero tokens, and both kinds are taken.
            if (denEnd < count && tokens[denEnd].Kind == mkChar && tokens[denEnd].Char >= '1' &&
                tokens[denEnd].Char <= '9') {
                while (denEnd < count && ((tokens[denEnd].Kind == mkChar && tokens[denEnd].Char >= '0' &&
                                           tokens[denEnd].Char <= '9') ||
                                          tokens[denEnd].Kind == mkDigitZero)) {
                    // The test before the step allows at most nine digits, which fit FixedDen.
                    if (fixed < 100000000) fixed = fixed * 10 + static_cast<std::int64_t>(tokens[denEnd].Char - '0');
                    tokens[denEnd].Role = roleFixedDen;
                    ++denEnd;
                }
            } else {
                while (denEnd < count && IsDigitKind(tokens[denEnd].Kind)) ++denEnd;
            }
            // Needs placeholders on both sides of the slash. For "# ?/?" the whole part, numerator
            // and denominator get one digit each.
            if (numStart < slash && denEnd > slash + 1) {
                sec.Fraction = true;
                sec.FixedDen = static_cast<int32_t>(fixed);
                sec.NumDigits = rankInteger(numStart, slash, roleNumerator);
                sec.DenDigits = fixed ? 0 : rankLeft(slash + 1, denEnd, roleDenominator);
                sec.IntDigits = rankInteger(0, numStart, roleInteger);
                sec.FractionHasInteger = sec.IntDigits > 0;
                return;
            }
            // Not a fraction after all, so the roles given above are taken back; the placeholders
            // are ranked as ordinary digits below.
            for (int32_t i = slash + 1; i < denEnd; ++i) tokens[i].Role = roleNone;
        }
    }
    const int32_t point = sec.DecimalPos >= 0 ? sec.DecimalPos : count;
    sec.IntDigits = rankInteger(0, point, roleInteger);
    sec.DecimalDigits = point < count ? rankLeft(point, count, roleDecimal) : 0;
}

const std::string& TExcelMask::FormatNumber(double value) {
    result_.clear();
    const TMaskSection* sec = &sections_[0];
    bool negative = value < 0;
    // A negative section gets the magnitude and no automatic minus, since its own text carries the
    // sign: "0;(0)" shows -5 as "(5)". Without such a section the first one is used and the sign
    // is passed on.
    if (sections_[1].Present && value < 0) {
        sec = &sections_[1];
        value = -value;
        negative = false;
    } else if (sections_[2].Present && value == 0) {
        sec = &sections_[2];
        negative = false;
    }
    resultColor_ = sec->Color;
    if (negative) value = -value;
    FormatSection(*sec, value, negative);
    return result_;
}

void TExcelMask::FormatSection(const TMaskSection& sec, double value, bool negative) {
    // With no usable mask, or with infinity or NaN, the number is written as plain text. The order
    // of the tests matters, because a section may carry several flags: text wins over date, and
    // both win over the number forms.
    if (!sec.Present || sec.Tokens.empty() || !std::isfinite(value)) {
        XssUtils::AppendFloatText(result_, negative ? -value : value, settings_.DecimalSeparator);
    } else if (sec.Flags & TMaskSection::fText) {
        FormatGeneral(sec, value, negative);
    } else if (sec.Flags & TMaskSection::fDate) {
        // A date takes the signed value, because a negative serial is an earlier day and not a
        // number with a minus in front.
        FormatDateSection(sec, negative ? -value : value);
    } else if (sec.Flags & TMaskSection::fExponent) {
        FormatExponent(sec, value, negative);
    } else if (sec.Fraction) {
        FormatFraction(sec, value, negative);
    } else {
        FormatPlaceholders(sec, value, negative);
    }
}

void TExcelMask::FormatGeneral(const TMaskSection& sec, double value, bool negative) {
    for (const TMaskData& t : sec.Tokens) {
        // Only literal text and the "@" are written. The test of Char is needed since an exponent
        // mark has the same kind.
        if (t.Kind == mkChar || t.Kind == mkText) {
            result_ += t.Text;
        } else if (t.Kind == mkMark && t.Char == '@') {
            XssUtils::AppendFloatText(result_, negative ? -value : value, settings_.DecimalSeparator);
        }
    }
}

void TExcelMask::SplitDigits(double value, int32_t decimals) {
    XssUtils::TDecimalDigits d;
    XssUtils::DecimalDigits(value, d);
    SplitDecimal(d, decimals);
}

void TExcelMask::SplitDecimal(const XssUtils::TDecimalDigits& d, int32_t decimals) {
    // Exponent is the place of the first digit. For 1234.567 with two decimals the digits are
    // 1234567 and the exponent 3, so the integer part is "1234" and the fraction "56"; the next
    // digit, 7, rounds it to "57". A value below 1 leaves intDigits_ empty rather than "0", and
    // the sign tests and "#" placeholders depend on that.
    intDigits_.clear();
    fracDigits_.assign(static_cast<std::size_t>(decimals), '0');
    if (d.Count == 0) return;
    const int32_t e = d.Exponent;
    const int32_t intLen = e >= 0 ? e + 1 : 0;
    intDigits_.assign(static_cast<std::size_t>(intLen), '0');
    for (int32_t j = 0; j < intLen && j < d.Count; ++j) intDigits_[j] = d.Digits[j];
    for (int32_t k = 0; k < decimals; ++k) {
        // Negative for the zeros between the point and the first digit, where the '0' filled in
        // above stays.
        const int32_t idx = e + k + 1;
        if (idx >= 0 && idx < d.Count) fracDigits_[k] = d.Digits[idx];
    }
    // Half away from zero on the 15-digit decimal, as the sheet shows it.
    const int32_t idx = e + decimals + 1;
    // The first digit cut off decides. When it lies before or after the stored digits it is a
    // zero, and nothing is rounded.
    if (idx < 0 || idx >= d.Count || d.Digits[idx] < '5') return;
    // Carries through the nines, across the point if need be: 9.996 with two decimals turns "99"
    // into "00", then "9" into "0", and at last puts a "1" in front for 10.00.
    for (int32_t k = decimals - 1; k >= 0; --k) {
        if (fracDigits_[k] != '9') {
            ++fracDigits_[k];
            return;
        }
        fracDigits_[k] = '0';
    }
    for (int32_t j = intLen - 1; j >= 0; --j) {
        if (intDigits_[j] != '9') {
            ++intDigits_[j];
            return;
        }
        intDigits_[j] = '0';
    }
    intDigits_.insert(intDigits_.begin(), '1');
}

void TExcelMask::PutInteger(const TMaskData& t, const TMaskSection& sec, const std::string& digits,
                            bool grouping) {
    // Places count from the right, as the ranks do, so the digit for place p is at index len - 1 -
    // p.
    const int32_t len = static_cast<int32_t>(digits.size());
    const int32_t r = t.Rank;
    const int32_t total = t.Role == roleExponent ? sec.ExpDigits
                          : t.Role == roleNumerator ? sec.NumDigits
                                                    : sec.IntDigits;
    auto put = [&](int32_t p, char ch) {
        result_ += ch;
        // The separator follows the digit of place 3, 6 and so on. It is tied to written digits,
        // so "#,##0" shows 12 without a stray separator, while "0,000" gives "0,012".
        if (grouping && p > 0 && p % 3 == 0) result_ += settings_.ThousandSeparator;
    };
    // The leftmost placeholder first writes all digits that have no placeholder of their own; "0"
    // with 1234 writes 1, 2, 3 here and the 4 below.
    if (r == total - 1) {
        for (int32_t p = len - 1; p > r; --p) put(p, digits[static_cast<std::size_t>(len - 1 - p)]);
    }
    if (r < len) {
        put(r, digits[static_cast<std::size_t>(len - 1 - r)]);
    } else if (t.Kind == mkDigitZero) {
        put(r, '0');
    } else if (t.Kind == mkDigitSpace) {
        result_ += ' ';
    }
}

void TExcelMask::FormatPlaceholders(const TMaskSection& sec, double value, bool negative) {
    // Both scalings have to come before SplitDigits, which rounds to the decimals shown.
    if (sec.Flags & TMaskSection::fPercent) value *= 100;
    if (sec.ThousandsScale > 0) value /= kPow1000[sec.ThousandsScale];
    SplitDigits(value, sec.DecimalDigits);
    // A value that rounds to zero shows no sign.
    if (negative && (!intDigits_.empty() || fracDigits_.find_first_not_of('0') != std::string::npos)) {
        result_ += '-';
    }
    WriteNumber(sec, sec.Grouping, 0);
}

void TExcelMask::WriteNumber(const TMaskSection& sec, bool grouping, int32_t exponent) {
    // Zeros after this position are optional: "0.0##" shows 1.5 as "1.5", because the two "#" have
    // only trailing zeros to show. With npos the whole fraction is zero.
    const std::size_t lastNonZero = fracDigits_.find_last_not_of('0');
    const auto count = static_cast<int32_t>(sec.Tokens.size());
    for (int32_t i = 0; i < count; ++i) {
        const TMaskData& t = sec.Tokens[static_cast<std::size_t>(i)];
        switch (t.Kind) {
            case mkChar:
            case mkText: result_ += t.Text; break;
            case mkPercent: result_ += '%'; break;
            case mkDecimal:
                if (i != sec.DecimalPos) break;
                // No placeholder stands before the point to write the integer digits, so they are
                // written here: ".00" shows 12.5 as "12.50".
                if (sec.IntDigits == 0) result_ += intDigits_;
                result_ += settings_.DecimalSeparator;
                break;
            case mkMark:
                result_ += static_cast<char>(t.Char);
                // A minus is written for either sign in the mask; a plus only for "E+".
                if (exponent < 0) {
                    result_ += '-';
                } else if (t.Text == "+") {
                    result_ += '+';
                }
                break;
            case mkDigitHash:
            case mkDigitSpace:
            case mkDigitZero:
                if (t.Role == roleInteger) {
                    PutInteger(t, sec, intDigits_, grouping);
                } else if (t.Role == roleExponent) {
                    PutInteger(t, sec, aux_, false);
                } else if (t.Role == roleDecimal) {
                    const auto k = static_cast<std::size_t>(t.Rank);
                    if (lastNonZero != std::string::npos && k <= lastNonZero) {
                        result_ += fracDigits_[k];
                    } else if (t.Kind == mkDigitZero) {
                        result_ += '0';
                    } else if (t.Kind == mkDigitSpace) {
                        result_ += ' ';
                    }
                }
                break;
            // Commas print nothing in a number; they have already taken effect as Grouping or
            // ThousandsScale.
            default: break;
        }
    }
}

void TExcelMask::FormatExponent(const TMaskSection& sec, double value, bool negative) {
    if (sec.Flags & TMaskSection::fPercent) value *= 100;
    XssUtils::TDecimalDigits d;
    XssUtils::DecimalDigits(value, d);
    const int32_t n = sec.IntDigits;
    // Picks the power of ten taken out of the number. With no integer placeholder the mantissa is
    // below 1, and with all zeros it fills the n places. Otherwise the exponent is a multiple of
    // n, rounded down: "##0.0E+0" has n = 3, so 12345 (e10 = 4) gets exponent 3 and shows
    // "12.3E+3", while 0.00012 (e10 = -4) gets -6.
    auto chooseExponent = [&](int32_t e10) {
        if (d.Count == 0) return 0;
        if (n == 0) return e10 + 1;
        if (sec.IntAllZero) return e10 - (n - 1);
        return (e10 >= 0 ? e10 / n : -((-e10 + n - 1) / n)) * n;
    };
    int32_t e10 = d.Count ? d.Exponent : 0;
    int32_t exponent = chooseExponent(e10);
    // The mantissa has the same digits with the point moved.
    XssUtils::TDecimalDigits m = d;
    m.Exponent = e10 - exponent;
    SplitDecimal(m, sec.DecimalDigits);
    // More integer digits than the mantissa had before rounding means a carry ran out at the
    // front.
    if (d.Count > 0 && static_cast<int32_t>(intDigits_.size()) > std::max(m.Exponent + 1, 0)) {
        // Rounding carried into a new digit (9.99 became 10.0): one place further.
        exponent = chooseExponent(++e10);
        // The digits still have their first place at e10 - 1, because the split starts again from
        // the unrounded ones. With "0.00E+0", 9.996 first becomes 10.00; then the exponent is 1,
        // the mantissa 0.9996, and the result "1.00E+1".
        m.Exponent = e10 - 1 - exponent;
        SplitDecimal(m, sec.DecimalDigits);
    }
    if (negative && (!intDigits_.empty() || fracDigits_.find_first_not_of('0') != std::string::npos)) {
        result_ += '-';
    }
    aux_.clear();
    // Only the magnitude, unpadded: WriteNumber writes the sign at the mark, and the placeholders
    // add leading zeros.
    AppendInt(aux_, exponent < 0 ? -exponent : exponent, 0);
    WriteNumber(sec, false, exponent);
}

void TExcelMask::FormatFraction(const TMaskSection& sec, double value, bool negative) {
    double whole = 0, part = value;
    // Without a place for the whole part all of the value goes into the fraction, so "?/?" shows
    // 2.5 as 5/2.
    if (sec.FractionHasInteger) {
        whole = std::floor(value);
        part = value - whole;
    }
    std::int64_t num = 0, den = 1;
    // From 1e15 on no fraction is left in the 15 digits shown: the numerator is the whole number.
    const double big = sec.FixedDen > 0 ? part * static_cast<double>(sec.FixedDen) : part;
    const bool bigNumerator = !(big < 1e15);
    if (bigNumerator) {
        den = sec.FixedDen > 0 ? sec.FixedDen : 1;
        // Only a nonzero marker for the tests of blank and sign below; the real digits are written
        // from big.
        num = 1;
    } else if (sec.FixedDen > 0) {
        den = sec.FixedDen;
        // A fixed denominator isn't reduced: 0.3 in eighths is 2.4, rounded to 2/8.
        num = std::llround(part * static_cast<double>(den));
    } else {
        std::int64_t maxDen = 1;
        for (int32_t k = 0; k < std::min(sec.DenDigits, 9); ++k) maxDen *= 10;
        NearestFraction(part, maxDen - 1, num, den);
    }
    // The fraction rounded up to a whole, which moves into the integer part: 2.99 with "# ?/?"
    // finds 1/1 and shows 3.
    if (sec.FractionHasInteger && num >= den && !bigNumerator) {
        whole += 1;
        num = 0;
    }
    SplitDigits(whole, 0);
    // A zero fraction beside a whole part is blanked out with spaces rather than shown as 0/1, so
    // that columns still line up.
    const bool blank = num == 0 && sec.FractionHasInteger;
    // SplitDigits gives no digits for zero, but with the fraction blanked the 0 is all there is to
    // show.
    if (blank && intDigits_.empty()) intDigits_.push_back('0');
    // The "0" put in just above must not bring a minus: -0.01 with "# ?/?" rounds to plain 0.
    if (negative && (num != 0 || (!intDigits_.empty() && intDigits_ != "0"))) result_ += '-';
    aux_.clear();
    if (bigNumerator) {
        AppendWholeDigits(aux_, big);
    } else {
        AppendInt(aux_, num, 0);
    }
    char denText[24];
    const auto denEnd = std::to_chars(denText, denText + sizeof denText, den).ptr;
    const auto denLen = static_cast<int32_t>(denEnd - denText);
    for (const TMaskData& t : sec.Tokens) {
        // The role is looked at before the kind, since a literal digit or a "0" may belong to a
        // fixed denominator. Only tokens without a role reach the second switch.
        switch (t.Role) {
            case roleInteger: PutInteger(t, sec, intDigits_, false); continue;
            case roleNumerator:
                if (blank) {
                    if (t.Kind != mkDigitHash) result_ += ' ';
                } else {
                    PutInteger(t, sec, aux_, false);
                }
                continue;
            case roleDenominator:
                if (blank) {
                    if (t.Kind != mkDigitHash) result_ += ' ';
                } else if (t.Rank < denLen) {
                    result_ += denText[t.Rank];
                    if (t.Rank == sec.DenDigits - 1) result_.append(denText + t.Rank + 1, denEnd);
                } else if (t.Kind != mkDigitHash) {
                    result_ += t.Kind == mkDigitZero ? '0' : ' ';
                }
                continue;
            // These digits are printed as the mask has them.
            case roleFixedDen: result_ += blank ? ' ' : static_cast<char>(t.Char); continue;
            default: break;
        }
        switch (t.Kind) {
            case mkChar: result_ += blank && t.Char == '/' ? std::string_view(" ") : std::string_view(t.Text); break;
            case mkText: result_ += t.Text; break;
            case mkPercent: result_ += '%'; break;
            default: break;
        }
    }
}

void TExcelMask::FormatDateSection(const TMaskSection& sec, double value) {
    // Beyond this range the serial is shown as a number. The limit also keeps the count of units
    // within 64 bits: 1e8 days in milliseconds is 8.64e15.
    if (std::fabs(value) >= 1e8) {
        XssUtils::AppendFloatText(result_, value, settings_.DecimalSeparator);
        return;
    }
    // Rounded once to what the format shows, so 23:59:59.7 shows as the next day.
    const std::int64_t units = kPow10[sec.TimeDecimals];
    const std::int64_t perDay = 86400 * units;
    // A serial below 0 is a day before 1899-12-31 and a time of day after its start.
    const std::int64_t total = std::llround(value * static_cast<double>(perDay));
    // Rounds down for negative values too, so rest is never negative. With whole seconds -0.25 is
    // -21600, which gives serial -1 and a rest of 64800, or 18:00 on the day before.
    const std::int64_t serial = total >= 0 ? total / perDay : -((-total + perDay - 1) / perDay);
    const std::int64_t rest = total - serial * perDay;
    int32_t year = 0, month = 0, day = 0;
    SerialToDate(serial, year, month, day);
    const auto hour = static_cast<int32_t>(rest / (3600 * units));
    const auto minute = static_cast<int32_t>(rest / (60 * units) % 60);
    const auto second = static_cast<int32_t>(rest / units % 60);
    const std::int64_t subSecond = rest % units;
    // Midnight and noon both show as 12, and 13 as 1.
    const int32_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const std::string& shortMonth = settings_.ShortMonthNames[static_cast<std::size_t>(month - 1)];

    const auto count = static_cast<int32_t>(sec.Tokens.size());
    for (int32_t i = 0; i < count; ++i) {
        const TMaskData& t = sec.Tokens[static_cast<std::size_t>(i)];
        switch (t.Kind) {
            case mkChar:
                // Unquoted "/" and ":" stand for the separators of the settings. In quotes they
                // are mkText and stay as written.
                if (t.Char == '/') {
                    result_ += settings_.DateSeparator;
                } else if (t.Char == ':') {
                    result_ += settings_.TimeSeparator;
                } else {
                    result_ += t.Text;
                }
                break;
            case mkText: result_ += t.Text; break;
            // Unlike in a number, a comma in a date is ordinary text.
            case mkComma: result_ += ','; break;
            case mkYear2: AppendInt(result_, year % 100, 2); break;
            case mkYear4: AppendInt(result_, year, 4); break;
            case mkMonth: AppendInt(result_, month, 1); break;
            case mkMonth2: AppendInt(result_, month, 2); break;
            case mkMonthShort: result_ += shortMonth; break;
            case mkMonthLong: result_ += settings_.LongMonthNames[static_cast<std::size_t>(month - 1)]; break;
            case mkMonthLetter:
                if (!shortMonth.empty()) {
                    std::size_t pos = 0;
                    // Decodes one code point to find its length, so that a letter of several bytes
                    // isn't cut in half.
                    UUtf8::Decode(shortMonth, pos);
                    result_.append(shortMonth, 0, pos);
                }
                break;
            case mkDay: AppendInt(result_, day, 1); break;
            case mkDay2: AppendInt(result_, day, 2); break;
            // Taken from the serial and not from the civil date, so the names follow Excel's count
            // before March 1900 as well.
            case mkDayShort: result_ += settings_.ShortDayNames[SerialWeekday(serial)]; break;
            case mkDayLong: result_ += settings_.LongDayNames[SerialWeekday(serial)]; break;
            case mkHour: AppendInt(result_, hour, 1); break;
            case mkHour2: AppendInt(result_, hour, 2); break;
            case mkHour12: AppendInt(result_, hour12, 1); break;
            case mkHour12_2: AppendInt(result_, hour12, 2); break;
            // Elapsed units come from total, which includes the days: 1.5 with "[h]" shows 36,
            // while the plain hour would be 12.
            case mkElapsedHours: AppendInt(result_, total / (3600 * units), 1); break;
            case mkMinute: AppendInt(result_, minute, 1); break;
            case mkMinute2: AppendInt(result_, minute, 2); break;
            case mkElapsedMinutes: AppendInt(result_, total / (60 * units), 1); break;
            case mkSecond: AppendInt(result_, second, 1); break;
            case mkSecond2: AppendInt(result_, second, 2); break;
            case mkElapsedSeconds: AppendInt(result_, total / units, 1); break;
            case mkAmPm: result_ += hour < 12 ? "AM" : "PM"; break;
            case mkAmPmLower: result_ += hour < 12 ? "am" : "pm"; break;
            case mkAP:
                if (t.Char == 'A') {
                    result_ += hour < 12 ? 'A' : 'P';
                } else {
                    result_ += hour < 12 ? 'a' : 'p';
                }
                break;
            case mkDecimal: {
                // The zeros after the point belong to the fraction of a second and are consumed
                // here together with it.
                int32_t zeros = 0;
                while (i + 1 < count && sec.Tokens[static_cast<std::size_t>(i + 1)].Kind == mkDigitZero) {
                    ++zeros;
                    ++i;
                }
                // With no zeros after it the point is plain text, as in "dd.mm.yyyy", and stays a
                // point whatever the decimal separator is.
                if (zeros == 0) {
                    result_ += '.';
                    break;
                }
                result_ += settings_.DecimalSeparator;
                char digits[8];
                // At most three digits are shown, even if the mask has more zeros.
                const int32_t shown = std::min(zeros, sec.TimeDecimals);
                // Fills from the right and keeps leading zeros: 7 hundredths give "07".
                for (int32_t k = sec.TimeDecimals - 1; k >= 0; --k) {
                    digits[k] = static_cast<char>('0' + (subSecond / kPow10[sec.TimeDecimals - 1 - k]) % 10);
                }
                result_.append(digits, static_cast<std::size_t>(shown));
                break;
            }
            default: break;
        }
    }
}

}  // namespace qm
