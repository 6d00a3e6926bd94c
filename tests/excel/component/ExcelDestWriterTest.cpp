// The Excel destination writer: sheets that fill up, new, replaced and updated workbooks,
// values, limits, backups and a failed save; each result opened by a reader we did not write.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "excel/book/XLSBook.h"
#include "excel/component/UExcelStreamBook.h"
#include "excel/xlsx/package/XLSZip.h"
#include "tests/excel/component/ExcelDestFixture.h"
#include "tests/excel/model/ModelTestUtil.h"
#include "tests/foundation/ThreadCount.h"

namespace qm {
namespace {

using test::NumberedRows;
using test::SheetCells;
using test::TDestColumn;
using test::TDestRun;
using test::WriteRows;

const std::vector<TDestColumn> kNumberColumn{{"N", ftString}};

std::vector<std::string> FilesIn(const TTempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path(""))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExcelDestUtil, NumbersAreTheRecordLoopsOwnText) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.5", "12.5"}, {"-7", "-7"},     {"+3", "3"},       {"1e3", "1000"},   {"2.5E-2", "0.025"},
        {".5", "0.5"},    {"1.", "1"},      {"0", "0"},        {"", nullptr},     {"n/a", nullptr},
        {"1,5", nullptr}, {" 1", nullptr},  {"1 ", nullptr},   {"inf", nullptr},  {"nan", nullptr},
        {"0x10", nullptr}, {"1e", nullptr}, {"-", nullptr},    {".", nullptr},    {"1e999", nullptr},
        {"--1", nullptr}, {"1.2.3", nullptr}};
    for (const auto& [text, expected] : cases) {
        double value = 0;
        const bool converts = UExcelWriterUtil::ParseNumber(text, value);
        EXPECT_EQ(converts, expected != nullptr) << text;
        if (converts && expected) {
            EXPECT_EQ(value, std::stod(expected)) << text;
        }
    }
}

