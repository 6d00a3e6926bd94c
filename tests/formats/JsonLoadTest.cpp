/*
 * Runs the program end to end: it creates a SQLite table, writes a JSON Lines file and a session
 * file that names both, starts the program with that session, and compares the stored rows and the
 * log with what the file holds.
 */
#include <gtest/gtest.h>

#include <string>

#include "../foundation/TempDir.h"
#include "RunQuillmoor.h"

TEST(JsonLoadTest, SavedSessionLoadsJsonLinesIntoATable) {
    TTempDir dir;
    const std::string database = dir.Path("t.db");
    SqliteRows(database, "create table PEOPLE (id integer, name varchar(20), price numeric(8,2));");
    // A blank line gives no row; null loads as NULL; escapes and non-ASCII text arrive decoded.
    const std::string jsonl = dir.Write("people.jsonl",
                                        "{\"id\":1,\"name\":\"Ann \\\"A\\\"\",\"price\":9.50}\n"
                                        "\n"
                                        "{\"id\":2,\"name\":\"Zo\\u00eb\",\"price\":null}\r\n"
                                        "{\"id\":3,\"name\":\"Bj\xC3\xB6rn\",\"price\":4}\n");
    // The session is INI text with CR LF line ends; the paths of the source file and the database
    // are put in as they are.
    const std::string session = dir.Write(
        "people.ldr",
        "[Load]\r\nConvertType=JsonToTable\r\nSourceType=Json\r\nDestType=Table\r\nSourceFile=" + jsonl +
            "\r\nDataItem=[]\r\nSublevel=1\r\nDestTable=PEOPLE\r\nLoadType=0\r\n[TargetDB]\r\n"
            "DBType=Sqlite\r\nDatabase=" +
            database + "\r\n");
    const std::string log = dir.Path("run.log");
    EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 0) << TTempDir::Read(log);
    // The price 9.50 comes back as 9.5, because the numeric column stores a number and not its
    // text.
    EXPECT_EQ(SqliteRows(database, "select id, name, price from PEOPLE order by id"),
              "1|Ann \"A\"|9.5\n2|Zo\xC3\xAB|NULL\n3|Bj\xC3\xB6rn|4\n")
        << TTempDir::Read(log);
    EXPECT_NE(TTempDir::Read(log).find("Total Convert Records: 3"), std::string::npos) << TTempDir::Read(log);
}
