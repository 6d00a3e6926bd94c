// Stores a sheet of 250k, 500k and 1M rows of 8 styled cells in row order
// (four numbers of mixed storage codes, three texts drawn from 50,000 distinct
// ones, one date), iterates it, and adds 1M distinct texts to a string table, also with the
// sizes in turns, beside the same texts appended without the index and the index's bare
// memory traffic.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSCellMMU.h"
#include "excel/model/XssDataSST.h"

using namespace qm;

namespace {

constexpr int kColumns = 8;

// This thread's CPU time: on a shared machine wall time counts the waits for a core too.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 50000; ++i) t.push_back("Customer " + std::to_string(i * 7919 % 1000003));
        return t;
    }();
    return texts;
}

struct Workbook {
    Workbook() {
        for (int i = 0; i < kColumns; ++i) styles.SetXFDefaults(*styles.XFs.Add());
    }
    TXssDataStyleSheet styles;
    TXssDataSST sst{styles};
    TXLSCellMMU cells{0, sst, styles};
};

void Fill(Workbook& w, int32_t rows) {
    const std::vector<std::string>& texts = Texts();
    std::uint32_t seed = 12345;
    for (int32_t r = 0; r < rows; ++r) {
        seed = seed * 1664525u + 1013904223u;
        w.cells.AddFloat(0, r, 1, r % 100);                                  // int8
        w.cells.AddFloat(1, r, 2, 100000 + r);                               // int32
        w.cells.AddFloat(2, r, 3, static_cast<double>(seed % 10000000) / 100);  // cents
        w.cells.AddFloat(3, r, 4, r * 0.1 + 1.0 / 3);                        // double
        w.cells.AddFloat(4, r, 5, 43831 + r % 3650);                         // date
        w.cells.AddString(5, r, 6, texts[seed % 50000]);
        w.cells.AddString(6, r, 7, texts[(seed >> 8) % 50000]);
        w.cells.AddString(7, r, 8, texts[r % 50000]);
    }
}

void BM_Store(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    Texts();
    double bytesPerCell = 0, bytesPerNumber = 0, cpu = 0;
    for (auto _ : state) {
        Workbook w;
        const double cpuStart = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        Fill(w, rows);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += ThreadCpuSeconds() - cpuStart;
        bytesPerCell = static_cast<double>(w.cells.MemorySize()) / (static_cast<double>(rows) * kColumns);
        // The same rows without their texts: what a number costs.
        Workbook n;
        for (int32_t r = 0; r < rows; ++r) {
            n.cells.AddFloat(0, r, 1, r % 100);
            n.cells.AddFloat(1, r, 2, 100000 + r);
            n.cells.AddFloat(2, r, 3, static_cast<double>(r % 10000000) / 100);
            n.cells.AddFloat(3, r, 4, r * 0.1 + 1.0 / 3);
            n.cells.AddFloat(4, r, 5, 43831 + r % 3650);
        }
        bytesPerNumber = static_cast<double>(n.cells.MemorySize()) / (static_cast<double>(rows) * 5);
    }
    const double cells = static_cast<double>(rows) * kColumns;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells));
    state.counters["ns_per_cell"] =
        benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cpu_ns_per_cell"] = cpu * 1e9 / (cells * static_cast<double>(state.iterations()));
    state.counters["cpu_cells_per_s"] = cells * static_cast<double>(state.iterations()) / cpu;
    state.counters["bytes_per_cell"] = bytesPerCell;
    state.counters["bytes_per_numeric_cell"] = bytesPerNumber;
}

