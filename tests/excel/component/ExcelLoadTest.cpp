/*
 * Writes small Excel workbooks, loads them into the SQLite table T through session files, and
 * compares the table, the record count, the log and the number of workbook reads with what the
 * cells say. Some tests run the program through RunQuillmoor and judge its exit code, log file and
 * database. The others drive the session objects directly, so that the running total
 * TNativeExcelObject::ReadCount can be taken before and after a run. The fixtures are first read
 * back by Python libraries where a test has to know that the file itself holds the intended cells.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "../../formats/RunQuillmoor.h"
#include "ExcelSourceFixture.h"
#include "app/UConvertSessionCmdHandler.h"
#include "excel/component/UAdaptiveExcelReader.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/URunHolder.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UFileSourceOptions.h"
#include "excel/component/UNativeExcelObject.h"
#include "excel/book/XLSBook.h"
#include "tests/formats/ui/LoadPageKit.h"
#include "foundation/UFormatSettings.h"

namespace qm {
namespace {

// A header and five rows: integers, decimals, dates with the built-in date format, a text with
// an escaped carriage return, one empty cell.
const char* const kHeader = "ID|AMOUNT|SOLD|NOTE";
// Index i is the record with ID i + 1, in kNotes as well. XlsxFixture prints these with
// std::to_string, which gives six decimals, so a value with more would be written rounded; the
// Python check prints with %g, which keeps six significant digits, just enough for 3.14159.
const double kAmounts[] = {12.5, 0.1, -7.25, 1000, 3.14159};
const char* const kNotes[] = {"Line\rTwo", "plain", "", "x & y", "last"};

// Builds the workbook from XML text, so the escapes and the style index in the file are exactly
// those spelled out here. The parts helper packs it as sales.xlsx in the given directory, and the
// path is returned.
std::string XlsxFixture(const TTempDir& dir) {
    test::TXlsxParts parts;
    // Two cell formats: index 0 is plain, index 1 carries number format 14, a date. The SOLD cells
    // pick the second with s="1"; without it their serial numbers would read as plain numbers.
    parts.Styles =
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
    std::string data = test::SheetData({{"ID", "AMOUNT", "SOLD", "NOTE"}});
    for (int i = 0; i < 5; ++i) {
        const std::string r = std::to_string(i + 2);
        // Cuts the zeros std::to_string adds: 12.5 comes as "12.500000" and ends as "12.5". The
        // decimal point stops the cut, so 1000 goes from "1000.000000" to "1000." and then, with
        // the point dropped, to "1000", keeping its own zeros.
        std::string amount = std::to_string(kAmounts[i]);
        amount.erase(amount.find_last_not_of('0') + 1);
        if (amount.back() == '.') amount.pop_back();
        std::string note = kNotes[i];
        // One replacement is enough, since no note has more than one of either character. A bare &
        // would break the XML, and a raw carriage return would be turned into a line feed by an
        // XML parser, hence the _x000D_ form.
        if (const auto at = note.find('&'); at != std::string::npos) note.replace(at, 1, "&amp;");
        if (const auto at = note.find('\r'); at != std::string::npos) note.replace(at, 1, "_x000D_");
        // Serial 45292 is 1 January 2024 and each row adds 31 days: 45323 is 1 February, 45354 is
        // 3 March because that February has 29 days. An empty note writes no D cell at all, rather
        // than a cell with empty text.
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(i + 1) + "</v></c><c r=\"B" + r +
                "\"><v>" + amount + "</v></c><c r=\"C" + r + "\" s=\"1\"><v>" + std::to_string(45292 + i * 31) +
                "</v></c>" + (note.empty() ? "" : "<c r=\"D" + r + "\" t=\"inlineStr\"><is><t>" + note + "</t></is></c>") +
                "</row>";
    }
    parts.Sheets = {{"Data", test::SheetXml(data)}};
    return parts.Write(dir, "sales.xlsx");
}

// The same cells written by our own BIFF8 writer.
std::string XlsFixture(const TTempDir& dir) {
    TXLSBook book;
    book.SetVersion(xvExcel97);
    TXLSWorksheet& sheet = *book.Items(0);
    sheet.SetName("Data");
    const char* header[] = {"ID", "AMOUNT", "SOLD", "NOTE"};
    // The cell calls take the column first and the row second, both from zero, so the header is
    // row 0 and the records are rows 1 to 5.
    for (int c = 0; c < 4; ++c) sheet.SetAsString(c, 0, header[c]);
    TXssDataStyleSheet& styles = book.Model().StyleSheet();
    auto date = std::make_unique<TXssXF>();
    // Starts from the default format and changes the number format alone, to the same built-in 14
    // that the xlsx fixture uses.
    date->Assign(*styles.XFs.GetDefaultXF());
    date->SetNumFmt(styles.NumFmts.GetItems(14));
    // The style sheet takes over the format here and date is empty afterwards, so the pointer used
    // in the loop is fetched back from the collection by the index AddXF returns.
    TXssXF* dateXF = styles.XFs.GetItems(styles.XFs.AddXF(std::move(date)));
    for (int i = 0; i < 5; ++i) {
        sheet.SetAsFloat(0, i + 1, i + 1);
        sheet.SetAsFloat(1, i + 1, kAmounts[i]);
        sheet.SetAsFloat(2, i + 1, 45292 + i * 31);
        // Format and ApplyFormat work on the cell last selected, so the selection has to come
        // before them in each row.
        sheet.Cell.Select(2, i + 1);
        sheet.Cell.Format = dateXF;
        sheet.Cell.ApplyFormat();
        // Tests the first character: the empty note leaves its cell unwritten, as in the xlsx
        // fixture.
        if (*kNotes[i]) sheet.SetAsString(3, i + 1, kNotes[i]);
    }
    const std::string path = dir.Path("sales.xls");
    book.WriteFile(path);
    return path;
}

// What a reader we did not write sees: "row,col=value", dates as (y, m, d).
std::string Independent(const std::string& path) {
    // The script is written to a directory of its own, which lives until the function returns and
    // so outlasts the run. It picks xlrd for .xls and openpyxl for the rest. openpyxl counts rows
    // and columns from 1, so 1 is taken off to match xlrd. %g prints xlrd's 1.0 and openpyxl's 1
    // alike as 1, which lets one expected text serve both formats.
    TTempDir scripts;
    const bool xls = path.ends_with(".xls");
    const std::string script = scripts.Write(
        "read.py", std::string("def Show(v): return ('%g' % v) if isinstance(v, (int, float)) else repr(v)\n") +
                       (xls ? "import sys, xlrd\n"
                         "b = xlrd.open_workbook(sys.argv[1])\n"
                         "s = b.sheet_by_index(0)\n"
                         "for r in range(s.nrows):\n"
                         "  for c in range(s.ncols):\n"
                         "    x = s.cell(r, c)\n"
                         "    if x.ctype == 0: continue\n"
                         "    v = xlrd.xldate_as_tuple(x.value, b.datemode)[:3] if x.ctype == 3 else x.value\n"
                         "    print('%s %d,%d=%s' % (s.name, r, c, Show(v)))\n"
                       : "import sys, openpyxl\n"
                         "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                         "for row in s.iter_rows():\n"
                         "  for x in row:\n"
                         "    if x.value is None: continue\n"
                         "    v = x.value.timetuple()[:3] if x.is_date else x.value\n"
                         "    print('%s %d,%d=%s' % (s.title, x.row - 1, x.column - 1, Show(v)))\n"));
    return test::Run("/usr/bin/python3 '" + script + "' '" + path + "'");
}

// Each file passes three stages: the Python reader confirms its cells, TXLSBook supplies the
// expected display text, and a run loads it into a fresh database whose rows must equal that text.
TEST(ExcelLoad, SessionsLoadXlsxAndXlsWorkbooksIntoATable) {
    TTempDir dir;
    const std::string files[] = {XlsxFixture(dir), XlsFixture(dir)};
    const std::string seen =
        "Data 0,0='ID'\nData 0,1='AMOUNT'\nData 0,2='SOLD'\nData 0,3='NOTE'\n"
        "Data 1,0=1\nData 1,1=12.5\nData 1,2=(2024, 1, 1)\nData 1,3='Line\\rTwo'\n"
        "Data 2,0=2\nData 2,1=0.1\nData 2,2=(2024, 2, 1)\nData 2,3='plain'\n"
        "Data 3,0=3\nData 3,1=-7.25\nData 3,2=(2024, 3, 3)\n"
        "Data 4,0=4\nData 4,1=1000\nData 4,2=(2024, 4, 3)\nData 4,3='x & y'\n"
        "Data 5,0=5\nData 5,1=3.14159\nData 5,2=(2024, 5, 4)\nData 5,3='last'\n";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // openpyxl leaves the escape of an inline string as it stands.
        std::string expected = seen;
        // Python's repr shows the carriage return as a backslash and an r, so the piece replaced
        // is nine characters long: four, two and three.
        if (file.ends_with(".xlsx")) expected.replace(expected.find("Line\\rTwo"), 9, "Line_x000D_Two");
        EXPECT_EQ(Independent(file), expected);

        // The dates as the program shows them: the environment's format settings, as the
        // program's own start-up takes them.
        TXLSBook book(TFormatSettings::FromLocale());
        book.ReadFile(file);
        // Amounts and dates are taken as formatted text, since the look of a date depends on the
        // locale and cannot be a fixed string here. Fields are joined with | as SqliteRows gives
        // them. Notes come from kNotes, so the first must arrive with a real carriage return, and
        // record 3 must end in an empty field.
        std::string rows;
        for (int r = 1; r <= 5; ++r)
            rows += std::to_string(r) + "|" + book.Items(0)->AsFmtString(1, r) + "|" + book.Items(0)->AsFmtString(2, r) +
                    "|" + kNotes[r - 1] + "\n";

        // Both files use the same database path; the old file is deleted so that the second create
        // table does not meet the first table, nor the first file's rows.
        const std::string database = dir.Path("t.db");
        std::remove(database.c_str());
        SqliteRows(database, "create table T (ID integer, AMOUNT numeric, SOLD varchar(20), NOTE varchar(40));");
        const std::string session = dir.Write(
            "sales.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                             file + "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n"
                             "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + database + "\r\n");
        const std::string log = dir.Path("run.log");
        // With the old log gone, the record total searched for below can come from this run alone.
        std::remove(log.c_str());
        EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 0) << TTempDir::Read(log);
        EXPECT_EQ(SqliteRows(database, "select ID, AMOUNT, SOLD, NOTE from T order by ID"), rows)
            << TTempDir::Read(log);
        const std::string text = TTempDir::Read(log);
        EXPECT_NE(text.find("Total Convert Records: 5"), std::string::npos) << text;
    }
}

// Opening a workbook more than once in a run would still load the right rows, so the reads are
// counted directly.
TEST(ExcelLoad, ARunReadsTheWorkbookOnce) {
    TTempDir dir;
    const std::string file = XlsxFixture(dir);
    test::TSqliteTarget target("create table T (ID integer, AMOUNT numeric, SOLD varchar(20), NOTE varchar(40));");
    const auto app = TConvertApp::Create<test::TProductTestApp>();
    const std::string session =
        dir.Write("sales.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                               "SourceFile=" + file + "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n");
    TConvertSessionCmdHandler handler(*app->SessionObjectFactory);
    // The counter is never reset here and may already hold reads from other tests, so the
    // difference is what counts. Checking success and the five records as well shows that the
    // single read really fed a load.
    const std::int64_t reads = TNativeExcelObject::ReadCount();
    handler.Run(session, dir.Path("run.log"));
    EXPECT_TRUE(handler.Succeeded) << TTempDir::Read(dir.Path("run.log"));
    EXPECT_EQ(handler.TotalRecords, 5);
    EXPECT_EQ(TNativeExcelObject::ReadCount() - reads, 1);
}

// A run started from the wizard takes the workbook the Excel page read (its holder, handed to
// the item's model) while the file is as the page read it; a file changed since, also within a
// time stamp's tick, is read again, and its rows as they are now are loaded.
TEST(ExcelLoad, ARunFromTheWizardTakesThePagesReadOfAnUnchangedFile) {
    // Sets the file's last write time the given number of seconds into the past.
    const auto age = [](const std::string& file, int seconds) {
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::seconds(seconds));
    };
    // Reads is the number of workbook reads expected during the run itself, Rows the number of
    // records it must load. The rewritten workbook has one record against five, so rows kept from
    // the old read would show up in the total.
    const struct {
        const char* What;
        bool Rewrite;
        bool AgeRewrite;
        std::int64_t Reads;
        std::int64_t Rows;
    } cases[] = {
        {"unchanged", false, false, 0, 5},
        {"rewritten", true, true, 1, 1},
        {"rewritten within a tick", true, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        const std::string file = XlsxFixture(dir);
        // The first version is dated 60 seconds back. In the second case the rewrite is dated 30
        // seconds back; in the third it keeps the time at which it was written.
        age(file, 60);
        test::TSqliteTarget target("create table T (ID integer, AMOUNT numeric, SOLD varchar(20), NOTE varchar(40));");
        const auto app = TConvertApp::Create<test::TProductTestApp>();
        const std::string sessionFile =
            dir.Write("sales.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                                   "SourceFile=" + file + "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n");
        TConvertSessionObjectFactory& factory = *app->SessionObjectFactory;
        const std::unique_ptr<TTaskSession> loaded = factory.LoadSession(sessionFile);
        // loaded keeps ownership; session is a view of it. The cast to a reference throws if the
        // factory built another kind of session, which fails the test at once.
        auto& session = dynamic_cast<TConvertSession&>(*loaded);
        // What the page does: a holder of its own, the file's stamp noted, the workbook read into it.
        auto page = std::make_shared<TRunHolder>(TRunHolder::TCurrent::No);
        // The stamp is noted before the read. Taken afterwards, it could belong to a newer file
        // than the contents held, and stale rows would pass as current.
        page->NoteStamp(file);
        TAdaptiveExcelReader pageReader;
        // The holder must be in place before OpenWorkbook, so that the workbook read lands in the
        // one handed to the session below.
        pageReader.Holder = page;
        pageReader.OpenWorkbook(file);
        dynamic_cast<TFileSourceOptions&>(*session.SourceSetOptions->ItemSourceOptions).Sources = page;
        if (c.Rewrite) {
            // Overwrites the same path after the page's read, with a header and one record whose
            // ID is 9.
            test::TXlsxParts parts;
            parts.Sheets = {{"Data", test::SheetXml(test::SheetData({{"ID", "AMOUNT", "SOLD", "NOTE"}, {"9", "1", "", "new"}}))}};
            parts.Write(dir, "sales.xlsx");
            if (c.AgeRewrite) age(file, 30);
        }
        const std::unique_ptr<TOutputer> outputer = factory.NewOutputer(sessionFile, dir.Path("run.log"));
        const std::unique_ptr<TSessionExecutor> executor = factory.NewExecutor(sessionFile);
        // A global that the run works with. It is set from this session beforehand and cleared
        // after Execute, so that nothing later finds the options of a session that ends with this
        // pass.
        CurrentConvertTypeOptions = session.ConvertTypeOptions;
        // The executor receives plain pointers. The session and the outputer are declared before
        // it and are therefore destroyed after it.
        executor->SetSession(&session);
        executor->SetOutputer(outputer.get());
        // Taken after the page's own read, which therefore does not count: the unchanged file must
        // give 0, a rewritten one 1.
        const std::int64_t reads = TNativeExcelObject::ReadCount();
        EXPECT_TRUE(executor->Execute());
        CurrentConvertTypeOptions = nullptr;
        const auto& run = dynamic_cast<const TConvertSessionExecutor&>(*executor);
        EXPECT_TRUE(run.AllSucceeded()) << TTempDir::Read(dir.Path("run.log"));
        EXPECT_EQ(TNativeExcelObject::ReadCount() - reads, c.Reads);
        EXPECT_EQ(run.TotalRecords, c.Rows);
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The exit code of a run that loads the sheet (with its header) into the table T of the database.
int LoadIntoT(const TTempDir& dir, const std::string& file, const std::string& sheet, const std::string& database,
              const std::string& log) {
    // The database and its table T have to exist before the call. The sheet name goes into the
    // session as given; the next test passes ALL to load the sheets together.
    const std::string session = dir.Write(
        "load.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + file +
                        "\r\nSheet=" + sheet + "\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n[TargetDB]\r\n"
                        "DBType=Sqlite\r\nDatabase=" + database + "\r\n");
    return RunQuillmoor({"session=" + session, "logfile=" + log});
}

// Thin lacks the second column of Wide, the first sheet. The well-formed sheet after it does not
// rescue the run: the exit code must be 1. Which rows reach the table is left unchecked.
TEST(ExcelLoad, ANarrowSheetFailsTheRunOfAllSheets) {
    TTempDir dir;
    const std::string file = test::Workbook(dir, "parts.xlsx",
                                            {{"Wide", {{"ID", "NAME"}, {"1", "a"}}},
                                             {"Thin", {{"ID"}, {"2"}}},
                                             {"Last", {{"ID", "NAME"}, {"3", "c"}}}});
    const std::string database = dir.Path("t.db");
    SqliteRows(database, "create table T (ID integer, NAME varchar(10));");
    const std::string log = dir.Path("run.log");
    EXPECT_EQ(LoadIntoT(dir, file, "ALL", database, log), 1) << TTempDir::Read(log);
    // The message has to name both sheets, the file, the number of columns found and the first
    // missing column with its header, so that a user can find the spot.
    EXPECT_NE(TTempDir::Read(log).find("Sheet \"Thin\" has fewer columns than sheet \"Wide\" in " + file +
                                       ": its first row has 1 column; column 2 (\"NAME\") is missing"),
              std::string::npos)
        << TTempDir::Read(log);
}

// Numbers of 16 and more digits in the General format load as the numbers they are, into
// integer, real and text columns alike; cells outside the sheet are said in one warning that
// counts them; a stray cell to the right of the header is left out of a load by column names.
TEST(ExcelLoad, LongNumbersStrayAndOutsideCellsLoadAsTheyAre) {
    TTempDir dir;
    // The rows are spelled out by hand because the test needs cell references that no regular
    // sheet has.
    std::string data = "<row r=\"1\">";
    const char* names[] = {"ID", "BIG", "RL", "TX"};
    for (int c = 0; c < 4; ++c)
        data += "<c r=\"" + test::ColumnLetters(c) + "1\" t=\"inlineStr\"><is><t>" + names[c] + "</t></is></c>";
    data += "</row>";
    // The third number is one beyond 2^53 in size and has no exact double; it rounds to
    // -9007199254740992, the value expected below. The fourth is the double just above 0.3 and
    // needs 17 digits to be told from it.
    const char* numbers[] = {"1234567890123456", "1000000000000000", "-9007199254740993", "0.30000000000000004"};
    for (int i = 0; i < 4; ++i) {
        const std::string r = std::to_string(i + 2);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(i + 1) + "</v></c>";
        // 0.30000000000000004 is no integer: its BIG stays empty.
        for (const char* col : {"B", "C", "D"})
            if (i < 3 || col[0] != 'B') data += "<c r=\"" + std::string(col) + r + "\"><v>" + numbers[i] + "</v></c>";
        // G3 is a valid cell, but the header ends at D. A0 names a row that does not exist, as
        // rows count from 1.
        if (i == 1) data += "<c r=\"G3\" t=\"inlineStr\"><is><t>stray</t></is></c><c r=\"A0\"><v>7</v></c>";
        // XFD is the last column of an xlsx sheet, so XFE lies one beyond it.
        if (i == 2) data += "<c r=\"XFE4\"><v>8</v></c>";
        data += "</row>";
    }
    test::TXlsxParts parts;
    parts.Sheets = {{"Data", test::SheetXml(data)}};
    const std::string file = parts.Write(dir, "long.xlsx");
    // Makes sure the stray cell is really in the file, at G3 counted from zero; otherwise its
    // absence from the load would prove nothing.
    EXPECT_NE(Independent(file).find("Data 2,6='stray'\n"), std::string::npos) << Independent(file);
    const std::string database = dir.Path("t.db");
    SqliteRows(database, "create table T (ID integer, BIG bigint, RL real, TX text);");
    const std::string log = dir.Path("run.log");
    EXPECT_EQ(LoadIntoT(dir, file, "Data", database, log), 0) << TTempDir::Read(log);
    // SQLite's printf shows 16 digits at most: the real of row 4 is told from 0.3 by comparing.
    EXPECT_EQ(SqliteRows(database, "select ID, BIG, printf('%.16g', RL), RL > 0.3, TX from T order by ID"),
              "1|1234567890123456|1234567890123456|1|1234567890123456\n"
              "2|1000000000000000|1000000000000000|1|1000000000000000\n"
              "3|-9007199254740992|-9007199254740992|0|-9007199254740992\n"
              "4|NULL|0.3|1|0.30000000000000004\n")
        << TTempDir::Read(log);
    const std::string text = TTempDir::Read(log);
    // The two cells are A0 and XFE4, A0 coming first in the file. G3 lies inside the sheet and
    // must not be counted.
    EXPECT_NE(text.find("Outside the sheet, skipped: 2 cells of sheet \"Data\", the first cell A0"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Total Convert Records: 4"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm
