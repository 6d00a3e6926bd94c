// A worksheet part of ROWS x 8 cells (numbers, shared-string indexes, a formula column) parsed
// through the SpreadsheetML document with empty cell and row handlers, against pugixml's
// load_buffer on the same bytes in the same run (goal: at least half pugixml's speed, medians),
// with the allocations per cell of a parse (goal: none in steady state).
//
//   qm_excel_sheet_parse_bench [benchmark flags]      the two parsers; QM_EXCEL_SHEET_ROWS (1000000)
//   qm_excel_sheet_parse_bench --stream ROWS           one parse of a part generated while it is
//                                                      read, then the peak resident memory
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "common/AllocationCount.h"
#include "excel/base/XLSClasses.h"
#include "excel/base/XLSUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

using namespace qm;
using namespace qm::xlsx;

namespace {

constexpr int kColumns = 8;

int Rows() {
    const char* env = std::getenv("QM_EXCEL_SHEET_ROWS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 1000000;
}

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>";
const char kTail[] = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                     "header=\"0.3\" footer=\"0.3\"/></worksheet>";

// One row: four numbers (one styled), three shared-string indexes and a formula with its value.
std::size_t RowText(char* buf, std::size_t size, int r) {
    const int n = std::snprintf(buf, size,
                                "<row r=\"%d\" spans=\"1:8\"><c r=\"A%d\"><v>%d</v></c><c r=\"B%d\" t=\"s\"><v>%d</v></c>"
                                "<c r=\"C%d\"><v>%d.%02d</v></c><c r=\"D%d\" t=\"s\"><v>%d</v></c>"
                                "<c r=\"E%d\" s=\"1\"><v>%d</v></c><c r=\"F%d\" t=\"s\"><v>%d</v></c>"
                                "<c r=\"G%d\"><v>%d</v></c><c r=\"H%d\"><f>A%d*2</f><v>%d</v></c></row>",
                                r, r, r, r, r % 1000, r, r % 100000, r % 100, r, r % 37, r, 40000 + r % 9000, r,
                                r % 211, r, r * 3, r, r, 2 * r);
    return static_cast<std::size_t>(n);
}

const std::string& SheetPart() {
    static const std::string text = [] {
        const int rows = Rows();
        std::string s(kHead);
        s.reserve(static_cast<std::size_t>(rows) * 300 + 1024);
        char buf[512];
        for (int r = 1; r <= rows; ++r) s.append(buf, RowText(buf, sizeof buf, r));
        s += kTail;
        return s;
    }();
    return text;
}

// A part written while it is read: memory for a few rows only.
class TGeneratedSheet : public TStream {
public:
    explicit TGeneratedSheet(int rows) : rows_(rows), pending_(kHead) {}

    int64_t Read(void* buffer, int64_t count) override {
        auto* out = static_cast<char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            if (at_ == pending_.size()) {
                if (!Next()) break;
            }
            const std::size_t n = std::min<std::size_t>(pending_.size() - at_, static_cast<std::size_t>(count - done));
            std::memcpy(out + done, pending_.data() + at_, n);
            at_ += n;
            done += static_cast<int64_t>(n);
        }
        position_ += done;
        return done;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        if (origin == soCurrent && offset == 0) return position_;
        return position_;
    }

private:
    bool Next() {
        pending_.clear();
        at_ = 0;
        if (row_ > rows_ + 1) return false;
        if (row_ == rows_ + 1) {
            pending_ = kTail;
        } else {
            char buf[512];
            for (int k = 0; k < 64 && row_ <= rows_; ++k) pending_.append(buf, RowText(buf, sizeof buf, row_++));
            return true;
        }
        ++row_;
        return true;
    }

    int rows_;
    int row_ = 1;
    std::string pending_;
    std::size_t at_ = 0;
    int64_t position_ = 0;
};

// A document with handlers that keep nothing, as a reader that only counts would install.
struct TCountingDoc {
    TXGDDocXLSX doc;
    int64_t cells = 0;
    int64_t rows = 0;
    TCountingDoc() {
        TCT_SheetData& data = doc.GetWorksheet().sheetData;
        data.OnReadRow = [this](TCT_Row&) { ++rows; };
        data.row.OnReadCell = [this](TCT_Cell&) { ++cells; };
    }
};

class TSheetStream : public TPointerMemoryStream {
public:
    explicit TSheetStream(const std::string& s) { AssignMemory(s.data(), static_cast<int64_t>(s.size())); }
};

void BM_Ours(benchmark::State& state) {
    const std::string& part = SheetPart();
    TCountingDoc counting;
    {
        // Warm-up: buffers and strings reach their working size.
        TSheetStream warm(part);
        counting.doc.LoadFromStream(warm);
    }
    int64_t allocations = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        counting.cells = 0;
        TSheetStream s(part);
        const int64_t before = bench::AllocationCount();
        counting.doc.LoadFromStream(s);
        allocations += bench::AllocationCount() - before;
        cells += counting.cells;
        if (counting.cells != static_cast<int64_t>(Rows()) * kColumns) state.SkipWithError("cells lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(part.size()) * state.iterations());
    state.counters["allocs_per_cell"] = static_cast<double>(allocations) / static_cast<double>(cells ? cells : 1);
    state.counters["allocs_per_parse"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_Pugixml(benchmark::State& state) {
    const std::string& part = SheetPart();
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result result = doc.load_buffer(part.data(), part.size());
        if (!result) state.SkipWithError("pugixml failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(part.size()) * state.iterations());
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond)->UseRealTime();

int StreamMode(int rows) {
    TCountingDoc counting;
    TGeneratedSheet s(rows);
    counting.doc.LoadFromStream(s);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows %d cells %lld peak_rss_kib %ld\n", rows, static_cast<long long>(counting.cells), usage.ru_maxrss);
    return counting.cells == static_cast<int64_t>(rows) * kColumns ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--stream") == 0) return StreamMode(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
