// Detecting and normalising date texts of many forms, one value at a time, as
// a load with "detect per record" does. Goal: 2M values/s or more on one core.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "database/UOracleDateFormatParser.h"
#include "database/USqliteDateFormatParser.h"
#include "foundation/UDateFormatDetector.h"
#include "foundation/UDateTime.h"

namespace {

using namespace qm;

// One million texts in the forms source files carry, from random date-times.
const std::vector<std::string>& MixedDates() {
    // Built once and shared by all the benchmarks here, so they work on identical texts.
    static const std::vector<std::string> values = [] {
        // The mix includes forms that clash: 03/04/2020 fits both month first and day first, and
        // "hh:nn:ss" carries no date at all.
        const char* patterns[] = {
            "yyyy-mm-dd",
            "yyyy-mm-dd hh:nn:ss",
            "mm/dd/yyyy",
            "dd/mm/yyyy",
            "dd.mm.yyyy",
            "yyyymmdd",
            "dd mmm yyyy",
            "mmm dd, yyyy",
            "yyyy-mm-dd'T'hh:nn:ss.zzz'Z'",
            "mm/dd/yyyy hh:nn:ss AM/PM",
            "yyyy/mm/dd hh:nn",
            "hh:nn:ss",
            "ddd, dd mmm yyyy hh:nn:ss '+0200'",
            "yyyy-mm-dd hh:nn:ss.zzz",
            "dd-mmm-yy",
        };
        // The fixed seed makes the mix repeatable from run to run.
        std::mt19937 random(42);
        std::uniform_real_distribution<double> days(36526, 47482);  // 2000 to 2029
        std::vector<std::string> out;
        out.reserve(1'000'000);
        const std::size_t forms = std::size(patterns);
        while (out.size() < 1'000'000) {
            const TDateTime v = days(random);
            // With 15 patterns this draws 0 to 17: 0 to 14 choose a pattern, 15 a whole serial
            // number, 16 a serial with a half day and 17 a text that is no date, each about
            // equally often.
            const std::size_t pick = random() % (forms + 3);
            if (pick < forms)
                out.push_back(FormatDateTime(patterns[pick], v));
            else if (pick == forms)
                out.push_back(std::to_string(static_cast<int>(v)));  // spreadsheet serial
            else if (pick == forms + 1)
                out.push_back(std::to_string(static_cast<int>(v)) + ".5");
            else
                out.push_back(random() % 2 ? "N/A" : "not a date");
        }
        return out;
    }();
    return values;
}

void BM_Detect(benchmark::State& state) {
    // Fetched before the timed loop, which keeps generating the texts out of the result.
    const auto& values = MixedDates();
    TDateFormatDetector detector;
    // One iteration goes through the whole million, so the time shown is per million values.
    // DoNotOptimize keeps the compiler from dropping calls whose results go unused.
    for (auto _ : state)
        for (const std::string& v : values) benchmark::DoNotOptimize(detector.DetectIndex(v));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// The same loop for any parser with a matching NormalizeValue, so the figures of two database
// dialects can be compared directly. One parser object serves all iterations, and its construction
// is not timed.
template <class TParser>
void BM_DetectAndNormalize(benchmark::State& state) {
    const auto& values = MixedDates();
    TParser parser;
    for (auto _ : state)
        for (const std::string& v : values)
            benchmark::DoNotOptimize(parser.NormalizeValue(v, "detect per record"));
    // Counts single texts rather than passes, so the reported rate can be held against the goal in
    // values per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

}  // namespace

// No iteration count is fixed, so the library repeats the pass until the timing is long enough.
BENCHMARK(BM_Detect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectAndNormalize<TOracleDateFormatParser>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectAndNormalize<TSqliteDateFormatParser>)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
