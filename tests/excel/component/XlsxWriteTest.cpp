// Writing .xlsx packages: what the parts hold, checked in the XML, by our reader and by openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <tuple>
#include <string>
#include <vector>

#include "excel/book/XLSBook.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/xlsx/XLSWriteXLSX.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"
#include "tests/excel/component/XlsxWriteFixture.h"
#include "tests/excel/model/ModelTestUtil.h"

namespace qm {
namespace {

using test::Member;
using test::Members;
using test::Openpyxl;
using test::Py;
using test::TXlsxParts;


// The setters take the column first and the row second, both from zero: (1, 0) is B1, (0, 1) is A2
// and (2, 3) is C4. The file is judged twice, by openpyxl and by our own reader, so that an error
// shared by our writer and reader still shows.
TEST(XlsxWrite, NewWorkbookOfNumbersAndTexts) {
    TTempDir dir;
    const std::string path = dir.Path("new.xlsx");
    {
        // The inner scope ends the book's life before the file is read back, so nothing the checks
        // see can come from the book in memory.
        TXLSBook book;
        TXLSWorksheet& sheet = *book.Items(0);
        sheet.SetAsFloat(0, 0, 1.5);
        sheet.SetAsFloat(1, 0, -42);
        sheet.SetAsString(0, 1, "text & <more>");
        sheet.SetAsFloat(2, 3, 1e20);
        book.WriteFile(path);
    }
    // The cells come back row by row, so B1 stands before A2 although both are neighbours of A1.
    EXPECT_EQ(Openpyxl(path),
              "Sheet1!A1=1.5\nSheet1!B1=-42\nSheet1!A2='text & <more>'\nSheet1!C4=1e+20\n");
    TXLSBook back;
    back.ReadFile(path);
    // An assertion that stops the test, since the lines below dereference the first sheet.
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0)->GetName(), "Sheet1");
    EXPECT_EQ(back.Items(0)->AsString(0, 0), "1.5");
    EXPECT_EQ(back.Items(0)->AsString(1, 0), "-42");
    EXPECT_EQ(back.Items(0)->AsString(0, 1), "text & <more>");
}

// A book of numbers alone needs no shared strings, so the expected list has no
// xl/sharedStrings.xml.
TEST(XlsxWrite, PackageLayoutOfANewWorkbookOfNumbers) {
    TTempDir dir;
    const std::string path = dir.Path("numbers.xlsx");
    {
        TXLSBook book;
        for (int r = 0; r < 3; ++r) book.Items(0)->SetAsFloat(0, r, r + 0.25);
        book.WriteFile(path);
    }
    // The whole list is compared, so an added, missing or moved member fails here. The sheet comes
    // before the workbook, and the content types and relationships close the package.
    EXPECT_EQ(Members(path),
              "docProps/core.xml\ndocProps/app.xml\nxl/styles.xml\nxl/worksheets/sheet1.xml\nxl/workbook.xml\n"
              "xl/theme/theme1.xml\n[Content_Types].xml\n_rels/.rels\nxl/_rels/workbook.xml.rels\n");
    const std::string app = Member(path, "docProps/app.xml");
    EXPECT_NE(app.find("<vt:lpstr>Worksheets</vt:lpstr>"), std::string::npos) << app;
    EXPECT_NE(app.find("<vt:i4>1</vt:i4>"), std::string::npos) << app;
    EXPECT_NE(app.find("<TitlesOfParts>"), std::string::npos) << app;
    EXPECT_NE(app.find("<vt:lpstr>Sheet1</vt:lpstr>"), std::string::npos) << app;
    const std::string workbook = Member(path, "xl/workbook.xml");
    // The texts are searched letter for letter, including the blank before "/>", so a change in
    // how the XML is laid out fails here even when its meaning stays the same.
    EXPECT_NE(workbook.find("<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"5246\" />"),
              std::string::npos)
        << workbook;
    EXPECT_NE(workbook.find("<calcPr calcId=\"125725\" />"), std::string::npos) << workbook;
    // The searched text stops after "rId" because the number of the relationship is free to
    // change.
    EXPECT_NE(workbook.find("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId"), std::string::npos) << workbook;
    EXPECT_EQ(workbook.find("bookViews"), std::string::npos) << workbook;
    EXPECT_EQ(Openpyxl(path), "Sheet1!A1=0.25\nSheet1!A2=1.25\nSheet1!A3=2.25\n");
}

// The text of one part of the book as saved.
std::string SavedPart(TXLSBook& book, const std::string& name, std::string* path = nullptr) {
    // The counter and the directory are shared by all calls in the process. The first save goes to
    // saved1.xlsx, the next to saved2.xlsx, so no call overwrites a package an earlier one handed
    // out. Being static, the directory also outlives the call, and a path given back through the
    // last parameter can still be opened by the caller.
    static int n = 0;
    static TTempDir dir;
    const std::string file = dir.Path("saved" + std::to_string(++n) + ".xlsx");
    book.WriteFile(file);
    if (path) *path = file;
    return Member(file, name);
}

bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The index counts from zero, and the sheet must exist, since the result is dereferenced at once.
// Tests use this to reach settings below the level of the book's own sheet interface.
TXssDataWorksheet& SheetModel(TXLSBook& book, int32_t index) {
    return *book.Model().Worksheets().GetItems(index);
}

