/*
 * Runs small hand-written CSV texts through the whole program and compares what SQLite then holds
 * with the expected rows. Each case works in its own temporary directory: an empty table is
 * created, the CSV and a session file naming both are written, the program runs, and the table is
 * read back. Exit code and stored rows are checked separately, so a run that reports success but
 * stores wrong data still fails.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "../foundation/CaseName.h"
#include "../foundation/TempDir.h"
#include "RunQuillmoor.h"

namespace {

// The edge cases of comma-separated files, written here by hand, each loaded through the program
// into a table of three text columns: every value arrives as the file holds it.
struct TCsvCase {
    const char* name;
    std::string csv;   // the whole file, header A,B,C first
    std::string rows;  // A|B|C of each stored row, NULL as "NULL", "\n" after each

    // gtest finds this overload by argument lookup and prints the case name in place of the
    // struct's raw bytes.
    friend void PrintTo(const TCsvCase& c, std::ostream* os) { *os << c.name; }
};

// A line break ends a record in any of its styles, but inside quotes it is data: "x\r\ny" must
// come back with both characters. Empty fields are expected as empty strings, not NULL, so 1,,3
// gives 1||3. The byte-order mark is a literal of its own because a hex escape swallows every hex
// digit after it, and the header's A is one.
const TCsvCase kCases[] = {
    {"plain", "A,B,C\n1,2,3\n4,5,6\n", "1|2|3\n4|5|6\n"},
    {"no line break at the end", "A,B,C\n1,2,3", "1|2|3\n"},
    {"CR LF lines", "A,B,C\r\n1,2,3\r\n4,5,6\r\n", "1|2|3\n4|5|6\n"},
    {"quoted fields", "A,B,C\n\"1\",\"two\",\"3\"\n", "1|two|3\n"},
    {"a delimiter inside quotes", "A,B,C\n\"x,y\",z,\",\"\n", "x,y|z|,\n"},
    {"escaped quotes", "A,B,C\n\"say \"\"hi\"\"\",\"\"\"\",\"a\"\"b\"\n", "say \"hi\"|\"|a\"b\n"},
    {"empty fields", "A,B,C\n1,,3\n\"\",\"\",x\n", "1||3\n||x\n"},
    {"UTF-8", "A,B,C\nZo\xC3\xAB,\xE2\x9C\x93,\xF0\x9F\x98\x80\n",
     "Zo\xC3\xAB|\xE2\x9C\x93|\xF0\x9F\x98\x80\n"},
    {"UTF-8 with a byte-order mark",
     "\xEF\xBB\xBF"
     "A,B,C\n\xC3\xA9,b,c\n",
     "\xC3\xA9|b|c\n"},
    {"JSON inside a field", "A,B,C\n1,\"{\"\"a\"\": [1, 2], \"\"b\"\": \"\"x,y\"\"}\",3\n",
     "1|{\"a\": [1, 2], \"b\": \"x,y\"}|3\n"},
    {"a multi-line value, LF", "A,B,C\n1,\"x\ny\",3\n", "1|x\ny|3\n"},
    {"a multi-line value, CR LF", "A,B,C\r\n1,\"x\r\ny\",3\r\n", "1|x\r\ny|3\n"},
    {"a multi-line value, CR", "A,B,C\r1,\"x\ry\",3\r", "1|x\ry|3\n"},
    {"blank lines inside a value", "A,B,C\n1,\"x\n\n\ny\",3\n", "1|x\n\n\ny|3\n"},
    {"a value of line breaks alone", "A,B,C\n1,\"\n\n\",3\n", "1|\n\n|3\n"},
    {"blank lines between records", "A,B,C\n1,2,3\n\n\n4,5,6\n", "1|2|3\n4|5|6\n"},
};

class CsvEdgeCasesTest : public ::testing::TestWithParam<TCsvCase> {};

TEST_P(CsvEdgeCasesTest, LoadsExactly) {
    const TCsvCase& c = GetParam();
    TTempDir dir;
    const std::string database = dir.Path("t.db");
    SqliteRows(database, "create table T (A TEXT, B TEXT, C TEXT);");
    const std::string csv = dir.Write("t.csv", c.csv);
    const std::string session = dir.Write(
        "t.ldr",
        "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=" + csv +
            "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\n"
            "SourceMultiLine=-1\r\nDestTable=T\r\nLoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
            database + "\r\n");
    const std::string log = dir.Path("run.log");
    EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 0) << TTempDir::Read(log);
    // The table has no column to sort by, so rowid stands for the order in which the rows were
    // stored.
    EXPECT_EQ(SqliteRows(database, "select A, B, C from T order by rowid"), c.rows);
}

INSTANTIATE_TEST_SUITE_P(EachCase, CsvEdgeCasesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCsvCase>& info) {
                             // gtest allows no spaces in a parameter's name, so a title such as
                             // "CR LF lines" has to be converted first.
                             return qm::test::CaseName(info.param.name);
                         });

}  // namespace
