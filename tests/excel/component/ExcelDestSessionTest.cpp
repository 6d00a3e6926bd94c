// Unloads into workbooks by the real program from session files, over a SQLite database; the
// workbooks opened by xlrd and openpyxl.
#include <gtest/gtest.h>

#include "tests/excel/component/ExcelDestFixture.h"
#include "tests/formats/UnloadTestUtil.h"

namespace qm {
namespace {

// The cells, with the texts of the date column (as the record loop formats dates for the
// locale) shown as "s:<date>".
std::string SheetCells(const std::string& path) {
    const std::string text = test::SheetCells(path);
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        const std::size_t eq = line.find("=s:");
        if (eq != std::string::npos && line.compare(eq - 2, 2, ",2") == 0 && line.compare(0, 2, "0,") != 0)
            line = line.substr(0, eq) + "=s:<date>";
        out += line + "\n";
        start = end + 1;
    }
    return out;
}

class ExcelDestSession : public test::UnloadTest {
protected:
    void SetUp() override {
        UnloadTest::SetUp();
        Exec("CREATE TABLE T (ID INTEGER, AMOUNT DECIMAL(10,2), BORN DATE, CODE VARCHAR(10), NOTE VARCHAR(20))");
        Exec("INSERT INTO T VALUES (1, 12.5, '2021-03-04', '007', '_x0041_'), (2, -3.25, NULL, 'b', 'x'),"
             " (3, 0, '1999-12-31', NULL, 'y'), (4, 1000000, '2000-01-01', 'd', NULL), (5, NULL, NULL, 'e', 'z')");
    }

    std::string Unload(const std::string& session, const std::string& convertType, const std::string& destType,
                       const std::vector<std::string>& keys) {
        std::vector<std::string> lines = UnloadSection(convertType, destType);
        lines.insert(lines.end(), keys.begin(), keys.end());
        return WriteSession(session, lines);
    }
};

TEST_F(ExcelDestSession, ATableIntoSheetsOfAWorkbook) {
    for (const std::string ext : {"xls", "xlsx"}) {
        const std::string out = dir.Path("out." + ext);
        const std::string session =
            Unload("t.uld", "TableToSelectFile", "Excel",
                   {"SourceTable=T", "SheetName=Data", "SaveType=Replace", "RecordLimit=3", "ReplaceExistFile=-1",
                    "DestFile=" + out});
        ASSERT_TRUE(Run(session)) << ext;
        const std::string header = "0,0=s:ID\n0,1=s:AMOUNT\n0,2=s:BORN\n0,3=s:CODE\n0,4=s:NOTE\n";
        EXPECT_EQ(SheetCells(out), "[Data_2]\n" + header +
                                       "1,0=n:3\n1,1=n:0\n1,2=s:<date>\n1,4=s:y\n"
                                       "2,0=n:4\n2,1=n:1000000\n2,2=s:<date>\n2,3=s:d\n"
                                       "[Data_3]\n" + header + "1,0=n:5\n1,3=s:e\n1,4=s:z\n"
                                       "[Data]\n" + header +
                                       "1,0=n:1\n1,1=n:12.5\n1,2=s:<date>\n1,3=s:007\n1,4=s:_x0041_\n"
                                       "2,0=n:2\n2,1=n:-3.25\n2,3=s:b\n2,4=s:x\n")
            << ext;
        // Run again: the old workbook becomes the backup.
        const std::string old = Read(out);
        ASSERT_TRUE(Run(session)) << ext;
        EXPECT_EQ(Read(out + ".bak"), old) << ext;
    }
}

TEST_F(ExcelDestSession, EachTableIntoAWorkbookOfItsOwn) {
    Exec("CREATE TABLE EMP (ID INTEGER, NAME VARCHAR(10))");
    Exec("INSERT INTO EMP VALUES (7, 'Ann')");
    Exec("CREATE TABLE DEPT (ID INTEGER)");
    Exec("INSERT INTO DEPT VALUES (10)");
    Exec("CREATE TABLE \"SALES/2021\" (Q INTEGER)");
    Exec("INSERT INTO \"SALES/2021\" VALUES (1)");
    struct TCase {
        std::string FileType, Ext, FolderKey;
    };
    for (const TCase& c : {TCase{"Xlsx (Excel 2007)", "xlsx", "DestFolder"}, TCase{"Xls (Excel)", "xls", "DataFolder"}}) {
        const std::string folder = dir.Path("out_" + c.FolderKey + "_" + c.Ext);
        ASSERT_TRUE(Run(Unload("all.ula", "TableSetToSelectFileSet", "ExcelSet",
                               {"SelectedItems=EMP,DEPT,SALES/2021", "FileType=" + c.FileType,
                                c.FolderKey + "=" + folder})))
            << c.FolderKey;
        EXPECT_EQ(SheetCells(folder + "/EMP." + c.Ext), "[EMP]\n0,0=s:ID\n0,1=s:NAME\n1,0=n:7\n1,1=s:Ann\n");
        EXPECT_EQ(SheetCells(folder + "/DEPT." + c.Ext), "[DEPT]\n0,0=s:ID\n1,0=n:10\n");
        EXPECT_EQ(SheetCells(folder + "/SALES_2021." + c.Ext), "[SALES_2021]\n0,0=s:Q\n1,0=n:1\n");
    }
}

TEST_F(ExcelDestSession, SimilarTablesIntoOneSheet) {
    Exec("CREATE TABLE A1 (ID INTEGER, NAME VARCHAR(10))");
    Exec("INSERT INTO A1 VALUES (1, 'a'), (2, 'b')");
    Exec("CREATE TABLE A2 (ID INTEGER, NAME VARCHAR(10))");
    Exec("INSERT INTO A2 VALUES (3, 'c')");
    const std::string out = dir.Path("two.xlsx");
    ASSERT_TRUE(Run(Unload("two.uls", "TableSetToSelectFile", "Excel",
                           {"SelectedItems=A1,A2", "SheetName=Data", "SaveType=Replace", "RecordLimit=3",
                            "DestFile=" + out})));
    EXPECT_EQ(SheetCells(out), "[Data_2]\n0,0=s:ID\n0,1=s:NAME\n1,0=n:3\n1,1=s:c\n"
                               "[Data]\n0,0=s:ID\n0,1=s:NAME\n1,0=n:1\n1,1=s:a\n2,0=n:2\n2,1=s:b\n");
}

TEST_F(ExcelDestSession, TooManyFieldsForXlsMakeNoFile) {
    std::string columns, values;
    for (int i = 0; i < 256; ++i) {
        columns += std::string(i ? ", " : "") + "C" + std::to_string(i) + " INTEGER";
        values += std::string(i ? ", " : "") + std::to_string(i);
    }
    Exec("CREATE TABLE WIDE (" + columns + ")");
    Exec("INSERT INTO WIDE VALUES (" + values + ")");
    const std::string out = dir.Path("a.xls");
    const std::string session =
        Unload("w.uld", "TableToSelectFile", "Excel", {"SourceTable=WIDE", "SheetName=Data", "DestFile=" + out});
    EXPECT_NE(RunProgram({"session=" + session, "logfile=" + dir.Path("w.log")}), 0);
    EXPECT_NE(Read(dir.Path("w.log")).find("Field count is more then Xls file max column count 255"),
              std::string::npos)
        << Read(dir.Path("w.log"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace qm