TEST(XlsxWrite, NumberTextsWhateverTheLocale) {
    // Called with a null name, setlocale just reports the current locale. The text is copied into
    // a string because a later setlocale call may overwrite the buffer behind the returned
    // pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A decimal-comma locale where the machine has one; the texts must not depend on it.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        // setlocale returns null and changes nothing when the machine lacks the locale, so the
        // loop stops at the first one found. With none of them installed the test still runs, in
        // the locale it started with.
        if (std::setlocale(LC_ALL, name)) break;
    }
    const std::string during = std::setlocale(LC_ALL, nullptr);
    TXLSBook book;
    // The pairs sit on both sides of the change to exponent form: 999999999999999 keeps its digits
    // while 1e15 becomes 1E15, and 0.0001 stays plain while 1e-7 becomes 1E-7. The exponent has
    // neither a plus sign nor leading zeros.
    const std::pair<double, const char*> cases[] = {{0.1, "0.1"},
                                                   {1e-7, "1E-7"},
                                                   {999999999999999.0, "999999999999999"},
                                                   {1e15, "1E15"},
                                                   {0.0001, "0.0001"},
                                                   {1.5e20, "1.5E20"},
                                                   {-2.5, "-2.5"}};
    int32_t row = 0;
    for (const auto& [value, text] : cases) book.Items(0)->SetAsFloat(0, row++, value);
    const std::string xml = SavedPart(book, "xl/worksheets/sheet1.xml");
    // The row starts again at zero and is raised before use, because cell references count from
    // one: the first case is looked for at A1, as <c r="A1" ><v>0.1</v></c>.
    row = 0;
    for (const auto& [value, text] : cases) {
        const std::string cell = "<c r=\"A" + std::to_string(++row) + "\" ><v>" + text + "</v></c>";
        EXPECT_TRUE(Has(xml, cell)) << cell << "\n" << xml;
    }
    // Whatever the save does to get its decimal points, the caller's locale must be in force again
    // once it returns.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), during);
    // A save that fails leaves the locale as it was too.
    struct TFailing : TStream {
        int64_t Read(void*, int64_t) override { return 0; }
        // Throwing on the first write makes the save leave by an exception, the path on which a
        // locale put back just at the normal end would be forgotten.
        int64_t Write(const void*, int64_t) override { throw Exception("disk full"); }
        int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    } failing;
    EXPECT_THROW(book.SaveToStream(failing), Exception);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), during);
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one. The EXPECT checks above do not end the test when they fail, so a failed check does not
    // skip this line.
    std::setlocale(LC_ALL, before.c_str());
}

// Ids in the model may have gaps, as after reading a file; the save numbers them from one. Sheets
// 3 and 7 become 1 and 2, caches 10 and 11 become 1 and 2, and the pivot table that used cache 11
// must then name cache 2.
TEST(XlsxWrite, SheetsAndPivotCachesAreRenumbered) {
    TTempDir dir;
    TXLSBook book;
    book.Add();
    SheetModel(book, 0).SheetId = 3;
    SheetModel(book, 1).SheetId = 7;
    book.Items(1)->SetAsFloat(0, 0, 7);
    TXLSPivotCacheDefinitions& caches = book.Model().Workbook().PivotCaches;
    for (int k = 0; k < 2; ++k) {
        TXLSPivotCacheDefinition& def = *caches.Add();
        def.CacheId = 10 + k;
        // The definition arrives with a relationship id, rId9, that means nothing in the new
        // package. The save has to replace it with the id it gives to the records part.
        def.Definition.LoadFromString(std::string("<pivotCacheDefinition xmlns=\"") + test::kMainNs + "\" xmlns:r=\"" +
                                      test::kRelNs + "\" r:id=\"rId9\"/>");
        // The length is given by hand: <pivotCacheRecords/> is 20 characters, so the terminating
        // zero stays out.
        def.Records.Bytes.WriteBuffer("<pivotCacheRecords/>", 20);
    }
    TXLSPivotTable& table = *SheetModel(book, 1).PivotTables.Add();
    // The table is tied to its cache twice, by this pointer and by the cacheId 11 in its XML
    // below. Both mean the second definition, and the saved XML must follow that cache to its new
    // number.
    table.CacheDefinition = caches.GetItems(1);
    table.Table.LoadFromString(std::string("<pivotTableDefinition xmlns=\"") + test::kMainNs + "\" cacheId=\"11\"/>");
    std::string path;
    const std::string workbook = SavedPart(book, "xl/workbook.xml", &path);
    const std::string members = Members(path);
    EXPECT_TRUE(Has(members, "xl/worksheets/sheet1.xml\n")) << members;
    EXPECT_TRUE(Has(members, "xl/worksheets/sheet2.xml\n")) << members;
    EXPECT_TRUE(Has(workbook, "sheetId=\"1\"")) << workbook;
    EXPECT_TRUE(Has(workbook, "sheetId=\"2\"")) << workbook;
    // The old id must be gone, not merely joined by the new ones.
    EXPECT_FALSE(Has(workbook, "sheetId=\"3\"")) << workbook;
    EXPECT_TRUE(Has(workbook, "<pivotCache cacheId=\"2\"")) << workbook;
    EXPECT_TRUE(Has(Member(path, "xl/pivotTables/pivotTable1.xml"), "cacheId=\"2\""));
    EXPECT_TRUE(Has(Member(path, "xl/pivotTables/_rels/pivotTable1.xml.rels"), "../pivotCache/pivotCacheDefinition2.xml"));
    // The definition names its records by their new relationship.
    const std::string rels = Member(path, "xl/pivotCache/_rels/pivotCacheDefinition2.xml.rels");
    const std::string def = Member(path, "xl/pivotCache/pivotCacheDefinition2.xml");
    // The text r:id=" is six characters long, so the id begins at at + 6 and runs to the next
    // quote. It is cut out and looked up in the relationships instead of being compared with a
    // fixed number, which leaves the writer free to number as it likes.
    const std::size_t at = def.find("r:id=\"");
    ASSERT_NE(at, std::string::npos) << def;
    const std::string id = def.substr(at + 6, def.find('"', at + 6) - at - 6);
    EXPECT_TRUE(Has(rels, "Id=\"" + id + "\"")) << rels;
    // The records are kept as bytes and must come out unchanged.
    EXPECT_EQ(Member(path, "xl/pivotCache/pivotCacheRecords2.xml"), "<pivotCacheRecords/>");
    TXLSBook back;
    back.ReadFile(path);
    EXPECT_EQ(back.Model().Workbook().PivotCaches.Count(), 2);
    EXPECT_EQ(back.Items(1)->AsString(0, 0), "7");
}

// A model nobody has touched must still give a complete style sheet: one font, two fills, one
// border, one cell style format, one cell format and the style Normal.
TEST(XlsxWrite, StylesOfANewModel) {
    TXLSBook book;
    const std::string styles = SavedPart(book, "xl/styles.xml");
    // The search text is also the start of <numFmts, so this rules out an empty list element as
    // well as a single format.
    EXPECT_FALSE(Has(styles, "<numFmt")) << styles;
    EXPECT_TRUE(Has(styles, "<fonts count=\"1\" ><font><name val=\"Calibri\" />")) << styles;
    EXPECT_TRUE(Has(styles, "<sz val=\"11\" />")) << styles;
    // The fill without a pattern is written with no patternType at all, which the next check
    // confirms by finding no "none"; the other one of the two names gray125.
    EXPECT_TRUE(Has(styles, "<fills count=\"2\" ><fill><patternFill")) << styles;
    EXPECT_FALSE(Has(styles, "patternType=\"none\"")) << styles;
    EXPECT_TRUE(Has(styles, "<patternFill patternType=\"gray125\"")) << styles;
    EXPECT_TRUE(Has(styles, "<borders count=\"1\" >")) << styles;
    EXPECT_TRUE(Has(styles, "<cellStyleXfs count=\"1\" ><xf ")) << styles;
    EXPECT_TRUE(Has(styles, "<cellXfs count=\"1\" ><xf ")) << styles;
    EXPECT_TRUE(Has(styles, "<cellStyle name=\"Normal\"")) << styles;
}

