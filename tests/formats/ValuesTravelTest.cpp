// Values through the real program: every number, NULL, line break, sheet and column arrives and
// leaves exactly, or the row is refused with a message that says why. Files we write are read
// back by readers we did not write (Python's json, sqlite3 and xml, openpyxl, xlrd).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "UnloadTestUtil.h"
#include "tests/foundation/Command.h"

using namespace qm;
using namespace qm::test;

namespace {

// What Debian's python3 prints for a script run with the arguments given.
std::string Python(const TTempDir& dir, const std::string& script, const std::vector<std::string>& args) {
    std::string command = "/usr/bin/python3 '" + dir.Write("read.py", script) + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    return RunCommand(command + " 2>&1").Output;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ValuesTravelTest : public UnloadTest {
protected:
    // A load session of the lines given into the source database, run; the exit code.
    int Load(const std::string& name, const std::string& keys) {
        const std::string session =
            dir.Write(name, "[Load]\r\n" + keys +
                                "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("source.db") + "\r\n");
        std::filesystem::remove(dir.Path("run.log"));
        return RunProgram({"session=" + session, "logfile=" + dir.Path("run.log")});
    }
    static std::string CsvKeys(const std::string& file, const std::string& table, int loadType = 0) {
        return "ConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=" + file +
               "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\n"
               "SourceMultiLine=-1\r\nDestTable=" +
               table + "\r\nLoadType=" + std::to_string(loadType) + "\r\n";
    }
    std::string Log() const { return Read(dir.Path("run.log")); }
    std::string Rows(const std::string& sql) const { return SqliteRows(dir.Path("source.db"), sql); }
    void Unload(const std::string& destType, const std::string& table, const std::string& file,
                const std::vector<std::string>& keys = {}) {
        std::vector<std::string> lines = UnloadSection("TableToSelectFile", destType);
        lines.push_back("SourceTable=" + table);
        lines.push_back("DestFile=" + file);
        lines.insert(lines.end(), keys.begin(), keys.end());
        ASSERT_TRUE(Run(WriteSession("u.uld", lines))) << destType;
    }
};

// Each number by its own text: a plain C number stands, a decimal comma or thousands
// separators are read, and what is ambiguous, contradicts the column or overflows is a row
// error naming the column and the text.
TEST_F(ValuesTravelTest, NumbersLoadAsTheirOwnTextSaysOrAreRefused) {
    const struct {
        const char* name;
        const char* column;  // the declared type of V
        const char* csv;     // the values, one a line, after the header V
        const char* rows;    // printf('%!.17g') of each stored V
        const char* error;   // a part of the one row error, or empty
    } cases[] = {
        {"a decimal comma, then C numbers", "REAL", "\"2,5\"\n1.5\n10.25\n", "2.5\n1.5\n10.25\n", ""},
        {"thousands, then a decimal comma", "REAL", "\"1,234\"\n\"1,5\"\n", "1234.0\n",
         "'1,5' in the column V writes its decimals with \",\", but the column's earlier values write them "
         "with \".\""},
        {"a C number the column's comma makes ambiguous", "REAL", "\"2,5\"\n1.234\n3\n", "2.5\n3.0\n",
         "'1.234' in the column V is ambiguous"},
        {"grouped forms", "REAL", "\"1,234.5\"\n\"7,654,321\"\n-0.5e3\n", "1234.5\n7654321.0\n-500.0\n", ""},
        {"an overflow", "REAL", "1e400\n2\n", "2.0\n", "'1e400' in the column V is beyond the range"},
        {"an overflow into an exact decimal", "NUMERIC", "-1e999\n5\n", "5\n",
         "'-1e999' in the column V is beyond"},
        {"the shortest texts of doubles", "REAL", "0.30000000000000004\n5e-324\n1e+300\n1234567890.1234567\n",
         "0.30000000000000004\n4.9406564584124654e-324\n1.0e+300\n1234567890.1234567\n", ""},
        {"64-bit integers", "INTEGER", "9223372036854775807\n-9223372036854775808\n",
         "9223372036854775807\n-9223372036854775808\n", ""},
        // SQLite's own reading of these texts misses their last digit.
        {"decimals SQLite keeps as doubles", "NUMERIC(12,2)",
         "9.137755084776887e-298\n7.276634624838602e-305\n29257.17\n3.0\n-9223372036854775808\n"
         "12345678901234567890\n-0\n",
         "9.1377550847768865e-298\n7.2766346248386024e-305\n29257.169999999998\n3\n-9223372036854775808\n"
         "1.2345678901234567e+19\n0\n",
         ""},
        {"decimals in a column of text affinity keep their text", "DECIMAL_TEXT", "9.137755084776887e-298\n1.50\n",
         "9.137755084776887e-298\n1.50\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DROP TABLE IF EXISTS N");
        Exec(std::string("CREATE TABLE N (V ") + c.column + ")");
        const std::string csv = dir.Write("n.csv", std::string("V\n") + c.csv);
        EXPECT_EQ(Load("n.ldr", CsvKeys(csv, "N")), *c.error ? 1 : 0) << Log();
        EXPECT_EQ(Rows("select case typeof(V) when 'real' then printf('%!.17g', V) else V end from N order "
                       "by rowid"),
                  c.rows);
        if (*c.error) {
            EXPECT_TRUE(Holds(Log(), c.error)) << Log();
        }
    }
}

// A quoted value keeps its line breaks as the file has them, blank lines included.
TEST_F(ValuesTravelTest, MultiLineValuesKeepTheirBreaks) {
    const struct {
        const char* name;
        std::string csv;
        const char* hex;  // hex(B) of each row
    } cases[] = {
        {"LF", "A,B\n1,\"x\ny\"\n2,z\n", "780A79\n7A\n"},
        {"CR LF", "A,B\r\n1,\"x\r\ny\"\r\n", "780D0A79\n"},
        {"CR", "A,B\r1,\"x\ry\"\r2,z\r", "780D79\n7A\n"},
        {"blank lines inside", "A,B\n1,\"x\n\n\ny\"\n\n2,z\n", "780A0A0A79\n7A\n"},
        {"mixed", "A,B\n1,\"x\r\n\ny\rz\"\n", "780D0A0A790D7A\n"},
    };
    Exec("CREATE TABLE M (A INTEGER, B TEXT)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string csv = dir.Write("m.csv", c.csv);
        EXPECT_EQ(Load("m.ldr", CsvKeys(csv, "M", 1)), 0) << Log();
        EXPECT_EQ(Rows("select hex(B) from M order by A"), c.hex);
    }
}

// Without a column map the columns go by position, as before, and each pair whose names
// differ is said once: for a delimited file and for a workbook alike.
TEST_F(ValuesTravelTest, PositionalPairsOfOtherNamesAreSaid) {
    const std::string csv = dir.Write("p.csv", "X,Z\n1,2\n3,4\n");
    const std::string book = dir.Path("p.xlsx");
    ASSERT_EQ(Python(dir,
                     "import sys, openpyxl\n"
                     "b = openpyxl.Workbook(); s = b.active; s.title = 'Data'\n"
                     "for r in (['X', 'Z'], ['1', '2'], ['3', '4']): s.append(r)\n"
                     "b.save(sys.argv[1])\n",
                     {book}),
              "");
    const struct {
        const char* name;
        std::string keys;
    } sources[] = {
        {"csv", CsvKeys(csv, "P")},
        {"xlsx", "ConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + book +
                     "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=P\r\nLoadType=0\r\n"},
    };
    Exec("CREATE TABLE P (X TEXT, Y TEXT, Z TEXT)");
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        Exec("DELETE FROM P");
        EXPECT_EQ(Load("p.ldr", s.keys), 0) << Log();
        EXPECT_EQ(Rows("select X, Y, Z from P order by X"), "1|2|NULL\n3|4|NULL\n");
        const std::string log = Log();
        EXPECT_TRUE(Holds(log, "file column \"Z\" goes into table column \"Y\"")) << log;
        EXPECT_EQ(log.find("goes into"), log.rfind("goes into")) << log;
        EXPECT_FALSE(Holds(log, "file column \"X\"")) << log;
    }
}

// The JSON text after the first complete value is left as the parser always left it, but said,
// with the place it starts.
TEST_F(ValuesTravelTest, JsonAfterTheFirstValueIsSaid) {
    Exec("CREATE TABLE J (A INTEGER)");
    const std::string json = dir.Write("j.json", "[{\"A\": 1}]\n  [{\"A\": 2}]\n");
    EXPECT_EQ(Load("j.ldr", "ConvertType=JsonToTable\r\nSourceType=Json\r\nDestType=Table\r\nSourceFile=" +
                                json + "\r\nDataItem=[]\r\nSublevel=1\r\nDestTable=J\r\nLoadType=0\r\n"),
              0)
        << Log();
    EXPECT_EQ(Rows("select A from J"), "1\n");
    EXPECT_TRUE(Holds(Log(), "only the first JSON value is loaded; the text after it, from line 2, col 3"))
        << Log();
}

// A sheet the workbook lacks fails the item before anything is written; a date serial below 1
// loads as its date, or is refused when it has none.
TEST_F(ValuesTravelTest, WorkbookSheetsAndEarlyDates) {
    const std::string book = dir.Path("w.xlsx");
    ASSERT_EQ(Python(dir,
                     "import sys, openpyxl\n"
                     "b = openpyxl.Workbook(); s = b.active; s.title = 'Data'\n"
                     "s.append(['ID', 'D'])\n"
                     "for i, v in ((1, -693594), (2, -693593.75), (3, 0), (4, 1), (5, 61), (6, -800000)):\n"
                     "    s.append([i, v]); s.cell(row=i + 1, column=2).number_format = 'yyyy-mm-dd hh:mm'\n"
                     "b.create_sheet('Other')['A1'] = 'x'\n"
                     "b.save(sys.argv[1])\n",
                     {book}),
              "");
    Exec("CREATE TABLE W (ID INTEGER, D TEXT)");
    Exec("INSERT INTO W VALUES (9, 'old')");
    const std::string keys =
        "ConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + book +
        "\r\nHeader=-1\r\nDestTable=W\r\nLoadType=1\r\n";
    EXPECT_EQ(Load("w.xlf", keys + "Sheet=NoSuch\r\n"), 1) << Log();
    EXPECT_TRUE(Holds(Log(), "Sheet \"NoSuch\" is not in " + book + " (its sheets: \"Data\", \"Other\")"))
        << Log();
    EXPECT_EQ(Rows("select ID, D from W"), "9|old\n");

    EXPECT_EQ(Load("w.xlf", keys + "Sheet=Data\r\nErrorsToAllow=0\r\n"), 1) << Log();
    EXPECT_EQ(Rows("select ID, D from W order by ID"),
              "1|0001-01-01 00:00\n2|0001-01-01 06:00\n3|1899-12-31 00:00\n4|1900-01-01 00:00\n5|1900-03-01 "
              "00:00\n");
    EXPECT_TRUE(Holds(Log(), "The date cell's serial -800000 lies before 0001-01-01")) << Log();
}

// What each unload writes: the shortest text of a double, NULL as the format says it, line
// breaks replaced by blanks, and texts an XML file cannot hold made valid and said.
TEST_F(ValuesTravelTest, UnloadsWriteEachValueExactly) {
    Exec("CREATE TABLE U (ID INTEGER, R REAL, T TEXT)");
    Exec(
        "INSERT INTO U VALUES (1, 1234567890.1234567, NULL), (2, 0.1 + 0.2, ''), (3, 1e300, 'a' || char(10) "
        "|| 'b'),"
        " (4, NULL, 'c' || char(13, 10) || 'd' || char(1) || 'e' || cast(x'FF' as text))");
    const std::string csv = dir.Path("u.csv");
    Unload("Csv", "U", csv, {"DestDelimiter=,", "DestQuotedBy=\"", "DestHeader=-1", "DestQuotedNumber=0"});
    EXPECT_EQ(Read(csv),
              "\"ID\",\"R\",\"T\"\r\n1,1234567890.1234567,\"\"\r\n2,0.30000000000000004,\"\"\r\n"
              "3,1e+300,\"a b\"\r\n4,,\"c d\x01"
              "e\xFF\"\r\n");

    const std::string json = dir.Path("u.json");
    Unload("Json", "U", json, {"JsonFormat=Array Without Name"});
    EXPECT_EQ(Python(dir,
                     "import sys, json\n"
                     "for r in json.load(open(sys.argv[1], encoding='utf-8', errors='strict')):\n"
                     "    print(ascii(r['ID']), ascii(r['R']), ascii(r['T']))\n",
                     {json}),
              "1 1234567890.1234567 None\n2 0.30000000000000004 ''\n3 1e+300 'a\\nb'\n"
              "4 None 'c\\r\\nd\\x01e\\ufffd'\n");

    const std::string sql = dir.Path("u.sql");
    Unload("Sql", "U", sql, {"DestDBType=Sqlite", "DestTable=U2", "DestMode=Append"});
    EXPECT_EQ(
        Python(dir,
               "import sys, sqlite3\n"
               "c = sqlite3.connect(':memory:')\n"
               "c.execute('create table U2 (ID INTEGER, R REAL, T TEXT)')\n"
               "c.executescript(open(sys.argv[1], encoding='utf-8', errors='replace', newline='').read())\n"
               "for r in c.execute('select ID, R, T from U2 order by ID'): print(ascii(r))\n",
               {sql}),
        "(1, 1234567890.1234567, None)\n(2, 0.30000000000000004, '')\n(3, 1e+300, 'a\\nb')\n"
        "(4, None, 'c\\r\\nd\\x01e\\ufffd')\n");

    const std::string xml = dir.Path("u.xml");
    Unload("Xml", "U", xml, {"FieldNodeType=Child Element", "RootName=DataSet", "RecordName=U"});
    EXPECT_EQ(Python(dir,
                     "import sys, xml.etree.ElementTree as E\n"
                     "for r in E.parse(sys.argv[1]).getroot(): print(ascii([(c.tag, c.text) for c in r]))\n",
                     {xml}),
              "[('ID', '1'), ('R', '1234567890.1234567'), ('T', None)]\n"
              "[('ID', '2'), ('R', '0.30000000000000004'), ('T', None)]\n"
              "[('ID', '3'), ('R', '1e+300'), ('T', 'a\\nb')]\n"
              "[('ID', '4'), ('R', None), ('T', 'c\\r\\nd\\ufffde\\ufffd')]\n");
    EXPECT_TRUE(Holds(Read(dir.Path("run.log")),
                      "column \"T\" holds text that XML cannot hold as it stands, first at row 4"))
        << Read(dir.Path("run.log"));

    const std::string html = dir.Path("u.html");
    Unload("Html", "U", html);
    EXPECT_TRUE(Holds(Read(html), "1234567890.1234567")) << Read(html);

    for (const std::string ext : {"xlsx", "xls"}) {
        const std::string book = dir.Path("u." + ext);
        Unload("Excel", "U", book, {"SheetName=Data"});
        const std::string reader =
            ext == "xlsx" ? "import sys, openpyxl\n"
                            "s = openpyxl.load_workbook(sys.argv[1])['Data']\n"
                            "for r in s.iter_rows(min_row=2, values_only=True): print(ascii(r))\n"
                          : "import sys, xlrd\n"
                            "s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('Data')\n"
                            "for i in range(1, s.nrows): print(ascii(tuple(s.row_values(i))))\n";
        const std::string cells = Python(dir, reader, {book});
        EXPECT_TRUE(Holds(cells, "1234567890.1234567")) << ext << "\n" << cells;
        EXPECT_TRUE(Holds(cells, "0.30000000000000004")) << ext << "\n" << cells;
        EXPECT_TRUE(Holds(cells, "1e+300")) << ext << "\n" << cells;
        if (ext == "xlsx") {
            // The invalid byte became U+FFFD, and the file opens.
            EXPECT_TRUE(Holds(cells, "\\ufffd")) << cells;
            EXPECT_TRUE(Holds(Read(dir.Path("run.log")), "column \"T\" holds text that XML cannot hold"))
                << Read(dir.Path("run.log"));
        }
    }
}

// A format a table travels through: the unload's destination and keys, and the load that reads the
// file back.
struct TRoundTrip {
    const char* destType;
    const char* ext;
    std::vector<std::string> unloadKeys;
    std::string loadKeys;  // the source part of the load session, beyond the file; none: run as a script
    bool nulls;            // the format tells NULL from the empty text

    friend void PrintTo(const TRoundTrip& f, std::ostream* os) { *os << f.ext; }
};

const std::string kExcelLoad = "ConvertType=ExcelToTable\r\nSourceType=Excel\r\nSheet=Data\r\nHeader=-1\r\n";

const TRoundTrip kRoundTrips[] = {
    {"Csv",
     "csv",
     {"DestDelimiter=,", "DestQuotedBy=\"", "DestHeader=-1", "DestQuotedNumber=0", "DestReplaceCRLF=0"},
     "ConvertType=CsvToTable\r\nSourceType=Csv\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\n"
     "SourceQuotedBy=\"\r\nSourceHeader=-1\r\nSourceMultiLine=-1\r\n",
     false},
    {"Json",
     "json",
     {"JsonFormat=Array Without Name"},
     "ConvertType=JsonToTable\r\nSourceType=Json\r\nDataItem=[]\r\nSublevel=1\r\n",
     true},
    {"Xml",
     "xml",
     {"FieldNodeType=Child Element", "RootName=DataSet", "RecordName=RT"},
     "ConvertType=XmlToTable\r\nSourceType=Xml\r\nDataItem=<DataSet>|<RT>\r\nSublevel=1\r\nRecordOn=\r\n",
     false},
    {"Excel", "xlsx", {"SheetName=Data"}, kExcelLoad, false},
    {"Excel", "xls", {"SheetName=Data"}, kExcelLoad, false},
    {"Sql", "sql", {"DestDBType=Sqlite", "DestTable=BACK", "DestMode=Append"}, "", true},
};

// A table unloaded into each format and loaded back into an empty copy holds the same values;
// NULL stays NULL where the format can say it, and is the empty text where it cannot. One case a
// format.
class ValuesRoundTrip : public ValuesTravelTest, public ::testing::WithParamInterface<TRoundTrip> {
protected:
    static constexpr const char* kColumns = "(ID INTEGER, R REAL, I INTEGER, T TEXT, D DATE)";

    // Where the format cannot say NULL, a NULL text reads back as the empty text.
    std::string TableRows(const std::string& table, bool nulls) const {
        return Rows("select ID, typeof(R), printf('%!.17g', R), typeof(I), I, " +
                    std::string(nulls ? "quote(T)" : "quote(coalesce(T, ''))") + ", typeof(D), D from " +
                    table + " order by ID");
    }
};

TEST_P(ValuesRoundTrip, KeepsEveryValue) {
    const TRoundTrip& f = GetParam();
    Exec(std::string("CREATE TABLE RT ") + kColumns);
    Exec(
        "INSERT INTO RT VALUES"
        " (1, 0.1 + 0.2, 9223372036854775807, 'line' || char(10) || 'feed', '0001-01-01'),"
        " (2, 1234567890.1234567, -9223372036854775808, 'cr' || char(13, 10) || 'lf' || char(9) || 'tab', "
        "'9999-12-31'),"
        " (3, 5e-324, 0, 'say \"hi\" ''there''', '2024-02-29'),"
        " (4, 1e300, NULL, '', NULL),"
        " (5, -0.0, 42, NULL, '1900-01-01'),"
        " (6, -1.5, -1, '\xF0\x9F\x98\x80 outside the BMP', '1899-12-30'),"
        " (7, 2.5e-308, 1, 'cr' || char(13) || 'alone', '1900-02-28')");
    const std::string file = dir.Path(std::string("rt.") + f.ext);
    Unload(f.destType, "RT", file, f.unloadKeys);
    Exec(std::string("CREATE TABLE BACK ") + kColumns);
    const int code = f.loadKeys.empty()
                         ? RunProgram({"sql=" + file, "dbtype=Sqlite", "database=" + dir.Path("source.db")})
                         : Load("back.ldr", f.loadKeys + "DestType=Table\r\nSourceFile=" + file +
                                                "\r\nDestTable=BACK\r\nLoadType=0\r\n");
    EXPECT_EQ(code, 0) << f.ext << "\n" << Log();
    EXPECT_EQ(TableRows("BACK", f.nulls), TableRows("RT", f.nulls)) << f.ext;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ValuesRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<TRoundTrip>& info) {
                             return std::string(info.param.ext);
                         });

}  // namespace
