// The workbook component: choosing the format, the sheet list, and saving safely.
#include <gtest/gtest.h>

#include <filesystem>

#include "excel/book/XLSBook.h"
#include "tests/excel/component/XlsxFixture.h"
#include "tests/excel/xls/XlsFixture.h"

namespace qm {
namespace {

using test::SheetXml;
using test::TXlsxParts;

// A BIFF8 workbook of one sheet "Data" holding 42 in A1.
std::string BiffBytes() {
    using namespace test;
    // The bytes form two record runs, each opened by a Bof8 and closed by an Eof: first the
    // workbook's own records with its formats and the sheet's name, then the cells of that sheet.
    // The formats come before the cell because the Number record refers to one of them by index,
    // here 0.
    TRecords r{Bof8(0x0005)};
    for (int i = 0; i < 24; ++i) r.push_back(Xf8(0, 0));
    r.push_back(Rec(0x0293, TData().W(0x8000).B(0).B(0xFF)));
    r.push_back(Sheet8("Data"));
    r.push_back(Eof());
    r.push_back(Bof8(0x0010));
    r.push_back(Number(0, 0, 0, 42));
    r.push_back(Eof());
    const std::vector<std::uint8_t> bytes = Workbook(r);
    // The iterator pair copies the full length of the buffer, so zero bytes inside the binary
    // records do not end the string early.
    return {bytes.begin(), bytes.end()};
}

// Gives the names in index order, so one comparison of the vector checks the number of sheets,
// their order and their names together.
std::vector<std::string> Names(const TXLSBook& book) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < book.Count(); ++i) out.push_back(book.Items(i)->GetName());
    return out;
}

// Counts the collected messages that carry the code, each match adding 1. Callers set SaveToList
// on the book's errors before the step under test, and a count of exactly 1 also shows that the
// step did not report twice.
int32_t WarningsOf(TXLSBook& book, int32_t code) {
    int32_t n = 0;
    for (const auto& m : book.GetErrors().Messages()) n += m.Code == code;
    return n;
}

