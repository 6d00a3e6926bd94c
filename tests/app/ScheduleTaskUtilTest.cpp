/*
 * Checks the English texts made from a task's triggers: the description of one trigger, its repeat
 * suffix, and the summary and list for a whole task. Each test takes a new task from the scheduler
 * fixture and adds triggers to it through one helper with a fixed begin date, so the expected
 * strings can be written out in full. The task texts are built from the other two, which is why
 * the same phrases return there with a suffix or a number.
 */
#include <gtest/gtest.h>

#include "app/UScheduleTaskUtil.h"
#include "tests/services/scheduler/SchedulerFixture.h"

using namespace qm;
using namespace qm::test;

namespace {

// A trigger of the kind beginning 2026-12-14 at the time.
TTrigger& AddTrigger(TTaskItem& task, TTriggerType kind, int hour, int minute, const TTriggerDetails& details = {}) {
    // The trigger belongs to the task; the returned reference lets a test go on changing it in
    // place.
    TTrigger& t = task.Triggers().Add(kind);
    t.SetBeginDate(EncodeDate(2026, 12, 14));
    t.SetStartTime(EncodeTime(hour, minute, 0, 0));
    t.SetDetails(details);
    return t;
}

}  // namespace

TEST(ScheduleTaskUtil, TriggerDescriptions) {
    TSchedulerFixture f;
    TTaskItem& task = f.Scheduler->NewTaskItem("t");
    const std::string allMonths =
        "January, February, March, April, May, June, July, August, September, October, November, December";
    // The details are positional: days between runs, weeks between runs, weekday mask,
    // day-of-month mask, month mask, week of the month. In the weekday mask 2 is Monday and 32 is
    // Friday; day n is bit n-1, so 1u << 14 is day 15; January is bit 0, so 64 is July and 2048
    // December. Week 1 reads "First" and 5 reads "Last".
    struct Case {
        TTriggerType kind;
        int hour, minute;
        TTriggerDetails details;
        std::string text;
    } cases[] = {
        {TTriggerType::ttOnce, 9, 7, {}, "At 09:07 on 2026-12-14"},
        {TTriggerType::ttDaily, 9, 7, {1}, "At 09:07 every day"},
        {TTriggerType::ttDaily, 9, 7, {3}, "At 09:07 every 3 days"},
        {TTriggerType::ttWeekly, 18, 0, {0, 1, 2 | 32}, "At 18:00 every Monday, Friday of every week, starting 2026-12-14"},
        {TTriggerType::ttWeekly, 18, 0, {0, 2, 2}, "At 18:00 every Monday of every 2 weeks, starting 2026-12-14"},
        {TTriggerType::ttMonthlyDate, 8, 0, {0, 0, 0, 1 | 1u << 14, 1 | 64},
         "At 08:00 on day 1, 15 of month January, July, starting 2026-12-14"},
        {TTriggerType::ttMonthlyDow, 8, 0, {0, 0, 2, 0, 0xFFF, 1},
         "Runs at 08:00 on the First Monday of month " + allMonths + ", starting 2026-12-14"},
        {TTriggerType::ttMonthlyDow, 8, 0, {0, 0, 32, 0, 2048, 5},
         "Runs at 08:00 on the Last Friday of month December, starting 2026-12-14"},
        {TTriggerType::ttAtStartup, 0, 0, {}, "On system startup"},
    };
    // All the triggers pile up on one task, which does no harm because a description reads only
    // its own trigger.
    for (const Case& c : cases) EXPECT_EQ(AddTrigger(task, c.kind, c.hour, c.minute, c.details).Description(), c.text);
}

TEST(ScheduleTaskUtil, RepeatText) {
    TSchedulerFixture f;
    TTaskItem& task = f.Scheduler->NewTaskItem("t");
    TTrigger& daily = AddTrigger(task, TTriggerType::ttDaily, 9, 7, {1});
    // Minutes become hours only when they divide evenly: 120 gives 2 hours, 90 stays in minutes.
    // One is singular, and zero means no repetition and no text.
    const std::pair<int, const char*> cases[] = {
        {90, " every 90 minutes"}, {60, " every 1 hour"},   {1, " every 1 minute"},
        {1440, " every 24 hours"}, {120, " every 2 hours"}, {0, ""},
    };
    for (const auto& [interval, text] : cases) {
        daily.SetRepetitionInterval(interval);
        EXPECT_EQ(UScheduleTaskUtil::GetRepeatText(daily), text) << interval;
    }
    // The same 90 minutes that gave a text on the daily trigger give none on a weekly one.
    TTrigger& weekly = AddTrigger(task, TTriggerType::ttWeekly, 9, 7, {0, 1, 2});
    weekly.SetRepetitionInterval(90);
    EXPECT_EQ(UScheduleTaskUtil::GetRepeatText(weekly), "");
}

TEST(ScheduleTaskUtil, TaskTextsForNoneOneAndSeveralTriggers) {
    TSchedulerFixture f;
    TTaskItem& task = f.Scheduler->NewTaskItem("t");
    // The old entry shows that the list is replaced, not appended to.
    TStringList list{"stale"};
    EXPECT_EQ(UScheduleTaskUtil::GetScheduleText(task), "Task not scheduled");
    UScheduleTaskUtil::GetTriggerTexts(task, list);
    EXPECT_EQ(list.Items(), std::vector<std::string>{"<Task not scheduled>"});

    // A daily trigger without repetition keeps 1440 minutes, as the wizard stores it.
    TTrigger& daily = AddTrigger(task, TTriggerType::ttDaily, 9, 7, {1});
    daily.SetRepetitionInterval(1440);
    daily.SetRepetitionDuration(1440);
    EXPECT_EQ(UScheduleTaskUtil::GetScheduleText(task), "At 09:07 every day every 24 hours");
    UScheduleTaskUtil::GetTriggerTexts(task, list);
    EXPECT_EQ(list.Items(), std::vector<std::string>{"At 09:07 every day every 24 hours"});

    // With a second trigger the summary drops the single description but keeps the daily trigger's
    // repeat text, while the list numbers its entries and gives the startup trigger no suffix.
    AddTrigger(task, TTriggerType::ttAtStartup, 0, 0);
    EXPECT_EQ(UScheduleTaskUtil::GetScheduleText(task), "Multiple schedule times every 24 hours");
    UScheduleTaskUtil::GetTriggerTexts(task, list);
    EXPECT_EQ(list.Items(),
              (std::vector<std::string>{"1. At 09:07 every day every 24 hours", "2. On system startup"}));
}
