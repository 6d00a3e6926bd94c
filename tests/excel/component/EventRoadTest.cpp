// The run's road (each sheet read cell by cell from the file, no workbook model) against the
// model road over every fixture workbook: the same sheets, counts, column names, positions and
// texts, in one-sheet and all-sheets mode, with and without a header; and the cells a sheet's
// measure keeps for the rows' pass, replayed bit for bit or, when their file fails, not used.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ExcelSourceFixture.h"
#include "OutsideFixtures.h"
#include "excel/component/UAdaptiveExcelReader.h"
#include "excel/component/UAdoExcelObject.h"
#include "excel/component/UNativeExcelObject.h"
#include "excel/book/XLSBook.h"
#include "excel/xlsx/XLSReadXLSXScan.h"
#include "excel/xlsx/XLSReadXLSXSpool.h"
#include "fuzz/excel_biff/ExcelBiffFuzz.h"
#include "tests/excel/xls/XlsFixture.h"
#include "foundation/ULog.h"
#include "tests/foundation/TempDir.h"
#include "tests/foundation/ThreadCount.h"

namespace qm {
namespace {

// Everything the record loop sees of a read: "<count>|<names>" and one line per record.
// threads: how many measure the other sheets of a package at once (-1: as the program does).
std::string Records(const std::string& file, const std::string& sheet, bool header, bool streamed, int threads = -1) {
    auto native = std::make_unique<TNativeExcelObject>();
    native->Streamed = streamed;
    if (threads >= 0) native->MeasureThreads = static_cast<unsigned>(threads);
    TAdaptiveExcelReader reader(std::move(native), std::make_unique<TAdoExcelObject>());
    reader.SetFileName(file);
    reader.SetSheetName(sheet);
    reader.SetHasHeader(header);
    std::string out;
    try {
        reader.Open();
        out = std::to_string(reader.GetRowCount()) + "|";
        for (int c = 0; c < reader.GetFieldCount(); ++c) out += reader.GetFieldName(c) + "\t";
        out += "\n";
        if (reader.GetRowCount() > 0) reader.GotoIndex(1);
        while (reader.HasNext()) {
            out += reader.GetPositionText() + ":";
            for (int c = 0; c < reader.GetFieldCount(); ++c) out += reader.GetFieldText(c) + "\t";
            out += "\n";
            reader.Next();
        }
        reader.Close();
    } catch (const Exception& e) {
        // The whole read numbers a failing record by the records it went through, the sheet's
        // read by the records before it in the stream: the place and the fault are the same.
        out += "raised: " + std::regex_replace(e.Message(), std::regex("record # [0-9]+"), "record # N");
    }
    return out;
}

// Each listed sheet alone, then all of them, with and without a header, both roads; returns
// what the model road gave, every run one after the other.
std::string ExpectSameRecords(const std::string& file) {
    SCOPED_TRACE(file);
    std::vector<std::string> sheets{"ALL"};
    {
        TNativeExcelObject object;
        try {
            object.Open(file);
            for (std::size_t i = 0; i < object.SheetNames.Count(); ++i) sheets.push_back(object.SheetNames[i]);
        } catch (const Exception&) {
        }
    }
    std::string all;
    for (const std::string& sheet : sheets) {
        for (const bool header : {false, true}) {
            SCOPED_TRACE(sheet + (header ? " with header" : ""));
            const std::string model = Records(file, sheet, header, false);
            EXPECT_EQ(Records(file, sheet, header, true), model);
            all += model;
        }
    }
    return all;
}

// Whether the run's road took the file (a workbook it can not take goes to the model).
bool ReadsCellByCell(const std::string& file) {
    TXLSBook book;
    try {
        return book.ReadHead(file);
    } catch (const Exception&) {
        return false;
    }
}

// The inputs of the BIFF fuzzer as the workbook files it reads them from, and one .xls of our
// own writer.
std::vector<std::string> WrittenBiffWorkbooks(const TTempDir& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(QM_EXCEL_BIFF_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::vector<uint8_t> file =
            fuzz::WorkbookFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        files.push_back(dir.Path(entry.path().stem().string() + ".xls"));
        std::ofstream(files.back(), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                            static_cast<std::streamsize>(file.size()));
    }
    TXLSBook book;
    book.SetVersion(xvExcel97);
    book.Items(0)->SetName("Data");
    book.Add()->SetName("More");
    for (int r = 0; r < 300; ++r) {
        book.Items(0)->SetAsString(0, r, r == 0 ? "ID" : "row " + std::to_string(r));
        if (r > 0) book.Items(0)->SetAsFloat(1, r, r * 1.25);
        book.Items(1)->SetAsFloat(r % 7, r, -r);
    }
    files.push_back(dir.Path("own.xls"));
    book.WriteFile(files.back());
    return files;
}

std::vector<std::string> FixtureWorkbooks() {
    std::vector<std::string> files = test::OutsideWorkbooks();
    for (const std::string& folder : {std::string(QM_EXCEL_OBJECTS_FIXTURES), std::string(QM_EXCEL_XLSX_FUZZ_CORPUS),
                                      std::string(QM_FIXTURES_DIR) + "/biff_versions"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".xls" || ext == ".xlsx") files.push_back(entry.path().string());
        }
    }
    files.push_back(std::string(QM_COMPONENT_TEST_DIR) + "/../../../examples/employees.xlsx");
    return files;
}

TEST(EventRoad, GivesTheRecordsOfTheModelForEveryFixtureWorkbook) {
    const std::vector<std::string> files = FixtureWorkbooks();
    ASSERT_GE(files.size(), 20u);
    for (const std::string& file : files) ExpectSameRecords(file);
}

TEST(EventRoad, GivesTheRecordsOfTheModelForEveryWrittenXlsFile) {
    TTempDir dir;
    int taken = 0;
    for (const std::string& file : WrittenBiffWorkbooks(dir)) {
        ExpectSameRecords(file);
        taken += ReadsCellByCell(file);
    }
    EXPECT_GE(taken, 3);
    // Every .xls file of other writers goes the run's road, the encrypted and the BIFF5 ones too.
    std::vector<std::string> outside = test::OutsideWorkbooks();
    outside.push_back(std::string(QM_FIXTURES_DIR) + "/biff_versions/gnumeric95.xls");
    for (const std::string& file : outside) {
        if (file.ends_with(".xls")) {
            EXPECT_TRUE(ReadsCellByCell(file)) << file;
        }
    }
}

// Plain BIFF2, BIFF3 and BIFF4 worksheet files (one stream, no sheet list) in the record forms
// of each version: the event road takes them and gives the model's records; a file it can not
// take (a BIFF4 workbook, a chart, formats after a cell) goes the model's road, whatever that
// gives.
TEST(EventRoad, GivesTheRecordsOfTheModelForPlainBiff2To4Files) {
    using test::TData;
    using test::Rec;
    const test::TRecord eof = test::Eof();
    const test::TRecord codePage1251 = test::Word(0x0042, 1251);
    // BIFF2: INTEGER, NUMBER, LABEL, BOOLERR, BLANK and FORMULA (a number, a text in the STRING
    // record after it) with their cell attributes, texts in the file's code page; a later NUMBER
    // at the same place replaces the first.
    const auto label2 = [](std::uint16_t row, std::uint8_t col, std::string_view text) {
        return Rec(0x0004, TData().W(row).B(col).B(0).Zeros(3).B(static_cast<std::uint8_t>(text.size())).S(text));
    };
    const test::TRecords biff2{Rec(0x0009, TData().W(2).W(0x10)), codePage1251, label2(0, 0, "ID"),
                               label2(0, 1, "\xC8\xEC\xFF\x21"),
                               Rec(0x0002, TData().W(1).W(0).Zeros(3).W(7)),
                               Rec(0x0003, TData().W(1).W(1).Zeros(3).F(1.25)),
                               Rec(0x0003, TData().W(3).W(1).Zeros(3).F(-2)),
                               Rec(0x0002, TData().W(2).W(0).Zeros(3).W(65535)),
                               Rec(0x0003, TData().W(3).W(1).Zeros(3).F(0.5)),
                               Rec(0x0006, TData().W(2).W(1).Zeros(3).F(42).B(0).B(3).B(0x1E).W(42)),
                               Rec(0x0006, TData().W(4).W(0).Zeros(3).B(0).Zeros(5).W(0xFFFF).B(0).B(3).B(0x1E).W(1)),
                               Rec(0x0007, TData().B(2).S("fx")),
                               Rec(0x0005, TData().W(4).W(1).Zeros(3).B(1).B(0)),
                               Rec(0x0001, TData().W(5).W(0).Zeros(3)), eof, test::Number(9, 9, 0, 9)};
    // BIFF3: a font and cell formats (a built-in date format) before the cells, a row record,
    // LABEL in its 8-bit form, RK, MULRK, BOOLERR, BLANK, MULBLANK and a FORMULA's boolean.
    const auto label = [](std::uint16_t row, std::uint16_t col, std::string_view text) {
        return Rec(0x0204, TData().W(row).W(col).W(0).W(static_cast<std::uint16_t>(text.size())).S(text));
    };
    const test::TRecords biff3{Rec(0x0209, TData().W(3).W(0x10).W(0)),
                               Rec(0x0231, TData().W(200).W(0).W(8).B(5).S("Arial")),
                               Rec(0x0243, TData().B(0).B(0).B(1).B(0).W(0).W(0).D(0)),
                               Rec(0x0243, TData().B(0).B(19).B(1).B(0).W(0).W(0).D(0)),
                               Rec(0x0208, TData().W(0).W(0).W(3).W(255).Zeros(8)),
                               label(0, 0, "Name"), label(0, 1, "When"), label(0, 2, "OK"), label(1, 0, "three"),
                               test::Number(1, 1, 1, 36525),
                               Rec(0x0205, TData().W(1).W(2).W(0).B(1).B(0)),
                               Rec(0x027E, TData().W(2).W(0).W(0).D(12345u << 2 | 3)),
                               Rec(0x00BD, TData().W(2).W(1).W(1).D(36526u << 2 | 2).W(0).D(0x3FF80000u).W(2)),
                               Rec(0x0205, TData().W(3).W(2).W(0).B(0x07).B(1)),
                               Rec(0x0201, TData().W(3).W(0).W(1)),
                               Rec(0x00BE, TData().W(4).W(0).W(1).W(0).W(1)),
                               Rec(0x0206, TData().W(4).W(2).W(0).B(1).B(0).B(1).Zeros(3).W(0xFFFF).W(0).W(3)
                                               .B(0x1E).W(1)), eof};
    // BIFF4 (the reduced road): the code page, 1904 dates, a font, formats of its own over the
    // built-in ones, cell formats, LABEL in the BIFF4 form, numbers, RK, MULRK, BOOLERR, a
    // blank, FORMULA (a number, a text in its STRING record) and another version's FORMULA.
    const test::TRecords biff4{Rec(0x0409, TData().W(4).W(0x10).W(0)), codePage1251, test::Word(0x0022, 1),
                               Rec(0x0231, TData().W(240).W(1).W(8).B(5).S("Arial")),
                               Rec(0x041E, TData().W(0).B(10).S("yyyy-mm-dd")),
                               Rec(0x041E, TData().W(0).B(4).S("0.00")),
                               Rec(0x0443, TData().B(0).B(0).B(1).B(0).W(0).W(0).D(0)),
                               Rec(0x0443, TData().B(0).B(1).B(1).B(0).W(0).W(0).D(0)),
                               label(0, 0, "Date"), label(1, 0, "\xD7\xE8\xF1"), label(2, 0, "Flag"),
                               test::Number(1, 0, 0, 43831), test::Number(1, 1, 1, 2.5),
                               Rec(0x0205, TData().W(2).W(1).W(0).B(0).B(0)),
                               Rec(0x027E, TData().W(0).W(2).W(0).D(43832u << 2 | 2)),
                               Rec(0x00BD, TData().W(1).W(2).W(1).D(7u << 2 | 2).W(0).D(8u << 2 | 2).W(3)),
                               Rec(0x0201, TData().W(3).W(3).W(1)), Rec(0x0006, TData().Zeros(30)),
                               Rec(0x0406, TData().W(2).W(2).W(1).F(3.25).W(0).W(3).B(0x1E).W(3)),
                               Rec(0x0406, TData().W(3).W(0).W(0).B(0).Zeros(5).W(0xFFFF).W(0).W(3).B(0x1E).W(1)),
                               Rec(0x0207, TData().W(5).S("hello")), eof};
    TTempDir dir;
    const auto write = [&](const char* name, const test::TRecords& records) {
        return dir.Write(name, test::Stream(records));
    };
    struct TCase {
        const char* name;
        std::string file;
        bool cellByCell;
        std::vector<std::string> texts;
    };
    test::TRecords late = biff3;
    late.insert(late.end() - 2, Rec(0x0243, TData().B(0).B(0).B(1).B(0).W(0).W(0).D(0)));
    test::TRecords chart = biff3;
    chart[0] = Rec(0x0209, TData().W(3).W(0x20).W(0));
    test::TRecords nested = biff3;
    nested.insert(nested.end() - 1, {Rec(0x0209, TData().W(3).W(0x20).W(0)), eof});
    test::TRecords workbook4 = biff4;
    workbook4[0] = Rec(0x0409, TData().W(4).W(0x0100).W(0));
    const TCase cases[] = {
        {"BIFF2", write("biff2.xls", biff2), true,
         {"ID\t\xD0\x98\xD0\xBC\xD1\x8F!\t", ":7\t1.25\t\n", ":65535\t42\t\n", ":\t0.5\t\n", ":fx\tTRUE\t\n"}},
        {"BIFF3", write("biff3.xls", biff3), true,
         {"Name\tWhen\tOK\t", ":three\t31/Dec/99\tTRUE\t", ":123.45\t01/Jan/00\t1.5\t", ":\t\t#DIV/0!\t", ":\t\tTRUE\t"}},
        {"BIFF4", write("biff4.xls", biff4), true,
         {"Date\t2024-01-02\t2024-01-03\t", ":\xD0\xA7\xD0\xB8\xD1\x81\t2.50\t7.00\t1904-01-09\t",
          ":Flag\tFALSE\t3.25\t", ":hello\t"}},
        {"format after a cell", write("late.xls", late), false, {}},
        {"chart", write("chart.xls", chart), false, {}},
        {"nested chart", write("nested.xls", nested), false, {}},
        {"BIFF4 workbook", write("workbook4.xls", workbook4), false, {"raised: Can not read file"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadsCellByCell(c.file), c.cellByCell);
        const std::string all = ExpectSameRecords(c.file);
        for (const std::string& text : c.texts) EXPECT_NE(all.find(text), std::string::npos) << text << " in\n" << all;
    }
    // Cut inside its last cell, or inside a record after the cells: the model's error either way.
    test::TRecords colInfo = biff3;
    colInfo.insert(colInfo.end() - 1, Rec(0x007D, TData().W(0).W(2).W(2000).W(1).W(0).W(0)));
    for (const test::TRecords* records : {&biff3, static_cast<const test::TRecords*>(&colInfo)}) {
        const std::string bytes = test::Stream(*records);
        const std::string file = dir.Write("cut.xls", bytes.substr(0, bytes.size() - 4 - 3));
        const std::string all = ExpectSameRecords(file);
        EXPECT_NE(all.find("Unexpected end of file"), std::string::npos) << all;
    }
}

// A workbook stream of megabytes: the sheet's records cross the ends of the blocks the file is
// read in, and its shared strings go on in CONTINUE records.
TEST(EventRoad, GivesTheRecordsOfTheModelForAnXlsFileOfManyBlocks) {
    TTempDir dir;
    TXLSBook book;
    book.SetVersion(xvExcel97);
    book.Items(0)->SetName("Big");
    book.Add()->SetName("After");
    for (int r = 0; r < 40000; ++r) {
        book.Items(0)->SetAsString(0, r, r == 0 ? "ID" : "text " + std::to_string(r * 7));
        book.Items(0)->SetAsFloat(1, r, r * 0.25);
        book.Items(0)->SetAsFloat(2, r, r);
    }
    for (int c = 0; c < 3; ++c) book.Items(1)->SetAsString(c, 0, "after " + std::to_string(c));
    book.Items(1)->SetAsFloat(1, 3, 1.5);
    const std::string file = dir.Path("big.xls");
    book.WriteFile(file);
    ASSERT_GT(std::filesystem::file_size(file), 2u << 20);
    // A reader we did not write finds both sheets whole.
    EXPECT_EQ(test::Run("/usr/bin/python3 -c \"import sys, xlrd\n"
                        "b = xlrd.open_workbook(sys.argv[1]); s = b.sheet_by_name('Big')\n"
                        "print(s.nrows, s.row_values(39999), b.sheet_by_name('After').row_values(3))\" '" +
                        file + "'"),
              "40000 ['text 279993', 9999.75, 39999.0] ['', 1.5, '']\n");
    ASSERT_TRUE(ReadsCellByCell(file));
    for (const bool header : {false, true}) {
        const std::string model = Records(file, "ALL", header, false);
        ASSERT_NE(model.find(" Sheet Big Row 40000:text 279993\t9999.75\t39999\t"), std::string::npos);
        ASSERT_EQ(model.find("raised"), std::string::npos) << model.substr(model.size() - 300);
        // Not EXPECT_EQ: a difference would print megabytes.
        EXPECT_TRUE(Records(file, "ALL", header, true) == model);
    }
}

// The records where .xls differs from .xlsx: runs of numbers and blanks in one record, a shared
// string that goes on in a CONTINUE record with 16-bit characters, a formula's text result in the
// STRING record after it (continued too), shared and array formulas, 1904 dates, RK numbers in
// hundredths, numbers in a format of its own named General, and a second sheet found by its
// place in the stream. Written into the folder; with cut, that many bytes fewer at the end of
// the workbook stream.
std::string LiteralXls(const TTempDir& dir, std::size_t cut = 0) {
    using test::TData;
    using test::Rec;
    TData sst = TData().D(4).D(3).Str16("ID").Str16("Name").W(6).B(0).S("abc");
    TData formulaString = TData().W(1).W(0).W(15).B(0).Zeros(5).W(0xFFFF).W(0).D(0).W(3).B(0x1E).W(1);
    TData formulaBool = TData().W(1).W(1).W(15).B(1).B(0).B(1).Zeros(3).W(0xFFFF).W(0).D(0).W(3).B(0x1E).W(1);
    TData formulaError = TData().W(1).W(2).W(15).B(2).B(0).B(0x2A).Zeros(3).W(0xFFFF).W(0).D(0).W(3).B(0x1E).W(1);
    TData formulaNumber = TData().W(1).W(3).W(17).F(2.5).W(0).D(0).W(3).B(0x1E).W(1);
    const auto shared = [](std::uint16_t row, double value) {
        return Rec(0x0006, TData().W(row).W(0).W(15).F(value).W(0x0008).D(0).W(5).B(0x01).W(2).W(0));
    };
    const auto arrayCell = [](std::uint16_t col, double value) {
        return Rec(0x0006, TData().W(4).W(col).W(15).F(value).W(0).D(0).W(5).B(0x01).W(4).W(0));
    };
    const std::vector<uint8_t> bytes = test::Workbook({
        test::Bof8(0x0005),
        test::Word(0x0042, 1200),
        test::Word(0x0022, 1),  // 1904
        test::Font8("Arial"),
        Rec(0x041E, TData().W(164).Str16("0.00")),
        Rec(0x041E, TData().W(165).Str16("General")),
        test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0),
        test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0),
        test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0), test::Xf8(0, 0),
        test::Xf8(0, 14), test::Xf8(0, 164), test::Xf8(0, 165),
        Rec(0x00FC, sst),
        Rec(0x003C, TData().B(1).S(std::string("d\0\xE9\0f\0", 6))),
        test::Sheet8("Cells"),
        test::Sheet8("Formulas"),
        test::Eof(),
        test::Bof8(0x0010),
        Rec(0x0200, TData().D(0).D(4).W(0).W(7).W(0)),
        Rec(0x00FD, TData().W(0).W(0).W(15).D(0)),
        Rec(0x00FD, TData().W(0).W(1).W(15).D(1)),
        Rec(0x00FD, TData().W(0).W(2).W(15).D(2)),
        // MULRK: 7 as an integer, 123.45 as hundredths, 1.5 as a float, 0.015 as a float in hundredths
        Rec(0x00BD, TData().W(1).W(0).W(15).D(7u << 2 | 2).W(17).D(12345u << 2 | 3).W(15).D(0x3FF80000u)
                            .W(15).D(0x3FF80000u | 1).W(3)),
        Rec(0x00BE, TData().W(1).W(4).W(15).W(16).W(17).W(6)),
        Rec(0x0203, TData().W(2).W(0).W(16).F(1.5)),
        Rec(0x0204, TData().W(2).W(1).W(15).W(5).B(0).S("label")),
        Rec(0x0205, TData().W(2).W(2).W(15).B(1).B(0)),
        Rec(0x0205, TData().W(2).W(3).W(15).B(7).B(1)),
        Rec(0x027E, TData().W(2).W(4).W(15).D(100u << 2 | 2)),
        // A format of its own named "General" (xlwt's for every cell): every digit.
        Rec(0x0203, TData().W(3).W(0).W(18).F(1234567890123456.0)),
        Rec(0x0203, TData().W(3).W(1).W(18).F(0.1 + 0.2)),
        test::Eof(),
        test::Bof8(0x0010),
        Rec(0x0006, formulaString),
        Rec(0x0207, TData().W(6).B(0).S("xyz")),
        Rec(0x003C, TData().B(1).W(0x0416).W('v').W('w')),
        Rec(0x0006, formulaBool),
        Rec(0x0006, formulaError),
        Rec(0x0006, formulaNumber),
        shared(2, 7),
        Rec(0x04BC, TData().W(2).W(3).B(0).B(0).B(0).B(2).W(3).B(0x1E).W(7)),
        shared(3, 7),
        arrayCell(0, 11),
        Rec(0x0221, TData().W(4).W(4).B(0).B(1).W(0).D(0).W(3).B(0x1E).W(11)),
        arrayCell(1, 12),
        test::Eof(),
    });
    TCompoundFile compound;
    compound.LoadFromImage(bytes);
    std::vector<std::uint8_t>& stream = compound.Root().Find("Workbook")->Bytes();
    stream.resize(stream.size() - cut);
    const std::vector<std::uint8_t> image = compound.SaveToMemory();
    const std::string file = dir.Path(cut ? "cut.xls" : "literal.xls");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return file;
}

