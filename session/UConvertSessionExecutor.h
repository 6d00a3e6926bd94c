#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "foundation/USessionExecutor.h"
#include "session/UBatchOutputer.h"
#include "session/UConvertOutputer.h"
#include "session/UConvertSession.h"
#include "session/UGridDataConverter.h"

namespace qm {

// Runs a convert session item by item through one record loop, rates each
// item "Success", "Partly" or "Failed", reports failed items and ends with
// the totals. The command line reads the outcome of the run from
// AllSucceeded for its exit code.
class TConvertSessionExecutor : public TSessionExecutor {
    QM_CLASS(TConvertSessionExecutor)
public:
    TConvertSessionExecutor();
    ~TConvertSessionExecutor() override;

    // The session must be a TConvertSession.
    void SetSession(TTaskSession* session) override;
    // True when the run reached its end, also when items failed; false when
    // an error ended it outside the items (then logged and output). The
    // outputer must be a TConvertOutputer.
    bool Execute() override;
    // Seen at the next record and before the next item; callable from any thread.
    void Stop() override;
    virtual void ExecuteItems();

    void SetBatchOutputer(TBatchOutputer* batchOutputer) { BatchOutputer = batchOutputer; }
    // The last run reached its end and converted every item completely.
    bool AllSucceeded() const { return Completed && FailedItems == 0 && AttemptedItems == ItemCount; }

    std::atomic<bool> Stopped{false};
    std::int64_t ItemCount = 0;
    std::int64_t TotalRecords = 0;
    TConvertSession* ConvertSession = nullptr;  // not owned
    std::unique_ptr<TGridDataConverter> Converter;
    TConvertOutputer* ConvertOutputer = nullptr;  // not owned
    TBatchOutputer* BatchOutputer = nullptr;      // not owned; sessions of several items
    // The outcome of the last run: items attempted, and of them the failed
    // or partly converted ones; whether the run reached its end.
    std::int64_t AttemptedItems = 0;
    std::int64_t FailedItems = 0;
    bool Completed = false;

protected:
    // In the windowed road the session as last run goes to "recent.<ext>" in
    // the application's data folder.
    void DumpRecentSession();
    void ReportItemFailure(const std::exception& error, const std::string& where);
    // The run was asked to stop: an item's failure then is the stop's doing.
    bool StopAsked() const;
    void OutputLine(const std::string& text, TOutputKind kind = TOutputKind::Message);
    void SetItemStatus(const std::string& rating);
};

}  // namespace qm
