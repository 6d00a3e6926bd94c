// A workbook holding everything besides cells, read, written and read again: our model and
// openpyxl (a reader we did not write) see the same before and after, and the written package
// is whole (the standard library's zip and XML readers check its relationships).
#include <gtest/gtest.h>

#include <sstream>

#include "excel/book/XLSBook.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssManager.h"
#include "tests/excel/component/SheetPartsFixture.h"

namespace qm {
namespace {

using test::TSheetPartsBook;

// What the acceptance compares, as openpyxl sees it.
const char* const kOpenpyxlView = R"(
for ws in b.worksheets:
    print(ws.title)
    print(sorted(str(r) for r in ws.merged_cells.ranges))
    print([(c.coordinate, c.hyperlink.target, c.hyperlink.location) for row in ws.iter_rows() for c in row if c.hyperlink])
    print([(c.coordinate, c.comment.text, c.comment.author) for row in ws.iter_rows() for c in row if c.comment])
    print(ws.freeze_panes, ws.auto_filter.ref, ws.print_area)
    print([str(v.sqref) for v in ws.data_validations.dataValidation])
    print([str(k.sqref) for k in ws.conditional_formatting])
    print(sorted(ws.tables.items()))
    p = ws.protection
    print(p.sheet, p.algorithmName, p.hashValue, p.saltValue, p.spinCount)
    print([type(c).__name__ for c in ws._charts], len(ws._pivots))
for cs in b.chartsheets:
    print(cs.title, [type(c).__name__ for c in cs._charts])
)";

// The same, as our model holds it.
std::string ModelView(TXLSBook& book) {
    // Builds one text from values only, never from pointers, so that the views of two separately
    // loaded books can be compared as strings. Anything not printed here is not covered by that
    // comparison.
    std::ostringstream out;
    TXssDataWorksheets& sheets = book.Model().Worksheets();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TXssDataWorksheet& s = *sheets.GetItems(i);
        // Chart sheets go through the same steps as worksheets, so their lists and AutoFilter must
        // exist too, even if empty.
        out << s.Name << (s.IsChartSheet ? " chart" : "") << "\n";
        for (int32_t k = 0; k < s.MergedCells->Count(); ++k) out << XssUtils::AreaToRefStr(s.MergedCells->GetItems(k)->Area) << " ";
        out << "\n";
        for (int32_t k = 0; k < s.Hyperlinks->Count(); ++k) {
            const TXssHyperlink& h = *s.Hyperlinks->GetItems(k);
            out << XssUtils::AreaToRefStr(h.Area) << "=" << h.Address << "|" << h.Location << " ";
        }
        out << "\n";
        for (const auto& c : *s.Comments) out << c->Col << "," << c->Row << "=" << c->Text << "|" << c->Author << " ";
        out << "\n";
        for (const auto& v : s.SheetViews) out << v->Pane.state << ":" << XssUtils::AreaToRefStr(v->Pane.topLeftCell) << " ";
        // Only the number of filter columns and sort conditions is compared; what the filters hold
        // is checked in the read tests.
        out << XssUtils::AreaToRefStr(s.AutoFilter->Ref) << " " << s.AutoFilter->Columns.size() << " "
            << s.AutoFilter->SortState.SortConditions.Count() << "\n";
        for (int32_t k = 0; k < s.DataValidations->Count(); ++k) out << s.DataValidations->GetItems(k)->sqref.GetAsString() << " ";
        for (int32_t k = 0; k < s.ConditionalFormats->Count(); ++k) {
            const TXssConditionalFormatting& f = *s.ConditionalFormats->GetItems(k);
            // Prints whether a format is attached, since its address differs from book to book.
            // Every formatting is expected to have at least one rule.
            out << f.sqref.GetAsString() << "/" << f.CfRules.Count() << "/" << (f.CfRules.GetItems(0)->dxf != nullptr) << " ";
        }
        out << "\n";
        for (const auto& t : *s.Tables)
            out << t->Name << "=" << XssUtils::AreaToRefStr(t->Ref) << "/" << t->Columns.Count() << "/"
                << t->TableStyleInfo.name << "/" << !t->QueryTable.IsEmpty() << " ";
        // The algorithm, hash, salt and spin count must all survive, or the user's password would
        // no longer unlock the sheet.
        const TXssSheetProtection& p = s.SheetProtection;
        out << "\n" << p.sheet << p.objects << " " << p.algorithmName << " " << p.hashValue << " " << p.saltValue << " "
            << p.spinCount << "\n";
        // Printer settings are compared by size, with 0 standing for none.
        out << s.Drawing->HasContent() << " " << s.PivotTables.Count() << " " << s.PageSetup.orientation << " "
            << (s.PageSetup.PrinterSettings ? s.PageSetup.PrinterSettings->GetSize() : 0) << " " << s.SheetPr.codeName
            << " " << s.SheetViews.Count() << "\n";
    }
    // Workbook-wide protection comes once, after all the sheets.
    const TXssDataWorkbook& wb = book.Model().Workbook();
    out << wb.FileSharing.algorithmName << wb.FileSharing.hashValue << wb.FileSharing.saltValue << wb.FileSharing.spinCount
        << " " << wb.WorkbookProtection.workbookAlgorithmName << wb.WorkbookProtection.workbookHashValue
        << wb.WorkbookProtection.workbookSaltValue << wb.WorkbookProtection.workbookSpinCount << "\n";
    // Just the number of pictures; the round trip test compares their bytes separately.
    out << book.Model().Graphics().Images.size() << "\n";
    return out.str();
}

