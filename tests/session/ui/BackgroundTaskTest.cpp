/*
 * Exercises TBackgroundTask, which runs work on a thread of its own and hands posted functions,
 * log lines and error reports to the GUI thread. The tests start a task, let the event loop turn
 * until it has finished or is gone, and then compare what the work left in their locals. Those
 * locals are captured by reference and shared by both threads: atomics carry what is read while
 * the work still runs, and plain variables are read once the task has ended. The fixture adds its
 * own appender to the global log for the length of one test.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "foundation/ULogAppender.h"
#include "session/ui/UBackgroundTask.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {
namespace {

// Keeps each line with whether it came on the GUI thread.
class TThreadLog : public TLogAppender {
public:
    // Both vectors grow together, so entry i of OnGui tells the thread on which entry i of Lines
    // arrived. The thread is compared inside the call because it cannot be told afterwards.
    void Append(const std::string& message) override {
        Lines.push_back(message);
        OnGui.push_back(QThread::currentThread() == qApp->thread());
    }
    std::vector<std::string> Lines;
    std::vector<bool> OnGui;
};

class BackgroundTaskTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        // With this level the debug lines that the tests compare reach Append.
        Log.Level = 0;
        // The global log is given the address of a member, so TearDown must take it out before the
        // fixture is destroyed.
        TLog::Global().AddAppender(&Log);
    }
    void TearDown() override {
        TLog::Global().RemoveAppender(&Log);
        TUiTest::TearDown();
    }
    // Runs until the task has finished: its handlers of Finished have run.
    static bool Finishes(TBackgroundTask& task) {
        return WaitUntil([&] { return !task.Running(); });
    }
    // Work that waits, without sleeping, until its task is asked to stop.
    static void UntilCancelled() {
        while (!UCancel::Requested()) std::this_thread::yield();
    }

    TThreadLog Log;
};

TEST_F(BackgroundTaskTest, PostsRunInOrderOnTheGuiThreadAndFinishedComesLast) {
    TBackgroundTask task;
    std::vector<int> shown;
    bool onGui = true, finishedLast = false;
    // Finished must find all 5000 entries in shown; a handler that ran before the last post would
    // leave the flag false.
    QObject::connect(&task, &TBackgroundTask::Finished, [&] { finishedLast = shown.size() == 5000; });
    ASSERT_TRUE(task.Start([&] {
        // Current names the task only from within its work; the GUI thread gets nullptr, as
        // checked further down.
        EXPECT_EQ(TBackgroundTask::Current(), &task);
        EXPECT_NE(QThread::currentThread(), qApp->thread());
        for (int i = 0; i < 5000; ++i)
            task.Post([&, i] {
                // Folded with the earlier value, so a single post on a wrong thread leaves it
                // false for good.
                onGui = onGui && QThread::currentThread() == qApp->thread();
                shown.push_back(i);
            });
    }));
    // The loop has not turned since Start, so Finished cannot have been delivered yet and the task
    // counts as running however quickly its thread was done.
    EXPECT_TRUE(task.Running());
    EXPECT_FALSE(task.Start([] {}));  // one piece of work at a time
    ASSERT_TRUE(Finishes(task));
    EXPECT_TRUE(finishedLast);
    EXPECT_TRUE(onGui);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(shown[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(task.Failure(), nullptr);
    EXPECT_EQ(TBackgroundTask::Current(), nullptr);

    // What escapes the work is kept for the handlers of Finished; the task serves again.
    std::string failure;
    // Failure holds an exception pointer, so it is thrown again inside RaisedText to get its
    // message. The first handler is still connected and runs too, which no longer matters because
    // finishedLast has been checked.
    QObject::connect(&task, &TBackgroundTask::Finished, [&] {
        if (task.Failure()) failure = RaisedText([&] { std::rethrow_exception(task.Failure()); });
    });
    ASSERT_TRUE(task.Start([] { throw Exception("the source broke off"); }));
    ASSERT_TRUE(Finishes(task));
    EXPECT_EQ(failure, "the source broke off");
}

TEST_F(BackgroundTaskTest, CancelReachesTheThreadsLoopsAndRunsTheStopHookOnce) {
    TBackgroundTask task;
    int stops = 0;
    std::atomic<bool> started{false};
    ASSERT_TRUE(task.Start(
        [&] {
            started = true;
            UntilCancelled();
            // The request is already there, so this throws; the exception escapes the work and
            // becomes the "Operation aborted" found in Failure.
            UCancel::Check();  // a long loop of the thread gives up here
        },
        [&] { ++stops; }));
    // Without this wait Cancel could come before the thread has entered the work, and the test
    // would not show that a running loop is reached.
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    EXPECT_FALSE(task.Cancelled());
    task.Cancel();
    task.Cancel();
    ASSERT_TRUE(Finishes(task));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(task.Cancelled());
    EXPECT_EQ(RaisedText([&] { std::rethrow_exception(task.Failure()); }), "Operation aborted");
    // A new work starts without the old request; a task that runs nothing ignores Cancel.
    task.Cancel();
    ASSERT_TRUE(task.Start([] { EXPECT_FALSE(UCancel::Requested()); }));
    ASSERT_TRUE(Finishes(task));
    // Still 1: neither the Cancel between the two works nor the second work, started without a
    // hook, calls the hook of the first.
    EXPECT_EQ(stops, 1);
}

TEST_F(BackgroundTaskTest, TheWorksLogAndReportReachTheGuiThreadInOrder) {
    TExceptionStat::Start();
    std::vector<std::string> reports;
    bool reportedAfterLog = false;
    // The flag needs the GUI thread and all three log lines in place, so a report that overtook
    // the log would leave it false.
    TExceptionStat::SetReportHandler([&](const std::string& message) {
        reports.push_back(message);
        reportedAfterLog = QThread::currentThread() == qApp->thread() && Log.Lines.size() == 3;
    });
    TBackgroundTask task;
    ASSERT_TRUE(task.Start([&] {
        TLog::Global().Debug("one");
        // Logged from a post, between two lines logged directly by the work. The expected order
        // one, two, three holds only if log lines and posts share one queue order.
        task.Post([&] { TLog::Global().Debug("two"); });
        TLog::Global().Error("three");
        TExceptionStat::ReportIfErrors("Convert Has Exception.");
    }));
    ASSERT_TRUE(Finishes(task));
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"[debug]\tone", "[debug]\ttwo", "[error]\tthree"}));
    EXPECT_EQ(Log.OnGui, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(reports, std::vector<std::string>{"Convert Has Exception."});
    EXPECT_TRUE(reportedAfterLog);
    EXPECT_FALSE(TExceptionStat::HasErrors());
    // The handler refers to locals of this test, so it must be unset before they go.
    TExceptionStat::SetReportHandler(nullptr);
    TExceptionStat::Stop();
}

TEST_F(BackgroundTaskTest, ATaskThatGoesStopsItsWorkWaitsAndShowsNothingMore) {
    auto task = std::make_unique<TBackgroundTask>();
    bool shown = false, finished = false;
    int stops = 0;
    std::atomic<bool> posted{false};
    QObject::connect(task.get(), &TBackgroundTask::Finished, [&] { finished = true; });
    // The work takes the plain pointer t, because the GUI thread resets the unique_ptr while the
    // work is still running.
    ASSERT_TRUE(task->Start(
        [&, t = task.get()] {
            t->Post([&] { shown = true; });
            TLog::Global().Debug("logged before the end");
            posted = true;
            UntilCancelled();
            TLog::Global().Debug("logged at the end");
        },
        [&] { ++stops; }));
    // Its work has posted; the window has not turned its loop since.
    while (!posted) std::this_thread::yield();
    // Destroying the task asks the work to stop, which ends UntilCancelled, and returns only after
    // the work's last line has been logged.
    task.reset();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(finished);
    // Posts and log lines part ways here: the queued post is dropped, yet both lines still reach
    // the appender.
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"[debug]\tlogged before the end", "[debug]\tlogged at the end"}));
    ProcessEvents();  // nothing is left queued for the freed task
    EXPECT_FALSE(shown);
}

TEST_F(BackgroundTaskTest, WaitShowsWhatWasPostedAndFinishes) {
    TBackgroundTask task;
    std::vector<int> shown;
    int finished = 0;
    QObject::connect(&task, &TBackgroundTask::Finished, [&] { ++finished; });
    ASSERT_TRUE(task.Start([&] {
        for (int i = 0; i < 3; ++i) task.Post([&, i] { shown.push_back(i); });
    }));
    // Runs the three posts and the handlers of Finished from within the call, without the test
    // turning the event loop.
    task.Wait();
    EXPECT_FALSE(task.Running());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(finished, 1);
    ProcessEvents();  // the queued turn finds nothing more
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(shown.size(), 3u);
    task.Wait();  // nothing runs: returns at once
}

TEST_F(BackgroundTaskTest, AHandlerOfFinishedMayLetTheTaskGo) {
    auto task = std::make_unique<TBackgroundTask>();
    // The handler frees the sender during its own signal, so the task must not touch its members
    // once Finished has been emitted.
    QObject::connect(task.get(), &TBackgroundTask::Finished, [&] { task.reset(); });
    ASSERT_TRUE(task->Start([] {}));
    ASSERT_TRUE(WaitUntil([&] { return task == nullptr; }));
}

TEST_F(BackgroundTaskTest, TheWindowDoesNotWaitForTheEndOfTheWorksThread) {
    // Work whose last acts come after its last post and are slow: what it holds is slow to go,
    // or its thread's own teardown is.
    static constexpr auto kSlow = std::chrono::milliseconds(600);
    struct TSlowToGo {
        std::atomic<bool>* Gone;
        ~TSlowToGo() {
            std::this_thread::sleep_for(kSlow);
            *Gone = true;
        }
    };
    // In the first round the slow part is an object held by the work, in the second a handler run
    // by the ending thread.
    for (const bool teardown : {false, true}) {
        SCOPED_TRACE(teardown ? "the thread's teardown" : "what the work holds");
        std::atomic<bool> gone{false};
        std::shared_ptr<TSlowToGo> held;
        if (!teardown) held.reset(new TSlowToGo{&gone});
        auto task = std::make_unique<TBackgroundTask>();
        bool shown = false, finishedLast = false, heldGoneFirst = false;
        QObject::connect(task.get(), &TBackgroundTask::Finished, [&] {
            finishedLast = shown;
            // What the work holds must be gone before Finished. The thread's teardown may come
            // later, so that round does not ask for it.
            heldGoneFirst = teardown || gone;
            task.reset();  // the handler lets the task go
        });
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer ticks;
        ticks.setInterval(10);
        // Keeps the longest gap between two ticks. A free loop gives about 10 ms; one blocked by
        // the slow part gives about 600, well above the limit of 300 checked below.
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticks.start();
        // Moved, not copied: a reference left in the test would keep the object alive past the end
        // of the work.
        ASSERT_TRUE(task->Start([&, t = task.get(), held = std::move(held)] {
            if (teardown)
                QObject::connect(QThread::currentThread(), &QThread::finished, [&] {
                    std::this_thread::sleep_for(kSlow);
                    gone = true;
                });
            t->Post([&] { shown = true; });
        }));
        // Waits for gone as well as for the task, since the slow part writes to a local of this
        // round and must be done before it goes.
        ASSERT_TRUE(WaitUntil([&] { return gone && !task; }));
        ticks.stop();
        EXPECT_TRUE(finishedLast);
        EXPECT_TRUE(heldGoneFirst);
        EXPECT_LT(longest, 300) << "the window waited for the work's thread";
    }
}

}  // namespace
}  // namespace qm::test
