/*
 * Converts between day-count doubles and calendar parts, and writes or reads them as text by a
 * pattern. ReadPattern turns a pattern into a list of parts; WritePattern walks that list to
 * produce text and ScanPattern walks the same list to read it back, so a new kind of part needs a
 * case in both. Formatting decodes the value once, takes the parsed pattern from a small
 * per-thread store and gathers the text in a buffer that has to be flushed at the end. Scanning
 * reads the settings' own patterns up front and encodes a date only after the whole text has
 * matched.
 */
#include "foundation/UDateTime.h"
#include "foundation/UDateTimeScanner.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/Exception.h"

namespace qm {

namespace {

// Turns days from 1970-01-01 into a Gregorian date by counting years from 1 March, which puts the
// leap day at the end of a year and gives the month lengths a regular pattern. For z = 0 the
// shifted count is 719468, so era is 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January of 1969
// + 1.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // Division truncates towards zero, so negative counts are moved down first to get the floor. A
    // shifted z of -1 gives era -1 and doe 146096, which keeps doe in 0 .. 146096 and valid as an
    // unsigned number.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    year = static_cast<int>(y + (month <= 2));
}

using DateDetail::kEpochOffset;

// Splits a date-time into whole days and milliseconds of the day.
void Split(TDateTime value, std::int64_t& days, std::int64_t& msecs) {
    days = static_cast<std::int64_t>(std::trunc(value));
    // The fraction loses its sign because the time counts forward on days before the base date
    // too: -1.25 is day -1 with 21600000 ms, which is 06:00.
    msecs = std::llround(std::fabs(value - std::trunc(value)) * MSecsPerDay);
    // Rounding can reach a full day, which would decode as hour 24. For example 2.999999999 rounds
    // to 86400000 ms and becomes day 3 with 0 ms.
    if (msecs >= MSecsPerDay) {
        msecs -= MSecsPerDay;
        days += value < 0 ? -1 : 1;
    }
}

// A value's text gathered before one append to the caller's string: a date
// and time is a dozen short pieces, each of which would grow the string.
class TPieces {
public:
    explicit TPieces(std::string& out) : out_(out) {}
    // A copy would hold the same pending characters and the same target, and flushing both would
    // write the text twice.
    TPieces(const TPieces&) = delete;
    TPieces& operator=(const TPieces&) = delete;

