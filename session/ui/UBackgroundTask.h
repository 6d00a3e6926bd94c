#pragma once
#include <QObject>
#include <QThread>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace qm {

// The one way the window runs long work (a conversion run, a download, a SQL statement, a
// document open, a line count, a workbook read): on a thread of its own, so that the window
// never waits for it. One piece of work at a time.
//
// - The work reports through Post: what it posts runs on the GUI thread, in the order posted,
//   in slices short enough to keep the window live. When the work has returned, Finished is
//   emitted on the GUI thread after everything it posted, with Failure() holding what escaped it;
//   what the work held (its captures) has gone by then, freed on its thread. The window never
//   waits for the thread's own teardown after that.
// - What the work's thread logs is logged on the GUI thread in the same order (the appenders
//   are the GUI's), and an exception report it offers is offered there.
// - Cancel asks the work to stop: it sets the cancel flag that the thread's long loops check
//   (UCancel: a document parse, a line count) and runs the stop hook given with the work (a
//   record loop's Stop, a statement's interrupt, a transfer's abort).
// - Wait lets the work end and delivers what it posted; the destructor cancels it and waits for
//   its thread, so nothing the work uses goes before it, and drops what is still to be shown,
//   so nothing of it reaches a window that is going away (its log lines are still logged).
class TBackgroundTask : public QObject {
    Q_OBJECT
public:
    explicit TBackgroundTask(QObject* parent = nullptr);
    ~TBackgroundTask() override;

    // Runs work on the task's thread; stop (optional) is run by Cancel, on the GUI thread, while
    // the work runs. False, and nothing started, while earlier work has not finished.
    bool Start(std::function<void()> work, std::function<void()> stop = {});
    // From Start until Finished has been emitted.
    bool Running() const { return thread_ != nullptr; }
    // Asks the running work to stop; nothing when none runs. Once per work.
    void Cancel();
    // The current (or last) work was asked to stop.
    bool Cancelled() const { return cancel_.load(); }
    // Blocks until the work has returned, then shows what it posted and emits Finished; nothing
    // when none runs. For a window that closes: Cancel first.
    void Wait();
    // From the work's thread (or the GUI's): f runs on the GUI thread, after what was posted
    // before. Dropped when the task goes before it ran.
    void Post(std::function<void()> f);
    // What escaped the last work, null when it returned normally.
    std::exception_ptr Failure() const { return failure_; }
    // The task whose work runs on the calling thread; null on other threads.
    static TBackgroundTask* Current();

signals:
    // On the GUI thread, once per Start, after everything the work posted. A handler may
    // let the task go.
    void Finished();

private:
    struct TEntry {
        std::function<void()> Run;
        bool Log = false;  // still run when the task goes
    };
    class TLogRelay;

    void Enqueue(TEntry entry);
    void Drain();
    void RunWork(std::function<void()> work);
    void Finish();
    void Join();

    std::unique_ptr<QThread> thread_;
    std::function<void()> stop_;
    std::atomic<bool> cancel_{false};
    std::exception_ptr failure_;
    std::mutex lock_;
    std::deque<TEntry> queue_;   // guarded by lock_
    bool drainPosted_ = false;  // guarded by lock_
    bool stopped_ = false;      // Cancel ran the stop hook
};

}  // namespace qm
