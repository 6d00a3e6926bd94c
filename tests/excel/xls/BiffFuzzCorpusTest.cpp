/*
 * Feeds the stored fuzz inputs back through the fuzz entry points as ordinary tests. Replay runs
 * one entry point over a folder and returns the file count, which each caller holds to a minimum,
 * so a folder that lost its files fails instead of passing with nothing run. The workbook test
 * also names seeds that must read without an error and checks them against the event road. The
 * last test walks encrypted streams record by record, because the password can be set only once
 * the FILEPASS record has been read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/excel_biff/ExcelBiffFuzz.h"
#include "fuzz/excel_cfb/ExcelCfbFuzz.h"
#include "fuzz/excel_formula/ExcelFormulaFuzz.h"

namespace qm {
namespace {

// A file that cannot be opened comes back as an empty string, with no error raised here. Binary
// mode keeps line-end bytes as they are stored.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entry point's own result is ignored; what counts is that it does not throw. The expectation
// is non-fatal, so one bad input is named by its path and the remaining files still run.
int Replay(const char* folder, int (*entry)(const uint8_t*, std::size_t)) {
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string bytes = Slurp(file.path());
        EXPECT_NO_THROW(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file.path();
        ++files;
    }
    return files;
}

// The fuzzers' corpora replayed in the sanitizer build, so that a finding stays fixed.
TEST(BiffFuzzCorpus, CompoundInputsRunClean) {
    EXPECT_GE(Replay(QM_EXCEL_CFB_FUZZ_CORPUS, fuzz::OpenCompoundInput), 10);
}

TEST(BiffFuzzCorpus, RecordInputsRunClean) {
    // This folder also serves the workbook test below, which asks for 20 files of it.
    EXPECT_GE(Replay(QM_EXCEL_BIFF_FUZZ_CORPUS, fuzz::ParseBiffRecords), 7);
}

TEST(BiffFuzzCorpus, WorkbookInputsRunClean) {
    EXPECT_GE(Replay(QM_EXCEL_BIFF_FUZZ_CORPUS, fuzz::ReadWorkbookInput), 20);
    // The seeds themselves are whole workbooks; the event road takes the plain BIFF2-4 ones (the
    // BIFF5 and BIFF8 streams put no sheet where their sheet list says) and gives the same cells.
    for (const char* seed : {"wb_book8.bin", "wb_book5.bin", "wb_book4.bin", "wb_book2.bin", "wb_book2_cells.bin",
                             "wb_book3.bin", "wb_book4_cells.bin"}) {
        const std::string bytes = Slurp(std::string(QM_EXCEL_BIFF_FUZZ_CORPUS) + "/" + seed);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(fuzz::ReadWorkbookError(data, bytes.size()), "") << seed;
        const std::string_view name(seed);
        // The expected result comes from the seed's file name: "wb_book2_cells.bin" holds neither
        // "book8" nor "book5" and must be comparable, "wb_book5.bin" must not. A new seed in the
        // list has to keep to this naming.
        const bool plain = name.find("book8") == name.npos && name.find("book5") == name.npos;
        EXPECT_EQ(fuzz::CompareEventRoad(data, bytes.size()), plain) << seed;
    }
    // Files the event road does not take add nothing, so the minimum keeps this loop from passing
    // without real comparisons.
    int compared = 0;
    for (const auto& file : std::filesystem::directory_iterator(QM_EXCEL_BIFF_FUZZ_CORPUS)) {
        const std::string bytes = Slurp(file.path());
        compared += fuzz::CompareEventRoad(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    EXPECT_GE(compared, 10);
}

TEST(BiffFuzzCorpus, FormulaInputsRunClean) {
    EXPECT_GE(Replay(QM_EXCEL_FORMULA_FUZZ_CORPUS, fuzz::ParseFormulaInput), 32);
}

// The corpus's encrypted files were made by a separate encrypter (the corpus script): ours reads them.
TEST(BiffFuzzCorpus, AnotherEncryptersStreamDecrypts) {
    for (const auto& [file, password, id, fill, size] :
         {std::make_tuple("encrypted_secret.xls", "secret", 0x00FD, 'y', 1500),
          std::make_tuple("encrypted_default.xls", "VelvetSweatshop", 0x00FD, 'v', 300)}) {
        TXLSStream stream;
        EXPECT_EQ(stream.OpenRead(std::string(QM_EXCEL_CFB_FUZZ_CORPUS) + "/" + file), xvExcel97);
        stream.Seek(0, 0);
        std::vector<uint8_t> data(4096);
        uint16_t recordId = 0, length = 0;
        bool found = false, afterFilePass = false;
        while (stream.ReadHeader(recordId, length) == 4) {
            // These records are stored unencrypted, the BOF and the one directly after FILEPASS,
            // so they go through ReadSkipKey instead of Read. Clearing the flag limits the
            // exception to that one record.
            if (recordId == 0x0809 || afterFilePass) {
                stream.ReadSkipKey(data.data(), length);
                afterFilePass = false;
                continue;
            }
            // A sheet list record is mixed: its first four bytes, the sheet's offset, are in the
            // clear and the rest is encrypted. The twelve zeros checked are thus four clear bytes
            // and eight decrypted ones.
            if (recordId == 0x0085) {
                stream.ReadSkipKey(data.data(), 4);
                stream.Read(data.data() + 4, length - 4);
                EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 12), std::vector<uint8_t>(12, 0));
                continue;
            }
            stream.Read(data.data(), length);
            if (recordId == 0x002F) {
                // Fatal, because without the key no later record can be decrypted.
                ASSERT_TRUE(stream.SetReadPassword(data.data(), password)) << file;
                afterFilePass = true;
            }
            if (recordId == id) {
                EXPECT_EQ(std::string(data.begin(), data.begin() + length), std::string(size, fill)) << file;
                found = true;
            }
        }
        // Without this, a walk that ended before the filled record would pass.
        EXPECT_TRUE(found) << file;
    }
}

}  // namespace
}  // namespace qm
