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

#include "excel/model/BIFF5.h"
#include "excel/model/BIFF_Stream.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "bench/common/GeneratedDataMain.h"

using namespace qm;

namespace {

constexpr int32_t kSheets = 4, kRows = 65536, kCols = 8, kStrings = 50000;
std::string gFolder;

struct TOut {
    std::string bytes;
    void B(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void W(std::uint16_t v) { B(static_cast<std::uint8_t>(v)), B(static_cast<std::uint8_t>(v >> 8)); }
    void D(std::uint32_t v) { W(static_cast<std::uint16_t>(v)), W(static_cast<std::uint16_t>(v >> 16)); }
    void F(double v) {
        char raw[8];
        std::memcpy(raw, &v, 8);
        bytes.append(raw, 8);
    }
    void Rec(std::uint16_t id, const std::string& data) {
        W(id);
        W(static_cast<std::uint16_t>(data.size()));
        bytes += data;
    }
};

std::string Data(const std::function<void(TOut&)>& fill) {
    TOut d;
    fill(d);
    return d.bytes;
}

std::uint32_t RkInt(int32_t v) { return static_cast<std::uint32_t>(v) << 2 | 2; }

void Generate(const std::string& file) {
    TOut s;
    const auto bof = [&](std::uint16_t type) {
        s.Rec(0x0809, Data([&](TOut& d) { d.W(0x0600), d.W(type), d.W(0x18AF), d.W(0x07CD), d.D(0x80C9), d.D(0x106); }));
    };
    bof(5);
    s.Rec(0x0042, Data([](TOut& d) { d.W(1200); }));
    for (int i = 0; i < 5; ++i) {
        s.Rec(0x0031, Data([](TOut& d) {
                  d.W(200), d.W(0), d.W(0x7FFF), d.W(400), d.W(0), d.B(0), d.B(0), d.B(0), d.B(0), d.B(5), d.B(0);
                  d.bytes += "Arial";
              }));
    }
    s.Rec(0x041E, Data([](TOut& d) { d.W(164), d.W(10), d.B(0), d.bytes += "yyyy-mm-dd"; }));
    for (int i = 0; i < 17; ++i) {
        s.Rec(0x00E0, Data([&](TOut& d) {
                  d.W(0), d.W(i == 16 ? 164 : 0), d.W(i < 15 ? 0xFFF5 : 0x0001);
                  d.bytes.append(14, '\0');
              }));
    }
    std::vector<std::size_t> sheetAt;
    for (int i = 0; i < kSheets; ++i) {
        sheetAt.push_back(s.bytes.size() + 4);
        s.Rec(0x0085, Data([&](TOut& d) {
                  d.D(0), d.B(0), d.B(0), d.B(6), d.B(0), d.bytes += "Sheet" + std::to_string(i + 1);
              }));
    }
    // The string table, cut into CONTINUE records between strings.
    std::vector<std::string> pieces(1);
    TOut first;
    first.D(kSheets * kRows), first.D(kStrings);
    pieces[0] = first.bytes;
    for (int32_t i = 0; i < kStrings; ++i) {
        const std::string text = "text " + std::to_string(i * 7919 % 1000003);
        TOut e;
        e.W(static_cast<std::uint16_t>(text.size())), e.B(0), e.bytes += text;
        if (pieces.back().size() + e.bytes.size() > 8224) pieces.emplace_back();
        pieces.back() += e.bytes;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) s.Rec(i == 0 ? 0x00FC : 0x003C, pieces[i]);
    s.Rec(0x000A, "");
    for (int sheet = 0; sheet < kSheets; ++sheet) {
        const auto at = static_cast<std::uint32_t>(s.bytes.size());
        std::memcpy(&s.bytes[sheetAt[static_cast<std::size_t>(sheet)]], &at, 4);
        bof(0x10);
        s.Rec(0x0200, Data([](TOut& d) { d.D(0), d.D(kRows), d.W(0), d.W(kCols), d.W(0); }));
        for (int32_t row = 0; row < kRows; ++row) {
            const auto r = static_cast<std::uint16_t>(row);
            s.Rec(0x027E, Data([&](TOut& d) { d.W(r), d.W(0), d.W(15), d.D(RkInt(row)); }));
            s.Rec(0x00BD, Data([&](TOut& d) {
                      d.W(r), d.W(1);
                      for (int c = 0; c < 3; ++c) d.W(15), d.D(RkInt(row * 3 + c) | (c == 2 ? 1u : 0u));
                      d.W(3);
                  }));
            s.Rec(0x0203, Data([&](TOut& d) { d.W(r), d.W(4), d.W(15), d.F(row * 1.125 + sheet); }));
            s.Rec(0x00FD, Data([&](TOut& d) { d.W(r), d.W(5), d.W(15), d.D(static_cast<std::uint32_t>((row + sheet * 7) % kStrings)); }));
            s.Rec(0x0203, Data([&](TOut& d) { d.W(r), d.W(6), d.W(16), d.F(40000 + row % 5000); }));
            s.Rec(0x0205, Data([&](TOut& d) { d.W(r), d.W(7), d.W(15), d.B(row & 1), d.B(0); }));
        }
        s.Rec(0x000A, "");
    }
    TXLSStream stream;
    stream.CreateWrite(file, xvExcel97);
    stream.WriteRaw(s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
    stream.Close();
}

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
        Generate(dir + "/book.xls");
    });
}
