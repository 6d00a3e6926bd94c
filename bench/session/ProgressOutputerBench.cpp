// The record loop of 10M rows of 8 columns driving the convert page through
// its progress sink (bar, labels and memo on an offscreen page, the window's
// events let through every 100 ms), against the log sink of command-line runs,
// in the same run. Goal: the page at no more than 1.05 times the log sink's
// time, and its peak resident memory within 5 MiB of the log sink's.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include "BenchQt.h"
#include "RecordLoopFixture.h"
#include "session/ULogConvertOutputer.h"
#include "session/ui/UConvertExecuteUIPackage.h"
#include "session/ui/UOutputDlg.h"
#include "session/ui/UProgressConvertOutputer.h"

namespace {

using namespace qm;
using namespace qm::bench;

// Milliseconds spent drawing progress and letting the window handle its
// events: the page's whole share of a run, less exposed to a busy machine
// than the run's total time.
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

// One item of rows from memory to the null writer, its status reported to outputer.
void RunLoop(benchmark::State& state, TConvertOutputer& outputer, bool pumpWindow) {
    const auto rows = state.range(0);
    TLoopItem loop(rows);
    if (pumpWindow)
        loop.Converter.SetProcessMessages([] {
            TWindowTimer timer;
            QCoreApplication::processEvents();
        });
    WindowMs = 0;
    outputer.SetStatus(&loop.Converter.Status);
    outputer.Attach(&loop.Converter.Status);
    ResetPeakRss();
    const double before = RssMiB();
    for (auto _ : state) {
        outputer.Reset();
        loop.Converter.Execute();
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
    RunLoop(state, outputer, false);
}

void BM_ProgressOutputerOnPage(benchmark::State& state) {
    const TOutputUIPackage& output = *Page().package.OutputPackage;
    TTimedProgressOutputer outputer;
    outputer.SetControls(output.ConvertBar, output.MessageLabel, output.NotifyLabel, output.PercentLabel,
                         output.OutputMemo);
    RunLoop(state, outputer, true);
}

}  // namespace

// The log sink first, then the page, alternating, so both see the same machine.
BENCHMARK(BM_LogOutputer)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ProgressOutputerOnPage)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LogOutputer)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ProgressOutputerOnPage)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
