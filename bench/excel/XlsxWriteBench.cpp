// An .xlsx workbook saved by the workbook component: ROWS x 8 cells (four numbers, two dates with
// the built-in format 14, two texts of which one repeats) filled into a TXLSBook, then saved.
// bench/excel/write.sh runs it beside libxlsxwriter's constant_memory program on the same cells.
//   qm_excel_xlsx_write_bench ROWS FILE RUNS
// Rows past a sheet's 1,048,576 go to a second sheet. Prints the fill time, the median save time, the peak resident memory of the filled model and
// what the first save added to it.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "excel/book/XLSBook.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssXFEditor.h"

using namespace qm;

namespace {

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROWS FILE RUNS\n", argv[0]);
        return 2;
    }
    const int rows = std::max(1, std::atoi(argv[1]));
    const std::string file = argv[2];
    const int runs = std::max(1, std::atoi(argv[3]));

    auto start = std::chrono::steady_clock::now();
    TXLSBook book;
    TXssDataStyleSheet& styles = book.Model().StyleSheet();
    TXssXF* date = styles.XFs.Add();
    styles.SetXFDefaults(*date);
    date->SetNumFmt(styles.NumFmts.GetItems(14));
    date->SetApplyFlags(TXssXF::ApplyNumFmt);
    const int32_t dateStyle = date->Index;
    styles.XFEditor->UseXF(dateStyle);
    // A sheet holds 1,048,576 rows: further rows go to the next sheet.
    const int sheets = (rows + 1048575) / 1048576;
    for (int s = 1; s < sheets; ++s) book.Add();
    std::string text;
    for (int r = 0; r < rows; ++r) {
        const int32_t row = r % 1048576;
        TXLSCellMMU& cells = *book.Model().Worksheets().GetItems(r / 1048576)->Cells;
        cells.AddFloat(0, row, 0, r);
        cells.AddFloat(1, row, 0, r * 0.25);
        cells.AddFloat(2, row, 0, -r * 1.5);
        cells.AddFloat(3, row, 0, r / 7.0);
        cells.AddFloat(4, row, dateStyle, 40000 + r % 3000);
        cells.AddFloat(5, row, dateStyle, 45000.5 + r % 1000);
        cells.AddString(6, row, 0, "Same text");
        text = "Text ";
        text += std::to_string(r);
        cells.AddString(7, row, 0, text);
    }
    const double fill = Seconds(start);
    const double filledPeak = PeakMiB();
    std::vector<double> times;
    double savedPeak = 0;
    for (int run = 0; run < runs; ++run) {
        start = std::chrono::steady_clock::now();
        book.WriteFile(file);
        times.push_back(Seconds(start));
        if (run == 0) savedPeak = PeakMiB();
    }
    std::sort(times.begin(), times.end());
    std::printf("quillmoor: %d rows, fill %.3f s, save %.3f s median of %d (%.3f us/row), "
                "peak RSS filled %.1f MiB, first save added %.1f MiB\n",
                rows, fill, times[times.size() / 2], runs, times[times.size() / 2] * 1e6 / rows, filledPeak,
                savedPeak - filledPeak);
    return 0;
}