TEST(EventRoad, GivesTheRecordsOfTheModelForLiteralXlsRecords) {
    TTempDir dir;
    const std::string file = LiteralXls(dir);
    ASSERT_TRUE(ReadsCellByCell(file));
    const std::string all = ExpectSameRecords(file);
    EXPECT_NE(all.find("raised: Sheet \"Formulas\" has fewer columns"), std::string::npos);
    for (const char* text : {"ID\tName\tabcd\xC3\xA9" "f\t", ":7\t123.45\t1.5\t0.015\t", ":1/2/1904\tlabel\tTRUE\t#DIV/0!\t100\t", ":1234567890123456\t0.30000000000000004\t",
                             ":xyz\xD0\x96vw\tTRUE\t#N/A\t2.50\t", "Row 3:7\t", "Row 4:7\t", ":11\t12\t"}) {
        EXPECT_NE(all.find(text), std::string::npos) << text << " in\n" << all;
    }
}

// A stream cut off inside the last sheet's last record: every selection ends in the error of the
// whole read (the source measures every sheet when it opens the file).
TEST(EventRoad, ACutStreamEndsInTheErrorOfTheModel) {
    TTempDir dir;
    const std::string cut = LiteralXls(dir, 10);
    ASSERT_TRUE(ReadsCellByCell(cut));
    for (const char* sheet : {"ALL", "Formulas", "Cells"}) {
        for (const bool header : {false, true}) {
            SCOPED_TRACE(std::string(sheet) + (header ? " with header" : ""));
            const std::string model = Records(cut, sheet, header, false);
            EXPECT_NE(model.find("raised: Can not read file \"" + cut + "\" as Excel file: Error on reading record # N, "
                                 "0006 Offs: "), std::string::npos) << model;
            EXPECT_NE(model.find(": Unexpected end of file"), std::string::npos) << model;
            EXPECT_EQ(Records(cut, sheet, header, true), model);
        }
    }
}

