// A new .xls workbook written as a stream: the cells the model road writes, also at the sizes
// that need CONTINUE records in the shared strings and DIFAT sectors in the compound file, read
// by xlrd and by our own reader; every failure keeps the old file and leaves nothing beside it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>

#include "excel/book/XLSBook.h"
#include "excel/component/UXlsStreamBook.h"
#include "excel/xlsx/XLSReadXLSX.h"
#include "tests/excel/component/ExcelDestFixture.h"
#include "tests/excel/model/ModelTestUtil.h"

namespace qm {
namespace {

using test::SheetCells;
using test::TDestColumn;
using test::TDestRun;
using test::WriteRows;

std::vector<std::string> FilesIn(const TTempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path(""))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Every sheet and cell as our own reader finds them, cell by cell.
std::string OurCells(const std::string& path) {
    TXLSBook book;
    EXPECT_TRUE(book.ReadHead(path));
    std::string out;
    char number[40];
    for (int32_t i = 0; i < book.Count(); ++i) {
        out += "[" + book.Items(i)->GetName() + "]\n";
        book.ReadSheetCells(i, false, [&](const TXLSCellValue& cell) {
            out += std::to_string(cell.Row) + "," + std::to_string(cell.Col) + "=";
            if (cell.Type == xctFloat) {
                std::snprintf(number, sizeof number, "n:%.17g\n", cell.Number);
                out += number;
            } else {
                out += "t" + std::to_string(cell.Type) + ":" + std::string(cell.Text) + "\n";
            }
        });
    }
    return out;
}

const std::vector<TDestColumn> kColumns{{"ID", ftInteger}, {"AMOUNT", ftFloat}, {"BORN", ftDate},
                                        {"CODE", ftString}, {"NOTE", ftMemo}};

// The streamed workbook and the model's of the same rows, and which road each run takes.
TEST(XlsStreamWrite, StreamedAndModelWorkbooksHoldTheSameCells) {
    TTempDir dir;
    const std::string wide = "\xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87";
    const std::vector<std::vector<std::string>> rows{
        {"1", "12.5", "2021-03-04", "007", "_x0041_"},
        {"2", "", "", "", std::string(40000, 'x')},
        {"3", "n/a", "1999-12-31", "-5", ""},
        {"-4", "1e3", "", "12.5", wide},
        {"5", "0.1", "", " a&<b> ", "x\x01y"},
        {"6", "1e300", "", "007", "a\r\nb"},
        {"9007199254740993", "-0.000123456789", "", wide, "007"}};
    WriteRows({dir.Path("stream.xls"), "Data", "Replace", 3}, kColumns, rows);
    WriteRows({dir.Path("model.xls"), "Data", "Replace", 3, [](TDirectExcelWriter& w) { w.StreamNewXls = false; }},
              kColumns, rows);
    const std::string cells = SheetCells(dir.Path("stream.xls"));
    EXPECT_EQ(cells, SheetCells(dir.Path("model.xls")));
    EXPECT_EQ(cells.substr(0, cells.find('\n')), "[Data_2]");
    EXPECT_EQ(OurCells(dir.Path("stream.xls")), OurCells(dir.Path("model.xls")));
    // The text cut to the format's 32,767 characters.
    EXPECT_NE(OurCells(dir.Path("stream.xls")).find(":" + std::string(32767, 'x') + "\n"), std::string::npos);

    // A column without a name keeps its header cell, an empty text, on both roads.
    const std::vector<TDestColumn> unnamed{{"ID", ftInteger}, {"", ftString}, {"NAME", ftString}};
    WriteRows({dir.Path("unnamed_stream.xls"), "Data"}, unnamed, {{"1", "x", "y"}});
    WriteRows({dir.Path("unnamed_model.xls"), "Data", "Replace", 0,
               [](TDirectExcelWriter& w) { w.StreamNewXls = false; }},
              unnamed, {{"1", "x", "y"}});
    EXPECT_EQ(SheetCells(dir.Path("unnamed_stream.xls")), SheetCells(dir.Path("unnamed_model.xls")));
    EXPECT_EQ(OurCells(dir.Path("unnamed_stream.xls")), OurCells(dir.Path("unnamed_model.xls")));
    std::filesystem::remove(dir.Path("unnamed_stream.xls"));
    std::filesystem::remove(dir.Path("unnamed_model.xls"));

    // Only a new workbook is streamed: an existing one is updated through the model, unless
    // the run replaces the file.
    for (const auto& [file, replace, streams] : std::vector<std::tuple<std::string, bool, bool>>{
             {dir.Path("new.xls"), false, true}, {dir.Path("model.xls"), false, false}, {dir.Path("model.xls"), true, true}}) {
        TDirectExcelWriter writer;
        writer.SetFileName(file);
        writer.SetSheetName("Data");
        writer.SetFieldNames(TStringList{"N"});
        writer.ReplaceFile = replace;
        writer.BeforeWork();
        EXPECT_EQ(writer.IsStreamed(), streams) << file;
        writer.AbortWork();
        writer.AfterWork();
    }
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"model.xls", "stream.xls"}));
}

