/*
 * Runs the database reader against a real SQLite table and checks what the record loop sees: row
 * counts, texts, positions, LOB files and fetch sizes. The fixture fills a table and has the
 * transfer factory make a reader; a test then sets the source, opens the reader, moves to row 1
 * and alternates HasNext, a value call and Next. The several ways to take a value are held against
 * FilteredValue, directly and through the read-ahead wrapper. Two tests need no database: one
 * saves and compares LOB options, the other uses a stub reader to check the descriptive texts of a
 * source. Settings shared by the whole program are put back once a test has changed them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DBWriterTestUtil.h"
#include "database/UBlobUnloadOptions.h"
#include "database/UDBReadSettings.h"
#include "database/UDBReader.h"
#include "database/UUniDBReader.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UDataApp.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UReadAheadDataReader.h"
#include "foundation/USystemUtil.h"

using namespace qm;

namespace {

// Stands in for a real reader where just the texts built by the base class matter: it has no rows
// and no fields, so the source is described from SourceKind, Table, Schema and Sql alone.
class TTestDBReader : public TDBReader {
public:
    void Open() override {}
    void Close() override {}
    void GotoIndex(std::int64_t) override {}
    bool HasNext() override { return false; }
    void Next() override {}
    std::string GetFieldName(int) override { return {}; }
    std::string GetFieldText(int) override { return {}; }
    void SetFetchRows(std::int32_t) override {}
    std::int32_t GetFetchRows() override { return 0; }
};

class SqliteReaderTest : public SqliteDBTest {
protected:
    void SetUp() override {
        SqliteDBTest::SetUp();
        // 1005 rows; every row has a photo of its own bytes, row 7 none.
        Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), PHOTO BLOB)");
        // The recursive query counts i from 1 to 1005, so row 5 holds "name 5" and the bytes of
        // "photo 5". With 1000 files to a folder, the last six rows fall into a second one.
        Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1005) "
            "INSERT INTO t SELECT i, 'name ' || i, CASE WHEN i = 7 THEN NULL ELSE "
            "CAST('photo ' || i AS BLOB) END FROM n");
        reader = transfer.CreateReader();
        reader->SourceKind = "Table";
        reader->Table = "t";
        reader->Sql = "select * from t";
    }

    // Reads every row the record loop's way; the texts of the given column.
    std::vector<std::string> ReadAll(int column, bool filtered = false) {
        std::vector<std::string> values;
        reader->Open();
        // An unknown count is -1, which skips the positioning; the loop then still begins with the
        // first row.
        if (reader->GetRowCount() > 0) reader->GotoIndex(1);
        while (reader->HasNext()) {
            // With LOB options set, the filtered value of a LOB can be the path of a file written
            // during this call, while GetFieldText gives the content itself.
            values.push_back(filtered ? reader->FilteredValue(column) : reader->GetFieldText(column));
            reader->Next();
        }
        // The reader stays open here, so that a test can still ask for its counts and names; a
        // further ReadAll opens it anew.
        return values;
    }

    std::unique_ptr<TUniDBReader> reader;
};

}  // namespace

TEST_F(SqliteReaderTest, ReadsTheWholeTable) {
    const std::vector<std::string> ids = ReadAll(0);
    ASSERT_EQ(ids.size(), 1005u);
    EXPECT_EQ(ids.front(), "1");
    EXPECT_EQ(ids.back(), "1005");
    EXPECT_EQ(reader->RowCount, 1005);
    EXPECT_EQ(reader->FieldNames, (TStringList{"id", "name", "PHOTO"}));
    EXPECT_EQ(reader->GetFieldName(1), "name");
    EXPECT_EQ(reader->GetSourceDescription(), "From Table: t");
    // The counts survive reading to the end; it is Close that resets them.
    reader->Close();
    EXPECT_EQ(reader->GetFieldCount(), 0);
    EXPECT_EQ(reader->RowCount, 0);

    // Opening again reads from the start.
    EXPECT_EQ(ReadAll(1).front(), "name 1");
}

// The record loop takes views, and reading ahead appends the values to its
// block, texts or raw values formatted later; all give what FilteredValue
// gives, for every kind of value, also once the rows' text buffers are reused,
// with either date-time text, and so does the whole read ahead.
TEST_F(SqliteReaderTest, ValueViewsGiveTheFilteredTexts) {
    Exec("CREATE TABLE m (i INTEGER, r REAL, d DATE, s DATETIME, v VARCHAR(40), b BLOB, n NUMERIC(9,2), "
         "t TIME, x)");
    // SQLite stores a text that does not fit the declared type as it is, so the date, time and
    // numeric columns can hold "no date", "late" and "x". The four rows are one of fitting values,
    // one of NULLs, one mostly of misfits and one of edge values.
    Exec("INSERT INTO m VALUES (1, 2.5, '2020-01-31', '2020-01-31 10:11:12', 'a text longer than sixteen', "
         "X'0102', 12.25, '10:11:12', 9000000000000000000), (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
         "NULL), (-7, 1e300, 'no date', '2021-02-03', 'short', X'', 'x', 'late', -0.5), (3, 0.1, "
         "'2022-12-31', '2022-12-31 00:00:00', '', X'FF', 5, '23:59:59.999', 'text')");
    reader->Table = "m";
    reader->Sql = "select * from m";
    // This switch is global to the program, so its old value is kept and set again after the loop.
    const bool fixed = FixedDateTimeText;
    for (const bool fixedText : {false, true}) {
        FixedDateTimeText = fixedText;
        reader->Open();
        reader->GotoIndex(1);
        const int columns = reader->GetFieldCount();
        ASSERT_EQ(columns, 9);
        int rows = 0;
        int rawCells = 0;
        std::string scratch;
        // The prefix shows that the append calls add to the text and do not replace it; resize(4)
        // cuts back to it for the next call.
        std::string appended = "kept";
        std::vector<std::string> values;
        // The formatter is fetched once for the open query and then serves the raw bytes of
        // different columns.
        const TDataReader::TRawFormat format = reader->RawFormat();
        ASSERT_TRUE(format);
        while (reader->HasNext()) {
            for (int c = 0; c < columns; ++c) {
                const std::string value = reader->FilteredValue(c);
                values.push_back(value);
                EXPECT_EQ(reader->FilteredValueView(c, scratch), value) << "row " << rows << " column " << c;
                reader->AppendFilteredValue(c, appended, scratch);
                EXPECT_EQ(appended, "kept" + value) << "row " << rows << " column " << c;
                appended.resize(4);
                // True means raw bytes were appended, to be formatted later. On false the finished
                // text has been appended instead, which is why the check after this block holds in
                // both cases.
                if (reader->AppendRawValue(c, appended, scratch)) {
                    ++rawCells;
                    std::string formatted = "kept";
                    format(std::string_view(appended).substr(4), formatted);
                    appended = formatted;
                }
                EXPECT_EQ(appended, "kept" + value) << "raw, row " << rows << " column " << c;
                appended.resize(4);
            }
            reader->Next();
            ++rows;
        }
        EXPECT_EQ(rows, 4);
        // The integers and reals; the dates too, but as fixed text.
        EXPECT_EQ(rawCells, fixedText ? 10 : 17);
        reader->Close();

        // The wrapper drives the same reader, which was closed just before so that the wrapper can
        // open it from the start.
        TReadAheadDataReader ahead(reader.get());
        ahead.Open();
        ahead.GotoIndex(1);
        std::size_t at = 0;
        while (ahead.HasNext()) {
            // at counts cells, so with 9 columns cell 9 gives 9 / 9 + 1, which is row 2.
            EXPECT_EQ(ahead.GetPositionText(), " Row " + std::to_string(at / columns + 1));
            for (int c = 0; c < columns && at < values.size(); ++c, ++at)
                EXPECT_EQ(ahead.FilteredValueView(c, scratch), values[at]) << "read ahead, cell " << at;
            ahead.Next();
        }
        EXPECT_EQ(at, values.size());
        ahead.Close();
    }
    FixedDateTimeText = fixed;
}

TEST_F(SqliteReaderTest, GotoIndexMovesForwardOnly) {
    reader->Open();
    reader->GotoIndex(1);
    reader->GotoIndex(5);
    EXPECT_EQ(reader->GetFieldText(0), "5");
    reader->GotoIndex(1);  // the reader never moves back
    EXPECT_EQ(reader->GetFieldText(0), "5");
    EXPECT_EQ(reader->GetRowIndex(), 5);

    TUniDBReader closed;
    // The target 1 lies behind the index set here, a move that an open reader ignores; a closed
    // one must still report that it has no query.
    closed.RowIndex = 3;
    EXPECT_EQ(MessageOf([&] { closed.GotoIndex(1); }), "Query is not active");
}

TEST_F(SqliteReaderTest, LobsIntoFilesInNumberedFolders) {
    TBlobUnloadOptions options;
    options.ToSeparateFile = true;
    options.FolderRoot = dir.Path("lobs");
    options.FolderFileCount = 1000;
    // The reader keeps the pointer, so the later changes to options take effect without setting it
    // again.
    reader->LobOptions = &options;
    // Writing the files must follow the record loop: no reading ahead.
    EXPECT_FALSE(reader->CanReadAhead());
    const std::vector<std::string> paths = ReadAll(2, true);
    ASSERT_EQ(paths.size(), 1005u);
    // The folder number is the row number divided by FolderFileCount: row 5 goes to folder 0, and
    // row 1000 is the first in folder 1.
    EXPECT_EQ(paths[4], dir.Path("lobs") + "/00000000/00000005.PHOTO.blob");
    EXPECT_EQ(TTempDir::Read(paths[4]), "photo 5");
    EXPECT_EQ(paths[999], dir.Path("lobs") + "/00000001/00001000.PHOTO.blob");
    EXPECT_EQ(TTempDir::Read(paths[6]), "");
    // Without the filter, and without separate files, a LOB reads as its text.
    EXPECT_EQ(ReadAll(2).at(4), "photo 5");
    options.ToSeparateFile = false;
    EXPECT_EQ(ReadAll(2, true).at(4), "photo 5");
    EXPECT_TRUE(reader->CanReadAhead());

    // A field name cannot lead the file out of its folder.
    options.ToSeparateFile = true;
    reader->SourceKind = "Query";
    reader->Sql = "select photo as \"../up\", photo as \"a/b.\" from t where id = 1";
    // The names from the earlier select are dropped, so that the files are named after the aliases
    // of this query.
    reader->FieldNames.Clear();
    // In the file name "../up" becomes "_._up" and "a/b." becomes "a_b._": slashes turn into
    // underscores, a leading dot is replaced and a trailing one is followed by an underscore.
    EXPECT_EQ(ReadAll(0, true).front(), dir.Path("lobs") + "/00000000/00000001._._up.blob");
    EXPECT_EQ(ReadAll(1, true).front(), dir.Path("lobs") + "/00000000/00000001.a_b._.blob");
    EXPECT_TRUE(std::filesystem::exists(dir.Path("lobs") + "/00000000/00000001._._up.blob"));

    // The row number is divided by this count, so zero is refused when the reader opens, before a
    // file is written.
    options.FolderFileCount = 0;
    EXPECT_EQ(MessageOf([&] { reader->Open(); }), "FolderFileCount must be at least 1, not 0.");
}

TEST_F(SqliteReaderTest, RowCounts) {
    struct Case {
        const char* sql;
        std::int64_t count;
        std::size_t read;
    };
    const Case cases[] = {
        {"select * from t where id <= 10", 10, 10},
        // The count statements cannot hold the ";": the count is unknown, the rows are all read.
        {"select * from t;", -1, 1005},
        // Not a plain select: the script runs it.
        {"with w as (select * from t where id > 1000) select * from w", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        reader->SourceKind = "Query";
        reader->Sql = c.sql;
        reader->FieldNames.Clear();
        EXPECT_EQ(ReadAll(0).size(), c.read);
        EXPECT_EQ(reader->GetRowCount(), c.count);
    }
}

TEST_F(SqliteReaderTest, AnSqlErrorFailsTheOpen) {
    // The two statements take different routes, a plain select and a script. On both, a failing
    // statement must reach the caller with SQLite's own message, unlike a failing count, which
    // just leaves the count at -1.
    for (const char* sql : {"select * from missing", "with w as (select 1) select * from missing"}) {
        reader->Sql = sql;
        EXPECT_EQ(MessageOf([&] { reader->Open(); }), "no such table: missing") << sql;
    }
    reader->Sql = "select * from missing";
    EXPECT_EQ(MessageOf([&] { reader->OpenFirst(10); }), "no such table: missing");
}

TEST_F(SqliteReaderTest, OpenFirstLimitsOnlyThatOpen) {
    reader->OpenFirst(10);
    // The limit goes into the statement that is run and not into Sql, so the next plain Open reads
    // the whole table again.
    EXPECT_EQ(reader->Sql, "select * from t");
    EXPECT_EQ(reader->GetRowCount(), 10);
    EXPECT_EQ(reader->FieldNames.Count(), 3u);
    EXPECT_EQ(ReadAll(0).size(), 1005u);

    // A query is never rewritten.
    reader->SourceKind = "Query";
    reader->OpenFirst(10);
    EXPECT_EQ(reader->GetRowCount(), 1005);
}

TEST_F(SqliteReaderTest, FetchSizeFromTheReadBufferSetting) {
    TScopedEnv env;
    // Points the settings file into the test's own folder, so the user's real settings are neither
    // read nor overwritten.
    env.Set("XDG_CONFIG_HOME", dir.Path("config"));
    struct Case {
        const char* ini;
        std::int32_t buffer;
        int fetch;
    };
    const Case cases[] = {
        {"", 50, 50},
        {"[DBRead]\r\nReadBuffer=500\r\n", 500, 500},
        {"[Unload]\r\nReadBuffer=200\r\n", 200, 200},
        {"[DBRead]\r\nReadBuffer=70000\r\n", 70000, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        const std::string file = TDBImportSettings::ConfigFileName();
        std::filesystem::remove(file);
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Load reads it. An empty case leaves no file at all, which gives the default
        // of 50.
        if (*c.ini) std::ofstream(file, std::ios::binary) << c.ini;
        TDBReadSettings::Load();
        EXPECT_EQ(TDBReadSettings::ReadBuffer(), c.buffer);
        auto r = transfer.CreateReader();
        // A buffer of 70000 is kept as the setting but is too large for a fetch size, so the
        // reader gets 50. Opening must not change the size the factory gave.
        EXPECT_EQ(r->GetFetchRows(), c.fetch);
        r->Sql = "select * from t";
        r->Open();
        EXPECT_EQ(r->GetFetchRows(), c.fetch);
    }
    TDBReadSettings::SetReadBuffer(120);
    TDBReadSettings::Save();
    EXPECT_EQ(TMyIniFile(TDBImportSettings::ConfigFileName()).ReadInteger("DBRead", "ReadBuffer", 0), 120);
    std::filesystem::remove(TDBImportSettings::ConfigFileName());
    // Loading with the file gone brings the default back, so the 120 does not reach later tests.
    TDBReadSettings::Load();
}

TEST(BlobUnloadOptions, SaveLoadCompare) {
    TTempDir dir;
    const std::string file = dir.Path("s.ini");
    TBlobUnloadOptions fresh;
    EXPECT_FALSE(fresh.ToSeparateFile);
    EXPECT_EQ(fresh.FolderFileCount, 0);
    TBlobUnloadOptions loaded;
    loaded.LoadFromFile(file, "Lob");
    // A missing file is no error, and loading it still changes the object: the folder count goes
    // from 0 to the default of 1000.
    EXPECT_EQ(loaded.FolderFileCount, 1000);
    EXPECT_FALSE(loaded.SameAs(fresh));

    TBlobUnloadOptions a;
    a.ExportBlob = true;
    a.ToSeparateFile = true;
    a.FolderRoot = "/data/lobs";
    a.FolderFileCount = 250;
    a.SaveToFile(file, "Lob");
    TBlobUnloadOptions b;
    b.LoadFromFile(file, "Lob");
    EXPECT_TRUE(b.SameAs(a));
    TBlobUnloadOptions c;
    c.Assign(a);
    EXPECT_TRUE(c.SameAs(a));
    // 1999 / 250 is 7, hence folder 00000007; the file keeps the full row number.
    EXPECT_EQ(c.GetBlobFilePath(1999), "/data/lobs/00000007/00001999");
    c.ExportClob = !c.ExportClob;
    EXPECT_FALSE(c.SameAs(a));
}

TEST(DataReader, DatabaseSourceTexts) {
    TTestDBReader reader;
    reader.SourceKind = "Query";
    // Of these 300 characters the description keeps the first 40 and the last 20 and puts dots in
    // place of the 240 between them.
    reader.Sql = std::string(40, 'h') + std::string(240, 'm') + std::string(20, 't');
    EXPECT_EQ(reader.GetSourceDescription(),
              "From Query: " + std::string(40, 'h') + "   ......   " + std::string(20, 't'));
    const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/Quillmoor";
    // With no table set the name is just the suffix. Asking for it also creates the folder, as the
    // next check shows.
    EXPECT_EQ(reader.GetBadFileName(), folder + "/_bad.csv");
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    reader.SourceKind = "Table";
    reader.Table = "ORDERS";
    EXPECT_EQ(reader.GetSourceDescription(), "From Table: ORDERS");
    reader.Schema = "SALES";
    EXPECT_EQ(reader.GetSourceDescription(), "From Table: SALES.ORDERS");
    // The file name takes the table in lower case and leaves out the schema.
    EXPECT_EQ(reader.GetBadFileName(), folder + "/orders_bad.csv");
    EXPECT_EQ(reader.GetPositionText(), " Row 0");
}