// Literal sheets for what the fixtures may not hold: gaps, styled blank cells beyond the last
// value, cells out of order (the model puts them in place), a shared formula, an array, a
// sheet with its header only, an empty one and a number of many digits.
TEST(EventRoad, GivesTheRecordsOfTheModelForLiteralSheets) {
    TTempDir dir;
    test::TXlsxParts parts;
    parts.Styles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
                   "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                   "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs>";
    parts.SharedStrings = "<si><t>ID</t></si><si><t>Name</t></si><si><t>a_x0041_b</t></si><si><t></t></si>"
                          "<si><t>_x005F_x0043_</t></si>";
    parts.Sheets = {
        {"Gaps", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                                "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45000.5</v></c><c r=\"C3\" s=\"2\"><v>2.5</v></c>"
                                "<c r=\"D3\" s=\"2\"/></row>"
                                "<row r=\"5\"><c r=\"B5\" t=\"s\"><v>2</v></c><c r=\"E5\" t=\"b\"><v>1</v></c></row>"
                                "<row r=\"7\"><c r=\"A7\"><v>1234567890123456</v></c><c r=\"H7\" s=\"1\"/></row>"
                                "<row r=\"9\"><c r=\"A9\" s=\"2\"/></row>")},
        {"Formulas", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>A1*2</f><v>2</v></c></row>"
                                    "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2</f><v>4</v></c></row>"
                                    "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
                                    "<c r=\"C3\"><f t=\"shared\" si=\"7\"/><v>9</v></c></row>"
                                    "<row r=\"4\"><c r=\"A4\"><f t=\"array\" ref=\"A4:B4\">A1:B1</f><v>1</v></c><c r=\"B4\"/>"
                                    "<c r=\"C4\" t=\"str\"><f>\"x\"</f><v>x_x0042_</v></c><c r=\"D4\" t=\"e\"><v>#N/A</v></c></row>"
                                    "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>after an array</t></is></c><c r=\"B5\">"
                                    "<v>5</v></c></row>")},
        {"Unordered", test::SheetXml("<row r=\"2\"><c r=\"B2\"><v>4</v></c><c r=\"A2\"><v>3</v></c></row>"
                                     "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>")},
        {"HeaderOnly", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
                                      "<c r=\"B1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"C1\"><v>7</v></c></row>")},
        {"Empty", test::SheetXml("")},
        {"Unnumbered", test::SheetXml("<row><c><v>1</v></c><c t=\"inlineStr\"><is><r><t>x</t></r><r><t>y</t></r></is></c></row>"
                                      "<row><c t=\"d\"><v>2024-02-29T12:00:00</v></c><c t=\"d\"><v>junk</v></c></row>")},
        // Cells read straight from their texts next to look-alikes that need the general road.
        {"Plain", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"n\"><v> 12.50 </v></c>"
                                 "<c r=\"C1\" s=\"2\"><v>3</v></c><c r=\"D1\" s=\"9\"><v>4</v></c>"
                                 "<c r=\"E1\" s=\"001\"><v>-0.5e2</v></c></row>"
                                 "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>002</v></c><c r=\"B2\"><v>1e3</v></c>"
                                 "<c r=\"C2\"><v>&#49;2</v></c><c r=\"d2\"><v>5</v></c><c r=\"F2\" t=\"n\"><v>abc</v></c>"
                                 "<c r=\"G2\" s=\"1\" t=\"n\"/><c r=\"H2\" t=\"s\"/><c r=\"I2\" t=\"s\"><v/></c></row>"
                                 "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45000</v></c><c r=\"B3\" x=\"1\"><v>2</v></c>"
                                 "<c s=\"2\" r=\"C3\"><v><![CDATA[7]]></v></c><c r=\"D3\" t=\"b\"><v>1</v></c>"
                                 "<c r=\"E3\" t=\"s\"><v>1</v><f>A1</f></c><c r=\"XFE3\"><v>1</v></c></row>")},
        {"PlainInline", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>plain</t></is></c><c r=\"B1\" s=\"1\" "
                                       "t=\"inlineStr\"><is><t xml:space=\"preserve\"> 45000 </t></is></c><c r=\"C1\" "
                                       "t=\"inlineStr\"><is><t>caf\xC3\xA9</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t></t>"
                                       "</is></c><c r=\"E1\" t=\"inlineStr\"><is><t>a_x0041_b</t></is></c></row>"
                                       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x&amp;y</t></is></c><c r=\"B2\" s=\"2\" "
                                       "t=\"inlineStr\"><is><t>1.5</t></is></c><c r=\"C2\" t=\"inlineStr\"><is><t>_x005F_x0041_</t>"
                                       "</is></c><c r=\"E2\"><v>2</v></c></row>")},
        // What the measure of the used area counts as a value and what it passes over.
        {"StyledBlankLast", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"/></row>"
                                           "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"C2\" s=\"2\"/><c r=\"D2\" s=\"1\" t=\"n\"/></row>")},
        {"BlankRowLast", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                                        "<row r=\"2\"><c r=\"A2\"><v>3</v></c></row>"
                                        "<row r=\"4\"><c r=\"A4\" s=\"1\"/><c r=\"B4\" s=\"2\"/><c r=\"E4\" s=\"2\"/></row>"
                                        "<row r=\"6\" ht=\"20\" customHeight=\"1\"/>")},
        {"InlineLast", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                      "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"F3\" t=\"inlineStr\"><is><t>end</t></is></c></row>")},
        {"EmptyResultLast", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"
                                           "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"D2\" t=\"str\"><f>\"\"</f><v></v></c></row>"
                                           "<row r=\"3\"><c r=\"A3\"><v>6</v></c><c r=\"E3\" t=\"str\"><f>\"\"</f><v/></c></row>")},
        {"EmptyValueLast", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v></v></c></row>"
                                          "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C2\" t=\"s\"><v></v></c>"
                                          "<c r=\"D2\" t=\"n\"><v/></c></row><row r=\"3\"><c r=\"G3\"><v></v></c></row>")},
        // A value's text is decoded wherever the file holds it, once: "_x005F_" keeps an escape.
        {"Escapes", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a_x000D_b</v></c><c r=\"B1\" t=\"str\">"
                                   "<v>_x005F_x0045_</v></c><c r=\"C1\" t=\"s\"><f>D1</f><v>4</v></c>"
                                   "<c r=\"D1\" t=\"str\"><f t=\"shared\" si=\"3\"/><v>_x0044__x005F_x0046_</v></c>"
                                   "<c r=\"E1\" t=\"inlineStr\"><f>D1</f><is><t>_x005F_x0047_</t></is></c></row>")},
        {"EmptySharedStringLast", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                                 "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C2\" t=\"s\"><v>3</v></c></row>")},
    };
    // Rows enough for several blocks of the hand-over, with texts that are copied into them.
    std::string rows;
    for (int r = 1; r <= 1300; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + ".25</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>text " + n + "</t></is></c><c r=\"C" + n + "\" t=\"s\"><v>" +
                std::to_string(r % 3) + "</v></c>" + (r % 5 ? "" : "<c r=\"D" + n + "\" t=\"str\"><f>B1</f><v>f" + n + "</v></c>") +
                "</row>";
    }
    parts.Sheets.push_back({"Long", test::SheetXml(rows)});
    const std::string all = ExpectSameRecords(parts.Write(dir, "literal.xlsx"));
    EXPECT_NE(all.find(":a\rb\t_x0045_\t_x0043_\tD_x0046_\t_x0047_\t\n"), std::string::npos) << all;
}

