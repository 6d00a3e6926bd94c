// Everything of a sheet besides its cells, read from packages that our fixture script writes;
// openpyxl (a reader we did not write) opens the same packages.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "excel/book/XLSBook.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/XgdDocXLSXDrawing.h"
#include "tests/excel/component/SheetPartsFixture.h"

namespace qm {
namespace {

using test::TSheetPartsBook;

// Joins three things by cell: the comment text, the author list and the VML shape that draws each
// note. Afterwards a note's shape hangs on its comment and the sheet's Vml tree keeps what is left
// over.
TEST(SheetPartsRead, CommentsJoinTheirShapesAndAuthors) {
    TSheetPartsBook r("everything");
    TXssDataWorksheet& data = r.Data();
    TXssComments& comments = *data.Comments;
    ASSERT_EQ(comments.Count(), 3);
    EXPECT_EQ(comments.Authors, (std::vector<std::string>{"Ann", "Bob"}));
    // Columns and rows count from zero, so {2, 4} is cell C5.
    const struct {
        int32_t col, row;
        const char* author;
        const char* text;
    } expected[] = {{0, 0, "Ann", "first note"}, {1, 0, "Bob", "Bob: second"}, {2, 4, "Ann", "third note"}};
    for (int32_t i = 0; i < 3; ++i) {
        const TXssComment& c = *comments.GetItems(i);
        EXPECT_EQ(c.Col, expected[i].col);
        EXPECT_EQ(c.Row, expected[i].row);
        EXPECT_EQ(c.Author, expected[i].author);
        EXPECT_EQ(c.Text, expected[i].text);
        // Adjacent shapes both join their comments.
        EXPECT_NE(c.Shape, nullptr) << i;
    }
    // Runs: "Bob:" bold, then a run without properties.
    ASSERT_EQ(comments.GetItems(1)->FontRuns.size(), 1u);
    // One entry covers both runs: the bold run starts at character 0, and the run without
    // properties adds no entry of its own.
    EXPECT_EQ(comments.GetItems(1)->FontRuns[0].Position, 0);

    // fillcolor "#FF0000" and x:Row 0 without an anchor.
    const TXssComment& first = *comments.GetItems(0);
    // The colour is held as 0xRRGGBB with no alpha byte, unlike the ARGB of a tab colour.
    EXPECT_EQ(first.FillColor, 0xFF0000u);
    // Without an anchor the box is worked out from the cell: top is row - 1 but not below 0,
    // bottom is row + 3, left is column + 1 and right is column + 3. For A1 that gives rows 0 to 3
    // and columns 1 to 3.
    EXPECT_EQ(first.TopRow, 0);
    EXPECT_EQ(first.BottomRow, 3);
    EXPECT_EQ(first.LeftColumn, 1);
    EXPECT_EQ(first.RightColumn, 3);
    // An anchor from the file: "3, 15, 3, 10, 5, 31, 7, 9".
    const TXssComment& third = *comments.GetItems(2);
    // An anchor lists left column, top row, right column and bottom row, each followed by an
    // offset inside that cell. Only the cell numbers are checked here: 3, 3 and 7, the offsets
    // being 15, 10 and 9.
    EXPECT_EQ(third.LeftColumn, 3);
    EXPECT_EQ(third.TopRow, 3);
    EXPECT_EQ(third.BottomRow, 7);
    EXPECT_EQ(third.FillColor, 0xFFFFE1u);

    // The button shape stays in the drawing, after the layout and the shape type.
    ASSERT_FALSE(data.Vml.IsEmpty());
    // The root node is a wrapper whose first child is the document element. Three children remain
    // because the three note shapes have left the tree for their comments.
    const TXgdDOMNode& vml = *data.Vml.Root().GetItems(0);
    ASSERT_EQ(vml.GetCount(), 3);
    EXPECT_EQ(vml.GetItems(2)->Name, "v:shape");
    EXPECT_EQ(vml.GetItems(2)->FindPath("x:ClientData", true)->Attributes.GetValue("ObjectType"), "Button");
    // 6107 is the code that the faults test below gets for broken references, and 6108 the one for
    // a dropped extension list. A sound workbook must raise neither.
    EXPECT_FALSE(r.Warned(6107));
    EXPECT_FALSE(r.Warned(6108));
}

TEST(SheetPartsRead, FiltersFormatsValidationsAndPageSetup) {
    TSheetPartsBook r("everything");
    TXssDataWorksheet& data = r.Data();
    const TXssAutoFilter& filter = *data.AutoFilter;
    // An area is written first row, last row, first column, last column, all from zero, so {0, 9,
    // 0, 2} is A1:C10.
    EXPECT_EQ(filter.Ref, (TXLSCellAreaRec{0, 9, 0, 2}));
    ASSERT_EQ(filter.Columns.size(), 3u);
    // Each of the three columns carries a different kind of filter, and the Has flags tell which
    // kind applies.
    EXPECT_EQ(filter.Columns[0]->Values, (std::vector<std::string>{"item2", "item3"}));
    EXPECT_FALSE(filter.Columns[0]->HasTop10);
    EXPECT_TRUE(filter.Columns[1]->HasTop10);
    EXPECT_EQ(filter.Columns[1]->val, 5);
    EXPECT_TRUE(filter.Columns[2]->HasCustomFilters);
    EXPECT_EQ(filter.Columns[2]->CustomFilters[0].operator_, 5);  // greaterThan
    EXPECT_EQ(filter.Columns[2]->CustomFilters[0].val, "3");
    EXPECT_EQ(filter.Columns[2]->dynamicType, 255);
    ASSERT_EQ(filter.SortState.SortConditions.Count(), 2);
    EXPECT_TRUE(filter.SortState.SortConditions.GetItems(1)->descending);
    // In the same row-first order this is B2:B10, the second column without its header row.
    EXPECT_EQ(filter.SortState.SortConditions.GetItems(1)->ref, (TXLSCellAreaRec{1, 9, 1, 1}));

    TXssConditionalFormattings& formats = *data.ConditionalFormats;
    ASSERT_EQ(formats.Count(), 2);
    const TXssCfRule& withDxf = *formats.GetItems(0)->CfRules.GetItems(0);
    // Compares pointers: the rule refers to the very object in the style sheet's list, not to an
    // equal copy.
    EXPECT_EQ(withDxf.dxf, r.book.Model().StyleSheet().DXFs.GetItems(0));
    EXPECT_EQ(withDxf.GetFormulas(0), "5");
    // A rule's range may be several areas; they come back in order, parted by a space, and a
    // single cell has no colon.
    EXPECT_EQ(formats.GetItems(1)->sqref.GetAsString(), "C2:C10 A12");
    const TXssCfRule& four = *formats.GetItems(1)->CfRules.GetItems(0);
    // Null here means the rule has no format of its own. A reference outside the list also ends as
    // null, but with a 6107 warning, which this workbook does not raise.
    EXPECT_EQ(four.dxf, nullptr);
    EXPECT_EQ(four.GetFormulas(0), "C2>1");
    // Formulas are numbered from zero, so this is the third one and shows that later formulas are
    // not lost.
    EXPECT_EQ(four.GetFormulas(2), "C4");

    ASSERT_EQ(data.DataValidations->Count(), 1);
    const TXssDataValidation& v = *data.DataValidations->GetItems(0);
    EXPECT_EQ(v.sqref.GetAsString(), "C2:C10");
    // The quotes belong to the value: the formula is a string literal that lists the choices.
    EXPECT_EQ(v.formula1, "\"1,2,3\"");
    EXPECT_TRUE(v.showErrorMessage);

    EXPECT_EQ(data.PageSetup.paperSize, 9);
    EXPECT_EQ(data.PageSetup.orientation, 2);  // landscape
    ASSERT_NE(data.PageSetup.PrinterSettings, nullptr);
    // The length is given because the data holds a NUL byte, at which a plain C string would end:
    // 2 + 7 + 1 + 8 + 1 = 19 bytes.
    const std::string printer("\x01\x02printer\0settings\xff", 19);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.PageSetup.PrinterSettings->Memory()),
                          static_cast<std::size_t>(data.PageSetup.PrinterSettings->GetSize())),
              printer);
    EXPECT_DOUBLE_EQ(data.PageMargins.left, 0.5);
}

