// Loads generated XML files of 1x, 2x and 4x the rows as a source: parse, then read every
// column of every row through the XML reader as the record loop does. Loading is linear in
// size when ns_per_row stays flat across the three.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "formats/UXmlReader.h"

namespace {

using namespace qm;

// The generated files, removed at exit.
class TFiles {
public:
    // The error_code overload is used so that a file that can't be removed doesn't throw out of
    // the destructor.
    ~TFiles() {
        std::error_code ec;
        for (const auto& [rows, path] : paths_) std::filesystem::remove(path, ec);
    }
    const std::string& Of(int rows) {
        // Indexing inserts an empty path for a new row count, and a non-empty path means the file
        // is already written. References into a std::map survive later insertions, so the returned
        // path stays valid when other sizes are added.
        std::string& path = paths_[rows];
        if (!path.empty()) return path;
        path = (std::filesystem::temp_directory_path() /
                ("qm_xml_reader_bench_" + std::to_string(rows) + ".xml"))
                   .string();
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        char buf[512];
        for (int i = 0; i < rows; ++i) {
            // Every value derives from i, so a file depends on its row count alone. Row 3 is
            // closed, with Name 3, City 3, amount 3.03 and item 21.
            const int n =
                std::snprintf(buf, sizeof buf,
                              "  <row id=\"%d\" status=\"%s\">\n    <name>Name %d</name>\n"
                              "    <city>City %d</city>\n    <amount>%d.%02d</amount>\n"
                              "    <note>Order %d &amp; item %d</note>\n  </row>\n",
                              i, i % 3 ? "active" : "closed", i % 97, i % 13, i % 9973, i % 100, i, i * 7);
            out.write(buf, n);
        }
        out << "</rows>\n";
        return path;
    }

private:
    std::map<int, std::string> paths_;
};

TFiles& Files() {
    static TFiles files;
    return files;
}

// The file is generated before the loop, outside the timing; opening, counting and reading all
// fall inside it.
void BM_XmlReaderLoad(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string& file = Files().Of(rows);
    std::int64_t read = 0;
    for (auto _ : state) {
        TXmlReader reader;
        reader.SetFileName(file);
        reader.DataItem = "<rows>|<row>";
        reader.Sublevel = 1;
        reader.Open();
        const std::int64_t total = reader.GetRowCount();
        const int columns = reader.GetFieldCount();
        std::size_t bytes = 0;
        // Row indexes start at 1, and the loop stops once the index passes total.
        if (total > 0) reader.GotoIndex(1);
        while (reader.HasNext() && reader.GetRowIndex() <= total) {
            // Summing the sizes gives each fetched text a use, and DoNotOptimize then keeps the
            // sum alive.
            for (int c = 0; c < columns; ++c) bytes += reader.GetFieldText(c).size();
            reader.Next();
            ++read;
        }
        benchmark::DoNotOptimize(bytes);
        if (total != rows) state.SkipWithError("wrong row count");
    }
    state.counters["rows"] = rows;
    // The rate divides by elapsed seconds and the inversion turns it round: 200000 rows in 0.1 s
    // give 0.0002 / 0.1 = 0.002, inverted to 500 ns per row. The count in read spans all
    // iterations, as the time does.
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(read) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_XmlReaderLoad)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