TEST(ExcelDestUtil, FormatByNameAndSheetNamesOfASequence) {
    for (const auto& [name, ooxml] : std::vector<std::pair<std::string, bool>>{
             {"a.xlsx", true}, {"A.XLSX", true}, {"c.xlsm", true}, {"d.XlsB", true}, {"b.xls", false},
             {"e.csv", false}, {"f", false}, {"g.xlsx/h", false}, {"dir/i.xlsx", true}})
        EXPECT_EQ(IsOOXMLName(name), ooxml) << name;

    const std::string base35 = "abcdefghijklmnopqrstuvwxyz0123456789";
    TDirectExcelWriter writer;
    writer.SetSheetName(base35.substr(0, 35));
    EXPECT_EQ(writer.BaseSheetName, base35.substr(0, 28));
    EXPECT_EQ(UExcelWriterUtil::SequenceSheetName(writer.BaseSheetName, 2), base35.substr(0, 28) + "_2");
    // From the hundredth sheet on the base gives way, so the name stays within 31 characters and
    // never meets the tenth sheet's.
    EXPECT_EQ(UExcelWriterUtil::SequenceSheetName(writer.BaseSheetName, 100), base35.substr(0, 27) + "_100");
    // Characters no sheet name may hold.
    writer.SetSheetName("SALES/2021:[Q1]");
    EXPECT_EQ(writer.BaseSheetName, "SALES_2021__Q1_");
    // Characters, not bytes.
    writer.SetSheetName(std::string(30, 'a') + "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(writer.BaseSheetName, std::string(28, 'a'));
    writer.SetSheetName(std::string(27, 'a') + "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(writer.BaseSheetName, std::string(27, 'a') + "\xC3\xA9");
}

// Whether the workbook component saves .xlsx files from its model (updating an existing workbook).
bool SavesXlsx() {
    TXLSBook book;
    TMemoryStream out;
    return test::What([&] { book.SaveToStream(out); }).empty();
}

class ExcelDestWriter : public ::testing::TestWithParam<std::string> {
protected:
    // Updating an .xlsx workbook needs the component to save .xlsx files.
    bool CannotUpdate() const { return GetParam() == "xlsx" && !SavesXlsx(); }
    std::string File(const std::string& base) const { return dir.Path(base + "." + GetParam()); }
    TTempDir dir;
};

TEST_P(ExcelDestWriter, FullSheetsContinueOnNewSheetsBeforeTheLast) {
    const std::string out = File("out");
    WriteRows({out, "Data", "Replace", 3}, kNumberColumn, NumberedRows(1, 5));
    EXPECT_EQ(SheetCells(out),
              "[Data_2]\n0,0=s:N\n1,0=s:3\n2,0=s:4\n"
              "[Data_3]\n0,0=s:N\n1,0=s:5\n"
              "[Data]\n0,0=s:N\n1,0=s:1\n2,0=s:2\n");
    // No limit: the format's own.
    WriteRows({out, "Data", "Replace", 0, [](TDirectExcelWriter& w) { w.ReplaceFile = true; }}, kNumberColumn,
              NumberedRows(1, 2));
    EXPECT_EQ(SheetCells(out), "[Data]\n0,0=s:N\n1,0=s:1\n2,0=s:2\n");
}

TEST_P(ExcelDestWriter, AnExistingWorkbookIsUpdatedSheetBySheet) {
    if (CannotUpdate()) GTEST_SKIP() << "the component does not save .xlsx workbooks";
    const std::string out = File("out");
    WriteRows({out, "X"}, kNumberColumn, NumberedRows(1, 1));
    // Appending to a sheet the workbook lacks adds it as replacing does, with its header.
    WriteRows({out, "Data", "append"}, kNumberColumn, NumberedRows(1, 9));
    // Data holds rows 1 to 10: the records go on from row 11, without a header.
    WriteRows({out, "data", "append"}, kNumberColumn, NumberedRows(10, 11));
    std::string expected = "[Data]\n0,0=s:N\n";
    for (int i = 1; i <= 11; ++i) expected += std::to_string(i) + ",0=s:" + std::to_string(i) + "\n";
    EXPECT_EQ(SheetCells(out), expected + "[X]\n0,0=s:N\n1,0=s:1\n");

    // Replacing: Data goes and a new Data comes before the last sheet; the others stay.
    WriteRows({out, "Y", "append"}, kNumberColumn, NumberedRows(7, 7));
    WriteRows({out, "Data", "REPLACE"}, kNumberColumn, NumberedRows(5, 5));
    EXPECT_EQ(SheetCells(out), "[Y]\n0,0=s:N\n1,0=s:7\n[Data]\n0,0=s:N\n1,0=s:5\n[X]\n0,0=s:N\n1,0=s:1\n");
}

TEST_P(ExcelDestWriter, ValuesNumbersAndLimits) {
    const std::string out = File("values");
    const std::vector<TDestColumn> columns{{"ID", ftInteger}, {"AMOUNT", ftFloat}, {"BORN", ftDate},
                                           {"CODE", ftString}, {"NOTE", ftMemo}};
    WriteRows({out, std::string(35, 'S')}, columns,
              {{"1", "12.5", "2021-03-04", "007", "_x0041_"},
               {"2", "", "", "", std::string(40000, 'x')},
               {"3", "n/a", "1999-12-31", "-5", ""},
               {"-4", "1e3", "", "12.5", "\xE2\x82\xAC"},
               {"5", "", "", " a&<b> ", "x\x01y"},
               {"6", "", "", "", "a\r\nb"}});
    const std::string sheet = "[" + std::string(28, 'S') + "]\n";
    EXPECT_EQ(SheetCells(out), sheet +
                                   "0,0=s:ID\n0,1=s:AMOUNT\n0,2=s:BORN\n0,3=s:CODE\n0,4=s:NOTE\n"
                                   "1,0=n:1\n1,1=n:12.5\n1,2=s:2021-03-04\n1,3=s:007\n1,4=s:_x0041_\n"
                                   "2,0=n:2\n2,4=s#32767\n"
                                   "3,0=n:3\n3,1=s:n/a\n3,2=s:1999-12-31\n3,3=s:-5\n"
                                   "4,0=n:-4\n4,1=n:1000\n4,3=s:12.5\n4,4=s:\xE2\x82\xAC\n"
                                   "5,0=n:5\n5,3=s: a&<b> \n5,4=" +
                                   (GetParam() == "xls" ? "s:x\x01y\n" : "s:x_x0001_y\n") + "6,0=n:6\n6,4=" +
                                   (GetParam() == "xls" ? "s:a\r\nb\n" : "s:a_x000D_\nb\n"));
    // Our own reader agrees on the cut text, and reads the control character that an .xlsx
    // holds in the file format's escape (which openpyxl leaves as it stands).
    TXLSBook book;
    book.ReadFile(out);
    EXPECT_EQ(book.Items(0)->AsString(4, 2), std::string(32767, 'x'));
    EXPECT_EQ(book.Items(0)->AsString(4, 5), "x\x01y");
    EXPECT_EQ(book.Items(0)->AsString(4, 6), "a\r\nb");
}

TEST_P(ExcelDestWriter, ReplacingKeepsTheOldFileAsBackup) {
    if (CannotUpdate()) GTEST_SKIP() << "the component does not save .xlsx workbooks";
    const std::string out = File("out");
    WriteRows({out, "Old"}, kNumberColumn, NumberedRows(1, 2));
    const std::string old = TTempDir::Read(out);

    // The backup is made when the new workbook is put in place, not before.
    TDirectExcelWriter probe;
    probe.SetFileName(out);
    probe.Backup(true);
    EXPECT_FALSE(std::filesystem::exists(out + ".bak"));
    EXPECT_EQ(probe.BackupName(), out + ".bak");
    WriteRows({out, "New", "Replace", 0, [](TDirectExcelWriter& w) { w.Backup(true); }}, kNumberColumn,
              NumberedRows(3, 3));
    EXPECT_EQ(TTempDir::Read(out + ".bak"), old);
    EXPECT_EQ(SheetCells(out), "[New]\n0,0=s:N\n1,0=s:3\n");

    // Without replace the copy is made and the file updated.
    const std::string before = TTempDir::Read(out);
    WriteRows({out, "More", "Replace", 0, [](TDirectExcelWriter& w) { w.Backup(false); }}, kNumberColumn,
              NumberedRows(4, 4));
    EXPECT_EQ(TTempDir::Read(out + ".bak"), before);
    EXPECT_EQ(SheetCells(out), "[More]\n0,0=s:N\n1,0=s:4\n[New]\n0,0=s:N\n1,0=s:3\n");
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"out." + GetParam(), "out." + GetParam() + ".bak"}));
}

