/*
 * Checks the reader layer that feeds records to a conversion: windows over rows, windows over
 * columns, and the file reader's names, counts and errors. Loop() walks a reader as the record
 * loop does, so a window is judged by the rows it delivers as well as by its count. The windows
 * wrap an inner list reader and share its position, so moving the window moves the source. File
 * tests use real files, as setting a file name already looks at the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include "TempDir.h"
#include "TestReaders.h"
#include "foundation/Exception.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UFileReader.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/UPartColumnDataReaderAdapter.h"
#include "foundation/UPartRowDataReader.h"
#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"

using namespace qm;

namespace {

// Rows count from 1, as reader positions do, so "r4" is the row at index 4.
std::vector<std::vector<std::string>> Rows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({"r" + std::to_string(i), "x"});
    return rows;
}

// The record loop's protocol: the first column of every row it would read.
std::vector<std::string> Loop(TDataReader& reader) {
    std::vector<std::string> seen;
    reader.Open();
    // Skipped for an empty source and for an unknown count, which is -1; such a reader is read
    // from where Open() leaves it.
    if (reader.GetRowCount() > 0) reader.GotoIndex(1);
    const std::int64_t total = reader.GetRowCount();
    // With an unknown count HasNext() alone ends the loop; with a known one the index must also
    // stay within the count.
    while (reader.HasNext() && (total < 0 || reader.GetRowIndex() <= total)) {
        seen.push_back(reader.GetFieldText(0));
        reader.Next();
    }
    reader.Close();
    return seen;
}

}  // namespace

TEST(DataReader, RowWindows) {
    struct Case {
        const char* name;
        int innerRows;
        bool known;
        std::int64_t firstRow, windowRows, count;
        std::vector<std::string> rows;
    } cases[] = {
        {"rest of the source", 10, true, 4, 100, 7, {"r4", "r5", "r6", "r7", "r8", "r9", "r10"}},
        {"window smaller than the rest", 10, true, 4, 3, 3, {"r4", "r5", "r6"}},
        {"first row beyond the source", 10, true, 12, 5, 0, {}},
        {"unknown count passes through", 10, false, 4, 3, -1, {"r4", "r5", "r6"}},
        {"unknown count, window beyond the source", 2, false, 1, 5, -1, {"r1", "r2"}},
    };
    // The count is the smaller of the window and the rows left: from row 4 of 10 there are 7, so a
    // window of 100 gives 7 and one of 3 gives 3. Starting at row 12 gives 0, not a negative
    // number that would read as unknown.
    for (const auto& c : cases) {
        TListReader inner({"a", "b"}, Rows(c.innerRows), c.known);
        TPartRowDataReader window(&inner, c.firstRow, c.windowRows);
        EXPECT_EQ(window.GetRowCount(), c.count) << c.name;
        EXPECT_EQ(Loop(window), c.rows) << c.name;
    }
    TListReader inner({"a"}, Rows(10));
    TPartRowDataReader window(&inner, 4, 3);
    window.Open();
    window.GotoIndex(1);
    // The window's row 1 is the source's row 4: source row = window row + first row - 1.
    EXPECT_EQ(inner.GetRowIndex(), 4);
    EXPECT_EQ(window.GetRowIndex(), 1);
    EXPECT_EQ(window.GetPositionText(), " Row 4");  // the source's own position
    EXPECT_EQ(
        window.Describe(),
        "FilterDataReader class TPartRowDataReader\r\n DataReader class TListReader\r\n Desc: From List: 10");
}

TEST(DataReader, ColumnWindows) {
    TListReader inner({"c0", "c1", "c2"}, {{"v0", "v1", "v2"}});
    TPartColumnDataReaderAdapter adapter;
    // Each entry is the source column to show at that place, so columns can be reordered. "-1"
    // keeps a place for a column with no source: its name and value are empty.
    TDataReader* window = adapter.Adapt(&inner, TStringList{"2", "-1", "0"});
    window->Open();
    EXPECT_EQ(window->GetFieldCount(), 3);
    const std::vector<std::string> names = {window->GetFieldName(0), window->GetFieldName(1),
                                            window->GetFieldName(2)};
    EXPECT_EQ(names, (std::vector<std::string>{"c2", "", "c0"}));
    EXPECT_EQ(window->GetFieldText(0), "v2");
    EXPECT_EQ(window->FilteredValue(1), "");
    EXPECT_EQ(window->GetFieldText(2), "v0");
    EXPECT_THROW(window->GetFieldText(3), Exception);

    window = adapter.Adapt(&inner, TStringList{"1", "x"});
    // The adapter holds the window it made last in Current, so a pointer from an earlier Adapt
    // call should not be used after a new one.
    EXPECT_EQ(adapter.Current.get(), window);
    EXPECT_EQ(window->GetFieldText(0), "v1");
    // Adapt() accepted the entry "x" above; the list is converted when a column is read, so the
    // error appears here.
    try {
        window->GetFieldText(1);
        ADD_FAILURE() << "a column entry must be an integer";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
    }
}

TEST(FileReader, NamesColumnsAndErrors) {
    TTempDir dir;
    struct Case {
        const char* source;
        const char* bad;
    } cases[] = {
        {"data.txt", "data_bad.csv"},  {"data.csv", "data_bad.txt"}, {"data.TXT", "data_bad.txt"},
        {"data.xlsx", "data_bad.csv"}, {"data", "data_bad.txt"},     {"a.b/data", "a.b/data_bad.txt"},
    };
    std::filesystem::create_directory(dir.Path("a.b"));
    // In "a.b/data" the dot belongs to the directory: the name has no extension, and "_bad.txt" is
    // added after the whole name.
    for (const auto& c : cases) {
        TTestFileReader reader;
        reader.SetFileName(dir.Write(c.source, "h\r\nv\r\n"));
        EXPECT_EQ(reader.GetBadFileName(), dir.Path(c.bad)) << c.source;
    }

    TTestFileReader reader;
    const std::string file = dir.Write("data.txt", "h\r\n1\r\n2");
    reader.SetFileName(file);
    // The last line has no line end and still counts.
    EXPECT_EQ(reader.LineCount, 3);
    EXPECT_EQ(reader.GetSourceDescription(), "From File: " + file);
    reader.Open();
    EXPECT_EQ(reader.GetFieldCount(), 3);
    // Takes effect on a reader that is already open. The extra column goes after the reader's own
    // three, so their indexes do not shift.
    reader.AddFileNameColumn = true;
    EXPECT_EQ(reader.GetFieldCount(), 4);
    EXPECT_EQ(reader.GetFieldName(3), "FileName");
    EXPECT_EQ(reader.GetFieldText(3), "data.txt");
    EXPECT_EQ(reader.GetFieldText(1), "1.1");
    reader.FileNameWithoutExt = true;
    EXPECT_EQ(reader.FilteredValue(3), "data");

    struct Error {
        std::string file;
        std::string message;
    } errors[] = {
        {dir.Path("missing.txt"), "Can not find file: " + dir.Path("missing.txt")},
        {dir.Write("empty.txt", ""), "The file is empty: " + dir.Path("empty.txt")},
    };
    // SetFileName itself refuses a missing or empty file, before Open() is called.
    for (const auto& e : errors) {
        try {
            reader.SetFileName(e.file);
            ADD_FAILURE() << e.file;
        } catch (const Exception& ex) {
            EXPECT_EQ(ex.Message(), e.message);
        }
    }
}

TEST(FileReader, DescribesEachFileOnce) {
    TDebugHelper::Init();
    // The debug log is shared by the whole process, so text from earlier tests would spoil the
    // counts below.
    TDebugHelper::Clear();
    TTempDir dir;
    const std::string file = dir.Write("once.txt", "a\r\nb\r\n");
    // A fresh reader each time: what was already described has to be remembered outside the reader
    // for this to pass.
    for (int i = 0; i < 2; ++i) {
        TTestFileReader reader;
        reader.SetFileName(file);
        reader.LogFileInfo();
    }
    const std::string log = TDebugHelper::GetLogText();
    EXPECT_EQ(UStringUtil::CountOccurrences("2 lines", log), 1);
    EXPECT_EQ(UStringUtil::CountOccurrences("once.txt", log), 1);
}

// Without a run's holder every count reads the file as it is; any line end counts.
TEST(FileReader, CountsTheLinesOfTheFileAsItIs) {
    TTempDir dir;
    const std::string file = dir.Path("c.txt");
    for (const auto& [text, lines] : std::vector<std::pair<std::string, std::int64_t>>{
             {"1\n2\n3\n", 3}, {"1\r2\r3\r4\r", 4}, {"1\r\n2\r\n3\r\n", 3}, {"123\r\n4\r\n5", 3}}) {
        // The same path is rewritten for each case, so a count remembered by file name would give
        // 3 for the second text instead of 4.
        dir.Write("c.txt", text);
        EXPECT_EQ(TFileReader::CountLines(file, nullptr), lines) << text;
    }
}