// The same BIFF bytes open as xvExcel97 under both names, so for them the content outweighs the
// .xlsx extension and the extension's case does not matter. The reverse does not hold: a zip
// package that reads well as pkg.xlsx is refused with an exception once it is called book.xls.
TEST(XLSBook, FormatComesFromNameAndContent) {
    TTempDir dir;
    const std::string biff = BiffBytes();
    for (const char* name : {"Report.XLS", "data.xlsx"}) {
        TXLSBook book;
        book.ReadFile(dir.Write(name, biff));
        EXPECT_EQ(book.GetVersion(), xvExcel97) << name;
        ASSERT_EQ(Names(book), std::vector<std::string>{"Data"}) << name;
        EXPECT_EQ(book.Items(0)->AsString(0, 0), "42") << name;
    }
    TXlsxParts parts;
    parts.Sheets.push_back({"S", SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")});
    const std::string zip = parts.Write(dir, "pkg.xlsx");
    TXLSBook read;
    read.ReadFile(zip);
    EXPECT_EQ(read.GetVersion(), xvExcel2007);
    std::filesystem::copy_file(zip, dir.Path("book.xls"));
    TXLSBook rejected;
    EXPECT_ANY_THROW(rejected.ReadFile(dir.Path("book.xls")));
}

TEST(XLSBook, SheetListOperations) {
    TXLSBook book;
    book.GetErrors().SaveToList = true;
    EXPECT_EQ(Names(book), std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(book.Add()->GetName(), "Sheet2");
    EXPECT_EQ(TXLSBook::ComponentVersion(), "5.20.46");

    // The switch puts the book back to a single Sheet1, so the added Sheet2 is lost and message
    // 6003 is reported once. The fresh book below makes the same switch without a sheet having
    // been added and must stay silent.
    book.SetVersion(xvExcel97);
    EXPECT_EQ(WarningsOf(book, 6003), 1);
    EXPECT_EQ(book.GetVersion(), xvExcel97);
    EXPECT_EQ(Names(book), std::vector<std::string>{"Sheet1"});
    TXLSBook fresh;
    fresh.GetErrors().SaveToList = true;
    fresh.SetVersion(xvExcel97);
    EXPECT_EQ(WarningsOf(fresh, 6003), 0);

    TXLSWorksheet& sheet = *book.Items(0);
    // A name of 40 characters is cut to 31 rather than refused.
    sheet.SetName(std::string(40, 'x'));
    EXPECT_EQ(sheet.GetName(), std::string(31, 'x'));
    // Names are compared without regard to case: with DATA taken, renaming the first sheet to Data
    // is refused with message 3003, and that sheet keeps the name it had.
    book.Add()->SetName("DATA");
    sheet.SetName("Data");
    EXPECT_EQ(WarningsOf(book, 3003), 1);
    EXPECT_EQ(sheet.GetName(), std::string(31, 'x'));

    TXLSBook letters;
    letters.Items(0)->SetName("A");
    for (const char* n : {"B", "C", "D"}) letters.Add()->SetName(n);
    // The arguments are the first index and a count: from A, B, C, D the call takes out indexes 1
    // and 2, leaving A and D.
    letters.Delete(1, 2);
    EXPECT_EQ(Names(letters), (std::vector<std::string>{"A", "D"}));

    TXLSBook inserted;
    inserted.Items(0)->SetName("A");
    for (const char* n : {"B", "C"}) inserted.Add()->SetName(n);
    // The second argument is the index of the sheet that owns the name, here 2 for C, while -1
    // makes a name of the whole book. Both names point into C, so the insertion and the deletion
    // below show how each kind follows its sheet.
    TXssDefinedName* local = inserted.Names().AddName("Local", 2);
    local->SetContent("C!$A$1");
    TXssDefinedName* global = inserted.Names().AddName("Global", -1);
    global->SetContent("C!$B$2");
    inserted.Names().CompileAll();
    // One new sheet goes in at index 2 and pushes C to 3. The local name's sheet index has to move
    // with it, while the global name's text stays as it was because it names the sheet and not its
    // position.
    inserted.Insert(2, 1);
    ASSERT_EQ(inserted.Count(), 4);
    EXPECT_EQ(inserted.Items(0)->GetName(), "A");
    EXPECT_EQ(inserted.Items(1)->GetName(), "B");
    EXPECT_EQ(inserted.Items(3)->GetName(), "C");
    EXPECT_EQ(local->localSheetId, 3);
    EXPECT_EQ(global->GetContent(), "C!$B$2");
    // Deleting C marks its local name as Deleted but leaves the object in place, so the pointer
    // can still be read here. The global name survives with its reference turned into #REF!.
    inserted.Delete(3, 1);
    EXPECT_TRUE(local->Deleted);
    EXPECT_EQ(global->GetContent(), "#REF!");
}

TEST(XLSBook, UsedAreaAndStoredCells) {
    TXLSBook book;
    TXLSWorksheet& sheet = *book.Items(0);
    sheet.CalcDimensions();
    // An empty sheet reports a last row and column below -1, so even adding 1 gives a negative
    // number and not a count of zero.
    EXPECT_LT(sheet.LastRow() + 1, 0);
    EXPECT_LT(sheet.LastCol() + 1, 0);
    sheet.SetAsString(1, 1, "b2");
    // Cell positions are given as column, then row: 3, 4 is D5, which is why the last row becomes
    // 4 and the last column 3. The area is brought up to date by CalcDimensions, so it is called
    // again after the cells are set.
    sheet.SetAsFloat(3, 4, 2.5);
    sheet.CalcDimensions();
    EXPECT_EQ(sheet.LastRow(), 4);
    EXPECT_EQ(sheet.LastCol(), 3);
    EXPECT_EQ(sheet.AsString(1, 1), "b2");
    EXPECT_EQ(sheet.AsFmtString(3, 4), "2.5");
    EXPECT_EQ(test::What([&] { sheet.AsFormula(1, 1); }), "Cell is missing/is of wrong type");
}

TEST(XLSBook, ColumnFormatSplitsItsRun) {
    TXLSBook book;
    TXLSWorksheet& sheet = *book.Items(0);
    TXssDataStyleSheet& styles = book.Model().StyleSheet();
    TXssXF* other = styles.XFs.Add();
    styles.SetXFDefaults(*other);
    TXLSColumn& d0 = sheet.Columns.Items(3);
    // No format has been set on the column and no run covers it, so applying it must not create a
    // run.
    d0.ApplyFormat();
    EXPECT_EQ(sheet.Sheet.Columns.Count(), 0);
    TXssColumn* run = sheet.Sheet.Columns.Add(styles.XFs.GetDefaultXF());
    run->min = 1;
    run->max = 5;
    TXLSColumn& d = sheet.Columns.Items(3);
    d.Format = other;
    // The run 1 to 5 is split around column 3 into 1 to 2, 3 to 3 and 4 to 5. Only the middle
    // piece takes the new format, and the outer two keep the default one.
    d.ApplyFormat();
    ASSERT_EQ(sheet.Sheet.Columns.Count(), 3);
    const auto* a = sheet.Sheet.Columns.GetItems(0);
    const auto* b = sheet.Sheet.Columns.GetItems(1);
    const auto* c = sheet.Sheet.Columns.GetItems(2);
    EXPECT_EQ((std::vector<int>{a->min, a->max, b->min, b->max, c->min, c->max}),
              (std::vector<int>{1, 2, 3, 3, 4, 5}));
    EXPECT_EQ(b->style, other);
    EXPECT_EQ(a->style, styles.XFs.GetDefaultXF());
    EXPECT_EQ(c->style, styles.XFs.GetDefaultXF());
    // FindColumn gives the index of the run that holds the column, 1 for the middle piece, or -1
    // when no run covers it.
    EXPECT_EQ(sheet.Columns.FindColumn(3), 1);
    EXPECT_EQ(sheet.Columns.FindColumn(0), -1);
}

TEST(XLSBook, FailedWriteLeavesTheOldFile) {
    TTempDir dir;
    const std::string target = dir.Write("keep.xls", "old bytes");
    const std::string biff = BiffBytes();
    TXLSBook book;
    TPointerMemoryStream in;
    in.AssignMemory(biff.data(), static_cast<int64_t>(biff.size()));
    book.LoadFromBIFFStream(in);
    book.Items(0)->SetAsFloat(1, 0, 7);
    // The fault comes after every byte went out, just before the file would be put in place.
    book.BIFF->OnProgress = [](int32_t percent) {
        if (percent == 100) throw Exception("disk gone");
    };
    EXPECT_EQ(test::What([&] { book.WriteFile(target); }), "disk gone");
    EXPECT_EQ(TTempDir::Read(target), "old bytes");
    int32_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path(""))) ++files;
    // A single entry means that the failed write left no temporary file beside the untouched
    // target.
    EXPECT_EQ(files, 1);

    book.BIFF->OnProgress = nullptr;
    // The failure must not spoil the book in memory: once the handler is gone, the same object
    // writes both the loaded 42 and the 7 set later.
    book.WriteFile(target);
    TXLSBook again;
    again.ReadFile(target);
    EXPECT_EQ(again.Items(0)->AsString(0, 0), "42");
    EXPECT_EQ(again.Items(0)->AsString(1, 0), "7");
}

// A new book skips the clear its members already start in; a cleared book must save the
// same parts, member for member (a reader we did not write compares them).
TEST(XLSBook, NewBookSavesAsAClearedOne) {
    TTempDir dir;
    const auto save = [&](TXLSBook& book, const char* name) {
        // Both books get the same fixed time, as a part that records when it was saved would
        // otherwise differ between the two saves.
        book.Model().Clock = [] { return 46000.5; };
        book.Items(0)->SetAsString(0, 0, "Name");
        book.Items(0)->SetAsFloat(1, 0, 2.5);
        book.WriteFile(dir.Path(name));
    };
    TXLSBook fresh;
    save(fresh, "fresh.xlsx");
    TXLSBook used;
    used.Items(0)->SetAsString(3, 3, "gone");
    used.Add()->SetName("Other");
    // The clear has to remove both the extra sheet and the cell holding "gone", since either one
    // would show in the comparison of the parts.
    used.Clear(1);
    save(used, "used.xlsx");
    // The script compares the member names in order and then the unpacked bytes of each member, so
    // differences in the zip container itself do not count.
    EXPECT_EQ(test::Run("/usr/bin/python3 -c \"import sys, zipfile\n"
                        "a, b = (zipfile.ZipFile(p) for p in sys.argv[1:])\n"
                        "names = a.namelist()\n"
                        "print(len(names), names == b.namelist() and all(a.read(n) == b.read(n) for n in names))\" '" +
                        dir.Path("fresh.xlsx") + "' '" + dir.Path("used.xlsx") + "'"),
              "10 True\n");
}

// A book switched to .xls starts from the built-in empty workbook, so it has the
// style sheet the writer needs and a reader we did not write opens the result.
TEST(XLSBook, SwitchedToXlsSavesFromTheEmptyWorkbook) {
    TTempDir dir;
    TXLSBook book;
    book.SetVersion(xvExcel97);
    book.Items(0)->SetAsString(0, 0, "Name");
    book.Items(0)->SetAsFloat(1, 0, 42);
    const std::string target = dir.Path("new.xls");
    book.WriteFile(target);
    // The listing gives row, column, cell type and value, so the cell set at column 1, row 0 shows
    // up as 0,1. Type 1 is text and type 2 a number.
    EXPECT_EQ(test::Xlrd(target), "Sheet1\n0,0=1:Name\n0,1=2:42\n");
    TXLSBook again;
    again.ReadFile(target);
    EXPECT_EQ(again.GetVersion(), xvExcel97);
    EXPECT_EQ(again.Items(0)->AsString(0, 0), "Name");
}

}  // namespace
}  // namespace qm
