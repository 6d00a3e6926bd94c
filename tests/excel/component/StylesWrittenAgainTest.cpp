// The styles of workbooks that other programs wrote, read and written again: openpyxl finds every
// cell's font, fill, border, number format, alignment and protection as the writer made them
// (same_styles.py compares the two files).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "excel/book/XLSBook.h"
#include "excel/model/XssDataStyleSheet.h"
#include "tests/excel/component/OutsideFixtures.h"

namespace qm {
namespace {

TEST(StylesWrittenAgain, OpenpyxlFindsTheStylesOfTheOutsideWriter) {
    TTempDir dir;
    for (const std::string& file : {test::OutsideFolder() + "/libreoffice.xlsx", test::OutsideFolder() + "/gnumeric.xlsx",
                                    std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/xlsxwriter_styles.xlsx",
                                    std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/openpyxl_absent_colours.xlsx"}) {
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

// A fill's or a border's colour that the file leaves out is read as absent, apart from an
// automatic one and from an explicit white, written back as absent, and a fill or border
// without colours is found again in its list.
TEST(StylesWrittenAgain, AnAbsentColourIsNeitherAutomaticNorWhite) {
    TTempDir dir;
    const std::string written = dir.Path("again.xlsx");
    for (const std::string& file :
         {std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/openpyxl_absent_colours.xlsx", written}) {
        SCOPED_TRACE(file);
        TXLSBook book;
        book.ReadFile(file);
        const TXssDataStyleSheet& styles = book.Manager.StyleSheet();
        // The fills after the two defaults and the borders after the first, as the script made them.
        ASSERT_EQ(styles.Fills.Count(), 6);
        ASSERT_EQ(styles.Borders.Count(), 4);
        const TXssFill& darkGrid = *styles.Fills.GetItems(2);
        const TXssFill& white = *styles.Fills.GetItems(3);
        const TXssFill& lightGray = *styles.Fills.GetItems(4);
        const TXssFill& gray125 = *styles.Fills.GetItems(5);
        const TXssBorder& thin = *styles.Borders.GetItems(1);
        const TXssBorder& mixed = *styles.Borders.GetItems(2);
        struct TCase {
            const TXssColor& Color;
            TXssColorType Type;
        };
        const TCase cases[] = {{darkGrid.GetFgColor(), xcctUnassigned}, {darkGrid.GetBgColor(), xcctUnassigned},
                               {white.GetFgColor(), xcctRGB},           {white.GetBgColor(), xcctUnassigned},
                               {lightGray.GetFgColor(), xcctUnassigned}, {lightGray.GetBgColor(), xcctAuto},
                               {gray125.GetFgColor(), xcctAuto},         {gray125.GetBgColor(), xcctRGB},
                               {thin.Left.Color, xcctUnassigned},        {thin.Bottom.Color, xcctUnassigned},
                               {mixed.Left.Color, xcctRGB},              {mixed.Right.Color, xcctAuto},
                               {mixed.Top.Color, xcctUnassigned},        {mixed.Bottom.Color, xcctUnassigned}};
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(cases[i].Color.ColorType, cases[i].Type) << "case " << i;
            if (cases[i].Type == xcctRGB) {
                EXPECT_EQ(cases[i].Color.ARGB, 0xFFFFFFFFu) << "case " << i;
            }
        }
        EXPECT_TRUE(darkGrid.Equal(darkGrid));
        EXPECT_TRUE(thin.Equal(thin));
        EXPECT_FALSE(darkGrid.Equal(white));
        if (file != written) book.WriteFile(written);
    }
}

}  // namespace
}  // namespace qm