// The run's road keeps no sheet in memory: a reader that jumps ahead, goes back to a sheet's
// start and on to the other sheet gives what the model gives.
TEST(EventRoad, GoingBackAndAcrossSheetsRestartsTheRead) {
    TTempDir dir;
    std::vector<std::pair<std::string, test::TRows>> sheets;
    for (const char* name : {"A", "B"}) {
        test::TRows rows{{"ID", "Name"}};
        for (int i = 1; i <= 3000; ++i) rows.push_back({std::to_string(i), name + std::to_string(i)});
        sheets.emplace_back(name, rows);
    }
    const std::string file = test::Workbook(dir, "long.xlsx", sheets);
    std::string seen[2];
    for (const bool streamed : {false, true}) {
        auto native = std::make_unique<TNativeExcelObject>();
        native->Streamed = streamed;
        TAdaptiveExcelReader reader(std::move(native), std::make_unique<TAdoExcelObject>());
        reader.SetFileName(file);
        reader.SetSheetName("ALL");
        reader.SetHasHeader(true);
        reader.Open();
        ASSERT_EQ(reader.GetRowCount(), 6000);
        EXPECT_EQ(dynamic_cast<TNativeExcelObject&>(*reader.ExcelObject).Book->HeadOnly(), streamed);
        for (const std::int64_t index : {2500, 10, 2999, 3000, 3001, 5999, 1}) {
            reader.GotoIndex(index);
            while (reader.HasNext() && reader.GetRowIndex() < index + 3) {
                seen[streamed] += reader.GetPositionText() + "=" + reader.GetFieldText(1) + ";";
                reader.Next();
            }
        }
        reader.Close();
    }
    EXPECT_NE(seen[0].find(" Sheet A Row 2501=A2500;"), std::string::npos);
    EXPECT_NE(seen[0].find(" Sheet B Row 2=B1;"), std::string::npos);
    EXPECT_EQ(seen[1], seen[0]);
}

