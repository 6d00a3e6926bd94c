// Unloads into workbooks by the real program from session files, over a SQLite database; the
// workbooks opened by xlrd and openpyxl.
#include <gtest/gtest.h>

#include "tests/excel/component/ExcelDestFixture.h"
#include "tests/formats/UnloadTestUtil.h"

namespace qm {
namespace {

// The cells, with the texts of the date column (as the record loop formats dates for the
// locale) shown as "s:<date>".
std::string CellsDatesMasked(const std::string& path) {
    // Works on the text line by line. SheetCells ends its last line with a newline, and the loop
    // depends on that: without one, find would give npos and end + 1 would wrap to 0, starting
    // over for good.
    const std::string text = test::SheetCells(path);
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        const std::size_t eq = line.find("=s:");
        // Picks column 2 by the two characters before "=s:". "1,2=s:..." matches, while
        // "1,12=s:..." has "12" there and does not. Lines starting with "0," are headers and keep
        // their text; row 10 starts with "10," and is still masked. A cell line has at least "r,c"
        // before the sign, so eq - 2 cannot go below zero.
        if (eq != std::string::npos && line.compare(eq - 2, 2, ",2") == 0 && line.compare(0, 2, "0,") != 0)
            line = line.substr(0, eq) + "=s:<date>";
        out += line + "\n";
        start = end + 1;
    }
    return out;
}

// Gives each test a fresh table T and a helper that writes a session file; running the program is
// left to the test, so one session can be run twice.
class ExcelDestSession : public test::UnloadTest {
protected:
    void SetUp() override {
        UnloadTest::SetUp();
        // The rows mix what is easily spoilt on the way: a code with leading zeros, a text that
        // looks like an .xlsx character escape, a zero next to NULLs, and a NULL in each column
        // but ID.
        Exec("CREATE TABLE T (ID INTEGER, AMOUNT DECIMAL(10,2), BORN DATE, CODE VARCHAR(10), NOTE VARCHAR(20))");
        Exec("INSERT INTO T VALUES (1, 12.5, '2021-03-04', '007', '_x0041_'), (2, -3.25, NULL, 'b', 'x'),"
             " (3, 0, '1999-12-31', NULL, 'y'), (4, 1000000, '2000-01-01', 'd', NULL), (5, NULL, NULL, 'e', 'z')");
    }

