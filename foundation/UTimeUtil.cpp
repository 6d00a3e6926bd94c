/*
 * Turns durations, dates and database timestamps into text, and fills date placeholders in a
 * string. The functions keep no state between calls. Most split a value into calendar parts or
 * units first and then print each part with a fixed minimum width, so that short numbers get
 * leading zeros.
 */
#include "foundation/UTimeUtil.h"

#include <cmath>
#include <cstdio>

namespace qm::UTimeUtil {

namespace {
std::string TwoDigits(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.2d", n);
    return buffer;
}
}  // namespace

std::string FormatElapsed(std::int64_t ms, bool withMilliseconds) {
    if (ms < 0) ms = 0;
    const std::int64_t hours = ms / 3600000;
    const std::int64_t rest = ms % 3600000;
    const std::int64_t minutes = rest / 60000;
    // For 3725500 ms, hours is 1, rest is 125500, minutes is 2 and secondsMs is 5500. That prints
    // "01:02:05.500", or "01:02:06" without milliseconds, as 5.5 rounds to the even 6.
    const std::int64_t secondsMs = rest % 60000;
    char buffer[64];
    if (withMilliseconds)
        std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(secondsMs / 1000),
                      static_cast<long long>(secondsMs % 1000));
    else
        std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes),
                      static_cast<long long>(std::nearbyint(static_cast<double>(secondsMs) / 1000)));
    return buffer;
}

double EstimateRemaining(double elapsed, std::int64_t done, std::int64_t total) {
    // Either zero would end in a division by zero below.
    if (done == 0 || total == 0) return 0;
    // 10 units of time for 25 of 100 items project to 10 / 0.25 = 40 in total, so 30 remain.
    return elapsed / (static_cast<double>(done) / static_cast<double>(total)) - elapsed;
}

std::string ExpandDatePlaceholders(std::string_view text) {
    return ExpandDatePlaceholders(text, Now());
}

std::string ExpandDatePlaceholders(std::string_view text, TDateTime now) {
    // Text without a '#' is returned before the clock value is decoded.
    if (text.empty() || text.find('#') == std::string_view::npos) return std::string(text);
    const TDateParts p = DecodeDateTime(now);
    char year[16];
    std::snprintf(year, sizeof year, "%.4d", p.Year);
    const struct {
        std::string_view name;
        std::string value;
    } placeholders[] = {{"#yyyy#", year},
                        {"#mm#", TwoDigits(p.Month)},
                        {"#dd#", TwoDigits(p.Day)},
                        {"#hh#", TwoDigits(p.Hour)},
                        {"#mi#", TwoDigits(p.Minute)},
                        {"#ss#", TwoDigits(p.Second)}};
    auto matches = [](std::string_view s, std::string_view name) {
        if (s.size() < name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = s[i];
            // Only the text is lowered, so the names in the table must stay in lower case to
            // match.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != name[i]) return false;
        }
        return true;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '#')
            for (const auto& ph : placeholders)
                if (matches(text.substr(i), ph.name)) {
                    out += ph.value;
                    // Skips the whole placeholder, so an inserted value is not scanned again. In
                    // March 2024 "#YYYY##mm#" becomes "202403".
                    i += ph.name.size();
                    replaced = true;
                    break;
                }
        // A '#' that starts no known placeholder is copied like other characters.
        if (!replaced) out += text[i++];
    }
    return out;
}

std::string FormatDate(TDateTime value, const TFormatSettings& fs) {
    return qm::FormatDateTime("yyyy-mm-dd", value, fs);
}

std::string FormatTime(TDateTime value, const TFormatSettings& fs) {
    return qm::FormatDateTime("hh:nn:ss", value, fs);
}

std::string FormatDateTime(TDateTime value, const TFormatSettings& fs) {
    // The qm:: prefix selects the outer function that takes a pattern, not this one.
    return qm::FormatDateTime("yyyy-mm-dd hh:nn:ss", value, fs);
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
    const TDateParts p = DecodeDateTime(value);
    TSQLTimeStamp ts;
    ts.Year = p.Year;
    ts.Month = p.Month;
    ts.Day = p.Day;
    ts.Hour = p.Hour;
    ts.Minute = p.Minute;
    ts.Second = p.Second;
    ts.Fractions = static_cast<std::uint32_t>(p.MilliSecond);
    // Must agree with the unit of Fractions: 7 ms is stored as 7 with 3 digits and prints as
    // ".007".
    ts.FractionDigits = 3;
    return ts;
}

std::string FormatSqlTimeStamp(const TSQLTimeStamp& ts) {
    char buffer[96];
    // The * takes the fraction's width from FractionDigits. It is a minimum, so a longer number is
    // not cut.
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%0*u", ts.Year, ts.Month, ts.Day,
                  ts.Hour, ts.Minute, ts.Second, ts.FractionDigits, ts.Fractions);
    return buffer;
}

std::string FormatSqlTimeStampOffset(const TSQLTimeStampOffset& ts) {
    // A negative hour keeps its sign before the padding: -5 gives "-05".
    return FormatSqlTimeStamp(ts) + " " + TwoDigits(ts.TimeZoneHour) + ":" + TwoDigits(ts.TimeZoneMinute);
}

}  // namespace qm::UTimeUtil
