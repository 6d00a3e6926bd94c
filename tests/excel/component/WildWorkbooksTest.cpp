// Workbooks in forms that spreadsheet programs and generators write (tests/fixtures/wild, made by
// make_wild.py): each loads into SQLite through a session as openpyxl or xlrd, readers we did not
// write, find it, the workbook model reads the same cells, and an Append keeps what the file was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../formats/RunQuillmoor.h"
#include "excel/book/XLSBook.h"
#include "foundation/UFormatSettings.h"
#include "tests/excel/component/XlsxFixture.h"
#include "tests/formats/UnloadTestUtil.h"

namespace qm {
namespace {

const std::string kFolder = std::string(QM_FIXTURES_DIR) + "/wild";

struct TWild {
    std::string Name;
    std::string Skipped;  // a cell that does not load (a damaged one), for check_wild.py
};

const TWild kWorkbooks[] = {{"prefixed.xlsx", ""}, {"macro.xlsm", ""}, {"template.xltx", ""},
                            {"rich.xlsx", ""},     {"crlf.xlsx", ""},  {"cut.xls", "B3"}};

class WildWorkbooks : public test::UnloadTest {
protected:
    // Loads the sheet "Data" of the workbook into a new table T (columns A, B) of the test's
    // database; the run log.
    std::string Load(const std::string& workbook) {
        Exec("DROP TABLE IF EXISTS T");
        Exec("CREATE TABLE T (A VARCHAR(200), B VARCHAR(200))");
        const std::string session = dir.Write(
            "load.xlf",
            "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                workbook +
                "\r\nSheet=Data\r\nHeader=0\r\nDestTable=T\r\nLoadType=0\r\n[TargetDB]\r\n"
                "DBType=Sqlite\r\nDatabase=" +
                dir.Path("source.db") + "\r\n");
        EXPECT_TRUE(Run(session));
        return Read(dir.Path("run.log"));
    }
    // check_wild.py's differences between the table and what the independent reader finds.
    std::string Differences(const std::string& workbook, const std::string& skipped) {
        return test::Run("/usr/bin/python3 '" + kFolder + "/check_wild.py' '" + workbook + "' '" +
                         dir.Path("source.db") + "' T " + skipped);
    }
    // The table's rows as the model road reads the sheet.
    static std::string ModelRows(TXLSBook& book) {
        TXLSWorksheet& sheet = *book.Items(0);
        sheet.CalcDimensions();
        std::string rows;
        for (int32_t r = 0; r <= sheet.LastRow(); ++r)
            rows += sheet.AsFmtString(0, r) + "|" + sheet.AsFmtString(1, r) + "\n";
        return rows;
    }
    // Appends the row ("appended", 99) to the sheet "Data" of the workbook.
    void Append(const std::string& workbook) {
        Exec("DROP TABLE IF EXISTS NEWROWS");
        Exec("CREATE TABLE NEWROWS (A VARCHAR(20), B INTEGER)");
        Exec("INSERT INTO NEWROWS VALUES ('appended', 99)");
        std::vector<std::string> lines = UnloadSection("TableToSelectFile", "Excel");
        lines.insert(lines.end(),
                     {"SourceTable=NEWROWS", "SheetName=Data", "SaveType=Append", "DestFile=" + workbook});
        EXPECT_TRUE(Run(WriteSession("append.uld", lines)));
    }
};

TEST_F(WildWorkbooks, EachLoadsAsAReaderWeDidNotWriteFindsIt) {
    for (const TWild& wild : kWorkbooks) {
        SCOPED_TRACE(wild.Name);
        const std::string file = kFolder + "/" + wild.Name;
        const std::string log = Load(file);
        EXPECT_EQ(Differences(file, wild.Skipped), "");
        // The model road (the preview, an update) reads the same cells.
        TXLSBook book(TFormatSettings::Default());
        book.GetErrors().SaveToList = true;
        book.ReadFile(file);
        EXPECT_EQ(ModelRows(book),
                  SqliteRows(dir.Path("source.db"), "select A, B from T order by rowid"));
        // Warnings of records and parts (the fonts of text runs added to the styles aside).
        std::vector<std::string> warnings;
        for (const auto& m : book.GetErrors().Messages())
            if (!m.Text.starts_with("W6106")) warnings.push_back(m.Text);
        if (wild.Skipped.empty()) {
            EXPECT_EQ(warnings, std::vector<std::string>{});
            continue;
        }
        // The damaged cell is left out with one warning naming it, on both roads; xlrd makes a
        // piece of text of it.
        const std::string warning =
            "W6109: Record skipped: cell B3 of sheet \"Data\", record 0204 of 13 bytes: Record data is too "
            "short";
        EXPECT_EQ(warnings, std::vector<std::string>{warning});
        EXPECT_EQ(log.find(warning), log.rfind(warning)) << log;
        EXPECT_NE(log.find(warning), std::string::npos) << log;
        EXPECT_EQ(test::Run("/usr/bin/python3 '" + kFolder + "/check_wild.py' '" + file + "' --cell B3"),
                  "'cutX'\n");
    }
}

// The texts of the classes that were refused or cut, as the load gives them.
TEST_F(WildWorkbooks, TextsKeepEveryPieceAndReadLineEndsAsXmlDoes) {
    Load(kFolder + "/prefixed.xlsx");
    EXPECT_EQ(SqliteRows(dir.Path("source.db"), "select A, B from T order by rowid"),
              "NAME|VALUE\nprefixed|2.50\ninline|7\n");
    Load(kFolder + "/rich.xlsx");
    EXPECT_EQ(SqliteRows(dir.Path("source.db"), "select A, B from T order by rowid"),
              "NAME|VALUE\nARREST BOOKINGS for 01/30/17|Total bold end\nonly plain|lead italic plain\n");
    Load(kFolder + "/crlf.xlsx");
    EXPECT_EQ(SqliteRows(dir.Path("source.db"), "select A, B from T order by rowid"),
              "NAME|VALUE\nfirst\nsecond\nthird|escape\r\nthen\nlone\ncr|in\ncdata\n\nkept\r\nas "
              "written|run\ntwo\n");
}

// An Append writes the workbook anew: its kind (a macro workbook, a template) and its macro
// project stay as they were, the damaged cell of an .xls stays out, and the independent readers
// find the old rows and the new one.
TEST_F(WildWorkbooks, AnAppendKeepsTheKindAndTheMacroProject) {
    const std::string members =
        "import sys, zipfile, re\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "t = z.read('[Content_Types].xml').decode()\n"
        "print(sorted(re.findall(r'<Override [^>]*(?:workbook|vbaProject)[^>]*>', t)))\n"
        "print(z.read('xl/vbaProject.bin') if 'xl/vbaProject.bin' in z.namelist() else None)\n";
    for (const std::string name : {"macro.xlsm", "template.xltx", "prefixed.xlsx", "cut.xls"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.Path(name);
        std::filesystem::copy_file(kFolder + "/" + name, file,
                                   std::filesystem::copy_options::overwrite_existing);
        const bool xls = name.ends_with(".xls");
        std::string before;
        if (!xls) before = test::Run("/usr/bin/python3 -c \"" + members + "\" '" + file + "'");
        Append(file);
        const std::string rows = test::Run(
            "/usr/bin/python3 -c \"import sys\n"
            "if sys.argv[1].endswith('.xls'):\n"
            "  import xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('Data')\n"
            "  rows = [s.row_values(r) for r in range(s.nrows)]\n"
            "else:\n"
            "  import openpyxl; b = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
            "  rows = [[c.value for c in r] for r in b['Data'].iter_rows()]; b.close()\n"
            "print(rows[:3], rows[-1], len(rows))\" '" +
            file + "'");
        if (name == "prefixed.xlsx") {
            EXPECT_EQ(rows, "[['NAME', 'VALUE'], ['prefixed', 2.5], ['inline', 7]] ['appended', 99] 4\n");
        } else if (xls) {
            EXPECT_EQ(rows, "[['NAME', 'VALUE'], ['row 1', 1.5], ['row 2', '']] ['appended', 99.0] 301\n");
        } else {
            EXPECT_EQ(rows, "[['NAME', 'VALUE'], ['" +
                                std::string(name == "macro.xlsm" ? "macro sheet" : "template") +
                                "', 42], ['appended', 99]] ['appended', 99] 3\n");
        }
        if (xls) continue;
        const std::string after = test::Run("/usr/bin/python3 -c \"" + members + "\" '" + file + "'");
        const std::string workbookType =
            name == "macro.xlsm" ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
            : name == "template.xltx"
                ? "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"
                : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
        EXPECT_NE(after.find("ContentType=\"" + workbookType + "\" PartName=\"/xl/workbook.xml\""),
                  std::string::npos)
            << after;
        // The project's bytes as they were, under its own content type.
        EXPECT_EQ(after.substr(after.find('\n')), before.substr(before.find('\n')));
        EXPECT_EQ(after.find("application/vnd.ms-office.vbaProject") != std::string::npos,
                  name == "macro.xlsm")
            << after;
    }
}

}  // namespace
}  // namespace qm
