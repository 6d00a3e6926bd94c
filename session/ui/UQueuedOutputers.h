#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/UProgressMonitor.h"
#include "session/UBatchOutputer.h"
#include "session/UConvertOutputer.h"

namespace qm {

class TBackgroundTask;

// The sinks that work on a background task reports to. Each hands what it is told to a sink of
// the window through the task's queue, so the window's sink runs on the GUI thread, in the
// order of the reports, and never reads what the work changes meanwhile.

// A run's outputer. The run log is written on the run's thread, in the words the window shows,
// by logLines: an outputer of the window's kind without controls, which holds the log file and is
// told every event but progress. The window's outputer shows the lines and gets a copy of the
// status as it was at each event; it must have no log file of its own. A line told from another
// thread (Stop's "Stopped", from the window) waits for the run's thread, which writes it before
// its own next line: the window never waits on the log file.
class TQueuedConvertOutputer : public TConvertOutputer {
    QM_CLASS(TQueuedConvertOutputer)
public:
    TQueuedConvertOutputer(TBackgroundTask& task, TConvertOutputer& target, TConvertOutputer& logLines)
        : task_(task), target_(target), logLines_(logLines) {}

    void Reset() override;
    void Output(const std::string& text) override;
    void OutputAs(TOutputKind kind, const std::string& text) override;
    void HandleError(TConvertStatus* status) override;
    void HandleNotify(TConvertStatus* status) override;
    void HandleStart(TConvertStatus* status) override;
    void HandleEnd(TConvertStatus* status) override;
    void HandleProgress(TConvertStatus* status) override;
    // Writes the lines that wait for the run's thread: by the run as it ends, and by the window
    // after the run for a line told once the run had written its last.
    void FlushLog();

private:
    using THandler = void (TConvertOutputer::*)(TConvertStatus*);
    // The log's lines first (when logged), then the window's copy.
    void Forward(TConvertStatus& status, THandler handler, bool logged = true);
    // With logLock_ held: the waiting lines into the log.
    void WriteWaiting();

    TBackgroundTask& task_;
    TConvertOutputer& target_;
    TConvertOutputer& logLines_;
    std::mutex logLock_;      // the run's thread writes, the window flushes after it
    std::mutex waitingLock_;  // held only to add or take lines
    std::vector<std::pair<TOutputKind, std::string>> waiting_;  // guarded by waitingLock_
};

// The per-item sink of a run of several items.
class TQueuedBatchOutputer : public TBatchOutputer {
    QM_CLASS(TQueuedBatchOutputer)
public:
    TQueuedBatchOutputer(TBackgroundTask& task, TBatchOutputer& target) : task_(task), target_(target) {}

    void SetItemSource(const std::string& name) override;
    void SetItemStatus(const std::string& rating) override;
    void SetItemRecords(std::int64_t count) override;
    void SetItemDest(const std::string& name) override;
    void Start() override;
    void SetItemCount(std::int64_t count) override;
    void Finish(std::int64_t totalRecords) override;
    void Notify(const std::string& text) override;

private:
    TBackgroundTask& task_;
    TBatchOutputer& target_;
};

// A progress monitor. Positions told faster than the window shows them are merged: the window
// gets the latest. The start time, step and unit word go along with every report.
class TQueuedProgressMonitor : public TProgressMonitor {
public:
    TQueuedProgressMonitor(TBackgroundTask& task, TProgressMonitor& target);

    void SetTotal(std::int64_t total) override;
    void Progress(std::int64_t position) override;
    void Done(std::int64_t position) override;
    void Reset() override;
    void SetTitle(const std::string& title) override;
    void SetStatus(const std::string& status) override;

private:
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
    template <class F>
    void Forward(F call);

    TBackgroundTask& task_;
    TProgressMonitor& target_;
    std::atomic<std::int64_t> position_{kNone};  // a position waiting to be shown
};

}  // namespace qm
