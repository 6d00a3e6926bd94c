// Reads generated UTF-8 CSV files line by line through the block text reader
// and counts their lines: 100 MB and 1 GiB (above the in-memory limit), both
// streamed from the file with memory bounded by the blocks; counts the
// allocations made per line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "common/AllocationCount.h"
#include "foundation/UBlockTextReader.h"
#include "foundation/UTxtFileLineCounter.h"

using namespace qm;

namespace {

// Rows of about 100 bytes; every seventh holds characters beyond ASCII.
std::string Generate(std::uint64_t bytes) {
    // The name carries the size asked for, so the two sizes get separate files, and a later run
    // finds the same path again.
    const auto path = std::filesystem::temp_directory_path() / ("qm_bench_" + std::to_string(bytes) + ".csv");
    // A file left by an earlier run is reused if it has at least the wanted size. A shorter one,
    // such as from an interrupted run, is truncated and written afresh.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) >= bytes) return path.string();
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    std::uint64_t written = 0;
    // Only flushed chunks count towards `written`, so the file ends on a whole chunk and a little
    // over the target: 100,000,000 bytes take 96 chunks of just over 1,048,576 bytes, about 100.7
    // MB.
    for (std::uint64_t i = 0; written < bytes; ++i) {
        const std::string n = std::to_string(i);
        chunk += n + ",\"Person " + n + "\",person" + n + "@example.com," + std::to_string(18 + i % 70) +
                 "," + std::to_string(i % 1000) + "." + std::to_string(i % 97) + "," +
                 (i % 7 ? "Springfield" : "K\xC3\xB6ln \xE2\x82\xAC") + ",2024-01-" +
                 std::to_string(10 + i % 18) + " 12:00:00\r\n";
        if (chunk.size() > 1048576) {
            out << chunk;
            written += chunk.size();
            chunk.clear();
        }
    }
    out << chunk;
    return path.string();
}

// The static makes the file on the first call only. The callers pass the name in as an argument,
// so generating it is over before the timed loop starts.
const std::string& File100MB() {
    static const std::string name = Generate(100000000);
    return name;
}

const std::string& File1GiB() {
    static const std::string name = Generate(1ULL << 30);
    return name;
}

double PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence 1024 for MiB. It is the highest value since the process
    // started and does not fall between benchmarks.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ReadLines(benchmark::State& state, const std::string& file) {
    std::int64_t lines = 0;
    std::uint64_t size = 0;
    std::int64_t allocations = 0;
    for (auto _ : state) {
        // Taken before the reader exists, so its construction and opening count too. Each pass
        // overwrites the figure, and the counter below shows the last one.
        const std::int64_t before = bench::AllocationCount();
        TBlockTextReader reader;
        reader.Open(file);
        reader.SetEncoding("UTF-8");
        std::size_t chars = 0;
        while (reader.HasMore()) {
            reader.ReadLine();
            chars += reader.CurrentLine().size();
        }
        benchmark::DoNotOptimize(chars);
        lines = reader.LinesRead();
        size = reader.FileSize();
        allocations = bench::AllocationCount() - before;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["allocs_per_line"] = static_cast<double>(allocations) / static_cast<double>(lines);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void CountLines(benchmark::State& state, const std::string& file) {
    std::int64_t lines = 0;
    for (auto _ : state) benchmark::DoNotOptimize(lines = TTxtFileLineCounter::Count(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(file)) * state.iterations());
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_ReadLines100MB(benchmark::State& state) {
    ReadLines(state, File100MB());
}
void BM_CountLines100MB(benchmark::State& state) {
    CountLines(state, File100MB());
}
// Run first in a fresh process, so that its peak memory is its own.
void BM_ReadLines1GiBStreamed(benchmark::State& state) {
    ReadLines(state, File1GiB());
}
void BM_CountLines1GiB(benchmark::State& state) {
    CountLines(state, File1GiB());
}

}  // namespace

// Benchmarks run in the order they are registered, so this line must stay first: a peak reached by
// an earlier benchmark would show up in its `peak_rss_MiB`.
BENCHMARK(BM_ReadLines1GiBStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountLines1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadLines100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLines100MB)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