// A memory file that takes `room` bytes, then writes short (a full disk) or raises; reads fail
// when told to.
class TFaultyFile : public TMemoryStream {
public:
    static inline std::atomic<int> Alive = 0;  // files not yet let go (made on measuring threads too)
    TFaultyFile() { ++Alive; }
    ~TFaultyFile() override { --Alive; }
    int64_t Room = std::numeric_limits<int64_t>::max();
    bool Raise = false;
    bool* FailReads = nullptr;

    int64_t Write(const void* buffer, int64_t count) override {
        if (GetPosition() + count > Room) {
            if (Raise) throw EStreamError("Stream write error");
            return TMemoryStream::Write(buffer, std::max<int64_t>(Room - GetPosition(), 0));
        }
        return TMemoryStream::Write(buffer, count);
    }
    int64_t Read(void* buffer, int64_t count) override {
        if (FailReads && *FailReads) throw EStreamError("Stream read error");
        return TMemoryStream::Read(buffer, count);
    }
};

// With memoryUpTo, spools go to their file past that many bytes.
struct TOpenGuard {
    explicit TOpenGuard(TXLSCellSpool::TOpen open, int64_t memoryUpTo = TXLSCellSpool::MemoryUpTo)
        : memory_(TXLSCellSpool::MemoryUpTo) {
        TXLSCellSpool::Open = std::move(open);
        TXLSCellSpool::MemoryUpTo = memoryUpTo;
    }
    ~TOpenGuard() {
        TXLSCellSpool::Open = [] { return TXLSCellSpool::OpenTemporary(); };
        TXLSCellSpool::MemoryUpTo = memory_;
    }

private:
    int64_t memory_;
};

struct TKeptCell {
    TXLSCellValue Cell;
    std::string Text;
};

// From this long on, a text that did not last as it was added is read into one of the spool's own.
constexpr std::size_t kOwnTextFrom = 1 << 20;

std::vector<TKeptCell> Cells() {
    std::vector<TKeptCell> cells;
    const auto add = [&](int32_t row, int32_t col, TXLSCellType type, double number, std::string text = {},
                         bool stored = false, bool boolean = false, TXssCellError error = errUnknown) {
        TKeptCell k;
        k.Cell.Row = row;
        k.Cell.Col = col;
        k.Cell.Style = (row * 7 + col) % 300;
        k.Cell.Type = type;
        k.Cell.Number = number;
        k.Cell.Boolean = boolean;
        k.Cell.Error = error;
        k.Cell.TextStored = stored;
        k.Text = std::move(text);
        cells.push_back(std::move(k));
    };
    const double numbers[] = {0.0, -0.0, 1, -1, 42, 9007199254740991.0, 9007199254740992.0, -9007199254740994.0,
                              0.1, 1e300, -2.5e-300, 5e-324, 45000.5, 1234567890123456.0};
    int32_t row = 0;
    for (const double n : numbers) {
        add(row, 3, (row % 2) ? xctFloat : xctFloatFormula, n);
        ++row;
    }
    add(row, 0, xctString, 0, "", true);
    add(row, 1, xctString, 0, "plain text", false);
    add(row, 2, xctStringFormula, 0, "a_x0041_b", true);
    add(row, 16383, xctString, 0, std::string(3 << 20, 'x') + "end");  // longer than a block
    // Shared strings last as long as the workbook: a long one is kept as the view it came as.
    add(++row, 0, xctString, 0, std::string(TXLSCellSpool::ViewFrom, 's'), true);
    cells.back().Cell.TextLasts = true;
    add(row, 1, xctString, 0, std::string(TXLSCellSpool::ViewFrom - 1, 't'), true);
    cells.back().Cell.TextLasts = true;
    add(++row, 0, xctBoolean, 0, {}, false, true);
    add(row, 1, xctBooleanFormula, 0, {}, false, false);
    add(row, 2, xctError, 0, {}, false, false, errNA);
    add(row, 3, xctErrorFormula, 0, {}, false, false, errDiv0);
    // Enough cells to take the spool across many blocks.
    for (int32_t r = 1000000; r < 1048575; ++r) {
        add(r, 0, xctFloat, r * 0.25);
        add(r, 1, xctString, 0, "row " + std::to_string(r), true);
    }
    add(5, 5, xctFloat, 1);  // before the rows above: any order replays as it came
    for (TKeptCell& k : cells) k.Cell.Text = k.Text;
    return cells;
}

// Every kept cell, read one after the other.
void ReplayKept(TXLSCellSpool& spool, const std::function<void(const TXLSCellValue& cell)>& sink) {
    TXLSCellSpool::TReader reader(spool);
    TXLSCellValue cell;
    while (reader.Next(cell)) sink(cell);
}

