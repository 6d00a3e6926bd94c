#include "app/UCmdLineProcessor.h"

#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"

namespace qm {

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> args) : args_(std::move(args)) {}

TCmdLineProcessor::~TCmdLineProcessor() {
    // Detached before it is freed: nothing may reach it afterwards.
    if (Logger && LogAppender) Logger->RemoveAppender(LogAppender.get());
}

bool TCmdLineProcessor::ReadParams() {
    if (args_.empty()) return false;
    for (const std::string& arg : args_) Params.Add(arg);
    LogFileName = ParamValue("logfile");
    LogAppender = std::make_unique<TFileLogAppender>(LogFileName);
    LogAppender->SetInfoLevel();
    Logger = &TLog::GetLogger("cmdline");
    Logger->AddAppender(LogAppender.get());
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

}  // namespace qm