    void operator+=(char c) {
        if (size_ == sizeof buffer_) Flush();
        buffer_[size_++] = c;
    }
    // Pending text is flushed before a piece that does not fit, so the order of the pieces is
    // kept. A piece longer than the whole buffer then goes straight to the string, and size_ never
    // exceeds the buffer.
    void append(const char* text, std::size_t length) {
        if (length > sizeof buffer_ - size_) {
            Flush();
            if (length > sizeof buffer_) {
                out_.append(text, length);
                return;
            }
        }
        std::memcpy(buffer_ + size_, text, length);
        size_ += length;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void operator+=(std::string_view text) { append(text); }
    // No destructor does this: whoever creates the object calls it after the last piece, or the
    // tail of the text stays in the buffer.
    void Flush() {
        out_.append(buffer_, size_);
        size_ = 0;
    }

private:
    std::string& out_;
    char buffer_[64];
    std::size_t size_ = 0;
};

// Writes at least width digits, padded with zeros, and never cuts a longer number: 5 gives "5" at
// width 1 and "05" at width 2, 7 at width 3 gives "007", and 123 at width 1 stays "123". The two
// branches at the top are shortcuts with the same result as the general path.
void AppendNumber(TPieces& out, int value, int width) {
    // Digits in place: unloads format several of these per date value.
    if (value >= 0 && value < 100 && width <= 2) {
        if (value >= 10 || width == 2) out += static_cast<char>('0' + value / 10);
        out += static_cast<char>('0' + value % 10);
        return;
    }
    if (value >= 1000 && value < 10000 && width <= 4) {  // the years
        const char year[4] = {static_cast<char>('0' + value / 1000),
                              static_cast<char>('0' + value / 100 % 10),
                              static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
        out.append(year, 4);
        return;
    }
    char digits[16];
    // Widened before the negation, since the lowest int has no positive counterpart in int.
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    const auto length = std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits;
    if (value < 0) out += '-';
    // The sign does not count towards the width: -5 at width 2 becomes "-05".
    for (auto i = length; i < width; ++i) out += '0';
    out.append(digits, static_cast<std::size_t>(length));
}

// The prefix has to be lower case, as only s is folded. pos must not lie past the end of s, or the
// unsigned subtraction wraps around.
bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view prefix) {
    if (s.size() - pos < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[pos + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Folds ASCII letters only. Other bytes pass unchanged, so month names with accented letters have
// to match exactly in those letters when a text is scanned.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Looks through the whole pattern ahead of the parsing because the marker usually follows the hour
// it affects, as in "h:nn am/pm". Quoted text is skipped, so 'am/pm' inside quotes does not switch
// the hours to twelve. An unclosed quote hides the rest, just as ReadPattern takes the rest as a
// literal.
bool HasAmPm(std::string_view f) {
    char quote = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (quote) {
            if (f[i] == quote) quote = 0;
            continue;
        }
        if (f[i] == '"' || f[i] == '\'') {
            quote = f[i];
            continue;
        }
        if (Lower(f[i]) != 'a') continue;  // every marker starts with it
        if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
            StartsWithNoCase(f, i, "ampm"))
            return true;
    }
    return false;
}

// A pattern read once into what it writes; fs is consulted when writing, so
// changed settings apply to a kept pattern too.
enum class TPart : std::uint8_t {
    Literal,
    Year2,
    Year4,
    Month,
    MonthShort,
    MonthLong,
    Day,
    DayShort,
    DayLong,
    ShortDate,
    LongDate,
    Hour,
    Minute,
    Second,
    MilliSecond,
    ShortTime,
    LongTime,
    DateAndTime,
    AmPmUpper,
    AmPmLower,
    APUpper,
    APLower,
    AmPmText,
    DateSeparator,
    TimeSeparator
};

struct TPatternPart {
    TPart Kind;
    std::uint32_t Width;   // digits; for a literal its offset in the pattern
    std::uint32_t Length;  // of a literal
};

// Literals are stored as offsets into the pattern and not as pointers, so a TPattern can be moved
// or copied without breaking them. FormatInto leaves Text empty and passes the pattern beside it,
// whereas ScanPattern reads the literals from Text and needs it filled.
struct TPattern {
    std::string Text;
    bool TwelveHour = false;
    std::vector<TPatternPart> Parts;
};

// Nested patterns (depth 1) do not expand date, time and "c" again.
void ReadPattern(std::string_view f, int depth, TPattern& pattern) {
    // Slots of the per-thread store are reused, so parts of the previous pattern have to go. Text
    // is left alone: the caller sets it beforehand, and f may be a view of it.
    pattern.Parts.clear();
    pattern.TwelveHour = HasAmPm(f);
    auto add = [&](TPart kind, std::size_t width = 0, std::size_t length = 0) {
        pattern.Parts.push_back(
            {kind, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(length)});
    };
    // Decides what "m" and "mm" mean: in "hh:mm" they are minutes, in "dd/mm" the month. Quoted
    // text leaves the flag as it is, and so do separators, but another letter clears it.
    bool lastWasHour = false;
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        const char lc = Lower(c);
        std::size_t run = 1;
        while (i + run < f.size() && Lower(f[i + run]) == lc) ++run;
        bool hourToken = false;
        switch (lc) {
            case '"':
            case '\'': {
                const std::size_t end = f.find(c, i + 1);
                const std::size_t stop = end == std::string_view::npos ? f.size() : end;
                // The quotes themselves are left out. Without a closing quote the literal runs to
                // the end of the pattern.
                add(TPart::Literal, i + 1, stop - i - 1);
                i = end == std::string_view::npos ? f.size() : end + 1;
                continue;
            }
            case 'y': add(run <= 2 ? TPart::Year2 : TPart::Year4); break;
            case 'm':
                // Only one or two letters can be minutes; "mmm" and longer name the month even
                // right after an hour.
                if (lastWasHour && run <= 2)
                    add(TPart::Minute, run);
                else if (run == 1 || run == 2)
                    add(TPart::Month, run);
                else
                    add(run == 3 ? TPart::MonthShort : TPart::MonthLong);
                break;
            case 'd':
                if (run <= 2)
                    add(TPart::Day, run);
                else if (run == 3)
                    add(TPart::DayShort);
                else if (run == 4)
                    add(TPart::DayLong);
                else if (depth == 0)
                    add(run == 5 ? TPart::ShortDate : TPart::LongDate);
                break;
            case 'h':
                add(TPart::Hour, run >= 2 ? 2 : 1);
                // Only two letters are consumed, so "hhh" is read as "hh" followed by "h".
                run = std::min<std::size_t>(run, 2);
                hourToken = true;
                break;
            case 'n':
                add(TPart::Minute, run >= 2 ? 2 : 1);
                run = std::min<std::size_t>(run, 2);
                break;
            case 's':
                add(TPart::Second, run >= 2 ? 2 : 1);
                run = std::min<std::size_t>(run, 2);
                break;
            case 'z':
                add(TPart::MilliSecond, run >= 3 ? 3 : 1);
                run = std::min<std::size_t>(run, 3);
                break;
            case 't':
                if (depth == 0) add(run == 1 ? TPart::ShortTime : TPart::LongTime);
                run = std::min<std::size_t>(run, 2);
                break;
            case 'c':
                if (depth == 0) add(TPart::DateAndTime);
                run = 1;
                break;
            case 'a':
                if (StartsWithNoCase(f, i, "am/pm")) {
                    // The case of the marker's first letter alone picks the case of the output.
                    add(c == 'A' ? TPart::AmPmUpper : TPart::AmPmLower);
                    run = 5;
                } else if (StartsWithNoCase(f, i, "a/p")) {
                    add(c == 'A' ? TPart::APUpper : TPart::APLower);
                    run = 3;
                } else if (StartsWithNoCase(f, i, "ampm")) {
                    add(TPart::AmPmText);
                    run = 4;
                } else {
                    // Taken one letter at a time because a marker may start at the next one:
                    // "aam/pm" is the literal "a" and then "am/pm".
                    add(TPart::Literal, i, 1);
                    run = 1;
                }
                break;
            case '/':
                add(TPart::DateSeparator);
                run = 1;
                break;
            case ':':
                add(TPart::TimeSeparator);
                run = 1;
                break;
            // Offset and length refer to the original pattern, so a run such as "Xx" keeps its
            // mixed case.
            default: add(TPart::Literal, i, run); break;
        }
        // Separators between the hour and the minutes keep "m" as minutes.
        if (lc >= 'a' && lc <= 'z') lastWasHour = hourToken;
        i += run;
    }
}

void FormatInto(TPieces& out, std::string_view f, const TDateParts& p, TDateTime value,
                const TFormatSettings& fs, int depth);

// f must be the text the pattern was read from, since literals are cut out of it by offset. p must
// be the decoded form of value: the names of days are worked out from value, everything else from
// p.
void WritePattern(TPieces& out, std::string_view f, const TPattern& pattern, const TDateParts& p,
                  TDateTime value, const TFormatSettings& fs) {
    for (const TPatternPart& part : pattern.Parts) {
        const int width = static_cast<int>(part.Width);
        switch (part.Kind) {
            case TPart::Literal: out.append(f.substr(part.Width, part.Length)); break;
            case TPart::Year2: AppendNumber(out, p.Year % 100, 2); break;
            case TPart::Year4: AppendNumber(out, p.Year, 4); break;
            case TPart::Month: AppendNumber(out, p.Month, width); break;
            case TPart::MonthShort: out += fs.ShortMonthNames[p.Month - 1]; break;
            case TPart::MonthLong: out += fs.LongMonthNames[p.Month - 1]; break;
            case TPart::Day: AppendNumber(out, p.Day, width); break;
            case TPart::DayShort: out += fs.ShortDayNames[DayOfWeek(value) - 1]; break;
            case TPart::DayLong: out += fs.LongDayNames[DayOfWeek(value) - 1]; break;
            case TPart::ShortDate: FormatInto(out, fs.ShortDateFormat, p, value, fs, 1); break;
            case TPart::LongDate: FormatInto(out, fs.LongDateFormat, p, value, fs, 1); break;
            case TPart::Hour: {
                int h = p.Hour;
                if (pattern.TwelveHour) {
                    // Hours 0 and 12 both show as 12, and 13 shows as 1.
                    h %= 12;
                    if (h == 0) h = 12;
                }
                AppendNumber(out, h, width);
                break;
            }
            case TPart::Minute: AppendNumber(out, p.Minute, width); break;
            case TPart::Second: AppendNumber(out, p.Second, width); break;
            case TPart::MilliSecond: AppendNumber(out, p.MilliSecond, width); break;
            case TPart::ShortTime: FormatInto(out, fs.ShortTimeFormat, p, value, fs, 1); break;
            case TPart::LongTime: FormatInto(out, fs.LongTimeFormat, p, value, fs, 1); break;
            case TPart::DateAndTime:
                FormatInto(out, fs.ShortDateFormat, p, value, fs, 1);
                out += ' ';
                FormatInto(out, fs.LongTimeFormat, p, value, fs, 1);
                break;
            case TPart::AmPmUpper: out += p.Hour < 12 ? "AM" : "PM"; break;
            case TPart::AmPmLower: out += p.Hour < 12 ? "am" : "pm"; break;
            case TPart::APUpper: out += p.Hour < 12 ? 'A' : 'P'; break;
            case TPart::APLower: out += p.Hour < 12 ? 'a' : 'p'; break;
            case TPart::AmPmText: out += p.Hour < 12 ? fs.TimeAMString : fs.TimePMString; break;
            case TPart::DateSeparator: out += fs.DateSeparator; break;
            case TPart::TimeSeparator: out += fs.TimeSeparator; break;
        }
    }
}

void FormatInto(TPieces& out, std::string_view f, const TDateParts& p, TDateTime value,
                const TFormatSettings& fs, int depth) {
    // Parsed anew on each use, so the settings' current format counts. The nested pattern has its
    // own TwelveHour: a marker in the outer pattern does not change hours written by the nested
    // one.
    TPattern pattern;
    ReadPattern(f, depth, pattern);
    WritePattern(out, f, pattern, p, value, fs);
}

// The last few top-level patterns of this thread, read: an unload formats
// every date of a column by the same one or two.
const TPattern& KeptPattern(std::string_view f) {
    constexpr std::size_t Kept = 4;
    // One store per thread needs no lock. The returned reference holds until a later call on the
    // same thread that misses, because that call may overwrite the slot or grow the vector.
    thread_local std::vector<TPattern> kept;
    thread_local std::size_t next = 0;
    for (const TPattern& pattern : kept)
        if (pattern.Text == f) return pattern;
    if (kept.size() < Kept) kept.emplace_back();
    // While the store fills, next is the index of the slot just added. After that the slots are
    // overwritten in turn, so a fifth different pattern replaces the first.
    TPattern& pattern = kept[next];
    next = (next + 1) % Kept;
    pattern.Text.assign(f);
    ReadPattern(pattern.Text, 0, pattern);
    return pattern;
}

// A scan pattern read with the settings' own patterns it names (depth 1: they name no more):
// ShortDate, LongDate, ShortTime, LongTime.
struct TScanPatterns {
    TPattern Top;
    std::array<TPattern, 4> Nested;
};

void ReadScanPatterns(std::string_view f, const TFormatSettings& fs, TScanPatterns& out) {
    out.Top.Text.assign(f);
    ReadPattern(out.Top.Text, 0, out.Top);
    // The order here is the index that named, Nested and the inner calls in ScanPattern share;
    // change them together.
    const std::array<const std::string*, 4> formats{&fs.ShortDateFormat, &fs.LongDateFormat,
                                                    &fs.ShortTimeFormat, &fs.LongTimeFormat};
    std::array<bool, 4> named{};
    for (const TPatternPart& part : out.Top.Parts) {
        if (part.Kind == TPart::ShortDate || part.Kind == TPart::DateAndTime) named[0] = true;
        if (part.Kind == TPart::LongDate) named[1] = true;
        if (part.Kind == TPart::ShortTime) named[2] = true;
        if (part.Kind == TPart::LongTime || part.Kind == TPart::DateAndTime) named[3] = true;
    }
    // Only the ones the pattern names: the others are never scanned.
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (!named[i]) continue;
        out.Nested[i].Text = *formats[i];
        ReadPattern(out.Nested[i].Text, 1, out.Nested[i]);
    }
}

// Reads what WritePattern writes, into p; at moves past what it took. Two-digit years and the
// names of days are refused: they do not name one date. nested is null for a nested pattern.
bool ScanPattern(std::string_view text, std::size_t& at, const TPattern& pattern,
                 const std::array<TPattern, 4>* nested, const TFormatSettings& fs, TDateParts& p, int& amPm) {
    const std::string_view f = pattern.Text;
    // Takes at most maxDigits digits and fails below minDigits. The upper limit is what separates
    // adjoining fields: "hhnn" reads "1430" as 14 and 30.
    const auto number = [&](int minDigits, int maxDigits, int& value) {
        int digits = 0;
        value = 0;
        while (digits < maxDigits && at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at++] - '0');
            ++digits;
        }
        return digits >= minDigits;
    };
    // Moves at only after a full match, so a failed name leaves the position for the next
    // candidate. An empty expected text matches without moving.
    const auto word = [&](std::string_view expected) {
        if (text.size() - at < expected.size()) return false;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (Lower(text[at + i]) != Lower(expected[i])) return false;
        at += expected.size();
        return true;
    };
    const auto month = [&](const auto& names) {
        for (std::size_t i = 0; i < 12; ++i)
            if (word(names[i])) {
                p.Month = static_cast<int>(i) + 1;
                return true;
            }
        return false;
    };
    // The empty checks are needed because word accepts an empty text: an empty AM text would
    // otherwise match everywhere and hide the PM text. amPm becomes 1 for AM and 2 for PM, and 0
    // means that no marker was read.
    const auto marker = [&](std::string_view am, std::string_view pm) {
        if (!am.empty() && word(am))
            amPm = 1;
        else if (!pm.empty() && word(pm))
            amPm = 2;
        else
            return false;
        return true;
    };
    // Nested patterns hold none of the parts that name another pattern.
    const auto inner = [&](std::size_t which) {
        // Position, parts and marker are shared with the outer scan, so the nested pattern carries
        // on where the outer one stopped. Passing null ends the nesting at one level.
        return nested != nullptr && ScanPattern(text, at, (*nested)[which], nullptr, fs, p, amPm);
    };
    for (const TPatternPart& part : pattern.Parts) {
        const int width = static_cast<int>(part.Width);
        bool ok = true;
        switch (part.Kind) {
            case TPart::Literal: ok = word(f.substr(part.Width, part.Length)); break;
            case TPart::Year4: ok = number(4, 4, p.Year); break;
            case TPart::Month: ok = number(width, 2, p.Month); break;
            case TPart::MonthShort: ok = month(fs.ShortMonthNames); break;
            case TPart::MonthLong: ok = month(fs.LongMonthNames); break;
            case TPart::Day: ok = number(width, 2, p.Day); break;
            case TPart::Hour: ok = number(width, 2, p.Hour); break;
            case TPart::Minute: ok = number(width, 2, p.Minute); break;
            case TPart::Second: ok = number(width, 2, p.Second); break;
            // The digits are a count of milliseconds and not a decimal fraction: "z" reads "7" as
            // 7 ms, matching what WritePattern writes.
            case TPart::MilliSecond: ok = number(width, 3, p.MilliSecond); break;
            case TPart::ShortDate: ok = inner(0); break;
            case TPart::LongDate: ok = inner(1); break;
            case TPart::ShortTime: ok = inner(2); break;
            case TPart::LongTime: ok = inner(3); break;
            case TPart::DateAndTime: ok = inner(0) && word(" ") && inner(3); break;
            case TPart::AmPmUpper:
            case TPart::AmPmLower: ok = marker("am", "pm"); break;
            case TPart::APUpper:
            case TPart::APLower: ok = marker("a", "p"); break;
            case TPart::AmPmText: ok = marker(fs.TimeAMString, fs.TimePMString); break;
            case TPart::DateSeparator: ok = word(std::string_view(&fs.DateSeparator, 1)); break;
            case TPart::TimeSeparator: ok = word(std::string_view(&fs.TimeSeparator, 1)); break;
            case TPart::Year2:
            case TPart::DayShort:
            case TPart::DayLong: ok = false; break;
        }
        if (!ok) return false;
    }
    // Done after the last part because the marker may stand before or after the hour. 12 AM
    // becomes 0, 12 PM stays 12 and 3 PM becomes 15; hours 0 and 13 are refused beside a marker.
    if (pattern.TwelveHour && amPm != 0) {
        if (p.Hour < 1 || p.Hour > 12) return false;
        p.Hour = p.Hour % 12 + (amPm == 2 ? 12 : 0);
    }
    return true;
}

