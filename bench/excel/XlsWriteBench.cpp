// The .xls workbook of the read benchmark (1, 2 and 4 sheets x 65,536 rows x 8 columns),
// already in the model, written to a file by the BIFF8 writer. bench/excel/write_xlwt.py times
// xlwt writing the same values.
//   qm_excel_xls_write_bench generate DIR   writes DIR/book1.xls, book2.xls and book4.xls
//   qm_excel_xls_write_bench DIR [benchmark flags]
// write_peak_mib is the write's own peak resident memory beyond the model: the process's peak is
// reset (/proc/self/clear_refs) once the model is loaded and read back after the write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/common/GeneratedDataMain.h"
#include "bench/excel/XlsBook.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssManager.h"
#include "excel/xls/BIFF5.h"

using namespace qm;

namespace {

std::string gFolder;

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_WriteXls(benchmark::State& state) {
    const auto sheets = static_cast<int32_t>(state.range(0));
    TXLSDefaultClassFactory factory;
    TXssManager model(&factory, nullptr);
    model.CreateMembers();
    TBIFFFileManager files(model);
    files.SetFilename(gFolder + "/book" + std::to_string(sheets) + ".xls");
    files.ReadFromFile();
    files.SetFilename(gFolder + "/written" + std::to_string(sheets) + ".xls");
    double beyond = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(files.FileName.c_str());
        const double before = StatusMib("VmRSS");
        ResetPeak();
        state.ResumeTiming();
        files.WriteToFile();
        state.PauseTiming();
        beyond = std::max(beyond, StatusMib("VmHWM") - before);
        state.ResumeTiming();
    }
    const double cells = static_cast<double>(sheets) * bench::kRows * bench::kCols;
    state.counters["cells"] = cells;
    state.counters["cells_per_s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["write_peak_mib"] = beyond;
}

BENCHMARK(BM_WriteXls)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::GeneratedDataMain(argc, argv, gFolder, [](const std::string& dir) {
        for (const int32_t sheets : {1, 2, 4}) bench::GenerateXlsBook(dir + "/book" + std::to_string(sheets) + ".xls", sheets);
    });
}