TEST(SheetPartsRead, ViewsLinksProtectionTablesPivotsAndDrawings) {
    TSheetPartsBook r("everything");
    TXssDataWorksheet& data = r.Data();
    ASSERT_EQ(data.SheetViews.Count(), 1);
    const TXssPane& pane = data.SheetViews.GetItems(0)->Pane;
    EXPECT_EQ(pane.state, 1);  // frozen
    EXPECT_EQ(pane.ySplit, 1);
    // With one row frozen, the lower pane begins at A2, which is row 1 and column 0 here.
    EXPECT_EQ(pane.topLeftCell, (TXLSCellAreaRec{1, 1, 0, 0}));
    EXPECT_EQ(data.SheetPr.codeName, "Data");
    EXPECT_EQ(data.MergedCells->Count(), 1);

    ASSERT_EQ(data.Hyperlinks->Count(), 2);
    EXPECT_EQ(data.Hyperlinks->GetItems(0)->Address, "http://example.com/");
    EXPECT_EQ(data.Hyperlinks->GetItems(0)->ToolTip, "site");
    // A link inside the workbook fills Location, while the web link above fills Address.
    EXPECT_EQ(data.Hyperlinks->GetItems(1)->Location, "'Data'!C5");
    EXPECT_EQ(data.Hyperlinks->GetItems(1)->Display, "go");

    const TXssSheetProtection& p = data.SheetProtection;
    EXPECT_TRUE(p.sheet);
    // Hash, salt and spin count stay text as the file has them. Sheet, file sharing and workbook
    // protection use different values, so a mix-up between the three would show.
    EXPECT_EQ(p.algorithmName, "SHA-512");
    EXPECT_EQ(p.hashValue, "aGFzaA==");
    EXPECT_EQ(p.saltValue, "c2FsdA==");
    EXPECT_EQ(p.spinCount, "100000");
    const TXssDataWorkbook& book = r.book.Model().Workbook();
    EXPECT_EQ(book.FileSharing.algorithmName, "SHA-512");
    EXPECT_EQ(book.FileSharing.hashValue, "ZmlsZQ==");
    EXPECT_EQ(book.FileSharing.saltValue, "c2FsdDI=");
    EXPECT_EQ(book.FileSharing.spinCount, "1000");
    EXPECT_TRUE(book.WorkbookProtection.lockStructure);
    EXPECT_EQ(book.WorkbookProtection.workbookAlgorithmName, "SHA-256");
    EXPECT_EQ(book.WorkbookProtection.workbookHashValue, "d2I=");
    EXPECT_EQ(book.WorkbookProtection.workbookSaltValue, "czM=");
    EXPECT_EQ(book.WorkbookProtection.workbookSpinCount, "5000");

    ASSERT_EQ(data.Tables->Count(), 1);
    const TXssTable& table = *data.Tables->GetItems(0);
    EXPECT_EQ(table.Name, "Table1");
    EXPECT_EQ(table.Ref, (TXLSCellAreaRec{0, 3, 4, 5}));
    EXPECT_EQ(table.tableType, 2);  // queryTable
    ASSERT_EQ(table.Columns.Count(), 2);
    EXPECT_EQ(table.Columns.GetItems(1)->name, "Val");
    EXPECT_EQ(table.Columns.GetItems(1)->queryTableFieldId, 2);
    EXPECT_EQ(table.TableStyleInfo.name, "TableStyleMedium2");
    EXPECT_TRUE(table.TableStyleInfo.showRowStripes);
    // The table has a filter of its own over E1:F4, apart from the sheet's filter over A1:C10.
    EXPECT_EQ(table.AutoFilter->Ref, (TXLSCellAreaRec{0, 3, 4, 5}));
    ASSERT_FALSE(const_cast<TXssTable&>(table).QueryTable.IsEmpty());
    EXPECT_EQ(const_cast<TXssTable&>(table).QueryTable.Root().GetItems(0)->Name, "queryTable");

    ASSERT_EQ(data.PivotTables.Count(), 1);
    TXLSPivotTable& pivot = *data.PivotTables.GetItems(0);
    // The pivot table must have found its cache in the workbook; the use count of 1 matches the
    // one pivot table on this sheet.
    ASSERT_NE(pivot.CacheDefinition, nullptr);
    EXPECT_EQ(pivot.CacheDefinition->CacheId, 5);
    EXPECT_EQ(pivot.CacheDefinition->UseCount, 1);
    EXPECT_EQ(pivot.Table.Root().GetItems(0)->Attributes.GetValue("name"), "Pivot1");

    // The picture went to the graphics store; the chart and its colours stay with the drawing.
    ASSERT_TRUE(data.Drawing->HasContent());
    // Pictures are stored once for the whole workbook, and a drawing part refers to its picture by
    // the index in this list, as parts[0]->Image does below.
    const auto& images = r.book.Model().Graphics().Images;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Type, "png");
    EXPECT_EQ(std::string(images[0].Bytes.begin(), images[0].Bytes.begin() + 4), "\x89PNG");
    // The cast is unchecked and relies on the drawing of a book read from .xlsx being of this
    // class.
    const auto& parts = static_cast<TXGDDocXLSXDrawing&>(*data.Drawing).Parts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->Image, 0);
    EXPECT_EQ(parts[1]->FullName, "xl/charts/chart1.xml");
    ASSERT_EQ(parts[1]->Children.size(), 1u);
    EXPECT_EQ(parts[1]->Children[0]->FullName, "xl/charts/colors1.xml");

    // Read parts are not kept a second time as unread ones.
    TXLSSavedFileDataSheet* kept = r.book.Model().FileData().SheetParts(0);
    // Either there is no record for the sheet at all or its lists are empty; both mean that
    // nothing was kept twice.
    EXPECT_TRUE(kept == nullptr || (kept->Tables.Count() == 0 && kept->Others.Count() == 0));
}

