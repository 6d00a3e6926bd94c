/*
 * Runs whole sessions from a written session file to the finished output and compares the files
 * byte for byte. Each test prepares tables, builds the lines of a session, adds its own source and
 * destination keys, writes them with WriteSession and hands the path to Run. The fixture supplies
 * table EMP with one row, which the tests extend. Besides plain tables and queries this covers
 * sets of tables, values written to separate files, SQL scripts and a load followed by an unload.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "UnloadTestUtil.h"

using namespace qm;
using namespace qm::test;

namespace {

class UnloadSessionTest : public UnloadTest {
protected:
    void SetUp() override {
        // Comes first, because Exec needs the database that the base class prepares.
        UnloadTest::SetUp();
        Exec("CREATE TABLE EMP (ID INTEGER, NAME VARCHAR(20))");
        Exec("INSERT INTO EMP VALUES (1, 'a')");
    }

    // An unload section with the text settings of the examples: delimiter
    // ",", quote '"', header on, numbers bare.
    std::vector<std::string> Section(const std::string& convertType, const std::string& destType,
                                     const std::string& delimiter = ",") {
        // The text settings go behind the section's own lines, and a test pushes further keys
        // behind those, so all of them land in the same section.
        std::vector<std::string> lines = UnloadSection(convertType, destType);
        lines.insert(lines.end(), {"DestDelimiter=" + delimiter, "DestQuotedBy=\"", "DestHeader=-1",
                                   "DestQuotedNumber=0"});
        return lines;
    }
};

}  // namespace

TEST_F(UnloadSessionTest, TableToFile) {
    std::vector<std::string> lines = Section("TableToSelectFile", "Csv");
    lines.push_back("SourceTable=EMP");
    lines.push_back("DestFile=" + dir.Path("emp.csv"));
    ASSERT_TRUE(Run(WriteSession("emp.uld", lines)));
    // Column names are quoted like text, while the number stays bare because of
    // DestQuotedNumber=0.
    EXPECT_EQ(Read(dir.Path("emp.csv")), "\"ID\",\"NAME\"\r\n1,\"a\"\r\n");
}

TEST_F(UnloadSessionTest, TablesToFilesOneFilePerTableNamedAfterIt) {
    Exec("CREATE TABLE DEPT (ID INTEGER, NAME VARCHAR(20))");
    Exec("INSERT INTO DEPT VALUES (10, 'x')");
    // Two tables whose names make the same file name.
    Exec("CREATE TABLE \"A/B\" (ID INTEGER)");
    Exec("CREATE TABLE \"A_B\" (ID INTEGER)");
    Exec("INSERT INTO \"A/B\" VALUES (1)");
    Exec("INSERT INTO \"A_B\" VALUES (2)");
    std::vector<std::string> lines = Section("TableSetToSelectFileSet", "TsvSet", "TAB");
    // A slash cannot stand in a file name and becomes "_", so A/B and A_B both want A_B.tsv. The
    // one listed first gets the name and the second gets "_2"; the values 1 and 2 show which table
    // went where.
    lines.push_back("SelectedItems=EMP,DEPT,A/B,A_B");
    lines.push_back("DestFolder=" + dir.Path("out"));
    ASSERT_TRUE(Run(WriteSession("all.ula", lines)));
    EXPECT_EQ(Read(dir.Path("out/EMP.tsv")), "\"ID\"\t\"NAME\"\r\n1\t\"a\"\r\n");
    EXPECT_EQ(Read(dir.Path("out/DEPT.tsv")), "\"ID\"\t\"NAME\"\r\n10\t\"x\"\r\n");
    EXPECT_EQ(Read(dir.Path("out/A_B.tsv")), "\"ID\"\r\n1\r\n");
    EXPECT_EQ(Read(dir.Path("out/A_B_2.tsv")), "\"ID\"\r\n2\r\n");
}

TEST_F(UnloadSessionTest, SimilarTablesIntoOneFile) {
    Exec("CREATE TABLE EMP2 (ID INTEGER, NAME VARCHAR(20))");
    Exec("INSERT INTO EMP2 VALUES (2, 'b'), (3, 'c')");
    std::vector<std::string> lines = Section("TableSetToSelectFile", "Csv");
    lines.push_back("SelectedItems=EMP,EMP2");
    lines.push_back("DestFile=" + dir.Path("all.csv"));
    ASSERT_TRUE(Run(WriteSession("all.uls", lines)));
    // The header is written once, and the rows follow in the order in which the tables are
    // selected.
    EXPECT_EQ(Read(dir.Path("all.csv")), "\"ID\",\"NAME\"\r\n1,\"a\"\r\n2,\"b\"\r\n3,\"c\"\r\n");
}

TEST_F(UnloadSessionTest, QueryToFile) {
    Exec("INSERT INTO EMP VALUES (2, 'b')");
    // Typed with LF line breaks and a closing ";".
    std::vector<std::string> lines = Section("QueryToSelectFile", "Csv");
    // Each {<br>} stands for a line break, since a key holds a single line. The break after "no
    // filter" matters: without it the order by would belong to the comment and the descending
    // order, 20 before 10, would no longer be asked for.
    lines.push_back("Sql=select NAME, ID * 10 AS TEN{<br>}from EMP -- no filter{<br>}order by ID desc;");
    lines.push_back("DestFile=" + dir.Path("q.csv"));
    ASSERT_TRUE(Run(WriteSession("q.ulq", lines)));
    EXPECT_EQ(Read(dir.Path("q.csv")), "\"NAME\",\"TEN\"\r\n\"b\",20\r\n\"a\",10\r\n");
}

TEST_F(UnloadSessionTest, LobValuesGoToNumberedFilesByteForByte) {
    Exec("CREATE TABLE PIC (ID INTEGER, PHOTO BLOB)");
    // The lengths are given because the first literal contains a zero byte, at which a plain
    // conversion would stop. The last value is 70003 bytes, nearly all of them zero, so a cut at a
    // zero byte or a lost tail would show.
    const std::vector<std::string> photos = {std::string("\x89PNG\0\r\n\x1A", 8),
                                             std::string("\xFF\xD8\xFF", 3),
                                             std::string(70000, '\0') + "end"};
    for (std::size_t i = 0; i < photos.size(); ++i) {
        TUniQuery insert(&db->GetConnection());
        insert.SetSQL("INSERT INTO PIC VALUES (:id, :photo)");
        // The index starts at 0 and the IDs at 1, in step with the numbers of the expected files.
        insert.ParamByName("id").SetValue(TValue::Integer(static_cast<std::int64_t>(i + 1)));
        insert.ParamByName("photo").SetValue(TValue::Bytes(TBytes(photos[i].begin(), photos[i].end())));
        insert.Execute();
    }
    std::vector<std::string> lines = Section("TableToSelectFile", "Csv");
    lines.push_back("SourceTable=PIC");
    lines.push_back("DestFile=" + dir.Path("pic.csv"));
    lines.push_back("ExportBlob=1");
    lines.push_back("ToSeparateFile=1");
    lines.push_back("FolderRoot=" + dir.Path("blobs"));
    // The folder number is the file number divided by 2, rounded down: file 1 goes to folder 0,
    // files 2 and 3 to folder 1. The first folder thus holds one file fewer.
    lines.push_back("FolderFileCount=2");
    ASSERT_TRUE(Run(WriteSession("pic.uld", lines)));
    const std::string files[] = {"blobs/00000000/00000001.PHOTO.blob", "blobs/00000001/00000002.PHOTO.blob",
                                 "blobs/00000001/00000003.PHOTO.blob"};
    std::string csv = "\"ID\",\"PHOTO\"\r\n";
    for (std::size_t i = 0; i < photos.size(); ++i) {
        EXPECT_EQ(Read(dir.Path(files[i])), photos[i]) << files[i];
        // The column holds the full path of the written file, quoted as text, in place of the
        // bytes.
        csv += std::to_string(i + 1) + ",\"" + dir.Path(files[i]) + "\"\r\n";
    }
    EXPECT_EQ(Read(dir.Path("pic.csv")), csv);
}

TEST_F(UnloadSessionTest, TablesChosenOnlyInTheMapFormAreUnloaded) {
    Exec("CREATE TABLE DEPT (ID INTEGER, NAME VARCHAR(20))");
    Exec("CREATE TABLE SALGRADE (ID INTEGER, NAME VARCHAR(20))");
    Exec("INSERT INTO SALGRADE VALUES (3, 'c')");
    std::vector<std::string> lines = Section("TableSetToSelectFileSet", "CsvSet");
    // Each entry is a flag, "#" and a table name, with "|" between entries; no SelectedItems key
    // is added here. DEPT exists but has flag 0, so the absence of its file comes from the flag.
    lines.push_back("TableMaps=1#EMP|0#DEPT|1#SALGRADE");
    lines.push_back("DestFolder=" + dir.Path("out"));
    ASSERT_TRUE(Run(WriteSession("maps.ula", lines)));
    EXPECT_EQ(Read(dir.Path("out/EMP.csv")), "\"ID\",\"NAME\"\r\n1,\"a\"\r\n");
    EXPECT_EQ(Read(dir.Path("out/SALGRADE.csv")), "\"ID\",\"NAME\"\r\n3,\"c\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out/DEPT.csv")));
}

TEST_F(UnloadSessionTest, SqlScriptByStatementKind) {
    // The table holds it's with one quote; the script has to double it again to be valid SQL.
    Exec("INSERT INTO EMP VALUES (2, 'it''s')");
    // Pairs a DestMode with the script expected. UPDATE puts the key column ID in the where clause
    // and the rest in set; an empty mode deletes all rows first and then inserts them.
    struct Case {
        const char* mode;
        std::string script;
    } cases[] = {
        {"UPDATE",
         "update \"HR\".\"EMP\" set \"NAME\"='a'\r\nwhere \"ID\"=1 ;\r\n"
         "update \"HR\".\"EMP\" set \"NAME\"='it''s'\r\nwhere \"ID\"=2 ;\r\n"},
        {"",
         "delete from \"HR\".\"EMP\";\r\n"
         "insert into \"HR\".\"EMP\" (\"ID\",\"NAME\") \r\n  values (1,'a') ;\r\n"
         "insert into \"HR\".\"EMP\" (\"ID\",\"NAME\") \r\n  values (2,'it''s') ;\r\n"},
    };
    for (const Case& c : cases) {
        // Adds the mode to the failure messages, including those raised while the session runs.
        SCOPED_TRACE(c.mode);
        // The mode is part of the name, so the two scripts go to separate files, empUPDATE.sql and
        // emp.sql.
        const std::string out = dir.Path(std::string("emp") + c.mode + ".sql");
        const std::string session =
            WriteSession("sql.uld", {"[Unload]", "ConvertType=TableToSelectFile", "SourceType=Table",
                                     "DestType=Sql", "SourceTable=EMP", "DestFile=" + out, "Encoding=UTF-8",
                                     "DestDBType=Oracle", "DestSchema=HR", "DestTable=EMP",
                                     std::string("DestMode=") + c.mode, "DestUpdateKey=ID"});
        ASSERT_TRUE(Run(session));
        EXPECT_EQ(Read(out), c.script);
    }
}

TEST_F(UnloadSessionTest, LoadedAndUnloadedAgainGivesTheSameBytes) {
    Exec("CREATE TABLE T (ID INTEGER, NAME VARCHAR(50), NOTE VARCHAR(100))");
    // Every record holds something that is easily lost on the way: a delimiter inside quotes,
    // doubled quotes, characters beyond ASCII, a line break inside a value, and empty texts that
    // must come back as "" and not as nothing.
    const std::string csv =
        "\"ID\",\"NAME\",\"NOTE\"\r\n"
        "1,\"Smith, J\",\"He said \"\"hi\"\"\"\r\n"
        "2,\"Zo\xC3\xAB \xC3\x86r\xC3\xB8\",\"line one\r\nline two\"\r\n"
        "3,\"\xE6\x97\xA5\xE6\x9C\xAC\",\"a,b;c \"\"\"\"\"\r\n"
        "4,\"\",\"\"\r\n";
    const std::string in = dir.Write("in.csv", csv);
    // The quoted line break of record 2 needs SourceMultiLine=-1, or the record would be cut in
    // two.
    const std::string load = dir.Write(
        "in.ldr",
        "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=" + in +
            "\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\nSourceMultiLine=-1\r\n"
            "SourceEncodingName=UTF-8\r\nDestTable=T\r\nLoadType=0\r\n"
            "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
            dir.Path("source.db") + "\r\n");
    // The unload below reads the rows that this load puts into T, so it must succeed first.
    ASSERT_TRUE(Run(load));
    std::vector<std::string> lines = Section("TableToSelectFile", "Csv");
    lines.push_back("SourceTable=T");
    // Keeps line breaks inside values as they are, which the second record needs to come back
    // unchanged.
    lines.push_back("DestReplaceCRLF=0");
    lines.push_back("DestFile=" + dir.Path("out.csv"));
    ASSERT_TRUE(Run(WriteSession("out.uld", lines)));
    EXPECT_EQ(Read(dir.Path("out.csv")), csv);
}