// seen: where each replay found the texts that last, which stay where they are.
void ExpectReplays(TXLSCellSpool& spool, const std::vector<TKeptCell>& cells, std::map<std::size_t, const char*>& seen) {
    std::size_t at = 0;
    ReplayKept(spool, [&](const TXLSCellValue& got) {
        ASSERT_LT(at, cells.size());
        const TXLSCellValue& want = cells[at++].Cell;
        SCOPED_TRACE("cell " + std::to_string(at));
        EXPECT_EQ(got.Row, want.Row);
        EXPECT_EQ(got.Col, want.Col);
        EXPECT_EQ(got.Style, want.Style);
        EXPECT_EQ(got.Type, want.Type);
        EXPECT_EQ(std::memcmp(&got.Number, &want.Number, sizeof got.Number), 0) << got.Number << " " << want.Number;
        EXPECT_EQ(got.Boolean, want.Boolean);
        EXPECT_EQ(got.Error, want.Error);
        EXPECT_TRUE(got.Text == want.Text) << got.Text.size() << " " << want.Text.size();
        EXPECT_EQ(got.TextStored, want.TextStored);
        const bool view = want.TextLasts && want.Text.size() >= TXLSCellSpool::ViewFrom;
        EXPECT_EQ(got.TextLasts, view || want.Text.size() >= kOwnTextFrom);
        if (view) {
            EXPECT_EQ(static_cast<const void*>(got.Text.data()), want.Text.data());
        }
        if (got.TextLasts) {
            const auto place = seen.try_emplace(at, got.Text.data()).first;
            EXPECT_EQ(static_cast<const void*>(place->second), got.Text.data());
        }
    });
    EXPECT_EQ(at, cells.size());
}

TEST(CellSpool, ReplaysEveryKindOfCellBitForBit) {
    const std::vector<TKeptCell> cells = Cells();
    TXLSCellSpool spool;  // a real temporary file
    for (const TKeptCell& k : cells) spool.Add(k.Cell);
    ASSERT_TRUE(spool.Finish());
    std::map<std::size_t, const char*> seen;
    ExpectReplays(spool, cells, seen);
    EXPECT_EQ(seen.size(), 2u);
    ExpectReplays(spool, cells, seen);  // again from the start, as a reader that goes back does
    {
        // Let go midway, as a stopped measure does: its writing ends with it.
        TXLSCellSpool left;
        for (std::size_t i = 0; i < cells.size() / 2; ++i) left.Add(cells[i].Cell);
    }
}

TEST(CellSpool, KeepsASmallSheetInMemory) {
    std::vector<TKeptCell> cells = Cells();
    std::erase_if(cells, [](const TKeptCell& k) { return k.Text.size() >= kOwnTextFrom; });
    cells.resize(40);
    int opened = 0;
    TOpenGuard guard([&]() -> std::unique_ptr<TStream> {
        ++opened;
        return std::make_unique<TFaultyFile>();
    });
    TXLSCellSpool spool;
    for (const TKeptCell& k : cells) spool.Add(k.Cell);
    ASSERT_TRUE(spool.Finish());
    std::map<std::size_t, const char*> seen;
    ExpectReplays(spool, cells, seen);
    EXPECT_EQ(opened, 0);
}

TEST(CellSpool, FailsWithItsReasonWhenItsFileFails) {
    const std::vector<TKeptCell> cells = Cells();
    int64_t total = 0;
    {
        TFaultyFile* file = nullptr;
        TOpenGuard guard([&]() -> std::unique_ptr<TStream> {
            auto made = std::make_unique<TFaultyFile>();
            file = made.get();
            return made;
        });
        TXLSCellSpool spool;
        for (const TKeptCell& k : cells) spool.Add(k.Cell);
        ASSERT_TRUE(spool.Finish());
        total = file->GetSize();
    }
    ASSERT_GT(total, 4 << 20);
    struct TCase {
        const char* What;
        int64_t Room;  // -1: no file at all
        bool Raise;
    };
    for (const TCase& c : {TCase{"no file", -1, false}, TCase{"full at once", 0, false},
                           TCase{"full on the last write", total - 1, false}, TCase{"full midway", total / 2, false},
                           TCase{"write raises", total / 3, true}}) {
        SCOPED_TRACE(c.What);
        TOpenGuard guard([&]() -> std::unique_ptr<TStream> {
            if (c.Room < 0) return nullptr;
            auto file = std::make_unique<TFaultyFile>();
            file->Room = c.Room;
            file->Raise = c.Raise;
            return file;
        });
        TXLSCellSpool spool;
        std::string error;
        try {
            for (const TKeptCell& k : cells) spool.Add(k.Cell);
            spool.Finish();
        } catch (const Exception& e) {
            error = e.Message();
        }
        const std::string why = c.Room < 0 ? "none could be made in the temporary folder"
                                : c.Raise  ? "Stream write error"
                                           : "the disk is full";
        EXPECT_EQ(error, "Can not keep the cells of the sheet in a temporary file (" + why + ")");
        EXPECT_FALSE(spool.Usable());
        EXPECT_THROW(ReplayKept(spool, [](const TXLSCellValue&) {}), Exception);
    }
    EXPECT_EQ(TFaultyFile::Alive, 0);
    // Written whole, but the file fails on reading back: the replay raises, never ends short.
    bool failReads = false;
    TOpenGuard guard([&]() -> std::unique_ptr<TStream> {
        auto file = std::make_unique<TFaultyFile>();
        file->FailReads = &failReads;
        return file;
    });
    TXLSCellSpool spool;
    for (const TKeptCell& k : cells) spool.Add(k.Cell);
    ASSERT_TRUE(spool.Finish());
    failReads = true;
    EXPECT_THROW(ReplayKept(spool, [](const TXLSCellValue&) {}), EStreamError);
}


// The rows' pass replays what the measure kept; a spool whose file fills up, or fails on reading
// back, fails the load with its reason, and its file goes either way.
TEST(EventRoad, AFailingCellSpoolFailsTheLoad) {
    TTempDir dir;
    test::TXlsxParts parts;
    parts.SharedStrings = "<si><t>ID</t></si><si><t>Name</t></si><si><t>x</t></si>";
    std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";
    for (int r = 2; r <= 30000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + ".5</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>text " + n + "</t></is></c><c r=\"C" + n + "\" t=\"s\"><v>2</v></c></row>";
    }
    parts.Sheets = {{"Big", test::SheetXml(rows)}};
    const std::string file = parts.Write(dir, "spool.xlsx");
    const std::string model = Records(file, "ALL", true, false);
    ASSERT_NE(model.find("Row 30000:30000.5\ttext 30000\tx\t"), std::string::npos) << model.substr(model.size() - 200);
    bool failReads = false;
    int64_t room = 100000;
    int opened = 0;
    TOpenGuard guard(
        [&]() -> std::unique_ptr<TStream> {
            ++opened;
            auto made = std::make_unique<TFaultyFile>();
            made->Room = room;
            made->FailReads = &failReads;
            return made;
        },
        64 << 10);
    const std::string full = Records(file, "ALL", true, true);
    EXPECT_EQ(full, "raised: Can not read file \"" + file +
                        "\" as Excel file: Can not keep the cells of the sheet in a temporary file (the disk is full)");
    EXPECT_EQ(TFaultyFile::Alive, 0);
    room = std::numeric_limits<int64_t>::max();
    EXPECT_TRUE(Records(file, "ALL", true, true) == model);  // replayed
    failReads = true;
    const std::string failed = Records(file, "ALL", true, true);
    EXPECT_NE(failed.find("Stream read error"), std::string::npos) << failed.substr(0, 200);
    EXPECT_GE(opened, 3);
    EXPECT_EQ(TFaultyFile::Alive, 0);
}

// The messages of the run's log, one a line.
struct TRunLog : TLogAppender {
    TRunLog() { TLog::GetLogger("cmdline").AddAppender(this); }
    ~TRunLog() override { TLog::GetLogger("cmdline").RemoveAppender(this); }
    void Append(const std::string& message) override { Text += message + "\n"; }
    std::string Text;
};