// The disk fills while the workbook is saved, or the run stops before its end: the previous file
// stays byte for byte, and no temporary file is left beside it.
TEST_P(ExcelDestWriter, AFailedSaveOrAbortedRunLeavesThePreviousFile) {
    const std::string out = File("out");
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 3000; ++i) rows.push_back({std::to_string(i) + " some text that does not compress away " + std::to_string(i * 7919)});
    WriteRows({out, "Old"}, kNumberColumn, NumberedRows(1, 2));
    const std::string old = TTempDir::Read(out);

    const auto fillDisk = [](TDirectExcelWriter& w) {
        w.Backup(true);
    };
    std::string error;
    {
        struct rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 20000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        error = test::What([&] { WriteRows({out, "New", "Replace", 0, fillDisk}, kNumberColumn, rows); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_NE(error, "");
    EXPECT_EQ(TTempDir::Read(out), old);
    // No backup either: the old file never left its place.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"out." + GetParam()}));

    TDirectExcelWriter writer;
    writer.SetFileName(out);
    writer.SetSheetName("New");
    writer.SetFieldNames(TStringList{"N"});
    writer.BeforeWork();
    writer.SetValue(0, "1");
    writer.Write();
    writer.AbortWork();
    writer.AfterWork();
    EXPECT_EQ(TTempDir::Read(out), old);
    EXPECT_EQ(FilesIn(dir).size(), 1u);
}

// A new .xlsx workbook is streamed; through the model it holds the same cells.
TEST(ExcelDestWriterPaths, StreamedAndModelWorkbooksHoldTheSameCells) {
    if (!SavesXlsx()) GTEST_SKIP() << "the component does not save .xlsx workbooks";
    TTempDir dir;
    const std::vector<TDestColumn> columns{{"ID", ftInteger}, {"AMOUNT", ftFloat}, {"CODE", ftString}};
    const std::vector<std::vector<std::string>> rows{
        {"1", "12.5", "007"}, {"2", "", "_x0041_"}, {"3", "n/a", ""}, {"4", "-0.25", " a&<b> "}, {"5", "1e300", "x"},
        {"6", "", "_x0041_x0042_"}};
    WriteRows({dir.Path("stream.xlsx"), "Data", "Replace", 3}, columns, rows);
    WriteRows({dir.Path("model.xlsx"), "Data", "Replace", 3, [](TDirectExcelWriter& w) { w.StreamNewXlsx = false; }},
              columns, rows);
    EXPECT_EQ(SheetCells(dir.Path("stream.xlsx")), SheetCells(dir.Path("model.xlsx")));

    // Which road a run takes: only a new workbook is streamed.
    for (const auto& [file, streams] : std::vector<std::pair<std::string, bool>>{
             {dir.Path("new.xlsx"), true}, {dir.Path("model.xlsx"), false}, {dir.Path("new.xls"), true}}) {
        TDirectExcelWriter writer;
        writer.SetFileName(file);
        writer.SetSheetName("Data");
        writer.SetFieldNames(TStringList{"N"});
        writer.BeforeWork();
        EXPECT_EQ(writer.IsStreamed(), streams) << file;
        writer.AbortWork();
    }
    for (const char* name : {"stream.xlsx", "model.xlsx"}) {
        TXLSBook ours;
        ours.ReadFile(dir.Path(name));
        EXPECT_EQ(ours.Items(2)->AsString(2, 2), "_x0041_") << name;
        // Two escape-like sequences sharing an underscore (sheet "Data_3").
        EXPECT_EQ(ours.Items(1)->AsString(2, 2), "_x0041_x0042_") << name;
    }
}

// The streamed workbook's texts are inline strings, but for those that hold the format's escape
// literally (shared while the table has room); with ZIP64 records forced, the package still
// reads in every reader.
TEST(ExcelDestWriterPaths, AStreamedWorkbookWithZip64Records) {
    struct TLowered {
        int64_t threshold = TXLSZipArchive::Zip64Threshold;
        std::size_t budget = TXLSXStreamBook::SharedTextBudget;
        ~TLowered() {
            TXLSZipArchive::Zip64Threshold = threshold;
            TXLSXStreamBook::SharedTextBudget = budget;
        }
    } restore;
    TXLSZipArchive::Zip64Threshold = 0;
    TXLSXStreamBook::SharedTextBudget = 7;  // room for "_x0041_" only
    TTempDir dir;
    const std::string out = dir.Path("zip64.xlsx");
    {
        TXLSXStreamBook book(out);
        book.AddSheet("Data", 0);
        for (int32_t row = 0; row < 300; ++row) {
            const std::string unique = "u" + std::to_string(row) + (row % 7 ? "" : " & <b> ");
            const std::string repeated = row % 2 ? "odd" : " even ";
            book.SetNumber(0, row + 0.5);
            book.SetText(1, repeated);
            book.SetText(2, unique);
            book.SetText(3, row % 2 ? "_x0041_" : "b_x0042_");
            book.EndRow(row);
        }
        book.Commit({});
    }
    const std::string bytes = TTempDir::Read(out);
    EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
    // Our own reader.
    TXLSBook ours;
    ours.ReadFile(out);
    TXLSWorksheet& sheet = *ours.Items(0);
    EXPECT_EQ(sheet.AsString(1, 1), "odd");
    EXPECT_EQ(sheet.AsString(1, 2), " even ");
    EXPECT_EQ(sheet.AsString(2, 0), "u0 & <b> ");
    EXPECT_EQ(sheet.AsString(2, 299), "u299");
    EXPECT_EQ(sheet.AsString(0, 299), "299.5");
    EXPECT_EQ(sheet.AsString(3, 299), "_x0041_");
    EXPECT_EQ(sheet.AsString(3, 298), "b_x0042_");
    const std::string script =
        "import sys, zipfile, openpyxl\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print(z.testzip(), sorted(i.extract_version for i in z.infolist())[-1])\n"
        "print(z.read('xl/worksheets/sheet1.xml').count(b'inlineStr'), z.read('xl/sharedStrings.xml').count(b'<si>'))\n"
        "ws = openpyxl.load_workbook(sys.argv[1], read_only=True)['Data']\n"
        "rows = list(ws.iter_rows(values_only=True))\n"
        "print(len(rows), repr(rows[0]), repr(rows[-1]))\n";
    EXPECT_EQ(test::Python(script, out),
              "None 45\n750 1\n300 (0.5, ' even ', 'u0 & <b> ', 'b_x005F_x0042_') (299.5, 'odd', 'u299', '_x0041_')\n");
}

// A streamed .xlsx deflates each sheet on one thread besides the caller's, and a sheet given up
// midway (a stopped run) ends it without hanging and leaves no file behind.
TEST(ExcelDestWriterPaths, AStreamedWorkbookDeflatesOnOneThread) {
    TTempDir dir;
    const int before = test::ThreadCount();
    // Texts that do not compress away, so that the sheet fills many blocks.
    const auto text = [](int32_t row) {
        std::string t;
        for (uint32_t x = static_cast<uint32_t>(row) * 2654435761u, i = 0; i < 12; ++i, x = x * 1103515245u + 12345u)
            t += std::to_string(x >> 7);
        return t;
    };
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "given up");
        const std::string out = dir.Path(commit ? "one.xlsx" : "stopped.xlsx");
        int most = before;
        {
            TXLSXStreamBook book(out);
            for (const char* sheet : {"First", "Second"}) {
                book.AddSheet(sheet, 0);
                for (int32_t row = 0; row < 20000; ++row) {
                    book.SetNumber(0, row);
                    book.SetText(1, text(row));
                    book.EndRow(row);
                    if (row % 500 == 0) most = std::max(most, test::ThreadCount());
                }
                if (!commit) break;
            }
            if (commit) book.Commit({});
        }
        EXPECT_EQ(most, before + 1);
        EXPECT_EQ(test::SettledThreadCount(before), before);
        if (commit) {
            EXPECT_EQ(test::Python("import sys, openpyxl\n"
                                   "b = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                                   "print([(ws.title, sum(1 for _ in ws.iter_rows())) for ws in b.worksheets])\n",
                                   out),
                      "[('Second', 20000), ('First', 20000)]\n");
        }
    }
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"one.xlsx"}));
}

