// The record loop of 10M rows of 8 columns driving the convert page through
// its progress sink (bar, labels and memo on an offscreen page, the window's
// events let through every 100 ms), against the log sink of command-line runs,
// in the same run. Goal: the page at no more than 1.05 times the log sink's
// time, and its peak resident memory within 5 MiB of the log sink's.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdint>
#include <memory>
#include <string>

#include "BenchQt.h"
#include "session/ULogConvertOutputer.h"
#include "session/UConvertItem.h"
#include "session/UGridDataConverter.h"
#include "session/ui/UConvertExecuteUIPackage.h"
#include "session/ui/UOutputDlg.h"
#include "session/ui/UProgressConvertOutputer.h"
#include "tests/session/SessionTestUtil.h"

namespace {

using namespace qm;
using namespace qm::test;

constexpr std::size_t kColumns = 8;

std::string Numbered(const char* prefix, long n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// Keeps only a checksum of the values.
class TNullWriter : public TDataWriter {
public:
    TNullWriter() {
        for (std::size_t i = 0; i < kColumns; ++i) names_.Add(Numbered("C", static_cast<long>(i)));
    }
    const TStringList& GetFieldNames() override { return names_; }
    void SetValue(int, std::string_view value) override { Bytes += value.size(); }
    bool NeedInitBySourceTableStruct() override { return false; }
    std::uint64_t Bytes = 0;

private:
    TStringList names_;
};

std::vector<std::vector<std::string>> RowPool() {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 1024; ++r)
        rows.push_back({std::to_string(100000 + r), Numbered("NAME_", r), std::to_string(r * 37 % 1000) + ".25",
                        Numbered("2024-01-", 10 + r % 20), "A", Numbered("Customer address line ", r),
                        std::to_string(r % 7), "note"});
    return rows;
}

// One item of rows from memory to the null writer, its status reported to outputer.
void RunLoop(benchmark::State& state, TConvertOutputer& outputer, bool pumpWindow) {
    const auto rows = state.range(0);
    TMemorySourceOptions source;
    for (std::size_t i = 0; i < kColumns; ++i) source.Names.push_back(Numbered("C", static_cast<long>(i)));
    source.Rows = RowPool();
    source.RowTotal = rows;
    TNullWriter* writer = nullptr;
    TMemoryDestOptions dest([&] {
        auto w = std::make_unique<TNullWriter>();
        writer = w.get();
        return w;
    });
    TConvertTypeOptions types;
    TConvertRowsSelectOptions rowsSelect;
    TConvertMiscOptions misc;
    TConvertItem item;
    item.ConvertTypeOptions = &types;
    item.SourceOptions = &source;
    item.DestOptions = &dest;
    item.RowsSelectOptions = &rowsSelect;
    item.MiscOptions = &misc;
    TGridDataConverter converter;
    converter.ConvertItem = &item;
    if (pumpWindow) converter.SetProcessMessages([] { QCoreApplication::processEvents(); });
    outputer.SetStatus(&converter.Status);
    outputer.Attach(&converter.Status);
    bench::ResetPeakRss();
    const double before = bench::RssMiB();
    for (auto _ : state) {
        outputer.Reset();
        converter.Execute();
        benchmark::DoNotOptimize(writer->Bytes);
    }
    state.counters["peak_rss_mib"] = bench::PeakRssMiB();
    state.counters["rss_growth_mib"] = bench::PeakRssMiB() - before;
    if (converter.Status.Converted != rows) state.SkipWithError("not every row was converted");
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
    bench::OffscreenApp();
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
    TProgressConvertOutputer outputer;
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
