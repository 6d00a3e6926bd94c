// The record loop of 10M rows of 8 columns driving the convert page as a run
// from the window does: the loop on a background task, its events handed to the
// page's progress sink (bar, labels and memo on an offscreen page) on the GUI
// thread through the queued outputer; against the log sink of command-line runs
// on the calling thread, in the same run. Goal: the worker road at no more than
// 1.05 times the log sink's time, and its peak resident memory within 5 MiB of
// the log sink's (what the queue holds while the window catches up counts).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "BenchQt.h"
#include "RecordLoopFixture.h"
#include "session/ULogConvertOutputer.h"
#include "session/ui/UBackgroundTask.h"
#include "session/ui/UConvertExecuteUIPackage.h"
#include "session/ui/UOutputDlg.h"
#include "session/ui/UProgressConvertOutputer.h"
#include "session/ui/UQueuedOutputers.h"

namespace {

using namespace qm;
using namespace qm::bench;

// Milliseconds the GUI thread spent drawing progress: the page's share of a
// run, less exposed to a busy machine than the run's total time.
double WindowMs = 0;

struct TWindowTimer {
    TWindowTimer() : start(TProgressMonitor::TickCount()) {}
    ~TWindowTimer() { WindowMs += TProgressMonitor::TickCount() - start; }
    double start;
};

class TTimedProgressOutputer : public TProgressConvertOutputer {
public:
    void HandleProgress(TConvertStatus* status) override {
        TWindowTimer timer;
        TProgressConvertOutputer::HandleProgress(status);
    }
};

// One item of rows from memory to the null writer, its status reported to outputer; with a
// task, the loop runs on it while the GUI thread shows what it posts, until it has finished.
void RunLoop(benchmark::State& state, TConvertOutputer& outputer, TBackgroundTask* task = nullptr) {
    const auto rows = state.range(0);
    TLoopItem loop(rows);
    WindowMs = 0;
    outputer.SetStatus(&loop.Converter.Status);
    outputer.Attach(&loop.Converter.Status);
    ResetPeakRss();
    const double before = RssMiB();
    for (auto _ : state) {
        if (!task) {
            outputer.Reset();
            loop.Converter.Execute();
        } else {
            QEventLoop events;
            QObject::connect(task, &TBackgroundTask::Finished, &events, &QEventLoop::quit);
            task->Start([&] {
                outputer.Reset();
                loop.Converter.Execute();
            });
            events.exec();
            if (task->Failure()) state.SkipWithError("the run failed");
        }
        benchmark::DoNotOptimize(loop.Writer->Bytes);
    }
    state.counters["peak_rss_mib"] = PeakRssMiB();
    state.counters["rss_growth_mib"] = PeakRssMiB() - before;
    state.counters["window_ms_per_run"] = WindowMs / static_cast<double>(state.iterations());
    if (loop.Converter.Status.Converted != rows) state.SkipWithError("not every row was converted");
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(state.iterations() * rows * static_cast<std::int64_t>(kColumns)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The window exists for both sinks, so both start from the same resident size.
struct TPage {
    TPage() {
        page.show();
        package.BindControls(&page);
        QCoreApplication::processEvents();
    }
    TOutputDlg page;
    TConvertExecuteUIPackage package;
};

TPage& Page() {
    OffscreenApp();
    static TPage page;
    return page;
}

void BM_LogOutputer(benchmark::State& state) {
    Page();
    TLogConvertOutputer outputer;
    RunLoop(state, outputer);
}

// As the convert page's run: the page's sink behind the queued outputer, the log's lines
// written on the worker by a sink without controls (no log file here, as for the log sink).
void BM_ProgressOutputerOnWorker(benchmark::State& state) {
    const TOutputUIPackage& output = *Page().package.OutputPackage;
    TTimedProgressOutputer page;
    page.SetControls(output.ConvertBar, output.MessageLabel, output.NotifyLabel, output.PercentLabel,
                     output.OutputMemo);
    TProgressConvertOutputer logLines;
    TBackgroundTask task;
    TQueuedConvertOutputer queued(task, page, logLines);
    RunLoop(state, queued, &task);
}

}  // namespace

// The log sink first, then the page, alternating, so both see the same machine.
BENCHMARK(BM_LogOutputer)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ProgressOutputerOnWorker)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LogOutputer)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ProgressOutputerOnWorker)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