bool ScanWhole(std::string_view text, const TScanPatterns& patterns, const TFormatSettings& fs,
               TDateTime& result) {
    TDateParts p;
    // The default parts are a valid date, so they are zeroed to make a pattern without a year,
    // month or day fail in TryEncodeDate. The time parts keep their zeros, and a pattern with only
    // a date gives midnight.
    p.Year = p.Month = p.Day = 0;
    std::size_t at = 0;
    int amPm = 0;
    // Text left over after the last part is a failure too. On every failure result keeps its old
    // value.
    if (!ScanPattern(text, at, patterns.Top, &patterns.Nested, fs, p, amPm) || at != text.size()) return false;
    TDateTime date, time;
    if (!TryEncodeDate(p.Year, p.Month, p.Day, date) ||
        !TryEncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond, time))
        return false;
    // The time moves away from zero on days before the base date: day -1 at 06:00 is -1.25, the
    // form that Split takes apart again.
    result = date < 0 ? date - time : date + time;
    return true;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw Exception("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r)) throw Exception("Invalid argument to time encode");
    return r;
}

TDateTime EncodeDateTime(const TDateParts& p) {
    const TDateTime d = EncodeDate(p.Year, p.Month, p.Day);
    const TDateTime t = EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
    return d < 0 ? d - t : d + t;
}

