// Every record of a generated workbook stream of about 100 MB in a compound file, read with
// joining on, plain and RC4-encrypted. The stream holds rows of NUMBER, RK and LABELSST records
// and, every 500 rows, a 20,000-byte string table continued in CONTINUE pieces, which the
// reader asks for whole.
//   qm_excel_records_bench generate DIR   writes DIR/plain.xls and DIR/encrypted.xls
//   qm_excel_records_bench DIR [benchmark flags]
// peak_rss_mib is the process's peak resident memory; file_mib the size of the file read.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "excel/model/BIFF_Stream.h"
#include "bench/common/GeneratedDataMain.h"

using namespace qm;

namespace {

// Writes BIFF record streams to disk and times reading them back record by record. Generate and
// ReadRecords must agree on the table's id and size, on the password and on which records go
// through ReadSkipKey. The reader learns from the stream itself that it is encrypted: record
// 0x002F makes it pass that record's body to SetReadPassword before going on. gFolder links main
// to the benchmarks, which look there for both files.
constexpr int32_t kTableSize = 20000;
constexpr std::uint16_t kTableId = 0x00FC;
std::string gFolder;

void Generate(const std::string& file, bool encrypt) {
    TXLSStream stream;
    stream.CreateWrite(file, xvExcel97);
    std::uint8_t bof[16] = {0x00, 0x06, 0x05, 0x00};
    stream.WriteRecord(0x0809, bof, 16);
    if (encrypt) {
        std::uint8_t filePass[54] = {1, 0, 1, 0, 1, 0};
        // The password must match the one in ReadRecords. The small record written after this one
        // is the one the reader takes with ReadSkipKey.
        stream.MakeFilePass(filePass, "secret");
        stream.WriteRecord(0x002F, filePass, 54);
        const std::uint8_t interfaceHdr[2] = {0xB0, 0x04};
        stream.WriteRecord(0x00E1, interfaceHdr, 2);
    }
    std::vector<std::uint8_t> table(kTableSize);
    for (int32_t i = 0; i < kTableSize; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    std::uint8_t cell[14] = {};
    std::int64_t written = 0;
    for (std::uint32_t row = 0; written < 100LL * 1000 * 1000; ++row) {
        if (row % 500 == 0) {
            stream.WriteRecord(kTableId, table.data(), kTableSize);
            // Split at BIFF8's limit of 8,224 bytes a record, the table makes pieces of 8,224,
            // 8,224 and 3,552, so three 4-byte headers add 12.
            written += kTableSize + 12;
        }
        for (std::uint16_t col = 0; col < 8; ++col) {
            // The field holds only the low two bytes, so row 65536 is stored as 0 again; the loop
            // runs well past that.
            std::memcpy(cell, &row, 2);
            std::memcpy(cell + 2, &col, 2);
            const double value = row * 0.25 + col;
            std::memcpy(cell + 6, &value, 8);
            const std::uint16_t id = col < 3 ? 0x0203 : col < 6 ? 0x027E : 0x00FD;
            // A 10-byte record ends after the first four bytes of the double.
            const int32_t length = id == 0x0203 ? 14 : 10;
            stream.WriteRecord(id, cell, length);
            written += 4 + length;
        }
    }
    stream.WriteRecord(0x000A, nullptr, 0);
    if (encrypt) stream.EncryptStream();
    stream.Close();
}

double PeakRssMib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. It is a high-water mark, so a later benchmark reports at least
    // what an earlier one reached.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ReadRecords(benchmark::State& state, const char* name, bool encrypted) {
    const std::string file = gFolder + "/" + name;
    // A record length has 16 bits, at most 65535, so every body fits, as does the joined table.
    std::vector<std::uint8_t> data(65536);
    std::int64_t bytes = 0;
    std::uint64_t checksum = 0;
    for (auto _ : state) {
        TXLSStream stream;
        stream.OpenRead(file);
        stream.Seek(0, 0);
        std::uint16_t id = 0, length = 0;
        bool afterFilePass = false;
        while (stream.ReadHeader(id, length) == 4) {
            stream.BeginJoin();
            if (id == 0x0809 || afterFilePass) {
                stream.ReadSkipKey(data.data(), length);
                afterFilePass = false;
            } else if (id == kTableId) {
                // Here length covers just the first piece, so the full size is requested and the
                // read runs on through the CONTINUE records.
                stream.Read(data.data(), kTableSize);
            } else {
                stream.Read(data.data(), length);
            }
            stream.EndJoin();
            if (id == 0x002F && !stream.SetReadPassword(data.data(), "secret")) state.SkipWithError("password");
            // Set after the branch above, so it takes effect on the next record and is cleared
            // there.
            if (id == 0x002F) afterFilePass = true;
            checksum += data[0];
        }
        bytes += stream.StreamSize;
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(bytes);
    state.counters["file_mib"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    state.counters["peak_rss_mib"] = PeakRssMib();
    (void)encrypted;
}

void BM_ReadPlain(benchmark::State& state) {
    ReadRecords(state, "plain.xls", false);
}
void BM_ReadEncrypted(benchmark::State& state) {
    ReadRecords(state, "encrypted.xls", true);
}
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEncrypted)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::GeneratedDataMain(argc, argv, gFolder, [](const std::string& dir) {
        Generate(dir + "/plain.xls", false);
        Generate(dir + "/encrypted.xls", true);
    });
}
