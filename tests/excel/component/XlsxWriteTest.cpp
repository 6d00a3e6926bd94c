// Writing .xlsx packages: what the parts hold, checked in the XML, by our reader and by openpyxl.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "excel/component/XLSBook.h"
#include "excel/component/XLSWriteXLSX.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "tests/excel/component/XlsxWriteFixture.h"

namespace qm {
namespace {

using test::Member;
using test::Members;
using test::Openpyxl;
using test::Py;

TEST(XlsxWrite, NewWorkbookOfNumbersAndTexts) {
    TTempDir dir;
    const std::string path = dir.Path("new.xlsx");
    {
        TXLSBook book;
        TXLSWorksheet& sheet = *book.Items(0);
        sheet.SetAsFloat(0, 0, 1.5);
        sheet.SetAsFloat(1, 0, -42);
        sheet.SetAsString(0, 1, "text & <more>");
        sheet.SetAsFloat(2, 3, 1e20);
        book.WriteFile(path);
    }
    EXPECT_EQ(Openpyxl(path),
              "Sheet1!A1=1.5\nSheet1!B1=-42\nSheet1!A2='text & <more>'\nSheet1!C4=1e+20\n");
    TXLSBook back;
    back.ReadFile(path);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0)->GetName(), "Sheet1");
    EXPECT_EQ(back.Items(0)->AsString(0, 0), "1.5");
    EXPECT_EQ(back.Items(0)->AsString(1, 0), "-42");
    EXPECT_EQ(back.Items(0)->AsString(0, 1), "text & <more>");
}

TEST(XlsxWrite, PackageLayoutOfANewWorkbookOfNumbers) {
    TTempDir dir;
    const std::string path = dir.Path("numbers.xlsx");
    {
        TXLSBook book;
        for (int r = 0; r < 3; ++r) book.Items(0)->SetAsFloat(0, r, r + 0.25);
        book.WriteFile(path);
    }
    EXPECT_EQ(Members(path),
              "docProps/core.xml\ndocProps/app.xml\nxl/styles.xml\nxl/worksheets/sheet1.xml\nxl/workbook.xml\n"
              "xl/theme/theme1.xml\n[Content_Types].xml\n_rels/.rels\nxl/_rels/workbook.xml.rels\n");
    const std::string app = Member(path, "docProps/app.xml");
    EXPECT_NE(app.find("<vt:lpstr>Worksheets</vt:lpstr>"), std::string::npos) << app;
    EXPECT_NE(app.find("<vt:i4>1</vt:i4>"), std::string::npos) << app;
    EXPECT_NE(app.find("<TitlesOfParts>"), std::string::npos) << app;
    EXPECT_NE(app.find("<vt:lpstr>Sheet1</vt:lpstr>"), std::string::npos) << app;
    const std::string workbook = Member(path, "xl/workbook.xml");
    EXPECT_NE(workbook.find("<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"5246\" />"),
              std::string::npos)
        << workbook;
    EXPECT_NE(workbook.find("<calcPr calcId=\"125725\" />"), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId"), std::string::npos) << workbook;
    EXPECT_EQ(workbook.find("bookViews"), std::string::npos) << workbook;
    EXPECT_EQ(Openpyxl(path), "Sheet1!A1=0.25\nSheet1!A2=1.25\nSheet1!A3=2.25\n");
}

}  // namespace
}  // namespace qm
