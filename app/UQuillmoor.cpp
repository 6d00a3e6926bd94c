#include "app/UQuillmoor.h"

#include <cstdio>

#include "app/UCmdLineProcessor.h"
#include "app/UDBTransferCmdLineProcessor.h"
#include "app/ULogonBatchFileCreator.h"
#include "app/UQuillmoorSessionObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "foundation/Exception.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

TStringList ParamList(const std::vector<std::string>& params) {
    TStringList list;
    for (const std::string& param : params) list.Add(param);
    return list;
}

// While the application starts, its errors also go into the log file the
// command line names: nothing else would show them without a window.
class TStartLog {
public:
    explicit TStartLog(const std::vector<std::string>& params)
        : appender_(UStringUtil::Trim(ParamList(params).Values("logfile"))) {
        appender_.SetErrorLevel();
        TLog::Global().AddAppender(&appender_);
    }
    ~TStartLog() { TLog::Global().RemoveAppender(&appender_); }
    TStartLog(const TStartLog&) = delete;
    TStartLog& operator=(const TStartLog&) = delete;

private:
    TFileLogAppender appender_;
};

}  // namespace

void TQuillmoor::CreateSessionObjectFactory() {
    SessionObjectFactory = TConvertSessionObjectFactory::Create<TQuillmoorSessionObjectFactory>();
}

void TQuillmoor::SetSourceDBKind() {
    SourceDBKind = TDBTransferCmdLineProcessor::LogonDBKind(ParamList(Params()));
}

void TQuillmoor::SetTargetDBKind() {
    TargetDBKind = TDBTransferCmdLineProcessor::LogonDBKind(ParamList(Params()));
}

std::unique_ptr<TBatchFileCreator> TQuillmoor::NewBatchFileCreator(TDBLogonOption* sourceLogon,
                                                                   TDBLogonOption* targetLogon) {
    return std::make_unique<TLogonBatchFileCreator>(sourceLogon, targetLogon);
}

void TQuillmoor::RunGUI() {
    const std::string message = "The main window is not built yet.";
    TLog::Global().Info(message);
    std::fprintf(stderr, "%s: %s\n", AppName.c_str(), message.c_str());
}

int QuillmoorMain(const std::string& exePath, std::vector<std::string> params) {
    RegisterDatabaseClasses();
    std::unique_ptr<TQuillmoor> app;
    try {
        const TStartLog startLog(params);
        app = TConvertApp::Create<TQuillmoor>(exePath, std::move(params));
    } catch (const std::exception&) {
        // Logged and shown by the application's construction.
        return TCmdLineProcessor::ExitException;
    }
    try {
        app->Run();
    } catch (const std::exception& e) {
        TLog::Global().Error(e.what());
        std::fprintf(stderr, "%s: %s\n", app->AppName.c_str(), e.what());
        return TCmdLineProcessor::ExitException;
    }
    return app->ExitCode;
}

}  // namespace qm
