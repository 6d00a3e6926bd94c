/*
 * Checks that a trigger turned into cron fields plus an extra check runs at exactly the minutes
 * the trigger itself asks for. RunMinutesOfDay gives the expected minutes, and a small cron
 * matcher written here replays the fields, with the check applied on top. The same check is then
 * run as shell code in a generated runner script and must give the same answers. Times are minute
 * numbers throughout, the day number times 1440 plus the minute of the day, so both sides can be
 * compared as plain sets.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "ScheduleSamples.h"
#include "SchedulerTestUtil.h"
#include "foundation/UDateTime.h"
#include "services/scheduler/UCronSchedule.h"
#include "services/scheduler/UTaskStore.h"
#include "tests/foundation/TempDir.h"

using namespace qm;
using namespace qm::test;
using UScheduleTime::DateOf;
using UScheduleTime::DayOf;

namespace {

// Cron's own rule, written apart from the code that makes the fields: a field
// is "*" or a list of numbers; day of month and weekday join with OR when
// both are restricted.
struct TCronMatcher {
    // The sizes are one more than the highest value, so that a number indexes its vector directly:
    // 32 for days up to 31, 13 for months up to 12. Weekdays run from 0 to 6.
    explicit TCronMatcher(const TCronFields& f)
        : minute(Parse(f.Minute, 60)), hour(Parse(f.Hour, 24)), dom(Parse(f.DayOfMonth, 32)),
          month(Parse(f.Month, 13)), dow(Parse(f.DayOfWeek, 7)), domAny(f.DayOfMonth == "*"),
          dowAny(f.DayOfWeek == "*") {}

    // "0,15,30" with size 60 marks three entries, while "*" marks all of them and skips the loop.
    // A number out of range throws through at(). Only plain lists are understood: stoi would read
    // a range such as "1-5" as 1.
    static std::vector<bool> Parse(const std::string& field, int size) {
        std::vector<bool> taken(size, field == "*");
        std::stringstream in(field);
        for (std::string item; field != "*" && std::getline(in, item, ',');) taken.at(std::stoi(item)) = true;
        return taken;
    }
    // With day of month "1" and weekday "1", both the 1st and every Monday fire. If either is "*",
    // its vector is all true, so the AND leaves just the other one in force. The month must match
    // in either case.
    bool DayFires(std::int64_t day) const {
        int y, m, d;
        DateOf(day, y, m, d);
        const bool byDate = dom[d], byWeekday = dow[UScheduleTime::WeekdayOf(day)];
        return month[m] && (!domAny && !dowAny ? byDate || byWeekday : byDate && byWeekday);
    }
    // Minute 547 is 09:07, as 547 / 60 is 9 and 547 % 60 is 7.
    bool TimeFires(int minuteOfDay) const { return minute[minuteOfDay % 60] && hour[minuteOfDay / 60]; }

    std::vector<bool> minute, hour, dom, month, dow;
    // Kept apart from the vectors because a list naming every day still counts as restricted for
    // the OR rule, though it lets the same days through as "*".
    bool domAny, dowAny;
};

// The reference side: the minutes the trigger asks for, with both end days included.
std::set<std::int64_t> EvaluatorRuns(const TTriggerData& t, std::int64_t firstDay, std::int64_t lastDay) {
    std::set<std::int64_t> runs;
    for (std::int64_t day = firstDay; day <= lastDay; ++day)
        for (std::int64_t m : RunMinutesOfDay(t, day)) runs.insert(m);
    return runs;
}

// The side under test: a minute counts only if the fields fire and the check passes, as fields
// alone may fire too often.
std::set<std::int64_t> CronRuns(const TCronSchedule& s, std::int64_t firstDay, std::int64_t lastDay) {
    std::set<std::int64_t> runs;
    // A schedule that runs at reboot has no minutes to match, so the set stays empty, and the
    // evaluator must agree.
    if (s.Fields.AtReboot) return runs;
    const TCronMatcher cron(s.Fields);
    for (std::int64_t day = firstDay; day <= lastDay; ++day) {
        if (!cron.DayFires(day)) continue;
        for (int m = 0; m < 1440; ++m)
            if (cron.TimeFires(m) && s.Check.Passes(day * 1440 + m)) runs.insert(day * 1440 + m);
    }
    return runs;
}

}  // namespace

TEST(CronSchedule, FieldsOfEachKind) {
    for (const TScheduleSample& sample : ScheduleSamples()) {
        const TCronSchedule s = MakeCronSchedule(sample.Trigger, SavedAt());
        EXPECT_EQ(s.Fields.Text(), sample.Fields) << sample.Name;
        // Also fails when a check is made for a trigger whose fields are expected to be enough.
        EXPECT_EQ(!s.Check.Empty(), sample.Checked) << sample.Name;
    }
}

TEST(CronSchedule, FieldsAndCheckFireInExactlyTheRunTimesOfAYear) {
    const std::int64_t first = DayOf(2027, 1, 1), last = DayOf(2027, 12, 31);
    for (const TScheduleSample& sample : ScheduleSamples()) {
        const std::set<std::int64_t> expected = EvaluatorRuns(sample.Trigger, first, last);
        EXPECT_EQ(CronRuns(MakeCronSchedule(sample.Trigger, SavedAt()), first, last), expected) << sample.Name;
        // Two empty sets would compare equal and prove nothing, so each sample must run at least
        // once in the year, except the startup trigger, which has no run times.
        if (sample.Trigger.Kind != TTriggerType::ttAtStartup) {
            EXPECT_FALSE(expected.empty()) << sample.Name;
        }
    }
}

TEST(CronSchedule, NothingBeforeTheStart) {
    // Saved before the begin date: the days before it stay quiet, also on the
    // begin day before the start time.
    const std::int64_t before = Minute(2026, 12, 1, 0, 0);
    // The window reaches from before the begin date to well after it, so the quiet days and the
    // first runs are both compared.
    const std::int64_t first = DayOf(2026, 12, 1), last = DayOf(2027, 1, 31);
    for (const TScheduleSample& sample : ScheduleSamples()) {
        const std::set<std::int64_t> expected = EvaluatorRuns(sample.Trigger, first, last);
        // Tests the reference itself first; otherwise both sides could share the same early run
        // and still agree.
        ASSERT_TRUE(expected.empty() || *expected.begin() >= sample.Trigger.BeginDay * 1440 + sample.Trigger.StartMinute)
            << sample.Name;
        EXPECT_EQ(CronRuns(MakeCronSchedule(sample.Trigger, before), first, last), expected) << sample.Name;
    }
}

TEST(CronSchedule, EvaluatorRunTimes) {
    TTriggerData everyDay = Daily(9, 7);
    // A daily trigger that repeats every 90 minutes all day, started at 09:00.
    const auto runsOf = [](const TTriggerData& t, std::int64_t day) { return RunMinutesOfDay(t, day); };
    EXPECT_EQ(runsOf(everyDay, BeginDay()), std::vector<std::int64_t>{Minute(2026, 12, 14, 9, 7)});
    EXPECT_TRUE(runsOf(everyDay, BeginDay() - 1).empty());
    // Repeats carry over midnight. A day holds 1440 / 90 = 16 of them, and as 09:00 is six steps
    // of 90 minutes after midnight, the next day's runs fall at 00:00, 01:30 and so on up to
    // 22:30.
    const auto ninety = runsOf(Daily(9, 0, 1, 90), BeginDay() + 1);
    ASSERT_EQ(ninety.size(), 16u);
    EXPECT_EQ(ninety.front(), Minute(2026, 12, 15, 0, 0));  // from the start the day before
    EXPECT_EQ(ninety.back(), Minute(2026, 12, 15, 22, 30));
    // The first day only from the start on.
    EXPECT_EQ(runsOf(Daily(9, 0, 1, 90), BeginDay()).front(), Minute(2026, 12, 14, 9, 0));
    // Weeks count from the begin date.
    const TTriggerData fortnightly = Weekly(18, 0, kMonday, 2);
    // The begin day is a Monday; a week later is the week left out, and two weeks later is the
    // next one that counts.
    EXPECT_EQ(runsOf(fortnightly, BeginDay() + 7).size(), 0u);
    EXPECT_EQ(runsOf(fortnightly, BeginDay() + 14).size(), 1u);
    // Day 31 of a month that has 30 days never comes.
    EXPECT_TRUE(runsOf(MonthlyDate(8, 0, 1u << 30, 0xFFF), DayOf(2027, 4, 30)).empty());
}

// The next run lies strictly after the given minute, and -1 means there is none. The day mask
// starts with bit 0 for the 1st, so 1u << 28 is the 29th, and month mask 2 is February: the search
// must reach 2028 for that date, yet give up on February 30th. Week 5 stands for the last one in
// the month.
TEST(CronSchedule, NextRunTimes) {
    struct Case {
        const char* name;
        TTriggerData trigger;
        std::int64_t after;
        std::int64_t expected;
    } cases[] = {
        {"daily 09:07", Daily(9, 7), SavedAt(), Minute(2026, 12, 15, 9, 7)},
        {"first Monday", MonthlyDow(8, 0, 1, kMonday), SavedAt(), Minute(2027, 1, 4, 8, 0)},
        {"past one-time", Once(2026, 12, 1, 8, 0), SavedAt(), -1},
        {"coming one-time", Once(2030, 2, 1, 8, 0), SavedAt(), Minute(2030, 2, 1, 8, 0)},
        {"at startup", Trigger(TTriggerType::ttAtStartup, 0, 0), SavedAt(), -1},
        {"every 15 minutes", Daily(9, 7, 1, 15), SavedAt(), Minute(2026, 12, 14, 10, 7)},
        {"the start itself is past", Daily(9, 7), Minute(2026, 12, 14, 9, 7), Minute(2026, 12, 15, 9, 7)},
        {"begins later", Weekly(6, 30, kMonday), Minute(2026, 12, 1, 0, 0), Minute(2026, 12, 14, 6, 30)},
        {"February 29th", MonthlyDate(8, 0, 1u << 28, 2), SavedAt(), Minute(2028, 2, 29, 8, 0)},
        {"February 30th", MonthlyDate(8, 0, 1u << 29, 2), SavedAt(), -1},
        {"last Friday", MonthlyDow(8, 0, 5, kFriday), SavedAt(), Minute(2026, 12, 25, 8, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(NextRunMinute(c.trigger, c.after), c.expected) << c.name;
}

TEST(CronSchedule, KindsAndDetailsCronCannotTake) {
    // Covers kinds cron has no counterpart for, a number outside the known kinds, which is quoted
    // in the message, empty masks that would leave a field with no value, and a week beyond 5.
    struct Case {
        TTriggerData trigger;
        const char* message;
    } cases[] = {
        {Trigger(TTriggerType::ttAtLogon, 0, 0), "At logon can not be scheduled by cron."},
        {Trigger(TTriggerType::ttOnIdle, 0, 0), "When computer is idle can not be scheduled by cron."},
        {Trigger(TTriggerType::ttOnUnlock, 0, 0), "At session unlock can not be scheduled by cron."},
        {Trigger(static_cast<TTriggerType>(42), 0, 0), "Trigger 42 can not be scheduled by cron."},
        {Weekly(8, 0, 0), "A weekly trigger needs at least one day of the week."},
        {MonthlyDate(8, 0, 1, 0), "A monthly trigger needs at least one month."},
        {MonthlyDate(8, 0, 0, 1), "A monthly trigger needs at least one day of the month."},
        {MonthlyDow(8, 0, 6, kMonday), "The week of a monthly trigger must be First, Second, Third, Fourth or Last."},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { MakeCronSchedule(c.trigger, SavedAt()); }), c.message);
}

// The check as the runner makes it, with a stand-in `date` on PATH, against
// the check evaluated here, on minutes where it passes and where it fails.
TEST(CronSchedule, ShellCheckAgreesWithTheEvaluatedOne) {
    TTempDir dir;
    std::filesystem::create_directories(dir.Path("bin"));
    const std::string date = dir.Write("bin/date",
                                       "#!/bin/sh\n"
                                       "if [ \"$1\" = '+%Y %m %d %H %M' ]; then echo \"$QM_FAKE_NOW\"; "
                                       "else exec /bin/date \"$@\"; fi\n");
    ::chmod(date.c_str(), 0700);
    const std::string ran = dir.Path("ran");
    const auto samples = ScheduleSamples();
    for (const TScheduleSample& sample : samples) {
        const TCronSchedule s = MakeCronSchedule(sample.Trigger, SavedAt());
        if (s.Check.Empty()) continue;
        TTaskData task;
        // The task's one action creates this file, so its presence afterwards tells whether the
        // check let the run through.
        task.Actions.push_back({kActionExec, "/usr/bin/touch", "\"" + ran + "\"", ""});
        const std::string runner =
            dir.Write("runner.sh", UTaskStore::RunnerText(task, dir.Path("state"), {TRunCheck(), s.Check}));
        // Run times, and minutes where the fields fire but the check must say no.
        std::vector<std::int64_t> minutes;
        const std::set<std::int64_t> runs = EvaluatorRuns(sample.Trigger, DayOf(2027, 1, 1), DayOf(2028, 12, 31));
        // One minute where the check passes, if the trigger runs at all in these two years; the
        // search below fills the list up to three with minutes it must refuse.
        if (!runs.empty()) minutes.push_back(*runs.begin());
        const TCronMatcher cron(s.Fields);
        // Looks for minutes that cron would start but the check rejects, since those are the ones
        // where a check that always passes would go unnoticed.
        for (std::int64_t day = DayOf(2027, 1, 1); minutes.size() < 3 && day < DayOf(2029, 1, 1); ++day) {
            for (int m = 0; cron.DayFires(day) && m < 1440 && minutes.size() < 3; ++m)
                if (cron.TimeFires(m) && !s.Check.Passes(day * 1440 + m)) minutes.push_back(day * 1440 + m);
        }
        for (std::int64_t m : minutes) {
            // A file left by the previous minute would look like a run of this one.
            std::filesystem::remove(ran);
            int y, mo, d;
            DateOf(m / 1440, y, mo, d);
            char now[32];
            std::snprintf(now, sizeof now, "%04d %02d %02d %02d %02d", y, mo, d, static_cast<int>(m % 1440 / 60),
                          static_cast<int>(m % 60));
            const std::string command = "PATH='" + dir.Path("bin") + "':\"$PATH\" QM_FAKE_NOW='" + now +
                                        "' /bin/sh '" + runner + "' 2";
            // The runner must end with 0 even when the check refuses the run; a refusal is no
            // error.
            ASSERT_EQ(RunShell(command), 0) << sample.Name << " at " << now;
            EXPECT_EQ(std::filesystem::exists(ran), s.Check.Passes(m)) << sample.Name << " at " << now;
        }
    }
}

// The runner's clock arithmetic (day number, minute number, days in the
// month) on the dates where it can go wrong, in one shell with `date` as a
// function: month and year ends, leap days, centuries.
TEST(CronSchedule, ShellClockAgreesOnHardDates) {
    std::vector<std::int64_t> days;
    // 2000 is a leap year because 400 divides it, while 2100 is not, so a plain rule of every
    // fourth year fails there.
    for (int y : {1970, 2000, 2024, 2027, 2100}) {
        // January to March surround the leap day. August arrives as "08", which shell arithmetic
        // can take for an invalid octal number if the zero is left on.
        for (int mo : {1, 2, 3, 8, 12}) {
            days.push_back(DayOf(y, mo, 1));
            days.push_back(DayOf(y, mo, DaysInMonth(y, mo)));
        }
    }
    // A shell function is found before a program on PATH, so every call of date in the clock lines
    // prints the loop's current value.
    std::string script = "date() { echo \"$now\"; }\nfor now in";
    std::string expected;
    for (std::int64_t day : days) {
        int y, mo, d;
        DateOf(day, y, mo, d);
        // Spreads the times of day over the dates without random numbers: day 11000 gives 77000 %
        // 1440 = 680, which is 11:20.
        const int minuteOfDay = static_cast<int>(day * 7 % 1440);
        char now[32];
        std::snprintf(now, sizeof now, "'%04d %02d %02d %02d %02d'", y, mo, d, minuteOfDay / 60, minuteOfDay % 60);
        script += std::string(" ") + now;
        expected += std::to_string(day) + " " + std::to_string(day * 1440 + minuteOfDay) + " " +
                    std::to_string(DaysInMonth(y, mo)) + "\n";
    }
    // The clock lines run inside the loop and must set D, M and dim afresh for each date; they are
    // printed in the order the expected text uses.
    script += "; do\n" + ShellClockLines() + "echo \"$D $M $dim\"\ndone\n";
    TTempDir dir;
    const std::string file = dir.Write("clock.sh", script);
    ASSERT_EQ(RunShell("/bin/sh '" + file + "' >'" + dir.Path("out") + "'"), 0);
    // The whole output is compared as one text, so a missing line or a message in between fails as
    // well.
    EXPECT_EQ(TTempDir::Read(dir.Path("out")), expected);
}