TEST(XlsxWrite, NumberFormatsFontsAndDifferentialFormats) {
    TXLSBook book;
    TXssDataStyleSheet& styles = book.Model().StyleSheet();
    const std::string date(BuiltinNumberFormats[14]);
    // The same format code is stored under two ids. 14 is built in and known to readers by its
    // number, so no numFmt may be written for it; 164 is a custom id and must be written with its
    // code.
    styles.NumFmts.SetFormat(date, 14);
    styles.NumFmts.SetFormat(date, 164);
    TXssDXF* plain = styles.DXFs.Add();
    plain->CreateFont()->SetName("Dxf");
    TXssDXF* locked = styles.DXFs.Add();
    // The value 2 has its lowest bit clear and the next one set, and comes out as locked="0"
    // hidden="1". HasProtection is set with it to mark the value as present.
    locked->Protection = 2;
    locked->HasProtection = true;
    locked->CreateBorder()->Left.Style = cbsThin;
    std::string path;
    const std::string xml = SavedPart(book, "xl/styles.xml", &path);
    EXPECT_TRUE(Has(xml, "<numFmt numFmtId=\"164\" formatCode=\"" + date + "\" />")) << xml;
    EXPECT_FALSE(Has(xml, "numFmtId=\"14\" formatCode")) << xml;
    // The text is cut at the differential formats so that a protection in the ordinary cell
    // formats earlier in the part cannot be counted. If the element were missing, substr would
    // throw and fail the test.
    const std::string dxfs = xml.substr(xml.find("<dxfs"));
    EXPECT_TRUE(Has(dxfs, "<dxf><font><name val=\"Dxf\" />")) << dxfs;
    // The first and the last hit being the same means at most one protection. With none at all
    // both are npos and this check would pass too, so the next one proves that there is one.
    EXPECT_EQ(dxfs.find("<protection"), dxfs.rfind("<protection")) << "one protection only: " << dxfs;
    EXPECT_TRUE(Has(dxfs, "<protection locked=\"0\" hidden=\"1\" />")) << dxfs;
    EXPECT_TRUE(Has(dxfs, "<left style=\"thin\"")) << dxfs;
    // openpyxl has to find both formats, and the border must belong to the second, so the order in
    // the file matters: cells refer to these formats by position.
    EXPECT_EQ(Py("import sys, openpyxl\nb = openpyxl.load_workbook(sys.argv[1])\n"
                 "print(len(b._differential_styles.dxf), b._differential_styles.dxf[1].border.left.style)\n",
                 "'" + path + "'"),
              "2 thin\n");
}

