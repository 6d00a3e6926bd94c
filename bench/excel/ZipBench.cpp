// ZIP members and whole packages (bench/excel/run.sh zip drives it):
//   qm_excel_zip_bench [benchmark flags]   a 100 MB deflated member read through TXLSOwnerStream
//                                          and written through CreateFileStream, each beside a
//                                          plain zlib loop over the same bytes (goal 0.9 or more)
//   qm_excel_zip_bench --read FILE         streams sheet1.xml of a package through the XML reader,
//                                          decoding every cell's reference, type and value
//   qm_excel_zip_bench --write FILE ROWS   writes a ROWS x 8 package: the sheet part through the
//                                          XML writer into a deflated member (five numbers and
//                                          three shared strings a row), with the other parts
//   qm_excel_zip_bench --xlsxwriter FILE ROWS   libxlsxwriter's constant_memory workbook of the same
//                                          cells (the yardstick of --write)
// The package modes print "<seconds> <cells> <checksum>" for the script, which measures peak
// memory around them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "excel/SheetCells.h"
#include "excel/base/XLSFileStreams.h"
#include "excel/xlsx/package/XLSBookZIP.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/package/xgdPXML.h"

using namespace qm;

namespace {

// 100 MB of sheet-like XML: about as compressible as a real sheet part.
const std::string& MemberBytes() {
    // Built once and shared by the four member benchmarks. The loop stops at the first row that
    // reaches 100 MiB, and the 101 MiB reserved leave room for that last row, which is under 256
    // bytes.
    static const std::string text = [] {
        std::string s;
        s.reserve(101u << 20);
        char buf[256];
        for (unsigned r = 1; s.size() < (100u << 20); ++r) {
            // The unsigned product wraps past row 542,362, which is well defined and merely
            // changes the number shown. Row 200 gets 583797, string 6 and 6200.00.
            const int n = std::snprintf(buf, sizeof buf,
                                        "<row r=\"%u\"><c r=\"A%u\"><v>%u</v></c><c r=\"B%u\" t=\"s\"><v>%u</v></c>"
                                        "<c r=\"C%u\"><v>%u.%02u</v></c></row>\r",
                                        r, r, r * 7919u % 1000003u, r, r % 97u, r, r * 31u % 100000u, r % 100u);
            s.append(buf, static_cast<std::size_t>(n));
        }
        return s;
    }();
    return text;
}

// The member deflated at level 1 inside an archive of ours.
const std::string& Archive() {
    // The calls must keep this order. The member is closed before the archive, because the ZIP
    // directory at the end records its final sizes and CRC, and the bytes are copied out after
    // Close, when that directory is in the stream.
    static const std::string bytes = [] {
        TMemoryStream out;
        TXLSZipArchiveIntfXLS zip;
        zip.OpenWrite(out);
        TStream* member = zip.CreateFileStream("xl/worksheets/sheet1.xml");
        member->WriteBuffer(MemberBytes().data(), static_cast<int64_t>(MemberBytes().size()));
        zip.CloseFileStream(member);
        zip.Close();
        return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
    }();
    return bytes;
}

// Each pass opens the archive and the member anew, so the time includes finding the member as well
// as inflating it. PlainInflate works on the same archive with a buffer of the same size.
void OwnerStreamRead(benchmark::State& state) {
    const std::string& archive = Archive();
    std::string buf(65536, '\0');
    for (auto _ : state) {
        TPointerMemoryStream in;
        in.AssignMemory(archive.data(), static_cast<int64_t>(archive.size()));
        TXLSZipArchiveIntfXLS zip;
        zip.OpenRead(in);
        // Declared after the archive and its input stream, the member is destroyed before both of
        // them.
        std::unique_ptr<TStream> member = zip.OpenFileStream("xl/worksheets/sheet1.xml");
        int64_t total = 0;
        // A result of zero or less ends the loop. A read that breaks off early therefore shows up
        // as a wrong total in the check below.
        for (int64_t n; (n = member->Read(buf.data(), static_cast<int64_t>(buf.size()))) > 0;) total += n;
        if (total != static_cast<int64_t>(MemberBytes().size())) state.SkipWithError("size");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MemberBytes().size()));
}

void PlainInflate(benchmark::State& state) {
    const std::string& archive = Archive();
    // The raw deflate data behind the first local header.
    const std::size_t data = 30 + std::strlen("xl/worksheets/sheet1.xml");
    std::string buf(65536, '\0');
    for (auto _ : state) {
        z_stream zs{};
        // Negative window bits select raw deflate data without a zlib header or trailer, which is
        // how ZIP stores a member; 15 is the full 32 KiB window.
        inflateInit2(&zs, -15);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data() + data));
        // The count also covers the ZIP records behind the member. Inflate stops at the end of the
        // deflate stream and leaves them unread.
        zs.avail_in = static_cast<uInt>(archive.size() - data);
        int64_t total = 0;
        uLong crc = 0;
        int rc = Z_OK;
        // The last call returns Z_STREAM_END, which ends the loop after its output has been
        // counted. An error ends it too and is then caught by the size check.
        while (rc == Z_OK) {
            zs.next_out = reinterpret_cast<Bytef*>(buf.data());
            zs.avail_out = static_cast<uInt>(buf.size());
            rc = inflate(&zs, Z_NO_FLUSH);
            const auto produced = static_cast<uInt>(buf.size() - zs.avail_out);
            // The CRC-32 that any unzip checks, as our member stream does.
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), produced);
            total += produced;
        }
        benchmark::DoNotOptimize(crc);
        inflateEnd(&zs);
        if (total != static_cast<int64_t>(MemberBytes().size())) state.SkipWithError("size");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MemberBytes().size()));
}

