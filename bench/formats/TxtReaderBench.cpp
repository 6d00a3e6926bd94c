// Reads a generated CSV file of 1M rows and 8 columns (about 90 MB; quoted
// fields with embedded delimiters and doubled quotes, one multi-byte city
// name) through the text reader, and counts the allocations made per row.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/AllocationCount.h"
#include "formats/UTxtReader.h"

using namespace qm;

namespace {

// An existing file is reused as it stands, so after changing this count or the row layout, delete
// the old file or change its name.
constexpr int kRows = 1000000;

const std::string& CsvFile() {
    static const std::string name = [] {
        const auto path = std::filesystem::temp_directory_path() / "qm_bench_txtreader_1m.csv";
        if (std::filesystem::exists(path)) return path.string();
        // The entries carry their own CSV quotes where the city holds a comma. The letter l ends
        // the hex escape \xB6; a hex digit there would be read as part of it.
        const char* cities[] = {"\"Springfield, IL\"", "Portland", "\"Austin, TX\"", "K\xC3\xB6ln", "Denver"};
        std::ofstream out(path, std::ios::binary);
        std::string chunk = "id,name,address,email,age,amount,city,created\r\n";
        for (int i = 0; i < kRows; ++i) {
            const std::string n = std::to_string(i);
            // Row 10, for example, gets the address "10 Main St, Apt 10", age 28, amount 10.20 and
            // the city "Springfield, IL". Since 10 is divisible by 10, its last field is the
            // quoted text with doubled quotes instead of a date. The + 10 after % 90 keeps the
            // decimals at two digits.
            chunk += n + ",\"Person " + n + "\",\"" + std::to_string(i % 997) + " Main St, Apt " +
                     std::to_string(i % 13) + "\",p" + n + "@example.com," + std::to_string(18 + i % 70) +
                     "," + std::to_string(i % 1000) + "." + std::to_string(i % 90 + 10) + "," +
                     cities[i % 5] + (i % 10 == 0 ? ",\"said \"\"hi\"\"\"" : ",2024-01-15 12:00:00") + "\r\n";
            // Writes go out in pieces of just over 1 MiB; the rest, below that limit, follows
            // after the loop.
            if (chunk.size() > 1048576) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk;
        return path.string();
    }();
    return name;
}

void Configure(TTxtReader& reader) {
    reader.SetFileName(CsvFile());
    reader.SetEncodingName("Auto Detect");
    reader.SetDelimiter(U',');
    reader.SetQuoteChar(U'"');
    reader.SetHasHeader(true);
}

// Values as views: the reader's own strings, reused from row to row.
void BM_ReadAndSplitViews(benchmark::State& state) {
    TTxtReader reader;
    Configure(reader);
    std::int64_t rows = 0, allocations = 0;
    for (auto _ : state) {
        reader.Open();
        // Taken after Open, so the count covers only the row loop, while the measured time
        // includes opening and closing.
        const std::int64_t before = bench::AllocationCount();
        std::size_t chars = 0;
        rows = 0;
        for (; reader.HasNext(); reader.Next(), ++rows)
            for (std::size_t i = 0; i < reader.ValueCount(); ++i) chars += reader.Value(i).size();
        // Overwritten on each pass, like rows, so the ratio below relates one pass's allocations
        // to the same pass's rows.
        allocations = bench::AllocationCount() - before;
        benchmark::DoNotOptimize(chars);
        reader.Close();
    }
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(CsvFile()));
    state.SetBytesProcessed(size * state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    // Dividing as doubles keeps fractions: 500,000 allocations over 1,000,000 rows give 0.5, not
    // 0.
    state.counters["allocs_per_row"] = static_cast<double>(allocations) / static_cast<double>(rows);
}

// Values as the record loop takes them: one string each.
void BM_ReadAndSplitFieldTexts(benchmark::State& state) {
    TTxtReader reader;
    Configure(reader);
    std::int64_t rows = 0;
    for (auto _ : state) {
        reader.Open();
        std::size_t chars = 0;
        rows = 0;
        // Asked once per pass after Open, so each row is read with the same number of columns.
        const int columns = reader.GetFieldCount();
        for (; reader.HasNext(); reader.Next(), ++rows)
            for (int i = 0; i < columns; ++i) chars += reader.GetFieldText(i).size();
        benchmark::DoNotOptimize(chars);
        reader.Close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(CsvFile())) *
                            state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK(BM_ReadAndSplitViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndSplitFieldTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