using test::ThreadCount;

// Four sheets of rows rows each, the first of firstRows (numbers, shared and inline strings); the
// second has a cell beyond the last column, which its measure reports.
std::string FourSheets(const TTempDir& dir, const std::string& name, int rows, int firstRows) {
    test::TXlsxParts parts;
    // The last shared string is long enough for a spool to keep it as a view of its workbook.
    parts.SharedStrings = "<si><t>ID</t></si><si><t>Name</t></si><si><t>shared</t></si><si><t>" +
                          std::string(TXLSCellSpool::ViewFrom + 10, 'L') + "</t></si>";
    for (const std::string sheet : {"One", "Two", "Three", "Four"}) {
        std::string data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";
        for (int r = 2; r <= (sheet == "One" ? firstRows : rows); ++r) {
            const std::string n = std::to_string(r);
            data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + ".25</v></c><c r=\"B" + n +
                    "\" t=\"inlineStr\"><is><t>" + sheet + " " + n + "</t></is></c><c r=\"C" + n +
                    "\" t=\"s\"><v>2</v></c>" + (r == 2 ? "<c r=\"D2\" t=\"s\"><v>3</v></c>" : "") +
                    (sheet == "Two" && r == 3 ? "<c r=\"XFE3\"><v>1</v></c>" : "") +
                    "</row>";
        }
        parts.Sheets.push_back({sheet, test::SheetXml(data)});
    }
    return parts.Write(dir, name);
}

