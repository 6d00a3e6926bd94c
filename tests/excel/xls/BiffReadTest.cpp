/*
 * Builds small BIFF streams record by record, reads them into a book and checks the cells,
 * settings, messages and kept records that result. Most tests wrap their records with OneSheet and
 * let the fixture place the sheets. The tests of damaged streams set the sheet list's offsets
 * through PlacedStream and overlong lengths through Stretch, both measured with Starts.
 * ExpectSheets then reads the stream whole and also compares it with the event road, so the two
 * ways of reading are held to the same cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
#include "fuzz/excel_biff/ExcelBiffFuzz.h"
#include "tests/excel/model/ModelTestUtil.h"
#include "tests/excel/xls/XlsFixture.h"

namespace qm {
namespace {

using test::Bof8;
using test::Eof;
using test::Number;
using test::Rec;
using test::Sheet8;
using test::TData;
using test::TRecord;
using test::TRecords;
using test::Xf8;

using TBook = test::TXlsBook;

// Globals with n plain cell formats, one sheet, the sheet's records and its EOF.
TRecords OneSheet(const TRecords& cells, const TRecords& globals = {}, int32_t xfs = 8) {
    // The extra globals go in ahead of the generated XF records, so fonts and number formats
    // precede the XFs that refer to them. With the default of eight, cells may use XF indexes 0 to
    // 7; a test that brings its own XF records passes 0, so that its first one gets index 0.
    TRecords r{Bof8(0x0005)};
    r.insert(r.end(), globals.begin(), globals.end());
    for (int32_t i = 0; i < xfs; ++i) r.push_back(Xf8(0, 0));
    r.push_back(Sheet8("Data"));
    r.push_back(Eof());
    r.push_back(Bof8(0x0010));
    r.insert(r.end(), cells.begin(), cells.end());
    r.push_back(Eof());
    return r;
}

// The record opens with two counts, all uses and distinct strings; both are set to the number of
// texts. Cells refer to a text by its zero-based place in the list.
TRecord Sst(const std::vector<std::string>& texts) {
    TData d;
    d.D(static_cast<std::uint32_t>(texts.size())).D(static_cast<std::uint32_t>(texts.size()));
    for (const std::string& t : texts) d.Str16(t);
    return Rec(0x00FC, d);
}

// The column is the first argument, though the record stores the row first. The value must be
// exactly eight bytes, a double or the result of Cached, or the flags and tokens after it shift.
// Flag 0x0008 marks a cell that belongs to a shared formula.
TRecord Formula(std::uint16_t col, std::uint16_t row, std::uint16_t xf, const TData& value, std::uint16_t flags,
                const std::string& tokens) {
    return Rec(0x0006, TData().W(row).W(col).W(xf).S(value.bytes).W(flags).D(0).W(static_cast<std::uint16_t>(tokens.size())).S(tokens));
}
// A formula result that is not a number: the closing word 0xFFFF tells it from a double, the first
// byte gives the type (0 text, 1 boolean, 2 error) and the third the value. Cached(2, 0x2A) is
// thus #N/A. For text the value says nothing, as the string comes in a STRING record after the
// formula.
TData Cached(std::uint8_t type, std::uint8_t value) { return TData().B(type).B(0).B(value).B(0).B(0).B(0).W(0xFFFF); }
// PtgInt 1.
const std::string IntOne("\x1E\x01\x00", 3);

// What a cell should hold after the read. The number field also serves booleans (nonzero is true)
// and error codes, and text is compared for the string kinds alone.
struct TCellCase {
    const char* name;
    std::uint16_t col, row;
    TXLSCellType type;
    int32_t style;
    double number;
    std::string text;
};

TEST(BiffRead, CellsOfEveryKind) {
    TBook book;
    const std::string exp("\x01\x05\x00\x01\x00", 5);  // PtgExp to B6
    // An RK number keeps its value above two flag bits: bit 1 marks an integer, bit 0 a division
    // by 100. So 0x16 is 5 shifted left by two plus 2, giving 5, and 4567 with both flags gives
    // 45.67. In BOOLERR the second byte chooses: 0 makes the first a boolean, 1 an error code. Of
    // the two text formulas, one has its STRING record behind it and the other does not.
    book.Read(OneSheet(
        {Rec(0x0201, TData().W(0).W(0).W(1)),
         Rec(0x00BE, TData().W(1).W(1).W(2).W(3).W(2)),
         Number(0, 2, 4, 2.5),
         Rec(0x027E, TData().W(0).W(3).W(0).D(0x16)),
         Rec(0x027E, TData().W(1).W(3).W(0).D((4567u << 2) | 3)),
         Rec(0x027E, TData().W(2).W(3).W(0).D(static_cast<std::uint32_t>(-7 << 2) | 2)),
         Rec(0x00BD, TData().W(3).W(4).W(5).D((1u << 2) | 2).W(6).D((2u << 2) | 2).W(7).D((3u << 2) | 2).W(3)),
         Rec(0x0205, TData().W(0).W(5).W(0).B(1).B(0)),
         Rec(0x0205, TData().W(1).W(5).W(0).B(0x07).B(1)),
         Rec(0x00FD, TData().W(0).W(6).W(0).D(1)),
         Rec(0x0204, TData().W(1).W(6).W(0).Str16("label")),
         Formula(7, 0, 0, TData().F(12.5), 0, IntOne),
         Formula(7, 1, 0, Cached(0, 0), 0, IntOne), Rec(0x0207, TData().Str16("abc")),
         Formula(7, 2, 0, Cached(1, 1), 0, IntOne),
         Formula(7, 3, 0, Cached(2, 0x2A), 0, IntOne),
         Formula(7, 4, 0, Cached(0, 0), 0, IntOne),
         Formula(7, 6, 0, TData().F(8), 0, "")},
        {Sst({"zero", "one"})}));
    // The expected style is the record's XF index plus one, as in the NUMBER row: XF 4 in the
    // record, style 5 in the cell. The last row shows that a formula record with no tokens becomes
    // a plain number cell.
    const TCellCase cases[] = {
        {"BLANK", 0, 0, xctBlank, 2, 0, ""},
        {"MULBLANK 1", 1, 1, xctBlank, 3, 0, ""},
        {"MULBLANK 2", 2, 1, xctBlank, 4, 0, ""},
        {"NUMBER", 0, 2, xctFloat, 5, 2.5, ""},
        {"RK integer 5", 3, 0, xctFloat, 1, 5, ""},
        {"RK both flags", 3, 1, xctFloat, 1, 45.67, ""},
        {"RK negative", 3, 2, xctFloat, 1, -7, ""},
        {"MULRK 1", 4, 3, xctFloat, 6, 1, ""},
        {"MULRK 2", 5, 3, xctFloat, 7, 2, ""},
        {"MULRK 3", 6, 3, xctFloat, 8, 3, ""},
        {"BOOLERR boolean", 5, 0, xctBoolean, 1, 1, ""},
        {"BOOLERR error", 5, 1, xctError, 1, errDiv0, ""},
        {"LABELSST", 6, 0, xctString, 1, 0, "one"},
        {"LABEL", 6, 1, xctString, 1, 0, "label"},
        {"FORMULA number", 7, 0, xctFloatFormula, 1, 12.5, ""},
        {"FORMULA STRING abc", 7, 1, xctStringFormula, 1, 0, "abc"},
        {"FORMULA boolean", 7, 2, xctBooleanFormula, 1, 1, ""},
        {"FORMULA error", 7, 3, xctErrorFormula, 1, errNA, ""},
        {"FORMULA text without STRING", 7, 4, xctStringFormula, 1, 0, ""},
        {"FORMULA without tokens", 7, 6, xctFloat, 1, 8, ""},
    };
    TXLSCellMMU& cells = book.Cells();
    for (const TCellCase& c : cases) {
        SCOPED_TRACE(c.name);
        TXLSCellItem item;
        // Fatal, since the getters below would otherwise work on an item that was not found.
        ASSERT_TRUE(cells.FindCell(c.col, c.row, item));
        const TXLSCellType type = TXLSCellMMU::CellType(item.Type);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(TXLSCellMMU::GetStyle(item), c.style);
        // Formula cells hold their cached result apart from plain cells, so each kind is read with
        // its own getter.
        switch (type) {
            case xctFloat: EXPECT_DOUBLE_EQ(TXLSCellMMU::GetFloat(item), c.number); break;
            case xctFloatFormula: EXPECT_DOUBLE_EQ(TXLSCellMMU::GetFormulaFloat(item), c.number); break;
            case xctBoolean: EXPECT_EQ(TXLSCellMMU::GetBoolean(item), c.number != 0); break;
            case xctBooleanFormula: EXPECT_EQ(TXLSCellMMU::GetFormulaBoolean(item), c.number != 0); break;
            case xctError: EXPECT_EQ(TXLSCellMMU::GetError(item), c.number); break;
            case xctErrorFormula: EXPECT_EQ(TXLSCellMMU::GetFormulaError(item), c.number); break;
            case xctString: EXPECT_EQ(cells.GetString(item), c.text); break;
            case xctStringFormula: EXPECT_EQ(TXLSCellMMU::GetFormulaString(item), c.text); break;
            default: break;
        }
    }
}

TEST(BiffRead, SharedAndArrayFormulas) {
    TBook book;
    const std::string exp("\x01\x00\x00\x00\x00", 5);  // PtgExp to A1
    const std::string ref("\x4C\x00\x00\x00\xC0", 5);  // PtgRefN, relative row and column 0
    // Column A is a shared formula and column C an array formula. Each cell stores a PtgExp that
    // points at the group's first cell, A1 or C1, and the real tokens come once, in the SHRFMLA or
    // ARRAY record right after that first cell. Both records give their range as two row words and
    // two column bytes, here rows 0 to 2 of one column. The cached results 1 to 6 tell the cells
    // apart.
    book.Read(OneSheet({
        Formula(0, 0, 0, TData().F(1), 0x0008, exp),
        Rec(0x04BC, TData().W(0).W(2).B(0).B(0).B(0).B(3).W(5).S(ref)),
        Formula(0, 1, 0, TData().F(2), 0x0008, exp),
        Formula(0, 2, 0, TData().F(3), 0x0008, exp),
        Formula(2, 0, 0, TData().F(4), 0, std::string("\x01\x00\x00\x02\x00", 5)),
        Rec(0x0221, TData().W(0).W(2).B(2).B(2).W(1).D(0).W(3).S(IntOne)),
        Formula(2, 1, 0, TData().F(5), 0, std::string("\x01\x00\x00\x02\x00", 5)),
        Formula(2, 2, 0, TData().F(6), 0, std::string("\x01\x00\x00\x02\x00", 5)),
    }));
    TXLSCellMMU& cells = book.Cells();
    for (int32_t row = 0; row < 3; ++row) {
        TXLSCellItem item;
        ASSERT_TRUE(cells.FindCell(0, row, item));
        EXPECT_EQ(TXLSCellMMU::CellType(item.Type), xctFloatFormula);
        EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), row + 1);
        int32_t size = 0;
        const std::uint8_t* ptgs = TXLSCellMMU::GetFormulaPtgs(item, size);
        // A leading 0xFF and the five bytes of one cell reference: the token, the row word and the
        // column word.
        ASSERT_EQ(size, 6);
        EXPECT_EQ(ptgs[0], 0xFF);
        // The shared tokens, made relative to each cell.
        EXPECT_EQ(ptgs[2] | ptgs[3] << 8, row);
        // Column 0 with the two top bits set, which mark the row and the column as relative.
        EXPECT_EQ(ptgs[4] | ptgs[5] << 8, 0xC000);
    }
    const TXLSCellFormulaType types[] = {xcftArray, xcftArrayChild97, xcftArrayChild97};
    for (int32_t row = 0; row < 3; ++row) {
        TXLSCellItem item;
        ASSERT_TRUE(cells.FindCell(2, row, item));
        // The formula helper belongs to the cell store and not to the item, so it has to be loaded
        // for this cell before its type and anchor are read.
        cells.LoadFormula(item);
        EXPECT_EQ(cells.FormulaHelper().FormulaType, types[row]) << row;
        EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), row + 4);
        // The first cell is the array's anchor itself; the two below it must point back to C1.
        if (row > 0) {
            EXPECT_EQ(cells.FormulaHelper().AnchorCol, 2);
            EXPECT_EQ(cells.FormulaHelper().AnchorRow, 0);
        }
    }
}

TEST(BiffRead, StringsFontsAndFormats) {
    TBook book;
    // A string of 10,000 characters: 8-bit in the SST, the rest in a CONTINUE as UTF-16.
    TData sst;
    // The string announces 10,000 characters but only 8,000 follow in this record. The flag byte 0
    // says one byte per character, which holds for this part alone.
    sst.D(2).D(2).W(10000).B(0).S(std::string(8000, 'a'));
    TData piece;
    // A string carried over into a CONTINUE record starts there with a new flag byte; 1 switches
    // the remaining 2,000 characters to UTF-16.
    piece.B(1);
    for (int i = 0; i < 2000; ++i) piece.W(u'\u0416');
    // A rich string: runs on BIFF fonts 3 and 5.
    piece.W(4).B(0x08).W(2).S("bold").W(1).W(3).W(2).W(5);
    TRecords fonts;
    // BIFF font numbers leave out 4, so the fifth FONT record is font 5. The names follow that
    // numbering, which lets the font runs below be checked by name.
    for (const char* name : {"F0", "F1", "F2", "F3", "F5"}) fonts.push_back(test::Font8(name));
    TRecords globals = fonts;
    globals.push_back(Rec(0x041E, TData().W(164).Str16("yyyy-mm-dd")));
    globals.push_back(Rec(0x00FC, sst));
    globals.push_back(Rec(0x003C, piece));
    TData palette;
    palette.W(56);
    // Each colour differs from the one before by one, so a shift by a single place shows up in the
    // checks.
    for (std::uint32_t i = 0; i < 56; ++i) palette.D(0x00010203u + i);
    globals.push_back(Rec(0x0092, palette));
    globals.push_back(Xf8(0, 164));
    // fls 17 (bits 26..31 of the word at 14) and trot 255.
    globals.push_back(Rec(0x00E0, TData().W(0).W(0).W(1).B(0).B(255).Zeros(6).D(17u << 26).W(0)));
    // No generated XFs here: the two XF records above are 0 and 1, and the two cells use one each.
    book.Read(OneSheet({Number(0, 0, 0, 43831), Number(1, 0, 1, 1)}, globals, 0));
    TXssDataSST& strings = book.model.SharedStrings();
    const std::string first = strings.GetItemText(0);
    // The text is returned as UTF-8: 8,000 one-byte letters and 2,000 letters of two bytes, 12,000
    // in all. The next check cuts across the join between the two records.
    EXPECT_EQ(first.size(), 8000u + 2000u * 2);
    EXPECT_EQ(first.substr(7998, 4), "aa\xD0\x96");
    // One UTF-16 part makes the whole string wide, its 8-bit part included.
    EXPECT_FALSE(strings.GetItems(0)->Is8Bit());
    const TXLSString* rich = strings.GetItems(1);
    ASSERT_EQ(TXssDataSST::FontRunCount(rich), 2);
    EXPECT_EQ(TXssDataSST::GetFontRuns(rich)[0].Position, 1);
    EXPECT_EQ(TXssDataSST::GetFontRuns(rich)[0].Font->GetName(), "F3");
    EXPECT_EQ(TXssDataSST::GetFontRuns(rich)[1].Font->GetName(), "F5");
    TXssDataStyleSheet& styles = book.model.StyleSheet();
    // The record's colours start at index 8, after the eight fixed ones, so its 56 colours end at
    // index 63.
    EXPECT_EQ(styles.Palette[8], 0x00010203u);
    EXPECT_EQ(styles.Palette[63], 0x00010203u + 55);
    EXPECT_EQ(DefaultPalette[8], 0x000000u) << "another workbook's palette is left alone";
    TXLSCellItem item;
    ASSERT_TRUE(book.Cells().FindCell(0, 0, item));
    TXssXF* xf = styles.XFs.GetItems(TXLSCellMMU::GetStyle(item));
    // Follows the whole chain from cell to style to number format 164 to its mask; 43831 is the
    // day number of 2020-01-01.
    EXPECT_EQ(xf->GetNumFmt()->GetMask(TFormatSettings::Default()).FormatNumber(43831), "2020-01-01");
    // The second XF record has index 1 and therefore style 2.
    TXssXF* second = styles.XFs.GetItems(2);
    EXPECT_EQ(second->GetFill()->GetPatternType(), efpGray125);
    EXPECT_EQ(second->GetAlignment().GetRotation(), 255);
}

TEST(BiffRead, PaletteOfSixtyColoursReadsFiftyEight) {
    TBook book;
    TData palette;
    palette.W(60);
    for (std::uint32_t i = 0; i < 60; ++i) palette.D(0x00102030u + i);
    book.Read(OneSheet({}, {Rec(0x0092, palette)}));
    // Colour 58 lands at index 8 + 57 = 65 and is the last one taken, so the table ends with 66
    // entries and the last two colours of the record are dropped.
    EXPECT_EQ(book.model.StyleSheet().Palette[65], 0x00102030u + 57);
    EXPECT_EQ(book.model.StyleSheet().IndexedColors.Count(), 66);
}

TEST(BiffRead, StructureAndMessages) {
    {
        TBook book;
        TRecords r{Bof8(5), Xf8(0, 0), Sheet8("A"), Sheet8("B"), Sheet8("C"), Eof()};
        for (int i = 0; i < 3; ++i) {
            r.push_back(Bof8(0x10));
            r.push_back(Number(0, 0, 0, i));
            r.push_back(Eof());
        }
        r.push_back(Rec(0x8001));  // past the last sheet: never read
        book.Read(r);
        EXPECT_EQ(book.model.Worksheets().Count(), 3);
        EXPECT_EQ(book.Sheet(2).Name, "C");
        EXPECT_EQ(book.files->Sheets.GetSheet(1)->GetName(), "B");
    }
    {
        TBook book;
        // A record with an id the reader does not know, 0x1234, is kept among the globals. The
        // custom view that 0x01AA opens and 0x01AB closes is dropped together with the cell record
        // inside it.
        book.Read(TRecords{Bof8(5), Rec(0x1234, TData().W(7)), Rec(0x01AA, TData().Zeros(4)), Number(0, 0, 0, 1),
                           Rec(0x01AB), Eof(), Rec(0x8001)});
        const TRecordStorageGlobals& globals = book.files->Globals;
        const int32_t kept = globals.Find(0x1234);
        ASSERT_GE(kept, 0);
        EXPECT_EQ(globals.Item(kept)->GetWord(0), 7);
        EXPECT_LT(globals.Find(0x0809), kept) << "kept in its place";
        EXPECT_EQ(globals.Find(0x01AA), -1);
        EXPECT_EQ(globals.Find(0x0203), -1);
        EXPECT_EQ(book.files->Sheets.Count(), 1) << "a file without sheets leaves one";
    }
    // Ids that no record has, and settings that do not parse, are skipped with one warning each.
    TBook book;
    // Collects the warnings in a list that the test can read back.
    book.errors.SaveToList = true;
    // The read as a whole succeeds, so the error text is empty. The id FFFF comes twice but is
    // reported once. The selection record announces nine areas and holds none, which is why it
    // does not parse.
    EXPECT_EQ(book.ReadError({Bof8(5), Rec(0x8001), Rec(0xFFFF), Rec(0xFFFF), Sheet8("S"), Eof(), Bof8(0x10),
                              Rec(0x001D, TData().B(3).W(0).W(0).W(0).W(9)), Eof()}),
              "");
    std::vector<std::string> skipped;
    // Thirty-four characters reach just past the four-digit id, so whatever the message says after
    // it is not compared.
    for (const auto& m : book.errors.Messages()) skipped.push_back(m.Text.substr(0, 34));
    EXPECT_EQ(skipped, (std::vector<std::string>{"W6109: Record skipped: record 8001", "W6109: Record skipped: record FFFF",
                                                 "W6109: Record skipped: record 001D"}));
    // A cell record shorter than its kind needs loses that cell alone, with one warning that
    // names the sheet, the cell and the record; the cells after it load.
    {
        TBook b;
        b.errors.SaveToList = true;
        // The first record ends after its row, so no column is known and the message shows the
        // cell as "?". The second has row 2 and column 1, which is B3, and announces five
        // characters where two follow.
        EXPECT_EQ(b.ReadError(OneSheet({Rec(0x00BD, TData().W(0)),
                                        Rec(0x0204, TData().W(2).W(1).W(0).W(5).B(0).S("ab")),
                                        Number(3, 4, 0, 1.5)})),
                  "");
        std::vector<std::string> texts;
        for (const auto& m : b.errors.Messages()) texts.push_back(m.Text);
        EXPECT_EQ(texts, (std::vector<std::string>{"W6109: Record skipped: cell ? of sheet \"Data\", record "
                                                   "00BD of 2 bytes: Record data is too short",
                                                   "W6109: Record skipped: cell B3 of sheet \"Data\", record "
                                                   "0204 of 11 bytes: Record data is too short"}));
        // Dump writes the row before the column, the reverse of the argument order of Number.
        EXPECT_EQ(b.Dump(), "4,3=2:1.5\n");
    }
    // A workbook whose read must fail as a whole, unlike the records above that are skipped with a
    // warning, and a part of the message it must give.
    struct TMessageCase {
        const char* name;
        TRecords records;
        const char* message;
    };
    // Most cases announce more than they hold: the SST two strings with one present, MERGEDCELLS
    // three areas with the bytes of one, FONT forty characters with two present. The fixup case
    // points its PtgExp at a cell that has no shared formula. The style case uses XF 40, reported
    // as 41 because styles are numbered one higher than XF records.
    const TMessageCase cases[] = {
        {"SST without CONTINUE",
         {Bof8(5), Rec(0x00FC, TData().D(2).D(2).Str16("a")), Eof()},
         "CONTINUE record is missing in SST"},
        {"SST string type",
         {Bof8(5), Rec(0x00FC, TData().D(1).D(1).W(1).B(0x03).S("a")), Eof()},
         "STT: Unhandled string type in Read (03)"},
        {"BOF size", {Rec(0x0809, TData().W(0x600).W(5).Zeros(300)), Eof()}, "Invalid BOF size"},
        {"macro sheet", {Bof8(5), Sheet8("M"), Eof(), Bof8(0x40), Eof()}, "Invalid sheet type in file"},
        {"shared formula fixup",
         OneSheet({Formula(1, 4, 0, TData().F(1), 0x0008, std::string("\x01\x09\x00\x09\x00", 5))}),
         "Fixup error in shared formula at C=1,R=4 (B5)"},
        {"SHRFMLA after a text formula",
         OneSheet({Formula(1, 4, 0, Cached(0, 0), 0, IntOne), Rec(0x04BC, TData().Zeros(10))}),
         "Unxepected SHRFMLA"},
        {"error result without an error value", OneSheet({Formula(1, 4, 0, Cached(2, 0x01), 0, IntOne)}),
         "Invalid error value"},
        {"MERGEDCELLS count", OneSheet({Rec(0x00E5, TData().W(3).Zeros(8))}), "Record data is too short"},
        {"FONT name",
         {Bof8(5), Rec(0x0031, TData().Zeros(14).B(40).B(0).S("ab")), Eof()},
         "Record data is too short"},
        {"FORMAT text",
         {Bof8(5), Rec(0x041E, TData().W(164).W(50).B(0).S("x")), Eof()},
         "Record data is too short"},
        {"NAME lengths",
         {Bof8(5), Rec(0x0018, TData().W(0).B(0).B(9).W(0).Zeros(8).Chars8("ab")), Eof()},
         "Record data is too short"},
        {"cell style", OneSheet({Number(0, 0, 40, 1)}), "List index out of bounds (41)"},
    };
    for (const TMessageCase& c : cases) {
        TBook b;
        const std::string message = b.ReadError(c.records);
        // The message must name the record where reading stopped and stay free of carriage
        // returns, in addition to giving the cause.
        EXPECT_NE(message.find("Error on reading record # "), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(message.find('\r'), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        // Even after a failed read the book has at least one sheet.
        EXPECT_GE(b.files->Sheets.Count(), 1) << c.name;
    }
}

// Where each record starts in the records' stream, and the stream's end last.
std::vector<std::uint32_t> Starts(const TRecords& records) {
    // A record takes four bytes of header, its id and its length, plus its data, so one with 14
    // data bytes puts the next start 18 further on. The result has one entry more than there are
    // records, which lets a caller use the index just past the last record as the end.
    std::vector<std::uint32_t> at{0};
    for (const TRecord& r : records) at.push_back(at.back() + 4 + static_cast<std::uint32_t>(r.Data.size()));
    return at;
}

// The length of the record that starts at `at` made to reach `end` (a damaged stream).
void Stretch(std::string& stream, std::size_t at, std::size_t end) {
    // The length excludes the four header bytes and is stored low byte first in the header's
    // second word. Only two bytes are written, so the distance must fit in 16 bits, and the end
    // must lie at least four bytes after the start. The stream keeps its size; the record merely
    // claims the bytes that follow it.
    const std::size_t length = end - at - 4;
    stream[at + 2] = static_cast<char>(length & 0xFF);
    stream[at + 3] = static_cast<char>(length >> 8);
}

// The records as one stream whose sheet list puts sheet k at the BOF records[bofs[k]] (a
// fixture's own placement would count a nested BOF as a sheet's).
std::string PlacedStream(TRecords records, const std::vector<std::size_t>& bofs) {
    // The offsets can be taken before the records are changed, because the loop overwrites four
    // bytes in place and no record changes its size.
    const std::vector<std::uint32_t> at = Starts(records);
    std::size_t sheet = 0;
    for (TRecord& r : records) {
        if (r.Id != 0x0085) continue;
        // Every sheet list record uses up one entry, also one that stands inside a sheet. A test
        // with such a record must therefore give an entry for it too, or at() throws.
        const std::uint32_t position = at[bofs.at(sheet++)];
        // Low byte first: position 0x0123 is written as 23 01 00 00.
        for (int i = 0; i < 4; ++i) r.Data[static_cast<std::size_t>(i)] = static_cast<char>(position >> (8 * i));
    }
    return test::Stream(records);
}

// Stores the bytes exactly as given, so offsets and lengths damaged on purpose reach the reader
// unchanged. BIFF8 keeps its records in the stream named "Workbook".
std::vector<std::uint8_t> InCompoundFile(const std::string& stream) {
    TCompoundFile file;
    file.Root().CreateStream("Workbook")->Bytes().assign(stream.begin(), stream.end());
    return file.SaveToMemory();
}

// The stream read whole into the book gives each worksheet's cells, and the event road the same.
void ExpectSheets(TBook& book, const std::string& stream, const std::vector<std::string>& cells) {
    // A failed ASSERT leaves this helper but not the test that called it, which is why callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE. The full read gets the compound file, while the
    // event road comparison gets the bare stream.
    book.Read(InCompoundFile(stream));
    ASSERT_EQ(book.model.Worksheets().Count(), static_cast<int32_t>(cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(book.Dump(static_cast<int32_t>(i)), cells[i]) << i;
    EXPECT_TRUE(fuzz::CompareEventRoad(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()));
}

// A chart substream inside a worksheet is embedded in it, also without the object record that
// announces it: the sheets after it are read, and the event road gives the same cells. A chart
// sheet after a worksheet that lacks its EOF stays a chart sheet where the sheet list puts it.
TEST(BiffRead, AChartInsideAWorksheetIsEmbeddedInIt) {
    const TRecords chart{Bof8(0x20), Rec(0x1002, TData().D(0).D(0).D(0x01E00000).D(0x01680000)), Rec(0x1033),
                         Rec(0x1034), Eof()};
    TRecords r{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Two"), Eof(), Bof8(0x10), Number(0, 0, 0, 1)};
    r.insert(r.end(), chart.begin(), chart.end());
    r.insert(r.end(), {Number(1, 0, 0, 2), Eof()});
    // Taken before the insertion, so it is the index of the BOF about to be added. The first
    // sheet's BOF is record 5, after the globals BOF, one XF, two list entries and the EOF.
    const std::size_t second = r.size();
    r.insert(r.end(), {Bof8(0x10), Number(2, 3, 0, 3), Eof()});
    const std::string stream = PlacedStream(r, {5, second});
    TBook book;
    // The value 2 stands after the chart's EOF; finding it in the first sheet shows that this EOF
    // closed the chart and not the worksheet.
    ASSERT_NO_FATAL_FAILURE(ExpectSheets(book, stream, {"0,0=2:1\n0,1=2:2\n", "3,2=2:3\n"}));
    // Chart sheets are counted here; an embedded chart is not one of them.
    EXPECT_EQ(book.files->Charts.Count(), 0);
    EXPECT_EQ(book.Sheet(1).Name, "Two");

    // Two charts without their EOFs: the first sheet's EOF closes one, and the next sheet starts
    // where the list puts it.
    TRecords open{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Two"), Eof(), Bof8(0x10), Number(0, 0, 0, 1),
                  Bof8(0x20), Rec(0x1033), Bof8(0x20), Rec(0x1033), Eof()};
    const std::size_t listed = open.size();
    open.insert(open.end(), {Bof8(0x10), Number(2, 3, 0, 3), Eof()});
    TBook unclosed;
    ASSERT_NO_FATAL_FAILURE(ExpectSheets(unclosed, PlacedStream(open, {5, listed}), {"0,0=2:1\n", "3,2=2:3\n"}));

    // The worksheet without its EOF, then a chart sheet.
    TRecords cut{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Chart", 0, 2), Eof(), Bof8(0x10), Number(0, 0, 0, 1)};
    const std::size_t at = cut.size();
    cut.insert(cut.end(), chart.begin(), chart.end());
    TBook sheets;
    // The chart's records are the same as in the first case. What makes it a sheet of its own now
    // is that the list places a sheet, of type 2, at its BOF.
    sheets.Read(InCompoundFile(PlacedStream(cut, {5, at})));
    EXPECT_EQ(sheets.model.Worksheets().Count(), 1);
    ASSERT_EQ(sheets.files->Charts.Count(), 1);
    EXPECT_EQ(sheets.files->Charts.Charts[0]->Name, "Chart");
    EXPECT_EQ(sheets.Dump(0), "0,0=2:1\n");
}

// A record of a damaged stream whose length runs over the next sheet's BOF: that sheet starts
// where the sheet list puts it, as on the event road, after the record is read where it is (a
// cell of it in the first sheet), with a warning. Where the list's place holds no BOF (a stale
// offset of a file that is whole), the records go on as they are.
TEST(BiffRead, ARecordRunningOverTheNextSheetsBofEndsAtIt) {
    TRecords r{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Two"), Eof(), Bof8(0x10), Number(0, 0, 0, 1)};
    // Remembers which record gets the false length: the cell at row 1, column 1, the last one
    // before the second sheet.
    const std::size_t over = r.size();
    r.push_back(Number(1, 1, 0, 5));
    const std::size_t second = r.size();
    r.insert(r.end(), {Bof8(0x10), Number(2, 3, 0, 3), Eof()});
    std::string stream = PlacedStream(r, {5, second});
    const std::vector<std::uint32_t> at = Starts(r);
    // Its length takes it to the cell after the BOF: the walk in step again, in the wrong sheet.
    Stretch(stream, at[over], at[second + 1]);
    TBook book;
    book.errors.SaveToList = true;
    // The stretched record still begins with its own row, column and value, so the cell 5 loads;
    // the surplus bytes belong to the second sheet, which must be complete all the same.
    ASSERT_NO_FATAL_FAILURE(ExpectSheets(book, stream, {"0,0=2:1\n1,1=2:5\n", "3,2=2:3\n"}));
    ASSERT_EQ(book.errors.Messages().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves its end open.
    EXPECT_EQ(book.errors.Messages()[0].Text.rfind("W6112: Sheet read from where the sheet list puts it: record 0203", 0), 0u)
        << book.errors.Messages()[0].Text;

    // The record inside a chart the first sheet embeds: the chart ends there too.
    TRecords nested{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Two"), Eof(), Bof8(0x10), Number(0, 0, 0, 1),
                    Bof8(0x20), Rec(0x1033)};
    const std::size_t inChart = nested.size();
    nested.push_back(Rec(0x1034));
    const std::size_t two = nested.size();
    nested.insert(nested.end(), {Bof8(0x10), Number(2, 3, 0, 3), Eof()});
    std::string charted = PlacedStream(nested, {5, two});
    const std::vector<std::uint32_t> starts = Starts(nested);
    // The false length covers the second sheet's BOF and its cell, up to that sheet's EOF. A walk
    // that trusted it would meet the EOF next and lose the sheet.
    Stretch(charted, starts[inChart], starts[two + 2]);
    TBook embeds;
    ASSERT_NO_FATAL_FAILURE(ExpectSheets(embeds, charted, {"0,0=2:1\n", "3,2=2:3\n"}));

    // The second sheet listed inside the first sheet's cell, where no BOF is.
    const TRecords intact{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Two"), Eof(), Bof8(0x10), Number(0, 0, 0, 1),
                          Eof(), Bof8(0x10), Number(2, 3, 0, 3), Eof()};
    std::string whole = PlacedStream(intact, {5, 8});
    const std::vector<std::uint32_t> places = Starts(intact);
    // Six bytes into record 6 is two bytes into its data, past the header and the row.
    const std::size_t inside = places[6] + 6;
    // Overwrites the offset in the list entry of "Two", which starts after that record's four
    // header bytes.
    for (std::size_t i = 0; i < 4; ++i) whole[places[3] + 4 + i] = static_cast<char>(inside >> (8 * i));
    TBook kept;
    kept.Read(InCompoundFile(whole));
    ASSERT_EQ(kept.model.Worksheets().Count(), 2);
    EXPECT_EQ(kept.Dump(0), "0,0=2:1\n");
    EXPECT_EQ(kept.Dump(1), "3,2=2:3\n");
}

// A worksheet BOF inside a listed sheet, before the place the list gives the next sheet or
// after the last listed sheet started: a substream of that sheet, kept as it is, as the cells'
// pass takes it; the next sheet is the listed one.
TEST(BiffRead, AWorksheetBofTheListDoesNotPlaceIsKeptInTheSheetItIsIn) {
    const TRecords r{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Two"), Eof(),
                     Bof8(0x10), Number(0, 0, 0, 1), Eof(),
                     Bof8(0x10), Number(1, 1, 0, 7), Eof(),
                     Bof8(0x10), Number(2, 3, 0, 3), Eof()};
    // The list gives records 5 and 11. The worksheet BOF at record 8 is left out, so its cell,
    // value 7, must appear in neither sheet.
    const std::string stream = PlacedStream(r, {5, 11});
    TBook book;
    ASSERT_NO_FATAL_FAILURE(ExpectSheets(book, stream, {"0,0=2:1\n", "3,2=2:3\n"}));
    EXPECT_EQ(book.Sheet(1).Name, "Two");

    // The one listed sheet, without its EOF, then a worksheet BOF the list does not place.
    const TRecords last{Bof8(5), Xf8(0, 0), Sheet8("One"), Eof(), Bof8(0x10), Number(0, 0, 0, 1),
                        Bof8(0x10), Number(2, 3, 0, 3), Eof()};
    const std::string one = PlacedStream(last, {4});
    TBook single;
    // The cell after the unlisted BOF belongs to the inner substream and is therefore missing from
    // the expected text.
    ExpectSheets(single, one, {"0,0=2:1\n"});
}

// A globals BOF, or one of a kind no reader knows, inside a listed sheet is a substream of that
// sheet, as the cells' pass takes it: its EOF neither ends the sheet nor sends the sheet's next
// records to the globals, so the cells after it stay in the sheet.
TEST(BiffRead, AGlobalsOrUnknownBofInsideASheetIsASubstreamOfIt) {
    for (const std::uint16_t type : {0x0005, 0x0200, 0x7777}) {
        SCOPED_TRACE(type);
        // The inner substream also holds a sheet list record, which is why PlacedStream below gets
        // a third offset; it is 0, and no third sheet may come of it.
        const TRecords two{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Two"), Eof(),
                           Bof8(0x10), Number(0, 0, 0, 1), Bof8(type), Sheet8("Inner"), Eof(),
                           Number(1, 0, 0, 2), Eof(),
                           Bof8(0x10), Number(2, 3, 0, 3), Eof()};
        TBook book;
        // The value 2 follows the inner EOF and must still be read into the first sheet.
        ASSERT_NO_FATAL_FAILURE(ExpectSheets(book, PlacedStream(two, {5, 12, 0}), {"0,0=2:1\n0,1=2:2\n", "3,2=2:3\n"}));
        EXPECT_EQ(book.Sheet(1).Name, "Two");

        // The last listed sheet: the substream's EOF is not the workbook's end.
        const TRecords last{Bof8(5), Xf8(0, 0), Sheet8("One"), Eof(),
                            Bof8(0x10), Number(0, 0, 0, 1), Bof8(type), Eof(), Number(1, 0, 0, 2), Eof()};
        TBook single;
        ASSERT_NO_FATAL_FAILURE(ExpectSheets(single, PlacedStream(last, {4}), {"0,0=2:1\n0,1=2:2\n"}));
    }

    // A record cut off by the stream's end inside a substream, after such a substream, fails
    // both roads alike, each naming that record where its data starts.
    TRecords cut{Bof8(5), Xf8(0, 0), Sheet8("One"), Eof(), Bof8(0x10), Number(0, 0, 0, 1), Bof8(5), Eof(),
                 Bof8(0x20)};
    const std::size_t over = cut.size();
    cut.push_back(Rec(0x1044, TData().W(0)));
    std::string stream = PlacedStream(cut, {4});
    Stretch(stream, Starts(cut)[over], Starts(cut)[over] + 4 + 64);  // 64 bytes where 2 are
    char named[64];
    // The data starts four bytes after the record does, behind its header, and the message gives
    // that offset as eight hexadecimal digits.
    std::snprintf(named, sizeof named, ", 1044 Offs: %.8X: Unexpected end of file", Starts(cut)[over] + 4);
    const std::vector<std::uint8_t> file = InCompoundFile(stream);
    TBook broken;
    const std::string whole = test::What([&] { broken.Read(file); });
    EXPECT_NE(whole.find(named), std::string::npos) << whole;
    TBook head;
    TMemoryStream source;
    source.Write(file.data(), static_cast<std::int64_t>(file.size()));
    // Writing leaves the position at the end, and the read has to start at the beginning.
    source.SetPosition(0);
    ASSERT_TRUE(head.files->ReadHead(&source));
    // The event road is driven by hand here: ReadHead first, then the cells of sheet 0. The
    // callback ignores the cells, as the error text is all that is compared.
    const std::string events = test::What([&] { head.files->ReadSheetCells(0, true, [](const TXLSReadCell&) {}); });
    EXPECT_NE(events.find(named), std::string::npos) << events;
}

// A substream between the globals and the place the list gives the first sheet is no sheet: the
// cells' pass never reads it, and the first sheet is the listed one.
TEST(BiffRead, ASubstreamBeforeTheFirstListedSheetIsNoSheet) {
    for (const std::uint16_t type : {0x10, 0x20}) {
        SCOPED_TRACE(type);
        const TRecords r{Bof8(5), Xf8(0, 0), Sheet8("One"), Eof(),
                         Bof8(type), Number(1, 1, 0, 7), Eof(),
                         Bof8(0x10), Number(2, 3, 0, 3), Eof()};
        // The list names record 7 as the only sheet, which passes over the substream at record 4.
        // Its cell, value 7, must not turn up.
        const std::string stream = PlacedStream(r, {7});
        TBook book;
        book.errors.SaveToList = true;
        // Skipping to the listed place is reported with one warning, checked below by how it
        // begins.
        ASSERT_NO_FATAL_FAILURE(ExpectSheets(book, stream, {"3,2=2:3\n"}));
        EXPECT_EQ(book.Sheet(0).Name, "One");
        ASSERT_EQ(book.errors.Messages().size(), 1u);
        EXPECT_EQ(book.errors.Messages()[0].Text.rfind("W6112: Sheet read from where the sheet list puts it: BOF at", 0), 0u)
            << book.errors.Messages()[0].Text;
    }

    // A listed offset past the stream's reach places no sheet there: the substream is the first.
    const TRecords far{Bof8(5), Xf8(0, 0), Sheet8("One"), Eof(), Bof8(0x10), Number(1, 1, 0, 7), Eof()};
    std::string stream = PlacedStream(far, {4});
    // Finds the highest byte of the offset in the list entry: record 2, past its four header
    // bytes, the fourth byte of the value. Setting its top bit moves the offset up by 2 GB, far
    // beyond this small stream.
    const std::size_t listed = Starts(far)[2] + 4 + 3;
    stream[listed] = static_cast<char>(stream[listed] | 0x80);
    TBook book;
    book.Read(InCompoundFile(stream));
    ASSERT_EQ(book.model.Worksheets().Count(), 1);
    EXPECT_EQ(book.Dump(0), "1,1=2:7\n");
}

// A sheet list record inside a worksheet of a damaged stream adds no sheet: the list is the
// globals' own, and the cells' pass knows no other.
TEST(BiffRead, ASheetListRecordInsideASheetAddsNoSheet) {
    const TRecords r{Bof8(5), Xf8(0, 0), Sheet8("One"), Sheet8("Two"), Eof(),
                     Bof8(0x10), Number(0, 0, 0, 1), Sheet8("Three"), Eof(),
                     Bof8(0x10), Number(2, 3, 0, 3), Eof()};
    // The inner entry "Three" is given the place of a real BOF, record 9, so it is turned down for
    // where it stands and not for a bad offset.
    const std::string stream = PlacedStream(r, {5, 9, 9});
    TBook book;
    book.errors.SaveToList = true;
    ASSERT_NO_FATAL_FAILURE(ExpectSheets(book, stream, {"0,0=2:1\n", "3,2=2:3\n"}));
    ASSERT_EQ(book.errors.Messages().size(), 1u);
    // The entry is not dropped silently: the single warning names its record id.
    EXPECT_NE(book.errors.Messages()[0].Text.find("record 0085"), std::string::npos);
}

TEST(BiffRead, SheetSettingsNamesAndLinks) {
    TBook book;
    const std::u16string path = u"data\\file.xls";
    TData link;
    link.W(0).W(0).W(1).W(1).Zeros(16).D(2).D(0x0001).Zeros(0);
    link.S(std::string(reinterpret_cast<const char*>("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"), 16));
    // The first word counts the levels to go up, so 2 with "file.xls" becomes "..\..\file.xls".
    // The length 9 includes the closing zero byte.
    link.W(2).D(9).S(std::string("file.xls\0", 9)).W(0xFFFF).W(0xDEAD).Zeros(16).D(0).D(0);
    TData url;
    url.W(2).W(2).W(0).W(0).Zeros(16).D(2).D(0x0003);
    url.S(std::string(reinterpret_cast<const char*>("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B"), 16));
    // The length counts bytes: seven characters and the closing zero, two bytes each, make 16. The
    // zero is not part of the address that is read.
    url.D(16);
    for (char16_t c : std::u16string(u"http:/x\0", 8)) url.W(c);
    // The third name's reference goes by way of the two link records before it: 0x01AE stands for
    // this workbook itself and 0x0017 lists its sheet 0. Without them the token could not be
    // turned into "Data". In the second name, flag 0x0002 marks a function and the bits from 6 up
    // hold its group, 3.
    book.Read(OneSheet(
        {Rec(0x0200, TData().D(0).D(10).W(0).W(3).W(0)),
         Rec(0x00E5, TData().W(2).W(1).W(2).W(0).W(1).W(1).W(2).W(0).W(1)),
         Rec(0x01B8, link), Rec(0x01B8, url),
         Rec(0x001D, TData().B(3).W(5).W(2).W(1).W(2).W(5).W(5).B(2).B(2).W(7).W(8).B(0).B(1))},
        {Rec(0x0018, TData().W(0x0020).B(0).B(1).W(0).W(0).W(1).B(0).B(0).B(0).B(0).B(0).B(0x0D)),
         Rec(0x0018, TData().W(0x0002 | (3 << 6)).B(0).B(4).W(3).W(0).W(0).B(0).B(0).B(0).B(0).Chars8("Rate").S(IntOne)),
         Rec(0x01AE, TData().W(1).W(0x0401)), Rec(0x0017, TData().W(1).W(0).W(0).W(0)),
         Rec(0x0018, TData().W(0).B(0).B(4).W(7).W(0).W(0).B(0).B(0).B(0).B(0).Chars8("Cell").B(0x3A).W(0).W(2).W(1))}));
    TXssDataWorksheet& sheet = book.Sheet();
    // DIMENSIONS stores the end row and column as one past the last, so 10 and 3 become row 9 and
    // column 2.
    EXPECT_EQ(sheet.Cells->Dimension(), XssUtils::SetArea(0, 0, 2, 9));
    EXPECT_EQ(sheet.MergedCells->Count(), 1) << "an equal area is added once";
    ASSERT_EQ(sheet.Hyperlinks->Count(), 2);
    EXPECT_EQ(sheet.Hyperlinks->GetItems(0)->Address, "..\\..\\file.xls");
    EXPECT_EQ(sheet.Hyperlinks->GetItems(0)->AddressKind, 2);
    EXPECT_EQ(sheet.Hyperlinks->GetItems(1)->Address, "http:/x");
    EXPECT_EQ(sheet.Hyperlinks->GetItems(1)->HyperlinkType, 1);
    const TXssSelection* selection = sheet.SheetViews.GetItems(0)->Selections.GetItems(0);
    // The record gives row 5 before column 2, while the helper takes the column first.
    EXPECT_EQ(selection->sqref.Count(), 2);
    EXPECT_EQ(selection->activeCell, XssUtils::SetAreaToCell(2, 5));
    TXssDefinedNames& names = *book.model.Workbook().DefinedNames;
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names[0]->BuiltIn, 8);
    EXPECT_EQ(names[0]->RawBuiltIn, 0x0D);
    // The file counts the sheets of local names from 1 and uses 0 for a name of the whole
    // workbook; the model counts from 0, so the stored 1 becomes 0.
    EXPECT_EQ(names[0]->localSheetId, 0);
    EXPECT_EQ(names[1]->name, "Rate");
    EXPECT_TRUE(names[1]->function);
    EXPECT_EQ(names[1]->functionGroupId, 3);
    // The three token bytes of the record come after a leading 0xFF, as with the cell formulas.
    EXPECT_EQ(names[1]->PtgsData, (std::vector<std::uint8_t>{0xFF, 0x1E, 0x01, 0x00}));
    // The names' tokens decode through the file's formula handler, sheets by their names.
    TFormulaHandler& formulas = book.files->FormulaHandler;
    EXPECT_EQ(formulas.DecodeToText(names[1]->PtgsData.data(), names[1]->PtgsSize()), "1");
    EXPECT_EQ(formulas.DecodeToText(names[2]->Ptgs(), names[2]->PtgsSize()), "Data!$B$3");
    EXPECT_EQ(book.files->Sheets.GetSheet(0)->LastRow, 9) << "from the stored DIMENSIONS record";
}

TEST(BiffRead, PasswordProtection) {
    const TRecords records = OneSheet({Number(0, 0, 0, 42)}, {Rec(0x002F, TData().Zeros(54))});
    TRecords withFilePass = records;
    // FILEPASS must follow the BOF.
    std::rotate(withFilePass.begin() + 1, withFilePass.begin() + 2, withFilePass.begin() + 3);
    {
        TBook book;
        // The file is encrypted, but with the default password, so it must open though the model
        // was given none. The password is then kept as WritePassword, which stays empty for a file
        // with a password of its own.
        book.Read(test::Workbook(withFilePass, xvExcel97, "VelvetSweatshop"));
        EXPECT_EQ(book.files->WritePassword, "VelvetSweatshop");
        TXLSCellItem item;
        ASSERT_TRUE(book.Cells().FindCell(0, 0, item));
        EXPECT_EQ(TXLSCellMMU::GetFloat(item), 42);
    }
    const auto bytes = test::Workbook(withFilePass, xvExcel97, "secret");
    struct TCase {
        const char* password;
        const char* message;
    };
    for (const TCase& c : {TCase{"secret", ""}, TCase{"wrong", "E1004: File is encrypted, password is wrong."},
                           TCase{"", "E1003: File is encrypted, password missing"}}) {
        TBook book;
        book.model.Password = c.password;
        // The callback leaves the password as it is, so an empty one stays missing and a wrong one
        // stays wrong, and the read must end with the matching error.
        book.model.OnPassword = [](TXssManager&, std::string&) {};
        const std::string message = test::What([&] { book.Read(bytes); });
        // An empty expected message marks the case that must succeed; its cell is read to show
        // that the data was really decrypted.
        if (*c.message == 0) {
            EXPECT_EQ(message, "") << c.password;
            TXLSCellItem item;
            ASSERT_TRUE(book.Cells().FindCell(0, 0, item));
            EXPECT_EQ(TXLSCellMMU::GetFloat(item), 42);
            EXPECT_EQ(book.files->WritePassword, "");
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.password << ": " << message;
        }
    }
    TBook book;
    // The first word of FILEPASS names the kind of encryption, and 2 is not one the reader
    // accepts. The error must come from that word, before any password matters.
    const std::string message = book.ReadError({Bof8(5), Rec(0x002F, TData().W(2).Zeros(4)), Eof()});
    EXPECT_NE(message.find("E1002: Unknown type of encryption"), std::string::npos) << message;
}

TEST(BiffRead, KeptFeaturesStayInFileOrder) {
    TBook book;
    const TRecords chart{Bof8(0x0020), Rec(0x1001, TData().W(1)), Eof()};
    // The worksheet mixes drawings, an embedded chart, a note, conditional formats, validations
    // and an autofilter, two records each for the last three. The second listed sheet is the chart
    // whose records are added at the end.
    TRecords records{Bof8(5), Rec(0x00EB, TData().W(0xF000)), Rec(0x003C, TData().W(1)), Sheet8("Data"),
                     Sheet8("Chart1", 0, 2), Eof(), Bof8(0x10),
                     Rec(0x00EC, TData().W(0xF002)), Rec(0x005D, TData().W(0x15).W(0x12).W(5).W(1)),
                     Bof8(0x0020), Rec(0x1002), Eof(),
                     Rec(0x00EC, TData().W(0xF003)), Rec(0x005D, TData().W(0x15).W(0x12).W(8).W(2)),
                     Rec(0x001C, TData().W(0).W(0).W(0).W(2).Str16("me")),
                     Rec(0x01B0, TData().Zeros(12)), Rec(0x01B1, TData().Zeros(6)),
                     Rec(0x01B2, TData().Zeros(18)), Rec(0x01BE, TData().Zeros(16)),
                     Rec(0x009D, TData().W(1)), Rec(0x009E, TData().Zeros(24)), Eof()};
    records.insert(records.end(), chart.begin(), chart.end());
    // The callback gets the compound file and adds a storage beside the workbook stream, which the
    // read has to carry along.
    book.Read(test::Workbook(records, xvExcel97, {}, [](TCompoundFile& file) {
        file.Root().CreateStorage("_VBA_PROJECT_CUR")->CreateStream("VBA");
    }));
    std::vector<std::uint16_t> globals;
    for (const auto& r : book.files->Globals.Items()) {
        // The store can have empty places, which are passed over.
        if (r) globals.push_back(r->Id);
    }
    // The two must be neighbours: a CONTINUE record does not say what it continues, so it belongs
    // to whatever stands before it.
    const std::vector<std::uint16_t> group{0x00EB, 0x003C};
    EXPECT_NE(std::search(globals.begin(), globals.end(), group.begin(), group.end()), globals.end());
    TSheet& sheet = *book.files->Sheets.GetSheet(0);
    std::vector<std::uint16_t> ids;
    for (const auto& r : sheet.RecordStore.Items()) {
        if (r && r->Id < 0x8000) ids.push_back(r->Id);
    }
    // The embedded chart's records, from its BOF (0809) to its EOF (000A), must stay between their
    // own object record and the next drawing. The search asks for one unbroken run, so a record
    // moved or slipped in between fails it.
    const std::vector<std::uint16_t> drawing{0x00EC, 0x005D, 0x0809, 0x1002, 0x000A, 0x00EC, 0x005D, 0x001C};
    EXPECT_NE(std::search(ids.begin(), ids.end(), drawing.begin(), drawing.end()), ids.end());
    EXPECT_EQ(sheet.ConditionalFormats.Records.Count(), 2);
    EXPECT_EQ(sheet.Validations.Records.Count(), 2);
    EXPECT_EQ(sheet.AutoFilters.Records.Count(), 2);
    ASSERT_EQ(book.files->Charts.Count(), 1);
    EXPECT_EQ(book.files->Charts.Charts[0]->Name, "Chart1");
    // The chart sheet keeps its BOF and EOF along with the record between them.
    EXPECT_EQ(book.files->Charts.Charts[0]->Records.Count(), 3);
    ASSERT_TRUE(book.files->ExtraObjects.HasStorage());
    EXPECT_NE(book.files->ExtraObjects.Storage->Root().Find("_VBA_PROJECT_CUR"), nullptr);
}

TEST(BiffRead, DirectReadFiresEveryValue) {
    TBook book;
    std::vector<std::string> seen;
    book.model.DirectRead = true;
    book.model.OnReadCell = [&](TXLSEventCell& cell) {
        // The event has separate fields for text and numbers, and the cell type decides which one
        // to read.
        seen.push_back(cell.SheetName + "!" + XssUtils::ColRowToRefStr(cell.Col, cell.Row) + "=" +
                       (cell.CellType == xctString ? cell.TextValue : XssUtils::FloatToText(cell.NumberValue)));
    };
    // The text of the formula cell stands in the STRING record after it, so its event must wait
    // for that record; it then arrives once, as an ordinary string cell.
    book.Read(OneSheet({Number(0, 0, 0, 1.5), Rec(0x00FD, TData().W(1).W(0).W(0).D(0)),
                        Formula(1, 0, 0, Cached(0, 0), 0, IntOne), Rec(0x0207, TData().Str16("t"))},
                       {Sst({"s"})}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Data!A1=1.5", "Data!A2=s", "Data!B1=t"}));
    TXLSCellItem item;
    // In this mode the values go to the callback and are not stored in the sheet.
    EXPECT_FALSE(book.Cells().FindCell(0, 0, item));
}

}  // namespace
}  // namespace qm
