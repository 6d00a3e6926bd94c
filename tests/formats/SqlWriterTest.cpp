/*
 * Checks the SQL script writer by the file it leaves: the encoding, the prologue and statement of
 * each write mode, and a value that cannot be written as a literal. Emp fills the table structure,
 * and WriteRows takes a new writer through a whole run on it. The writer is given the structure by
 * address, so the structure is declared first and outlives it. The last test calls the steps by
 * hand because it has to abandon a row halfway.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ExportTestUtil.h"
#include "database/UQuillmoorClassInit.h"
#include "formats/USqlWriter.h"
#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"

using namespace qm;

namespace {

// The second row has a quote and a comma inside a value, and the third is empty except for its
// key.
const TSampleRows kRows = {{"7369", "SMITH", "1980-12-17", "800"},
                           {"7499", "O'ALLEN, J", "1981-02-20", "1600.5"},
                           {"7521", "", "", ""}};

// Table SCOTT.EMP of the Oracle dialect, as a table destination fills it.
void Emp(TTableStruct& emp, const std::string& writeMode) {
    // Registration comes before SetDBType, which names a dialect. Emp runs several times in one
    // process, so registering again must do no harm.
    RegisterDatabaseClasses();
    emp.SetDBType("Oracle");
    emp.Schema = "SCOTT";
    emp.TableName = "EMP";
    emp.WriteMode = writeMode;
    emp.UpdateKey = "EMPNO";
    emp.SetFieldNames(TStringList{"EMPNO", "ENAME", "HIREDATE", "SAL"});
    // The types decide the form of a literal: numbers are written bare, strings in quotes and
    // dates through to_date.
    emp.FieldTypes = {{"EMPNO", ftInteger}, {"ENAME", ftString}, {"HIREDATE", ftDateTime}, {"SAL", ftFloat}};
}

// Writes the rows through the writer's whole run; the file's bytes.
std::string WriteRows(TTableStruct& emp, const std::string& file, const std::string& encoding,
                      const TSampleRows& rows = kRows) {
    TSqlWriter writer;
    writer.SetFileName(file);
    writer.SetEncoding(encoding);
    writer.SetTableStruct(&emp);
    writer.InitBySourceTableStruct(emp);
    // The sample is kRows even when other rows are written, so a run without rows still has one.
    writer.ReadSourceSample(kRows);
    WriteAll(writer, rows);
    return TTempDir::Read(file);
}

std::string Golden(const std::string& name) {
    return TTempDir::Read(std::string(QM_FIXTURES_DIR) + "/formats/" + name);
}

}  // namespace

TEST(SqlWriter, ReplaceScriptOfTheOracleDialectPerEncoding) {
    TTempDir dir;
    const std::string golden = Golden("emp_replace_oracle.sql");
    using UCharsetUtil::TTextEncoding;
    // The golden text is taken as UTF-8 without a byte order mark. The other cases are derived
    // from it by adding a mark or encoding it again, so one fixture serves all four.
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8", golden},
        {"UTF-8 + BOM", "\xEF\xBB\xBF" + golden},
        {"ANSI", UCharsetUtil::Encode(golden, TTextEncoding::Ansi)},
        {"Unicode", "\xFF\xFE" + UCharsetUtil::Encode(golden, TTextEncoding::Utf16LE)},
    };
    for (const auto& [encoding, bytes] : cases) {
        TTableStruct emp;
        Emp(emp, "Replace");
        EXPECT_EQ(WriteRows(emp, dir.Path("emp.sql"), encoding), bytes) << encoding;
    }
    // Each run kept the file before it: the last run's is the ANSI file.
    EXPECT_EQ(TTempDir::Read(dir.Path("emp.sql.bak")), UCharsetUtil::Encode(golden, TTextEncoding::Ansi));
}

TEST(SqlWriter, WriteModeChoosesPrologueAndStatement) {
    TTempDir dir;
    const TSampleRows one = {kRows[0]};
    struct Case {
        const char* mode;
        TSampleRows rows;
        std::string text;
    };
    const std::string insert =
        "insert into \"SCOTT\".\"EMP\" (\"EMPNO\",\"ENAME\",\"HIREDATE\",\"SAL\") \r\n"
        "  values (7369,'SMITH',to_date('1980-12-17','YYYY-MM-DD'),800) ;\r\n";
    const Case cases[] = {
        {"Append", one, insert},
        {"Insert", one, insert},
        {"Update", one,
         "update \"SCOTT\".\"EMP\" set \"ENAME\"='SMITH',\"HIREDATE\"=to_date('1980-12-17','YYYY-MM-DD'),"
         "\"SAL\"=800\r\nwhere \"EMPNO\"=7369 ;\r\n"},
        // A run without rows: only what comes before them.
        {"Replace", {}, "delete from \"SCOTT\".\"EMP\";\r\n"},
    };
    // Append and Insert give the same text. Update keeps the key column out of the set list and
    // uses it in the where clause. The delete of Replace belongs to the prologue, so it is written
    // even when no row follows.
    for (const Case& c : cases) {
        TTableStruct emp;
        Emp(emp, c.mode);
        EXPECT_EQ(WriteRows(emp, dir.Path("out.sql"), "UTF-8", c.rows), c.text) << c.mode;
    }
    TTableStruct emp;
    Emp(emp, "Upsert");
    const std::string upsert = WriteRows(emp, dir.Path("out.sql"), "UTF-8", one);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // Here nothing may come before the MERGE.
    EXPECT_EQ(upsert.rfind("MERGE INTO \"SCOTT\".\"EMP\"", 0), 0u) << upsert;
    EXPECT_EQ(upsert.substr(upsert.size() - 3), ";\r\n");
}

TEST(SqlWriter, ValueThatCannotBeALiteralFailsItsRowOnly) {
    TTempDir dir;
    TTableStruct emp;
    Emp(emp, "Append");
    TSqlWriter writer;
    writer.SetFileName(dir.Path("out.sql"));
    writer.SetEncoding("UTF-8");
    writer.SetTableStruct(&emp);
    writer.ReadSourceSample(kRows);
    writer.BeforeWork();
    // A row is BeginRow, one SetValue for each column, then Write. Without the Write, nothing of
    // the row reaches the file.
    writer.BeginRow();
    // Column 3 is SAL, a float whose literal has no quotes, so text after the number would become
    // part of the script. The error comes from SetValue itself, before any Write.
    EXPECT_THROW(writer.SetValue(3, "12;drop table emp"), Exception);
    // The failed row is never written; the next one is whole.
    writer.BeginRow();
    for (int c = 0; c < 4; ++c) writer.SetValue(c, kRows[0][static_cast<std::size_t>(c)]);
    writer.Write();
    writer.AfterWork();
    EXPECT_EQ(TTempDir::Read(dir.Path("out.sql")),
              "insert into \"SCOTT\".\"EMP\" (\"EMPNO\",\"ENAME\",\"HIREDATE\",\"SAL\") \r\n"
              "  values (7369,'SMITH',to_date('1980-12-17','YYYY-MM-DD'),800) ;\r\n");
}