    // Puts the test's own keys after the common lines for the conversion and destination types,
    // and returns what WriteSession gives, ready to pass to Run.
    std::string Unload(const std::string& session, const std::string& convertType, const std::string& destType,
                       const std::vector<std::string>& keys) {
        std::vector<std::string> lines = UnloadSection(convertType, destType);
        lines.insert(lines.end(), keys.begin(), keys.end());
        return WriteSession(session, lines);
    }
};

// The limit of 3 rows counts the header, so a sheet takes two records and the five rows spread as
// 2, 2 and 1.
TEST_F(ExcelDestSession, ATableIntoSheetsOfAWorkbook) {
    for (const std::string ext : {"xls", "xlsx"}) {
        const std::string out = dir.Path("out." + ext);
        const std::string session =
            Unload("t.uld", "TableToSelectFile", "Excel",
                   {"SourceTable=T", "SheetName=Data", "SaveType=Replace", "RecordLimit=3", "ReplaceExistFile=-1",
                    "DestFile=" + out});
        ASSERT_TRUE(Run(session)) << ext;
        const std::string header = "0,0=s:ID\n0,1=s:AMOUNT\n0,2=s:BORN\n0,3=s:CODE\n0,4=s:NOTE\n";
        // Each new sheet goes in before the last one, so Data stays at the end: Data_2 and Data,
        // then Data_2, Data_3 and Data. NULLs leave no cell, as "1,3" is absent for ID 3, while
        // the zero amount is written.
        EXPECT_EQ(CellsDatesMasked(out), "[Data_2]\n" + header +
                                       "1,0=n:3\n1,1=n:0\n1,2=s:<date>\n1,4=s:y\n"
                                       "2,0=n:4\n2,1=n:1000000\n2,2=s:<date>\n2,3=s:d\n"
                                       "[Data_3]\n" + header + "1,0=n:5\n1,3=s:e\n1,4=s:z\n"
                                       "[Data]\n" + header +
                                       "1,0=n:1\n1,1=n:12.5\n1,2=s:<date>\n1,3=s:007\n1,4=s:_x0041_\n"
                                       "2,0=n:2\n2,1=n:-3.25\n2,3=s:b\n2,4=s:x\n")
            << ext;
        // Run again: the old workbook becomes the backup.
        const std::string old = Read(out);
        // ReplaceExistFile is on in the session, so the second run must leave the first workbook
        // unchanged byte for byte under the .bak name.
        ASSERT_TRUE(Run(session)) << ext;
        EXPECT_EQ(Read(out + ".bak"), old) << ext;
    }
}

TEST_F(ExcelDestSession, EachTableIntoAWorkbookOfItsOwn) {
    Exec("CREATE TABLE EMP (ID INTEGER, NAME VARCHAR(10))");
    Exec("INSERT INTO EMP VALUES (7, 'Ann')");
    Exec("CREATE TABLE DEPT (ID INTEGER)");
    Exec("INSERT INTO DEPT VALUES (10)");
    // The slash is legal in a quoted table name but neither in a file name nor in a sheet name.
    Exec("CREATE TABLE \"SALES/2021\" (Q INTEGER)");
    Exec("INSERT INTO \"SALES/2021\" VALUES (1)");
    struct TCase {
        std::string FileType, Ext, FolderKey;
    };
    // Two cases cover both formats and both folder keys, DestFolder and the older DataFolder, each
    // with an output folder of its own so that results cannot mix.
    for (const TCase& c : {TCase{"Xlsx (Excel 2007)", "xlsx", "DestFolder"}, TCase{"Xls (Excel)", "xls", "DataFolder"}}) {
        const std::string folder = dir.Path("out_" + c.FolderKey + "_" + c.Ext);
        ASSERT_TRUE(Run(Unload("all.ula", "TableSetToSelectFileSet", "ExcelSet",
                               {"SelectedItems=EMP,DEPT,SALES/2021", "FileType=" + c.FileType,
                                c.FolderKey + "=" + folder})))
            << c.FolderKey;
        EXPECT_EQ(CellsDatesMasked(folder + "/EMP." + c.Ext), "[EMP]\n0,0=s:ID\n0,1=s:NAME\n1,0=n:7\n1,1=s:Ann\n");
        EXPECT_EQ(CellsDatesMasked(folder + "/DEPT." + c.Ext), "[DEPT]\n0,0=s:ID\n1,0=n:10\n");
        // Both the file and the sheet take the name with the slash replaced by an underscore.
        EXPECT_EQ(CellsDatesMasked(folder + "/SALES_2021." + c.Ext), "[SALES_2021]\n0,0=s:Q\n1,0=n:1\n");
    }
}

// Two tables share one destination. A1's two records and the header fill Data up to the limit of
// 3, so A2's record opens Data_2 with a header of its own. The save type Replace must not drop
// A1's rows when A2 begins.
TEST_F(ExcelDestSession, SimilarTablesIntoOneSheet) {
    Exec("CREATE TABLE A1 (ID INTEGER, NAME VARCHAR(10))");
    Exec("INSERT INTO A1 VALUES (1, 'a'), (2, 'b')");
    Exec("CREATE TABLE A2 (ID INTEGER, NAME VARCHAR(10))");
    Exec("INSERT INTO A2 VALUES (3, 'c')");
    const std::string out = dir.Path("two.xlsx");
    ASSERT_TRUE(Run(Unload("two.uls", "TableSetToSelectFile", "Excel",
                           {"SelectedItems=A1,A2", "SheetName=Data", "SaveType=Replace", "RecordLimit=3",
                            "DestFile=" + out})));
    EXPECT_EQ(CellsDatesMasked(out), "[Data_2]\n0,0=s:ID\n0,1=s:NAME\n1,0=n:3\n1,1=s:c\n"
                               "[Data]\n0,0=s:ID\n0,1=s:NAME\n1,0=n:1\n1,1=s:a\n2,0=n:2\n2,1=s:b\n");
}

TEST_F(ExcelDestSession, TooManyFieldsForXlsMakeNoFile) {
    std::string columns, values;
    // Builds 256 columns, C0 to C255, one more than the 255 the writer allows in an .xls file.
    for (int i = 0; i < 256; ++i) {
        columns += std::string(i ? ", " : "") + "C" + std::to_string(i) + " INTEGER";
        values += std::string(i ? ", " : "") + std::to_string(i);
    }
    Exec("CREATE TABLE WIDE (" + columns + ")");
    Exec("INSERT INTO WIDE VALUES (" + values + ")");
    const std::string out = dir.Path("a.xls");
    const std::string session =
        Unload("w.uld", "TableToSelectFile", "Excel", {"SourceTable=WIDE", "SheetName=Data", "DestFile=" + out});
    // Calls the program with a log of its own, because this run has to fail: the exit code must
    // not be 0 and the reason must be in that log.
    EXPECT_NE(RunProgram({"session=" + session, "logfile=" + dir.Path("w.log")}), 0);
    EXPECT_NE(Read(dir.Path("w.log")).find("Field count is more then Xls file max column count 255"),
              std::string::npos)
        << Read(dir.Path("w.log"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// No value loses a digit or a character without a word: an integer beyond 2^53 is written as
// text, a text longer than a cell holds is cut with one warning per column naming the row.
TEST_F(ExcelDestSession, BigIntegersStayWholeAndCutTextsAreReported) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, while 2^53 itself can be held
    // exactly; the two rows sit on either side of the limit. SQLite's printf repeats the character
    // to make a text of 40000.
    Exec("CREATE TABLE BIG (ID INTEGER, N INTEGER, NOTE TEXT)");
    Exec("INSERT INTO BIG VALUES (1, 9007199254740993, 'short'), (2, 9007199254740992, printf('%.40000c', 'x')),"
         " (3, -12345678901234567, printf('%.40000c', 'y'))");
    for (const std::string ext : {"xlsx", "xls"}) {
        SCOPED_TRACE(ext);
        const std::string out = dir.Path("big." + ext);
        ASSERT_TRUE(Run(Unload("big_" + ext + ".uld", "TableToSelectFile", "Excel",
                               {"SourceTable=BIG", "SheetName=Data", "DestFile=" + out})));
        // The number 2^53 looks rounded only because SheetCells prints 15 significant digits; what
        // matters is the "n:" that marks it as a number. The integers beyond the limit, negative
        // ones too, show "s:" with every digit.
        EXPECT_EQ(test::SheetCells(out), "[Data]\n0,0=s:ID\n0,1=s:N\n0,2=s:NOTE\n"
                                         "1,0=n:1\n1,1=s:9007199254740993\n1,2=s:short\n"
                                         "2,0=n:2\n2,1=n:9.00719925474099e+15\n2,2=s#32767\n"
                                         "3,0=n:3\n3,1=s:-12345678901234567\n3,2=s#32767\n");
        const std::string log = Read(dir.Path("run.log"));
        // Row 3 is the sheet's row counted from 1 with the header included, that is the record
        // with ID 2. The text of ID 3 is cut as well but adds no second warning.
        const std::string warning = "Texts longer than 32767 characters are cut to fit a cell, first in column \"NOTE\" at row 3";
        const std::size_t at = log.find(warning);
        EXPECT_NE(at, std::string::npos) << log;
        // Searching on from just past the first match proves the warning is unique. This needs a
        // log that holds the latest run alone, or the .xls round would also find the .xlsx round's
        // warning.
        EXPECT_EQ(log.find(warning, at + 1), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace qm
