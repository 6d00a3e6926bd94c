// The styles of workbooks that other programs wrote, read and written again: openpyxl finds every
// cell's font, fill, border, number format, alignment and protection as the writer made them
// (same_styles.py compares the two files).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "excel/component/XLSBook.h"
#include "tests/excel/component/OutsideFixtures.h"

namespace qm {
namespace {

TEST(StylesWrittenAgain, OpenpyxlFindsTheStylesOfTheOutsideWriter) {
    TTempDir dir;
    for (const std::string& file : {test::OutsideFolder() + "/libreoffice.xlsx", test::OutsideFolder() + "/gnumeric.xlsx",
                                    std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/xlsxwriter_styles.xlsx"}) {
        SCOPED_TRACE(file);
        const std::string written = dir.Path(std::filesystem::path(file).filename().string());
        TXLSBook book;
        book.ReadFile(file);
        book.WriteFile(written);
        const std::string found =
            test::Run("/usr/bin/python3 '" + std::string(QM_COMPONENT_TEST_DIR) + "/same_styles.py' '" + file + "' '" + written + "'");
        const std::size_t at = found.rfind(" styled cells, ");
        ASSERT_NE(at, std::string::npos) << found;
        const std::size_t line = found.rfind('\n', at);
        EXPECT_GT(std::stoi(found.substr(line == std::string::npos ? 0 : line + 1)), 0) << found;
        EXPECT_EQ(found.substr(at), " styled cells, 0 differences\n") << found;
    }
}

}  // namespace
}  // namespace qm
