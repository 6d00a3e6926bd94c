#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/Exception.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "foundation/ULogUtil.h"
#include "foundation/UMemoryLogAppender.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path TempFile(const std::string& name) {
    // Under the test's own home: a shared /tmp folder collides with a run in another checkout.
    const char* home = std::getenv("HOME");
    fs::path dir = (home ? fs::path(home) : fs::temp_directory_path()) / "qm_log_test";
    fs::create_directories(dir);
    fs::path p = dir / name;
    fs::remove(p);
    return p;
}
}  // namespace

TEST(Logging, FileAppenderAtErrorLevelWritesOneExactLine) {
    const fs::path file = TempFile("error.log");
    TFileLogAppender appender(file.string());
    appender.SetErrorLevel();
    TLogger logger;
    logger.AddAppender(&appender);
    logger.Debug("d");
    logger.Info("i");
    logger.Error("boom");
    const std::string text = ReadAll(file);
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[error\]\tboom\r\n)")))
        << text;
}

TEST(Logging, LevelsPrefixesAndEmptyTargets) {
    TMemoryLogAppender all;
    TFileLogAppender noFile("");
    TLogger logger;
    logger.AddAppender(&all);
    logger.AddAppender(&noFile);
    logger.Debug("a");
    logger.Info("b");
    logger.Log(2, "c");
    logger.Error("d");
    logger.Log(4, "e");
    logger.Log(9, "f");
    ASSERT_EQ(all.Lines.size(), 6u);
    const char* expected[] = {"[debug]\ta", "[info]\tb",  "[warn]\tc",
                              "[error]\td", "[fatal]\te", "[debug]\tf"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(all.Lines[i].substr(24), expected[i]);

    TLogger silent;
    silent.Error("nobody listens");  // no appender, no effect
}

// A log that cannot be written never stops the work: the first failure of each file is said once,
// later lines to it are dropped, and a new run tries it again.
TEST(Logging, AnUnwritableLogIsSaidOnceAndTheWorkGoesOn) {
    std::vector<std::string> said;
    ULogUtil::SetLogFailureHandler([&](const std::string& file, const std::string& reason) {
        said.push_back(ULogUtil::LogFailureText(file, reason));
    });
    TFileLogAppender missing("/nonexistent-dir-qm/x.log");
    TFileLogAppender full("/dev/full");
    TMemoryLogAppender memory;
    TLogger logger;
    for (TLogAppender* appender : std::initializer_list<TLogAppender*>{&missing, &full, &memory})
        logger.AddAppender(appender);
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(logger.Error("x"));
    EXPECT_EQ(memory.Lines.size(), 3u);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "cannot write the log file \"/nonexistent-dir-qm/x.log\": No such file or directory; "
                        "the run goes on without it",
                        "cannot write the log file \"/dev/full\": No space left on device; the run goes on without it"}));
    ULogUtil::RetryFailedLogs();
    logger.Error("y");
    EXPECT_EQ(said.size(), 4u);
    ULogUtil::SetLogFailureHandler(nullptr);
    ULogUtil::RetryFailedLogs();
}

TEST(Logging, RegistryIgnoresCase) {
    EXPECT_EQ(&TLog::GetLogger("cmdline"), &TLog::GetLogger("cmdline"));
    EXPECT_EQ(&TLog::GetLogger("GLOBAL"), &TLog::Global());
}

TEST(Logging, MemoryAppenderCutsAtThe1001stAppend) {
    TMemoryLogAppender mem;
    EXPECT_EQ(mem.GetText(), "");
    mem.MaxLength = 1024;
    const std::string msg(100, 'x');
    for (int i = 0; i < 1000; ++i) mem.Append(msg);
    EXPECT_EQ(mem.Lines.size(), 1000u);
    mem.Append(msg);
    const std::string text = mem.GetText();
    EXPECT_EQ(text.size(), 1024u);
    EXPECT_EQ(text.substr(0, 6), "......");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(Logging, MemoryAppenderCountsCharactersNotBytes) {
    TMemoryLogAppender mem;
    mem.MaxLength = 100;
    for (int i = 0; i < 1001; ++i) mem.Append("\xC3\xA9\xC3\xA9\xC3\xA9");  // three é
    const std::string text = mem.GetText();
    EXPECT_EQ(text.substr(0, 6), "......");
    // 94 characters of tail, some of them two bytes long.
    EXPECT_GT(text.size(), 100u);
}

TEST(Logging, MemoryAppenderCutSplitsAtEveryLineBreak) {
    TMemoryLogAppender mem;
    mem.MaxLength = 200;
    for (int i = 0; i < 1001; ++i) mem.Append("first\nsecond\rthird");
    for (const std::string& line : mem.Lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    const std::string text = mem.GetText();
    EXPECT_EQ(text.substr(text.size() - 7), "third\r\n");
    EXPECT_NE(text.find("first\r\nsecond\r\nthird"), std::string::npos);
}