TEST(XlsxWrite, UnderlinesOfFonts) {
    // A single underline is written without a value, the other two lines name theirs, and no
    // underline gives no element, hence the empty text.
    const std::pair<TXssUnderline, const char*> cases[] = {
        {xulSingle, "<u/>"}, {xulDouble, "<u val=\"double\" />"}, {xulDoubleAccount, "<u val=\"doubleAccounting\" />"},
        {xulNone, ""}};
    for (const auto& [u, text] : cases) {
        // Each case gets a fresh document, so the style sheet holds a single font and a text left
        // by an earlier case cannot satisfy the search.
        xlsx::TXGDDocXLSX doc;
        TXssFont font;
        font.SetName("F");
        font.SetUnderline(u);
        // The copy goes straight from the model's font to the document's element, so the test
        // needs no book and no package.
        TXLSWriteXLSX::CopyFont(font, *doc.GetStyleSheet().fonts.font.Add());
        TMemoryStream out;
        doc.SaveToStream<xlsx::TCT_Stylesheet>(out);
        std::string xml(reinterpret_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
        // The document ends its lines in CR, dropped here so that the expected text can be
        // searched across them.
        std::erase(xml, '\r');
        // The expected text runs from the opening to the closing tag, so an extra or misplaced
        // child fails as surely as a missing one. For xulNone the font closes right after its
        // colour.
        const std::string expected = std::string("<font><name val=\"F\" /><color auto=\"1\" />") + text + "</font>";
        EXPECT_TRUE(Has(xml, expected)) << expected << "\n" << xml;
    }
}

TEST(XlsxWrite, CellsOfEveryKind) {
    TXLSBook book;
    TXssDataWorksheet& sheet = SheetModel(book, 0);
    TXLSCellMMU& cells = *sheet.Cells;
    cells.AddBoolean(0, 0, 0, true);
    cells.AddBoolean(1, 0, 0, false);
    // Despite its text this string stays in use and is read back at C1. It takes index 0 in the
    // shared strings, which gives "kept" index 1, the <v>1</v> expected in D1.
    cells.AddString(2, 0, 0, "freed soon");
    cells.AddString(3, 0, 0, "kept");
    cells.AddError(4, 0, 0, errNA);
    TXLSFormulaHelper& f = cells.FormulaHelper();
    // The cells have one formula helper, used again for each formula. It is cleared first so that
    // nothing of the previous cell stays behind. The order is fixed: this call, then the result
    // through SetAsFloat or SetAsString, then StoreFormulaCell.
    auto formula = [&](int32_t col, int32_t row, const char* text, TXLSCellFormulaType type) {
        f.Clear();
        f.Col = col;
        f.Row = row;
        f.Style = 0;
        f.FormulaText = text;
        f.FormulaType = type;
    };
    formula(0, 1, "1+2", xcftNormal);
    // The result is supplied by the test and stored beside the formula text; it reappears as
    // <v>3</v> after <f>1+2</f>.
    f.SetAsFloat(3);
    cells.StoreFormulaCell();
    formula(1, 1, "\"a\"&\"b\"", xcftNormal);
    f.SetAsString("ab");
    cells.StoreFormulaCell();
    // An array formula over A3:B4. Its first cell, A3, holds the text and the range; the other
    // three cells are stored below as children.
    formula(0, 2, "{1,2;3,4}", xcftArray);
    f.SetRefText("A3:B4");
    f.SetAsFloat(1);
    cells.StoreFormulaCell();
    // Each entry is column, row and value, so these are B3, A4 and B4. The first spells out its
    // tuple type and the braces after it take the same type.
    for (const auto& [c, r, v] : {std::tuple{1, 2, 2.0}, {0, 3, 3.0}, {1, 3, 4.0}}) {
        formula(c, r, "", xcftArrayChild);
        // A child has no text of its own and points back to the anchor A3, column 0 and row 2. In
        // the file it is a plain cell with a value, as in <c r="B3" ><v>2</v></c>.
        f.AnchorCol = 0;
        f.AnchorRow = 2;
        f.SetAsFloat(v);
        cells.StoreFormulaCell();
    }
    // A height of 0xFFFF is written as no height at all: row 1 is expected as <row r="1" >, while
    // rows 2 and 7 carry ht="15".
    cells.FindRowRecord(0)->Height = 0xFFFF;
    // A row without cells must still be written, since it can carry settings of its own; index 6
    // becomes r="7".
    cells.AddRow(6, 0);
    std::string path;
    const std::string xml = SavedPart(book, "xl/worksheets/sheet1.xml", &path);
    // The cell type tells the kinds of text apart: t="s" holds an index into the shared strings,
    // t="str" the text itself as a formula's result. The quotes and the ampersand in the formula
    // of B2 must be escaped.
    const std::string cases[] = {
        "<row r=\"1\" ><c r=\"A1\" t=\"b\" ><v>1</v></c><c r=\"B1\" t=\"b\" ><v>0</v></c>",
        "<c r=\"D1\" t=\"s\" ><v>1</v></c><c r=\"E1\" t=\"e\" ><v>#N/A</v></c>",
        "<row r=\"2\" ht=\"15\" ><c r=\"A2\" ><f>1+2</f><v>3</v></c><c r=\"B2\" t=\"str\" ><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>ab</v></c>",
        "<c r=\"A3\" ><f t=\"array\" ref=\"A3:B4\" >{1,2;3,4}</f><v>1</v></c><c r=\"B3\" ><v>2</v></c>",
        "<c r=\"A4\" ><v>3</v></c>",
        "<row r=\"7\" ht=\"15\" ></row>",
    };
    for (const std::string& c : cases) EXPECT_TRUE(Has(xml, c)) << c << "\n" << xml;
    // openpyxl shows formulas by their text with a leading equals sign, not by their stored
    // result, so A2 reads '=1+2' here; the results are checked below through our own reader.
    const std::string read = Openpyxl(path);
    for (const char* line : {"Sheet1!A1=True\n", "Sheet1!B1=False\n", "Sheet1!C1='freed soon'\n", "Sheet1!D1='kept'\n",
                             "Sheet1!E1='#N/A'\n", "Sheet1!A2='=1+2'\n", "Sheet1!B2='=\"a\"&\"b\"'\n", "Sheet1!B4=4\n"})
        EXPECT_TRUE(Has(read, line)) << line << read;
    TXLSBook back;
    back.ReadFile(path);
    EXPECT_EQ(back.Items(0)->AsFormula(0, 1), "1+2");
    EXPECT_EQ(back.Items(0)->AsString(1, 1), "ab");
    EXPECT_EQ(back.Items(0)->AsString(1, 3), "4");
}

TEST(XlsxWrite, FreedSharedStringSlotKeepsItsPlace) {
    TXLSBook book;
    TXssDataSST& sst = book.Model().SharedStrings();
    book.Items(0)->SetAsString(0, 0, "first");
    book.Items(0)->SetAsString(0, 1, "second");
    // Replacing the only use of "first" frees its slot; "second" keeps index 1.
    book.Items(0)->SetAsFloat(0, 0, 5);
    // The table still counts two entries, the first of them null. These stop the test, because the
    // XML expected below makes sense just for this state.
    ASSERT_EQ(sst.Count(), 2);
    ASSERT_EQ(sst.GetItems(0), nullptr);
    std::string path;
    const std::string strings = SavedPart(book, "xl/sharedStrings.xml", &path);
    // The freed slot is written as an empty item. Cells name their strings by index, so leaving it
    // out would move "second" from 1 to 0 while A2 still asked for 1.
    EXPECT_TRUE(Has(strings, "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" \n"
                             "count=\"2\" ><si><t/></si><si><t>second</t></si></sst>"))
        << strings;
    EXPECT_EQ(Openpyxl(path), "Sheet1!A1=5\nSheet1!A2='second'\n");
    TXLSBook back;
    back.ReadFile(path);
    EXPECT_EQ(back.Items(0)->AsString(0, 1), "second");
}

TEST(XlsxWrite, RichTextRunsAndEscapes) {
    TXLSBook book;
    TXssDataSST& sst = book.Model().SharedStrings();
    TXssFont* bold = book.Model().StyleSheet().Fonts.Add();
    bold->SetName("Arial");
    bold->SetSize(9);
    bold->SetStyle({xfsBold});
    // The run says that the bold font holds from character 3 on. "abcdef" therefore splits into
    // "abc", written without properties, and "def" in bold Arial.
    const int32_t rich = sst.AddRichString("abcdef", {{3, bold}});
    // The cell gets the index of the rich string directly, and its use of the string is counted by
    // the AddRef call that follows.
    book.Model().Worksheets().GetItems(0)->Cells->AddStringIndex(0, 0, 0, rich);
    sst.AddRef(rich);
    // The literal is split because a hex escape takes in all the hex digits that follow it:
    // "\x01b" would be a single character instead of \x01 and b.
    book.Items(0)->SetAsString(0, 1, std::string("a\x01" "b\x1F" "c\td\ne"));
    // This text merely looks like an escape. Written as it stands, it would be read back as "lit A
    // eral", so the writer must escape its first underscore, giving _x005F_x0041_.
    book.Items(0)->SetAsString(0, 2, "lit _x0041_ eral");
    std::string path;
    const std::string strings = SavedPart(book, "xl/sharedStrings.xml", &path);
    EXPECT_TRUE(Has(strings, "<r><t>abc</t></r><r><rPr><rFont val=\"Arial\" /><b/>")) << strings;
    EXPECT_TRUE(Has(strings, "<t>def</t></r></si>")) << strings;
    // Control characters become escapes, while tab and line feed, which XML allows, stay as they
    // are.
    EXPECT_TRUE(Has(strings, "a_x0001_b_x001F_c\td\ne")) << strings;
    EXPECT_TRUE(Has(strings, "lit _x005F_x0041_ eral")) << strings;
    TXLSBook back;
    back.ReadFile(path);
    EXPECT_EQ(back.Items(0)->AsString(0, 0), "abcdef");
    EXPECT_EQ(back.Items(0)->AsString(0, 1), "a\x01" "b\x1F" "c\td\ne");
    EXPECT_EQ(back.Items(0)->AsString(0, 2), "lit _x0041_ eral");
    // openpyxl opens it; it leaves the escapes of characters it cannot hold as they are.
    EXPECT_EQ(Openpyxl(path), "Sheet1!A1='abcdef'\nSheet1!A2='a_x0001_b_x001F_c\\td\\ne'\nSheet1!A3='lit _x0041_ eral'\n");
}

TEST(XlsxWrite, LongTextIsWrittenWhole) {
    TXLSBook book;
    std::string text;
    // 32767 characters make 98301 bytes in UTF-8, so a limit counted in bytes, or a buffer that
    // cuts a character in two, would show up here.
    for (int i = 0; i < 32767; ++i) text += "\xE2\x82\xAC";  // three bytes each
    book.Items(0)->SetAsString(0, 0, text);
    TTempDir dir;
    const std::string path = dir.Path("long.xlsx");
    book.WriteFile(path);
    TXLSBook back;
    back.ReadFile(path);
    EXPECT_EQ(back.Items(0)->AsString(0, 0), text);
    // Python counts characters, so the length must be 32767 and not the number of bytes.
    EXPECT_EQ(Py("import sys, openpyxl\nv = openpyxl.load_workbook(sys.argv[1]).active['A1'].value\n"
                 "print(len(v), v == '\\u20ac' * 32767)\n",
                 "'" + path + "'"),
              "32767 True\n");
}

// A drawing document that holds one picture: what the writer needs of the real one.
class TFakeDrawing : public TXssDrawing {
public:
    bool HasContent() override { return true; }
    // The writer calls this with the stream of the drawing part, the package and the part itself.
    // The image is added, written and closed first; then the drawing's own XML goes to the stream.
    // What the writer passed in is kept in the two fields for the test to look at after the save.
    void SaveToStream(TStream& stream, TOPC_XLSX& package, TOPCItem& part) override {
        // The root element below uses the prefix xdr, so these declarations must hold it or the
        // XML would not be well formed.
        Declarations = RootNamespaces.GetText();
        TOPCItem* image = package.AddImage(1, "png");
        TMemoryStream bytes;
        bytes.WriteBuffer("PNG", 3);
        // Writing leaves the position behind the last byte; it goes back to the start so that the
        // image is read from its beginning.
        bytes.SetPosition(0);
        package.WriteItem(*image, bytes);
        package.CloseItem(*image);
        Parent = part.GetFullName();
        const std::string xml = "<xdr:wsDr " + Declarations + "/>";
        stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    }
    // Empty until SaveToStream has run, like Parent below.
    std::string Declarations;
    std::string Parent;
};

TEST(XlsxWrite, SheetPartsAndTheirRelationships) {
    TXLSBook book;
    book.Add();
    TXssDataWorksheet& first = SheetModel(book, 0);
    book.Items(0)->SetAsFloat(0, 0, 1);
    // The sheet takes ownership in the next line. The plain pointer is kept to read the recorded
    // fields later and is good as long as the book lives and keeps this drawing.
    auto* drawing = new TFakeDrawing;
    first.Drawing.reset(drawing);
    // Kind 1 is an address outside the book, written as an external relationship; kind 4 is a
    // place in the book, written as a location in the sheet's XML with no relationship.
    auto link = [&](const char* ref, const char* address, std::uint8_t kind) {
        TXssHyperlink& h = *first.Hyperlinks->Add();
        XssUtils::RefStrToArea(h.Area, ref);
        h.SetAddress(address);
        h.AddressKind = h.HyperlinkType = kind;
        h.Display = address;
    };
    link("A1", "https://example.com/a?x=1&y=2", 1);
    link("B1", "Sheet2!A1", 4);
    link("C1", "https://example.com/c", 1);
    for (const auto& [col, author, text] : {std::tuple{0, "Ann", "first"}, {1, "Bob", "second"}}) {
        TXssComment& c = *first.Comments->Add();
        c.Col = col;
        // Rows count from zero in the model: this is row 3, so the comments sit at A3 and B3.
        c.Row = 2;
        c.Author = author;
        c.Text = text;
    }
    // No position is set, and the comment is expected at A1. It is on the second sheet, to show
    // how authors are numbered over several sheets.
    TXssComment& other = *SheetModel(book, 1).Comments->Add();
    other.Author = "Cid";
    other.Text = "third";
    first.PageSetup.PrinterSettings = std::make_unique<TMemoryStream>();
    first.PageSetup.PrinterSettings->WriteBuffer("DEVMODE", 7);
    TXssTable& table = *first.Tables->Add();
    table.Name = "Data";
    XssUtils::RefStrToArea(table.Ref, "A1:A2");
    TXLSCellAreaRec merged;
    XssUtils::RefStrToArea(merged, "D4:E5");
    first.MergedCells->Add(merged);
    TXssColumn& column = *first.Columns.Add(nullptr);
    // Columns count from zero here and from one in the file: 1 to 2 is written as min="2" max="3",
    // the columns B and C.
    column.min = 1;
    column.max = 2;
    column.width = 20;
    column.Flags = TXssColumn::CustomWidth;

    std::string path;
    const std::string rels = SavedPart(book, "xl/worksheets/_rels/sheet1.xml.rels", &path);
    std::vector<std::string> targets;
    // The text Target=" is eight characters long, so the value begins at at + 8. TargetMode does
    // not match, because the quote must follow the equals sign directly.
    for (std::size_t at = rels.find("Target=\""); at != std::string::npos; at = rels.find("Target=\"", at + 1))
        targets.push_back(rels.substr(at + 8, rels.find('"', at + 8) - at - 8));
    // The order is part of the check: drawing, comment shapes, printer settings, comments and
    // table, then the two outside links. Sheet2!A1 is missing because it needs no relationship,
    // and the ampersand of the first address is escaped in the XML.
    EXPECT_EQ(targets, (std::vector<std::string>{"../drawings/drawing1.xml", "../drawings/vmlDrawing1.vml",
                                                 "../printerSettings/printerSettings1.bin", "../comments1.xml",
                                                 "../tables/table1.xml", "https://example.com/a?x=1&amp;y=2",
                                                 "https://example.com/c"}))
        << rels;
    EXPECT_EQ(Count(rels, "TargetMode=\"External\""), 2) << rels;

    const std::string sheet = Member(path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(sheet, "<hyperlink ref=\"B1\" location=\"Sheet2!A1\" display=\"Sheet2!A1\" />")) << sheet;
    EXPECT_TRUE(Has(sheet, "<mergeCells><mergeCell ref=\"D4:E5\" /></mergeCells>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<cols><col min=\"2\" max=\"3\" width=\"20\" customWidth=\"1\" /></cols>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<legacyDrawing r:id=")) << sheet;
    EXPECT_TRUE(Has(sheet, "<drawing r:id=")) << sheet;
    EXPECT_TRUE(Has(sheet, "<tableParts><tablePart r:id=")) << sheet;
    // The second sheet has no columns of its own, so those of the first must not turn up in it.
    EXPECT_FALSE(Has(Member(path, "xl/worksheets/sheet2.xml"), "<cols>"));

    EXPECT_EQ(drawing->Parent, "xl/drawings/drawing1.xml");
    EXPECT_TRUE(Has(drawing->Declarations, "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""));
    EXPECT_TRUE(Has(drawing->Declarations, "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""));
    EXPECT_TRUE(Has(Member(path, "xl/drawings/_rels/drawing1.xml.rels"), "Target=\"../media/image1.png\""));

    const std::string vml = Member(path, "xl/drawings/vmlDrawing1.vml");
    EXPECT_TRUE(Has(vml, "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"")) << vml;
    EXPECT_TRUE(Has(vml, "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\"")) << vml;
    // The blank after "<v:shape" keeps the shape type, "<v:shapetype", out of the count: one shape
    // for each of the two comments.
    EXPECT_EQ(Count(vml, "<v:shape "), 2) << vml;
    // The shape counts rows from zero, so the comment that the comments part places at B3 has row
    // 2 here.
    EXPECT_TRUE(Has(vml, "<x:Row>2</x:Row>")) << vml;
    const std::string comments1 = Member(path, "xl/comments1.xml");
    EXPECT_TRUE(Has(comments1, "<authors><author>Ann</author><author>Bob</author></authors>")) << comments1;
    EXPECT_TRUE(Has(comments1, "<comment ref=\"B3\" authorId=\"1\" ><text><t>second</t></text></comment>")) << comments1;
    const std::string comments2 = Member(path, "xl/comments2.xml");
    // The list of authors goes on from sheet to sheet: the second part repeats Ann and Bob before
    // Cid, and so its comment has authorId 2.
    EXPECT_TRUE(Has(comments2, "<authors><author>Ann</author><author>Bob</author><author>Cid</author></authors>"))
        << comments2;
    EXPECT_TRUE(Has(comments2, "<comment ref=\"A1\" authorId=\"2\" >")) << comments2;
    EXPECT_EQ(Member(path, "xl/printerSettings/printerSettings1.bin"), "DEVMODE");

    // openpyxl finds the outside addresses through the relationships, so this also proves that the
    // ids in the sheet and in its relationships agree. The address comes back with a plain
    // ampersand.
    EXPECT_EQ(Py("import sys, openpyxl\nb = openpyxl.load_workbook(sys.argv[1])\ns = b.worksheets[0]\n"
                 "print(s['A1'].hyperlink.target, s['B1'].hyperlink.location, s['C1'].hyperlink.target)\n"
                 "print(s['A3'].comment.author, s['B3'].comment.text, b.worksheets[1]['A1'].comment.text)\n"
                 "print(s.merged_cells.ranges, s.column_dimensions['B'].width)\n",
                 "'" + path + "'"),
              "https://example.com/a?x=1&y=2 Sheet2!A1 https://example.com/c\nAnn second third\n[<MergedCellRange D4:E5>] 20.0\n");
}

TEST(XlsxWrite, DefinedNames) {
    TXLSBook book;
    TXssDefinedNames& names = *book.Model().Workbook().DefinedNames;
    // The second argument is the sheet a name belongs to. With -1 it holds for the whole workbook
    // and gets no localSheetId; with 0 it belongs to the first sheet.
    names.AddName("Global", -1)->SetContent("Sheet1!$A$1");
    names.AddName("Gone", -1)->SetContent("Sheet1!$B$1");
    // Index 1 is "Gone", the second name added. It must not be written, though the names after it
    // are.
    names.MarkDeleted(1);
    names.AddName("Local", 0)->SetContent("Sheet1!$C$1:$D$2");
    names.AddBuiltIn(bnPrintArea, 0)->SetContent("Sheet1!$A$1:$B$2");
    std::string path;
    const std::string xml = SavedPart(book, "xl/workbook.xml", &path);
    // The block is matched whole, with "Local" directly after "Global", which proves that the
    // deleted name left nothing behind. The built-in print area is written under its reserved
    // name, _xlnm.Print_Area.
    EXPECT_TRUE(Has(xml, "<definedNames><definedName name=\"Global\" >Sheet1!$A$1</definedName>"
                         "<definedName name=\"Local\" localSheetId=\"0\" >Sheet1!$C$1:$D$2</definedName>"
                         "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\" >Sheet1!$A$1:$B$2</definedName>"
                         "</definedNames>"))
        << xml;
    EXPECT_EQ(Py("import sys, openpyxl\nb = openpyxl.load_workbook(sys.argv[1])\n"
                 "print(b.defined_names['Global'].attr_text, b.worksheets[0].print_area)\n",
                 "'" + path + "'"),
              "Sheet1!$A$1 ['$A$1:$B$2']\n");
}

TEST(XlsxWrite, DirectWriteTakesCellsFromTheHandler) {
    TXLSBook book;
    // In this mode the cells come from the handler during the save and not from the sheet's own
    // store.
    book.DirectWrite = true;
    // The bounds are inclusive and count from zero: rows 0 to 2 and columns 0 to 1 make A1:B3, six
    // cells and so six calls.
    TXLSEventCell& event = book.Model().GetEventCell();
    event.SheetIndex = 0;
    event.FirstRow = 0;
    event.LastRow = 2;
    event.FirstCol = 0;
    event.LastCol = 1;
    int calls = 0;
    book.SetOnWriteCell([&](TXLSEventCell& cell) {
        ++calls;
        if (cell.Col == 0) cell.SetAsString("r" + std::to_string(cell.Row));
        if (cell.Col == 1 && cell.Row == 1) cell.SetAsFloat(2.5);
        if (cell.Col == 1 && cell.Row == 2) {
            // A formula cell takes both a formula and a value; the value is written as the stored
            // result, <f>1+1</f><v>2</v>.
            cell.SetFormula("1+1");
            cell.SetAsFloat(2);
        }
    });
    std::string path;
    const std::string xml = SavedPart(book, "xl/worksheets/sheet1.xml", &path);
    EXPECT_EQ(calls, 6);
    // Texts from the handler are written into the cell as t="str" instead of going through the
    // shared strings. B1, for which the handler sets nothing, is still written, as an empty cell.
    EXPECT_TRUE(Has(xml, "<sheetData><row r=\"1\" ><c r=\"A1\" t=\"str\" ><v>r0</v></c><c r=\"B1\" /></row>"
                         "<row r=\"2\" ><c r=\"A2\" t=\"str\" ><v>r1</v></c><c r=\"B2\" ><v>2.5</v></c></row>"
                         "<row r=\"3\" ><c r=\"A3\" t=\"str\" ><v>r2</v></c><c r=\"B3\" ><f>1+1</f><v>2</v></c></row>"
                         "</sheetData>"))
        << xml;
    // No string may pass through the shared table, and with the table empty the package has no
    // part for it.
    EXPECT_EQ(book.Model().SharedStrings().Count(), 0);
    EXPECT_FALSE(Has(Members(path), "sharedStrings"));
    EXPECT_EQ(Openpyxl(path), "Sheet1!A1='r0'\nSheet1!A2='r1'\nSheet1!B2=2.5\nSheet1!A3='r2'\nSheet1!B3='=1+1'\n");

    // A handler that puts the cell back where it was repeats a position.
    TXLSBook stuck;
    stuck.DirectWrite = true;
    TXLSEventCell& cell = stuck.Model().GetEventCell();
    cell.SheetIndex = 0;
    cell.LastRow = 0;
    cell.LastCol = 2;
    // The second cell would be in column 1, but the handler puts it back to column 0, where the
    // first one was. The save must stop there, as a sheet cannot hold the same cell twice.
    stuck.SetOnWriteCell([](TXLSEventCell& c) { c.Col = 0; });
    TMemoryStream out;
    // The message is compared in full, so its code and wording are fixed by this test.
    EXPECT_EQ(test::What([&] { stuck.SaveToStream(out); }),
              "E1005: Direct write: Cell columna and row can not be the same as previous");
}

TEST(XlsxWrite, KeptMacroProjectMakesAMacroWorkbook) {
    TTempDir dir;
    TXlsxParts parts;
    parts.Sheets.push_back({"S", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")});
    const std::string plain = parts.Write(dir, "plain.xlsx");
    // The same package with a macro project beside the workbook.
    const std::string macro = dir.Path("macro.xlsm");
    // The members are copied one by one into a new archive, with three additions: a relationship
    // from the workbook to the macro project, a content type for the extension bin, and the
    // project itself. Closing the archive writes its directory, without which the file could not
    // be opened.
    Py("import sys, zipfile\n"
       "src = zipfile.ZipFile(sys.argv[1]); out = zipfile.ZipFile(sys.argv[2], 'w')\n"
       "for n in src.namelist():\n"
       "  d = src.read(n)\n"
       "  if n == 'xl/_rels/workbook.xml.rels':\n"
       "    d = d.replace(b'</Relationships>', b'<Relationship Id=\"rIdV\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" Target=\"vbaProject.bin\"/></Relationships>')\n"
       "  if n == '[Content_Types].xml':\n"
       "    d = d.replace(b'</Types>', b'<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/></Types>')\n"
       "    d = d.replace(b'spreadsheetml.sheet.main+xml', b'spreadsheetml.sheet.main+xml')\n"
       "  out.writestr(n, d)\n"
       "out.writestr('xl/vbaProject.bin', b'VBA')\nout.close()\n",
       "'" + plain + "' '" + macro + "'");
    for (const auto& [source, type] : {std::pair{plain, "sheet.main+xml"}, {macro, "macroEnabled.main+xml"}}) {
        TXLSBook book;
        book.ReadFile(source);
        // Both rounds save under the same name with the extension xlsx. The macro type must
        // therefore come from what the book read, not from the file name, and the checks have to
        // run before the next round overwrites the file.
        const std::string saved = dir.Path("saved.xlsx");
        book.WriteFile(saved);
        const std::string types = Member(saved, "[Content_Types].xml");
        EXPECT_TRUE(Has(types, std::string("ContentType=\"application/") +
                                   (std::string(type) == "sheet.main+xml"
                                        ? "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
                                        : "vnd.ms-excel.sheet.macroEnabled.main+xml") +
                                   "\" PartName=\"/xl/workbook.xml\""))
            << source << "\n" << types;
        // The cell must survive in both cases, with or without the macro project.
        EXPECT_EQ(Openpyxl(saved), "S!A1=1\n") << source;
    }
}

// A sheet of many deflate blocks, deflated beside the writer: openpyxl and our reader read it
// whole; a destination that fails mid-sheet fails the save with its own error, and the book
// saves again afterwards.
TEST(XlsxWrite, LargeSheetDeflatedBesideTheWriter) {
    TXLSBook book;
    TXLSWorksheet& sheet = *book.Items(0);
    // Enough rows for the sheet to outgrow a single deflate block; the three columns mix
    // fractions, texts and negative numbers.
    constexpr int32_t rows = 30000;
    for (int32_t r = 0; r < rows; ++r) {
        sheet.SetAsFloat(0, r, r * 0.5);
        sheet.SetAsString(1, r, "row " + std::to_string(r));
        sheet.SetAsFloat(2, r, -r);
    }
    // A stream in memory that is full at a set size. The test is made before the write, so a write
    // that would cross the limit stores nothing: at position 19990 with a limit of 20000, 20 bytes
    // throw and 10 still fit.
    struct TFailsAfter : TMemoryStream {
        int64_t limit;
        explicit TFailsAfter(int64_t l) : limit(l) {}
        int64_t Write(const void* b, int64_t n) override {
            if (GetPosition() + n > limit) throw Exception("disk full");
            return TMemoryStream::Write(b, n);
        }
    };
    // One failure comes early and one later in the output. Both limits must lie below the size of
    // the finished package, or no error would come and the comparison would fail.
    for (const int64_t limit : {int64_t{20000}, int64_t{300000}}) {
        TFailsAfter failing(limit);
        std::string error;
        // The error is caught by hand because its text matters: the caller must get the stream's
        // own "disk full" and not some later error that follows from it.
        try {
            book.SaveToStream(failing);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "disk full") << limit;
    }
    TTempDir dir;
    const std::string path = dir.Path("large.xlsx");
    // The same book, after two failed saves, must now give a complete file.
    book.WriteFile(path);
    const std::string script = dir.Write("count.py",
                                         "import sys, openpyxl\n"
                                         "s = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]\n"
                                         "rows = list(s.iter_rows(values_only=True))\n"
                                         "print(len(rows), rows[-1])\n");
    // The last row has index 29999, so its first cell is 29999 * 0.5 = 14999.5.
    EXPECT_EQ(test::Run("/usr/bin/python3 '" + script + "' '" + path + "'"), "30000 (14999.5, 'row 29999', -29999)\n");
    TXLSBook back;
    back.ReadFile(path);
    EXPECT_EQ(back.Items(0)->AsString(1, rows - 1), "row 29999");
    // Row index 12345 holds 12345 * 0.5 = 6172.5, a sample from the middle of the sheet.
    EXPECT_EQ(back.Items(0)->AsString(0, 12345), "6172.5");
}

// A formula's text result keeps the file's escapes in the model: it reads decoded once and is
// written back as it came, whether the file gave it as a text, a shared string or an inline one.
TEST(XlsxWrite, TextResultsOfFormulasKeepTheirEscapes) {
    // Four ways a text can reach a cell: A1 has it as a formula's text result, B1 as shared string
    // 0, C1 inline, and D1 as a text without a formula.
    test::TXlsxParts parts;
    parts.SharedStrings = "<si><t>_x005F_x0043_</t></si>";
    parts.Sheets.push_back(
        {"Data", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"str\"><f>\"x\"</f><v>a_x000D_b</v></c>"
                                "<c r=\"B1\" t=\"s\"><f>\"y\"</f><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><f>\"z\"</f>"
                                "<is><t>_x005F_x0047_</t></is></c><c r=\"D1\" t=\"str\"><v>_x005F_x0045_</v></c></row>")});
    TTempDir dir;
    TXLSBook book;
    book.ReadFile(parts.Write(dir, "results.xlsx"));
    // One decoding turns _x005F_x0043_ into _x0043_; a second would make it "C". The carriage
    // return in A1 comes from _x000D_.
    const std::vector<std::string> texts{"a\rb", "_x0043_", "_x0047_", "_x0045_"};
    for (int32_t col = 0; col < 4; ++col) EXPECT_EQ(book.Items(0)->AsString(col, 0), texts[col]) << col;
    std::string path;
    const std::string xml = SavedPart(book, "xl/worksheets/sheet1.xml", &path);
    // The three formula results must be written with the escapes they came with. D1 has no formula
    // and is not looked for here; the reading below covers it.
    for (const char* v : {"<v>a_x000D_b</v>", "<v>_x005F_x0043_</v>", "<v>_x005F_x0047_</v>"})
        EXPECT_TRUE(Has(xml, v)) << v << xml;
    // Reading the saved copy must give the same four texts, so no layer of escapes was added or
    // lost on the way.
    TXLSBook back;
    back.ReadFile(path);
    for (int32_t col = 0; col < 4; ++col) EXPECT_EQ(back.Items(0)->AsString(col, 0), texts[col]) << col;
}

TEST(XlsxWrite, GridRoundTrip) {
    // The directory of the sample files is a macro that the build must define as a string.
    const std::string grid = std::string(QM_EXCEL_XLSX_FUZZ_CORPUS) + "/grid.xlsx";
    TTempDir dir;
    const std::string saved = dir.Path("grid.xlsx");
    TXLSBook book;
    book.ReadFile(grid);
    book.WriteFile(saved);
    // The fixture names its workbook by relationship only, which openpyxl does not follow; what
    // it reads from the saved copy is what the fixture holds (dates in the 1904 system).
    const std::string script =
        "import sys, openpyxl\n"
        "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "for r in s.iter_rows():\n"
        "  for c in r:\n"
        "    if c.value is not None: print(c.coordinate, repr(c.value), c.data_type, c.number_format)\n"
        "print(sorted(str(r) for r in s.merged_cells.ranges), [(k, d.width) for k, d in sorted(s.column_dimensions.items()) if d.width])\n";
    // Each line gives value, type and number format, so a lost style shows as well as a lost
    // value. openpyxl leaves the escape in C2 as it is, while our reader turns it into a carriage
    // return, as the next check expects.
    EXPECT_EQ(Py(script, "'" + saved + "'"),
              "A1 'Name' s General\nB1 datetime.datetime(2027, 3, 16, 0, 0) d mm-dd-yy\nC1 True b General\n"
              "A2 '#N/A' e General\nB2 43889 n General\nC2 'x_x000D_' s General\n['A5:B6'] [('A', 9.0)]\n");
    EXPECT_EQ(book.Items(0)->AsString(2, 1), "x\r");
    TXLSBook back;
    back.ReadFile(saved);
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t col = 0; col < 3; ++col) {
            // The formatted texts are compared, so number formats and the date system must survive
            // the round trip along with the values.
            EXPECT_EQ(back.Items(0)->AsFmtString(col, row), book.Items(0)->AsFmtString(col, row)) << col << "," << row;
        }
    }
    const TXssDataWorksheet& a = SheetModel(book, 0);
    const TXssDataWorksheet& b = SheetModel(back, 0);
    // The counts stop the test when they differ, since the lines after them dereference the first
    // item.
    ASSERT_EQ(b.MergedCells->Count(), 1);
    EXPECT_EQ(b.MergedCells->GetItems(0)->Area, a.MergedCells->GetItems(0)->Area);
    ASSERT_EQ(b.Columns.Count(), a.Columns.Count());
    EXPECT_EQ(b.Columns.GetItems(0)->width, a.Columns.GetItems(0)->width);
}

}  // namespace
}  // namespace qm