TEST(SheetPartsRead, AKeptPartThatClaimsGigabytesIsLeftOutWithAWarning) {
    // The chart's colours declare ~4 GB in both headers but hold a few hundred bytes.
    TTempDir dir;
    // The package is patched as raw bytes in memory, so the compressed data stays intact and only
    // the declared sizes change.
    std::string zip = TTempDir::Read(test::SheetPartsFixture(dir, "everything"));
    const std::string name = "xl/charts/colors1.xml";
    // Overwrites a four-byte little-endian size with 0xF0000000: the bytes 00 00 00 F0, about 4.03
    // billion.
    const auto declare = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + static_cast<std::size_t>(i)] = static_cast<char>(0xF0000000u >> (8 * i));
    };
    int patched = 0;
    for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
        // In a ZIP local header the uncompressed size is at offset 22 and the name at 30. The
        // signature is compared first, so a chance "PK" inside compressed data is passed over.
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) declare(at + 22), ++patched;
        // The central directory repeats the size at offset 24 and has the name at 46; both copies
        // must tell the same story.
        if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0) declare(at + 24), ++patched;
    }
    // One local header and one directory entry. With fewer, the rest of the test would run on an
    // honest file and prove nothing.
    ASSERT_EQ(patched, 2);
    TXLSBook book;
    book.GetErrors().SaveToList = true;
    // On Linux ru_maxrss is in KiB and is the highest value the process has reached, so the
    // difference tells how far reading raised that peak.
    const auto peakKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long before = peakKiB();
    book.ReadFile(dir.Write("claims.xlsx", zip));
    // Taken at its word, the claim would have cost gigabytes.
    EXPECT_LT(peakKiB() - before, 256L * 1024);

    // The drawing and its chart stay; only the member that lied is left out, and named.
    const auto& parts =
        static_cast<TXGDDocXLSXDrawing&>(*book.Model().Worksheets().GetItems(0)->Drawing).Parts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1]->FullName, "xl/charts/chart1.xml");
    EXPECT_TRUE(parts[1]->Children.empty());
    bool named = false;
    // Looks for the member's name in the text, whatever the message's code is.
    for (const auto& m : book.GetErrors().Messages()) named = named || m.Text.find(name) != std::string::npos;
    EXPECT_TRUE(named);
}