// Full sheets of 65,536 rows split as the model splits them; the workbook stream is past the
// 109 allocation sectors the header lists (DIFAT sectors), and the shared strings run over many
// CONTINUE records, one text of wide characters across several.
TEST(XlsStreamWrite, ALargeWorkbookReadsInEveryReader) {
    TTempDir dir;
    std::vector<std::vector<std::string>> rows;
    const std::string wide = "\xE4\xB8\xAD" + std::string(9000, 'y') + "\xE2\x82\xAC";
    for (int i = 0; i < 140000; ++i) {
        rows.push_back({std::to_string(i), std::to_string(i) + ".123456789", "",
                        i % 3 ? "repeat" : "text " + std::to_string(i * 7919), i == 70000 ? wide : ""});
    }
    WriteRows({dir.Path("big.xls"), "Big"}, kColumns, rows);
    WriteRows({dir.Path("model.xls"), "Big", "Replace", 0, [](TDirectExcelWriter& w) { w.StreamNewXls = false; }},
              kColumns, rows);
    const std::string bytes = TTempDir::Read(dir.Path("big.xls"));
    ASSERT_GT(bytes.size(), 109u * 128 * 512);
    // The header counts DIFAT sectors.
    EXPECT_GT(static_cast<unsigned char>(bytes[72]), 0);
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "for s in b.sheets():\n"
        "  print(s.name, s.nrows, s.ncols, repr(s.row_values(s.nrows - 1)))\n"
        "s = b.sheet_by_name('Big_2')\n"
        "print(len(s.cell_value(70000 - 65535 + 1, 4)), s.cell_value(1, 1))\n";
    const std::string expected = test::Python(script, dir.Path("model.xls"));
    EXPECT_EQ(test::Python(script, dir.Path("big.xls")), expected);
    EXPECT_EQ(expected,
              "Big_2 65536 5 [131069.0, 131069.123456789, '', 'repeat', '']\n"
              "Big_3 8931 5 [139999.0, 139999.123456789, '', 'repeat', '']\n"
              "Big 65536 5 [65534.0, 65534.123456789, '', 'repeat', '']\n"
              "9002 65535.123456789\n");
    EXPECT_EQ(OurCells(dir.Path("big.xls")), OurCells(dir.Path("model.xls")));
}

// A full disk while the cells are spooled or while the workbook is written, and a written file
// that does not read back: the run fails, the old file stays byte for byte, and neither a
// temporary file nor a backup is left.
TEST(XlsStreamWrite, AFailedRunKeepsTheOldFile) {
    TTempDir dir;
    const std::string out = dir.Path("out.xls");
    WriteRows({out, "Old"}, kColumns, {{"1", "2", "", "old", ""}});
    const std::string old = TTempDir::Read(out);
    std::vector<std::vector<std::string>> small, large;
    for (int i = 0; i < 2000; ++i) small.push_back({std::to_string(i), "", "", "text " + std::to_string(i), ""});
    for (int i = 0; i < 40000; ++i) large.push_back({std::to_string(i), "0.5", "", "text " + std::to_string(i), "x"});
    const auto replace = [](TDirectExcelWriter& w) {
        w.ReplaceFile = true;
        w.Backup(true);
    };
    struct TCase {
        const char* what;
        rlim_t limit;  // bytes a file may grow to; 0: no limit
        const std::vector<std::vector<std::string>>& rows;
        void (*damage)(const std::string& temp);
    };
    for (const TCase& c : std::vector<TCase>{
             {"the spool fills the disk", 1 << 19, large, nullptr},
             {"the workbook fills the disk", 40000, small, nullptr},
             {"the workbook does not read back", 0, small,
              [](const std::string& temp) { std::filesystem::resize_file(temp, std::filesystem::file_size(temp) / 2); }}}) {
        SCOPED_TRACE(c.what);
        std::string error;
        TXLSBiffStreamBook::OnWritten = c.damage;
        struct rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (c.limit > 0) {
            struct rlimit small_limit = saved;
            small_limit.rlim_cur = c.limit;
            ::setrlimit(RLIMIT_FSIZE, &small_limit);
        }
        error = test::What([&] { WriteRows({out, "New", "Replace", 0, replace}, kColumns, c.rows); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        TXLSBiffStreamBook::OnWritten = nullptr;
        EXPECT_NE(error, "");
        EXPECT_EQ(TTempDir::Read(out), old);
        EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"out.xls"}));
    }
    // A new file that fails leaves no file at all.
    TXLSBiffStreamBook::OnWritten = [](const std::string& temp) { std::filesystem::resize_file(temp, 1000); };
    EXPECT_NE(test::What([&] { WriteRows({dir.Path("new.xls"), "New"}, kColumns, small); }), "");
    TXLSBiffStreamBook::OnWritten = nullptr;
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"out.xls"}));
}

}  // namespace
}  // namespace qm
