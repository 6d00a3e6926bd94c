/*
 * Holds the pointer to the process's application object and carries that object through its run.
 * Run initializes, then either takes the command-line road and returns, or turns on windowed mode
 * and keeps the exception log open around RunGUI. The application owns the log appender while the
 * global log is only given its address, so each change of appender detaches the old one first.
 */
#include "foundation/UApp.h"

#include "foundation/Exception.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"

namespace qm {

namespace {
// Returned by reference, so that SetInstance and the destructor can assign through the call.
TApp*& Instance() {
    static TApp* instance = nullptr;
    return instance;
}
}  // namespace

TApp::TApp(const std::string& exePath, std::vector<std::string> params) : params_(std::move(params)) {
    AppName = UFileUtil::ExtractFileName(exePath);
    if (const std::size_t exe = AppName.find(".exe"); exe != std::string::npos) AppName.erase(exe, 4);
}

TApp::~TApp() {
    // An appender still here means StopLogging was not reached, as when RunGUI throws.
    if (ExceptionLogAppender) StopLogging();
    if (Instance() == this) Instance() = nullptr;
}

TApp& TApp::GetInstance() {
    if (Instance() == nullptr) throw Exception("TApp not create.");
    return *Instance();
}

bool TApp::HasInstance() { return Instance() != nullptr; }

bool TApp::IsGUIMode() {
    return Instance() != nullptr && Instance()->GUIMode;
}

void TApp::SetInstance(TApp* app) {
    Instance() = app;
}

void TApp::Run() {
    TLog::Global().Debug("Start " + AppName);
    Initialize();
    if (IsCommandLine()) {
        try {
            ExitCode = RunCommandLine();
        } catch (const Exception& e) {
            // EAbort is an Exception too and also ends with code 5; other exception types pass
            // through to the caller of Run.
            TLog::Global().Debug(e.Message());
            ExitCode = 5;
        }
        return;
    }
    StartUpdateCheck();
    // Set before the window runs, because HandleException shows its report only in this mode.
    GUIMode = true;
    StartLogging();
    RunGUI();
    StopLogging();
}

std::string TApp::GetSystemInfo() const {
    return USystemUtil::GetOSVersionText() + "\r\nSystem Language: " + USystemUtil::GetSystemLanguageName() +
           "\r\nSystem Decimal Separator: " + std::string(1, USystemUtil::GetDefaultDecimalSeparator());
}

void TApp::HandleException(const std::exception& e) {
    TLog::Global().Error(e.what());
    if (GUIMode) TExceptionStat::ShowReport(e.what());
    TExceptionStat::Clear();
}

void TApp::CreateFileAppender() {
    auto appender = std::make_unique<TFileLogAppender>(USystemUtil::GetExceptionLogPath(AppName));
    appender->SetErrorLevel();
    // The assignment below frees the old appender, so the log must let go of it first.
    if (ExceptionLogAppender) TLog::Global().RemoveAppender(ExceptionLogAppender.get());
    ExceptionLogAppender = std::move(appender);
    TLog::Global().AddAppender(ExceptionLogAppender.get());
}

void TApp::StartLogging() {
    CreateFileAppender();
    TExceptionStat::Start();
}

void TApp::StopLogging() {
    // Detached before it is freed: nothing may reach it afterwards.
    if (ExceptionLogAppender) TLog::Global().RemoveAppender(ExceptionLogAppender.get());
    ExceptionLogAppender.reset();
    TExceptionStat::Stop();
}

}  // namespace qm
