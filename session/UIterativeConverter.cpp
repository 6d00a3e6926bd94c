#include "session/UIterativeConverter.h"

#include <atomic>
#include <ctime>

#include "foundation/UCancel.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFailure.h"
#include "foundation/ULog.h"
#include "foundation/UProgressMonitor.h"

namespace qm {

namespace {

// The clock read after every record: the coarse one is a plain memory read,
// while the precise one costs as much as a cheap record's conversion. It runs
// on the precise clock's base and never ahead of it, so intervals measured
// from a precise start are never overstated.
double RecordTickCount() {
    timespec t{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) return TProgressMonitor::TickCount();
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

void TIterativeConverter::RequestStopAll() noexcept {
    UCancel::RequestProcessStop();
}

bool TIterativeConverter::StopAllRequested() noexcept {
    return UCancel::ProcessStopRequested();
}

TIterativeConverter::~TIterativeConverter() {
    Stop();
}

bool TIterativeConverter::Execute() {
    try {
        Init();
        if (!ShouldSkip()) {
            Aborted = false;
            try {
                StartConvert();
                ConvertRecords();
            } catch (...) {
                Abort();
                throw;
            }
            EndConvert();
        }
    } catch (...) {
        try {
            Finish();
        } catch (const std::exception& e) {
            TExceptionStat::LogFailure(e, e.what());
        }
        throw;
    }
    Finish();
    return true;
}

void TIterativeConverter::Abort() {
    Aborted = true;
    try {
        AbortConvert();
    } catch (const std::exception& e) {
        // The first failure is the one to report.
        TExceptionStat::LogFailure(e, e.what());
    }
}

void TIterativeConverter::StartConvert() {
    Stopped = false;
    ErrorLimitReported = false;
    LoggedErrorCount = 0;
    ReadPastStop = 0;
    CalcTotalRows();
    Status.Start();
}

void TIterativeConverter::EndConvert() {
    if (!Stopped && !Aborted) Status.FixTotal();
    Status.Finish();
}

void TIterativeConverter::ConvertRecords() {
    LoopCount = 0;
    StepName = StepHasNext;
    lastProgressTick_ = TProgressMonitor::TickCount();
    while (HasNext() && !ShouldStop()) {
        StepName = StepConvertOneRecord;
        ConvertOneRecord();
        StepName = StepDoAfterConvertSome;
        DoAfterConvertSome(false);
        StepName = StepNext;
        Next();
        ++LoopCount;
    }
    AfterConvertRecords();
}

bool TIterativeConverter::ShouldStop() {
    if (UCancel::Requested()) Stopped = true;
    if (Stopped) return true;
    if (IsErrorLimitExceeded()) {
        // A writer's failure that came late may have said it already.
        if (!ErrorLimitReported) ReportErrorLimit();
        return true;
    }
    return IsPastTotal();
}

void TIterativeConverter::ReportErrorLimit() {
    ErrorLimitReported = true;
    Status.Message = "Maxinum error count (" + std::to_string(ErrorsToAllow) + ") exceeded. ";
    TLog::Global().Info(Status.Message);
    Status.FireNotify();
}

bool TIterativeConverter::IsPastTotal() {
    if (IsTotalUnknown()) return false;
    return GetCurrentIndex() > Status.Total;
}

void TIterativeConverter::DoAfterConvertSome(bool afterLoop) {
    UpdateConvertedCount(afterLoop);
    const double now = RecordTickCount();
    if (!afterLoop && now - lastProgressTick_ < ProgressIntervalMs) return;
    lastProgressTick_ = now;
    Status.FireProgress();
    if (ProcessMessages) ProcessMessages();
}

void TIterativeConverter::UpdateConvertedCount(bool afterLoop) {
    const std::int64_t converted = GetCurrentIndex() - Status.Errors - ReadPastStop - (afterLoop ? 1 : 0);
    Status.Converted = converted < 0 ? 0 : converted;
}

std::string TIterativeConverter::UserReason(const std::exception& error) {
    const auto* refused = dynamic_cast<const EColumnValueError*>(&error);
    return refused ? refused->Reason : std::string(error.what());
}

void TIterativeConverter::ReportRecordError(const std::string& where, const std::exception& error) {
    ReportRowError(where + "\r\n" + UserReason(error), error);
}

void TIterativeConverter::ReportRowError(const std::string& text, const std::exception& error) {
    Status.ErrorMessage = text;
    Status.FireError();
    if (LoggedErrorCount < MaxLoggedErrors) {
        // A rejected row is the data's fault, shown on the page and kept in the bad file: a
        // warning of the program's log, not an exception to report.
        TExceptionStat::LogFailure(error, text);
        if (UserReason(error) != error.what()) TLog::Global().Debug(error.what());
        ++LoggedErrorCount;
    }
}

void TIterativeConverter::ReportRecordException(const std::exception& error) {
    Status.ErrorMessage = "On record index " + std::to_string(GetCurrentIndex()) + ", " + error.what();
    Status.FireError();
    TExceptionStat::LogFailure(error, error.what());
}

}  // namespace qm
