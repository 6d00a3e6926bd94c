// The objects of .xls sheets in the workbook component: pictures and notes of the drawing
// layer taken over into the sheets, placed pictures reported to the BIFF layer, and the
// document properties the component writes read back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "excel/book/XLSBook.h"
#include "excel/xlsx/XgdDocXLSXDrawing.h"
#include "excel/xlsx/package/xgdParseDocPropsApp.h"
#include "tests/excel/xls/XlsFixture.h"

namespace qm {
namespace {

const std::string kFixture = std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/lo_objects.xls";

// A small PNG of LibreOffice's workbook, as the drawing layer gives it.
std::vector<std::uint8_t> Png() {
    TXLSBook book;
    book.DrawingsRaw = false;
    book.ReadFile(kFixture);
    return book.BIFF->DrawingGroup.Picture(0).Bytes;
}

TEST(BiffObjects, PicturesAndNotesComeOverIntoAnXlsx) {
    TXLSBook book;
    book.DrawingsRaw = false;
    book.ReadFile(kFixture);
    TXssDataWorksheet& sheet = book.Items(0)->Sheet;
    ASSERT_TRUE(sheet.Drawing->HasContent());
    const TXssGraphicManager& graphics = book.Model().Graphics();
    ASSERT_EQ(graphics.Images.size(), 1u);
    EXPECT_EQ(graphics.Images[0].Target, "../media/Pict1_1.png");
    EXPECT_EQ(graphics.Images[0].Bytes, book.BIFF->DrawingGroup.Picture(0).Bytes);
    ASSERT_EQ(sheet.Comments->Count(), 1);
    const TXssComment& comment = *sheet.Comments->GetItems(0);
    EXPECT_EQ(comment.Text, "Checked by Ann");
    EXPECT_EQ(comment.Col, 1);
    EXPECT_EQ(comment.Row, 1);
    EXPECT_FALSE(book.Items(1)->Sheet.Drawing->HasContent());

    // Saved as .xlsx, openpyxl opens it and its drawing reader finds the picture where it was
    // (openpyxl hands out the images themselves only with Pillow) and the note as a comment.
    book.SetVersion(xvExcel2007);
    TTempDir dir;
    const std::string path = dir.Path("objects.xlsx");
    book.WriteFile(path);
    EXPECT_EQ(test::Python(
                  "import sys, zipfile, openpyxl\n"
                  "from openpyxl.xml.functions import fromstring\n"
                  "from openpyxl.drawing.spreadsheet_drawing import SpreadsheetDrawing\n"
                  "from openpyxl.packaging.relationship import get_rels_path, get_dependents\n"
                  "b = openpyxl.load_workbook(sys.argv[1])\n"
                  "s = b['Objects']\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "rels = get_dependents(z, get_rels_path('xl/worksheets/sheet1.xml')).Relationship\n"
                  "part = [r for r in rels if r.Type.endswith('/drawing')][0].target\n"
                  "d = SpreadsheetDrawing.from_tree(fromstring(z.read(part)))\n"
                  "image = get_dependents(z, get_rels_path(part))[d._blip_rels[0].embed].target\n"
                  "a = d.twoCellAnchor[0]\n"
                  "print(len(d._blip_rels), a._from.col, a._from.row, z.read(image)[:4])\n"
                  "print(s['B2'].comment.text, s['A3'].value, s['B4'].value)\n",
                  path),
              "1 2 1 b'\\x89PNG'\nChecked by Ann Feb 21.25\n");
}

// Kept raw, the drawing stays in place: nothing comes over, and no picture is added beside it.
TEST(BiffObjects, RawDrawingsAreLeftAlone) {
    TXLSBook book;
    book.ReadFile(kFixture);
    EXPECT_EQ(book.Items(0)->Sheet.Comments->Count(), 0);
    EXPECT_TRUE(book.Model().Graphics().Images.empty());
    TXLSPicture picture{"New.png", "png", Png(), {4, 0, 4, 0, 6, 0, 8, 0}};
    EXPECT_FALSE(book.InsertBIFFPicture(picture, 0, picture.Anchor));
    // The sheet's drawing part still takes it for an .xlsx.
    EXPECT_TRUE(book.Items(0)->Drawing.AddPicture(picture));
}

// A picture placed on a sheet reaches the BIFF drawing layer and the written .xls.
TEST(BiffObjects, PlacedPictureIsInsertedIntoTheBiffLayer) {
    TXLSPicture picture{"Logo.png", "png", Png(), {1, 0, 2, 0, 3, 512, 6, 128}};
    TXLSBook ooxml;
    EXPECT_FALSE(ooxml.InsertBIFFPicture(picture, 0, picture.Anchor));

    TXLSBook book;
    book.SetVersion(xvExcel97);
    book.Items(0)->SetAsString(0, 0, "x");
    EXPECT_FALSE(book.InsertBIFFPicture({"a.emf", "emf", {1, 2}, {}}, 0, {}));
    EXPECT_FALSE(book.InsertBIFFPicture(picture, 5, picture.Anchor));
    ASSERT_TRUE(book.Items(0)->Drawing.AddPicture(picture));
    EXPECT_TRUE(book.Items(0)->Sheet.Drawing->HasContent());
    TTempDir dir;
    const std::string path = dir.Path("placed.xls");
    book.WriteFile(path);

    TXLSBook again;
    again.DrawingsRaw = false;
    again.ReadFile(path);
    const TSheet& sheet = *again.BIFF->GetSheet(0);
    ASSERT_EQ(sheet.DrawingObjects.Pictures.size(), 1u);
    EXPECT_EQ(sheet.DrawingObjects.Pictures[0]->Name, "Logo.png");
    EXPECT_EQ(sheet.DrawingObjects.Pictures[0]->Anchor.Row2, 6);
    EXPECT_EQ(again.BIFF->DrawingGroup.Picture(0).Bytes, picture.Bytes);
    EXPECT_EQ(again.Model().Graphics().Images.size(), 1u);
    EXPECT_EQ(test::Xlrd(path), "Sheet1\n0,0=1:x\n");
}

// docProps/app.xml as the component writes it reads back into the classes.
TEST(BiffObjects, WrittenAppPropertiesReadBack) {
    TXLSBook book;
    book.Items(0)->SetName("First");
    book.Add()->SetName("Second");
    TTempDir dir;
    const std::string path = dir.Path("props.xlsx");
    book.WriteFile(path);
    const std::string part = test::Python(
        "import sys, zipfile\n"
        "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('docProps/app.xml'))\n",
        path);
    TXGDDocDocPropsApp doc;
    int unknown = 0;
    doc.Errors.SetOnError([&](TXgdPErrors&) { ++unknown; });
    TPointerMemoryStream in;
    in.AssignMemory(part.data(), static_cast<int64_t>(part.size()));
    doc.Reader.Parse(in);
    EXPECT_EQ(unknown, 0);
    const xgdParseDocPropsApp::TCT_Properties& p = doc.GetProperties();
    EXPECT_FALSE(p.Application.empty());
    const xgdParseDocPropsApp::TCT_Vector& titles = p.TitlesOfParts.Vector;
    ASSERT_EQ(titles.Lpstr.GetCount(), 2);
    EXPECT_EQ(titles.Lpstr.GetItems(0), "First");
    EXPECT_EQ(titles.Lpstr.GetItems(1), "Second");
    ASSERT_TRUE(p.HeadingPairs.Vector.Variants);
    EXPECT_EQ(p.HeadingPairs.Vector.Variants->Count(), 2);
}

}  // namespace
}  // namespace qm
