// The sheet's drawing document: what a read keeps, written under a new drawing part of a new
// package; the package is then checked by the standard library's zip and XML readers.
#include <gtest/gtest.h>

#include "excel/xlsx/XgdDocXLSXDrawing.h"
#include "excel/xlsx/package/XLSBookOPC.h"
#include "tests/excel/component/SheetPartsFixture.h"

namespace qm {
namespace {

using test::TSheetPartsBook;

// Writes the drawing of sheet 0 as drawing1.xml of a new package. `taken`: relationships the
// new drawing part already has, so that the kept ids must move.
std::string WriteDrawing(TSheetPartsBook& r, int taken) {
    TOPC_XLSX package;
    TMemoryStream out;
    package.OpenWrite(out);
    TOPCItem* book = package.AddWorkbook();
    TOPCItem* sheet = package.AddWorksheet(1);
    TOPCItem* drawing = package.AddDrawing(*sheet, 1);
    // Each pass uses up one relationship id of the drawing before the kept parts ask for theirs:
    // with taken = 0 the picture gets rId1 and the chart rId2, with taken = 1 the hyperlink holds
    // rId1 and they move to rId2 and rId3.
    for (int i = 0; i < taken; ++i) package.AddExternalItem(*drawing, TOPC_XLSX::R_hyperlink, "http://example.org/")->SetClosed();
    TMemoryStream part;
    // Replaces whatever root declarations are there, so a second call on the same book starts from
    // the same two and doesn't add them again.
    r.Data().Drawing->RootNamespaces.Clear();
    r.Data().Drawing->RootNamespaces.AddNameValue("xmlns:xdr",
                                                  "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
    r.Data().Drawing->RootNamespaces.AddNameValue("xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main");
    // Runs before the drawing item is written and closed, because the kept parts are added to the
    // package as targets of that item while the XML naming their ids is produced.
    r.Data().Drawing->SaveToStream(part, package, *drawing);
    part.SetPosition(0);
    package.WriteItem(*drawing, part);
    package.CloseItem(*drawing);
    // Only the drawing is under test, so the workbook and the sheet get empty bodies: the result
    // is a zip whose relationships can be followed, not a workbook a spreadsheet reader could
    // open.
    for (TOPCItem* item : {book, sheet}) {
        TMemoryStream empty;
        package.WriteItem(*item, empty);
        package.CloseItem(*item);
    }
    package.Close();
    // The name is the same on every call, so a caller has to check one package before it writes
    // the next from the same fixture.
    const std::string path = r.dir.Path("drawing.xlsx");
    r.dir.Write("drawing.xlsx", std::string(reinterpret_cast<const char*>(out.Memory()),
                                            static_cast<std::size_t>(out.GetSize())));
    return path;
}

TEST(DrawingDoc, KeptPartsComeBackUnderANewDrawingWithTheirIdsRenamed) {
    TSheetPartsBook r("everything");
    // Both passes save the same loaded book, so the second also shows that a save leaves the kept
    // parts fit to be saved again under other ids.
    for (int taken : {0, 1}) {
        const std::string path = WriteDrawing(r, taken);
        const std::string seen = test::Run("/usr/bin/python3 '" QM_COMPONENT_TEST_DIR "/check_package.py' '" + path + "'");
        EXPECT_EQ(seen.find("MISSING"), std::string::npos) << seen;
        // The picture and the chart keep their references; the chart keeps its colours.
        const std::string first = taken ? "rId2" : "rId1", second = taken ? "rId3" : "rId2";
        EXPECT_NE(seen.find("xl/drawings/drawing1.xml embed " + first + " -> xl/media/image1.png"), std::string::npos)
            << seen;
        EXPECT_NE(seen.find("xl/drawings/drawing1.xml id " + second + " -> xl/charts/chart1.xml"), std::string::npos)
            << seen;
        // The first argument is the workbook that was read, the second the package just written:
        // picture and chart colours must match byte for byte, and the drawing must declare its xdr
        // prefix.
        const std::string check = test::Run(
            "/usr/bin/python3 -c \"import sys, zipfile; a = zipfile.ZipFile(sys.argv[1]); b = zipfile.ZipFile(sys.argv[2]);"
            " print(a.read('xl/media/image1.png') == b.read('xl/media/image1.png'),"
            " a.read('xl/charts/colors1.xml') == b.read('xl/charts/colors1.xml'),"
            " b'xmlns:xdr' in b.read('xl/drawings/drawing1.xml'))\" '" +
            r.path + "' '" + path + "'");
        EXPECT_EQ(check, "True True True\n");
    }
}

TEST(DrawingDoc, ACycleOfRelationshipsIsWrittenOnceAndResolves) {
    TSheetPartsBook r("hostile", false);
    const std::string path = WriteDrawing(r, 0);
    const std::string seen = test::Run("/usr/bin/python3 '" QM_COMPONENT_TEST_DIR "/check_package.py' '" + path + "'");
    EXPECT_EQ(seen.find("MISSING"), std::string::npos) << seen;
    const std::string names = test::Run(
        "/usr/bin/python3 -c \"import sys, zipfile; print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" + path + "'");
    // A zip can hold two entries of one name. Sorting puts them side by side, so a drawing written
    // twice would show up as this pair.
    EXPECT_EQ(names.find("xl/drawings/drawing1.xml', 'xl/drawings/drawing1.xml"), std::string::npos) << names;
    EXPECT_NE(names.find("xl/charts/chart1.xml"), std::string::npos) << names;
}

TEST(DrawingDoc, EmptyUntilAPartIsRead) {
    TXGDDocXLSXDrawing drawing;
    EXPECT_FALSE(drawing.HasContent());
    TXssGraphicManager graphics(nullptr);
    TMemoryStream part;
    // A root without a single anchor: reading a part is enough to count as content, even when it
    // holds no picture or chart.
    const std::string xml = "<xdr:wsDr xmlns:xdr=\"x\"/>";
    part.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    part.SetPosition(0);
    drawing.LoadFromStream(part, graphics);
    EXPECT_TRUE(drawing.HasContent());
    ASSERT_EQ(drawing.RootNamespaces.GetCount(), 1);
    // The declaration is kept as attribute text with a space after it.
    EXPECT_EQ(drawing.RootNamespaces.GetItems(0), "xmlns:xdr=\"x\" ");
    drawing.Clear();
    EXPECT_FALSE(drawing.HasContent());
}

}  // namespace
}  // namespace qm
