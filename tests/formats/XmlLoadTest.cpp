/*
 * Runs the program on a saved load session and queries the SQLite table afterwards, so that
 * parsing, decoding and inserting are checked together.
 */
#include <gtest/gtest.h>

#include <string>

#include "../foundation/TempDir.h"
#include "RunQuillmoor.h"

TEST(XmlLoadTest, SavedSessionLoadsTheRecordsIntoATable) {
    TTempDir dir;
    const std::string database = dir.Path("t.db");
    SqliteRows(
        database,
        "create table BOOKS (id varchar(10), lang varchar(5), title varchar(50), price numeric(8,2));");
    // The byte E9 is é in the declared iso-8859-1 encoding; the query must return it as UTF-8,
    // which shows that the declaration is obeyed.
    const std::string xml =
        dir.Write("catalog.xml",
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<catalog>\n"
                  "  <book id=\"b1\" lang=\"en\"><title>Dune</title><price>9.50</price></book>\n"
                  "  <book id=\"b2\"><title>Caf\xE9 &amp; Co</title><price>4</price></book>\n"
                  "  <book id=\"b3\" lang=\"fr\"><title>Nana</title></book>\n"
                  "</catalog>\n");
    const std::string session = dir.Write(
        "catalog.ldr",
        "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" + xml +
            "\r\nDataItem=<catalog>|<book>\r\nSublevel=1\r\nRecordOn=\r\nDestTable=BOOKS\r\n"
            "LoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
            database + "\r\n");
    const std::string log = dir.Path("run.log");
    EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 0) << TTempDir::Read(log);
    // A missing attribute or element depends on the column: b2 without lang gives an empty string
    // in the text column, b3 without price gives NULL in the numeric one. The price 9.50 comes
    // back as the number 9.5.
    EXPECT_EQ(SqliteRows(database, "select id, lang, title, price from BOOKS order by id"),
              "b1|en|Dune|9.5\nb2||Café & Co|4\nb3|fr|Nana|NULL\n")
        << TTempDir::Read(log);
}
