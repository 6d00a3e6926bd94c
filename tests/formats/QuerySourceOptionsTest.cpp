/*
 * Checks how a query's text survives the session file, how two queries compare, which statement is
 * run, and how a probe of a real table uses it. The first three tests work on options objects
 * without the database fixture. The last creates a table and calls PrepareConvert, which fills the
 * column names, table structure, sample rows and reader that the expectations then look at. Line
 * breaks matter throughout: whatever form is typed, loading and running give CRLF.
 */
#include <gtest/gtest.h>

#include "UnloadTestUtil.h"
#include "formats/UQuerySourceOptions.h"
#include "foundation/UMyIniFile.h"

using namespace qm;
using namespace qm::test;

TEST(QuerySourceOptions, QueryTextOnOneLineOfTheSessionFile) {
    struct Case {
        const char* name;
        std::string typed;
        std::string stored;  // the "Sql" value
        std::string loaded;
    } cases[] = {
        {"three lines", "select *\r\nfrom EMP\r\nwhere ID = 1", "select *{<br>}from EMP{<br>}where ID = 1",
         "select *\r\nfrom EMP\r\nwhere ID = 1"},
        {"LF only, a comment ending a line", "select * -- all\nfrom EMP\n",
         "select * -- all{<br>}from EMP{<br>}", "select * -- all\r\nfrom EMP\r\n"},
        {"CR only and blank lines", "select 1\r\r\nfrom dual", "select 1{<br>}{<br>}from dual",
         "select 1\r\n\r\nfrom dual"},
        {"one line", "select 1 from dual", "select 1 from dual", "select 1 from dual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string file = dir.Path("q.ulq");
        TSourceQueryOptions saved;
        saved.Sql = c.typed;
        saved.SaveToFile(file, "Unload");
        // The raw value is read so that the stored form is checked by itself. CRLF, a lone CR and
        // a lone LF each become one mark: "select 1\r\r\nfrom dual" is a CR and then a CRLF, so
        // two marks.
        EXPECT_EQ(TMyIniFile(file).ReadString("Unload", "Sql", ""), c.stored);
        TSourceQueryOptions loaded;
        loaded.LoadFromFile(file, "Unload");
        EXPECT_EQ(loaded.Sql, c.loaded);
        // This holds although saved.Sql still has its typed breaks, LF in the second case against
        // CRLF in the loaded text.
        EXPECT_TRUE(loaded.SameAs(saved));
    }
}

TEST(QuerySourceOptions, SameQueriesDifferOnlyInSurroundingBlanks) {
    TSourceQueryOptions a, b;
    a.Sql = "  select 1\nfrom dual \r\n";
    b.Sql = "select 1\r\nfrom dual";
    EXPECT_TRUE(a.SameAs(b));
    // Only the case of one word changes here, and that is enough to make the queries differ.
    b.Sql = "select 1\r\nfrom DUAL";
    EXPECT_FALSE(a.SameAs(b));
}

TEST(QuerySourceOptions, RunStatementAndDescription) {
    struct Case {
        const char* name;
        std::string sql;
        std::string run;
    } cases[] = {
        {"closing semicolon and blanks", "select 1 from dual ;  \r\n", "select 1 from dual "},
        {"only the last semicolon", "select 1 from dual;;", "select 1 from dual;"},
        {"LF lines", "\nselect 1\nfrom dual\n", "select 1\r\nfrom dual"},
    };
    // Surrounding blanks go first, then one semicolon, with no second trim: "select 1 from dual ;
    // \r\n" keeps the blank that stood before the semicolon.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQuerySourceOptions options;
        options.QueryPart->Sql = c.sql;
        EXPECT_EQ(options.GetRunSql(), c.run);
    }

    TQuerySourceOptions options;
    EXPECT_EQ(options.ItemName, "Data");
    const std::string eighty(80, 'x');
    options.QueryPart->Sql = eighty + std::string(20, 'y');
    // The 100 characters are cut to 80 plus " ...", which makes 84. A text of 84 is therefore kept
    // whole, as cutting it would save nothing.
    EXPECT_EQ(options.GetSourceDescription(), eighty + " ...");
    options.QueryPart->Sql = std::string(84, 'z');
    EXPECT_EQ(options.GetSourceDescription(), std::string(84, 'z'));
    // Characters, not bytes.
    options.QueryPart->Sql = std::string(84, 'z') + "\xC3\xA9";
    EXPECT_EQ(options.GetSourceDescription(), std::string(80, 'z') + " ...");
    // 83 letters and one two-byte letter are 84 characters in 85 bytes, so a limit counted in
    // bytes would cut this text.
    options.QueryPart->Sql = std::string(83, 'z') + "\xC3\xA9";
    EXPECT_EQ(options.GetSourceDescription(), options.QueryPart->Sql);
}

namespace {

class QuerySourceTest : public UnloadTest {};

}  // namespace

TEST_F(QuerySourceTest, ProbeAndRunReadTheSameStatement) {
    Exec("CREATE TABLE EMP (ID INTEGER, NAME VARCHAR(20))");
    Exec("INSERT INTO EMP VALUES (1, 'a'), (2, 'b')");
    TQuerySourceOptions options;
    // The comment ends the first line: with the line break lost the query
    // would end there.
    options.QueryPart->Sql = "select ID, NAME -- both\nfrom EMP where ID > 1;\n";
    options.PrepareConvert();
    EXPECT_EQ(options.OriginColumnNames, (TStringList{"ID", "NAME"}));
    EXPECT_EQ(options.TableStruct->FieldNames, (TStringList{"ID", "NAME"}));
    EXPECT_EQ(options.SampleRows, (TSampleRows{{"2", "b"}}));
    // The cast is unchecked, so it is valid only while a query source creates a TUniDBReader.
    auto& reader = static_cast<TUniDBReader&>(*options.CreatedReader);
    EXPECT_EQ(reader.Sql, "select ID, NAME -- both\r\nfrom EMP where ID > 1");
    EXPECT_EQ(reader.SourceKind, "Query");

    // A selection of columns: the written fields follow it.
    options.ClearColumns();
    options.AddColumn(1, "NAME");
    // The structure still describes both columns from the first call; preparing again rebuilds it
    // from the selection.
    options.PrepareConvert();
    EXPECT_EQ(options.TableStruct->FieldNames, (TStringList{"NAME"}));
    const std::string describe = options.Describe();
    EXPECT_NE(describe.find("Source Field Morvek Type:\r\nNAME=ftString\r\n"), std::string::npos) << describe;
}