// What a user put in a workbook besides its cells, as openpyxl sees it.
const char* const kFeatureView = R"(import sys, openpyxl
b = openpyxl.load_workbook(sys.argv[1])
for ws in b.worksheets:
    print(ws.title, sorted(str(r) for r in ws.merged_cells.ranges))
    print([(c.coordinate, c.hyperlink.target, c.hyperlink.location) for row in ws.iter_rows() for c in row if c.hyperlink])
    print([(c.coordinate, c.comment.text) for row in ws.iter_rows() for c in row if c.comment])
    print(ws.freeze_panes, ws.auto_filter.ref, [str(v.sqref) for v in ws.data_validations.dataValidation])
    print([str(k.sqref) for k in ws.conditional_formatting], sorted(ws.tables.items()))
    print(ws.protection.sheet, ws.protection.hashValue, [type(c).__name__ for c in ws._charts], len(ws._pivots))
for cs in b.chartsheets:
    print(cs.title, [type(c).__name__ for c in cs._charts])
)";

// A workbook full of features (made by the component tests' own script, where this checkout
// has it) updated with replace off: the old file is the backup, the rows are appended, and every
// other sheet and feature stays.
TEST(ExcelDestWriterUpdate, AnUpdatedWorkbookKeepsWhatTheUserPutInIt) {
    const std::string script = std::string(QM_COMPONENT_TEST_DIR) + "/sheet_parts.py";
    if (!std::filesystem::exists(script) || !SavesXlsx()) GTEST_SKIP() << "no workbook fixture of every feature";
    TTempDir dir;
    const std::string out = dir.Path("out.xlsx");
    ASSERT_EQ(test::Python("import runpy, sys\nsys.argv = ['', 'everything', sys.argv[1]]\nrunpy.run_path('" + script +
                               "', run_name='__main__')\n",
                           out),
              "");
    const std::string old = TTempDir::Read(out);
    const std::string before = test::Python(kFeatureView, out);
    ASSERT_EQ(before.find("Traceback"), std::string::npos) << before;
    const std::string rows = "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1])['Data']\n"
                             "print(ws.max_row, ws.cell(ws.max_row, 1).value)\n";
    const std::string last = test::Python(rows, out);

    WriteRows({out, "Data", "append", 0, [](TDirectExcelWriter& w) { w.Backup(false); }}, kNumberColumn,
              NumberedRows(1, 3));
    EXPECT_EQ(TTempDir::Read(out + ".bak"), old);
    EXPECT_EQ(test::Python(kFeatureView, out), before);
    const int lastRow = std::stoi(last);
    EXPECT_EQ(test::Python(rows, out), std::to_string(lastRow + 3) + " 3\n") << last;
}

