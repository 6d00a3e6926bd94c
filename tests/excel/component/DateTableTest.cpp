// The dates at the edges of the calendar and of the spreadsheet date systems travel exactly:
// from a CSV file and a JSON file into SQLite, out into CSV, JSON, .xlsx and .xls files, and from
// each of those into SQLite again.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/excel/component/XlsxFixture.h"
#include "tests/formats/UnloadTestUtil.h"

namespace qm {
namespace {

// Every date a DATE column can hold at the edges of the calendar and of the date systems.
const char* const kDates[] = {"0001-01-01", "1899-12-30", "1899-12-31", "1900-01-01", "1900-02-28",
                              "1900-03-01", "1904-01-01", "2024-02-29", "9999-12-31"};

// The road out of the table and in again: the unload's destination, the file's extension, and the
// load that reads the file back.
struct TRoad {
    std::string DestType, Ext, ConvertType, SourceType, Keys;

    friend void PrintTo(const TRoad& road, std::ostream* os) { *os << road.Ext; }
};

const std::string kCsvKeys =
    "SourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\nSourceEncodingName=UTF-8\r\n";

const TRoad kRoads[] = {
    {"Csv", "csv", "CsvToTable", "Csv", kCsvKeys},
    // The unloaded document holds the rows under the table's name.
    {"Json", "json", "JsonToTable", "Json", "DataItem=CSV\r\nSublevel=1\r\n"},
    {"Excel", "xlsx", "ExcelToTable", "Excel", "Sheet=Data\r\nHeader=-1\r\n"},
    {"Excel", "xls", "ExcelToTable", "Excel", "Sheet=Data\r\nHeader=-1\r\n"},
};

class DateTable : public test::UnloadTest {
protected:
    void SetUp() override {
        test::UnloadTest::SetUp();
        int id = 0;
        for (const char* date : kDates) {
            ++id;
            csv += std::to_string(id) + "," + date + "\n";
            json +=
                std::string(id > 1 ? "," : "") + "{\"ID\":" + std::to_string(id) + ",\"D\":\"" + date + "\"}";
            expected += std::to_string(id) + "|" + date + "|0\n";
        }
        // The day that spreadsheets count but never was: a SQLite DATE column keeps the text it was
        // given, so it travels as that text.
        csv += "99,1900-02-29\n";
        json += ",{\"ID\":99,\"D\":\"1900-02-29\"}]";
        expected += "99|1900-02-29|0\n";
    }

    std::string Target() const { return dir.Path("source.db"); }

    // Loads a file into a new table of that name; the program's exit code.
    int Load(const std::string& table, const std::string& convertType, const std::string& sourceType,
             const std::string& file, const std::string& keys) {
        SqliteRows(Target(), "create table " + table + " (ID integer, D date);");
        const std::string session =
            dir.Write(table + ".ldr", "[Load]\r\nConvertType=" + convertType + "\r\nSourceType=" + sourceType +
                                          "\r\nDestType=Table\r\nSourceFile=" + file + "\r\n" + keys +
                                          "DestTable=" + table + "\r\nLoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\n"
                                          "Database=" + Target() + "\r\n");
        return RunProgram({"session=" + session, "logfile=" + dir.Path(table + ".log")});
    }
    // The dates as ISO texts whatever form the table holds them in (the record loop writes the
    // locale's month/day/year into files), and whether a time of day other than midnight came with.
    std::string Rows(const std::string& table) {
        return SqliteRows(Target(),
                          "select ID, case when D like '__/__/____%' then substr(D, 7, 4) || '-' || substr(D, 1, 2) || "
                          "'-' || substr(D, 4, 2) else substr(D, 1, 10) end, length(D) > 10 and substr(D, 11) not in "
                          "(' 00:00:00', 'T00:00:00', ' 00:00:00.000') from " + table + " order by ID");
    }
    std::string Unload(const std::string& destType, const std::string& file, const std::vector<std::string>& keys) {
        std::vector<std::string> lines = UnloadSection("TableToSelectFile", destType);
        lines.insert(lines.end(), {"SourceTable=CSV", "DestFile=" + file});
        lines.insert(lines.end(), keys.begin(), keys.end());
        EXPECT_TRUE(Run(WriteSession("out_" + destType + ".uld", lines)));
        return file;
    }
    // The table CSV, loaded from a CSV file of every date.
    void LoadCsv() {
        EXPECT_EQ(Load("CSV", "CsvToTable", "Csv", dir.Write("dates.csv", csv), kCsvKeys), 0)
            << Read(dir.Path("CSV.log"));
        EXPECT_EQ(Rows("CSV"), expected) << Read(dir.Path("CSV.log"));
    }

    std::string csv = "ID,D\n", json = "[", expected;
};

TEST_F(DateTable, EveryDateLoadsExactly) {
    LoadCsv();
    EXPECT_EQ(Load("JSON", "JsonToTable", "Json", dir.Write("dates.json", json), "DataItem=[]\r\nSublevel=1\r\n"), 0)
        << Read(dir.Path("JSON.log"));
    EXPECT_EQ(Rows("JSON"), expected) << Read(dir.Path("JSON.log"));
}

// Out and in again, one case a road.
class DateRoad : public DateTable, public ::testing::WithParamInterface<TRoad> {};

TEST_P(DateRoad, EveryDateUnloadsAndLoadsBackExactly) {
    const TRoad& road = GetParam();
    LoadCsv();
    std::vector<std::string> keys = {"SheetName=Data", "DestDelimiter=,", "DestQuotedBy=\"", "DestHeader=-1"};
    const std::string file = Unload(road.DestType, dir.Path("out." + road.Ext), keys);
    if (road.DestType == "Excel") {
        // A reader we did not write opens the workbook and finds every row.
        EXPECT_EQ(test::Run("/usr/bin/python3 -c \"import sys\n"
                            "if sys.argv[1].endswith('.xls'):\n"
                            "  import xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('Data')\n"
                            "  ids = s.col_values(0)[1:]\n"
                            "else:\n"
                            "  import openpyxl; s = openpyxl.load_workbook(sys.argv[1])['Data']\n"
                            "  ids = [r[0] for r in s.iter_rows(min_row=2, values_only=True)]\n"
                            "print([int(i) for i in ids])\" '" +
                            file + "'"),
                  "[1, 2, 3, 4, 5, 6, 7, 8, 9, 99]\n");
    }
    const std::string table = "BACK_" + road.Ext;
    EXPECT_EQ(Load(table, road.ConvertType, road.SourceType, file, road.Keys), 0)
        << Read(dir.Path(table + ".log")) << Read(file);
    EXPECT_EQ(Rows(table), expected) << Read(dir.Path(table + ".log"));
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, DateRoad, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<TRoad>& info) { return info.param.Ext; });

}  // namespace
}  // namespace qm
