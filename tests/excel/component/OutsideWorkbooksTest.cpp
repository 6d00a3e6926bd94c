// Workbooks that other programs wrote: each loads into SQLite through a session, row by row as
// its writer was given the values, and reads with our reader cell by cell.
#include <gtest/gtest.h>

#include <cstdio>

#include "../../formats/RunQuillmoor.h"
#include "excel/component/XLSBook.h"
#include "foundation/UFormatSettings.h"
#include "tests/excel/component/OutsideFixtures.h"

namespace qm {
namespace {

std::string Name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

TEST(OutsideWorkbooks, TheTableHoldsEveryWriter) {
    std::string names;
    for (const std::string& file : test::OutsideWorkbooks()) names += Name(file) + " ";
    EXPECT_EQ(names,
              "data_descriptors.xlsx gnumeric.xls gnumeric.xlsx libreoffice.xls libreoffice.xlsx "
              "libreoffice_chart.xls libreoffice_chart.xlsx libreoffice_encrypted.xls libreoffice_references.xls "
              "openpyxl.xlsx "
              "openpyxl_formulas.xlsx xlsxwriter_1904.xlsx xlsxwriter_formulas.xlsx xlsxwriter_inline.xlsx "
              "xlsxwriter_shared.xlsx xlwt.xls ");
}

TEST(OutsideWorkbooks, OurReaderFindsWhatTheWriterWasGiven) {
    for (const std::string& file : test::OutsideWorkbooks()) {
        SCOPED_TRACE(Name(file));
        TXLSBook book(TFormatSettings::Default());
        try {
            book.ReadFile(file);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(test::OutsideCellDifferences(file, book), "");
    }
}

// Formula texts name the other sheet and the defined name that the tokens point to.
TEST(OutsideWorkbooks, FormulasNameTheSheetsAndNamesTheyUse) {
    const std::string file = test::OutsideFolder() + "/libreoffice_references.xls";
    TXLSBook book(TFormatSettings::Default());
    book.ReadFile(file);
    TXLSWorksheet* refs = book.Find("Refs");
    ASSERT_NE(refs, nullptr);
    EXPECT_EQ(refs->AsFormula(0, 0) + "|" + refs->AsFormula(0, 1),
              test::OutsideFact(file, "\"|\".join(d[\"formulas\"][\"Refs\"])"));
}

TEST(OutsideWorkbooks, ASessionLoadsEachIntoATableRowByRow) {
    TTempDir dir;
    for (const std::string& file : test::OutsideWorkbooks()) {
        SCOPED_TRACE(Name(file));
        const std::string database = dir.Path(Name(file) + ".db");
        SqliteRows(database,
                   "create table T (ID integer, NAME varchar(1000), AMOUNT numeric, BIG integer, BORN date, "
                   "FLAG varchar(5), NOTE varchar(100));");
        const std::string session = dir.Write(
            Name(file) + ".xlf",
            "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + file +
                "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n"
                "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + database + "\r\n");
        const std::string log = dir.Path(Name(file) + ".log");
        EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 0) << TTempDir::Read(log);
        EXPECT_EQ(test::OutsideTableDifferences(file, database, "T"), "") << TTempDir::Read(log);
    }
}

}  // namespace
}  // namespace qm