INSTANTIATE_TEST_SUITE_P(Formats, ExcelDestWriter, ::testing::Values("xls", "xlsx"));

TEST(ExcelDestWriterTargets, ColumnsAndBinaryWorkbooksAreRefusedBeforeAnythingIsMade) {
    TTempDir dir;
    std::vector<TDestColumn> wide;
    std::vector<std::string> row;
    for (int i = 0; i < 256; ++i) {
        wide.push_back({"C" + std::to_string(i), ftInteger});
        row.push_back(std::to_string(i));
    }
    EXPECT_EQ(test::What([&] { WriteRows({dir.Path("sub/a.xls")}, wide, {row}); }),
              "Field count is more then Xls file max column count 255, please try Xlsx (Excel 2007) format.");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{});
    // An .xlsx sheet has room for them.
    const std::string wideBook = dir.Path("a.xlsx");
    WriteRows({wideBook}, wide, {row});
    const std::string last = test::Python(
        "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1])['Data']\n"
        "print(ws.max_column, ws.cell(1, 256).value, ws.cell(2, 256).value)\n",
        wideBook);
    EXPECT_EQ(last, "256 C255 255\n");
    std::filesystem::remove(wideBook);

    const std::string binary = dir.Write("b.xlsb", "binary bytes");
    const std::string refused = "Can not write Xlsb (binary) files, please try Xlsx (Excel 2007) format.";
    EXPECT_EQ(test::What([&] { WriteRows({binary}, kNumberColumn, NumberedRows(1, 1)); }), refused);
    TDirectExcelWriter writer;
    writer.SetFileName(binary);
    EXPECT_EQ(test::What([&] { writer.Backup(true); }), refused);
    EXPECT_EQ(TTempDir::Read(binary), "binary bytes");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"b.xlsb"});
}

}  // namespace
}  // namespace qm