TEST(SheetPartsRead, ChartsheetKeepsItsSettingsAndDrawing) {
    TSheetPartsBook r("everything");
    // Chart sheets share one list with the worksheets, in workbook order, so this one follows Data
    // at index 1.
    TXssDataWorksheet& chart = *r.book.Model().Worksheets().GetItems(1);
    ASSERT_TRUE(chart.IsChartSheet);
    EXPECT_EQ(chart.SheetPr.codeName, "ChartCode");
    EXPECT_FALSE(chart.SheetPr.published);
    // Opaque red, with alpha in the top byte.
    EXPECT_EQ(chart.SheetPr.tabColor.ARGB, 0xFFFF0000u);
    ASSERT_EQ(chart.SheetViews.Count(), 1);
    EXPECT_EQ(chart.SheetViews.GetItems(0)->zoomScale, 80);
    EXPECT_TRUE(chart.SheetViews.GetItems(0)->zoomToFit);
    // Only objects of the protection is kept; content has no place.
    EXPECT_TRUE(chart.SheetProtection.objects);
    EXPECT_FALSE(chart.SheetProtection.sheet);
    ASSERT_TRUE(chart.Drawing->HasContent());
    const auto& parts = static_cast<TXGDDocXLSXDrawing&>(*chart.Drawing).Parts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->FullName, "xl/charts/chart2.xml");
}

