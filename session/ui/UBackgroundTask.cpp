#include "session/ui/UBackgroundTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "foundation/UCancel.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULogger.h"

namespace qm {

namespace {

thread_local TBackgroundTask* currentTask = nullptr;

// What the GUI thread runs of the queue before it lets other events in.
constexpr auto kSlice = std::chrono::milliseconds(8);

// Threads whose work has been shown to its end, kept until they have exited: the last steps of a
// thread (its teardown) may wait for a CPU, and the window does not wait for them. GUI thread only.
std::vector<std::unique_ptr<QThread>>& EndingThreads() {
    static std::vector<std::unique_ptr<QThread>> threads;
    return threads;
}

void ReapEndedThreads() {
    std::erase_if(EndingThreads(),
                  [](const std::unique_ptr<QThread>& thread) { return thread->wait(QDeadlineTimer(0)); });
}

}  // namespace

// Logs the work's messages on the GUI thread, in order with what it posts.
class TBackgroundTask::TLogRelay : public TLogSink {
public:
    explicit TLogRelay(TBackgroundTask& task) : task_(task) {}
    void Take(TLogger& logger, int level, std::string_view message) override {
        task_.Enqueue({[&logger, level, text = std::string(message)] { logger.Log(level, text); }, true});
    }

private:
    TBackgroundTask& task_;
};

TBackgroundTask::TBackgroundTask(QObject* parent) : QObject(parent) {}

TBackgroundTask::~TBackgroundTask() {
    Cancel();
    Join();
    // Nothing more reaches the window; the log lines still reach the log.
    std::deque<TEntry> left;
    {
        const std::lock_guard guard(lock_);
        left.swap(queue_);
    }
    for (TEntry& entry : left)
        if (entry.Log) entry.Run();
}

TBackgroundTask* TBackgroundTask::Current() { return currentTask; }

bool TBackgroundTask::Start(std::function<void()> work, std::function<void()> stop) {
    if (thread_) return false;
    cancel_ = false;
    stopped_ = false;
    failure_ = nullptr;
    stop_ = std::move(stop);
    thread_.reset(
        QThread::create([this, work = std::move(work)]() mutable { RunWork(std::exchange(work, nullptr)); }));
    thread_->setObjectName(QStringLiteral("qm-work"));
    if (const QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(thread_.get(), &QThread::finished, app, &ReapEndedThreads, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void TBackgroundTask::RunWork(std::function<void()> work) {
    currentTask = this;
    std::exception_ptr failure;
    {
        const UCancel::TScope cancel(&cancel_);
        TLogRelay relay(*this);
        TLogger::SetThreadSink(&relay);
        const TExceptionStat::TReportHandler report = [this](const std::string& message) {
            Enqueue({[message] { TExceptionStat::ReportIfErrors(message); }});
        };
        TExceptionStat::SetThreadReporter(&report);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // What the work holds goes here, before Finished: a large run's objects are freed off
        // the window's thread, and a handler of Finished finds them gone.
        work = nullptr;
        TExceptionStat::SetThreadReporter(nullptr);
        TLogger::SetThreadSink(nullptr);
    }
    currentTask = nullptr;
    // The last use of the task on this thread: a handler of Finished may let it go.
    Enqueue({[this, failure] {
        failure_ = failure;
        Finish();
    }});
}

void TBackgroundTask::Cancel() {
    if (!thread_ || stopped_) return;
    cancel_ = true;
    stopped_ = true;
    if (stop_) stop_();
}

void TBackgroundTask::Post(std::function<void()> f) { Enqueue({std::move(f)}); }

void TBackgroundTask::Enqueue(TEntry entry) {
    {
        const std::lock_guard guard(lock_);
        queue_.push_back(std::move(entry));
        if (drainPosted_) return;
        drainPosted_ = true;
    }
    QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
}

void TBackgroundTask::Drain() {
    const auto deadline = std::chrono::steady_clock::now() + kSlice;
    for (;;) {
        TEntry entry;
        {
            const std::lock_guard guard(lock_);
            if (queue_.empty()) {
                drainPosted_ = false;
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                // The rest after the window's other events.
                QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
                return;
            }
            entry = std::move(queue_.front());
            queue_.pop_front();
        }
        // What runs may let the task go (a window closed in a handler of Finished).
        const QPointer<TBackgroundTask> self(this);
        entry.Run();
        if (!self) return;
    }
}

void TBackgroundTask::Finish() {
    // The work's thread has only its teardown left: it ends without the window waiting for it.
    EndingThreads().push_back(std::move(thread_));
    ReapEndedThreads();
    stop_ = nullptr;
    emit Finished();
}

void TBackgroundTask::Join() {
    if (!thread_) return;
    thread_->wait();
    thread_.reset();
}

void TBackgroundTask::Wait() {
    if (!thread_) return;
    thread_->wait();
    // Its last entry finishes it.
    while (thread_) {
        TEntry entry;
        {
            const std::lock_guard guard(lock_);
            if (queue_.empty()) break;
            entry = std::move(queue_.front());
            queue_.pop_front();
        }
        const QPointer<TBackgroundTask> self(this);
        entry.Run();
        if (!self) return;
    }
}

}  // namespace qm
