// The record loop itself: 10M rows of 8 columns from an in-memory reader to a
// writer that keeps nothing, one item on one core. Goal: under 100 ns per value.
#include <benchmark/benchmark.h>

#include "RecordLoopFixture.h"

namespace {

using namespace qm;
using namespace qm::bench;

void BM_RecordLoop(benchmark::State& state) {
    const auto rows = state.range(0);
    TLoopItem loop(rows);
    for (auto _ : state) {
        loop.Converter.Execute();
        benchmark::DoNotOptimize(loop.Writer->Bytes);
    }
    if (loop.Converter.Status.Converted != rows) state.SkipWithError("not every row was converted");
    state.SetItemsProcessed(state.iterations() * rows * static_cast<std::int64_t>(kColumns));
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(state.iterations() * rows * static_cast<std::int64_t>(kColumns)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_RecordLoop)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
