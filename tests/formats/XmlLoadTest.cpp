#include <gtest/gtest.h>

#include <sqlite3.h>
#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "RunQuillmoor.h"

namespace {

// The rows of a query, "|" between values, "\n" after each row.
std::string Sql(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    std::string out;
    char* error = nullptr;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int n, char** values, char**) {
            auto& s = *static_cast<std::string*>(text);
            for (int i = 0; i < n; ++i) s += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
            s += "\n";
            return 0;
        },
        &out, &error);
    if (error) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return out;
}

}  // namespace

TEST(XmlLoadTest, SavedSessionLoadsTheRecordsIntoATable) {
    TTempDir dir;
    const std::string database = dir.Path("t.db");
    Sql(database,
        "create table BOOKS (id varchar(10), lang varchar(5), title varchar(50), price numeric(8,2));");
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
    EXPECT_EQ(Sql(database, "select id, lang, title, price from BOOKS order by id"),
              "b1|en|Dune|9.5\nb2||Café & Co|4\nb3|fr|Nana|NULL\n")
        << TTempDir::Read(log);
}
