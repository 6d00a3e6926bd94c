#include "app/UCmdLineProcessor.h"

#include "foundation/ULog.h"
#include "foundation/ULogUtil.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

// The messages of a logger, without their level, as lines of a console.
class TConsoleLogAppender : public TLogAppender {
public:
    explicit TConsoleLogAppender(const std::unique_ptr<TConsoleProgressMonitor>& console)
        : console_(console) {}
    void Append(const std::string& message) override {
        if (!console_) return;
        const std::size_t tab = message.find('\t');
        console_->WriteLine(tab == std::string::npos ? message : message.substr(tab + 1));
    }

private:
    const std::unique_ptr<TConsoleProgressMonitor>& console_;
};

}  // namespace

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> args)
    : Console(TConsoleProgressMonitor::ForStderr()), args_(std::move(args)) {
    Console->Prefix = "quillmoor: ";
}

TCmdLineProcessor::~TCmdLineProcessor() {
    ULogUtil::SetLogFailureHandler(nullptr);
    // Detached before they are freed: nothing may reach them afterwards.
    if (Logger && LogAppender) Logger->RemoveAppender(LogAppender.get());
    if (Logger && ConsoleAppender) Logger->RemoveAppender(ConsoleAppender.get());
}

bool TCmdLineProcessor::ReadParams() {
    if (args_.empty()) return false;
    for (const std::string& arg : args_) Params.Add(arg);
    LogFileName = ParamValue("logfile");
    LogAppender = std::make_unique<TFileLogAppender>(LogFileName);
    LogAppender->SetInfoLevel();
    Logger = &TLog::GetLogger("cmdline");
    Logger->AddAppender(LogAppender.get());
    ConsoleAppender = std::make_unique<TConsoleLogAppender>(Console);
    ConsoleAppender->SetErrorLevel();
    Logger->AddAppender(ConsoleAppender.get());
    // A log that fills up or cannot be written is said once; the run goes on without it.
    ULogUtil::SetLogFailureHandler([this](const std::string& fileName, const std::string& reason) {
        if (Console) Console->WriteLine(ULogUtil::LogFailureText(fileName, reason));
    });
    return true;
}

bool TCmdLineProcessor::Process() {
    if (!ReadParams()) return false;
    try {
        return Execute();
    } catch (const std::exception& e) {
        Fail(ExitException);
        Logger->Error(e.what());
        return false;
    }
}

std::string TCmdLineProcessor::ParamValue(const std::string& name) const {
    return UStringUtil::Trim(Params.Values(name));
}

void TCmdLineProcessor::Fail(int exitCode) {
    if (ExitCode == ExitSuccess) ExitCode = exitCode;
}

void TCmdLineProcessor::InfoAndConsole(const std::string& text) {
    Logger->Info(text);
    if (Console) Console->WriteLine(text);
}

}  // namespace qm
