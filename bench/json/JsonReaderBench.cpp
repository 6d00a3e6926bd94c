// Reads generated JSON Lines files of 1M and 2M records through the JSON row
// reader, as a load does: file checks and line count, layout detection, exact
// object count, then every column of every row. Each repetition starts cold
// (the file's time changes, so no cache serves it). Time per row should not
// grow with the file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "formats/UJsonReader.h"

using namespace qm;

namespace {

// Records of about 190 bytes, as in the parser benchmark; every tenth holds an
// escape and a character beyond ASCII.
std::string Record(std::int64_t i) {
    const std::string n = std::to_string(i);
    return "{\"id\":" + n + ",\"name\":\"Person " + n + "\",\"email\":\"person" + n +
           "@example.com\",\"age\":" + std::to_string(18 + i % 70) +
           ",\"score\":" + std::to_string(i % 1000) + "." + std::to_string(i % 97) +
           ",\"active\":" + (i % 3 ? "true" : "false") + ",\"tags\":[\"t" + std::to_string(i % 7) +
           "\",\"group" + std::to_string(i % 13) + "\"],\"address\":{\"city\":\"Town " +
           std::to_string(i % 500) + "\",\"zip\":\"" + std::to_string(10000 + i % 90000) + "\"},\"note\":" +
           (i % 10 ? std::string("null") : std::string("\"Caf\xC3\xA9 \\\"line\\\"\\n2\"")) + "}\n";
}

std::string FileFor(std::int64_t rows) {
    const auto path =
        std::filesystem::temp_directory_path() / ("qm_bench_" + std::to_string(rows) + ".jsonl");
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (std::int64_t i = 0; i < rows; ++i) {
        block += Record(i);
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
    return path.string();
}

// A new modification time: the next open counts and detects the file again.
void Touch(const std::string& file, std::int64_t n) {
    const timespec when{1700000000 + n, 0};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

void ReadJsonLines(benchmark::State& state) {
    const std::int64_t rows = state.range(0);
    const std::string file = FileFor(rows);
    std::int64_t touches = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Touch(file, ++touches);
        state.ResumeTiming();
        TJsonReader reader;
        reader.Sublevel = 2;
        reader.SetFileName(file);
        reader.Open();
        const std::int64_t total = reader.GetRowCount();
        if (total != rows) state.SkipWithError("wrong row count");
        reader.GotoIndex(1);
        const int columns = reader.GetFieldCount();
        std::int64_t read = 0;
        while (reader.HasNext() && reader.GetRowIndex() <= total) {
            for (int c = 0; c < columns; ++c)
                bytes += static_cast<std::int64_t>(reader.GetFieldText(c).size());
            reader.Next();
            ++read;
        }
        if (read != rows) state.SkipWithError("wrong rows read");
        reader.Close();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
    state.SetComplexityN(rows);
    std::filesystem::remove(file);
}

}  // namespace

BENCHMARK(ReadJsonLines)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
