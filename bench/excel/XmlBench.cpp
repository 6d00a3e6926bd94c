// The package XML reader and writer on worksheet-sized parts, each beside a yardstick in the
// same run:
// - reading a generated sheet part of 250,000 rows x 8 cells (about 75 MB) with every name,
//   attribute value and text decoded as a sheet reader takes them, against libexpat with
//   handlers that touch the same data (goal: ours at least as fast, medians);
// - writing the 1M x 8 sheet part into a stream that only counts bytes, against libxlsxwriter
//   writing its whole 1M x 8 workbook in constant_memory mode (goal: ours at most 0.1 of it).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/AllocationCount.h"
#include "excel/SheetCells.h"
#include "excel/base/XLSUtils.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/package/xgdPXML.h"

using namespace qm;

namespace {

// An unset variable, text that is not a number, zero and negative values all fall back to def, so
// callers always get a positive row count when def is positive.
int EnvRows(const char* name, int def) {
    const char* env = std::getenv(name);
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : def;
}

// A sheet part as a spreadsheet program writes it: shared strings, numbers, dates with a
// style, inline strings with an entity, booleans and formulas.
const std::string& SheetPart() {
    // Built once, on the first call, and shared by both readers, so they parse identical bytes.
    // The row count is fixed at that moment, while the readers' cell checks ask the environment
    // again; the variable must not change in between.
    static const std::string text = [] {
        const int rows = EnvRows("QM_EXCEL_BENCH_READ_ROWS", 250000);
        std::string s;
        s.reserve(static_cast<std::size_t>(rows) * 330 + 1024);
        s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<dimension ref=\"A1:H" + std::to_string(rows) + "\"/><sheetData>";
        char buf[512];
        for (int r = 1; r <= rows; ++r) {
            // The returned length is used unchecked by the append, so a row must fit in buf; with
            // six-digit row numbers it takes about 350 characters. Row 1234 holds 1234, string
            // 234, 1234.34, date 41234, the inline text, boolean 0, a formula with result 2468,
            // and string 13.
            const int n = std::snprintf(
                buf, sizeof buf,
                "<row r=\"%d\" spans=\"1:8\">"
                "<c r=\"A%d\"><v>%d</v></c>"
                "<c r=\"B%d\" t=\"s\"><v>%d</v></c>"
                "<c r=\"C%d\"><v>%d.%02d</v></c>"
                "<c r=\"D%d\" s=\"1\"><v>%d</v></c>"
                "<c r=\"E%d\" t=\"inlineStr\"><is><t>Item %d &amp; co</t></is></c>"
                "<c r=\"F%d\" t=\"b\"><v>%d</v></c>"
                "<c r=\"G%d\"><f>A%d*2</f><v>%d</v></c>"
                "<c r=\"H%d\" t=\"s\"><v>%d</v></c>"
                "</row>",
                r, r, r, r, r % 1000, r, r % 100000, r % 100, r, 40000 + r % 9000, r, r, r, r % 2, r, r, 2 * r, r,
                r % 37);
            s.append(buf, static_cast<std::size_t>(n));
        }
        s += "</sheetData></worksheet>";
        return s;
    }();
    return text;
}

// What a sheet reader keeps of a cell: its reference, type, style and value.
struct TTouched {
    uint64_t sum = 0;
    int64_t cells = 0;
    // Adds the length and the first byte, so a string must really be produced and read to get the
    // sum right, at little cost of its own. "A1" adds 2 + 65 = 67; an empty string adds nothing
    // and its first byte is not touched.
    void Take(std::string_view s) { sum += s.size() + (s.empty() ? 0 : static_cast<unsigned char>(s[0])); }
};

// Parse calls OnBeginTag for the opening tags, and the totals build up in the object. A fresh scan
// per pass therefore starts from zero.
class TSheetScan : public TXgdReadXML {
public:
    TTouched touched;
    int64_t tags = 0;

    void OnBeginTag() override {
        ++tags;
        const std::string_view tag = GetLocalTag();
        // The length test lets one-letter names be told apart by a single character. Longer names
        // fall through to the row comparison below.
        if (tag.size() == 1) {
            switch (tag[0]) {
                case 'c':
                    ++touched.cells;
                    for (int32_t i = 0; i < Attributes.GetCount(); ++i) touched.Take(Attributes.GetValue(i));
                    return;
                case 'v':
                case 't':
                // The text is fetched from inside the begin-tag call, so this scan needs no
                // end-tag handler and no buffer of its own, unlike TExpatScan.
                case 'f': touched.Take(GetText()); return;
                default: return;
            }
        }
        if (tag == "row")
            for (int32_t i = 0; i < Attributes.GetCount(); ++i) touched.Take(Attributes.GetValue(i));
    }
};

// Times parsing the prepared part from memory. SheetPart is called before the loop, so generating
// the text is not measured.
void OurReader(benchmark::State& state) {
    const std::string& part = SheetPart();
    int64_t allocations = 0, tags = 0;
    for (auto _ : state) {
        TPointerMemoryStream stream;
        stream.AssignMemory(part.data(), static_cast<int64_t>(part.size()));
        TSheetScan scan;
        // The count is taken after the stream and the scan are constructed, so the difference
        // covers Parse alone. The value of the last pass is the one reported.
        const int64_t before = bench::AllocationCount();
        scan.Parse(stream);
        allocations = bench::AllocationCount() - before;
        tags = scan.tags;
        benchmark::DoNotOptimize(scan.touched.sum);
        // A row has 8 cells. A reader that dropped some would look faster than it is, so a wrong
        // count marks the run as failed.
        if (scan.touched.cells != 8LL * EnvRows("QM_EXCEL_BENCH_READ_ROWS", 250000)) state.SkipWithError("cells lost");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(part.size()));
    state.counters["allocs_per_tag"] = tags ? static_cast<double>(allocations) / static_cast<double>(tags) : 0;
}

// libexpat with handlers that take the same strings; text comes in pieces and is gathered.
struct TExpatScan {
    // Start opens gathering at a v, t or f tag, Text appends to the buffer, and End passes the
    // whole string to Take. Attribute values are taken at once in Start.
    TTouched touched;
    bool inText = false;
    std::string text;

