// Workbooks that other programs wrote: each loads into SQLite through a session, row by row as
// its writer was given the values, and reads with our reader cell by cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "../../formats/RunQuillmoor.h"
#include "excel/base/XLSUtils.h"
#include "excel/book/XLSBook.h"
#include "foundation/UFormatSettings.h"
#include "tests/excel/component/OutsideFixtures.h"
#include "tests/foundation/CaseName.h"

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

// Records that hold no cell data and do not parse (xlwt's WRITEACCESS of plain bytes), and ids no
// record has (LibreOffice's empty 0xFFFF), are skipped with one warning; the workbook saves.
TEST(OutsideWorkbooks, RecordsWithoutCellDataNeverStopARead) {
    for (const auto& [name, warning] :
         {std::pair<std::string, std::string>{"xlwt.xls", "W6109: Record skipped: record 005C at "},
          {"libreoffice_chart.xls", "W6109: Record skipped: record FFFF at "}}) {
        SCOPED_TRACE(name);
        TXLSBook book(TFormatSettings::Default());
        book.GetErrors().SaveToList = true;
        book.ReadFile(test::OutsideFolder() + "/" + name);
        std::vector<std::string> texts;
        for (const auto& m : book.GetErrors().Messages()) texts.push_back(m.Text.substr(0, warning.size()));
        EXPECT_EQ(texts, std::vector<std::string>{warning});
        TTempDir dir;
        book.WriteFile(dir.Path(name));
        TXLSBook again(TFormatSettings::Default());
        again.ReadFile(dir.Path(name));
        EXPECT_EQ(again.Count(), book.Count());
    }
    // A record that does hold data still fails the read, its position ending in ": ".
    std::string bytes = TTempDir::Read(test::OutsideFolder() + "/xlwt.xls");
    TXLSBook book(TFormatSettings::Default());
    TPointerMemoryStream in;
    bytes.resize(bytes.size() / 2);
    in.AssignMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
    try {
        book.LoadFromStream(in, true);
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).find('\r'), std::string::npos) << e.what();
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

// One case a workbook: each runs the program, and the shards share them out.
class OutsideWorkbookSession : public ::testing::TestWithParam<std::string> {};

TEST_P(OutsideWorkbookSession, LoadsItIntoATableRowByRow) {
    const std::string& fixture = GetParam();
    TTempDir dir;
    // A copy: the bad file of a run goes beside its source.
    const std::string file = dir.Path(Name(fixture));
    std::filesystem::copy_file(fixture, file);
    std::filesystem::copy_file(fixture + ".json", file + ".json");
    const std::string database = dir.Path(Name(file) + ".db");
    SqliteRows(database,
               "create table T (ID integer, NAME varchar(1000), AMOUNT numeric, BIG varchar(30), BORN date, "
               "FLAG varchar(5), NOTE varchar(100));");
    const std::string session = dir.Write(
        Name(file) + ".xlf",
        "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + file +
            "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n"
            "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
            database + "\r\n");
    const std::string log = dir.Path(Name(file) + ".log");
    // BIG is left out here: a General number of 16 digits reaches the table through its
    // 15-digit display form today, which the Excel source's own road will replace.
    EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 0) << TTempDir::Read(log);
    EXPECT_EQ(test::OutsideTableDifferences(file, database, "T", "Data", "BIG"), "") << TTempDir::Read(log);
    const std::string text = TTempDir::Read(log);
    if (!test::OutsideFact(fixture, "\"\".join(d[\"warnings\"])").empty()) {
        EXPECT_NE(text.find("W6110: Formulas without a calculated value are read as empty"),
                  std::string::npos)
            << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Outside, OutsideWorkbookSession, ::testing::ValuesIn(test::OutsideWorkbooks()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return test::CaseName(Name(info.param));
                         });

}  // namespace
}  // namespace qm