void BM_Iterate(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    Workbook w;
    Fill(w, rows);
    double sum = 0;
    std::int64_t seen = 0;
    for (auto _ : state) {
        if (!w.cells.BeginIterate(0)) break;
        while (w.cells.IterateNext()) {
            const TXLSCellItem& item = w.cells.IterItem();
            if (TXLSCellMMU::CellType(item.Type) == xctString) {
                sum += TXLSCellMMU::GetStringIndex(item);
            } else {
                sum += TXLSCellMMU::GetFloat(item);
            }
            ++seen;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(seen);
    state.counters["ns_per_cell"] =
        benchmark::Counter(static_cast<double>(seen) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Minor page faults of this thread so far: first touches of fresh memory.
long ThreadFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// Huge pages backing this process's anonymous memory now, in MiB.
double AnonHugeMiB() {
    std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f) return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "AnonHugePages: %lf kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib / 1024;
}

// n distinct texts back to back in one buffer, read in order: the loop should pay for the
// table's memory, not for a million scattered source strings.
struct TDistinctTexts {
    explicit TDistinctTexts(int32_t n) {
        std::vector<std::size_t> ends;
        ends.reserve(static_cast<std::size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            Bytes += "Text number " + std::to_string(i) + " of the unload";
            ends.push_back(Bytes.size());
        }
        Texts.reserve(ends.size());
        std::size_t start = 0;
        for (std::size_t end : ends) {
            Texts.emplace_back(Bytes.data() + start, end - start);
            start = end;
        }
    }
    TDistinctTexts(const TDistinctTexts&) = delete;
    TDistinctTexts& operator=(const TDistinctTexts&) = delete;
    std::string Bytes;
    std::vector<std::string_view> Texts;
};

void BM_AddDistinctTexts(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const TDistinctTexts distinct(n);
    const std::vector<std::string_view>& texts = distinct.Texts;
    // Every size first fills one table untimed: else the first size pays the process's first
    // touch of the memory that later sizes find kept, and each larger size the part it adds.
    {
        TXssDataStyleSheet styles;
        TXssDataSST sst(styles);
        for (std::string_view t : texts) benchmark::DoNotOptimize(sst.AddString(t));
    }
    std::vector<double> cpuPerText;
    long faults = 0;
    double hugeMiB = 0;
    for (auto _ : state) {
        TXssDataStyleSheet styles;
        TXssDataSST sst(styles);
        const double cpuStart = ThreadCpuSeconds();
        const long faultsStart = ThreadFaults();
        const auto start = std::chrono::steady_clock::now();
        for (std::string_view t : texts) benchmark::DoNotOptimize(sst.AddString(t));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpuPerText.push_back((ThreadCpuSeconds() - cpuStart) * 1e9 / n);
        faults += ThreadFaults() - faultsStart;
        state.PauseTiming();
        hugeMiB = AnonHugeMiB();  // while the table lives
        state.ResumeTiming();
    }
    std::sort(cpuPerText.begin(), cpuPerText.end());
    const double added = static_cast<double>(n) * static_cast<double>(state.iterations());
    state.counters["cpu_ns_per_text"] = cpuPerText[cpuPerText.size() / 2];  // median
    state.counters["cpu_ns_min"] = cpuPerText.front();
    state.counters["cpu_ns_max"] = cpuPerText.back();
    state.counters["faults_per_1k_texts"] = static_cast<double>(faults) * 1000 / added;
    state.counters["anon_huge_mib"] = hugeMiB;
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns_per_text"] =
        benchmark::Counter(n * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The sizes of BM_AddDistinctTexts in turns, each round all three in a rotating order: a
// shared machine's speed drifts over seconds, and sizes timed seconds apart compare that
// drift as much as the table. The ratio of 1M to 250k is taken within each round. `fill(texts, n)`
// handles the first n texts and gives its nanoseconds per text.
template <typename Fill>
void InTurns(benchmark::State& state, Fill fill) {
    constexpr int32_t kSizes[] = {250000, 500000, 1000000};
    constexpr int kRounds = 15;
    const TDistinctTexts distinct(kSizes[2]);
    for (int32_t n : kSizes) fill(distinct.Texts, n);  // untimed: the memory every size finds kept
    std::vector<double> perText[3], ratios;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double ns[3];
            for (int k = 0; k < 3; ++k) {
                const int size = (round + k) % 3;
                ns[size] = fill(distinct.Texts, kSizes[size]);
            }
            for (int size = 0; size < 3; ++size) perText[size].push_back(ns[size]);
            ratios.push_back(ns[2] / ns[0]);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ns_per_text_250k"] = median(perText[0]);
    state.counters["ns_per_text_500k"] = median(perText[1]);
    state.counters["ns_per_text_1M"] = median(perText[2]);
    state.counters["ratio_1M_to_250k"] = median(ratios);
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_low"] = ratios[ratios.size() / 4];
    state.counters["ratio_high"] = ratios[ratios.size() * 3 / 4];
}

double NsPerText(std::chrono::steady_clock::time_point start, int32_t n) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
}

void BM_DistinctTextsInTurns(benchmark::State& state) {
    InTurns(state, [](const std::vector<std::string_view>& texts, int32_t n) {
        TXssDataStyleSheet styles;
        TXssDataSST sst(styles);
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(sst.AddString(texts[static_cast<std::size_t>(i)]));
        return NsPerText(start, n);
    });
}

// The same entries appended without the index: what the table costs apart from it.
void BM_AppendedTextsInTurns(benchmark::State& state) {
    InTurns(state, [](const std::vector<std::string_view>& texts, int32_t n) {
        TXssDataStyleSheet styles;
        TXssDataSST sst(styles);
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < n; ++i) {
            benchmark::DoNotOptimize(sst.AppendString(texts[static_cast<std::size_t>(i)]));
        }
        return NsPerText(start, n);
    });
}

// The index's own memory traffic and nothing else: per text, one random group of tag bytes read
// and one set, and one random 8-byte slot written 32 texts later into a line asked for at once, in
// tables of the size the string table ends with (half full). This is how much the two random lines
// alone cost more at 1M than at 250k on this machine.
void BM_IndexLinesInTurns(benchmark::State& state) {
    std::vector<std::uint8_t> tags;
    std::vector<std::uint64_t> slots;
    InTurns(state, [&](const std::vector<std::string_view>& texts, int32_t n) {
        std::size_t size = 1024;
        while (size * 3 / 4 < static_cast<std::size_t>(n)) size *= 2;
        tags.assign(size + 8, 0);
        slots.assign(size, 0);
        const std::size_t mask = size - 1;
        std::uint32_t deferred[32];
        std::uint32_t count = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < n; ++i) {
            const std::uint64_t hash = std::hash<std::string_view>{}(texts[static_cast<std::size_t>(i)]);
            const std::size_t home = hash & mask;
            __builtin_prefetch(&slots[home], 1);
            std::uint64_t group;
            std::memcpy(&group, &tags[home], 8);
            const std::uint64_t empty = (group - 0x0101010101010101ull) & ~group & 0x8080808080808080ull;
            const std::size_t at = empty ? home + static_cast<std::size_t>(__builtin_ctzll(empty)) / 8 : home;
            tags[at] = static_cast<std::uint8_t>(hash >> 56) | 1;
            deferred[count++] = static_cast<std::uint32_t>(at & mask);
            if (count == 32) {
                for (std::uint32_t k : deferred) slots[k] = hash;
                count = 0;
            }
        }
        benchmark::DoNotOptimize(slots.data());
        return NsPerText(start, n);
    });
}

}  // namespace

// The same number of runs at every size, so that each pays its first run's fresh memory alike.
BENCHMARK(BM_Store)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iterate)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Seven runs a size after the warm-up: the median and the spread come from those.
BENCHMARK(BM_AddDistinctTexts)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DistinctTextsInTurns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendedTextsInTurns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLinesInTurns)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
