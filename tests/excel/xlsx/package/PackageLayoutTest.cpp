/*
 * Checks the workbook layer above the container: which folder and number each kind of part gets,
 * and how a workbook is written and found again by relationship ids. Writing depends on order: the
 * workbook must be open before parts are added to it, and a sheet or drawing is closed only after
 * its own children have been added. Reading keeps a current sheet and a current drawing, and ids
 * passed to the drawing and image calls are looked up there. The last test covers packages with no
 * workbook or with two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "excel/base/XLSFileStreams.h"
#include "excel/xlsx/package/XLSBookOPC.h"
#include "excel/xlsx/package/XssFileData.h"
#include "tests/excel/xlsx/package/OpcTestUtil.h"

namespace qm {
namespace {

using namespace pkgtest;

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Writes the same workbook twice with one object. Table numbers run on across Reset, so the second
// package has table3 and table4, while printer settings start at 1 again. Code that reuses the
// object must not expect table1 in a later package.
TEST(PackageLayout, NumberingAcrossWrites) {
    TOPC_XLSX pkg;
    auto writeOnce = [&] {
        TBytesStream out;
        pkg.Reset();
        pkg.OpenWrite(out);
        TOPCItem* wb = pkg.AddWorkbook();
        EXPECT_EQ(ErrorOf([&] { pkg.AddWorkbook(); }), "OPC workbook is open");
        for (int n = 1; n <= 2; ++n) {
            TOPCItem* sheet = pkg.AddWorksheet(n);
            TBytesStream settings("settings");
            // The id is rId1 for both sheets because each sheet numbers its own relationships,
            // while the file names count through the package as 1 and 2.
            EXPECT_EQ(pkg.AddPrinterSettings(*sheet, settings), "rId1");
            Write(pkg, *pkg.AddTable(*sheet), "<table/>");
            Write(pkg, *sheet, "<worksheet/>");
        }
        Write(pkg, *wb, "<workbook/>");
        pkg.Close();
        return NamesOf(out.Bytes());
    };
    const auto first = writeOnce();
    EXPECT_TRUE(Has(first, "xl/tables/table1.xml") && Has(first, "xl/tables/table2.xml"));
    EXPECT_TRUE(Has(first, "xl/printerSettings/printerSettings1.bin") &&
                Has(first, "xl/printerSettings/printerSettings2.bin"));
    const auto second = writeOnce();
    EXPECT_TRUE(Has(second, "xl/tables/table3.xml") && Has(second, "xl/tables/table4.xml"));
    EXPECT_FALSE(Has(second, "xl/tables/table1.xml"));
    EXPECT_TRUE(Has(second, "xl/printerSettings/printerSettings1.bin"));
}

TEST(PackageLayout, PartsOfAWorkbookWrittenAndReadBack) {
    TBytesStream out;
    TOPC_XLSX pkg;
    pkg.OpenWrite(out);
    // Parts of the workbook cannot be added before AddWorkbook has opened it.
    EXPECT_EQ(ErrorOf([&] { pkg.AddStyles(); }), "OPC Workbook is not open.");
    TOPCItem* wb = pkg.AddWorkbook();
    TOPCItem* sheet = pkg.AddWorksheet(1);
    TOPCItem* drawing = pkg.AddDrawing(*sheet, 1);
    // No parent is passed: the chart goes to the drawing opened last, as the check of
    // drawing1.xml.rels below shows. The drawing therefore has to stay open until its charts and
    // image are added.
    Write(pkg, *pkg.AddChart(), "<c1/>");
    TOPCItem* chart = pkg.AddChart();
    Write(pkg, *chart, "<c2/>");
    // Colors and style take the number of their chart, here 2, although they are the first of
    // their kind.
    EXPECT_EQ(pkg.AddChartColors(*chart)->GetFullName(), "xl/charts/colors2.xml");
    EXPECT_EQ(pkg.AddChartStyle(*chart)->GetFullName(), "xl/charts/style2.xml");
    Write(pkg, *pkg.AddImage(1, "png"), "png");
    Write(pkg, *drawing, "<drawing/>");
    pkg.AddHyperlink(*sheet, "http://example.com/a b");
    Write(pkg, *pkg.AddComments(*sheet, 1), "<comments/>");
    Write(pkg, *sheet, "<worksheet/>");
    Write(pkg, *pkg.AddWorksheet(2), "<worksheet/>");
    Write(pkg, *pkg.AddStyles(), "<styleSheet/>");
    Write(pkg, *pkg.AddSharedStrings(), "<sst/>");
    Write(pkg, *wb, "<workbook/>");
    TBytesStream app("<Properties/>");
    pkg.AddAppProperties(app);
    pkg.Close();

    const std::string archive(out.Bytes());
    const auto names = NamesOf(archive);
    for (const char* name : {"xl/drawings/drawing1.xml", "xl/charts/chart2.xml", "xl/media/image1.png",
                             "xl/comments1.xml", "docProps/app.xml", "xl/worksheets/_rels/sheet1.xml.rels"})
        EXPECT_TRUE(Has(names, name)) << name;
    // The space in the address is written unchanged, not percent-encoded.
    EXPECT_NE(MemberText(archive, "xl/worksheets/_rels/sheet1.xml.rels")
                  .find("<Relationship TargetMode=\"External\" Target=\"http://example.com/a b\""),
              std::string::npos);
    // Targets are written relative to the folder of the owning part, so a drawing in xl/drawings
    // reaches a chart through "../charts/".
    EXPECT_NE(MemberText(archive, "xl/drawings/_rels/drawing1.xml.rels").find("Target=\"../charts/chart1.xml\""),
              std::string::npos);
    const std::string types = MemberText(archive, "[Content_Types].xml");
    EXPECT_NE(types.find("PartName=\"/xl/worksheets/sheet2.xml\""), std::string::npos);
    EXPECT_NE(types.find("application/vnd.openxmlformats-officedocument.drawingml.chart+xml"), std::string::npos);

    TBytesStream in(archive);
    TOPC_XLSX reader;
    reader.OpenRead(in);
    EXPECT_TRUE(reader.OpenWorkbook() != nullptr);
    EXPECT_TRUE(reader.OpenStyles() != nullptr);
    // An optional part that the workbook lacks gives nullptr, whereas an unknown sheet id, tested
    // below, throws.
    EXPECT_EQ(reader.OpenConnections(), nullptr);
    EXPECT_FALSE(reader.IsChartsheet("rId1"));
    // The first id names the sheet within the workbook, the second a relationship within that
    // sheet. The drawing was added to the sheet first and so has rId1.
    EXPECT_EQ(reader.GetSheetRelTarget("rId1", "rId1"), "../drawings/drawing1.xml");
    EXPECT_EQ(ErrorOf([&] { reader.GetSheetRelTarget("rId9", "rId1"); }), "Can not find worksheet in OPC");
    EXPECT_EQ(ErrorOf([&] { reader.OpenWorksheet("rId9"); }), "Can not find worksheet in OPC");
    // The second sheet has no comments: nothing comes back and nothing stays open.
    EXPECT_EQ(reader.OpenSheetComments("rId2"), nullptr);
    EXPECT_EQ(reader.Workbook()->FindChildById("rId2")->OpenMode, 0);
    EXPECT_TRUE(reader.OpenSheetComments("rId1") != nullptr);

    // Makes the sheet current; OpenDrawing below looks up its rId1 among this sheet's
    // relationships.
    std::unique_ptr<TStream> s = reader.OpenWorksheet("rId1");
    EXPECT_EQ(reader.CurrentSheet()->OpenMode, 1);
    EXPECT_TRUE(reader.OpenDrawing("rId1") != nullptr);
    // Found ids are appended to what the list already holds. The image is rId3 because the two
    // charts were added to the drawing before it.
    std::vector<std::string> ids{"kept"};
    EXPECT_TRUE(reader.GetDrawingImageIds(ids));
    EXPECT_EQ(ids, (std::vector<std::string>{"kept", "rId3"}));
    std::string target;
    EXPECT_TRUE(reader.OpenImage("rId3", target) != nullptr);
    EXPECT_EQ(target, "../media/image1.png");
    // rId3 exists in the drawing but is an image, so the type check throws instead of returning
    // nullptr.
    EXPECT_EQ(ErrorOf([&] { reader.OpenChart("rId3"); }), "OPC Item is not of excpected type \"" + TOPC_XLSX::R_chart + "\"");
    TOPCItem* chart2 = reader.FindChart("rId2");
    EXPECT_EQ(ErrorOf([&] { reader.OpenChartColors(*chart2, "rId9"); }), "Can not find chart colors rId9 in OPC");
    // On the current sheet rId1 is the drawing, not a table.
    EXPECT_EQ(ErrorOf([&] { reader.OpenTable("rId1"); }),
              "OPC Item is not of excpected type \"" + TOPC_XLSX::R_table + "\"");
    // Closed from the inside out, the drawing before its sheet; afterwards no sheet is current.
    reader.CloseDrawing();
    reader.CloseSheet();
    EXPECT_EQ(reader.CurrentSheet(), nullptr);
    reader.Close();
}

TEST(PackageLayout, OneWorkbookPerPackage) {
    const std::string wbType = TOPC_XLSX::R_officeDocument;
    TOPC_XLSX pkg;
    // Neither archive contains a.xml or b.xml, so the check goes by relationship type alone: type
    // "x" counts as no workbook, and two relationships of the workbook type are one too many. The
    // same object is used for both, which also shows that it can open again after a refusal.
    TBytesStream none(ZipOf({{"[Content_Types].xml", TypesXml()}, {"_rels/.rels", RelsXml({{"rId1", "x", "a.xml"}})}}));
    EXPECT_EQ(ErrorOf([&] { pkg.OpenRead(none); }), "Can not find workbook in OPC");
    TBytesStream two(ZipOf({{"[Content_Types].xml", TypesXml()},
                            {"_rels/.rels", RelsXml({{"rId1", wbType, "a.xml"}, {"rId2", wbType, "b.xml"}})}}));
    EXPECT_EQ(ErrorOf([&] { pkg.OpenRead(two); }), "More than one workbook in OPC");
}

}  // namespace
}  // namespace qm
