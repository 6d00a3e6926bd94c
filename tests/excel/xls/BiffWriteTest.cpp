/*
 * Saves workbooks as .xls and proves the result by reading it back, with our own reader and often
 * with xlrd as a second opinion. Many tests start from one record list, Source, which is read into
 * a TBook, changed through the model and handed to Write; the bytes then go into a second TBook
 * whose cells and settings are held against the first. Data the format has no room for shows up as
 * W6006 messages, which a test can see once SaveToList is set. Record order is checked on the ids
 * that RecordIds lists, and two tests work below the file, on cell records and RK numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "excel/xls/BIFF5.h"
#include "excel/xls/BIFF_EmptyWorkbook.h"
#include "excel/xls/BIFF_Utils.h"
#include "excel/xls/BIFF_Writer.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "tests/excel/xls/XlsFixture.h"
#include "tests/foundation/TempDir.h"

namespace qm {
namespace {

using test::Bof8;
using test::Eof;
using test::Number;
using test::Rec;
using test::TData;
using test::TRecords;
using TBook = test::TXlsBook;

using test::TextOf;

// A workbook in the shape our reader gives: five fonts, 21 style formats and
// three cell formats, the six STYLE records, the sheet "Werte" with cells of each kind.
TRecords Source() {
    TRecords r{Bof8(5), Rec(0x0042, TData().W(1200))};
    for (int i = 0; i < 4; ++i) r.push_back(test::Font8("Arial"));
    // BIFF leaves out font index 4, so this fifth record is font 5, the bold 12-point one (240
    // twips, weight 700) that XF 16 asks for.
    r.push_back(test::Font8("Courier New", 240, 700));
    r.push_back(Rec(0x041E, TData().W(164).W(10).B(0).S("yyyy-mm-dd")));
    // Twenty-one XF records come out of the next lines: 0 to 14 and 17 to 20 are style formats, 15
    // is the plain cell format and 16 the one with font 5 and format 164. The cell records below
    // depend on these positions.
    for (int i = 0; i < 15; ++i) r.push_back(test::Xf8(0, 0, TData().W(0xFFF5).Zeros(14)));
    r.push_back(test::Xf8(0, 0));
    r.push_back(test::Xf8(5, 164));  // BIFF font 5: model position 6
    for (int i = 0; i < 4; ++i) r.push_back(test::Xf8(0, 0, TData().W(0xFFF5).Zeros(14)));
    // The top bit marks a built-in style and the low twelve bits name its XF: 0x8012 is XF 18.
    // Style id 0, Normal, goes with XF 0.
    for (const std::uint16_t s : {0x8010, 0x8011, 0x8012, 0x8013, 0x8000, 0x8014}) {
        r.push_back(Rec(0x0293, TData().W(s).B(s == 0x8000 ? 0 : 3).B(0xFF)));
    }
    const std::string intOne("\x1E\x01\x00", 3);
    // An Exp token: the cell's formula is kept at row 5, column 0, which is A6. The cells of the
    // array A6:B7 hold this in place of a formula of their own.
    const std::string expA6("\x01\x05\x00\x00\x00", 5);
    // The NAME options 0x0080 hold function group 2 from bit 6 up, and its eleven token bytes are
    // the area A1:B2 of the first sheet. Columns 2 and 3 are hidden and 20 characters wide. A
    // formula result of 3, zeros and 0xFFFF is an empty text, for which no STRING record follows.
    // The ARRAY record (0x0221) comes right after the formula of its anchor A6. Formulas in column
    // 4 stand behind later rows, so reading must not rest on row order.
    const TRecords rest{test::Sheet8("Werte"),
                        Rec(0x01AE, TData().W(1).W(0x0401)), Rec(0x0017, TData().W(1).W(0).W(0).W(0)),
                        Rec(0x0018, TData().W(0x0080).B(0).B(5).W(11).W(0).W(0).D(0).B(0).S("Total")
                                        .B(0x3B).W(0).W(0).W(1).W(0).W(1)),
                        Rec(0x00FC, TData().D(2).D(2).Str16("alpha").W(2).B(1).W(0x0416).W(0x00E9)),
                        Eof(), Bof8(0x10),
                        Rec(0x007D, TData().W(2).W(3).W(20 * 256).W(15).W(0x0003).W(0)),
                        Rec(0x0200, TData().D(0).D(4).W(0).W(5).W(0)),
                        Rec(0x0208, TData().W(1).W(0).W(5).W(600).D(0).W(0x0140).W(15)),
                        Number(0, 0, 15, 2.5), Rec(0x027E, TData().W(0).W(1).W(16).D((4567u << 2) | 3)),
                        Rec(0x00BD, TData().W(1).W(0).W(15).D(0x16).W(15).D(static_cast<std::uint32_t>(-7 << 2) | 2).W(1)),
                        Number(2, 1, 15, 0.1 + 0.2),
                        Rec(0x00FD, TData().W(2).W(0).W(15).D(0)), Rec(0x00FD, TData().W(2).W(2).W(15).D(1)),
                        Rec(0x0205, TData().W(3).W(0).W(15).B(1).B(0)), Rec(0x0205, TData().W(3).W(1).W(15).B(0x07).B(1)),
                        Rec(0x0201, TData().W(3).W(2).W(15)),
                        Rec(0x0006, TData().W(0).W(4).W(15).F(1).W(0).D(0).W(3).S(intOne)),
                        Rec(0x0006, TData().W(1).W(4).W(15).B(3).Zeros(5).W(0xFFFF).W(0).D(0).W(3).S(intOne)),
                        Rec(0x0006, TData().W(3).W(4).W(15).B(3).Zeros(5).W(0xFFFF).W(0).D(0).W(3).S(intOne)),
                        Rec(0x0006, TData().W(2).W(4).W(15).B(1).B(0).B(1).Zeros(3).W(0xFFFF).W(0).D(0).W(3).S(intOne)),
                        Rec(0x0006, TData().W(5).W(0).W(15).F(1).W(0).D(0).W(5).S(expA6)),
                        Rec(0x0221, TData().W(5).W(6).B(0).B(1).W(0).D(0).W(3).S(intOne)),
                        Rec(0x0006, TData().W(5).W(1).W(15).F(1).W(0).D(0).W(5).S(expA6)),
                        Rec(0x0006, TData().W(6).W(0).W(15).F(1).W(0).D(0).W(5).S(expA6)),
                        Rec(0x0006, TData().W(6).W(1).W(15).F(1).W(0).D(0).W(5).S(expA6)),
                        Rec(0x00E5, TData().W(1).W(8).W(9).W(0).W(1)), Eof()};
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

// Saves the book through its file manager into memory. The position is set back to 0 so that the
// read starts at the first byte and takes the size the stream reports.
std::vector<std::uint8_t> Write(TBook& book) {
    TMemoryStream target;
    book.files->Write(&target);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(target.GetSize()));
    target.SetPosition(0);
    target.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

// Our file read by our reader and by xlrd gives the cells and the number format read.
TEST(BiffWrite, RoundTripThroughOurReaderAndXlrd) {
    TBook first;
    first.Read(Source());
    // A text result longer than one record.
    const std::string longText(10000, 'x');
    // The cell in column 4, row 3 was read with an empty text result. Ten thousand characters
    // exceed the 8,224 bytes a BIFF8 record can hold, so the save has to split the text.
    first.Cells().SetFormulaStringResult(first.Cells().FindCellRef(4, 3), 4, 3, longText);
    const std::string cells = first.Dump();
    // Makes sure the dump shows the long text; otherwise the comparisons below would pass without
    // it.
    ASSERT_NE(cells.find(longText), std::string::npos);
    ASSERT_NE(cells, "");
    const std::vector<std::uint8_t> written = Write(first);

    TBook second;
    second.Read(written);
    EXPECT_EQ(second.model.Worksheets().GetItems(0)->Name, "Werte");
    EXPECT_EQ(second.Dump(), cells);
    TXLSCellItem item;
    // Column 1, row 0 is the cell with XF 16. Its format is judged by what the index leads to, not
    // by the index itself.
    ASSERT_TRUE(second.Cells().FindCell(1, 0, item));
    const TXssXF* xf = second.model.StyleSheet().XFs.GetItems(TXLSCellMMU::GetStyle(item));
    EXPECT_EQ(xf->GetNumFmt()->GetFormatString(), "yyyy-mm-dd");
    EXPECT_EQ(xf->GetFont()->GetName(), "Courier New");
    EXPECT_TRUE(xf->GetFont()->GetStyle().Contains(xfsBold));

    // Row height, column width and flags, merged area.
    const TXLSRowRecord* rowRecord = second.Cells().FindRowRecord(1);
    ASSERT_NE(rowRecord, nullptr);
    EXPECT_EQ(rowRecord->Height, 600);
    EXPECT_TRUE(rowRecord->Flags & TXLSRowRecord::CustomHeight);
    ASSERT_EQ(second.Sheet().Columns.Count(), 1);
    const TXssColumn& column = *second.Sheet().Columns.GetItems(0);
    EXPECT_EQ(column.min, 2);
    EXPECT_EQ(column.max, 3);
    // The record holds 256ths of a character, 5120 here, and the model divides by 255, which gives
    // about 20.08. The save has to undo just that, or the width would drift from one save to the
    // next.
    EXPECT_EQ(column.width, 20 * 256 / 255.0);
    EXPECT_EQ(column.Flags, TXssColumn::Hidden | TXssColumn::CustomWidth);
    ASSERT_EQ(second.Sheet().MergedCells->Count(), 1);
    // SetArea takes column, row, column, row, so this is A9:B10, while the MERGEDCELLS record
    // lists the rows first.
    EXPECT_EQ(second.Sheet().MergedCells->GetItems(0)->AsRec(), XssUtils::SetArea(0, 8, 1, 9));
    // The array over A6:B7 comes back as an array: its anchor and three children.
    for (const auto& [col, row, type] : {std::tuple{0, 5, xcftArray}, {1, 5, xcftArrayChild97}, {1, 6, xcftArrayChild97}}) {
        TXLSCellItem cell;
        ASSERT_TRUE(first.Cells().FindCell(col, row, cell));
        // LoadFormula unpacks the cell into the FormulaHelper of its book, so the type must be
        // looked at before another cell is loaded. Checking the first book too tells a fault in
        // reading Source from one in the save.
        first.Cells().LoadFormula(cell);
        EXPECT_EQ(first.Cells().FormulaHelper().FormulaType, type) << "first " << col << "," << row;
        ASSERT_TRUE(second.Cells().FindCell(col, row, cell));
        second.Cells().LoadFormula(cell);
        EXPECT_EQ(second.Cells().FormulaHelper().FormulaType, type) << col << "," << row;
    }
    const TXssDefinedNames& names = *second.model.Workbook().DefinedNames;
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.GetItems(0)->name, "Total");
    EXPECT_EQ(names.GetItems(0)->functionGroupId, 2);
    EXPECT_EQ(names.GetItems(0)->PtgsData, first.model.Workbook().DefinedNames->GetItems(0)->PtgsData);

    TTempDir dir;
    const std::string path = dir.Write("ours.xls", TextOf(written));
    EXPECT_EQ(test::Xlrd(path), "Werte\n" + cells);
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "s = b.sheet_by_index(0)\n"
        "xf = b.xf_list[s.cell_xf_index(0, 1)]\n"
        "print(b.format_map[xf.format_key].format_str, b.font_list[xf.font_index].name)\n"
        "n = b.name_obj_list[0]\n"
        "print(n.name, n.result.value[0].coords)\n";
    // xlrd gives coordinates as half-open pairs of sheets, rows and columns: 0 to 1, 0 to 2, 0 to
    // 2 is A1:B2 of the first sheet.
    EXPECT_EQ(test::Python(script, path), "yyyy-mm-dd Courier New\nTotal (0, 1, 0, 2, 0, 2)\n");
}

// A file opened with the default password is written encrypted again and
// opens without one; BOUNDSHEET offsets and the BOF stay plain.
TEST(BiffWrite, DefaultPasswordIsKept) {
    TBook first;
    first.Read(Source());
    first.files->WritePassword = "VelvetSweatshop";
    const std::vector<std::uint8_t> written = Write(first);
    const std::string bytes = TextOf(written);
    // A file written without encryption would show this shared text as plain bytes.
    EXPECT_EQ(bytes.find("alpha"), std::string::npos);

    TBook second;
    second.Read(written);
    // No password was handed to the second book: the reader found the default one by itself and
    // keeps it for the next save.
    EXPECT_EQ(second.files->WritePassword, "VelvetSweatshop");
    EXPECT_EQ(second.Dump(), first.Dump());
    EXPECT_EQ(Write(second).size(), written.size());
}

// The record ids of each substream of a written file, as xlrd's compound-file reader finds them.
std::string RecordIds(const std::vector<std::uint8_t>& written) {
    // The script walks the stream by its record headers, a 16-bit id and a 16-bit length. A line
    // break follows the id 000A of an EOF, so the first line is the globals and the later
    // substreams get a line each; callers cut the text at these breaks.
    TTempDir dir;
    const std::string path = dir.Write("ids.xls", TextOf(written));
    return test::Python(
        "import sys, struct, xlrd.compdoc as c\n"
        "s = c.CompDoc(open(sys.argv[1], 'rb').read()).get_named_stream('Workbook')\n"
        "i, out = 0, []\n"
        "while i + 4 <= len(s):\n"
        "  rid, n = struct.unpack('<HH', s[i:i + 4])\n"
        "  out.append('%04X' % rid)\n"
        "  i += 4 + n\n"
        "print(' '.join(out).replace(' 000A ', ' 000A\\n'))\n",
        path);
}

// A new workbook's globals and sheet come out in the default order.
TEST(BiffWrite, NewWorkbookWritesTheDefaultOrder) {
    TBook book;
    book.Read(Source());
    // Throws away what was kept from the file read: names, external names and the stored global
    // records; the sheet is marked as not loaded. With nothing to copy, the writer has to use its
    // own order. Cells and formats stay in the model.
    book.model.Workbook().DefinedNames->Clear();
    book.files->ExternalNames().Clear();
    book.files->Globals.Clear();
    book.files->GetSheet(0)->RecordsLoaded = false;
    std::string fonts, xfs;
    for (int i = 0; i < 5; ++i) fonts += "0031 ";
    for (int i = 0; i < 21; ++i) xfs += "00E0 ";
    // The cell ids follow from Source, sorted by row. Row 0: 2.5 and 45.67 share a MULRK (00BD),
    // then comes a formula. Row 1: 00BD for 5 and -7, 0203 for 0.1 + 0.2, which no RK holds, and
    // 0006. Row 3 is 0205 0205 0201 0006, and the array's 0221 follows its anchor formula. The six
    // ROW records (0208) are rows 0 to 3, 5 and 6.
    EXPECT_EQ(RecordIds(Write(book)),
              "0809 005C 0042 0161 013D 009C 0019 0012 0013 01AF 003D 0040 008D 0022 000E 01B7 00DA " + fonts +
                  "041E " + xfs + "0293 0293 0293 0293 0293 0293 0085 008C 00FC 00FF 000A\n"
                  "0809 000D 000C 000F 0011 0010 005F 002B 002A 0082 0080 0225 0081 0014 0015 0026 0028 0027 0029 0083 0084 "
                  "00A1 0200 007D 0208 0208 0208 0208 0208 0208 00BD 0006 00BD 0203 0006 00FD 00FD 0006 0205 0205 0201 "
                  "0006 0006 0221 0006 0006 0006 023E 001D 00E5 000A\n");
}

// 8,216 strings, 8-bit and UTF-16 ones of lengths that end records at every
// offset, come back whole through our reader and xlrd; EXTSST buckets hold 9.
TEST(BiffWrite, SharedStringsCrossRecordBoundaries) {
    TBook book;
    book.Read(Source());
    TXLSCellMMU& cells = book.Cells();
    // Source brings two strings, so 8214 more make 8216. The running number keeps them distinct,
    // and the tail of 0 to 36 letters shifts the places where records end.
    for (int32_t i = 0; i < 8216 - 2; ++i) {
        std::string text = "s" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'a' + i % 26);
        if (i % 3 == 0) text += "\xD0\x96";  // a UTF-16 string
        // Fills two hundred columns per row from row 10 down, clear of the cells of Source, which
        // end at row 6.
        cells.AddString(i % 200, 10 + i / 200, 0, text);
    }
    const std::string dump = book.Dump();
    const std::vector<std::uint8_t> written = Write(book);
    TBook second;
    second.Read(written);
    EXPECT_EQ(second.Dump(), dump);
    TTempDir dir;
    const std::string path = dir.Write("strings.xls", TextOf(written));
    EXPECT_EQ(test::Xlrd(path), "Werte\n" + dump);
    // Record 0xFF, EXTSST, starts with the strings per bucket and goes on with eight bytes for
    // each bucket. 8216 strings in nines need 913 buckets: 912 full ones hold 8208 and the last
    // one the other 8.
    EXPECT_EQ(test::Python("import sys, struct, xlrd.compdoc as c\n"
                           "s = c.CompDoc(open(sys.argv[1], 'rb').read()).get_named_stream('Workbook')\n"
                           "i = 0\n"
                           "while i + 4 <= len(s):\n"
                           "  rid, n = struct.unpack('<HH', s[i:i + 4])\n"
                           "  if rid == 0xFF: print(struct.unpack('<H', s[i + 4:i + 6])[0], (n - 2) // 8)\n"
                           "  i += 4 + n\n",
                           path),
              "9 913\n");
}

// Cells beyond column IV or row 65536 are left out and reported once per sheet.
TEST(BiffWrite, CellsBeyondTheGridAreReported) {
    TBook book;
    book.Read(Source());
    book.errors.SaveToList = true;
    // The three cells lie past the last column, past the last row, and one step past both. The
    // last is counted once, hence 3 in the message and not 4.
    book.Cells().AddFloat(300, 0, 0, 1);
    book.Cells().AddFloat(0, 70000, 0, 2);
    book.Cells().AddFloat(256, 65536, 0, 3);
    const std::vector<std::uint8_t> written = Write(book);
    ASSERT_EQ(book.errors.Messages().size(), 1u);
    EXPECT_EQ(book.errors.Messages()[0].Text,
              "W6006: Data cut to fit the .xls format: sheet \"Werte\", 3 cells beyond column IV or row 65536");
    TBook second;
    second.Read(written);
    TXLSCellItem cell;
    EXPECT_FALSE(second.Cells().FindCell(0, 70000, cell));
    EXPECT_TRUE(second.Cells().FindCell(0, 0, cell));
}

// A model that lacks the cell formats every .xls file carries is refused, not written damaged.
TEST(BiffWrite, ModelWithoutBiffStyleSheetIsRefused) {
    TBook book;
    // A sheet alone, without a file read or BuildEmptyWorkbook, brings no cell formats for the
    // writer to use.
    book.model.Worksheets().Add(-1);
    EXPECT_EQ(test::What([&] { Write(book); }), "Workbook has no BIFF style sheet");
}

// RK only when it decodes to the same double; the cases of the format's examples.
// Cells in row order become their records: runs of RK numbers and of blanks side by side in one
// row join into MULRK and MULBLANK (a run of one is RK or BLANK), a column left out, another row,
// a NUMBER, a LABELSST or a record of its own ends the run; a whole row of 256 numbers is one
// MULRK.
TEST(BiffWrite, CellRecordsJoinRunsOfARow) {
    std::vector<std::pair<std::uint16_t, std::string>> records;
    TBIFFCellRecords cells([&](std::uint16_t id, const std::uint8_t* data, std::size_t size) {
        records.emplace_back(id, std::string(reinterpret_cast<const char*>(data), size));
    });
    const std::uint32_t one = 0x3FF00000, two = 0x40000000;
    // Both cells go into one MULRK although their formats differ, since an XF index is stored with
    // each number. The calls take the column first, the records the row.
    cells.Number(0, 0, 15, 1.0);
    cells.Number(1, 0, 16, 2.0);
    cells.Number(3, 0, 15, 1.0);        // a column left out
    cells.Number(4, 0, 15, 0.1 + 0.2);  // no RK
    cells.Blank(5, 0, 15);
    cells.Blank(6, 0, 17);
    cells.Blank(7, 0, 15);
    // 70000 does not fit in 16 bits, so the expected record shows that the string index is written
    // 32 bits wide. The text also cuts the run of blanks, which leaves column 9 as a BLANK by
    // itself.
    cells.SharedText(8, 0, 15, 70000);
    cells.Blank(9, 0, 15);
    cells.Number(10, 0, 15, 2.0);       // another kind of run
    cells.Number(10, 1, 15, 1.0);       // another row
    // A ready-made record passes through unchanged, and the open run is written before it so that
    // the order holds.
    cells.Single(0x0205, {1, 2, 3});
    for (int32_t c = 0; c < 256; ++c) cells.Number(c, 2, 15, 1.0);
    cells.Flush();
    cells.Flush();  // nothing open: nothing more
    TData full;
    // Row, first column, 256 pairs of format and number, last column: 2 + 2 + 256 * 6 + 2 = 1542
    // bytes, well inside one record.
    full.W(2).W(0);
    for (int32_t c = 0; c < 256; ++c) full.W(15).D(one);
    full.W(255);
    // A joined record ends with its last column: 1 for the first MULRK, 7 for the MULBLANK over
    // columns 5 to 7.
    const std::vector<std::pair<std::uint16_t, std::string>> expected{
        {0x00BD, TData().W(0).W(0).W(15).D(one).W(16).D(two).W(1).bytes},
        {0x027E, TData().W(0).W(3).W(15).D(one).bytes},
        {0x0203, TData().W(0).W(4).W(15).F(0.1 + 0.2).bytes},
        {0x00BE, TData().W(0).W(5).W(15).W(17).W(15).W(7).bytes},
        {0x00FD, TData().W(0).W(8).W(15).D(70000).bytes},
        {0x0201, TData().W(0).W(9).W(15).bytes},
        {0x027E, TData().W(0).W(10).W(15).D(two).bytes},
        {0x027E, TData().W(1).W(10).W(15).D(one).bytes},
        {0x0205, std::string("\x01\x02\x03", 3)},
        {0x00BD, full.bytes}};
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].first, expected[i].first) << i;
        EXPECT_EQ(records[i].second, expected[i].second) << i;
    }
}

TEST(BiffWrite, NumbersBecomeRkOnlyWhenExact) {
    // 12.34 is stored as 1234 with bit 0 for the division: 1234.0 begins 0x40934800, which gives
    // 0x40934801. 1000003 needs 19 fraction bits where the shortened double keeps 18, so it goes
    // in as an integer: 1000003 * 4 + 2 is 0x003D090E. 1e300 and 0.1 + 0.2 fit neither way.
    struct {
        double value;
        bool rk;
        std::uint32_t bits;
    } const cases[] = {{1.0, true, 0x3FF00000}, {2.5, true, 0x40040000}, {3.0, true, 0x40080000},
                       {0.01, true, 0x3FF00001}, {12.34, true, 0x40934801}, {1000003, true, 0x003D090E},
                       {1e300, false, 0}, {0.1 + 0.2, false, 0}};
    for (const auto& c : cases) {
        std::uint32_t rk = 0;
        EXPECT_EQ(TBIFFWriter::ToRK(c.value, rk), c.rk) << c.value;
        if (c.rk) {
            EXPECT_EQ(rk, c.bits) << c.value;
        }
    }
    // A fixed start value gives the same sequence in each run, so a failure can be found again by
    // the index it prints.
    std::uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        double v;
        // Odd steps give whole numbers up to a billion either side of zero, every other one
        // divided by 100, which are the values RK suits. Even steps take the raw bits as a double,
        // which brings in huge and tiny ones.
        if (i % 2) {
            v = static_cast<double>(static_cast<std::int64_t>(seed % 2000000000) - 1000000000) / (i % 4 == 1 ? 100 : 1);
        } else {
            std::memcpy(&v, &seed, 8);
            // A NaN is unequal to itself and could not pass the comparison below.
            if (v != v) continue;
        }
        std::uint32_t rk = 0;
        // ToRK may refuse a number; what it accepts must decode to the very same double.
        if (TBIFFWriter::ToRK(v, rk)) {
            ASSERT_EQ(BIFF_Utils::DecodeRK(rk), v) << i;
        }
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The sheet settings the reader moves into the model come back from a save:
// calculation, printing, page setup, header and footer, margins, breaks, pane,
// selection, hyperlinks and protection; a header longer than a record allows is
// cut with the warning, and a file link keeps its "..\" through two saves.
TEST(BiffWrite, SheetSettingsRoundTrip) {
    TBook first;
    first.Read(Source());
    first.errors.SaveToList = true;
    TXssDataWorksheet& sheet = first.Sheet();
    TXssCalcPr& calc = first.model.Workbook().CalcPr;
    calc.calcMode = 0, calc.iterate = true, calc.iterateCount = 7, calc.iterateDelta = 0.25, calc.refMode = 1;
    sheet.PrintOptions.headings = true, sheet.PrintOptions.horizontalCentered = true;
    sheet.PageSetup.paperSize = 9, sheet.PageSetup.scale = 80, sheet.PageSetup.orientation = 2;
    sheet.PageSetup.cellComments = 2;
    sheet.SheetPr.PageSetUpPr.fitToPage = true;
    sheet.SheetFormatPr.defaultColWidth = 12;
    sheet.HeaderFooter.oddHeader = std::string(300, 'h');
    sheet.HeaderFooter.oddFooter = "&CPage &P \xD0\x96";
    sheet.PageMargins.left = 1.5, sheet.PageMargins.bottom = 2.25;
    for (const int row : {10, 20}) {
        TXssBreak* b = sheet.RowBreaks.Add();
        b->id = row, b->min = 0, b->max = 255;
    }
    // Uses the view that came with the sheet, or adds one, so that a single view is left to check.
    TXssSheetView& view = sheet.SheetViews.Count() > 0 ? *sheet.SheetViews.GetItems(0) : *sheet.AddDefaultSheetView();
    view.Selections.Clear();
    // ySplit 2 freezes two rows, so the lower pane starts at A3 and is pane 2; the selection has
    // to name the same pane to belong to it.
    view.Pane.HasPane = true, view.Pane.state = 1, view.Pane.ySplit = 2;
    view.Pane.topLeftCell = XssUtils::SetAreaToCell(0, 2), view.Pane.activePane = 2;
    TXssSelection* selection = view.Selections.Add();
    selection->pane = 2, selection->activeCell = XssUtils::SetAreaToCell(1, 4);
    // A new selection already holds one area, so this is the second; the check below reads it back
    // as item 1 of 2.
    selection->sqref.Add(3, 5, 4, 7);
    sheet.SheetProtection.password = 0xCC3D, sheet.SheetProtection.objects = true, sheet.SheetProtection.sort = false;
    first.files->GetSheet(0)->SheetProtection = TSheetProtections::FromBits(1);
    // The kinds are a web address, a file, a network path and a place in the workbook itself, as
    // xlrd's output at the end shows.
    struct {
        std::uint8_t kind;
        const char* address;
        const char* mark;
        const char* tip;
    } const links[] = {{1, "https://example.org/a?b=1", "", "go there"},
                       {2, "..\\..\\a.xls", "Sheet2!A1", ""},
                       {3, "\\\\server\\share\\b.xls", "", ""},
                       {4, "Werte!B2", "Werte!B2", "inside"}};
    for (int i = 0; i < 4; ++i) {
        TXssHyperlink* link = sheet.Hyperlinks->Add();
        link->SetCol1(6), link->SetRow1(i), link->SetCol2(6), link->SetRow2(i);
        link->AddressKind = link->HyperlinkType = links[i].kind;
        link->SetAddress(links[i].address);
        link->Display = "link " + std::to_string(i);
        link->TextMark = links[i].mark;
        link->ToolTip = links[i].tip;
    }
    const std::vector<std::uint8_t> written = Write(first);
    ASSERT_EQ(first.errors.Messages().size(), 1u);
    EXPECT_EQ(first.errors.Messages()[0].Text,
              "W6006: Data cut to fit the .xls format: sheet \"Werte\", header of 300 characters to 255");
    // Saving must leave the model as it was: the up-levels are still in the address.
    EXPECT_EQ(sheet.Hyperlinks->GetItems(1)->Address, "..\\..\\a.xls");

    TBook second;
    second.Read(written);
    TBook third;
    const std::vector<std::uint8_t> again = Write(second);  // the second save
    third.Read(again);
    EXPECT_TRUE(Write(third) == again);  // and the third writes the same bytes
    // Both books are held against the same values, so a setting lost on the second save shows as
    // well as one lost on the first.
    for (TBook* book : {&second, &third}) {
        const TXssDataWorksheet& s = book->Sheet();
        const TXssCalcPr& c = book->model.Workbook().CalcPr;
        EXPECT_EQ(c.calcMode, 0);
        EXPECT_TRUE(c.iterate);
        EXPECT_EQ(c.iterateCount, 7);
        EXPECT_EQ(c.iterateDelta, 0.25);
        EXPECT_EQ(c.refMode, 1);
        EXPECT_TRUE(s.PrintOptions.headings && s.PrintOptions.horizontalCentered && !s.PrintOptions.verticalCentered);
        EXPECT_EQ(s.PageSetup.paperSize, 9);
        EXPECT_EQ(s.PageSetup.scale, 80);
        EXPECT_EQ(s.PageSetup.orientation, 2);
        EXPECT_EQ(s.PageSetup.cellComments, 2);
        EXPECT_TRUE(s.SheetPr.PageSetUpPr.fitToPage);
        EXPECT_EQ(s.SheetFormatPr.defaultColWidth, 12);
        EXPECT_EQ(s.HeaderFooter.oddHeader, std::string(255, 'h'));
        EXPECT_EQ(s.HeaderFooter.oddFooter, "&CPage &P \xD0\x96");
        EXPECT_EQ(s.PageMargins.left, 1.5);
        EXPECT_EQ(s.PageMargins.bottom, 2.25);
        ASSERT_EQ(s.RowBreaks.Count(), 2);
        EXPECT_EQ(s.RowBreaks.GetItems(1)->id, 20);
        EXPECT_EQ(s.RowBreaks.GetItems(1)->max, 255);
        ASSERT_EQ(s.SheetViews.Count(), 1);
        const TXssSheetView& v = *s.SheetViews.GetItems(0);
        EXPECT_TRUE(v.Pane.HasPane);
        EXPECT_EQ(v.Pane.state, 1);
        EXPECT_EQ(v.Pane.ySplit, 2);
        EXPECT_EQ(v.Pane.activePane, 2);
        ASSERT_EQ(v.Selections.Count(), 1);
        EXPECT_EQ(v.Selections.GetItems(0)->activeCell, XssUtils::SetAreaToCell(1, 4));
        ASSERT_EQ(v.Selections.GetItems(0)->sqref.Count(), 2);
        EXPECT_EQ(v.Selections.GetItems(0)->sqref.GetItems(1)->AsRec(), XssUtils::SetArea(3, 5, 4, 7));
        EXPECT_EQ(s.SheetProtection.password, 0xCC3D);
        EXPECT_TRUE(s.SheetProtection.objects);
        EXPECT_FALSE(s.SheetProtection.sort);
        ASSERT_EQ(s.Hyperlinks->Count(), 4);
        // The text mark is not compared here; xlrd's list below covers it.
        for (int i = 0; i < 4; ++i) {
            const TXssHyperlink& link = *s.Hyperlinks->GetItems(i);
            EXPECT_EQ(link.AddressKind, links[i].kind) << i;
            EXPECT_EQ(link.Address, links[i].address) << i;
            EXPECT_EQ(link.Display, "link " + std::to_string(i)) << i;
            EXPECT_EQ(link.ToolTip, links[i].tip) << i;
            EXPECT_EQ(link.AsRec(), XssUtils::SetArea(6, i, 6, i)) << i;
        }
    }

    TTempDir dir;
    const std::string path = dir.Write("settings.xls", TextOf(written));
    EXPECT_EQ(test::Python("import sys, xlrd\n"
                           "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                           "s = b.sheet_by_index(0)\n"
                           "print(s.panes_are_frozen, s.horz_split_pos, [r[0] for r in s.horizontal_page_breaks])\n"
                           "for h in s.hyperlink_list:\n"
                           "  print(h.frowx, h.type, h.url_or_path, h.desc, h.textmark, h.quicktip)\n",
                           path),
              "1 2 [10, 20]\n"
              "0 url https://example.org/a?b=1 link 0 None go there\n"
              "1 local file a.xls link 1 Sheet2!A1 None\n"  // xlrd shows the path without the up-levels
              "2 unc \\\\server\\share\\b.xls link 2 None None\n"
              "3 workbook None link 3 Werte!B2 inside\n");
}

// The sheet records grow with the model; past their room they are cut and reported.
TEST(BiffWrite, LongSheetListsAreCutToARecord) {
    TBook book;
    book.Read(Source());
    book.errors.SaveToList = true;
    TXssDataWorksheet& sheet = book.Sheet();
    for (int i = 0; i < 1100; ++i) sheet.ColBreaks.Add()->id = i % 256;
    TXssSheetView& view = sheet.SheetViews.Count() > 0 ? *sheet.SheetViews.GetItems(0) : *sheet.AddDefaultSheetView();
    view.Selections.Clear();
    TXssSelection* selection = view.Selections.Add();
    // Removes the area a new selection starts with, so that the count is 1400 and not 1401.
    selection->sqref.Clear();
    // A SELECTION record has 9 fixed bytes and 6 per area: 9 + 1369 * 6 = 8223 fits in the 8,224
    // bytes of a record, one more area would not.
    for (int i = 0; i < 1400; ++i) selection->sqref.Add(i % 200, i, i % 200, i);
    const std::vector<std::uint8_t> written = Write(book);
    std::vector<std::string> texts;
    for (const auto& m : book.errors.Messages()) texts.push_back(m.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "W6006: Data cut to fit the .xls format: sheet \"Werte\", 1100 column page breaks to 1026",
                         "W6006: Data cut to fit the .xls format: sheet \"Werte\", selection of 1400 areas to 1369"}));
    TBook second;
    second.Read(written);
    EXPECT_EQ(second.Sheet().ColBreaks.Count(), 1026);
    EXPECT_EQ(second.Sheet().SheetViews.GetItems(0)->Selections.GetItems(0)->sqref.Count(), 1369);
}

// A protected sheet (PROTECT, SCENPROTECT, OBJPROTECT, PASSWORD) reads, and its
// protection is written once, from the model.
TEST(BiffWrite, ProtectedSheetIsWrittenOnce) {
    TRecords records = Source();
    // The search starts behind the first record, the BOF of the globals, so eof ends up at the
    // next 0x0809, the BOF of the sheet. The protection records go in right after it.
    const auto eof = std::find_if(records.begin() + 1, records.end(), [](const test::TRecord& r) { return r.Id == 0x0809; });
    ASSERT_NE(eof, records.end());
    records.insert(eof + 1, {test::Word(0x0012, 1), test::Word(0x00DD, 1), test::Word(0x0063, 1), test::Word(0x0013, 0xCC3D)});
    TBook book;
    book.Read(records);
    EXPECT_EQ(book.Sheet().SheetProtection.password, 0xCC3D);
    const std::string ids = RecordIds(Write(book));
    const std::string sheet = ids.substr(ids.find('\n') + 1);
    const std::size_t group = sheet.find("0012 00DD 0063 0013 ");
    EXPECT_NE(group, std::string::npos) << sheet;
    // The four ids with their spaces are 20 characters. None of them may turn up before the group
    // or after it, where it would be a second copy.
    for (const char* id : {"0012", "00DD", "0063", "0013"}) {
        EXPECT_GE(sheet.find(id), group) << id << " in " << sheet;
        EXPECT_EQ(sheet.find(id, group + 20), std::string::npos) << id << " in " << sheet;
    }
}

// The workbook's PROTECT is written once, before its PASSWORD, with the structure lock the
// model holds: read from a PROTECT of the usual size, or of a damaged one, which was written
// back as it stood beside a second PROTECT and then failed the read of the file written.
TEST(BiffWrite, ProtectedWorkbookIsWrittenOnce) {
    // A PROTECT is two bytes long; the second round adds 64 zero bytes and must give the same
    // result.
    for (const std::size_t size : {2, 66}) {
        SCOPED_TRACE(size);
        TRecords records = Source();
        const auto window =
            std::find_if(records.begin(), records.end(), [](const test::TRecord& r) { return r.Id == 0x0042; });
        ASSERT_NE(window, records.end());
        // The iterator stands at the CODEPAGE record (0x0042), so both protection records land in
        // the globals and concern the workbook, not a sheet.
        records.insert(window + 1, {Rec(0x0012, TData().W(1).Zeros(size - 2)), test::Word(0x0013, 0xCC3D)});
        TBook book;
        book.Read(records);
        EXPECT_TRUE(book.model.Workbook().WorkbookProtection.lockStructure);
        EXPECT_EQ(book.model.Workbook().WorkbookProtection.workbookPassword, 0xCC3D);
        const std::vector<std::uint8_t> written = Write(book);
        const std::string ids = RecordIds(written);
        const std::string globals = ids.substr(0, ids.find('\n'));
        EXPECT_NE(globals.find(" 0012 0013 "), std::string::npos) << globals;
        // First and last place are the same, so the id is there once; the line before made sure it
        // is there at all.
        EXPECT_EQ(globals.find("0012"), globals.rfind("0012")) << globals;
        TBook again;
        again.Read(written);
        EXPECT_TRUE(again.model.Workbook().WorkbookProtection.lockStructure);
        EXPECT_EQ(again.model.Workbook().WorkbookProtection.workbookPassword, 0xCC3D);
    }
}

// Texts beyond the format's 32,767 characters are cut with one warning; a
// changed palette is written (226 bytes) and read back, the default one is not.
// A long text of two-byte characters goes on in CONTINUE records too.
TEST(BiffWrite, LongTextsAndPalette) {
    TBook book;
    book.Read(Source());
    book.errors.SaveToList = true;
    const std::string longText(40000, 'y');
    std::string wideText;
    // Every third character is Cyrillic, so the text needs 16 bits per character: 12,000 bytes,
    // more than the 8,224 of one record.
    for (int i = 0; i < 6000; ++i) wideText += i % 3 == 0 ? "\xd0\xb6" : "x";
    book.Cells().AddString(0, 9, 0, longText);
    book.Cells().AddString(0, 10, 0, wideText);
    book.Cells().SetFormulaStringResult(book.Cells().FindCellRef(4, 3), 4, 3, longText);
    // The low byte is red: 0x123456 comes out of xlrd as 86, 52, 18, that is 0x56, 0x34, 0x12.
    book.model.StyleSheet().Palette[10] = 0x123456;
    const std::vector<std::uint8_t> written = Write(book);
    // The cell text and the formula result, 40,000 characters each, are the two texts counted; the
    // one of 6000 characters is within the limit.
    ASSERT_EQ(book.errors.Messages().size(), 1u);
    EXPECT_EQ(book.errors.Messages()[0].Text, "W6006: Data cut to fit the .xls format: 2 texts longer than 32767 characters");
    TBook second;
    second.Read(written);
    TXLSCellItem cell;
    ASSERT_TRUE(second.Cells().FindCell(0, 9, cell));
    EXPECT_EQ(second.Cells().GetString(cell), std::string(32767, 'y'));
    ASSERT_TRUE(second.Cells().FindCell(0, 10, cell));
    EXPECT_EQ(second.Cells().GetString(cell), wideText);
    ASSERT_TRUE(second.Cells().FindCell(4, 3, cell));
    EXPECT_EQ(TXLSCellMMU::GetFormulaString(cell), std::string(32767, 'y'));
    EXPECT_EQ(second.model.StyleSheet().Palette[10], 0x123456u);
    EXPECT_EQ(second.model.StyleSheet().Palette[11], DefaultPalette[11]);

    TTempDir dir;
    const std::string path = dir.Write("palette.xls", TextOf(written));
    EXPECT_EQ(test::Python("import sys, xlrd\n"
                           "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                           "s = b.sheet_by_index(0)\n"
                           "print(b.colour_map[10], len(s.cell_value(9, 0)), s.cell_value(10, 0) == ('\\u0436xx' * 2000))\n",
                           path),
              "(86, 52, 18) 32767 True\n");
    const std::string ids = RecordIds(written);
    // One PALETTE record (0092) is expected, between the last STYLE and the BOUNDSHEET.
    EXPECT_EQ(ids.find("0092"), ids.rfind("0092"));
    EXPECT_NE(ids.find("0293 0092 0085"), std::string::npos) << ids;
}

// A chart sheet and the drawing group kept from reading come back byte for
// byte, the chart's BOUNDSHEET and substream where they stood.
TEST(BiffWrite, ChartSheetsAndDrawingGroupAreKept) {
    TRecords records = Source();
    const auto bound = std::find_if(records.begin(), records.end(), [](const test::TRecord& r) { return r.Id == 0x0085; });
    ASSERT_NE(bound, records.end());
    // An eight-byte header, whose last four bytes give the length 8, and eight bytes of content
    // that are easy to find again in the written file.
    const test::TRecord group = Rec(0x00EB, TData().W(0x000F).W(0xF000).D(8).D(0x11223344).D(0x55667788));
    records.insert(bound + 1, test::Sheet8("Diagramm", 0, 2));
    // The insert above can move the records, so the place for the group, just before the shared
    // strings, is searched anew.
    records.insert(std::find_if(records.begin(), records.end(), [](const test::TRecord& r) { return r.Id == 0x00FC; }), group);
    const TRecords chart{Bof8(0x20), Rec(0x1002, TData().D(0).D(0).D(0x01E00000).D(0x01680000)),
                         Rec(0x1033), Rec(0x1034), Eof()};
    // The chart's substream comes last, as its BOUNDSHEET is the second.
    records.insert(records.end(), chart.begin(), chart.end());
    TBook first;
    first.Read(records);
    ASSERT_EQ(first.files->Charts.Count(), 1);
    const std::vector<std::uint8_t> written = Write(first);
    EXPECT_NE(TextOf(written).find(group.Data), std::string::npos);
    const std::string ids = RecordIds(written);
    EXPECT_NE(ids.find("0085 0085 008C 01AE 0017 0018 00EB 00FC "), std::string::npos) << ids;
    EXPECT_NE(ids.find("000A\n0809 1002 1033 1034 000A\n"), std::string::npos) << ids;
    TBook second;
    second.Read(written);
    ASSERT_EQ(second.files->Charts.Count(), 1);
    const auto& a = first.files->Charts.Charts[0]->Records;
    const auto& b = second.files->Charts.Charts[0]->Records;
    ASSERT_EQ(a.Count(), b.Count());
    for (int32_t i = 0; i < a.Count(); ++i) EXPECT_EQ(a.Item(i)->Data, b.Item(i)->Data) << i;
    EXPECT_EQ(second.files->Charts.Charts[0]->Name, "Diagramm");
    EXPECT_EQ(second.Dump(), first.Dump());
    TTempDir dir;
    // xlrd lists worksheets alone, so the chart does not show in its output.
    EXPECT_EQ(test::Xlrd(dir.Write("chart.xls", TextOf(written))), "Werte\n" + first.Dump());
}

// Formulas held as text or as model tokens are written as BIFF8 tokens and read back.
TEST(BiffWrite, FormulasFromTextAndModelTokens) {
    TBook book;
    book.Read(Source());
    TXLSCellMMU& cells = book.Cells();
    // The helper carries one cell at a time: the test fills it and StoreFormulaCell takes the cell
    // from it. Clear comes before the next one, or values of the cell before could stay.
    TXLSFormulaHelper& f = cells.FormulaHelper();
    f.Clear();
    f.Col = 0, f.Row = 12, f.Style = 0;
    f.FormulaText = "A1*2";
    f.SetAsFloat(5);
    cells.StoreFormulaCell();
    f.Clear();
    f.Col = 1, f.Row = 12, f.Style = 0;
    // The formula 0 just creates the cell; SetFormulaPtgs then puts the model tokens in its place.
    f.FormulaText = "0";
    f.SetAsFloat(7);
    cells.StoreFormulaCell();
    const std::uint8_t model[] = {0x84, 1, 0, 0, 0, 0, 0x80};  // $A2 in the model's own tokens
    cells.SetFormulaPtgs(1, 12, cells.FindCellRef(1, 12), model, sizeof model);
    // A data-table cell: no TABLE record is written; the cell is left out and reported.
    f.Clear();
    f.Col = 2, f.Row = 12, f.Style = 0;
    f.FormulaType = xcftDataTableChild, f.AnchorCol = 2, f.AnchorRow = 11;
    f.SetAsFloat(3);
    cells.StoreFormulaCell();
    book.errors.SaveToList = true;
    TBook second;
    second.Read(Write(book));
    ASSERT_EQ(book.errors.Messages().size(), 1u);
    EXPECT_EQ(book.errors.Messages()[0].Text, "W6006: Data cut to fit the .xls format: sheet \"Werte\", 1 data table cells");
    TXLSCellItem table;
    EXPECT_FALSE(second.Cells().FindCell(2, 12, table));
    for (const auto& [col, text] : {std::pair{0, "A1*2"}, {1, "$A2"}}) {
        TXLSCellItem cell;
        ASSERT_TRUE(second.Cells().FindCell(col, 12, cell)) << col;
        int32_t size = 0;
        // The stored formula starts with the byte 0xFF and the tokens follow it, so decoding
        // begins one byte in. A size above 1 makes sure there is something behind that byte.
        const std::uint8_t* ptgs = TXLSCellMMU::GetFormulaPtgs(cell, size);
        ASSERT_GT(size, 1);
        EXPECT_EQ(ptgs[0], 0xFF);
        EXPECT_EQ(second.files->FormulaHandler.DecodeToText(ptgs + 1, size - 1), text) << col;
    }
}

// A formula with an array constant is written with the constant's values after its tokens; one
// that does not encode fails the save naming its sheet and cell.
TEST(BiffWrite, ArrayConstantsInFormulas) {
    TBook book;
    book.Read(Source());
    TXLSCellMMU& cells = book.Cells();
    TXLSFormulaHelper& f = cells.FormulaHelper();
    f.Clear();
    f.Col = 0, f.Row = 12, f.Style = 0;
    f.FormulaText = "SUM({1,2,3})";
    f.SetAsFloat(6);
    cells.StoreFormulaCell();
    TBook second;
    const std::vector<std::uint8_t> written = Write(book);
    second.Read(written);
    TXLSCellItem cell;
    ASSERT_TRUE(second.Cells().FindCell(0, 12, cell));
    int32_t size = 0;
    // A formula with constants starts with 0xFE, where the plain ones above have 0xFF, and it is
    // decoded with that byte included, not from the one after it.
    const std::uint8_t* ptgs = TXLSCellMMU::GetFormulaPtgs(cell, size);
    ASSERT_GT(size, 3);
    EXPECT_EQ(ptgs[0], 0xFE);
    EXPECT_EQ(second.files->FormulaHandler.DecodeToText(ptgs, size), "SUM({1,2,3})");
    TTempDir dir;
    EXPECT_NE(test::Xlrd(dir.Write("array.xls", TextOf(written))).find("12,0=2:6\n"), std::string::npos);

    f.Clear();
    f.Col = 1, f.Row = 12, f.Style = 0;
    // The missing bracket is no obstacle when the cell is stored; it comes out when the save
    // encodes the text.
    f.FormulaText = "SUM(1";
    f.SetAsFloat(1);
    cells.StoreFormulaCell();
    // The 46 characters compared run up to the colon and the space; the reason behind them is left
    // open. B13 is column 1, row 12.
    EXPECT_EQ(test::What([&] { Write(book); }).substr(0, 46), "Formula \"SUM(1\" in cell B13 of sheet \"Werte\": ");
}

// The Excel 5.0 variant: a "Book" stream with the fixed style block, texts in
// Windows-1252 (a character it lacks becomes "?") and formulas as their values, read back by our reader and xlrd.
TEST(BiffWrite, Excel50BookReadsBack) {
    TBook book;
    // Gives the book the default formats a save needs, as there is no file to read here.
    BuildEmptyWorkbook(*book.files);
    book.errors.SaveToList = true;
    TXLSCellMMU& cells = book.Cells();
    cells.AddFloat(0, 0, 0, 2.5);
    cells.AddFloat(1, 0, 0, 1e300);
    // The euro sign exists in Windows-1252, at 0x80, and survives. The Cyrillic letter at the end
    // does not: it is the one character in the messages and the ? in the dump.
    cells.AddString(2, 0, 0, "Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xE2\x82\xAC \xD0\x96");
    cells.AddBoolean(0, 1, 0, true);
    TXLSFormulaHelper& f = cells.FormulaHelper();
    f.Clear();
    f.Col = 1, f.Row = 1, f.Style = 0;
    f.FormulaText = "A1*2";
    f.SetAsFloat(5);
    cells.StoreFormulaCell();
    book.Sheet().HeaderFooter.oddHeader = "&CKopf";
    // The version is changed after the cells are in place; it decides how the save writes them.
    book.files->SetVersion(xvExcel50);
    const std::vector<std::uint8_t> written = Write(book);
    std::vector<std::string> texts;
    for (const auto& m : book.errors.Messages()) texts.push_back(m.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "W6006: Data cut to fit the .xls format: 1 formulas written as their values in an Excel 5.0 file",
                         "W6006: Data cut to fit the .xls format: 1 characters outside code page 1252"}));

    TBook second;
    second.Read(written);
    EXPECT_EQ(second.files->Version, xvExcel50);
    EXPECT_EQ(second.Sheet().Name, "Sheet1");
    // Cell 1,1 comes back as the number 5: the formula A1*2 is gone and its stored result is left.
    // Type 4 is a boolean.
    EXPECT_EQ(second.Dump(), "0,0=2:2.5\n0,1=2:1e+300\n0,2=1:Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xE2\x82\xAC ?\n1,0=4:1\n1,1=2:5\n");
    EXPECT_EQ(second.Sheet().HeaderFooter.oddHeader, "&CKopf");
    TTempDir dir;
    const std::string path = dir.Write("book5.xls", TextOf(written));
    EXPECT_EQ(test::Python("import sys, xlrd\n"
                           "b = xlrd.open_workbook(sys.argv[1])\n"
                           "s = b.sheet_by_index(0)\n"
                           "print(b.biff_version in (50, 70), b.sheet_names(), s.row_values(0), s.row_values(1)[:2])\n",
                           path),
              "True ['Sheet1'] [2.5, 1e+300, 'Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xE2\x82\xAC ?'] [1, 5.0]\n");
}

// The reader's whole-workbook seeds, read, written and read again, keep their
// cells; a second save writes the same bytes as the first.
// The records of a workbook stream of the BIFF reader's fuzz corpus.
TRecords SeedRecords(const char* seed) {
    std::ifstream in(std::string(QM_EXCEL_BIFF_FUZZ_CORPUS) + "/" + seed, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TRecords records;
    for (std::size_t at = 0; at + 4 <= raw.size();) {
        // The casts to unsigned come first because char may be signed: a byte such as 0x85 would
        // otherwise turn negative and spoil the id.
        const auto id = static_cast<std::uint16_t>(static_cast<std::uint8_t>(raw[at]) | static_cast<std::uint8_t>(raw[at + 1]) << 8);
        const std::size_t n = static_cast<std::uint8_t>(raw[at + 2]) | static_cast<std::uint8_t>(raw[at + 3]) << 8;
        // substr shortens a record that claims more bytes than the file has; at then passes the
        // end and the loop stops.
        records.push_back({id, raw.substr(at + 4, n)});
        at += 4 + n;
    }
    return records;
}

TEST(BiffWrite, ReaderSeedsRoundTrip) {
    for (const char* seed : {"wb_book5.bin"}) {
        const TRecords records = SeedRecords(seed);
        ASSERT_FALSE(records.empty()) << seed;
        // The second data byte of the BOF is the high byte of its version word: 6 for BIFF8, 5 for
        // BIFF5.
        const bool biff8 = records[0].Data.size() >= 2 && records[0].Data[1] == 0x06;
        TBook first;
        first.Read(test::Workbook(records, biff8 ? xvExcel97 : xvExcel50));
        const std::vector<std::uint8_t> written = Write(first);
        TBook second;
        second.Read(written);
        ASSERT_EQ(second.model.Worksheets().Count(), first.model.Worksheets().Count()) << seed;
        for (int32_t i = 0; i < first.model.Worksheets().Count(); ++i) {
            EXPECT_EQ(second.Sheet(i).Name, first.Sheet(i).Name) << seed;
            EXPECT_EQ(second.Dump(i), first.Dump(i)) << seed << " sheet " << i;
        }
        EXPECT_TRUE(Write(second) == written) << seed;
    }
}

// Substreams that end without their EOF (the next BOF or the end of the stream comes first)
// are written whole: the globals with their shared strings, the sheets with their EOF.
TEST(BiffWrite, SubstreamsWithoutTheirEofAreWrittenWhole) {
    TRecords records = SeedRecords("wb_book8.bin");
    TBook whole;
    whole.Read(test::Workbook(records, xvExcel97));
    // Without shared strings the test could not show that the globals are written whole.
    ASSERT_GT(whole.model.SharedStrings().Count(), 0);
    // The globals' EOF and the last one become a record nobody knows.
    const auto globalsEnd = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.Id == 0x000A; });
    ASSERT_NE(globalsEnd, records.end());
    // Changing the id leaves lengths and offsets as they are. The reader has to see the end of the
    // globals by the BOF that comes next, and that of the last sheet by the end of the stream.
    globalsEnd->Id = 0x080A;
    ASSERT_EQ(records.back().Id, 0x000A);
    records.back().Id = 0x080A;
    TBook unended;
    unended.Read(test::Workbook(records, xvExcel97));
    const std::vector<std::uint8_t> written = Write(unended);
    TBook back;
    back.Read(written);
    ASSERT_EQ(back.model.Worksheets().Count(), whole.model.Worksheets().Count());
    for (int32_t i = 0; i < whole.model.Worksheets().Count(); ++i) EXPECT_EQ(back.Dump(i), whole.Dump(i)) << i;
}

// The error #GETTING_DATA keeps its code; an error code of no kind (a damaged file's) is written
// as #N/A, with a warning.
TEST(BiffWrite, ErrorValuesKeepTheirKindOrAreReported) {
    TRecords records = Source();
    const auto blank = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.Id == 0x0201; });
    ASSERT_NE(blank, records.end());
    // Both cells go into row 7, which Source leaves empty, in the error form of BOOLERR (last byte
    // 1): 0x2B is #GETTING_DATA and 0x65 is no error code of Excel.
    records.insert(blank + 1, {Rec(0x0205, TData().W(7).W(0).W(15).B(0x2B).B(1)),
                               Rec(0x0205, TData().W(7).W(1).W(15).B(0x65).B(1))});
    TBook first;
    first.Read(records);
    // EXPECT is used and not ASSERT, because ASSERT returns without a value, which a function with
    // a result cannot do.
    const auto error = [](TBook& book, int col) {
        TXLSCellItem cell;
        EXPECT_TRUE(book.Cells().FindCell(col, 7, cell));
        return TXLSCellMMU::GetError(cell);
    };
    EXPECT_EQ(error(first, 0), errGettingData);
    EXPECT_EQ(error(first, 1), errUnknown);
    first.errors.SaveToList = true;
    const std::vector<std::uint8_t> written = Write(first);
    ASSERT_EQ(first.errors.Messages().size(), 1u);
    EXPECT_EQ(first.errors.Messages()[0].Text,
              "W6006: Data cut to fit the .xls format: 1 error values of no known kind written as #N/A");
    TBook second;
    second.Read(written);
    EXPECT_EQ(error(second, 0), errGettingData);
    // The reader turned 0x65 into errUnknown and the writer turned that into #N/A, so here the
    // second book differs from the first.
    EXPECT_EQ(error(second, 1), errNA);
    // A reader we did not write finds the codes 0x2B and 0x2A.
    TTempDir dir;
    const std::string xlrd = test::Xlrd(dir.Write("errors.xls", TextOf(written)));
    EXPECT_EQ(xlrd, "Werte\n" + second.Dump());
    // Type 5 is an error, with its code in decimal: 0x2B is 43 and 0x2A is 42.
    EXPECT_NE(xlrd.find("7,0=5:43\n7,1=5:42\n"), std::string::npos) << xlrd;
}

// A workbook stream without a sheet list reads as no worksheet (its substreams have no name
// and no place); it is written back with one empty worksheet, as a workbook holds one at least.
TEST(BiffWrite, AWorkbookReadWithoutWorksheetsIsWrittenWithAnEmptyOne) {
    TRecords records = SeedRecords("wb_book8.bin");
    const auto listed = [](const auto& r) { return r.Id == 0x0085; };
    ASSERT_NE(std::find_if(records.begin(), records.end(), listed), records.end());
    records.erase(std::remove_if(records.begin(), records.end(), listed), records.end());
    TBook book;
    book.Read(test::Workbook(records, xvExcel97));
    // The sheets' own records are still in the stream, but without a list entry nothing leads to
    // them.
    ASSERT_EQ(book.model.Worksheets().Count(), 0);
    const std::vector<std::uint8_t> written = Write(book);
    TBook back;
    back.Read(written);
    ASSERT_EQ(back.model.Worksheets().Count(), 1);
    EXPECT_EQ(back.Sheet(0).Name, "Sheet1");
    // The sheet that was added is empty: no cells of the unlisted substreams have slipped into it.
    EXPECT_EQ(back.Dump(0), "");
    TTempDir dir;
    EXPECT_EQ(test::Xlrd(dir.Write("empty.xls", TextOf(written))), "Sheet1\n");
}

// The document properties and the macro project beside the workbook stream come
// back byte for byte.
TEST(BiffWrite, StreamsBesideTheWorkbookAreKept) {
    // These 700 bytes are below and the project's 5000 above 4096, the size from which a compound
    // file keeps a stream in normal sectors and not in the mini stream, so both ways of storing
    // are covered.
    const std::string summary(700, 'S');
    const auto extra = [&](TCompoundFile& file) {
        file.Root().CreateStream("\x05SummaryInformation")->Bytes().assign(summary.begin(), summary.end());
        TCfbElement* vba = file.Root().CreateStorage("_VBA_PROJECT_CUR");
        vba->CreateStream("PROJECT")->Bytes().assign(5000, 'P');
    };
    TBook book;
    book.Read(test::Workbook(Source(), xvExcel97, {}, extra));
    const std::vector<std::uint8_t> written = Write(book);
    TCompoundFile file;
    // The saved bytes are opened as a plain compound file, not through the workbook reader, so the
    // check is on what stands in the file.
    file.LoadFromMemory(written.data(), written.size());
    const TCfbElement* info = file.Root().Find("\x05SummaryInformation");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(TextOf(info->ReadAll()), summary);
    const TCfbElement* vba = file.Root().Find("_VBA_PROJECT_CUR");
    ASSERT_NE(vba, nullptr);
    ASSERT_NE(vba->Find("PROJECT"), nullptr);
    EXPECT_EQ(TextOf(vba->Find("PROJECT")->ReadAll()), std::string(5000, 'P'));
}

}  // namespace
}  // namespace qm
