/*
 * Checks the option objects that describe a load: where rows come from, how destination fields are
 * formatted, how many rows and errors are accepted, and one export setting. A typical test fills
 * an object, saves it to the "Load" section of an ini file in a temporary folder, loads a second
 * object from it and compares the two with SameAs. Other tests call PrepareConvert or
 * ConfigDataReader and inspect the resulting reader, so columns, names and flags have to be set
 * before those calls. The "cmdline" logger and the static export settings outlive a single test,
 * so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "SessionTestUtil.h"
#include "database/UOracleDateFormatParser.h"
#include "foundation/UFileReader.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/UMyIniFile.h"
#include "session/UConvertMiscOptions.h"
#include "session/UConvertRowsSelectOptions.h"
#include "session/UDBExportSettings.h"
#include "session/UFileSourceOptions.h"
#include "tests/database/TestUtil.h"
#include "tests/foundation/TempDir.h"
#include "tests/platform/http/LoopbackHttpServer.h"

using namespace qm;
using namespace qm::test;
namespace fs = std::filesystem;

namespace {

// A file source over TMemoryReader's cousin: a file reader that reads nothing.
class TNullFileReader : public TFileReader {
    QM_CLASS(TNullFileReader)
public:
    // RowIndex is inherited, and the three methods that move it keep it consistent although there
    // is no row to stand on.
    void Open() override { RowIndex = 1; }
    void Close() override {}
    void GotoIndex(std::int64_t rowIndex) override { RowIndex = rowIndex; }
    bool HasNext() override { return false; }
    void Next() override { ++RowIndex; }
    std::int64_t GetRowCount() override { return 0; }
    std::string ColumnValueNoFileName(int) override { return {}; }
};

class TTestFileSourceOptions : public TFileSourceOptions {
    QM_CLASS(TTestFileSourceOptions)
public:
    // ConfigDataReader gets its reader through this override, so MemoryReader has to be set before
    // that call. The object then owns the new reader through CreatedReader.
    void CreateDataReader() override {
        if (MemoryReader)
            CreatedReader = std::make_unique<TMemoryReader>();
        else
            CreatedReader = std::make_unique<TNullFileReader>();
    }
    // True produces a reader that is not a TFileReader, which is how the cast error is provoked.
    bool MemoryReader = false;
};

// A destination whose date-format matcher accepts the fields named "D...".
class TDateMatcher : public TDateFormatMatcher {
public:
    bool IsActive() override { return true; }
    // The prefix test is case-sensitive: "DCREATED" and "DDAY" pass, "NAME" and "AMOUNT" do not.
    bool AppliesTo(const std::string& field) override { return field.starts_with("D"); }
};

// Opens the ini file afresh, so a test sees what was really written and not what the option object
// remembers. The default "(missing)" tells an absent key from one stored with an empty value.
std::string Read(const std::string& file, const char* key) {
    return TMyIniFile(file).ReadString("Load", key, "(missing)");
}

}  // namespace

TEST(SourceOptions, ColumnsSaveOneBasedAndLoadBack) {
    TTempDir dir;
    const std::string file = dir.Path("s.ldr");
    TMemorySourceOptions saved;
    // Positions are zero-based in memory and one-based in the file, so 0 and 2 are written as
    // "1|3" and come back as "0" and "2".
    saved.AddColumn(0, "ID");
    saved.AddColumn(2, "NAME");
    saved.MapColumns = true;
    saved.SaveToFile(file, "Load");
    EXPECT_EQ(Read(file, "Columns"), "1|3");
    EXPECT_EQ(Read(file, "SelectedColumnNames"), "ID|NAME");
    EXPECT_EQ(Read(file, "MapColumns"), "1");

    TMemorySourceOptions loaded;
    loaded.LoadFromFile(file, "Load");
    EXPECT_EQ(loaded.Columns, (TStringList{"0", "2"}));
    EXPECT_EQ(loaded.SelectedColumnNames, (TStringList{"ID", "NAME"}));
    EXPECT_TRUE(loaded.MapColumns);
    EXPECT_TRUE(loaded.SameAs(saved));
    // Changing the second position from "2" to "1" while the names stay equal shows that SameAs
    // looks at the positions too.
    loaded.Columns.Put(1, "1");
    EXPECT_FALSE(loaded.SameAs(saved));

    // Empty keys leave the lists as they are; a bad entry raises the conversion error.
    TMyIniFile(file).WriteString("Load", "SelectedColumnNames", "");
    loaded.LoadFromFile(file, "Load");
    EXPECT_EQ(loaded.SelectedColumnNames, (TStringList{"ID", "NAME"}));
    TMyIniFile(file).WriteString("Load", "Columns", "1|x");
    // "1" converts, but "x" cannot be turned into a position, so the whole load fails with an
    // error naming the bad entry.
    EXPECT_EQ(MessageOf([&] { loaded.LoadFromFile(file, "Load"); }), "'x' is not a valid integer value");
}

// The first half checks how many sample rows PrepareConvert keeps, the second which reader it
// leaves for the saved column selection.
TEST(SourceOptions, SamplesAndTheColumnWindow) {
    struct Case {
        const char* name;
        std::int64_t rows;
        bool knownCount;
        // At most 10 rows are sampled: 3 rows give 3 samples, 500 give 10, and the limit holds as
        // well when the source cannot tell its row count.
        std::size_t samples;
    } counts[] = {{"3 rows", 3, true, 3}, {"500 rows", 500, true, 10}, {"unknown", 500, false, 10}};
    for (const Case& c : counts) {
        SCOPED_TRACE(c.name);
        TMemorySourceOptions source;
        source.Names = {"ID", "NAME", "CITY"};
        source.Rows = NumberedRows(3, c.rows);
        source.KnownCount = c.knownCount;
        source.PrepareConvert();
        EXPECT_EQ(source.OriginColumnNames, (TStringList{"ID", "NAME", "CITY"}));
        // An ASSERT, because back() on an empty list would be undefined.
        ASSERT_EQ(source.SampleRows.size(), c.samples);
        // Cells read "row.column" with rows from 1 and columns from 0, so the tenth sample is
        // "10.0", "10.1", "10.2". A matching last sample shows that sampling starts at the first
        // row and skips none.
        EXPECT_EQ(source.SampleRows.back(), (std::vector<std::string>{std::to_string(c.samples) + ".0",
                                                                      std::to_string(c.samples) + ".1",
                                                                      std::to_string(c.samples) + ".2"}));
        // No columns were chosen beforehand, so PrepareConvert selects all three in source order.
        EXPECT_EQ(source.Columns, (TStringList{"0", "1", "2"}));
        EXPECT_EQ(source.TableStruct->FieldNames, source.OriginColumnNames);
    }

    struct Window {
        const char* name;
        // The two lists run in parallel: the name at position i belongs to the column index at
        // position i.
        TStringList columns, names;
        bool whole;         // the reader itself, no column window
        TStringList shown;  // the names the item reads
    } windows[] = {
        {"all in order", {"0", "1", "2"}, {"ID", "NAME", "CITY"}, true, {"ID", "NAME", "CITY"}},
        {"one left out", {"0", "2"}, {"ID", "CITY"}, false, {"ID", "CITY"}},
        {"two swapped", {"1", "0", "2"}, {"NAME", "ID", "CITY"}, false, {"NAME", "ID", "CITY"}},
        // A saved index beyond the source is dropped and every column is read.
        {"beyond the source", {"0", "7"}, {"ID", "X"}, true, {"ID", "NAME", "CITY"}},
        // A name the source no longer has reads empty, unless the user mapped it (below).
        {"a lost name", {"0", "1"}, {"ID", "GONE"}, false, {"ID", ""}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        TMemorySourceOptions source;
        source.Names = {"ID", "NAME", "CITY"};
        source.Rows = NumberedRows(3, 2);
        source.Columns = w.columns;
        source.SelectedColumnNames = w.names;
        source.PrepareConvert();
        TDataReader* reader = source.DataReader();
        // Comparing addresses tells whether DataReader() hands out the created reader itself or
        // something wrapped around it to narrow or reorder the columns.
        EXPECT_EQ(reader == source.CreatedReader.get(), w.whole);
        TStringList shown;
        for (int i = 0; i < reader->GetFieldCount(); ++i) shown.Add(reader->GetFieldName(i));
        EXPECT_EQ(shown, w.shown);
    }
}

TEST(SourceOptions, MappedColumnsAreFoundByNameOrFailTheItem) {
    for (const bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "automatic");
        // A new source for each mode, since PrepareConvert rewrites Columns and the result must
        // not carry over.
        TMemorySourceOptions source;
        source.Names = {"CITY", "ID"};
        source.Rows = NumberedRows(2, 1);
        source.MapColumns = mapped;
        source.Columns = {"0", "1"};
        source.SelectedColumnNames = {"ID", "CITY"};
        // The names decide, not the saved positions.
        source.PrepareConvert();
        if (mapped) {
            // ID was saved at position 0 and CITY at 1, but the source now has CITY first. Looking
            // up the names turns "0", "1" into "1", "0".
            EXPECT_EQ(source.Columns, (TStringList{"1", "0"}));
        }
        source.SelectedColumnNames = {"ID", "NAME"};
        if (mapped) {
            EXPECT_EQ(MessageOf([&] { source.PrepareConvert(); }), "Column \"NAME\" not found in memory");
        } else {
            // Without explicit mapping a vanished name is tolerated and the item can still be
            // prepared.
            EXPECT_NO_THROW(source.PrepareConvert());
        }
    }
}

TEST(FileSourceOptions, KeysNamesAndComparison) {
    TTempDir dir;
    const std::string file = dir.Path("s.ldr");
    TTestFileSourceOptions saved;
    saved.SetSourceFile("/data/in/orders.2024.csv");
    // Only the last extension is cut off, so the dot inside "orders.2024" survives in the item
    // name.
    EXPECT_EQ(saved.ItemName, "orders.2024");
    EXPECT_EQ(saved.ItemTitle, "orders.2024");
    EXPECT_EQ(saved.GetSourceShortName(), "orders.2024.csv");
    EXPECT_EQ(saved.GetSourceDescription(), "/data/in/orders.2024.csv");
    saved.SetProperty("URL", "https://example.invalid/a.csv");
    // Set as "URL" and read as "Url": the case of this property name does not matter.
    EXPECT_EQ(saved.GetProperty("Url"), "https://example.invalid/a.csv");
    EXPECT_EQ(saved.GetProperty("DataFile"), "/data/in/orders.2024.csv");
    EXPECT_EQ(saved.GetProperty("other"), "");
    // Once a URL is set, it replaces the file path as the description.
    EXPECT_EQ(saved.GetSourceDescription(), "https://example.invalid/a.csv");
    // Loading a session that has a URL starts a download, so the URL is cleared before the save
    // and load round trip.
    saved.SourceUrl.clear();
    saved.SaveToFile(file, "Load");
    EXPECT_EQ(Read(file, "SourceFile"), "/data/in/orders.2024.csv");
    EXPECT_EQ(Read(file, "SourceUrl"), "");

    TTestFileSourceOptions loaded;
    loaded.LoadFromFile(file, "Load");
    EXPECT_TRUE(loaded.SameAs(saved));
    loaded.SourceFile = "/data/in/other.csv";
    EXPECT_FALSE(loaded.SameAs(saved));
    // Items of a set compare only the columns.
    loaded.SetType = "SetTypeNTo1";
    EXPECT_TRUE(loaded.SameAs(saved));

    // Older sessions name the file "DataFile".
    const std::string legacy = dir.Write("old.ldr", "[Load]\r\nDataFile=/data/old.txt\r\n");
    TTestFileSourceOptions old;
    old.LoadFromFile(legacy, "Load");
    EXPECT_EQ(old.SourceFile, "/data/old.txt");
    EXPECT_EQ(old.ItemName, "old");

    // The reader must be a file reader; the flags reach it.
    TTestFileSourceOptions flags;
    flags.AddFileNameColumn = true;
    flags.FileNameWithoutExt = true;
    flags.ConfigDataReader();
    // The cast holds because MemoryReader is false here, which makes CreateDataReader build a
    // TNullFileReader.
    const auto& reader = static_cast<TFileReader&>(*flags.CreatedReader);
    EXPECT_TRUE(reader.AddFileNameColumn);
    EXPECT_TRUE(reader.FileNameWithoutExt);
    TTestFileSourceOptions memory;
    memory.MemoryReader = true;
    EXPECT_EQ(MessageOf([&] { memory.ConfigDataReader(); }),
              "Cast Error: TDataReader to TFileReader, Real type: TMemoryReader");
}

TEST(FileSourceOptions, DownloadsTheUrlOnEveryLoadWithoutAWindow) {
    TTempDir dir;
    TLoopbackHttpServer server([](const TLoopbackRequest& request) {
        if (request.Target == "/a.csv") return TLoopbackHttpServer::Response("200 OK", "id\r\n1\r\n");
        return TLoopbackHttpServer::Response("404 Not Found", "missing");
    });
    TMemoryLogAppender log;
    log.SetInfoLevel();
    TLog::GetLogger("cmdline").AddAppender(&log);

    // The target starts with other content, so the later comparison proves that the download
    // replaced an existing file.
    const std::string target = dir.Write("a.csv", "old");
    const std::string session = dir.Write(
        "s.ldr", "[Load]\r\nSourceFile=" + target + "\r\nSourceUrl=" + server.Url("/a.csv") + "\r\n");
    TTestFileSourceOptions source;
    source.LoadFromFile(session, "Load");
    EXPECT_EQ(TTempDir::Read(target), "id\r\n1\r\n");
    ASSERT_EQ(log.Lines.size(), 4u);
    EXPECT_TRUE(log.Lines[1].ends_with("From " + server.Url("/a.csv")));
    EXPECT_TRUE(log.Lines[3].ends_with("End download"));
    // The logger was given the address of a local appender, so it is detached before the failing
    // downloads add more lines.
    TLog::GetLogger("cmdline").RemoveAppender(&log);

    struct Case {
        const char* name;
        std::string url;
        std::string file;
        const char* message;  // how the error text begins
    } failures[] = {
        {"404", server.Url("/gone.csv"), dir.Path("gone.csv"), "Download exception: "},
        {"refused", "http://127.0.0.1:1/a.csv", dir.Path("refused.csv"), "Download exception: "},
        {"a folder", server.Url("/a.csv"), dir.Path(""), "Download exception: Cannot replace"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        TTestFileSourceOptions failing;
        failing.SourceUrl = c.url;
        failing.SourceFile = c.file;
        const std::string message = MessageOf([&] { failing.DownloadSource(); });
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        // The message must go on after the prefix, so the user gets a reason as well.
        EXPECT_GT(message.size(), std::string_view("Download exception: ").size());
    }
    // A failed download must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(dir.Path("gone.csv")));
    EXPECT_FALSE(fs::exists(dir.Path("refused.csv")));
    EXPECT_TRUE(fs::is_directory(dir.Path("")));
}

TEST(DestOptions, ItemsFormatsAndNumbers) {
    TMemoryDestOptions dest([] { return std::make_unique<TRecordingWriter>(); });
    dest.DateFormatMatcher = std::make_unique<TDateMatcher>();
    // The values are field name, date format, NULLIF text and number flag.
    dest.AddMappedItem({"DCREATED", "yyyy-mm-dd", "NULL", false});
    dest.AddMappedItem({"NAME", "yyyy-mm-dd", "", false});  // the matcher refuses a format here
    dest.AddMappedItem({"AMOUNT", "", "", true});
    // AddItem takes the format as given: "NOTE" keeps "mm/dd/yyyy" although the matcher would not
    // accept that field.
    dest.AddItem({"NOTE", "mm/dd/yyyy", "-", false});
    EXPECT_EQ(dest.GetItemCount(), 4u);
    EXPECT_EQ(dest.GetItemFormat(0), "yyyy-mm-dd");
    EXPECT_EQ(dest.GetItemFormat(1), "");
    EXPECT_EQ(dest.GetItemFormat(3), "mm/dd/yyyy");
    EXPECT_EQ(dest.GetItemNullIf(0), "NULL");
    EXPECT_EQ(dest.GetItemNullIf(2), "");
    EXPECT_EQ(dest.GetItemNullIf(3), "-");
    EXPECT_TRUE(dest.IsNumberItem(2));
    EXPECT_FALSE(dest.IsNumberItem(0));

    // Number flags are not compared; names, formats and NULLIF texts are.
    TMemoryDestOptions other([] { return std::make_unique<TRecordingWriter>(); });
    other.AddItem({"DCREATED", "yyyy-mm-dd", "NULL", false});
    // The empty format equals the one in dest, where the matcher dropped "yyyy-mm-dd" for NAME.
    other.AddItem({"NAME", "", "", false});
    other.AddItem({"AMOUNT", "", "", false});
    other.AddItem({"NOTE", "mm/dd/yyyy", "-", false});
    EXPECT_TRUE(dest.SameAs(other));
    other.ItemNullIfs.SetValue("NOTE", "?");
    EXPECT_FALSE(dest.SameAs(other));

    dest.ClearItems();
    EXPECT_EQ(dest.GetItemCount(), 0u);
    EXPECT_TRUE(dest.ItemFormats.Empty());

    // Without a parser the matcher detects nothing and lists no formats.
    TDateMatcher matcher;
    const TSampleRows rows = {{"a", "2024-01-31", "31/01/2024"}, {"b", "1999-12-05", "05/12/1999"}};
    EXPECT_EQ(matcher.MatchFormat("DDAY", 1, rows), "");
    EXPECT_TRUE(matcher.GetFormatList().Empty());
    // With one, a field it applies to gets the database format of its column's samples (the
    // last value decides; a column of no dates gets the kind's default); other fields get none.
    TOracleDateFormatParser parser;
    matcher.Parser = &parser;
    EXPECT_EQ(matcher.MatchFormat("DDAY", 1, rows), "YYYY-MM-DD");
    // 31/01/2024 can only be day first, but the last sample, 05/12/1999, also reads as month 5,
    // day 12, and so the month-first format wins.
    EXPECT_EQ(matcher.MatchFormat("DDAY", 2, rows), "MM/DD/YYYY");
    EXPECT_EQ(matcher.MatchFormat("DDAY", 0, rows), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(matcher.MatchFormat("NAME", 1, rows), "");
    EXPECT_FALSE(matcher.GetFormatList().Empty());
}

TEST(RunOptions, KeysAndDefaults) {
    TTempDir dir;
    const std::string file = dir.Path("s.ldr");
    TConvertRowsSelectOptions rows;
    rows.LoadRowsType = "Part";
    rows.LoadRows = 10;
    rows.SkipRows = 99;
    rows.SaveToFile(file, "Load");
    TConvertMiscOptions misc;
    misc.ErrorsToAllow = 3;
    misc.LogFile = "/tmp/run.log";
    // The second save goes into the same section and must keep the three row keys already there.
    misc.SaveToFile(file, "Load");
    // Comparing the whole text pins the key order and the CRLF line ends as well as the values.
    EXPECT_EQ(TTempDir::Read(file),
              "[Load]\r\nLoadRowsType=Part\r\nLoadRows=10\r\nSkipRows=99\r\nErrorsToAllow=3\r\nLogFile=/tmp/"
              "run.log\r\n");

    TConvertRowsSelectOptions rowsBack;
    rowsBack.LoadFromFile(file, "Load");
    EXPECT_TRUE(rowsBack.SameAs(rows));
    TConvertMiscOptions miscBack;
    miscBack.LoadFromFile(file, "Load");
    EXPECT_TRUE(miscBack.SameAs(misc));

    // A file without the error limit gives 50; a new session starts with 0.
    const std::string bare = dir.Write("bare.ldr", "[Load]\r\n");
    TConvertMiscOptions fresh;
    EXPECT_EQ(fresh.ErrorsToAllow, 0);
    fresh.LoadFromFile(bare, "Load");
    EXPECT_EQ(fresh.ErrorsToAllow, 50);

    for (const char* type : {"Part", "PART", "part"}) {
        rows.LoadRowsType = type;
        EXPECT_TRUE(rows.IsPart()) << type;
    }
    // The whole word has to match, so "parts" does not count as a partial load, nor does an empty
    // type.
    for (const char* type : {"All", "", "parts"}) {
        rows.LoadRowsType = type;
        EXPECT_FALSE(rows.IsPart()) << type;
    }
}

TEST(DBExportSettings, LoadAndSaveInConfigIni) {
    TTempDir dir;
    TScopedEnv env;
    // Set before the first Load, so that the settings are read from and written to the temporary
    // folder.
    env.Set("XDG_CONFIG_HOME", dir.Path("config"));
    const std::string config = dir.Path("config/Quillmoor/config.ini");

    TDBExportSettings::Load();
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile());
    TDBExportSettings::SetNotCreateEmptyExportFile(true);
    TDBExportSettings::Save();
    EXPECT_EQ(TMyIniFile(config).ReadString("DBExport", "NotCreateEmptyExportFile", ""), "1");

    // The value in memory is still true, so reading false afterwards shows that Load takes it from
    // the file.
    TMyIniFile(config).WriteString("DBExport", "NotCreateEmptyExportFile", "0");
    TDBExportSettings::Load();
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile());
    TMyIniFile(config).WriteString("DBExport", "NotCreateEmptyExportFile", "1");
    TDBExportSettings::Load();
    EXPECT_TRUE(TDBExportSettings::NotCreateEmptyExportFile());

    // The setting is static and would otherwise stay true for tests that run later in the same
    // process.
    TDBExportSettings::SetNotCreateEmptyExportFile(false);
}
