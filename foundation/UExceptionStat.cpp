#include "foundation/UExceptionStat.h"

#include <memory>

#include "foundation/UFailure.h"
#include "foundation/ULog.h"

namespace qm {

namespace {

struct TErrorState {
    std::unique_ptr<TMemoryLogAppender> Log;
    TExceptionStat::TReportHandler Report;
    ~TErrorState() {
        if (Log) TLog::Global().RemoveAppender(Log.get());
    }
};

thread_local const TExceptionStat::TReportHandler* threadReporter = nullptr;

TErrorState& State() {
    // The logger registry is made first, so it outlives this state.
    TLog::Global();
    static TErrorState state;
    return state;
}

}  // namespace

void TExceptionStat::Start() {
    Stop();
    TErrorState& s = State();
    s.Log = std::make_unique<TMemoryLogAppender>();
    s.Log->SetErrorLevel();
    s.Log->MaxLength = MaxLogLength;
    TLog::Global().AddAppender(s.Log.get());
}

void TExceptionStat::Stop() {
    TErrorState& s = State();
    if (!s.Log) return;
    TLog::Global().RemoveAppender(s.Log.get());
    s.Log.reset();
}

TMemoryLogAppender* TExceptionStat::ErrorLog() {
    return State().Log.get();
}

bool TExceptionStat::HasErrors() {
    const TMemoryLogAppender* log = ErrorLog();
    return log != nullptr && !log->GetText().empty();
}

void TExceptionStat::Clear() {
    if (TMemoryLogAppender* log = ErrorLog()) log->Clear();
}

void TExceptionStat::ReportIfErrors(const std::string& message) {
    if (threadReporter) {
        (*threadReporter)(message);
        return;
    }
    if (!HasErrors()) return;
    ShowReport(message);
    Clear();
}

void TExceptionStat::LogFailure(const std::exception& error, std::string_view text) {
    if (IsProgramFault(error))
        TLog::Global().Error(text);
    else
        TLog::Global().Warn(text);
}

void TExceptionStat::SetThreadReporter(const TReportHandler* reporter) {
    threadReporter = reporter;
}

void TExceptionStat::SetReportHandler(TReportHandler handler) {
    State().Report = std::move(handler);
}

void TExceptionStat::ShowReport(const std::string& message) {
    if (State().Report) State().Report(message);
}

}  // namespace qm