// The compressed bytes go to a counting stream, so the time covers deflating, the CRC and the
// archive's own records but no disk.
void CreateFileStreamWrite(benchmark::State& state) {
    const std::string& bytes = MemberBytes();
    for (auto _ : state) {
        bench::TCountingStream out;
        TXLSZipArchiveIntfXLS zip;
        zip.OpenWrite(out);
        TStream* member = zip.CreateFileStream("xl/worksheets/sheet1.xml");
        // In pieces, as the XML writer hands them over.
        for (std::size_t at = 0; at < bytes.size(); at += 65536)
            member->WriteBuffer(bytes.data() + at, static_cast<int64_t>(std::min<std::size_t>(65536, bytes.size() - at)));
        zip.CloseFileStream(member);
        zip.Close();
        benchmark::DoNotOptimize(out.written);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void PlainDeflate(benchmark::State& state) {
    const std::string& bytes = MemberBytes();
    std::string buf(65536, '\0');
    for (auto _ : state) {
        z_stream zs{};
        // Level 1 and raw deflate match how the archive's member is written, so the two benchmarks
        // do the same compression work.
        deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        int64_t written = 0;
        uLong crc = 0;
        // The test is <= so that even empty input gets one pass, with n = 0 and Z_FINISH. For
        // other sizes the piece that reaches the end finishes the stream, and the break below
        // leaves the loop.
        for (std::size_t at = 0; at <= bytes.size(); at += 65536) {
            const std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
            zs.avail_in = static_cast<uInt>(n);
            // The CRC must come before deflate, which advances next_in and lowers avail_in as it
            // consumes the piece.
            crc = crc32(crc, zs.next_in, zs.avail_in);
            const int flush = at + n >= bytes.size() ? Z_FINISH : Z_NO_FLUSH;
            do {
                zs.next_out = reinterpret_cast<Bytef*>(buf.data());
                zs.avail_out = static_cast<uInt>(buf.size());
                deflate(&zs, flush);
                // A completely filled buffer means more output may be waiting, so deflate is
                // called again. Once it leaves room, the piece is consumed, and with Z_FINISH the
                // stream is complete.
                written += static_cast<int64_t>(buf.size() - zs.avail_out);
            } while (zs.avail_out == 0);
            if (flush == Z_FINISH) break;
        }
        deflateEnd(&zs);
        benchmark::DoNotOptimize(written + static_cast<int64_t>(crc));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// ---- whole packages ----

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Every cell as a sheet reader takes it: the reference as row and column, the type, the value
// as a number (a shared-string index too) or a text.
class TCellReader : public TXgdReadXML {
public:
    int64_t cells = 0;
    double checksum = 0;

    // Works across calls: a c tag sets the cell's type, and the v or t tag that follows inside it
    // uses that type to decide how its text counts. Cell B2 holding 3.5 adds 2 + 2 for the
    // reference and 3.5 for the value, 7.5 in all.
    void OnBeginTag() override {
        const std::string_view tag = GetLocalTag();
        if (tag.size() != 1) return;
        if (tag[0] == 'c') {
            ++cells;
            // Reset for each cell, because both attributes are optional: without t a cell is a
            // number, and the previous cell's type must not carry over.
            row_ = column_ = 0;
            type_ = 'n';
            for (int32_t i = 0; i < Attributes.GetCount(); ++i) {
                const std::string& name = Attributes.GetName(i);
                const std::string& value = Attributes.GetValue(i);
                if (name == "r") {
                    for (char c : value) {
                        // Letters build the column in base 26 with A as 1, digits build the row.
                        // "AB12" gives column 1 * 26 + 2 = 28 and row 12.
                        if (c >= 'A' && c <= 'Z')
                            column_ = column_ * 26 + (c - 'A' + 1);
                        else
                            row_ = row_ * 10 + (c - '0');
                    }
                } else if (name == "t" && !value.empty()) {
                    type_ = value[0];
                }
            }
            checksum += row_ + column_;
        } else if ((tag[0] == 'v' || tag[0] == 't') && HasText()) {
            const std::string_view text = GetText();
            // Numbers, shared-string indexes and booleans are added by value; other text, such as
            // that of an inline string, adds its length.
            if (tag[0] == 'v' && (type_ == 'n' || type_ == 's' || type_ == 'b'))
                checksum += xgdPUtils::XmlStrToFloat(text);
            else
                checksum += static_cast<double>(text.size());
        }
    }

private:
    int64_t row_ = 0, column_ = 0;
    char type_ = 'n';
};

// Goes from the file through the package and the workbook to the first sheet's relationship id,
// and parses that part straight from its stream. The time includes opening the package.
int ReadPackage(const char* file) {
    const auto start = std::chrono::steady_clock::now();
    TReadFileStream in(file);
    TOPC_XLSX pkg;
    pkg.OpenRead(in);
    pkg.OpenWorkbook();
    const std::string id = pkg.Workbook()->GetItems(0)->GetId();
    std::unique_ptr<TStream> sheet = pkg.OpenWorksheet(id);
    TCellReader reader;
    reader.Parse(*sheet);
    // 17 significant digits identify a double exactly, so the checksums of two runs can be
    // compared as text.
    std::printf("%.3f %lld %.17g\n", Seconds(start), static_cast<long long>(reader.cells), reader.checksum);
    return 0;
}

// The sheet's r:id must match the relationship id of the sheet part, or the workbook points at
// nothing.
const char* const kWorkbookXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// A minimal style sheet: one font, fill, border and cell format. The format's xfId 0 refers to the
// single entry of cellStyleXfs.
const char* const kStylesXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf xfId=\"0\"/></cellXfs></styleSheet>";

void WriteLiteral(TOPC_XLSX& pkg, TOPCItem& item, const char* text) {
    TMemoryStream bytes;
    bytes.WriteBuffer(text, static_cast<int64_t>(std::strlen(text)));
    // Writing leaves the position at the end; without the rewind the item would be copied from
    // there.
    bytes.SetPosition(0);
    pkg.WriteItem(item, bytes);
    pkg.CloseItem(item);
}

// The sheet is streamed directly into its compressed member, so it is never held whole in memory
// here. The small parts follow through memory streams, and the workbook's text comes last although
// its item is added first.
int WritePackage(const char* file, int rows) {
    const auto start = std::chrono::steady_clock::now();
    TSafeFileWriteStream out(file);
    TXssFileData data;
    data.BeginWrite(out);
    TOPC_XLSX& pkg = data.Package();
    TOPCItem* wb = pkg.AddWorkbook();
    TOPCItem* sheet = pkg.AddWorksheet(1);
    TStream* member = pkg.CreateItemStream(*sheet);
    TXgdWriteXML w;
    bench::WriteSheetPart(w, *member, rows);
    // The member stream is given back to the package before the item is closed, and the next part
    // is started after both calls.
    pkg.CloseItemStream(*sheet, member);
    pkg.CloseItem(*sheet);
    WriteLiteral(pkg, *pkg.AddStyles(), kStylesXml);
    {
        TMemoryStream strings;
        TXgdWriteXML sst;
        sst.BeginDocument(strings);
        // Attributes are queued before BeginTag, which then writes them into the tag it opens.
        sst.AddRawAttributes("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ");
        sst.AddAttribute("count", "1000");
        sst.AddAttribute("uniqueCount", "1000");
        sst.BeginTag("sst");
        for (int i = 0; i < 1000; ++i) {
            sst.BeginTag("si");
            sst.WriteTextTag("t", "Text " + std::to_string(i));
            sst.EndTag();
        }
        sst.EndTag();
        strings.SetPosition(0);
        TOPCItem* item = pkg.AddSharedStrings();
        pkg.WriteItem(*item, strings);
        pkg.CloseItem(*item);
    }
    WriteLiteral(pkg, *wb, kWorkbookXml);
    data.EndWrite();
    // Commit comes after EndWrite has completed the package. An exception on the way skips it and
    // ends in main's handler.
    out.Commit();
    // The cast comes before the multiplication, so large row counts do not overflow int. The fixed
    // 0 fills the checksum field, as nothing is read back.
    std::printf("%.3f %lld 0\n", Seconds(start), static_cast<long long>(rows) * bench::kColumns);
    return 0;
}

int WriteXlsxwriter(const char* file, int rows) {
    const auto start = std::chrono::steady_clock::now();
    // On failure no result line is printed and the exit code is 1.
    if (!bench::WriteXlsxwriterWorkbook(file, std::filesystem::temp_directory_path().string(), rows)) return 1;
    std::printf("%.3f %lld 0\n", Seconds(start), static_cast<long long>(rows) * bench::kColumns);
    return 0;
}

}  // namespace

BENCHMARK(OwnerStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CreateFileStreamWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first argument selects a package mode. Anything else, including a mode with too few
// arguments, goes on to the benchmark library.
int main(int argc, char** argv) {
    try {
        if (argc >= 3 && std::strcmp(argv[1], "--read") == 0) return ReadPackage(argv[2]);
        if (argc >= 4 && std::strcmp(argv[1], "--write") == 0) return WritePackage(argv[2], std::atoi(argv[3]));
        if (argc >= 4 && std::strcmp(argv[1], "--xlsxwriter") == 0) return WriteXlsxwriter(argv[2], std::atoi(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
