#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/UFormatSettings.h"

namespace qm {

// Days since 1899-12-30; the fraction is the time of day. Before that day the
// integral part is negative and the fraction still counts forward in the day.
using TDateTime = double;

constexpr std::int64_t MSecsPerDay = 86'400'000;

struct TDateParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

namespace DateDetail {

// Days from 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

inline constexpr std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace DateDetail

// Inline, with the encodings below: loads and unloads encode every date value.
inline bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline int DaysInMonth(int year, int month) {
    constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// False when a part is out of range (February 30th, hour 24, ...).
inline bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = static_cast<TDateTime>(
        DateDetail::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        DateDetail::kEpochOffset);
    return true;
}

inline bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    result = static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}
// Raise "Invalid argument to date encode" / "... time encode" when out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(const TDateParts& parts);

// The time is rounded to the millisecond (23:59:59.9996 carries into the next day).
TDateParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// The date of a whole number of days from 1899-12-30.
void DecodeDays(std::int64_t days, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// The current local time, to the millisecond.
TDateTime Now();
TDateTime Date();

// Formats by a date-time pattern: y yy yyyy, m mm mmm mmmm (minutes right after
// h/hh), d dd ddd dddd, h hh, n nn, s ss, z zzz, AM/PM, A/P, AMPM, "/" and ":" for
// the separators, text in '...' or "..." kept as written. Letters are
// case-insensitive.
std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const TFormatSettings& fs = FormatSettings());
// The same text appended to out: no string of its own per value.
void AppendDateTime(std::string& out, std::string_view pattern, TDateTime value,
                    const TFormatSettings& fs = FormatSettings());
// Reads a text that FormatDateTime wrote with the same pattern and settings. False when the
// text has another form or names no valid date, and for patterns that lose part of a date
// (a two-digit year, the name of the day).
bool TryScanDateTime(std::string_view text, std::string_view pattern, TDateTime& result,
                     const TFormatSettings& fs = FormatSettings());

}  // namespace qm
