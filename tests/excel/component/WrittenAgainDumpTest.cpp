// Before and after a change of the reading or writing code: every workbook fixture read and
// written again, as .xlsx and as .xls, into the folder QM_EXCEL_DUMP_DIR names.
// scripts/compare-written.py compares two such folders member by member. Without the variable
// the test does nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "excel/book/XLSBook.h"
#include "tests/excel/component/OutsideFixtures.h"
#include "tests/excel/component/SheetPartsFixture.h"

namespace qm {
namespace {

TEST(WrittenAgainDump, EveryFixtureReadAndWritten) {
    const char* out = std::getenv("QM_EXCEL_DUMP_DIR");
    if (!out || !*out) GTEST_SKIP() << "QM_EXCEL_DUMP_DIR is not set";
    std::filesystem::create_directories(out);
    TTempDir dir;
    std::vector<std::string> inputs = test::OutsideWorkbooks();
    for (const char* folder : {QM_EXCEL_OBJECTS_FIXTURES, QM_EXCEL_XLSX_FUZZ_CORPUS, QM_EXCEL_ROUNDTRIP_FUZZ_CORPUS}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".xls" || ext == ".xlsx") inputs.push_back(entry.path().string());
        }
    }
    for (const char* kind : {"everything", "faults"}) inputs.push_back(test::SheetPartsFixture(dir, kind));
    int32_t written = 0;
    for (const std::string& input : inputs) {
        const std::filesystem::path in(input);
        const std::string folder = input.rfind(dir.Path(""), 0) == 0 ? "sheet_parts" : in.parent_path().filename().string();
        const std::string name = folder + "_" + in.filename().string();
        for (const char* ext : {".xlsx", ".xls"}) {
            try {
                TXLSBook book;
                book.ReadFile(input);
                book.WriteFile(std::string(out) + "/" + name + ext);
                ++written;
            } catch (const std::exception& e) {
                std::ofstream(std::string(out) + "/" + name + ext + ".error") << e.what();
            }
        }
    }
    EXPECT_GT(written, 0);
}

}  // namespace
}  // namespace qm