TEST(SheetPartsRead, BrokenDecorationWarnsOnceEachAndTheCellsLoad) {
    // The second argument skips the openpyxl check, so this damaged package is read by the
    // component alone.
    TSheetPartsBook r("faults", false);
    TXLSWorksheet& s = *r.book.Items(0);
    EXPECT_EQ(s.AsString(0, 0), "x");
    EXPECT_EQ(s.AsString(1, 1), "3");
    TXssDataWorksheet& data = r.Data();
    ASSERT_EQ(data.Comments->Count(), 2);
    // The author number 9 points past the two authors: the comment stays, with an empty name and
    // index -1, and the next comment still gets its own author.
    EXPECT_EQ(data.Comments->GetItems(0)->Author, "");
    EXPECT_EQ(data.Comments->GetItems(0)->GetAuthorIndex(), -1);
    EXPECT_EQ(data.Comments->GetItems(1)->Author, "Bob");
    EXPECT_EQ(data.ConditionalFormats->GetItems(0)->CfRules.GetItems(0)->dxf, nullptr);
    EXPECT_FALSE(data.Drawing->HasContent());
    std::vector<std::string> warnings;
    for (const auto& m : r.book.GetErrors().Messages()) {
        if (m.Code == 6107) warnings.push_back(m.Text);
    }
    // Asserted before the list is indexed. The order below is the order in which the faults were
    // logged: format, drawing, author.
    ASSERT_EQ(warnings.size(), 3u);
    // The extension list's content is dropped, and the log says so once.
    int32_t extensions = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& m : r.book.GetErrors().Messages()) extensions += m.Code == 6108;
    EXPECT_EQ(extensions, 1);
    EXPECT_NE(warnings[0].find("differential format 40 of 3"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("drawing9.xml"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("author 9 of 2"), std::string::npos) << warnings[2];
}

TEST(SheetPartsRead, ManyShapesAndACycleOfDrawingPartsReadInBoundedWork) {
    TSheetPartsBook r("hostile", false);
    TXssDataWorksheet& data = r.Data();
    ASSERT_EQ(data.Comments->Count(), 20);
    // All 20 comments must find their shape among the 10000.
    for (const auto& c : *data.Comments) EXPECT_NE(c->Shape, nullptr);
    // Layout, shape type and the shapes no comment took.
    EXPECT_EQ(data.Vml.Root().GetItems(0)->GetCount(), 2 + 10000 - 20);
    const auto& parts = static_cast<TXGDDocXLSXDrawing&>(*data.Drawing).Parts();
    ASSERT_EQ(parts.size(), 2u);
    // The chart's way back to the drawing and to itself are relationships only.
    const auto& chart = *parts[0];
    // Link is false on the part that was read itself and true on mere references to a part. Not
    // descending into references is what ends the cycle.
    EXPECT_FALSE(chart.Link);
    ASSERT_EQ(chart.Children.size(), 2u);
    EXPECT_TRUE(chart.Children[0]->Link);
    EXPECT_TRUE(chart.Children[1]->Link);
    EXPECT_TRUE(parts[1]->Link);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(SheetPartsRead, ACommentsShapeIsMadeOrBroughtUpToDate) {
    TXssComment fresh;
    // The cell is set first because UpdateShape derives the anchor, x:Row and x:Column from it.
    fresh.SetCol(2);
    fresh.SetRow(4);
    fresh.UpdateShape();
    ASSERT_NE(fresh.Shape, nullptr);
    EXPECT_EQ(fresh.Shape->Attributes.GetValue("fillcolor"), "#ffffe1");
    // For C5, column 2 and row 4: left 2 + 1 = 3, top 4 - 1 = 3, right 2 + 3 = 5, bottom 4 + 3 =
    // 7. The numbers between them are fixed offsets.
    EXPECT_EQ(fresh.Shape->FindPath("x:ClientData/x:Anchor", true)->Text, "3, 15, 3, 10, 5, 31, 7, 9");
    EXPECT_EQ(fresh.Shape->FindPath("x:ClientData/x:Row", true)->Text, "4");
    EXPECT_EQ(fresh.Shape->FindPath("x:ClientData/x:Column", true)->Text, "2");

    // A shape read from the file keeps what it had and takes the comment's settings.
    test::TSheetPartsBook r("everything");
    TXssComment& read = *r.Data().Comments->GetItems(0);
    // Counted before the update, so that an update which appended nodes to the shape instead of
    // changing them would be noticed.
    const int32_t children = read.Shape->GetCount();
    read.FillColor = 0x00FF00;
    read.UpdateShape();
    EXPECT_EQ(read.Shape->GetCount(), children);
    EXPECT_EQ(read.Shape->Attributes.GetValue("fillcolor"), "#00ff00");
    // The shape came without an anchor and now has one, for A1. It sits inside x:ClientData, so
    // the shape's own child count is unchanged.
    EXPECT_EQ(read.Shape->FindPath("x:ClientData/x:Anchor", true)->Text, "1, 15, 0, 10, 3, 31, 3, 9");
    EXPECT_EQ(read.Shape->Attributes.GetValue("id"), "_x0000_s1025");
}

}  // namespace
}  // namespace qm
