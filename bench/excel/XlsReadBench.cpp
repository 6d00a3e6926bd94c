// An .xls workbook of 4 sheets x 65,536 rows x 8 columns read into the model: RK, MULRK and
// NUMBER numbers, texts from 50,000 distinct shared strings, dates with a date format and
// booleans. ReadFromFile plus every cell value from the cell store, and the DirectRead road
// with every value handed to the cell event. bench/excel/read_xlrd.py times xlrd on the same
// file.
//   qm_excel_xls_read_bench generate DIR   writes DIR/book.xls
//   qm_excel_xls_read_bench DIR [benchmark flags]
// peak_rss_mib is the process's peak resident memory (run one benchmark per process to see each).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "excel/xls/BIFF5.h"
#include "excel/model/BIFF_Stream.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "bench/common/GeneratedDataMain.h"
#include "bench/excel/XlsBook.h"

using namespace qm;

namespace {

constexpr int32_t kSheets = 4;
std::string gFolder;

double PeakRssMib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, std::int64_t cells) {
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["cells_per_s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_mib"] = PeakRssMib();
}

// ReadFromFile, then every value from the cell store.
void BM_ReadFromFile(benchmark::State& state) {
    std::int64_t cells = 0;
    double sum = 0;
    std::size_t text = 0;
    for (auto _ : state) {
        TXLSDefaultClassFactory factory;
        TXssManager model(&factory, nullptr);
        model.CreateMembers();
        TBIFFFileManager files(model);
        files.SetFilename(gFolder + "/book.xls");
        files.ReadFromFile();
        cells = 0;
        for (int32_t i = 0; i < model.Worksheets().Count(); ++i) {
            TXLSCellMMU& store = *model.Worksheets().GetItems(i)->Cells;
            if (!store.BeginIterate(0)) continue;
            while (store.IterateNext()) {
                const TXLSCellItem& item = store.IterItem();
                switch (TXLSCellMMU::CellType(item.Type)) {
                    case xctFloat: sum += TXLSCellMMU::GetFloat(item); break;
                    case xctString: text += model.SharedStrings().GetItemView(TXLSCellMMU::GetStringIndex(item)).size(); break;
                    case xctBoolean: sum += TXLSCellMMU::GetBoolean(item); break;
                    default: break;
                }
                ++cells;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(text);
    Report(state, cells);
}

// Every value handed to the cell event; nothing stored.
void BM_DirectRead(benchmark::State& state) {
    std::int64_t cells = 0;
    double sum = 0;
    for (auto _ : state) {
        TXLSDefaultClassFactory factory;
        TXssManager model(&factory, nullptr);
        model.CreateMembers();
        model.DirectRead = true;
        cells = 0;
        model.OnReadCell = [&](TXLSEventCell& cell) {
            sum += cell.CellType == xctString ? static_cast<double>(cell.TextValue.size()) : cell.NumberValue;
            ++cells;
        };
        TBIFFFileManager files(model);
        files.SetFilename(gFolder + "/book.xls");
        files.ReadFromFile();
    }
    benchmark::DoNotOptimize(sum);
    Report(state, cells);
}

BENCHMARK(BM_ReadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::GeneratedDataMain(argc, argv, gFolder, [](const std::string& dir) {
        bench::GenerateXlsBook(dir + "/book.xls", kSheets);
    });
}
