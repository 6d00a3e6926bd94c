/*
 * Builds trigger data for schedule tests and a table that pairs triggers with the crontab fields
 * expected for them. Trigger fills in what the kinds share, and the helpers after it add the
 * details of one kind. Days are day numbers and times of day are minutes, so a moment is the day
 * number times 1440 plus the minute of the day.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/scheduler/UCronSchedule.h"
#include "services/scheduler/UTaskTrigger.h"

namespace qm::test {

inline std::int64_t Minute(int y, int mo, int d, int h = 0, int mi = 0) {
    return UScheduleTime::DayOf(y, mo, d) * 1440 + h * 60 + mi;
}

// Monday, 2026-12-14: the begin date of the samples.
inline std::int64_t BeginDay() { return UScheduleTime::DayOf(2026, 12, 14); }
// The moment the samples are saved at: 2026-12-14 10:00.
inline std::int64_t SavedAt() { return Minute(2026, 12, 14, 10, 0); }

// The start is a minute of the day: 09:07 becomes 9 * 60 + 7 = 547. Both intervals start at 1, so
// a helper sets them only for longer cycles.
inline TTriggerData Trigger(TTriggerType kind, int hour, int minute, std::int64_t beginDay = BeginDay()) {
    TTriggerData t;
    t.Kind = kind;
    t.BeginDay = beginDay;
    t.StartMinute = hour * 60 + minute;
    t.Details.DaysInterval = 1;
    t.Details.WeeksInterval = 1;
    return t;
}

// The interval and duration are in minutes. With both at 1440 there is one start a day; an
// interval of 15 gives a start every quarter of an hour all day.
inline TTriggerData Daily(int hour, int minute, int days = 1, int interval = 1440, int duration = 1440) {
    TTriggerData t = Trigger(TTriggerType::ttDaily, hour, minute);
    t.Details.DaysInterval = days;
    t.RepetitionInterval = interval;
    t.RepetitionDuration = duration;
    return t;
}

inline TTriggerData Weekly(int hour, int minute, std::uint32_t weekdays, int weeks = 1) {
    TTriggerData t = Trigger(TTriggerType::ttWeekly, hour, minute);
    t.Details.DaysOfTheWeek = weekdays;
    t.Details.WeeksInterval = weeks;
    return t;
}

// Bit 0 stands for day 1 or January, so 1u << 14 is day 15 and 64 is July.
inline TTriggerData MonthlyDate(int hour, int minute, std::uint32_t days, std::uint32_t months) {
    TTriggerData t = Trigger(TTriggerType::ttMonthlyDate, hour, minute);
    t.Details.Days = days;
    t.Details.Months = months;
    return t;
}

// The samples use 1 for the first such weekday of the month, 4 for the fourth and 5 for the last.
// The default 0xFFF sets all twelve month bits.
inline TTriggerData MonthlyDow(int hour, int minute, int which, std::uint32_t weekdays, std::uint32_t months = 0xFFF) {
    TTriggerData t = Trigger(TTriggerType::ttMonthlyDow, hour, minute);
    t.Details.WhichWeek = which;
    t.Details.DaysOfTheWeek = weekdays;
    t.Details.Months = months;
    return t;
}

inline TTriggerData Once(int y, int mo, int d, int hour, int minute) {
    return Trigger(TTriggerType::ttOnce, hour, minute, UScheduleTime::DayOf(y, mo, d));
}

// The bit position equals cron's weekday number: Friday is 32, bit 5, and appears as 5 in the
// fields.
constexpr std::uint32_t kSunday = 1, kMonday = 2, kFriday = 32;

// Checked is true where the fields also match times at which the trigger must not start, such as
// the same date in another year for "once".
struct TScheduleSample {
    const char* Name;
    TTriggerData Trigger;
    const char* Fields;  // the crontab fields expected
    bool Checked;        // whether the runner must check the time
};

// The rows of the crontab-fields table, and some harder ones.
inline std::vector<TScheduleSample> ScheduleSamples() {
    TTriggerData startup = Trigger(TTriggerType::ttAtStartup, 0, 0);
    // Cron fields cannot hold a begin date, so Mondays before 2027-06-03 match too and the runner
    // has to check.
    TTriggerData later = Weekly(6, 30, kMonday);  // begins after it is saved
    later.BeginDay = UScheduleTime::DayOf(2027, 6, 3);
    // Cron combines each listed minute with each listed hour. Every 45 minutes from 09:00 for 2
    // hours means 09:00, 09:45 and 10:30, but the fields also match 09:30, 10:00 and 10:45, so a
    // check is needed. From 23:00 every 30 minutes, the four combinations 23:00, 23:30, 00:00 and
    // 00:30 are exactly the starts, so none is.
    return {
        {"once", Once(2027, 3, 5, 14, 30), "30 14 5 3 *", true},
        {"daily", Daily(9, 7), "7 9 * * *", false},
        {"daily every 15 minutes", Daily(9, 7, 1, 15), "7,22,37,52 * * * *", false},
        {"daily every 90 minutes", Daily(9, 0, 1, 90), "0,30 0,1,3,4,6,7,9,10,12,13,15,16,18,19,21,22 * * *", true},
        {"every 3 days", Daily(9, 7, 3), "7 9 * * *", true},
        {"Monday every 2 weeks", Weekly(18, 0, kMonday, 2), "0 18 * * 1", true},
        {"first Monday", MonthlyDow(8, 0, 1, kMonday), "0 8 * * 1", true},
        {"last Friday", MonthlyDow(8, 0, 5, kFriday), "0 8 * * 5", true},
        {"Monday and Friday", Weekly(18, 0, kMonday | kFriday), "0 18 * * 1,5", false},
        {"days 1 and 15 of January and July", MonthlyDate(8, 0, 1 | 1u << 14, 1 | 64), "0 8 1,15 1,7 *", false},
        {"at startup", startup, "@reboot", false},
        // A repetition that crosses midnight and ends before the next start.
        {"23:00 every 30 minutes for 2 hours", Daily(23, 0, 1, 30, 120), "0,30 0,23 * * *", false},
        {"09:00 every 45 minutes for 2 hours", Daily(9, 0, 1, 45, 120), "0,30,45 9,10 * * *", true},
        {"every 2 days every 10 minutes", Daily(9, 5, 2, 10), "5,15,25,35,45,55 * * * *", true},
        {"fourth Sunday and Monday of March and October", MonthlyDow(2, 15, 4, kSunday | kMonday, 4 | 512),
         "15 2 * 3,10 0,1", true},
        {"weekly from June", later, "30 6 * * 1", true},
    };
}

}  // namespace qm::test
