/*
 * Checks the forms a scheduled task takes on disk: the id that names its files, the key file with
 * its settings, the shell runner that starts it and the state file that runner leaves. Settings
 * are checked as a round trip, built by TaskFileText and read back by ReadTaskFile. The runner is
 * really executed by /bin/sh, and what it wrote is then read with ReadRunState. Tests that need
 * files work in a TTempDir of their own, so they share nothing on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "ScheduleSamples.h"
#include "SchedulerTestUtil.h"
#include "services/scheduler/UTaskStore.h"
#include "tests/foundation/TempDir.h"

using namespace qm;
using namespace qm::test;

TEST(TaskStore, TaskIdsNameFilesAndCrontabLines) {
    // Letters, digits, dots and hyphens stay as they are; the other bytes here become "_" and two
    // lower-case hex digits. A space (0x20) gives "_20", and a letter of two UTF-8 bytes gives two
    // such groups, "_c3_bc".
    const std::pair<const char*, const char*> cases[] = {
        {"Nightly load", "Nightly_20load"},
        {"A-Z.az09", "A-Z.az09"},
        {"a_b", "a_5fb"},  // "_" itself is escaped: ids are unambiguous
        {"../etc", ".._2fetc"},
        {"x'$(y)", "x_27_24_28y_29"},
        {"\xC3\xBC", "_c3_bc"},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(UTaskStore::TaskId(name), id) << name;
}

TEST(TaskStore, InvalidNames) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "Invalid task name: it is empty."},
        {"a\tb", "Invalid task name: it holds a control character."},
        {"a\nb", "Invalid task name: it holds a control character."},
        {"del\x7f", "Invalid task name: it holds a control character."},
        {std::string(100, '/'), "Invalid task name: it is too long."},
    };
    for (const auto& [name, message] : cases) EXPECT_EQ(ErrorText([&] { UTaskStore::CheckTaskName(name); }), message);
    // This name makes an id of 80 + 3 + 6 = 89 characters, since the space and both bytes of the
    // last letter take three each. The hundred slashes refused above would make 300.
    EXPECT_NO_THROW(UTaskStore::CheckTaskName(std::string(80, 'x') + " \xC3\xBC"));
}

TEST(TaskStore, TaskFileKeepsEveryTextAsItWas) {
    TTaskData task;
    task.Name = "  \"quoted\" ;not a comment [x] a=b ";
    // A real line break and a backslash followed by "n" must come back as different texts, so the
    // backslash needs escaping as well.
    task.Comment = "line 1\r\nline 2\n\\n stays \\\ttab 'q' \"";
    task.Creator = "'";
    task.AccountName = "DOMAIN\\user";
    task.Actions = {{kActionExec, "/opt/q m/quillmoor", "session=\"a b.ldr\" x", "/tmp/w'd"},
                    {kActionExec, "/bin/true", "", ""}};
    task.RunLevel = 1;
    task.Flags = FlagBit(tfRunOnlyIfLoggedOn) | FlagBit(tfHidden);
    task.VistaFlags = FlagBit(tfvWakeToRun);
    task.TimeSettings = {"PT1H", "PT1M", "3", "PT0S", "", " PT15M "};
    TTriggerData daily = Daily(9, 7, 1, 90, 600);
    // The two masks join to all 32 bits, so the top bit has to survive the trip through text too.
    TTriggerData monthly = MonthlyDate(23, 59, 0x7FFFFFFFu | 0x80000000u, 0xFFF);
    monthly.UserName = "someone";
    monthly.ConnectionKind = 2;
    task.Triggers = {daily, monthly, MonthlyDow(0, 0, 5, 127), Once(2027, 3, 5, 14, 30)};
    TTempDir dir;
    const std::string file = dir.Write("t.task", UTaskStore::TaskFileText(task));
    EXPECT_EQ(UTaskStore::ReadTaskFile(file), task);
}

TEST(TaskStore, MissingOrBadKeysKeepTheirDefaults) {
    TTempDir dir;
    // RunLevel is no number, 30 February does not exist and 25:00 is past the end of a day. Each
    // bad value falls back on its own; the trigger and the good keys are kept.
    const TTaskData task = UTaskStore::ReadTaskFile(dir.Write(
        "t.task", "[Task]\nName=x\nRunLevel=high\n[Trigger1]\nKind=1\nBeginDate=2027-02-30\nStartTime=25:00\n"));
    EXPECT_EQ(task.Name, "x");
    EXPECT_EQ(task.RunLevel, 0);
    EXPECT_EQ(task.VistaFlags, kDefaultVistaFlags);
    ASSERT_EQ(task.Triggers.size(), 1u);
    EXPECT_EQ(task.Triggers[0].BeginDay, 0);
    EXPECT_EQ(task.Triggers[0].StartMinute, 0);
}

// Program, parameters and folder reach the program as they are, with nothing
// of them run by the shell.
TEST(TaskStore, RunnerQuotesEveryWordItRuns) {
    TTempDir dir;
    const std::string home = dir.Path("home"), folder = dir.Path("it's here"), programFolder = dir.Path("x y");
    for (const std::string& f : {home, folder, programFolder}) std::filesystem::create_directories(f);
    // The witness for "rm -rf ~" in the parameters: HOME points at this folder, so the file would
    // vanish if a shell ran that text.
    dir.Write("home/keep", "");
    const std::string program = dir.Write("x y/$(touch p).sh",
                                          "#!/bin/sh\n"
                                          "pwd >\"$0.cwd\"\n"
                                          "for a in \"$@\"; do printf '%s|' \"$a\"; done >\"$0.argv\"\n"
                                          "exit 3\n");
    ::chmod(program.c_str(), 0700);
    TTaskData task;
    task.Actions.push_back({kActionExec, program, "session=\"a b.ldr\" logfile=x;rm -rf ~", folder});
    const std::string runner = dir.Write("r.sh", UTaskStore::RunnerText(task, dir.Path("t.state"), {}));
    EXPECT_EQ(RunShell("cd '" + dir.Path("") + "' && HOME='" + home + "' /bin/sh r.sh"), 3);

    EXPECT_EQ(TTempDir::Read(program + ".argv"), "session=a b.ldr|logfile=x;rm|-rf|~|");
    EXPECT_EQ(TTempDir::Read(program + ".cwd"), folder + "\n");
    EXPECT_TRUE(std::filesystem::exists(home + "/keep"));
    // Had a shell expanded the program's name, "touch p" would have left a file p in whatever
    // folder was current, hence the search through the whole tree.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path("")))
        EXPECT_NE(entry.path().filename(), "p") << entry.path();
    const UTaskStore::TRunState state = UTaskStore::ReadRunState(dir.Path("t.state"));
    EXPECT_GT(state.Start, 0);
    EXPECT_GT(state.Pid, 0);
    EXPECT_TRUE(state.Finished);
    EXPECT_EQ(state.ExitCode, 3);
}

TEST(TaskStore, RunStates) {
    TTempDir dir;
    EXPECT_EQ(UTaskStore::ReadRunState(dir.Path("none")).Start, 0);
    const auto running = UTaskStore::ReadRunState(dir.Write("a", "Start=2027-03-05 14:30:09\nPid=4242\n"));
    EXPECT_DOUBLE_EQ(running.Start, EncodeDate(2027, 3, 5) + EncodeTime(14, 30, 9, 0));
    EXPECT_EQ(running.Pid, 4242);
    EXPECT_FALSE(running.Finished);
    // An ExitCode key without a value counts as no exit code, so the run is not taken as finished.
    const auto bad = UTaskStore::ReadRunState(dir.Write("b", "Start=yesterday\nPid=x\nExitCode=\n"));
    EXPECT_EQ(bad.Start, 0);
    EXPECT_EQ(bad.Pid, 0);
    EXPECT_FALSE(bad.Finished);
}
