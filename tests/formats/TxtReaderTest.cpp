/*
 * Writes small byte strings to a temporary folder, opens them with the delimited-text reader and
 * compares the records that come back with hand-written rows. Open copies a TSettings into the
 * reader before the file is opened; ReadToEnd then walks from wherever the reader stands, while
 * ReadAsTheLoop goes back to row 1 and stops at the row count. Running both on one reader ties the
 * count to the records really delivered. The later tests fetch values by other roads, as views and
 * as appended spans, and hold them to FilteredValue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "formats/UTxtReader.h"
#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"

using namespace qm;
using UCharsetUtil::TTextEncoding;

namespace {

using TRow = std::vector<std::string>;
using TRows = std::vector<TRow>;

// A case sets only what departs from these defaults. Without a header the first record serves
// twice: it gives the column names and is also delivered as a row.
struct TSettings {
    char32_t delimiter = U',';
    char32_t quote = U'"';
    bool header = false;
    bool multiLine = false;
    // Zero fixes no width, so a first record of seven values gives seven columns. With 3, a
    // shorter record is either padded or, in multi-line mode, continued on the next line.
    int columnCount = 0;
    // Counts lines from 1, so 3 skips two lines.
    int startRow = 1;
    std::string encoding = "Auto Detect";
};

// All settings go in before reader.Open, because the column names are already read from the file
// when it returns. A missing or empty file throws from SetFileName, so the later steps are not
// reached.
void Open(TTxtReader& reader, const std::string& file, const TSettings& s) {
    reader.SetFileName(file);
    reader.SetEncodingName(s.encoding);
    reader.SetStartRow(s.startRow);
    reader.SetMultiLine(s.multiLine);
    reader.SetDelimiter(s.delimiter);
    reader.SetQuoteChar(s.quote);
    reader.SetHasHeader(s.header);
    reader.SetColumnCount(s.columnCount);
    reader.Open();
}

// Builds its own strings, so the row outlives the next call of Next. The width follows ValueCount
// of this record, which may exceed the number of names: "1,2,3,4" under the header "a,b,," gives
// four values.
TRow CurrentRow(TTxtReader& reader) {
    TRow row;
    for (std::size_t i = 0; i < reader.ValueCount(); ++i) row.emplace_back(reader.Value(i));
    return row;
}

// Every record to the end of the file, after Open.
TRows ReadToEnd(TTxtReader& reader) {
    TRows rows;
    // Starts at the current record and leaves the reader at the end, so a second pass needs
    // GotoIndex(1) first.
    for (; reader.HasNext(); reader.Next()) rows.push_back(CurrentRow(reader));
    return rows;
}

// As the record loop reads: bounded by the row count.
TRows ReadAsTheLoop(TTxtReader& reader) {
    TRows rows;
    const std::int64_t total = reader.GetRowCount();
    // Needed because the caller has usually read to the end already. With a count of zero there is
    // no row 1 to go to.
    if (total > 0) reader.GotoIndex(1);
    // Both bounds matter: HasNext ends the loop if the count is too high, and the row index cuts
    // it short if the count is too low, which then shows as missing rows.
    for (; reader.HasNext() && reader.GetRowIndex() <= total; reader.Next()) {
        TRow row;
        for (int i = 0; i < reader.GetFieldCount(); ++i) row.push_back(reader.GetFieldText(i));
        rows.push_back(row);
    }
    return rows;
}

// Puts the two-byte mark before the encoded text so that detection has something to go by. For
// example "id" in little endian becomes FF FE 69 00 64 00.
std::string Utf16(std::string_view text, bool bigEndian) {
    return std::string(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2) +
           UCharsetUtil::Encode(text, bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE);
}

}  // namespace

TEST(TxtReader, RecordsOfGeneratedFiles) {
    TTempDir dir;
    TSettings multi;
    multi.multiLine = true;
    TSettings multi3 = multi;
    // The count is what makes "1,ab" incomplete: it has two of three values, so the next line is
    // joined to it with its line break and the second value becomes "ab\r\ncd".
    multi3.columnCount = 3;
    TSettings single3;
    // Without multi-line the same shortage is padded instead: "1,2" becomes {"1", "2", ""}.
    single3.columnCount = 3;
    TSettings header;
    header.header = true;
    TSettings webLog;
    // With a space as delimiter the bracketed time still has to arrive as one value, without its
    // brackets, although it contains a space. The log line therefore gives seven values.
    webLog.delimiter = U' ';
    struct Case {
        const char* name;
        std::string bytes;
        TSettings settings;
        TRow names;
        TRows rows;
    } cases[] = {
        {"multi-line quoted value keeps CR LF",
         "1,\"x\r\ny\",2\r\n3,z,4",
         multi,
         {"1", "x\r\ny", "2"},
         {{"1", "x\r\ny", "2"}, {"3", "z", "4"}}},
        {"LF file keeps LF", "1,\"x\ny\",2\n", multi, {"1", "x\ny", "2"}, {{"1", "x\ny", "2"}}},
        {"CR file keeps CR", "1,\"x\ry\",2\r3,z,4", multi, {"1", "x\ry", "2"}, {{"1", "x\ry", "2"}, {"3", "z", "4"}}},
        {"short unquoted record continues",
         "1,ab\r\ncd,3\r\n4,5,6",
         multi3,
         {"1", "ab\r\ncd", "3"},
         {{"1", "ab\r\ncd", "3"}, {"4", "5", "6"}}},
        {"blank lines inside quotes are kept with their breaks",
         "1,\"x\r\n   \n\ny\",2",
         multi,
         {"1", "x\r\n   \n\ny", "2"},
         {{"1", "x\r\n   \n\ny", "2"}}},
        {"unclosed quote at the end is the last record",
         "a,b\r\n1,\"x\r\ny\r\n\r\n",
         multi,
         {"a", "b"},
         {{"a", "b"}, {"1", "x\r\ny"}}},
        {"short record padded", "1,2,3\r\n1,2", single3, {"1", "2", "3"}, {{"1", "2", "3"}, {"1", "2", ""}}},
        {"blank lines between records skipped",
         "a,b\r\n\r\n  \r\nc,d\r\n\r\n",
         TSettings{},
         {"a", "b"},
         {{"a", "b"}, {"c", "d"}}},
        {"header only", "id,name\r\n", header, {"id", "name"}, {}},
        {"header names, then rows",
         "id,name\r\n1,a\r\n2,b",
         header,
         {"id", "name"},
         {{"1", "a"}, {"2", "b"}}},
        {"delimiters behind the last name", "a,b,,\r\n1,2,3,4", header, {"a", "b"}, {{"1", "2", "3", "4"}}},
        {"mark left out of the first name",
         "\xEF\xBB\xBFid,name\r\n1,a",
         header,
         {"id", "name"},
         {{"1", "a"}}},
        {"web-server log",
         "127.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 200 2326\n",
         webLog,
         {"127.0.0.1", "-", "-", "10/Oct/2000:13:55:36 -0700", "GET /a.gif HTTP/1.0", "200", "2326"},
         {{"127.0.0.1", "-", "-", "10/Oct/2000:13:55:36 -0700", "GET /a.gif HTTP/1.0", "200", "2326"}}},
    };
    // Blank lines are treated by where they stand: between records they vanish, inside closed
    // quotes they stay with their own breaks, and after an unclosed quote at the end of the file
    // the trailing breaks are dropped, leaving "x\r\ny".
    for (const auto& c : cases) {
        TTxtReader reader;
        Open(reader, dir.Write("t.csv", c.bytes), c.settings);
        EXPECT_EQ(reader.ColumnNames.Items(), c.names) << c.name;
        EXPECT_EQ(ReadToEnd(reader), c.rows) << c.name;
        reader.Close();
    }
}

TEST(TxtReader, StartRowInEveryLineEndAndEncoding) {
    TTempDir dir;
    const std::string text = "junk 1\r\njunk \"2\r\nid,name\r\n1,K\xC3\xB6ln\r\n2,b";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"CR LF", text},
        {"LF", "junk 1\njunk \"2\nid,name\n1,K\xC3\xB6ln\n2,b\n"},
        {"CR", "junk 1\rjunk \"2\rid,name\r1,K\xC3\xB6ln\r2,b\r"},
        {"UTF-8 mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 LE mark", Utf16(text, false)},
        {"UTF-16 BE mark", Utf16(text, true)},
    };
    TSettings s;
    s.header = true;
    s.startRow = 3;
    for (const auto& f : files) {
        TTxtReader reader;
        Open(reader, dir.Write("s.csv", f.bytes), s);
        EXPECT_EQ(reader.ColumnNames.Items(), (TRow{"id", "name"})) << f.name;
        const TRows rows = {{"1", "K\xC3\xB6ln"}, {"2", "b"}};
        EXPECT_EQ(ReadToEnd(reader), rows) << f.name;
        // The junk lines and the header are not counted, only the two data rows.
        EXPECT_EQ(reader.GetRowCount(), 2) << f.name;
        // Back to the first row: the header is read again.
        reader.GotoIndex(1);
        EXPECT_EQ(reader.GetRowIndex(), 1) << f.name;
        EXPECT_EQ(reader.GetPositionText(), " Line 2") << f.name;
        EXPECT_EQ(ReadToEnd(reader), rows) << f.name;
    }
    // A chosen encoding named in other letter case finds the same start row.
    s.encoding = "unicode";
    TTxtReader reader;
    // The bytes are encoded without the Utf16 helper, so the setting and not a mark tells the
    // reader the encoding.
    Open(reader, dir.Write("s.csv", UCharsetUtil::Encode(text, TTextEncoding::Utf16LE)), s);
    EXPECT_EQ(ReadToEnd(reader), (TRows{{"1", "K\xC3\xB6ln"}, {"2", "b"}}));
}

// The record loop stops at the row count: it must cover every record the
// reader delivers, whatever the line ends.
TEST(TxtReader, RowCountCoversEveryRecord) {
    TTempDir dir;
    // Holds a blank line, which is no record, and a quoted value broken over two lines, which is
    // one record or two depending on the multi-line setting.
    const std::vector<std::string> lines = {"h1,h2", "a,1", "", "b,2", "c,\"3", "x\"", "d,4"};
    for (const char* br : {"\r\n", "\n", "\r"}) {
        for (bool finalBreak : {false, true}) {
            std::string text;
            // The last line gets its break only with finalBreak, so files that stop in the middle
            // of a line are covered too.
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += lines[i] + (i + 1 < lines.size() || finalBreak ? br : "");
            for (const auto& [encoding, bytes] : EncodedFiles(text, text)) {
                for (bool header : {false, true}) {
                    for (bool multiLine : {false, true}) {
                        TSettings s;
                        s.header = header;
                        s.multiLine = multiLine;
                        TTxtReader reader;
                        Open(reader, dir.Write("r.csv", bytes), s);
                        const TRows all = ReadToEnd(reader);
                        // Seven lines less the blank one are six records; multi-line joins the two
                        // halves of the quoted value and leaves five. A header takes one more
                        // away, so the smallest case has four.
                        EXPECT_EQ(all.size(), (multiLine ? 5u : 6u) - (header ? 1 : 0));
                        EXPECT_EQ(ReadAsTheLoop(reader), all)
                            << encoding << " header " << header << " multi-line " << multiLine;
                    }
                }
            }
        }
    }
}

TEST(TxtReader, ColumnValuesAndFailures) {
    TTempDir dir;
    TMemoryLogAppender log;
    // The global log holds a pointer to a local object, so it has to be removed again before this
    // test ends.
    TLog::Global().AddAppender(&log);
    TTxtReader reader;
    const std::string file = dir.Write("c.csv", "a,b,c,d,e,f,g\r\n1,2\r\n");
    Open(reader, file, TSettings{});
    EXPECT_EQ(reader.ColumnCount(), 7);
    // There is no header, so "a,b,c,d,e,f,g" is row 1 and "1,2" is row 2.
    reader.GotoIndex(2);
    EXPECT_EQ(reader.GetFieldText(1), "2");
    // Index 6 is the last of the seven columns: the record has no value there, yet it reads as
    // empty and does not raise.
    EXPECT_EQ(reader.GetFieldText(6), "");
    try {
        // Indexes count from 0, so 7 is the first one past the end. The message for the user
        // counts from 1 and says column 8, while the debug line keeps the raw 7.
        reader.GetFieldText(7);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), "Line 2 of " + file + " has no column 8: the file has 7 columns");
    }
    TLog::Global().RemoveAppender(&log);
    EXPECT_NE(log.GetText().find(
                  "[debug]\tOut of index, TTxtReader.ColumnValueNoFileName, ColumnCount: 7, column: 7"),
              std::string::npos);
    // Close forgets the column count taken from the data.
    reader.Close();
    EXPECT_EQ(reader.ColumnCount(), 0);

    TTxtReader missing;
    // The file is checked as soon as it is named, before any Open.
    EXPECT_THROW(missing.SetFileName(dir.Path("none.csv")), Exception);
    EXPECT_THROW(missing.SetFileName(dir.Write("empty.csv", "")), Exception);
}

// The record loop takes the values as views of the parser's text: each is
// what FilteredValue gives, the file name column and the padding of a short
// record included, and a column past the end raises as before.
TEST(TxtReader, ValueViewsGiveTheFilteredValues) {
    TTempDir dir;
    TTxtReader reader;
    // Set before Open so that the column is counted: three names and the file name make the four
    // columns asserted below.
    reader.AddFileNameColumn = true;
    TSettings s;
    s.header = true;
    Open(reader, dir.Write("v.csv", "a,b,c\r\n1,\"x, \"\"y\"\"\",3\r\n4\r\n\"a value longer than sixteen\",,\r\n"), s);
    const int columns = reader.GetFieldCount();
    ASSERT_EQ(columns, 4);
    reader.GotoIndex(1);
    std::vector<std::vector<std::string>> seen;
    std::string scratch;
    for (; reader.HasNext(); reader.Next()) {
        auto& row = seen.emplace_back();
        for (int c = 0; c < columns; ++c) {
            // Copied into a string at once, because the same scratch is handed to the next call
            // and the view may not outlast that.
            const std::string view(reader.FilteredValueView(c, scratch));
            EXPECT_EQ(view, reader.FilteredValue(c));
            row.push_back(view);
        }
        EXPECT_THROW(reader.FilteredValueView(columns, scratch), Exception);
    }
    const std::vector<std::vector<std::string>> expected = {
        {"1", "x, \"y\"", "3", "v.csv"}, {"4", "", "", "v.csv"}, {"a value longer than sixteen", "", "", "v.csv"}};
    EXPECT_EQ(seen, expected);
}

// A row's texts appended at once are its filtered values, whichever road
// split the record: in place with one-byte or longer separators, or copied
// (the first record without a header, records of many lines); a file-name
// column leaves the row to be read value by value.
TEST(TxtReader, RowTextsGiveTheFilteredValues) {
    TTempDir dir;
    struct TCase {
        const char* name;
        std::string text;
        TSettings settings;
        bool fileNameColumn = false;
    };
    TSettings tab;
    tab.delimiter = U'\t';
    TSettings wide;
    // Both characters take two bytes in UTF-8, C2 A6 and C2 AB, which covers separators longer
    // than one byte.
    wide.delimiter = U'\u00A6';
    wide.quote = U'\u00AB';
    TSettings multi;
    multi.multiLine = true;
    TSettings header;
    header.header = true;
    // Wider than the two names and than either row, so missing values come into play.
    header.columnCount = 4;
    // The first text ends in an unclosed quote and contains """", a value of one quote character.
    // The literal of the wide case is split because a hex escape takes in every hex digit after
    // it, so "\xABb" would not be the byte AB followed by a b.
    const TCase cases[] = {
        {"commas", "1,\"x, \"\"y\"\"\",  3 ,\"\"\"\"\r\n4\r\n\"long text past sixteen bytes\",,\r\n\"open", {}},
        {"tabs", "a\t\"b\"\"\"\t\tc\r\n d \t\"e\tf\"\r\n", tab},
        {"wide", "a\xC2\xA6\xC2\xAB" "b\xC2\xA6" "c\xC2\xAB\xC2\xA6\r\nx\xC2\xA6y\r\n", wide},
        {"many lines", "1,\"a\r\nb\",2\r\n3,4,5\r\n", multi},
        {"header", "h1,h2\r\n1,2\r\n3\r\n", header},
        {"file name", "1,2\r\n3,4\r\n", {}, true},
    };
    for (const TCase& c : cases) {
        TTxtReader reader;
        reader.AddFileNameColumn = c.fileNameColumn;
        Open(reader, dir.Write("r.csv", c.text), c.settings);
        const int columns = reader.GetFieldCount();
        std::vector<TDataReader::TTextSpan> spans(static_cast<std::size_t>(columns));
        int rows = 0;
        for (; reader.HasNext(); reader.Next(), ++rows) {
            // Starts filled, so the test sees that the texts are appended behind what is there and
            // that offsets count from the start of the whole string, not from the appended part.
            std::string out = "before";
            const bool appended = reader.AppendRowTexts(columns, out, spans.data());
            EXPECT_EQ(appended, !c.fileNameColumn) << c.name;
            // A refusal must leave the string untouched; continue still moves to the next record
            // and counts the row.
            if (!appended) {
                EXPECT_EQ(out, "before") << c.name;
                continue;
            }
            EXPECT_TRUE(out.starts_with("before")) << c.name;
            for (int i = 0; i < columns; ++i) {
                const TDataReader::TTextSpan span = spans[static_cast<std::size_t>(i)];
                // Checked before substr, which throws when the offset lies past the end.
                ASSERT_LE(span.Offset + span.Size, out.size()) << c.name;
                EXPECT_EQ(out.substr(span.Offset, span.Size), reader.FilteredValue(i)) << c.name << " row " << rows;
            }
        }
        // Keeps a case from passing with a loop that never ran.
        EXPECT_GE(rows, 2) << c.name;
    }
}

// A quoted value of many lines is joined line by line without splitting the
// whole record again for each one.
TEST(TxtReader, LongMultiLineValue) {
    TTempDir dir;
    std::string text = "id,text\r\n1,\"";
    std::string value;
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        text += "line " + n + ", \"\"quoted\"\"\r\n";
        value += "line " + n + ", \"quoted\"\r\n";
    }
    text += "end\",2\r\n3,x";
    value += "end";
    TSettings s;
    s.header = true;
    s.multiLine = true;
    TTxtReader reader;
    Open(reader, dir.Write("long.csv", text), s);
    // The rows differ in width: the first has one value more than the two names, the second
    // exactly two.
    EXPECT_EQ(ReadToEnd(reader), (TRows{{"1", value, "2"}, {"3", "x"}}));
}
