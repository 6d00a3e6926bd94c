// An .xlsx workbook read by the workbook component, then the formatted text of every cell of the
// used area, as the Excel source reads a sheet. bench/excel/read.sh runs it beside openpyxl's
// read-only mode on the same file.
//   qm_excel_xlsx_read_bench FILE RUNS
// Prints the median seconds, the cells, cells per second, the process's peak resident memory and
// that memory per cell.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "excel/book/XLSBook.h"

using namespace qm;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE RUNS\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const int runs = std::max(1, std::atoi(argv[2]));
    std::vector<double> times;
    std::int64_t cells = 0;
    std::size_t checksum = 0;
    TFormatSettings settings;
    settings.ShortDateFormat = "yyyy-mm-dd";
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        TXLSBook book(settings);
        book.ReadFile(file);
        TXLSWorksheet& sheet = *book.Items(0);
        sheet.CalcDimensions();
        cells = 0;
        for (int32_t r = 0; r <= sheet.LastRow(); ++r) {
            for (int32_t c = 0; c <= sheet.LastCol(); ++c) {
                checksum += sheet.AsFmtString(c, r).size();
                ++cells;
            }
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = static_cast<double>(usage.ru_maxrss) * 1024;
    std::printf("quillmoor: %.3f s median of %d, %lld cells, %.0f cells/s, peak RSS %.1f MiB, %.1f bytes/cell "
                "(checksum %zu)\n",
                median, runs, static_cast<long long>(cells), static_cast<double>(cells) / median, peak / 1048576,
                peak / static_cast<double>(cells), checksum);
    return 0;
}
