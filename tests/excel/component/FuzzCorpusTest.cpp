// The seed inputs of the .xlsx reader fuzzer, replayed under the sanitizers of the test build.
#include <gtest/gtest.h>

#include <filesystem>

#include "excel/book/XLSBook.h"
#include "fuzz/excel_roundtrip/ExcelRoundTripFuzz.h"
#include "tests/foundation/TempDir.h"

namespace qm {
namespace {

TEST(XlsxFuzzCorpus, InputsRunClean) {
    int32_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QM_EXCEL_XLSX_FUZZ_CORPUS)) {
        const std::string bytes = TTempDir::Read(entry.path().string());
        TXLSBook book;
        TPointerMemoryStream in;
        in.AssignMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
        try {
            book.LoadFromStream(in, false);
        } catch (const std::exception&) {
            continue;
        }
        ++files;
        for (int32_t s = 0; s < book.Count(); ++s) {
            TXLSWorksheet& sheet = *book.Items(s);
            sheet.CalcDimensions();
            for (int32_t r = 0; r <= sheet.LastRow(); ++r) {
                for (int32_t c = 0; c <= sheet.LastCol(); ++c) sheet.AsFmtString(c, r);
            }
        }
    }
    EXPECT_GE(files, 2);
}

// The round trip's seeds: each workbook read, written back and read again gives the same cells.
TEST(RoundTripFuzzCorpus, InputsReadBackTheSame) {
    int32_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QM_EXCEL_ROUNDTRIP_FUZZ_CORPUS)) {
        const std::string bytes = TTempDir::Read(entry.path().string());
        EXPECT_EQ(fuzz::RoundTripDifference(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
            << entry.path();
        ++files;
    }
    EXPECT_GE(files, 4);
}

}  // namespace
}  // namespace qm
