#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/UObject.h"
#include "session/UConvertStatus.h"

namespace qm {

// The record loop of one item: it converts record after record until the
// rows end, Stop is asked, the error limit is exceeded or the reader passes
// a known total, and reports through Status.
class TIterativeConverter : public TObject {
    QM_CLASS(TIterativeConverter)
public:
    static constexpr std::string_view StepHasNext = "HasNext";
    static constexpr std::string_view StepConvertOneRecord = "ConvertOneRecord";
    static constexpr std::string_view StepDoAfterConvertSome = "DoAfterConvertSome";
    static constexpr std::string_view StepNext = "Next";
    // Progress events and the window's events come at most this often.
    static constexpr double ProgressIntervalMs = 100;

    TIterativeConverter() = default;
    ~TIterativeConverter() override;

    // Init; unless ShouldSkip: StartConvert, the loop, EndConvert; Finish in
    // every case. An exception that leaves StartConvert or the loop first
    // lets AbortConvert finish what was started; every exception passes on
    // after Finish. True when none escaped.
    bool Execute();
    // Seen before the next record; callable from any thread, as is a stop of the
    // work on the loop's thread (UCancel).
    void Stop() { Stopped = true; }
    // Stops every converter of the process as Stop does, and every other wait of the process's
    // work (UCancel::RequestProcessStop); safe in a signal handler.
    static void RequestStopAll() noexcept;
    static bool StopAllRequested() noexcept;
    bool IsStopped() const { return Stopped; }
    // Lets a window handle its pending events between records so that its
    // Stop button can act. Without a window there is none, and no pumping.
    void SetProcessMessages(std::function<void()> processMessages) {
        ProcessMessages = std::move(processMessages);
    }

    virtual void Init() {}
    // Clears the stop and the logged-error count, learns the total, starts Status.
    virtual void StartConvert();
    virtual void AfterConvertRecords() {}
    // Corrects the total unless stopped or aborted; finishes Status.
    virtual void EndConvert();
    virtual void Finish() {}
    virtual bool ShouldSkip() { return false; }
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual void ConvertOneRecord() = 0;
    virtual bool IsTotalUnknown() { return Status.Total == -1; }
    virtual void CalcTotalRows() = 0;
    // The 1-based index of the current row.
    virtual std::int64_t GetCurrentIndex() = 0;
    // An exception left StartConvert or the loop; Aborted is set.
    virtual void AbortConvert() {}

    std::atomic<bool> Stopped{false};
    std::int32_t ErrorsToAllow = 0;  // 0: no limit
    TConvertStatus Status;
    std::int32_t LoggedErrorCount = 0;
    bool NeedDebugOnRecordLevel = false;
    std::int64_t LoopCount = 0;
    // The loop step being run, for explaining an exception that escaped it.
    std::string_view StepName;
    // The run of the current item ended by an exception.
    bool Aborted = false;
    // The error-limit notice was given in this run.
    bool ErrorLimitReported = false;
    // Rows read that are neither converted nor rejected: read before a writer's failure that
    // came late and stopped the run.
    std::int64_t ReadPastStop = 0;

protected:
    // Error texts go to the error log for the first this many record errors of a run.
    static constexpr std::int32_t MaxLoggedErrors = 5;

    void ConvertRecords();
    bool ShouldStop();
    bool IsErrorLimitExceeded() const { return ErrorsToAllow > 0 && ErrorsToAllow < Status.Errors; }
    // "Maxinum error count (n) exceeded. " as the notice.
    void ReportErrorLimit();
    bool IsPastTotal();
    // Counts the rows done; progress and the window's events, throttled by time.
    void DoAfterConvertSome(bool afterLoop);
    void UpdateConvertedCount(bool afterLoop);
    // ErrorMessage := where, CR LF, the message; logged for the first few.
    void ReportRecordError(const std::string& where, const std::exception& error);
    // ErrorMessage := the text of a rejected row, said in the user's words;
    // logged for the first few, the failure's own words only for debugging.
    void ReportRowError(const std::string& text, const std::exception& error);
    // What a row's failure says to the user: a column's refusal without the
    // code that refused it.
    static std::string UserReason(const std::exception& error);
    // ErrorMessage := "On record index " n ", " the message; always logged.
    void ReportRecordException(const std::exception& error);

    std::function<void()> ProcessMessages;

private:
    void Abort();

    double lastProgressTick_ = 0;
};

}  // namespace qm
