/*
 * Checks the functions that edit a task's lines inside crontab text, and the classes that read and
 * write a whole crontab. The text tests build their input from kOthers and Line and compare
 * results byte for byte. The remaining tests work in a temporary directory, where a plain file or
 * a shell script found through PATH takes the crontab's place. PATH and QM_CRONTAB_FILE belong to
 * the whole process, so each test that changes one puts it back or unsets it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <sys/stat.h>

#include "SchedulerTestUtil.h"
#include "services/scheduler/UCrontab.h"
#include "services/scheduler/UTaskTrigger.h"
#include "tests/foundation/TempDir.h"

using namespace qm;
using namespace qm::UCrontabText;
using qm::test::ErrorText;

namespace {

// Lines that are hard to keep unchanged: a CRLF ending, a blank line, an indented comment, and a
// task line whose id "ab" begins with the "a" used below.
const std::string kOthers =
    "# m h dom mon dow command\n"
    "MAILTO=someone@example.org\n"
    "SHELL=/bin/sh\r\n"
    "\n"
    "*/5 * * * * /usr/bin/backup --quiet # quillmoor-task ab\n"
    "  # 0 3 * * * old job\n";

std::string Line(const std::string& id, const std::string& fields = "7 9 * * *") {
    return fields + " '/s/" + id + ".sh' 1 " + TaskMarker(id) + "\n";
}

// PATH set for one test, put back afterwards.
class TPathGuard {
public:
    // The old value is copied into a string first, because setenv may invalidate the pointer that
    // getenv returned.
    explicit TPathGuard(const std::string& path) : old_(getenv("PATH") ? getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~TPathGuard() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

}  // namespace

TEST(Crontab, TaskLinesReplacedAndOtherLinesKeptByteForByte) {
    // Added at the end, then replaced in place, then removed.
    std::string text = ReplaceTaskLines(kOthers, "a", Line("a"));
    EXPECT_EQ(text, kOthers + Line("a"));
    // The single line of "a" gives way to two, one commented out and one active, at the same place
    // ahead of the tail line.
    text = ReplaceTaskLines(text + "0 1 * * * tail\n", "a", "# " + Line("a") + Line("a", "@reboot"));
    EXPECT_EQ(text, kOthers + "# " + Line("a") + Line("a", "@reboot") + "0 1 * * * tail\n");
    // One active line is enough, even after a disabled one.
    EXPECT_EQ(TaskLinesOf(text, "a"), TTaskLines::Active);
    EXPECT_EQ(ReplaceTaskLines(text, "a", ""), kOthers + "0 1 * * * tail\n");
    // "ab" is another id: its marker is not a's.
    EXPECT_EQ(TaskLinesOf(kOthers, "a"), TTaskLines::None);
    EXPECT_EQ(TaskLinesOf(kOthers, "ab"), TTaskLines::Active);
    // Both "#" at the line start and an indented "# " count as disabled.
    EXPECT_EQ(TaskLinesOf("#" + Line("a") + "  # " + Line("a"), "a"), TTaskLines::Disabled);
    // A text without its last line feed gets one before an added line.
    EXPECT_EQ(ReplaceTaskLines("x", "a", Line("a")), "x\n" + Line("a"));
    EXPECT_EQ(ReplaceTaskLines("", "a", ""), "");
}

TEST(Crontab, PlainFileStandsInForTheCrontab) {
    TTempDir dir;
    TFileCrontab crontab(dir.Path("crontab"));
    // A file that does not exist yet reads as empty text.
    EXPECT_EQ(crontab.Read(), "");
    crontab.Write(kOthers);
    EXPECT_EQ(crontab.Read(), kOthers);
    struct stat st{};
    ASSERT_EQ(::stat(dir.Path("crontab").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A stand-in `crontab` on PATH keeps the text in a file and can be told to fail.
TEST(Crontab, CommandOnPath) {
    TTempDir dir;
    std::filesystem::create_directories(dir.Path("bin"));
    const std::string store = dir.Path("installed");
    // With no stored text, "-l" exits with 1, which Read must turn into empty text. The "fail"
    // file makes both commands exit with 2. Since exec replaces the shell, "exit 9" is reached
    // only for other arguments.
    const std::string script = dir.Write("bin/crontab",
                                         "#!/bin/sh\n"
                                         "[ -e '" + dir.Path("fail") + "' ] && { echo 'crontab: bad minute' >&2; exit 2; }\n"
                                         "case \"$1\" in\n"
                                         "-l) [ -e '" + store + "' ] || { echo \"no crontab for $USER\" >&2; exit 1; }\n"
                                         "    exec cat '" + store + "' ;;\n"
                                         "-) exec cat >'" + store + "' ;;\n"
                                         "esac\n"
                                         "exit 9\n");
    ::chmod(script.c_str(), 0700);
    // The system directories stay on PATH because the script calls cat.
    const TPathGuard path(dir.Path("bin") + ":/usr/bin:/bin");
    TCommandCrontab crontab;
    EXPECT_EQ(crontab.Read(), "");
    // Large enough that the text cannot sit in a pipe's buffer at once.
    std::string text = kOthers;
    while (text.size() < 300000) text += "0 1 * * * /bin/true " + std::to_string(text.size()) + "\n";
    crontab.Write(text);
    EXPECT_EQ(TTempDir::Read(store), text);
    EXPECT_EQ(crontab.Read(), text);

    dir.Write("fail", "");
    EXPECT_EQ(ErrorText([&] { crontab.Read(); }), "Cannot read the crontab: crontab: bad minute");
    EXPECT_EQ(ErrorText([&] { crontab.Write("x\n"); }), "Cannot save the crontab: crontab: bad minute");
    // The script exits before it opens the store for writing, so the earlier text survives.
    EXPECT_EQ(TTempDir::Read(store), text);
}

TEST(Crontab, WithoutTheCommand) {
    TTempDir dir;
    const TPathGuard path(dir.Path(""));
    TCommandCrontab crontab;
    const char* message = "Cron is not installed (no crontab command): install the cron package, as root: apt-get install cron";
    EXPECT_EQ(ErrorText([&] { crontab.Read(); }), message);
    EXPECT_EQ(ErrorText([&] { crontab.Write("x\n"); }), message);
}

TEST(Crontab, DefaultHonoursTheStandInFile) {
    TTempDir dir;
    const std::string file = dir.Write("ct", "0 1 * * * x\n");
    setenv("QM_CRONTAB_FILE", file.c_str(), 1);
    // The variable is unset before Read is called, so the file must have been chosen here.
    const auto crontab = TCrontab::Default();
    unsetenv("QM_CRONTAB_FILE");
    EXPECT_EQ(crontab->Read(), "0 1 * * * x\n");
    EXPECT_NE(dynamic_cast<TCommandCrontab*>(TCrontab::Default().get()), nullptr);
}
