/*
 * These tests check how an application starts, logs and reports errors. The parameters decide
 * between the window and the command line, and a test application records what it finds on the
 * way, because the logs set up for a window are freed again before Run returns. The application
 * instance, the global log, the debug log and the exception log are shared by the whole process,
 * so tests remove the folders, handlers and logs they set up. Errors are counted only between
 * Start and Stop, and a report empties the count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <unistd.h>

#include "TempDir.h"
#include "foundation/Exception.h"
#include "foundation/UDataApp.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"

using namespace qm;

namespace {

// An application whose window does nothing but look at what the road set up.
class TTestApp : public TDataApp {
    QM_CLASS(TTestApp)

public:
    TTestApp(const std::string& exePath, std::vector<std::string> params)
        : TDataApp(exePath, std::move(params)) {
        // The object registers itself as the one application instance, so two of them should not
        // be alive at once in a test.
        SetInstance(this);
    }
    int RunCommandLine() override {
        ++commandLineRuns;
        // A test that fills in fail makes the command line throw, which shows what Run does with
        // the exception.
        if (!fail.empty()) throw Exception(fail);
        return 0;
    }
    void RunGUI() override {
        ++guiRuns;
        // The appender's settings are copied while the window is open, since the appender no
        // longer exists when the test gets to look.
        if (ExceptionLogAppender) {
            appenderLevel = ExceptionLogAppender->Level;
            appenderFile = ExceptionLogAppender->FileName;
        }
        errorLogAttached = TExceptionStat::ErrorLog() != nullptr;
        TLog::Global().Info("info stays out of exception.log");
        TLog::Global().Error("boom");
    }

    int commandLineRuns = 0, guiRuns = 0;
    int appenderLevel = -1;
    std::string appenderFile;
    bool errorLogAttached = false;
    std::string fail;
};

// The process number keeps test programs that run at the same time from sharing, and deleting,
// each other's data folder.
std::string UniqueAppName() {
    return "QmAppTest" + std::to_string(::getpid());
}

}  // namespace

TEST(App, ParametersChooseTheRoad) {
    TDebugHelper::Init();
    struct Case {
        std::vector<std::string> params;
        bool gui;
    } cases[] = {{{}, true}, {{"x"}, false}, {{"session=a.ldr", "logfile=b.log"}, false}};
    // No parameters at all opens the window. A single one of any form, even a bare x, chooses the
    // command line.
    for (const auto& c : cases) {
        const std::string name = UniqueAppName();
        const std::string folder = USystemUtil::GetAppDataFolder() + "/" + name;
        std::filesystem::remove_all(folder);
        // The value is set to 1 beforehand, so the 1000 found after the run must have been put
        // there by the application.
        MaxRedrawStep = 1;
        {
            TTestApp app("/opt/bin/" + name, c.params);
            app.Run();
            EXPECT_EQ(app.guiRuns, c.gui ? 1 : 0);
            EXPECT_EQ(app.commandLineRuns, c.gui ? 0 : 1);
            EXPECT_EQ(app.GUIMode, c.gui);
            EXPECT_EQ(TApp::IsGUIMode(), c.gui);
            EXPECT_EQ(app.ExceptionLogAppender, nullptr);  // freed after the window closed
            EXPECT_EQ(TExceptionStat::ErrorLog(), nullptr);
            EXPECT_EQ(MaxRedrawStep, 1000);
            if (c.gui) {
                EXPECT_EQ(app.appenderLevel, 3);
                EXPECT_EQ(app.appenderFile, folder + "/exception.log");
                EXPECT_TRUE(app.errorLogAttached);
                const std::string text = TTempDir::Read(folder + "/exception.log");
                // The pattern has to match the whole file, not a part of it. One error line is
                // therefore all it may hold, and the info line written just before it must be
                // absent.
                EXPECT_TRUE(std::regex_match(
                    text, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[error\]\tboom\r\n)")))
                    << text;
            } else {
                EXPECT_FALSE(std::filesystem::exists(folder + "/exception.log"));
            }
        }
        std::filesystem::remove_all(folder);
    }
    EXPECT_NE(TDebugHelper::GetLogText().find("[debug]\tStart " + UniqueAppName() + "\r\n"),
              std::string::npos);
}

TEST(App, CommandLineFailuresAreLoggedNotThrown) {
    TDebugHelper::Init();
    TTestApp app("/x/tool", {"bad"});
    app.fail = "Can not find file: x";
    EXPECT_NO_THROW(app.Run());
    // Run catches the exception, writes its message to the debug log and leaves 5 as the exit
    // code.
    EXPECT_EQ(app.ExitCode, 5);
    EXPECT_NE(TDebugHelper::GetLogText().find("[debug]\tCan not find file: x"), std::string::npos);
}

TEST(App, NamesInstanceAndSystemInfo) {
    struct Case {
        const char* exe;
        const char* name;
    } cases[] = {{"C/Tool.exe", "Tool"},
                 {"Tool.EXE", "Tool.EXE"},
                 {"a.exe.exe", "a.exe"},
                 {"/usr/bin/quillmoor", "quillmoor"}};
    // This part relies on no application being alive from an earlier test.
    EXPECT_FALSE(TApp::IsGUIMode());
    try {
        TApp::GetInstance();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TApp not create.");
    }
    // Each application lives for one pass of the loop, so every new one has to take the instance
    // over from one that is already destroyed.
    for (const auto& c : cases) {
        TTestApp app(c.exe, {});
        EXPECT_EQ(app.AppName, c.name);
        EXPECT_EQ(&TApp::GetInstance(), &app);
    }
    EXPECT_THROW(TApp::GetInstance(), Exception);  // the destroyed instance is gone

    TTestApp app("tool", {});
    const std::string info = app.GetSystemInfo();
    EXPECT_TRUE(std::regex_match(info, std::regex(".+ \\(Version .+\\)\r\nSystem Language: .+\r\n"
                                                  "System Decimal Separator: .")))
        << info;
}

TEST(App, HandledExceptionsAreReportedOnce) {
    int reports = 0;
    TExceptionStat::SetReportHandler([&](const std::string& message) {
        ++reports;
        EXPECT_EQ(message, "bad click");
    });
    TTestApp app("/x/" + UniqueAppName(), {});
    app.GUIMode = true;
    app.StartLogging();
    app.HandleException(Exception("bad click"));
    EXPECT_EQ(reports, 1);
    // Handling the exception has reported it at once and also cleared the errors, so the request
    // to report below adds nothing and the count stays at 1.
    EXPECT_FALSE(TExceptionStat::HasErrors());  // a run that ends now offers no second report
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    EXPECT_EQ(reports, 1);
    app.StopLogging();
    std::filesystem::remove_all(USystemUtil::GetAppDataFolder() + "/" + UniqueAppName());
    // The handler refers to a local variable of this test, so it must be taken away before the
    // test returns.
    TExceptionStat::SetReportHandler(nullptr);
}

TEST(DebugHelper, WholeProcessLogAndSeenKeys) {
    TDebugHelper::Init();
    TDebugHelper::Init();  // once only: a second call attaches nothing more
    ASSERT_NE(TDebugHelper::DebugLog(), nullptr);
    EXPECT_EQ(TDebugHelper::DebugLog()->MaxLength, 524288);
    TLog::Global().Debug("first");
    const std::string text = TDebugHelper::GetLogText();
    // The first and the last place of the word are the same, so it was logged once despite the two
    // Init calls. The next check rules out that it is missing altogether, which would also make
    // the two equal.
    EXPECT_EQ(text.find("first"), text.rfind("first"));
    EXPECT_NE(text.find("[debug]\tfirst\r\n"), std::string::npos);

    EXPECT_FALSE(TDebugHelper::IsSeen("/data/A.csv"));
    TDebugHelper::MarkSeen("/data/A.csv");
    // Keys are compared without regard to case. Clear then forgets them together with the log
    // text.
    EXPECT_TRUE(TDebugHelper::IsSeen("/DATA/a.CSV"));
    TDebugHelper::Clear();
    EXPECT_FALSE(TDebugHelper::IsSeen("/data/A.csv"));
    EXPECT_EQ(TDebugHelper::GetLogText(), "");
}

TEST(ExceptionStat, ErrorsDecideTheReport) {
    std::vector<std::string> reports;
    TExceptionStat::SetReportHandler([&](const std::string& m) { reports.push_back(m); });
    // The error comes before Start, when nothing is listening, so it is not counted later either.
    TLog::Global().Error("before start");
    EXPECT_FALSE(TExceptionStat::HasErrors());
    TExceptionStat::ReportIfErrors("Convert Has Exception.");  // never started: nothing
    TExceptionStat::Start();
    EXPECT_EQ(TExceptionStat::ErrorLog()->MaxLength, 1024);
    TLog::Global().Info("not an error");
    EXPECT_FALSE(TExceptionStat::HasErrors());
    // The log is running now, but it has met only an info line, so still no report is made.
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    TLog::Global().Error("row 3 failed");
    EXPECT_TRUE(TExceptionStat::HasErrors());
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    TExceptionStat::ReportIfErrors("Convert Has Exception.");  // emptied by the first report
    // Four requests were made and only the third found an error, so exactly one report arrives.
    EXPECT_EQ(reports, std::vector<std::string>{"Convert Has Exception."});
    TExceptionStat::Stop();
    EXPECT_EQ(TExceptionStat::ErrorLog(), nullptr);
    TLog::Global().Error("after stop");  // reaches no freed log (ASan checks)
    TExceptionStat::SetReportHandler(nullptr);
}