TDateParts DecodeDateTime(TDateTime value) {
    std::int64_t days, msecs;
    Split(value, days, msecs);
    TDateParts p;
    // kEpochOffset is negative and moves the count from 1899-12-30 to the 1970 base of
    // CivilFromDays. A value of 2.75 gives 1900-01-01, and its 64800000 ms give hour 18.
    CivilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(msecs / 3'600'000);
    p.Minute = static_cast<int>(msecs / 60'000 % 60);
    p.Second = static_cast<int>(msecs / 1000 % 60);
    p.MilliSecond = static_cast<int>(msecs % 1000);
    return p;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    // Decodes the time as well, so that the rounding to the millisecond can carry into the date.
    // DecodeTime takes the same path, which keeps the two consistent for one value.
    const TDateParts p = DecodeDateTime(value);
    year = p.Year;
    month = p.Month;
    day = p.Day;
}

void DecodeDays(std::int64_t days, int& year, int& month, int& day) {
    // A whole day count needs no rounding, so Split is passed by.
    CivilFromDays(days + kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    const TDateParts p = DecodeDateTime(value);
    hour = p.Hour;
    minute = p.Minute;
    second = p.Second;
    msec = p.MilliSecond;
}

int DayOfWeek(TDateTime value) {
    std::int64_t days, msecs;
    Split(value, days, msecs);
    // 1899-12-30 was a Saturday (7).
    std::int64_t dow = (days + 6) % 7;
    // The remainder is negative for days before the base week: day -7 gives -1, which becomes 6
    // and so Saturday, 7.
    if (dow < 0) dow += 7;
    return static_cast<int>(dow) + 1;
}

TDateTime Now() {
    using namespace std::chrono;
    // Seconds and milliseconds both derive from this one reading; two readings could straddle a
    // second and pair parts of different moments.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    // Fills the caller's struct, unlike localtime, whose shared result another thread could
    // overwrite.
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0. tm_sec may be 60 in a leap second, which
    // EncodeTime would refuse with an exception, hence the limit of 59.
    return EncodeDateTime(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), ms});
}

