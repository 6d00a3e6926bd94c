#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/UDateTime.h"
#include "services/scheduler/UTaskTrigger.h"

namespace qm {

// Local wall-clock time counted in whole days and minutes from 1970-01-01,
// the unit both cron and the runner's check work in.
namespace UScheduleTime {
std::int64_t FloorDiv(std::int64_t a, std::int64_t b);
std::int64_t FloorMod(std::int64_t a, std::int64_t b);
std::int64_t DayOf(int year, int month, int day);
void DateOf(std::int64_t day, int& year, int& month, int& dayOfMonth);
// 0 Sunday .. 6 Saturday.
int WeekdayOf(std::int64_t day);
// Seconds and milliseconds are dropped.
std::int64_t MinuteOf(TDateTime value);
TDateTime DateTimeOfMinute(std::int64_t minute);
TDateTime DateOfDay(std::int64_t day);
}  // namespace UScheduleTime

// What the runner checks before it starts the program, for the run times cron
// fields alone cannot single out. One structure, evaluated here and written
// into the runner as one shell arithmetic expression, so the two agree.
struct TRunCheck {
    std::int32_t Year = 0;         // only in this year; 0: any
    std::int64_t NotBefore = -1;   // not before this minute; -1: no limit
    // Every Period minutes from Origin: with x = minute - Origin >= 0 and
    // y = x mod Period, runs where y < Window and y mod Step = 0. Period 0: no limit.
    std::int64_t Origin = 0;
    std::int64_t Period = 0;
    std::int64_t Window = 0;
    std::int64_t Step = 1;
    std::int32_t WhichWeek = 0;    // days 1-7, 8-14, 15-21, 22-28 of the month, 5 the last 7; 0: any

    bool Empty() const { return Year == 0 && NotBefore < 0 && Period == 0 && WhichWeek == 0; }
    bool Passes(std::int64_t minute) const;
    // Over the shell variables of ShellClockLines; "1" when empty.
    std::string ShellExpression() const;
    bool operator==(const TRunCheck&) const = default;
};

// Shell lines that read the clock through `date` and set y, mo, d, h, mi (the
// parts), D (the day number), M (the minute number) and dim (days in the month).
std::string ShellClockLines();

// Five crontab fields, "*" for any value, or "@reboot".
struct TCronFields {
    std::string Minute = "*";
    std::string Hour = "*";
    std::string DayOfMonth = "*";
    std::string Month = "*";
    std::string DayOfWeek = "*";  // 0 Sunday .. 6 Saturday
    bool AtReboot = false;
    std::string Text() const;
};

struct TCronSchedule {
    TCronFields Fields;
    TRunCheck Check;
};

// The crontab fields of a trigger: exact where cron can express it, else the
// fewest fields that include every run time plus a check. A limit that is
// already past at `nowMinute` is left out. Raises for a kind without a cron
// counterpart and for details that name no day.
TCronSchedule MakeCronSchedule(const TTriggerData& trigger, std::int64_t nowMinute);

// The run times of a trigger, worked out from the trigger itself: the minutes
// of one day, in order, and the first one after a minute (-1 when none).
std::vector<std::int64_t> RunMinutesOfDay(const TTriggerData& trigger, std::int64_t day);
std::int64_t NextRunMinute(const TTriggerData& trigger, std::int64_t afterMinute);

}  // namespace qm
