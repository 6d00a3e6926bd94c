#include <gtest/gtest.h>

#include <string>

#include "../foundation/TempDir.h"
#include "RunQuillmoor.h"

// A data record with more fields than the header is refused as a row error that names its line
// and the counts; the records around it load, and empty fields past the header (a trailing
// delimiter) are no reason to refuse one.
TEST(CsvWideRowTest, ARecordWiderThanTheHeaderIsARowError) {
    TTempDir dir;
    const std::string database = dir.Path("t.db");
    SqliteRows(database, "create table T (id integer, name varchar(20), qty integer);");
    const std::string csv = dir.Write("t.csv",
                                      "id,name,qty\r\n1,a,10\r\n2,b,20,oops,more\r\n3,c,30,\r\n4,\"d,e\",40\r\n");
    const std::string session = dir.Write(
        "t.ldr", "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=" + csv +
                     "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\n"
                     "DestTable=T\r\nLoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + database + "\r\n");
    const std::string log = dir.Path("run.log");
    EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 1) << TTempDir::Read(log);
    EXPECT_EQ(SqliteRows(database, "select id, name, qty from T order by id"), "1|a|10\n3|c|30\n4|d,e|40\n");
    const std::string text = TTempDir::Read(log);
    EXPECT_NE(text.find("Line 3 has 5 fields, more than the 3 columns of the header"), std::string::npos) << text;
    EXPECT_NE(text.find("Total Convert Records: 3"), std::string::npos) << text;
}