TDateTime Date() {
    return std::trunc(Now());
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs) {
    // No reservation: a date stays in the string's own buffer, a date and time
    // takes one allocation.
    std::string out;
    AppendDateTime(out, pattern, value, fs);
    return out;
}

void AppendDateTime(std::string& out, std::string_view pattern, TDateTime value, const TFormatSettings& fs) {
    // The reference stays valid through the writing because nested patterns are read by FormatInto
    // and do not touch the store.
    const TPattern& kept = KeptPattern(pattern);
    TPieces pieces(out);
    WritePattern(pieces, kept.Text, kept, DecodeDateTime(value), value, fs);
    pieces.Flush();
}

bool TryScanDateTime(std::string_view text, std::string_view pattern, TDateTime& result,
                     const TFormatSettings& fs) {
    // Parses the pattern and the settings' formats on every call. For many texts of one pattern,
    // TDateTimeScanner does this once.
    TScanPatterns patterns;
    ReadScanPatterns(pattern, fs, patterns);
    return ScanWhole(text, patterns, fs, result);
}

struct TDateTimeScanner::TState {
    // A copy, because scanning still needs the separators, month names and AM/PM texts after the
    // constructor has returned. Later changes to the caller's settings have no effect on the
    // scanner.
    TFormatSettings Settings;
    TScanPatterns Patterns;
};

TDateTimeScanner::TDateTimeScanner(std::string_view pattern, const TFormatSettings& fs)
    : state_(std::make_unique<TState>()) {
    state_->Settings = fs;
    ReadScanPatterns(pattern, state_->Settings, state_->Patterns);
}

// Defaulted here, where TState is a complete type, since destroying the state requires its
// definition.
TDateTimeScanner::~TDateTimeScanner() = default;
TDateTimeScanner::TDateTimeScanner(TDateTimeScanner&&) noexcept = default;
TDateTimeScanner& TDateTimeScanner::operator=(TDateTimeScanner&&) noexcept = default;

bool TDateTimeScanner::TryScan(std::string_view text, TDateTime& result) const {
    // Reads the state without changing it, so one scanner serves any number of texts. A scanner
    // that was moved from has given its state away and must be assigned a new one before it scans
    // again.
    return ScanWhole(text, state_->Patterns, state_->Settings, result);
}

}  // namespace qm
