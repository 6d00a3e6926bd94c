/*
 * Exercises the task scheduler from saving a task to running, renaming and deleting it. Most tests
 * take a TSchedulerFixture, which keeps the store folder and a plain-file crontab in a temporary
 * directory and fixes the clock used for schedules. They change a task, save it with Close(true),
 * and then compare the crontab text, the store's files or what a scheduler reads back. Tests of
 * Run start real processes that are detached from the test, so they poll for the outcome with
 * WaitFor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "SchedulerFixture.h"
#include "SchedulerTestUtil.h"
#include "foundation/UFileUtil.h"
#include "services/scheduler/UTaskScheduler.h"

using namespace qm;
using namespace qm::test;

namespace {

// Gives the permission bits alone, or 0 when stat fails, so a missing file does not match the
// modes expected below.
unsigned ModeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A crontab whose reading or writing fails, as a full disk or a refusing
// `crontab` would make it.
class TFailingCrontab : public TCrontab {
public:
    // Calls go through to a real file crontab unless a flag is set. The flags are looked at on
    // each call, so a test can switch a failure on or off between two saves, and a failing call
    // throws before it touches the file.
    explicit TFailingCrontab(std::string file) : file_(std::move(file)) {}
    std::string Read() override {
        if (FailRead) throw ETaskScheduler("Cannot read the crontab: injected");
        return file_.Read();
    }
    void Write(const std::string& text) override {
        if (FailWrite) throw ETaskScheduler("Cannot save the crontab: injected");
        file_.Write(text);
    }
    bool FailRead = false, FailWrite = false;

private:
    TFileCrontab file_;
};

// Checks up to 400 times with 25 ms between checks, which is about 10 seconds, and returns as soon
// as the condition holds. A slow machine therefore costs time only when it needs it.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

const char* const kOtherLines = "# jobs\nMAILTO=\"\"\n30 2 * * 0 /usr/bin/weekly --all\n";

}  // namespace

TEST(TaskScheduler, TaskWithEveryPropertyReadsBackAfterARefresh) {
    TSchedulerFixture f;
    // Other people's lines are there before the first save, so the final comparison also shows
    // that they stay unchanged and ahead of the task's lines.
    TFileCrontab(f.CrontabFile()).Write(kOtherLines);
    TTaskItem& task = f.Scheduler->NewTaskItem("Nightly load");
    task.SetApplicationName("/opt/quillmoor/quillmoor");
    task.SetParameters("session=\"/data/a b.ldr\" logfile=/tmp/x.log");
    task.SetWorkingDirectory("/data");
    task.SetComment("Loads the day's orders.\r\nSecond line");
    task.SetCreator("anna");
    task.SetAccountInformation("anna", "s3cr3t-Pa55");
    task.SetRunLevel(1);
    task.SetFlags(FlagBit(tfRunOnlyIfLoggedOn));
    task.SetVistaFlags(kDefaultVistaFlags | FlagBit(tfvWakeToRun));
    task.SetTimeSettings({"PT1H", "PT1M", "3", "PT0S", "PT5M", "PT2H"});
    task.InsertAction(kActionExec);  // a second program, run first
    task.SetApplicationName("/bin/true");
    TTrigger& daily = task.Triggers().Add(TTriggerType::ttDaily);
    daily.SetBeginDate(EncodeDate(2026, 12, 14));
    // The 30 seconds are there to be dropped: the trigger reads back as 09:07:00.
    daily.SetStartTime(EncodeTime(9, 7, 30, 0));
    daily.SetRepetitionInterval(15);
    daily.SetRepetitionDuration(1440);
    TTrigger& monthly = task.Triggers().Add(TTriggerType::ttMonthlyDow);
    // The first Monday of every month: 2 is Monday's bit, 0xFFF all months and the last 1 the
    // first week.
    monthly.SetDetails({0, 0, 2, 0, 0xFFF, 1});
    monthly.SetStartTime(EncodeTime(8, 0, 0, 0));
    task.Triggers().ApplyChanges();
    // The copy is taken before the task is closed, to be compared with what another scheduler
    // loads from disk.
    const TTaskData saved = task.Data();
    task.Close(true);

    // A second scheduler shares nothing with the first but the files, so whatever it knows about
    // the task was really stored.
    const auto again = f.Make();
    again->Refresh();
    ASSERT_EQ(again->TaskCount(), 1u);
    // Names are matched without regard to case.
    TTaskItem* read = again->OpenTask("NIGHTLY LOAD");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Data(), saved);
    EXPECT_EQ(read->AccountName(), "anna");
    EXPECT_EQ(read->Triggers()[0].StartTime(), EncodeTime(9, 7, 0, 0));  // cron starts to the minute

    // The password is nowhere; the store is the owner's alone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f.Dir.Path(""))) {
        // The recursive walk also yields directories, which have no text to search.
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(TTempDir::Read(entry.path().string()).find("s3cr3t"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(ModeOf(f.StoreFolder()), 0700u);
    // The space in the name is written as "_20", its hexadecimal code, in file names and in the
    // crontab marker alike.
    EXPECT_EQ(ModeOf(f.StoreFolder() + "/Nightly_20load.task"), 0600u);
    EXPECT_EQ(ModeOf(f.StoreFolder() + "/Nightly_20load.sh"), 0700u);
    const std::string runner = "'" + f.StoreFolder() + "/Nightly_20load.sh'";
    // Each trigger has its own line, and the number after the runner's path is the trigger's
    // position counted from 1. Starting at 09:07 every 15 minutes for a whole day gives minutes 7,
    // 22, 37 and 52 of every hour. The second line matches every Monday, because the fields alone
    // do not express "first Monday".
    EXPECT_EQ(f.Crontab(), std::string(kOtherLines) + "7,22,37,52 * * * * " + runner +
                               " 1 # quillmoor-task Nightly_20load\n0 8 * * 1 " + runner +
                               " 2 # quillmoor-task Nightly_20load\n");
}

TEST(TaskScheduler, DeleteRemovesTheTaskLinesAndFilesOnly) {
    TSchedulerFixture f;
    TFileCrontab(f.CrontabFile()).Write(kOtherLines);
    f.SaveDaily("other");
    // Taken with "other" already saved, so deleting the second task must bring back exactly this
    // text, including the other task's line.
    const std::string before = f.Crontab();
    f.SaveDaily("Nightly load");
    ASSERT_NE(f.Crontab(), before);
    f.Scheduler->DeleteTask("nightly LOAD");
    EXPECT_EQ(f.Crontab(), before);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(f.StoreFolder()))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"other.sh", "other.task"}));
    EXPECT_EQ(f.Scheduler->OpenTask("Nightly load"), nullptr);
    EXPECT_EQ(ErrorText([&] { f.Scheduler->DeleteTask("Nightly load"); }), "The task \"Nightly load\" does not exist.");
}

TEST(TaskScheduler, DisabledTasks) {
    TSchedulerFixture f;
    TTaskItem& task = f.SaveDaily("t");
    EXPECT_EQ(task.Status(), TTaskStatus::ts2Ready);
    // Clears the enabled bit alone and leaves the other flags as they were.
    task.SetVistaFlags(task.VistaFlags() & ~FlagBit(tfvEnabled));
    task.Close(true);
    // A disabled task keeps its line, commented out, so the schedule stays visible in the crontab.
    EXPECT_EQ(f.Crontab(), "# 7 9 * * * '" + f.StoreFolder() + "/t.sh' 1 # quillmoor-task t\n");
    EXPECT_EQ(task.Status(), TTaskStatus::ts2Disabled);
    // Zero means that there is no next run.
    EXPECT_EQ(task.NextRunTime(), 0);

    // The crontab decides: a line put back in effect by hand enables the task,
    // one removed by hand disables it.
    TFileCrontab(f.CrontabFile()).Write(f.Crontab().substr(2));
    // The line was written back without its leading "# ". Refresh has to take the enabled state
    // from the crontab, since the task's own files were not changed.
    f.Scheduler->Refresh();
    EXPECT_EQ(f.Scheduler->Task(0).Status(), TTaskStatus::ts2Ready);
    TFileCrontab(f.CrontabFile()).Write("");
    f.Scheduler->Refresh();
    EXPECT_FALSE(f.Scheduler->Task(0).Enabled());
}

TEST(TaskScheduler, NextRunTimes) {
    TSchedulerFixture f;
    TTaskItem& task = f.SaveDaily("daily");
    // The clock stands at 10:00 on the 14th, after that day's 09:07 start, so the next one is on
    // the 15th.
    EXPECT_DOUBLE_EQ(task.NextRunTime(), EncodeDate(2026, 12, 15) + EncodeTime(9, 7, 0, 0));
    // The earliest of the triggers.
    TTrigger& monthly = task.Triggers().Add(TTriggerType::ttMonthlyDow);
    monthly.SetStartTime(EncodeTime(8, 0, 0, 0));
    monthly.SetDetails({0, 0, 2, 0, 0xFFF, 1});
    // Moving the daily trigger to February lets the monthly one win. December's first Monday, the
    // 7th, has passed, which leaves 2027-01-04.
    task.Triggers()[0].SetBeginDate(EncodeDate(2027, 2, 1));
    EXPECT_DOUBLE_EQ(task.NextRunTime(), EncodeDate(2027, 1, 4) + EncodeTime(8, 0, 0, 0));
    task.Triggers().Clear();
    // The only date is the day before the clock's, so no run is left.
    task.Triggers().Add(TTriggerType::ttOnce).SetBeginDate(EncodeDate(2026, 12, 13));
    EXPECT_EQ(task.NextRunTime(), 0);
    task.Triggers().Clear();
    // A start at boot has no time that could be worked out beforehand.
    task.Triggers().Add(TTriggerType::ttAtStartup);
    EXPECT_EQ(task.NextRunTime(), 0);
    EXPECT_EQ(task.MostRecentRunTime(), 0);
}

TEST(TaskScheduler, RunStartsTheTaskDetached) {
    TSchedulerFixture f;
    const std::string go = f.Dir.Path("go");
    // The program loops until the "go" file appears, so the test decides how long the task stays
    // in the running state.
    const std::string program = f.Dir.Write("wait.sh", "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.05; done\n");
    ::chmod(program.c_str(), 0700);
    TTaskItem& task = f.SaveDaily("sleeper", program);
    // The program ends however the test does.
    const std::shared_ptr<void> release(nullptr, [&](void*) { f.Dir.Write("go", ""); });
    const TDateTime before = Now();
    task.Run();
    // Run does not wait for the program, so the status changes some time after the call returns.
    EXPECT_TRUE(WaitFor([&] { return task.Status() == TTaskStatus::ts2Running; }));
    f.Dir.Write("go", "");
    EXPECT_TRUE(WaitFor([&] { return task.Status() == TTaskStatus::ts2Ready; }));
    const TDateTime started = task.MostRecentRunTime();
    // TDateTime counts in days, so 1.0 / 86400 is one second. The slack is needed because a start
    // time kept in whole seconds can lie just before the moment taken above.
    EXPECT_GE(started, before - 1.0 / 86400);
    EXPECT_LE(started, Now());
    EXPECT_EQ(ErrorText([&] { f.Scheduler->NewTaskItem("new").Run(); }),
              "The task \"new\" must be saved before it can run.");
}

// The program ignores SIGPIPE; the task it starts must not inherit that.
TEST(TaskScheduler, RunGivesTheTaskTheDefaultSigpipe) {
    TSchedulerFixture f;
    const std::string out = f.Dir.Path("sigign");
    // The script writes to a ".part" file and then renames it, so once the final name exists its
    // content is complete and the test cannot read half a line.
    const std::string program =
        f.Dir.Write("mask.sh", "#!/bin/sh\ngrep SigIgn /proc/$$/status > '" + out + ".part'\nmv '" + out +
                                   ".part' '" + out + "'\n");
    ::chmod(program.c_str(), 0700);
    TTaskItem& task = f.SaveDaily("mask", program);
    // An ignored signal stays ignored across exec, so without a reset on the way the started
    // program would ignore SIGPIPE too. The test's own setting is put back right after Run.
    auto* const previous = std::signal(SIGPIPE, SIG_IGN);
    task.Run();
    std::signal(SIGPIPE, previous);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(out); }));
    const std::string line = TTempDir::Read(out);  // "SigIgn:\t<hex mask>"
    // The text after the tab is a hexadecimal mask in which signal n has bit n - 1. SIGPIPE is 13
    // on Linux, so bit 12, or 0x1000, must be clear.
    const unsigned long long mask = std::stoull(line.substr(line.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST(TaskScheduler, NamesActionsAndTriggersCronCannotTake) {
    TSchedulerFixture f;
    f.SaveDaily("Backup");
    // This task exists only in memory while "Backup" is saved; both names must be refused for a
    // new task.
    TTaskItem& fresh = f.Scheduler->NewTaskItem("fresh");
    struct Case {
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {[&] { f.Scheduler->NewTaskItem("BACKUP"); }, "A task with the name \"BACKUP\" already exists."},
        {[&] { f.Scheduler->NewTaskItem("fresh"); }, "A task with the name \"fresh\" already exists."},
        {[&] { f.Scheduler->NewTaskItem("a\nb"); }, "Invalid task name: it holds a control character."},
        {[&] { fresh.Triggers().Add(TTriggerType::ttAtLogon); }, "At logon can not be scheduled by cron."},
        {[&] { fresh.Triggers().Add(TTriggerType::ttOnConnect); }, "At connect to user session can not be scheduled by cron."},
        {[&] { fresh.InsertAction(kActionEmail); }, "Send e-mail can not be run by cron."},
        {[&] { fresh.InsertAction(kActionMessage); }, "Display message can not be run by cron."},
        {[&] { fresh.Close(true); }, "The task \"fresh\" has no program to run."},
    };
    // The cases share "fresh" and run in order. None gives it a program, so the last one, which
    // tries to save it, fails for that reason.
    for (const Case& c : cases) EXPECT_EQ(ErrorText(c.action), c.message);
    fresh.SetApplicationName("/bin/true");
    TTrigger& weekly = fresh.Triggers().Add(TTriggerType::ttWeekly);
    // The refused type leaves the trigger weekly, as the next message shows: it still asks for a
    // day of the week.
    EXPECT_EQ(ErrorText([&] { weekly.SetTriggerType(TTriggerType::ttOnLock); }), "At session lock can not be scheduled by cron.");
    EXPECT_EQ(ErrorText([&] { fresh.Close(true); }), "A weekly trigger needs at least one day of the week.");
    // A save that is refused must not leave a task file behind.
    EXPECT_FALSE(std::filesystem::exists(f.StoreFolder() + "/fresh.task"));
    // Setting a name that is taken raises nothing here; the clash is reported on saving, even
    // though the case differs from "Backup".
    fresh.SetName("backup");
    EXPECT_EQ(ErrorText([&] { fresh.Close(true); }), "A task with the name \"backup\" already exists.");
}

TEST(TaskScheduler, RenameMovesFilesLinesAndLastRun) {
    TSchedulerFixture f;
    TFileCrontab(f.CrontabFile()).Write(kOtherLines);
    TTaskItem& task = f.SaveDaily("old name");
    // Plants a record of an earlier run under the old name's file id, as if the task had run the
    // day before the fixture's clock.
    f.Dir.Write("config/Quillmoor/tasks/old_20name.state", "Start=2026-12-13 09:07:00\nPid=1\nExitCode=0\n");
    task.SetName("New");
    task.Close(true);
    EXPECT_FALSE(std::filesystem::exists(f.StoreFolder() + "/old_20name.task"));
    EXPECT_FALSE(std::filesystem::exists(f.StoreFolder() + "/old_20name.sh"));
    // The old line has to go as the new one comes; otherwise cron would still call a runner that
    // no longer exists.
    EXPECT_EQ(f.Crontab(),
              std::string(kOtherLines) + "7 9 * * * '" + f.StoreFolder() + "/New.sh' 1 # quillmoor-task New\n");
    // The time comes from the planted record, so it must have followed the task to its new name.
    EXPECT_DOUBLE_EQ(task.MostRecentRunTime(), EncodeDate(2026, 12, 13) + EncodeTime(9, 7, 0, 0));
}

TEST(TaskScheduler, FailedSaveLeavesTheStoreAsItWas) {
    TSchedulerFixture f;
    auto crontab = std::make_unique<TFailingCrontab>(f.CrontabFile());
    // The scheduler takes ownership of the crontab in the next statement. This reference remains
    // valid while the scheduler lives and is how the test sets the faults.
    TFailingCrontab& faults = *crontab;
    TTaskScheduler scheduler(f.StoreFolder(), std::move(crontab));
    scheduler.Context = f.Scheduler->Context;
    TTaskItem& task = scheduler.NewTaskItem("t");
    task.SetApplicationName("/bin/true");
    task.Triggers().Add(TTriggerType::ttAtStartup);
    // The first pass fails the reading and the second the writing. In both, a first save must
    // leave neither the task file nor the runner.
    for (bool failRead : {true, false}) {
        faults.FailRead = failRead;
        faults.FailWrite = !failRead;
        EXPECT_NE(ErrorText([&] { task.Close(true); }), "no error");
        EXPECT_FALSE(std::filesystem::exists(f.StoreFolder() + "/t.task"));
        EXPECT_FALSE(std::filesystem::exists(f.StoreFolder() + "/t.sh"));
    }
    // The loop ended with FailRead already false, so clearing this flag lets the save succeed and
    // provides a state to fall back to.
    faults.FailWrite = false;
    task.Close(true);
    const std::string task1 = TTempDir::Read(f.StoreFolder() + "/t.task"), runner1 = TTempDir::Read(f.StoreFolder() + "/t.sh");
    task.SetApplicationName("/bin/false");
    // Program and trigger both change, so the task file, the runner and the crontab line would all
    // differ if any part of the failed save remained.
    task.Triggers()[0].SetTriggerType(TTriggerType::ttDaily);
    faults.FailWrite = true;
    EXPECT_EQ(ErrorText([&] { task.Close(true); }), "Cannot save the crontab: injected");
    EXPECT_EQ(TTempDir::Read(f.StoreFolder() + "/t.task"), task1);
    EXPECT_EQ(TTempDir::Read(f.StoreFolder() + "/t.sh"), runner1);
    // Still the startup line, not a daily one.
    EXPECT_EQ(f.Crontab(), "@reboot '" + f.StoreFolder() + "/t.sh' 1 # quillmoor-task t\n");
}

TEST(TaskScheduler, ListOpenAndClose) {
    TSchedulerFixture f;
    // Saved out of order, so the list after Refresh shows that it is sorted by name.
    f.SaveDaily("b");
    f.SaveDaily("A");
    f.Scheduler->NewTaskItem("unsaved");
    // Saved by another scheduler since the last refresh.
    auto other = f.Make();
    TTaskItem& elsewhere = other->NewTaskItem("elsewhere");
    elsewhere.SetApplicationName("/bin/true");
    elsewhere.Close(true);
    // Found before any Refresh, so OpenTask must look beyond the tasks this scheduler already
    // holds.
    ASSERT_NE(f.Scheduler->OpenTask("ELSEWHERE"), nullptr);

    f.Scheduler->Refresh();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < f.Scheduler->TaskCount(); ++i) names.push_back(f.Scheduler->Task(i).Name());
    // "unsaved" is gone: Refresh lists what is in the store and drops tasks that were never saved.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "elsewhere"}));
    EXPECT_FALSE(f.Scheduler->TargetComputer().empty());

    TTaskItem& a = f.Scheduler->Task(0);
    a.Open();
    a.SetComment("changed");
    a.Triggers().Clear();
    // Closing with false discards the edits: the comment is empty again and the cleared trigger is
    // back.
    a.Close(false);
    EXPECT_EQ(a.Comment(), "");
    EXPECT_EQ(a.Triggers().Count(), 1u);
}

TEST(TaskScheduler, PercentInTheStorePathIsEscapedForCron) {
    TSchedulerFixture f;
    TTaskScheduler scheduler(f.Dir.Path("100%/tasks"), std::make_unique<TFileCrontab>(f.CrontabFile()));
    TTaskItem& task = scheduler.NewTaskItem("t");
    task.SetApplicationName("/bin/true");
    task.Triggers().Add(TTriggerType::ttAtStartup);
    task.Close(true);
    // Cron turns an unescaped percent sign in a command into a line break, even inside quotes, so
    // the path needs a backslash before it. Path is used here only to build the expected text; the
    // folder itself is named "100%".
    EXPECT_EQ(f.Crontab(), "@reboot '" + f.Dir.Path("100\\%/tasks") + "/t.sh' 1 # quillmoor-task t\n");
}

TEST(TaskScheduler, AdministratorTest) {
    // Puts each group name on its own line so that grep -x matches whole names; a group called
    // "sudoers" would not count as "sudo". Exit code 0 means that one was found.
    const bool inAdminGroup = RunShell("id -Gn | tr ' ' '\\n' | grep -qx -e sudo -e wheel -e admin") == 0;
    // Root counts as an administrator whatever its groups are.
    EXPECT_EQ(CurrentUserIsAdmin(), ::geteuid() == 0 || inAdminGroup);
}
