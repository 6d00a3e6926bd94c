#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "excel/xls/BIFF5.h"
#include "excel/xls/BIFF_Escher.h"
#include "tests/excel/xls/XlsFixture.h"
#include "tests/foundation/TempDir.h"

// The drawing layer of .xls sheets read by the drawing units (drawings not kept raw): the
// pictures, notes, controls and charts of a workbook LibreOffice wrote, written back.
namespace qm {
namespace {

using TBook = test::TXlsBook;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kFixture = std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/lo_objects.xls";

std::vector<std::uint8_t> Write(TBook& book) {
    TMemoryStream target;
    book.files->Write(&target);
    return {target.Memory(), target.Memory() + target.GetSize()};
}

// The records a sheet's drawing writes, as a plain record stream.
std::string Written(const TEscherDrawing& drawing) {
    TMemoryStream target;
    {
        TXLSStream stream;
        stream.TargetStream = &target;
        stream.CreateWrite("", xvExcel40);
        drawing.Write(stream);
        stream.Close();
    }
    return {reinterpret_cast<const char*>(target.Memory()), static_cast<std::size_t>(target.GetSize())};
}

void ReadObjects(TBook& book, const std::vector<std::uint8_t>& bytes) {
    book.files->DrawingsRaw = false;
    book.Read(bytes);
}

// The drawing records of a file's workbook stream (drawing group, drawings, OBJ, TXO and what
// follows them, notes), one line each, as xlrd's compound-file reader finds them.
std::string DrawingRecords(const std::string& path) {
    return test::Python(
        "import sys, struct, xlrd.compdoc as c\n"
        "s = c.CompDoc(open(sys.argv[1], 'rb').read()).get_named_stream('Workbook')\n"
        "i, out, inside = 0, [], False\n"
        "while i + 4 <= len(s):\n"
        "  rid, n = struct.unpack('<HH', s[i:i + 4])\n"
        "  if rid in (0x00EB, 0x00EC, 0x005D, 0x01B6, 0x001C) or inside:\n"
        "    out.append('%04X %s' % (rid, s[i + 4:i + 4 + n].hex()))\n"
        "  inside = rid in (0x01B6, 0x003C) and inside or rid == 0x01B6\n"
        "  i += 4 + n\n"
        "print('\\n'.join(out))\n",
        path);
}

void ExpectObjects(TBook& book) {
    TSheet& sheet = *book.files->GetSheet(0);
    ASSERT_EQ(sheet.DrawingObjects.Pictures.size(), 1u);
    const TDrwShape& picture = *sheet.DrawingObjects.Pictures[0];
    EXPECT_EQ(picture.ShapeType, 75);
    EXPECT_EQ(picture.ObjectType, 8);
    EXPECT_EQ(picture.PictureId, 1u);
    EXPECT_EQ(picture.Name, "Logo");
    EXPECT_EQ(picture.Anchor.Col1, 2);
    EXPECT_EQ(picture.Anchor.Row1, 1);
    ASSERT_EQ(sheet.DrawingObjects.Notes.size(), 1u);
    EXPECT_EQ(sheet.DrawingObjects.Notes[0]->Text, "Checked by Ann");
    EXPECT_EQ(sheet.DrawingObjects.Notes[0]->ObjectType, 0x19);
    EXPECT_TRUE(sheet.DrawingObjects.Texts.empty());
    ASSERT_EQ(sheet.ControlsObjects.CheckBoxes.size(), 1u);
    EXPECT_EQ(sheet.ControlsObjects.CheckBoxes[0]->Text, "Approved");
    EXPECT_EQ(sheet.ControlsObjects.Count(), 1);
    ASSERT_EQ(sheet.Charts.Count(), 1);
    const TDrwShape& chart = *sheet.Charts.Items[0];
    ASSERT_NE(chart.ChartRecords, nullptr);
    EXPECT_EQ(chart.ChartRecords->front()->Id, 0x005D);
    EXPECT_EQ(chart.ChartRecords->at(1)->Id, 0x0809);
    EXPECT_EQ(chart.ChartRecords->back()->Id, 0x000A);
    // The note's cell comes with its NOTE record.
    ASSERT_EQ(sheet.Drawing.Notes.size(), 1u);
    EXPECT_EQ(sheet.Drawing.Notes[0].Col, 1);
    EXPECT_EQ(sheet.Drawing.Notes[0].Row, 1);
    EXPECT_EQ(sheet.Drawing.Notes[0].ObjectId, sheet.DrawingObjects.Notes[0]->ObjectId);
    // The picture store of the drawing group.
    ASSERT_GE(book.files->DrawingGroup.PictureCount(), 1);
    const TEscherPicture png = book.files->DrawingGroup.Picture(0);
    EXPECT_EQ(png.BlipType, 6);
    ASSERT_GT(png.Bytes.size(), 8u);
    EXPECT_EQ(std::string(png.Bytes.begin(), png.Bytes.begin() + 4), "\x89PNG");
}

TEST(BiffDrawing, LibreOfficeObjectsReadIntoTheStoresAndWrittenBack) {
    TBook book;
    ReadObjects(book, FileBytes(kFixture));
    ExpectObjects(book);
    EXPECT_EQ(book.files->DrawingGroup.PictureCount(), 1);
    // The second sheet has a drawing without shapes.
    TSheet& plain = *book.files->GetSheet(1);
    EXPECT_EQ(plain.DrawingObjects.Count() + plain.ControlsObjects.Count() + plain.Charts.Count(), 0);
    EXPECT_TRUE(plain.Drawing.HasData());
    const std::string cells = book.Dump(0);
    EXPECT_NE(cells.find("1,0=1:Jan"), std::string::npos);

    // Written back, the drawing records are those LibreOffice wrote, in its order.
    const std::vector<std::uint8_t> written = Write(book);
    TTempDir dir;
    const std::string path = dir.Write("objects.xls", std::string(written.begin(), written.end()));
    EXPECT_EQ(DrawingRecords(path), DrawingRecords(kFixture));
    TBook again;
    ReadObjects(again, written);
    ExpectObjects(again);
    EXPECT_EQ(again.Dump(0), cells);

    // xlrd finds the sheets, the cells and the note in place.
    EXPECT_EQ(test::Python("import sys, xlrd\n"
                           "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                           "s = b.sheet_by_index(0)\n"
                           "print('|'.join(b.sheet_names()), s.cell_value(2, 0), s.cell_value(3, 1))\n"
                           "n = s.cell_note_map[(1, 1)]\n"
                           "print(n.text, n.rowx, n.colx)\n"
                           "print(b.sheet_by_index(1).cell_value(3, 2))\n",
                           path),
              "Objects|Plain Feb 21.25\nChecked by Ann 1 1\nsecond sheet\n");
}

// Kept raw (the default), the same file keeps its drawing in place and fills no store.
TEST(BiffDrawing, RawDrawingsStayTheDefault) {
    TBook book;
    EXPECT_TRUE(book.files->DrawingsRaw);
    book.Read(FileBytes(kFixture));
    EXPECT_EQ(book.files->GetSheet(0)->DrawingObjects.Count(), 0);
    EXPECT_FALSE(book.files->DrawingGroup.HasData());
    TTempDir dir;
    const std::vector<std::uint8_t> written = Write(book);
    const std::string path = dir.Write("raw.xls", std::string(written.begin(), written.end()));
    EXPECT_EQ(DrawingRecords(path), DrawingRecords(kFixture));
}

// A picture added to a sheet without a drawing and to the store of the group, written and read.
TEST(BiffDrawing, AddedPictureIsWrittenAndReadBack) {
    TBook book;
    ReadObjects(book, FileBytes(kFixture));
    TEscherGroup& group = book.files->DrawingGroup;
    std::vector<std::uint8_t> png = group.Picture(0).Bytes;
    png.push_back(0);  // another image: the store keeps one entry per image added
    const std::uint32_t pib = group.AddPicture(png, 6);
    EXPECT_EQ(pib, 2u);
    EXPECT_EQ(group.AddPicture(png, 2), 0u);  // metafiles are not stored
    TDrwAnchor anchor{1, 0, 2, 0, 3, 512, 6, 128};
    // The plain sheet's drawing has no shapes yet; a sheet without any drawing gets one.
    ASSERT_TRUE(book.files->GetSheet(1)->Drawing.AddPicture(group, pib, "Added", anchor));
    book.files->Sheets.Add(0)->SetName("Third");
    book.model.Worksheets().Add(-1)->Name = "Third";
    ASSERT_TRUE(book.files->GetSheet(2)->Drawing.AddPicture(group, 1, "", anchor));
    ASSERT_EQ(book.files->GetSheet(1)->DrawingObjects.Pictures.size(), 1u);

    const std::vector<std::uint8_t> written = Write(book);
    TBook again;
    ReadObjects(again, written);
    ExpectObjects(again);
    for (int32_t i : {1, 2}) {
        TSheet& sheet = *again.files->GetSheet(i);
        ASSERT_EQ(sheet.DrawingObjects.Pictures.size(), 1u) << i;
        const TDrwShape& shape = *sheet.DrawingObjects.Pictures[0];
        EXPECT_EQ(shape.PictureId, i == 1 ? 2u : 1u);
        EXPECT_EQ(shape.Anchor.Dx2, 512);
        EXPECT_EQ(shape.Anchor.Row2, 6);
        EXPECT_EQ(shape.Name, i == 1 ? "Added" : "");
        EXPECT_NE(shape.ShapeId, 0u);
    }
    EXPECT_NE(again.files->GetSheet(1)->DrawingObjects.Pictures[0]->ShapeId,
              again.files->GetSheet(2)->DrawingObjects.Pictures[0]->ShapeId);
    EXPECT_EQ(again.files->DrawingGroup.Picture(1).Bytes, png);
    TTempDir dir;
    const std::string path = dir.Write("added.xls", std::string(written.begin(), written.end()));
    EXPECT_EQ(test::Xlrd(path).substr(0, 19), "Objects|Plain|Third");
}

// A drawing that does not parse is written back as it was read; nothing reaches the stores.
TEST(BiffDrawing, DamagedDrawingIsKeptAsRead) {
    using test::TData;
    // A container claiming more bytes than the records hold, then an OBJ.
    const std::string art = TData().W(0x000F).W(0xF002).D(400).W(0x0000).W(0xF008).D(8).D(1).D(1024).bytes;
    const std::string obj = TData().W(0x0015).W(0x0012).W(8).W(1).W(0x6011).Zeros(12).D(0).bytes;
    const std::string note = TData().W(2).W(3).W(0).W(1).W(2).B(0).S("Al").B(0).bytes;
    TBook book;
    ReadObjects(book, test::Workbook({test::Bof8(0x0005), test::Sheet8("S"), test::Eof(), test::Bof8(0x0010),
                                      test::Rec(0x00EC, TData().S(art)), test::Rec(0x005D, TData().S(obj)),
                                      test::Rec(0x001C, TData().S(note)), test::Eof()}));
    TSheet& sheet = *book.files->GetSheet(0);
    EXPECT_FALSE(sheet.Drawing.Parsed());
    EXPECT_EQ(sheet.DrawingObjects.Count(), 0);
    ASSERT_EQ(sheet.Drawing.Notes.size(), 1u);
    EXPECT_EQ(sheet.Drawing.Notes[0].Author, "Al");
    EXPECT_EQ(sheet.Drawing.Notes[0].Row, 2);
    EXPECT_FALSE(sheet.Drawing.AddPicture(book.files->DrawingGroup, 1, "", {}));
    const std::string bytes = Written(sheet.Drawing);
    EXPECT_NE(bytes.find(art), std::string::npos);
    EXPECT_NE(bytes.find(obj), std::string::npos);
    EXPECT_NE(bytes.find(note), std::string::npos);
}

// A second drawing in a sheet is kept as read behind the first, whose shapes stay in the stores.
TEST(BiffDrawing, SecondDrawingIsKeptAsRead) {
    using test::TData;
    const auto drawing = [](std::uint32_t spid) {
        // A drawing of one picture frame: its container, shape atom and client data.
        const std::string sp = TData().W(2 | 75 << 4).W(0xF00A).D(8).D(spid).D(0x0A00).bytes +
                               TData().W(0).W(0xF010).D(18).W(2).Zeros(16).bytes + TData().W(0).W(0xF011).D(0).bytes;
        const std::string spgr = TData().W(0x000F).W(0xF004).D(static_cast<std::uint32_t>(sp.size())).S(sp).bytes;
        const std::string group = TData().W(0x000F).W(0xF003).D(static_cast<std::uint32_t>(spgr.size())).S(spgr).bytes;
        return TData().W(0x000F).W(0xF002).D(static_cast<std::uint32_t>(group.size())).S(group).bytes;
    };
    const std::string obj = TData().W(0x0015).W(0x0012).W(8).W(1).W(0x6011).Zeros(12).D(0).bytes;
    const std::string second = drawing(1026);
    TBook book;
    ReadObjects(book, test::Workbook({test::Bof8(0x0005), test::Sheet8("S"), test::Eof(), test::Bof8(0x0010),
                                      test::Rec(0x00EC, TData().S(drawing(1025))), test::Rec(0x005D, TData().S(obj)),
                                      test::Rec(0x0055, TData().W(8)), test::Rec(0x00EC, TData().S(second)),
                                      test::Eof()}));
    TSheet& sheet = *book.files->GetSheet(0);
    EXPECT_TRUE(sheet.Drawing.Parsed());
    ASSERT_EQ(sheet.DrawingObjects.Pictures.size(), 1u);
    EXPECT_EQ(sheet.DrawingObjects.Pictures[0]->ShapeId, 1025u);
    EXPECT_EQ(sheet.DrawingObjects.Pictures[0]->Obj->GetWord(6), 1);
    const std::string bytes = Written(sheet.Drawing);
    EXPECT_EQ(bytes.substr(bytes.size() - second.size()), second);
    EXPECT_NE(bytes.find(obj), std::string::npos);
}

// Deleting an internal name moves the name references of buttons and list boxes; a cell
// reference in the same place and other controls stay.
TEST(BiffDrawing, ShiftControlRefs) {
    TBook book;
    TSheet& sheet = *book.files->GetSheet(0);
    const auto control = [&](std::uint16_t type, std::vector<std::uint8_t> link) {
        TDrwShape shape;
        shape.ShapeType = 201;
        shape.HasClientAnchor = true;
        shape.ObjectType = type;
        shape.LinkFormula = std::move(link);
        sheet.ShapeRead(shape);
    };
    // ObjFmla: length word, cce, four unused bytes, then the expression.
    const std::vector<std::uint8_t> name{9, 0, 5, 0, 0, 0, 0, 0, 0x43, 3, 0, 0, 0};
    const std::vector<std::uint8_t> cell{9, 0, 5, 0, 0, 0, 0, 0, 0x24, 3, 0, 1, 0};
    control(0x07, name);
    control(0x12, name);
    control(0x12, cell);
    control(0x14, name);
    control(0x12, {9, 0, 5, 0, 0, 0, 0, 0, 0x43});
    book.files->GetInternalNames().Add("A");
    book.files->GetInternalNames().Delete(0);
    EXPECT_EQ(sheet.ControlsObjects.Buttons[0]->LinkFormula[9], 2);
    EXPECT_EQ(sheet.ControlsObjects.ListBoxes[0]->LinkFormula[9], 2);
    EXPECT_EQ(sheet.ControlsObjects.ListBoxes[1]->LinkFormula, cell);
    EXPECT_EQ(sheet.ControlsObjects.ComboBoxes[0]->LinkFormula, name);
    EXPECT_EQ(sheet.ControlsObjects.ListBoxes[2]->LinkFormula.size(), 9u);
    // Shapes without a client anchor, and host controls without an object, are left alone.
    TDrwShape loose;
    loose.ShapeType = 75;
    sheet.ShapeRead(loose);
    loose.ShapeType = 201;
    loose.HasClientAnchor = true;
    sheet.ShapeRead(loose);
    EXPECT_EQ(sheet.DrawingObjects.Count(), 0);
    EXPECT_EQ(sheet.ControlsObjects.Count(), 5);
    sheet.Clear(0);
    EXPECT_EQ(sheet.ControlsObjects.Count(), 0);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The macro project travels as bytes through the handler: read from the file's storage and
// written into the new file's, also when the kept elements are gone.
TEST(BiffFeatureStores, MacroProjectIsKeptAsBytes) {
    TCompoundFile file;
    file.LoadFromImage(FileBytes(kFixture));
    TCfbElement* project = file.Root().CreateStorage("_VBA_PROJECT_CUR");
    project->CreateStream("PROJECT")->Bytes() = {'I', 'D', '=', '1'};
    project->CreateStorage("VBA")->CreateStream("dir")->Bytes() = {1, 2, 3};
    const std::vector<std::uint8_t> withMacros = file.SaveToMemory();

    TBook book;
    book.files->SetMacroProject(true);
    book.Read(withMacros);
    ASSERT_TRUE(book.files->MacroProject->HasProject());
    book.files->ExtraObjects.Clear();
    TCompoundFile written;
    written.LoadFromImage(Write(book));
    const TCfbElement* copy = written.Root().Find("_VBA_PROJECT_CUR");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Find("PROJECT")->ReadAll(), (std::vector<std::uint8_t>{'I', 'D', '=', '1'}));
    EXPECT_EQ(copy->Find("VBA")->Find("dir")->ReadAll(), (std::vector<std::uint8_t>{1, 2, 3}));

    // Not asked to write it, or without a handler, the project does not come from the handler.
    book.files->WriteMacroProject = false;
    TCompoundFile without;
    without.LoadFromImage(Write(book));
    EXPECT_EQ(without.Root().Find("_VBA_PROJECT_CUR"), nullptr);
    book.files->SetMacroProject(false);
    EXPECT_EQ(book.files->MacroProject, nullptr);
    book.files->WriteMacroProject = true;
    TCompoundFile none;
    none.LoadFromImage(Write(book));
    EXPECT_EQ(none.Root().Find("_VBA_PROJECT_CUR"), nullptr);
    // A file without a project leaves the handler without one.
    TBook plain;
    plain.files->SetMacroProject(true);
    plain.Read(FileBytes(kFixture));
    EXPECT_FALSE(plain.files->MacroProject->HasProject());
}

}  // namespace
}  // namespace qm
