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

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False when a part is out of range (February 30th, hour 24, ...).
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// Raise "Invalid argument to date encode" / "... time encode" when out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(const TDateParts& parts);

// The time is rounded to the millisecond (23:59:59.9996 carries into the next day).
TDateParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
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

}  // namespace qm