// The sheets of a package measured on threads of their own give the rows, log and failure of
// the sheets measured one after the other, also when a later sheet's stream is damaged.
TEST(EventRoad, SheetsMeasuredAtOnceGiveWhatOneAfterTheOtherGives) {
    TTempDir dir;
    const std::string good = FourSheets(dir, "four.xlsx", 3000, 3000);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The third sheet's member: its local header, data and central entry.
    const std::string member = "xl/worksheets/sheet3.xml";
    std::size_t header = std::string::npos, central = std::string::npos;
    for (std::size_t at = 0; (at = bytes.find("PK", at)) != std::string::npos; ++at) {
        if (bytes.compare(at + 2, 2, "\x03\x04") == 0 && bytes.compare(at + 30, member.size(), member) == 0) header = at;
        if (bytes.compare(at + 2, 2, "\x01\x02") == 0 && bytes.compare(at + 46, member.size(), member) == 0) central = at;
    }
    ASSERT_NE(header, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    const auto u16 = [&](std::size_t at) { return std::size_t(uint8_t(bytes[at])) | std::size_t(uint8_t(bytes[at + 1])) << 8; };
    const std::size_t data = header + 30 + u16(header + 26) + u16(header + 28);
    const std::size_t size = u16(header + 18) | u16(header + 20) << 16;
    ASSERT_EQ(bytes[header + 8], 8) << "deflated";
    std::string badCrc = bytes;
    for (std::size_t at : {header + 14, central + 16}) badCrc[at] = static_cast<char>(badCrc[at] ^ 0x55);
    std::string badData = bytes;
    for (std::size_t i = 0; i < 64; ++i) badData[data + size / 2 + i] = static_cast<char>(0xFF);
    std::vector<std::string> files{good};
    for (const auto& [name, content] : {std::pair{"crc.xlsx", badCrc}, std::pair{"data.xlsx", badData}})
        std::ofstream(files.emplace_back(dir.Path(name)), std::ios::binary) << content;
    for (const std::string& file : files) {
        for (const std::string sheet : {"ALL", "One", "Four"}) {
            SCOPED_TRACE(file + " " + sheet);
            const std::string model = Records(file, sheet, true, false);
            std::string inTurn, atOnce;
            {
                TRunLog log;
                inTurn = Records(file, sheet, true, true, 0) + log.Text;
            }
            // One thread: the caller measures the sheets it has not started while it waits.
            for (const int threads : {1, 3}) {
                TRunLog log;
                atOnce = Records(file, sheet, true, true, threads) + log.Text;
                EXPECT_EQ(inTurn, atOnce) << threads;
            }
            EXPECT_EQ(atOnce.substr(0, model.size()), model);
            if (file == good) {
                const std::string last = sheet == "One" ? "One 3000" : "Four 3000";
                EXPECT_NE(model.find("Row 3000:3000.25\t" + last + "\tshared\t"), std::string::npos);
                EXPECT_NE(atOnce.find("XFE3"), std::string::npos) << atOnce.substr(model.size());
                EXPECT_NE(atOnce.find(std::string(TXLSCellSpool::ViewFrom + 10, 'L')), std::string::npos);
            } else {
                EXPECT_NE(model.find("raised: Can not read file \"" + file + "\" as Excel file: "), std::string::npos)
                    << model.substr(0, 300);
            }
        }
    }
}

// A spool that can not be written fails the load with its reason, the sheet measured by the
// caller or on a thread of its own, the file failing at its first byte or midway.
TEST(EventRoad, SheetsMeasuredAtOnceFailWithTheirSpool) {
    TTempDir dir;
    // The first sheet's cells stay in memory: only the sheets measured ahead reach a file.
    const std::string file = FourSheets(dir, "spool4.xlsx", 3000, 10);
    struct TCase {
        const char* What;
        int64_t Room;  // -1: no file at all
        const char* Why;
    };
    for (const TCase& c : {TCase{"no file", -1, "none could be made in the temporary folder"},
                           TCase{"full at once", 0, "the disk is full"},
                           TCase{"full midway", 20000, "the disk is full"}}) {
        SCOPED_TRACE(c.What);
        std::atomic<int> opened{0};
        TOpenGuard guard(
            [&]() -> std::unique_ptr<TStream> {
                ++opened;
                if (c.Room < 0) return nullptr;
                auto made = std::make_unique<TFaultyFile>();
                made->Room = c.Room;
                return made;
            },
            4096);
        const std::string inTurn = Records(file, "ALL", true, true, 0);
        EXPECT_EQ(inTurn, "raised: Can not read file \"" + file +
                              "\" as Excel file: Can not keep the cells of the sheet in a temporary file (" + c.Why +
                              ")");
        // One thread: the caller measures the sheets it has not started while it waits.
        for (const int threads : {1, 3}) EXPECT_EQ(Records(file, "ALL", true, true, threads), inTurn) << threads;
        EXPECT_GE(opened.load(), 2);
        EXPECT_EQ(TFaultyFile::Alive, 0);
    }
}

// A workbook let go while its other sheets are still being measured ends their threads.
TEST(EventRoad, SheetsMeasuredAtOnceStopWithTheirWorkbook) {
    TTempDir dir;
    // The first sheet is small: the others are still being measured when it is done.
    const std::string file = FourSheets(dir, "stop.xlsx", 60000, 10);
    const int before = ThreadCount();
    {
        TNativeExcelObject object;
        object.Streamed = true;
        object.MeasureThreads = 3;
        object.FileName = file;
        object.OpenFile();
        object.LoadSheetNames();
        EXPECT_EQ(object.GetSheetRowCount(0), 10);
        EXPECT_GT(ThreadCount(), before);
    }
    EXPECT_EQ(test::SettledThreadCount(before), before);
    {
        // Measured whole after the stop, by threads again.
        TNativeExcelObject object;
        object.Streamed = true;
        object.MeasureThreads = 3;
        object.Open(file);
        EXPECT_EQ(object.TotalRows, 10 + 3 * 60000);
        const TStringList& names = object.FirstRows["Four"];
        ASSERT_EQ(names.Count(), 4u);
        EXPECT_EQ(names[0] + "|" + names[1] + "|" + names[2] + "|" + names[3], "ID|Name||");
    }
    EXPECT_EQ(test::SettledThreadCount(before), before);
}

// A cell whose sink fails while the rows are filled on a thread of their own fails the read
// there, as when they are filled in turn: no cell after it is handed on, and the workbook's next
// sheet reads whole.
TEST(EventRoad, AFailureWhileRowsAreFilledAsideEndsTheReadThere) {
    TTempDir dir;
    const std::string file = FourSheets(dir, "aside.xlsx", 6000, 6000);
    struct TRestore {
        const std::size_t From = TXLSCellScanner::DefaultFillAsideFrom;
        ~TRestore() { TXLSCellScanner::DefaultFillAsideFrom = From; }
    } restore;
    std::string seen[2];
    for (const int aside : {0, 1}) {
        TXLSCellScanner::DefaultFillAsideFrom = aside;
        TXLSBook book;
        ASSERT_TRUE(book.ReadHead(file));
        for (const int32_t sheet : {0, 1}) {
            std::string& out = seen[aside];
            try {
                book.ReadSheetCells(sheet, false, [&](const TXLSCellValue& cell) {
                    if (sheet == 0 && cell.Row == 100 && cell.Col == 1) {
                        // Slow to fail: the scanner has handed every block of the sheet over.
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        throw Exception("cell B101");
                    }
                    out += std::to_string(cell.Row) + "," + std::to_string(cell.Col) + ";";
                });
                out += "read\n";
            } catch (const Exception& e) {
                out += "raised " + e.Message() + "\n";
            }
        }
    }
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_NE(seen[0].find(";100,0;raised cell B101\n0,0;"), std::string::npos);
    EXPECT_NE(seen[0].find(";5999,2;read\n"), std::string::npos);
}

// Every sheet's spool waits for its rows' pass at once: the sheets of a workbook share one
// temporary file, not one each.
TEST(EventRoad, SheetsWaitingForTheirRowsShareOneFile) {
    TTempDir dir;
    const std::string file = FourSheets(dir, "wait.xlsx", 3000, 3000);
    TOpenGuard guard([] { return TXLSCellSpool::OpenTemporary(); }, 1024);
    const int before = test::UnnamedFileCount();
    {
        TNativeExcelObject object;
        object.Streamed = true;
        object.MeasureThreads = 3;
        object.Open(file);
        EXPECT_EQ(object.TotalRows, 4 * 3000);
        EXPECT_EQ(test::UnnamedFileCount(), before + 1);
    }
    EXPECT_EQ(test::UnnamedFileCount(), before);
    EXPECT_EQ(Records(file, "ALL", true, true, 3), Records(file, "ALL", true, false));
}


// The cells of a row asked for in any order, again, or where there is none, are the model's.
TEST(EventRoad, CellsOfARowAskedInAnyOrderAreTheModelsCells) {
    TTempDir dir;
    test::TXlsxParts parts;
    parts.Sheets.push_back({"Gaps", test::SheetXml(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"D1\"><v>4</v></c>"
        "<c r=\"F1\" t=\"inlineStr\"><is><t>f</t></is></c></row>"
        "<row r=\"2\"><c r=\"B2\"><v>22</v></c><c r=\"C2\"><v>23</v></c><c r=\"E2\"><v>25</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><v>41</v></c><c r=\"G4\"><v>47</v></c></row>")});
    const std::string file = parts.Write(dir, "gaps.xlsx");
    TNativeExcelObject streamed, model;
    streamed.Streamed = true;
    for (TNativeExcelObject* object : {&streamed, &model}) {
        object->Open(file);
        object->SetCurrentSheet(0);
    }
    for (std::int32_t row = 1; row <= 4; ++row) {
        for (const std::int32_t column : {4, 1, 4, 6, 5, 2, 2, 7, 3, 1}) {
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
            EXPECT_EQ(streamed.GetFormattedText(row, column), model.GetFormattedText(row, column));
        }
    }
    EXPECT_EQ(streamed.GetFormattedText(1, 6), "f");
    EXPECT_EQ(streamed.GetFormattedText(4, 7), "47");
}

// Four sheets of an .xls workbook of 3000 rows each; with warn, a cell record of the third sheet
// turned into an unknown one (which its read reports); with cut, the stream 10 bytes short (the
// last sheet's read fails).
std::string FourXlsSheets(const TTempDir& dir, const std::string& name, bool warn, bool cut) {
    TXLSBook book;
    book.SetVersion(xvExcel97);
    const char* names[] = {"One", "Two", "Three", "Four"};
    for (int s = 0; s < 4; ++s) {
        TXLSWorksheet* sheet = s == 0 ? book.Items(0) : book.Add();
        sheet->SetName(names[s]);
        sheet->SetAsString(0, 0, "ID");
        sheet->SetAsString(1, 0, "Name");
        for (int r = 1; r < 3000; ++r) {
            sheet->SetAsFloat(0, r, r + 0.25);
            sheet->SetAsString(1, r, std::string(names[s]) + " " + std::to_string(r));
        }
    }
    const std::string file = dir.Path(name);
    book.WriteFile(file);
    if (!warn && !cut) return file;
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    TCompoundFile compound;
    compound.LoadFromImage(image);
    std::vector<std::uint8_t>& stream = compound.Root().Find("Workbook")->Bytes();
    int bofs = 0;
    int warned = warn ? 0 : 2;
    for (std::size_t at = 0; at + 4 <= stream.size() && warned < 2;) {
        const unsigned id = stream[at] | stream[at + 1] << 8;
        if (id == 0x0809) ++bofs;
        // The second and the third sheet's first number or shared string: two sheets that warn,
        // whose warnings keep the sheets' order however they are measured.
        if (bofs == 3 + warned && (id == 0x0203 || id == 0x027E || id == 0x00FD)) {
            stream[at + 1] |= 0x80;
            ++warned;
        }
        at += 4 + (stream[at + 2] | stream[at + 3] << 8);
    }
    EXPECT_EQ(warned, 2);
    if (cut) stream.resize(stream.size() - 10);
    const std::vector<std::uint8_t> bytes = compound.SaveToMemory();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

// The sheets of an .xls workbook measured on threads of their own give the rows, log and failure
// of the sheets measured one after the other.
TEST(EventRoad, SheetsOfAnXlsMeasuredAtOnceGiveWhatOneAfterTheOtherGives) {
    TTempDir dir;
    for (const std::string& file : {FourXlsSheets(dir, "four.xls", false, false),
                                    FourXlsSheets(dir, "warn.xls", true, false),
                                    FourXlsSheets(dir, "cut.xls", true, true)}) {
        for (const std::string sheet : {"ALL", "One", "Three"}) {
            SCOPED_TRACE(file + " " + sheet);
            std::string inTurn, atOnce;
            {
                TRunLog log;
                inTurn = Records(file, sheet, true, true, 0) + log.Text;
            }
            for (const int threads : {1, 3}) {
                TRunLog log;
                atOnce = Records(file, sheet, true, true, threads) + log.Text;
                EXPECT_TRUE(inTurn == atOnce)
                    << threads << "\n" << inTurn.substr(inTurn.size() - std::min<std::size_t>(inTurn.size(), 400))
                    << "\n----\n"
                    << atOnce.substr(atOnce.size() - std::min<std::size_t>(atOnce.size(), 400));
            }
            if (file.ends_with("cut.xls")) {
                EXPECT_NE(atOnce.find("raised: Can not read file \"" + file + "\" as Excel file: "), std::string::npos);
            } else {
                EXPECT_EQ(atOnce.find("raised"), std::string::npos);
                if (sheet != "One") {
                    EXPECT_NE(atOnce.find("Three 2999\t"), std::string::npos);
                }
            }
            if (file.ends_with("warn.xls") && sheet != "One") {
                EXPECT_NE(atOnce.find("unknown record id"), std::string::npos) << atOnce.substr(atOnce.size() - 400);
            }
        }
    }
}

}  // namespace
}  // namespace qm
