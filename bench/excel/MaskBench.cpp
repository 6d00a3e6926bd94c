// Renders 1M numbers through each of four number formats, with the mask that
// the style sheet keeps parsed per format, and counts the allocations made.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/AllocationCount.h"
#include "excel/model/XLSMask.h"
#include "excel/model/XssDataStyleSheet.h"

using namespace qm;

namespace {

// Measures what it costs to turn a double into text with an already parsed number format, in time
// and in allocations per value. Values builds one shared list on first use, and BM_Mask formats
// the whole list in every iteration, asking the format object for its mask again at each number.
// The mask request is therefore part of the measured cost.
constexpr int kValues = 1000000;

// Amounts, ratios and date-times, as a sheet of business data holds them.
const std::vector<double>& Values() {
    static const std::vector<double> values = [] {
        // The fixed seed repeats the same numbers in every run, and the static list gives all four
        // formats identical input.
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> amount(-1e6, 1e6), serial(36526, 47482);
        std::vector<double> v;
        v.reserve(kValues);
        for (int i = 0; i < kValues; ++i) {
            switch (i % 4) {
                case 0: v.push_back(amount(rng)); break;
                // The cast cuts toward zero, so -12.349 becomes -1234 and then -12.34.
                case 1: v.push_back(static_cast<double>(static_cast<long long>(amount(rng) * 100)) / 100); break;
                case 2: v.push_back(serial(rng)); break;
                default: v.push_back(std::uniform_real_distribution<double>(0, 1)(rng)); break;
            }
        }
        return v;
    }();
    return values;
}

void BM_Mask(benchmark::State& state, const char* format) {
    TXssDataStyleSheet styles;
    TXssNumberFormat* numFmt = styles.NumFmts.SetFormat(format, 164);
    const TFormatSettings settings;
    // Fetched before the allocation counter is read; otherwise the first benchmark to run would be
    // charged for building the list.
    const std::vector<double>& values = Values();
    std::size_t chars = 0;
    numFmt->GetMask(settings).FormatNumber(1234.5);  // warm the reused buffers
    const std::int64_t before = bench::AllocationCount();
    for (auto _ : state) {
        for (const double v : values) chars += numFmt->GetMask(settings).FormatNumber(v).size();
    }
    const std::int64_t allocations = bench::AllocationCount() - before;
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * kValues);
    state.counters["allocs_per_value"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kValues);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Mask, thousands, "#,##0.00")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mask, percent, "0.00%")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mask, datetime, "yyyy-mm-dd hh:mm:ss")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mask, fraction, "# ?/?")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
