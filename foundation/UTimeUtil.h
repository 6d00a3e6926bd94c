#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/UDateTime.h"

namespace qm::UTimeUtil {

// "hh:mm:ss" with the seconds rounded (halves to even), or "hh:mm:ss.zzz";
// hours are not limited to 99.
std::string FormatElapsed(std::int64_t ms, bool withMilliseconds);
// elapsed / (done / total) - elapsed; 0 when done or total is 0.
double EstimateRemaining(double elapsed, std::int64_t done, std::int64_t total);
// "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any letter case) replaced
// by the parts of one clock reading.
std::string ExpandDatePlaceholders(std::string_view text);
std::string ExpandDatePlaceholders(std::string_view text, TDateTime now);

// "yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss"; ":" is the user's time separator.
std::string FormatDate(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string FormatTime(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string FormatDateTime(TDateTime value, const TFormatSettings& fs = FormatSettings());

// A database timestamp; Fractions counts units of 10^-FractionDigits seconds.
struct TSQLTimeStamp {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    std::uint32_t Fractions = 0;
    int FractionDigits = 3;
};
struct TSQLTimeStampOffset : TSQLTimeStamp {
    int TimeZoneHour = 0, TimeZoneMinute = 0;
};
// Milliseconds in the fraction.
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value);
// "yyyy-mm-dd hh:mm:ss.fff", the fraction zero-padded to its digits.
std::string FormatSqlTimeStamp(const TSQLTimeStamp& ts);
// The same and " hh:mm" of the offset.
std::string FormatSqlTimeStampOffset(const TSQLTimeStampOffset& ts);

}  // namespace qm::UTimeUtil