// Writes the book; false (the test skips) while this build cannot write .xlsx files.
bool Write(TXLSBook& book, const std::string& path) {
    // Only the exact message of a build without the writer turns into a skip. Any other exception
    // is passed on and fails the test.
    try {
        book.WriteFile(path);
    } catch (const Exception& e) {
        if (std::string(e.what()) == "Writing .xlsx files is not available") return false;
        throw;
    }
    return true;
}

// Whether the two packages hold the same pictures, byte for byte.
bool SameMedia(const std::string& a, const std::string& b) {
    // Compares sorted contents rather than names, so a picture may be renamed in the written
    // package. Two packages without pictures count as different, and a script that fails does not
    // print True, so it gives false as well. The paths stand in single quotes and must not contain
    // one.
    return test::Run("/usr/bin/python3 -c \"import sys, zipfile\n"
                     "def m(p):\n z = zipfile.ZipFile(p)\n return sorted(z.read(n) for n in z.namelist() "
                     "if n.startswith('xl/media/'))\n"
                     "print(m(sys.argv[1]) == m(sys.argv[2]) and len(m(sys.argv[1])) > 0)\" '" +
                     a + "' '" + b + "'") == "True\n";
}

TEST(SheetPartsRoundTrip, AWorkbookWrittenAgainKeepsWhatTheUserPutInIt) {
    TSheetPartsBook r("everything");
    // Both views are taken before writing, so they describe the workbook as it was read.
    const std::string before = ModelView(r.book);
    const std::string seenBefore = test::OpenpyxlScript(r.path, kOpenpyxlView);
    ASSERT_EQ(seenBefore.find("Traceback"), std::string::npos) << seenBefore;
    // Sanity: the view holds what the fixture put in.
    EXPECT_NE(seenBefore.find("['H1:I2']"), std::string::npos) << seenBefore;
    EXPECT_NE(seenBefore.find("SHA-512 aGFzaA== c2FsdA== 100000"), std::string::npos) << seenBefore;
    // One bar chart and one pivot table, in the form the script prints them.
    EXPECT_NE(seenBefore.find("['BarChart'] 1"), std::string::npos) << seenBefore;

    const std::string written = r.dir.Path("written.xlsx");
    if (!Write(r.book, written)) GTEST_SKIP() << "this build does not write .xlsx files";
    // On a mismatch the workbook part of the written package is printed to help find the cause.
    EXPECT_EQ(test::OpenpyxlScript(written, kOpenpyxlView), seenBefore)
        << test::Run("/usr/bin/python3 -c \"import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml'))\" '" +
                     written + "'");
    const std::string check = test::Run("/usr/bin/python3 '" QM_COMPONENT_TEST_DIR "/check_package.py' '" + written + "'");
    // Empty output would have no MISSING in it either, so the next line also asks for a word that
    // the script prints only when it has something to report.
    EXPECT_EQ(check.find("MISSING"), std::string::npos) << check;
    EXPECT_NE(check.find("embed"), std::string::npos) << check;

    // A fresh book, so nothing left in memory from the first reading can hide a loss in the file.
    TXLSBook again;
    again.ReadFile(written);
    EXPECT_EQ(ModelView(again), before);
    // The picture's bytes come back unchanged.
    ASSERT_EQ(again.Model().Graphics().Images.size(), 1u);
    // This compares the bytes as our reader loads them, while SameMedia compares them in the
    // packages without our reader.
    EXPECT_EQ(again.Model().Graphics().Images[0].Bytes, r.book.Model().Graphics().Images[0].Bytes);
    EXPECT_TRUE(SameMedia(r.path, written));
    // The pivot table keeps its tree; its cache id is the cache's position.
    TXLSPivotTable& pivot = *again.Model().Worksheets().GetItems(0)->PivotTables.GetItems(0);
    EXPECT_EQ(pivot.Table.Root().GetItems(0)->Attributes.GetValue("name"), "Pivot1");
    ASSERT_NE(pivot.CacheDefinition, nullptr);
    // Compared with the cache's own id and not with the 5 of the fixture, because writing may
    // number the caches anew. The tree and the cache must agree.
    EXPECT_EQ(pivot.Table.Root().GetItems(0)->Attributes.GetValue("cacheId"), std::to_string(pivot.CacheDefinition->CacheId));
}

TEST(SheetPartsRoundTrip, TenRowsAppendedThroughTheComponentKeepEverythingElse) {
    TSheetPartsBook r("everything");
    const std::string seenBefore = test::OpenpyxlScript(r.path, kOpenpyxlView);
    TXLSWorksheet& data = *r.book.Items(0);
    // Rows count from zero, so 10 to 19 are sheet rows 11 to 20, just below the filtered range
    // A1:C10.
    for (int32_t row = 10; row < 20; ++row) {
        data.SetAsString(0, row, "added" + std::to_string(row));
        data.SetAsFloat(1, row, row);
    }
    const std::string written = r.dir.Path("appended.xlsx");
    if (!Write(r.book, written)) GTEST_SKIP() << "this build does not write .xlsx files";
    // The script prints only cells with a link or a comment, so plain new cells must leave its
    // output unchanged.
    EXPECT_EQ(test::OpenpyxlScript(written, kOpenpyxlView), seenBefore);
    const std::string cells = test::OpenpyxlScript(written, "ws = b['Data']\nprint(ws['A20'].value, ws['B20'].value, ws.max_row)\n");
    // Row index 19 is sheet row 20, the last one: column A holds "added19" and column B the number
    // 19.
    EXPECT_EQ(cells, "added19 19 20\n");
}

}  // namespace
}  // namespace qm