    // The parser is created without namespace handling, so names arrive with their prefix as
    // written: "x:row" becomes "row", and a name without a colon is returned unchanged.
    static const char* Local(const char* name) {
        const char* colon = std::strrchr(name, ':');
        return colon ? colon + 1 : name;
    }
    static void Start(void* user, const char* name, const char** atts) {
        auto* self = static_cast<TExpatScan*>(user);
        const char* local = Local(name);
        if (local[0] && !local[1]) {
            switch (local[0]) {
                case 'c':
                    ++self->touched.cells;
                    // Expat passes attributes as alternating name and value pointers ended by a
                    // null, hence the step of 2 and the value at i + 1.
                    for (int i = 0; atts[i]; i += 2) self->touched.Take(atts[i + 1]);
                    return;
                case 'v':
                case 't':
                case 'f':
                    self->inText = true;
                    self->text.clear();
                    return;
                default: return;
            }
        }
        if (std::strcmp(local, "row") == 0)
            for (int i = 0; atts[i]; i += 2) self->touched.Take(atts[i + 1]);
    }
    static void End(void* user, const char*) {
        auto* self = static_cast<TExpatScan*>(user);
        // Any closing tag ends the gathering. That suffices because v, t and f hold no child
        // elements in the generated part.
        if (self->inText) {
            self->touched.Take(self->text);
            self->inText = false;
        }
    }
    static void Text(void* user, const char* s, int len) {
        auto* self = static_cast<TExpatScan*>(user);
        // Expat may split one text over several calls, for instance around the &amp; of the inline
        // strings, and the pieces are not null-terminated, so len bounds the copy. Whitespace or
        // text outside v, t and f is ignored.
        if (self->inText) self->text.append(s, static_cast<std::size_t>(len));
    }
};

void ExpatReader(benchmark::State& state) {
    const std::string& part = SheetPart();
    for (auto _ : state) {
        TExpatScan scan;
        // A parser takes one document, so each pass creates and frees its own. The null encoding
        // leaves the choice to the XML declaration.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &scan);
        XML_SetElementHandler(parser, TExpatScan::Start, TExpatScan::End);
        XML_SetCharacterDataHandler(parser, TExpatScan::Text);
        // The same 64 KiB pieces our reader takes from its stream.
        constexpr std::size_t kPiece = 65536;
        for (std::size_t at = 0; at < part.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, part.size() - at);
            // The last argument is true just for the piece that reaches the end of the part; expat
            // needs it to finish the document and to report one that is cut short.
            if (XML_Parse(parser, part.data() + at, static_cast<int>(n), at + n == part.size()) == XML_STATUS_ERROR)
                state.SkipWithError(XML_ErrorString(XML_GetErrorCode(parser)));
        }
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(scan.touched.sum);
        if (scan.touched.cells != 8LL * EnvRows("QM_EXCEL_BENCH_READ_ROWS", 250000)) state.SkipWithError("cells lost");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(part.size()));
}

// Both writing benchmarks take their row count here, so they stay comparable when the variable
// changes it.
int WriteRows() {
    return EnvRows("QM_EXCEL_BENCH_WRITE_ROWS", 1000000);
}

// The output goes to a counting stream, so disk speed plays no part in this time. The workbook
// benchmark below does write a real file.
void OurWriter(benchmark::State& state) {
    const int rows = WriteRows();
    for (auto _ : state) {
        bench::TCountingStream out;
        TXgdWriteXML w;
        bench::WriteSheetPart(w, out, rows);
        benchmark::DoNotOptimize(out.written);
        state.counters["MB"] = static_cast<double>(out.written) / 1e6;
    }
    // The cells of all passes are summed first, since kIsRate divides the total by the elapsed
    // time.
    state.counters["cells_per_s"] =
        benchmark::Counter(static_cast<double>(rows) * bench::kColumns * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void XlsxwriterWorkbook(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    // The process id keeps two runs at the same time from writing to one file. Each pass reuses
    // the path, and the file is removed after the loop.
    const std::string path = dir + "/qm_bench_xlsxwriter_" + std::to_string(::getpid()) + ".xlsx";
    for (auto _ : state)
        if (!bench::WriteXlsxwriterWorkbook(path, dir, WriteRows())) state.SkipWithError("libxlsxwriter failed");
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(OurReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExpatReader)->Unit(benchmark::kMillisecond)->UseRealTime();
// Iterations(1) fixes the run at one pass instead of letting the library repeat it until its
// minimum time is reached.
BENCHMARK(OurWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(XlsxwriterWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
