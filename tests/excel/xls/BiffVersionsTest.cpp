/*
 * Builds small Excel workbooks record by record, from BIFF2 up to BIFF8, and checks what the
 * reader makes of them. A test turns raw records into file bytes, reads these through a TBook and
 * compares its Dump, one line per cell as row,column=type:value, with a literal or with what xlrd
 * prints for the same file. Number formats and fonts are reached through the style index a cell
 * holds. The last two tests need no file: one drives the sheet list and sheet settings directly,
 * the other the code page, colour, clipping and RK helpers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "excel/model/XLSClassFactory.h"
#include "excel/model/XLSMask.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "excel/xls/BIFF5.h"
#include "excel/xls/BIFF_Utils.h"
#include "tests/excel/model/ModelTestUtil.h"
#include "tests/excel/xls/XlsFixture.h"
#include "tests/foundation/TempDir.h"

namespace qm {
namespace {

using test::Bof5;
using test::Bof8;
using test::Eof;
using test::Number;
using test::Rec;
using test::TData;
using test::TRecords;

using TBook = test::TXlsBook;
using test::Xlrd;

using test::TextOf;

// A BIFF8 workbook and a BIFF5 one (code page 1251), read by us and by xlrd to the same values.
TEST(BiffVersions, XlrdReadsTheSameValues) {
    // The length is given because the string ends in a zero byte. The bytes are one token, 0x1E
    // with the 16-bit operand 1. The FORMULA record stores 3 as its result, so a reader that
    // worked the formula out instead of taking the stored value would disagree with xlrd.
    const std::string intOne("\x1E\x01\x00", 3);
    TRecords biff8{Bof8(5), Rec(0x0042, TData().W(1200)),
                   test::Font8("Arial"), test::Font8("Arial"), test::Font8("Arial"), test::Font8("Arial"),
                   test::Font8("Arial")};
    for (int i = 0; i < 16; ++i) biff8.push_back(test::Xf8(0, 0));
    // Flag 1 makes the second shared string UTF-16. In an RK number bit 1 marks an integer and bit
    // 0 a division by 100: (4567 << 2) | 3 is 45.67, 0x16 is 5 and (-7 << 2) | 2 is -7. BOOLERR
    // ends in a flag that tells a boolean (0) from an error code (1), here TRUE and 0x07, #DIV/0!.
    const TRecords sheet8{Rec(0x00FC, TData().D(2).D(2).Str16("alpha").W(2).B(1).W(0x0416).W(0x00E9)),
                          test::Sheet8("Werte"), Eof(), Bof8(0x10),
                          Rec(0x0200, TData().D(0).D(4).W(0).W(5).W(0)),
                          Number(0, 0, 15, 2.5), Rec(0x027E, TData().W(0).W(1).W(15).D((4567u << 2) | 3)),
                          Rec(0x00BD, TData().W(1).W(0).W(15).D(0x16).W(15).D(static_cast<std::uint32_t>(-7 << 2) | 2).W(1)),
                          Rec(0x00FD, TData().W(2).W(0).W(15).D(0)), Rec(0x00FD, TData().W(2).W(1).W(15).D(1)),
                          Rec(0x0205, TData().W(3).W(0).W(15).B(1).B(0)), Rec(0x0205, TData().W(3).W(1).W(15).B(0x07).B(1)),
                          Rec(0x0006, TData().W(3).W(2).W(15).F(3).W(0).D(0).W(3).S(intOne)), Eof()};
    biff8.insert(biff8.end(), sheet8.begin(), sheet8.end());
    TTempDir dir;
    const std::string path8 = dir.Write("biff8.xls", TextOf(test::Workbook(biff8)));
    TBook book8;
    book8.ReadFile(path8);
    EXPECT_EQ(Xlrd(path8), "Werte\n" + book8.Dump());

    // BIFF5: the code page decides the 8-bit texts; XF records keep their number formats.
    TRecords biff5{Bof5(5), Rec(0x0042, TData().W(1251)),
                   Rec(0x0031, TData().W(200).W(0).W(0x7FFF).W(400).W(0).B(0).B(0).B(204).B(0).B(5).S("Arial"))};
    for (int i = 0; i < 4; ++i) biff5.push_back(biff5.back());
    biff5.push_back(Rec(0x041E, TData().W(164).B(10).S("yyyy-mm-dd")));
    // Fifteen style formats fill XF 0 to 14, so that the record added after them is XF 15, the
    // number the cells use, and it alone names format 164.
    for (int i = 0; i < 15; ++i) biff5.push_back(Rec(0x00E0, TData().W(0).W(0).W(0xFFF5).Zeros(10)));
    biff5.push_back(Rec(0x00E0, TData().W(0).W(164).W(0x0001).Zeros(10)));
    const TRecords sheet5{Rec(0x0085, TData().D(0).B(0).B(0).B(5).S("\xCB\xE8\xF1\xF2\x31")), Eof(), Bof5(0x10),
                          Rec(0x0204, TData().W(0).W(0).W(15).W(6).S("\xCF\xF0\xE8\xE2\xE5\xF2")),
                          Number(1, 0, 15, 43831), Eof()};
    biff5.insert(biff5.end(), sheet5.begin(), sheet5.end());
    const std::string path5 = dir.Write("biff5.xls", TextOf(test::Workbook(biff5, xvExcel50)));
    TBook book5;
    book5.ReadFile(path5);
    EXPECT_EQ(book5.model.Worksheets().GetItems(0)->Name, "Лист1");
    EXPECT_EQ(book5.Dump(), "0,0=1:Привет\n0,1=2:43831\n");
    EXPECT_EQ(Xlrd(path5), "Лист1\n" + book5.Dump());
    TXLSCellItem item;
    ASSERT_TRUE(book5.Cells().FindCell(1, 0, item));
    // The style in the cell is an index into the model's XFs, which leads on to number format and
    // font. Serial 43831 printing as 2020-01-01 shows that format 164 came through.
    TXssXF* xf = book5.model.StyleSheet().XFs.GetItems(TXLSCellMMU::GetStyle(item));
    EXPECT_EQ(xf->GetNumFmt()->GetMask(TFormatSettings::Default()).FormatNumber(43831), "2020-01-01");
    EXPECT_EQ(xf->GetFont()->GetName(), "Arial");
}

// Files before BIFF5 are read here as a bare run of records with no compound file round them.
// Record ids and layouts change between the versions, so BIFF2, 3 and 4 get a hand-made file each,
// read from disk and from memory. A workbook-type BIFF4 file and a plain text must fail with their
// own messages.
TEST(BiffVersions, PlainBiff2To4Files) {
    TTempDir dir;
    const auto write = [&](const char* name, const TRecords& records) {
        return dir.Write(name, test::Stream(records));
    };
    // BIFF2 cells carry three attribute bytes where later versions have a 16-bit XF index, and
    // text lengths take one byte. The NUMBER record after the EOF must not turn up: the expected
    // cells stop at 2,1.
    const std::string biff2 = write("biff2.xls", {Rec(0x0009, TData().W(2).W(0x10)), test::Word(0x0042, 1252),
                                                  Rec(0x0002, TData().W(0).W(0).B(0).B(0).B(0).W(7)),
                                                  Rec(0x0003, TData().W(1).W(0).B(0).B(0).B(0).F(1.25)),
                                                  Rec(0x0004, TData().W(2).B(1).B(0).B(0).B(0).B(0).B(3).S("two")),
                                                  Eof(), Number(9, 9, 0, 9)});
    const std::string biff3 = write("biff3.xls", {Rec(0x0209, TData().W(3).W(0x10).W(0)),
                                                  Rec(0x0243, TData().B(0).B(0).B(1).B(0).W(0).W(0).D(0)),
                                                  Number(0, 0, 0, 3.5),
                                                  Rec(0x0204, TData().W(0).W(1).W(0).W(5).S("three")), Eof()});
    // A BIFF4 FORMAT record holds no index of its own, so an XF counts the formats by position:
    // its format byte 0 means the first one, yyyy-mm-dd. The font's option word 1 sets the bold
    // bit.
    const std::string biff4 = write("biff4.xls", {Rec(0x0409, TData().W(4).W(0x10).W(0)),
                                                  Rec(0x0231, TData().W(240).W(1).W(8).B(5).S("Arial")),
                                                  Rec(0x041E, TData().W(0).B(10).S("yyyy-mm-dd")),
                                                  Rec(0x0443, TData().B(0).B(0).B(1).B(0).W(0).W(0).D(0)),
                                                  Number(0, 0, 0, 43831),
                                                  Rec(0x0204, TData().W(0).W(1).W(0).W(4).S("four")), Eof()});
    struct TCase {
        const char* name;
        std::string path;
        TExcelVersion version;
        const char* cells;
    };
    for (const TCase& c : {TCase{"BIFF2", biff2, xvExcel21, "0,0=2:7\n1,0=2:1.25\n2,1=1:two\n"},
                           TCase{"BIFF3", biff3, xvExcel30, "0,0=2:3.5\n0,1=1:three\n"},
                           TCase{"BIFF4", biff4, xvExcel40, "0,0=2:43831\n0,1=1:four\n"}}) {
        TBook book;
        book.ReadFile(c.path);
        EXPECT_EQ(book.model.Version, c.version) << c.name;
        EXPECT_EQ(book.model.Worksheets().GetItems(0)->Name, "Sheet1") << c.name;
        EXPECT_EQ(book.Dump(), c.cells) << c.name;
        EXPECT_EQ(book.files->Sheets.Count(), 1) << c.name;
        // The same bytes from memory are the same workbook, not a damaged compound file.
        std::ifstream in(c.path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        TBook fromMemory;
        fromMemory.Read(bytes);
        EXPECT_EQ(fromMemory.model.Version, c.version) << c.name;
        EXPECT_EQ(fromMemory.Dump(), c.cells) << c.name;
    }
    TBook book4;
    book4.ReadFile(biff4);
    TXLSCellItem item;
    ASSERT_TRUE(book4.Cells().FindCell(0, 0, item));
    TXssXF* xf = book4.model.StyleSheet().XFs.GetItems(TXLSCellMMU::GetStyle(item));
    EXPECT_EQ(xf->GetNumFmt()->GetMask(TFormatSettings::Default()).FormatNumber(43831), "2020-01-01");
    EXPECT_EQ(xf->GetFont()->GetName(), "Arial");
    EXPECT_TRUE(xf->GetFont()->GetStyle().Contains(xfsBold));

    // The BOF type 0x0100 says workbook, where the files above have 0x10 for a single sheet.
    const std::string workbook4 = write("book4.xls", {Rec(0x0409, TData().W(4).W(0x0100).W(0)), Eof()});
    TBook book;
    EXPECT_NE(test::What([&] { book.ReadFile(workbook4); }).find("BIFF4 Workbook unhandled"), std::string::npos);
    const std::string text = write("text.xls", {});
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("name;value\n", f);
    std::fclose(f);
    // The same book takes this file after a failed read, and the second error must not be a
    // leftover of the first.
    EXPECT_EQ(test::What([&] { book.ReadFile(text); }), "The file is not an Excel workbook");
}

// The cell forms of the plain versions that carry values beyond numbers and labels: formula
// results (a number, a text in the STRING record after it, a boolean, an error) in the layouts
// of BIFF2 and BIFF3/4, BIFF2's BOOLERR and BLANK, and 1904 dates below BIFF5: read by us and
// by xlrd to the same values.
TEST(BiffVersions, XlrdReadsThePlainFormsAlike) {
    // The tokens are the constant 1 in both layouts, so results such as 42 and 2.5 can come from
    // the stored result field alone. BIFF2 gives the recalculation flag and the token length one
    // byte each.
    const auto formula2 = [](std::uint16_t row, std::uint16_t col, const TData& result) {
        return Rec(0x0006, TData().W(row).W(col).Zeros(3).S(result.bytes).B(0).B(3).B(0x1E).W(1));
    };
    const auto formula34 = [](std::uint16_t id, std::uint16_t row, std::uint16_t col, const TData& result) {
        return Rec(id, TData().W(row).W(col).W(0).S(result.bytes).W(0).W(3).B(0x1E).W(1));
    };
    // Builds the eight bytes that take the place of a double. The 0xFFFF at the end marks them as
    // no number; the first byte tells text (0), boolean (1) or error (2) and the third holds the
    // value, so special(2, 0x2A) is #N/A. A text itself follows in a STRING record.
    const auto special = [](std::uint8_t type, std::uint8_t value) {
        return TData().B(type).B(0).B(value).Zeros(3).W(0xFFFF);
    };
    const auto xf = [](std::uint16_t id) { return Rec(id, TData().B(0).B(0).B(1).B(0).W(0).W(0).D(0)); };
    TTempDir dir;
    const auto write = [&](const char* name, const TRecords& records) { return dir.Write(name, test::Stream(records)); };
    // The STRING record (0x0007) has no cell address, so it must stand right behind the formula
    // whose text it holds.
    const std::string biff2 = write("biff2.xls", {Rec(0x0009, TData().W(2).W(0x10)), test::Word(0x0042, 1252),
                                                  Rec(0x0004, TData().W(0).B(0).B(0).Zeros(3).B(2).S("ID")),
                                                  formula2(1, 0, TData().F(42)), formula2(1, 1, special(0, 0)),
                                                  Rec(0x0007, TData().B(2).S("fx")), formula2(1, 2, special(1, 1)),
                                                  formula2(2, 0, special(2, 0x2A)),
                                                  Rec(0x0005, TData().W(2).W(1).Zeros(3).B(1).B(0)),
                                                  Rec(0x0005, TData().W(2).W(2).Zeros(3).B(7).B(1)),
                                                  Rec(0x0001, TData().W(3).W(0).Zeros(3)), Eof()});
    const std::string biff3 = write("biff3.xls", {Rec(0x0209, TData().W(3).W(0x10).W(0)), test::Word(0x0042, 1252), xf(0x0243),
                                                  formula34(0x0206, 0, 0, special(1, 1)),
                                                  formula34(0x0206, 0, 1, TData().F(2.5)),
                                                  formula34(0x0206, 0, 2, special(0, 0)),
                                                  Rec(0x0207, TData().W(3).S("abc")), Eof()});
    // Record 0x0022 with the value 1 switches the file to dates counted from 1904. Cells are
    // compared as plain numbers, so the switch itself is checked on the model at the end.
    const std::string biff4 = write("biff4.xls", {Rec(0x0409, TData().W(4).W(0x10).W(0)), test::Word(0x0042, 1252), test::Word(0x0022, 1),
                                                  xf(0x0443), Number(1, 0, 0, 43831),
                                                  formula34(0x0406, 1, 0, TData().F(3.25)),
                                                  formula34(0x0406, 1, 1, special(0, 0)),
                                                  Rec(0x0207, TData().W(5).S("hello")),
                                                  formula34(0x0406, 1, 2, special(2, 0x07)), Eof()});
    for (const std::string& path : {biff2, biff3, biff4}) {
        SCOPED_TRACE(path);
        TBook book;
        book.ReadFile(path);
        // xlrd calls the sheet of a plain file "Sheet 1", with a space, where our reader says
        // Sheet1, so the heading is written out here.
        EXPECT_EQ(Xlrd(path), "Sheet 1\n" + book.Dump());
    }
    TBook book4;
    book4.ReadFile(biff4);
    EXPECT_TRUE(book4.model.Workbook().WorkbookPr.date1904);
}

TEST(BiffSheets, SheetListAndSettings) {
    TXLSDefaultClassFactory factory;
    TXssManager model(&factory, nullptr);
    model.CreateMembers();
    TBIFFFileManager files(model);
    TSheet& first = *files.GetSheet(0);
    EXPECT_EQ(first.GetName(), "Sheet1");
    EXPECT_EQ(first.Hidden, hsVisible);
    EXPECT_EQ(first.SheetProtection, AllSheetProtections);
    EXPECT_EQ(first.TabColor, 64);
    EXPECT_TRUE(first.RecalcFormulas);
    EXPECT_EQ(first.GetOptions(), (TSheetOptions{soGridlines, soRowColHeadings, soShowZeros}));
    EXPECT_EQ(first.GetWorkspaceOptions(),
              (TWorkspaceOptions{woShowAutoBreaks, woRowSumsBelow, woColSumsRight, woOutlineSymbols}));
    EXPECT_EQ(first.GetDefaultColWidth(), 8);
    first.SetOptions({soGridlines});
    // 0x04A2 is 0x0400 + 0x0080 + 0x0020 + 0x0002. Gridlines is 0x0002; the bits for headings
    // (0x0004) and zeros (0x0010) are clear, and the other three belong to none of the options set
    // here.
    EXPECT_EQ(first.RecordStore.Pointer(0x023E)->GetWord(0), 0x04A2);
    EXPECT_EQ(first.GetOptions(), TSheetOptions{soGridlines});
    first.SetWorkspaceOptions({woFitToPage, woOutlineSymbols});
    // 0x0100 is fit to page and 0x0400 the outline symbols; automatic breaks and the two sum
    // positions, on by default, are cleared.
    EXPECT_EQ(first.RecordStore.GetWSBOOL(), 0x0500);

    TSheet& second = *files.Sheets.Add(0);
    EXPECT_EQ(second.GetName(), "Sheet2");
    first.SetName("sheet1");
    EXPECT_EQ(first.GetName(), "Sheet1") << "a change of case alone is not stored";
    EXPECT_EQ(test::What([&] { first.SetName("SHEET2"); }), "Sheet name \"SHEET2\" allready exists");
    EXPECT_EQ(files.Sheets.Find("SHEET2"), &second);
    EXPECT_EQ(test::What([&] { first.Assign(TBasicSheet(nullptr, 9)); }), "Object is not TSheet");

    int32_t deleted = 0;
    files.Sheets.OnSheetDeleted = [&](int32_t) { ++deleted; };
    // The second sheet goes first and is reported. Deleting the one left makes the list put a new
    // sheet in its place, without a call of the handler.
    files.Sheets.Delete(1, true);
    files.Sheets.Delete(0, true);
    EXPECT_EQ(files.Sheets.Count(), 1);
    EXPECT_EQ(deleted, 1) << "the sheet that keeps the list alive is no deletion";
    EXPECT_EQ(files.GetSheet(0)->GetName(), "Sheet3") << "item numbers are never reused";

    TSheet& sheet = *files.GetSheet(0);
    sheet.RecordStore.PutRecord(0x0200, 14, std::vector<std::uint8_t>(14, 0).data());
    // The 5 is a marker that the Excel 2007 call must leave alone. The DIMENSIONS record, all
    // zeros, stores its ends as one past the last row and column, and yet an empty one must read
    // as 0, not -1.
    sheet.FirstRow = 5;
    sheet.ReadDimensions(xvExcel2007);
    EXPECT_EQ(sheet.FirstRow, 5) << "an Excel 2007 workbook keeps its values";
    sheet.ReadDimensions(xvExcel97);
    EXPECT_EQ(sheet.LastRow, 0);
    EXPECT_EQ(sheet.LastCol, 0);

    TSelectedAreas areas;
    areas.AddCell(1, 1);
    areas.AddCell(2, 2);
    areas.AddCell(3, 3);
    areas.Move(2, 5);
    ASSERT_EQ(areas.Count(), 1);
    EXPECT_EQ(areas.GetItems(0)->GetRect(), XssUtils::SetArea(2, 5, 2, 5));
    EXPECT_EQ(areas.ActiveCol, 2);
    EXPECT_EQ(areas.ActiveRow, 5);

    files.SetVersion(xvExcel21);
    EXPECT_EQ(test::What([&] { files.PrepareWrite(); }), "Can not write Excel 2.1/3.0 files");
    files.SetVersion(xvExcel40);
    EXPECT_EQ(test::What([&] { files.PrepareWrite(); }), "");
}

TEST(BiffSheets, Helpers) {
    // The low byte of a colour is red, so 0x0000FF is red, index 10. Black gives 8, the first
    // entry of the palette a file can change, and not 0.
    EXPECT_EQ(BIFF_Utils::NearestPaletteIndex(0x0000FF, DefaultPalette), 10);
    EXPECT_EQ(BIFF_Utils::NearestPaletteIndex(0x000000, DefaultPalette), 8);
    EXPECT_EQ(BIFF_Utils::ErrorByteToText(0x2A), "#N/A");
    EXPECT_EQ(BIFF_Utils::ErrorByteToText(0x01), "#???");
    // Column 300 lies beyond the last one, 255, so nothing of this area is left. The next one
    // overlaps the grid: its corners are passed by reference and come back cut, -5 to 0, 300 to
    // 255 and 70000 to 65535.
    int32_t c1 = 300, r1 = 0, c2 = 400, r2 = 10;
    EXPECT_FALSE(BIFF_Utils::ClipArea(c1, r1, c2, r2));
    c1 = -5, r1 = 0, c2 = 300, r2 = 70000;
    EXPECT_TRUE(BIFF_Utils::ClipArea(c1, r1, c2, r2));
    EXPECT_EQ(std::vector<int32_t>({c1, r1, c2, r2}), std::vector<int32_t>({0, 0, 255, 65535}));
    struct TRK {
        std::uint32_t raw;
        double value;
    };
    // With both low bits clear the other 30 are the top bits of a double, so 0x3FF00000 is 1;
    // setting bit 0 divides by 100 and gives 0.01. With bit 1 set they are a signed integer: -8 |
    // 2 is -2.
    for (const TRK& rk : {TRK{0x16, 5}, TRK{(4567u << 2) | 3, 45.67}, TRK{static_cast<std::uint32_t>(-8) | 2, -2},
                          TRK{0x3FF00000, 1}, TRK{0x3FF00001, 0.01}}) {
        EXPECT_DOUBLE_EQ(BIFF_Utils::DecodeRK(rk.raw), rk.value) << rk.raw;
    }
    const std::uint8_t wide[] = {'a', 0, 'b', 0, 0, 0, 'c', 0};
    EXPECT_EQ(BIFF_Utils::WideBytesToText(wide, 8), "ab");
    TBIFFCodePage cyrillic;
    cyrillic.SetCodePage(1251);
    const std::uint8_t privet[] = {0xCF, 0xF0, 0xE8};
    EXPECT_EQ(cyrillic.Decode(privet, 3), "При");
    TBIFFCodePage western;
    EXPECT_EQ(western.Decode(privet, 1), "Ï");
    // The first byte is a flag: 0 means single bytes in the code page, 1 means UTF-16, low byte
    // first, so 16 04 is U+0416. Without the length the leading zero byte would end the literal.
    EXPECT_EQ(BIFF_Utils::ByteStringToWide(std::string("\0abc", 4), western), "abc");
    EXPECT_EQ(BIFF_Utils::ByteStringToWide(std::string("\x01\x16\x04", 3), western), "Ж");
    // A byte the code page leaves undefined, or a lead byte cut off at the end, reads as U+FFFD; a
    // character it lacks is written as '?' and counted.
    const std::uint8_t undefined[] = {'a', 0x81, 'b'};
    EXPECT_EQ(western.Decode(undefined, 3), "a\uFFFDb");
    TBIFFCodePage japanese;
    japanese.SetCodePage(932);
    const std::uint8_t cut[] = {0x82, 0xA0, 0x82};
    EXPECT_EQ(japanese.Decode(cut, 3), "\u3042\uFFFD");
    int32_t replaced = 0;
    EXPECT_EQ(western.Encode("aЖé€", replaced), "a?\xE9\x80");
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(japanese.Encode("\u3042x", replaced), "\x82\xA0x");
    // Still 1: Encode does not reset the count of the call before, and the last text lost nothing.
    EXPECT_EQ(replaced, 1);
}

}  // namespace
}  // namespace qm
