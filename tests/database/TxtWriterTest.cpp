/*
 * Checks the text writer by the exact bytes it leaves on disk, in a temporary folder made for each
 * test. NewWriter sets up a two-column writer, which a test may then adjust. A run goes through
 * BeforeWork, then BeginRow, SetValue and Write for a row, then AfterWork, and the file is read
 * back afterwards. The finished output takes its final name at AfterWork, so a run that is dropped
 * before that leaves the earlier file in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "database/UTxtWriter.h"
#include "foundation/Exception.h"
#include "tests/foundation/TempDir.h"

using namespace qm;

namespace {

struct TRow {
    std::vector<std::string> values;
};

// A comma-delimited, double-quoted writer over the columns a and b.
std::unique_ptr<TTxtWriter> NewWriter(const std::string& file, const std::string& encoding = "UTF-8") {
    auto writer = std::make_unique<TTxtWriter>();
    writer->SetFileName(file);
    writer->SetEncoding(encoding);
    writer->SetDelimiterName(",");
    writer->SetQuotedBy("\"");
    writer->SetFieldNames(TStringList{"a", "b"});
    writer->SetSourceFieldNames(TStringList{"a", "b"});
    return writer;
}

// Sets values by position, so the order in a TRow must be that of the writer's field names. With
// no rows the file is still opened and finished, which is how the tests get the content of an
// empty export.
void WriteRows(TTxtWriter& writer, const std::vector<TRow>& rows) {
    writer.BeforeWork();
    for (const TRow& row : rows) {
        writer.BeginRow();
        for (std::size_t i = 0; i < row.values.size(); ++i)
            writer.SetValue(static_cast<int>(i), row.values[i]);
        writer.Write();
    }
    writer.AfterWork();
}

// Takes ints so that values above 127 can be listed without a narrowing error. Appending byte by
// byte also keeps the zero bytes of UTF-16, at which a string literal turned into std::string
// would end.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// The files of a folder, to show that no temporary file stays behind.
std::vector<std::string> Listing(const TTempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("")))
        names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(TxtWriter, ExactBytesPerEncoding) {
    TTempDir dir;
    // "é" and "€": one code-page byte each, two and three UTF-8 bytes.
    const TRow row{{"\xC3\xA9", "\xE2\x82\xAC"}};
    const std::string utf8 = "\"\xC3\xA9\",\"\xE2\x82\xAC\"\r\n";
    // UTF-16 with the low byte first: U+00E9 becomes E9 00 and U+20AC becomes AC 20.
    const std::string le =
        Bytes({'"', 0, 0xE9, 0, '"', 0, ',', 0, '"', 0, 0xAC, 0x20, '"', 0, '\r', 0, '\n', 0});
    std::string be = le;
    // Swapping the two bytes of each unit gives the big-endian text, so AC 20 becomes 20 AC.
    for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    // Without rows, the encodings with a mark leave just the mark, and the others leave one CR LF.
    // That CR LF is two single bytes even for the nameless encoding, whose rows are UTF-16.
    struct Case {
        const char* encoding;
        std::string withRow;
        std::string empty;  // no rows, no header
    } cases[] = {
        {"ANSI", "\"\xE9\",\"\x80\"\r\n", "\r\n"},
        {"UTF-8", utf8, "\r\n"},
        {"UTF-8 + BOM", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF"},
        {"Unicode", "\xFF\xFE" + le, "\xFF\xFE"},
        {"Unicode Big Endian", "\xFE\xFF" + be, "\xFE\xFF"},
        {"utf-8 + bom", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF"},  // names compare without case
        {"Ansi", "\"\xE9\",\"\x80\"\r\n", "\r\n"},
        {"", le, "\r\n"},  // no name: UTF-16 without a mark
    };
    for (const auto& c : cases) {
        const std::string file = dir.Path("out.csv");
        WriteRows(*NewWriter(file, c.encoding), {row});
        EXPECT_EQ(TTempDir::Read(file), c.withRow) << c.encoding;
        // Writes to the same path again, so the expected text also shows that nothing of the row
        // before is left.
        WriteRows(*NewWriter(file, c.encoding), {});
        EXPECT_EQ(TTempDir::Read(file), c.empty) << c.encoding;
    }
    // The setter takes any name; the error comes when BeforeWork needs the encoding.
    auto unknown = NewWriter(dir.Path("x.csv"), "Latin-9");
    try {
        unknown->BeforeWork();
        ADD_FAILURE() << "an unknown encoding must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unknown encoding: Latin-9");
    }
}

TEST(TxtWriter, QuotingAndLineBreaks) {
    // CR LF counts as one break and gives one blank, while two LFs in a row give two. Doubling
    // goes by characters, not bytes: the two-byte quote is doubled, the two-character "<>" is not.
    struct Case {
        const char* name;
        std::string quote;
        bool replaceCRLF;
        std::string value;
        std::string written;
    } cases[] = {
        {"double quote doubled, each line break one blank", "\"", true, "a\"b\r\nc\rd\ne\n\nf",
         "\"a\"\"b c d e  f\""},
        {"single quote doubled", "'", true, "it's", "'it''s'"},
        {"a quote of one multi-byte character", "\xC2\xAB", true, "x\xC2\xABy",
         "\xC2\xABx\xC2\xAB\xC2\xABy\xC2\xAB"},
        {"longer quote texts are not doubled", "<>", true, "a<>b", "<>a<>b<>"},
        {"breaks kept", "\"", false, "a\r\nb", "\"a\r\nb\""},
        {"no quote, a lone LF", "", true, "a\"b\nc", "a\"b c"},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        auto writer = NewWriter(dir.Path("q.csv"));
        writer->SetQuotedBy(c.quote);
        writer->SetReplaceCRLF(c.replaceCRLF);
        // One column replaces the two of NewWriter, so no delimiter appears in the expected line.
        writer->SetFieldNames(TStringList{"v"});
        writer->SetSourceFieldNames(TStringList{"v"});
        WriteRows(*writer, {{{c.value}}});
        EXPECT_EQ(TTempDir::Read(dir.Path("q.csv")), c.written + "\r\n") << c.name;
    }
}

TEST(TxtWriter, HeaderTrailingAndNumbers) {
    TTempDir dir;
    const std::string file = dir.Path("h.tsv");
    auto writer = NewWriter(file);
    writer->SetDelimiterName("TAB");
    writer->SetHeader(true);
    writer->SetTrailing(true);
    writer->SetFieldNames(TStringList{"id", "say \"hi\"", "n"});
    writer->SetSourceFieldNames(TStringList{"ID", "TEXT", "AMOUNT"});
    // Types are keyed by the source names, while the header shows the field names.
    writer->FieldTypes = {{"ID", ftInteger}, {"TEXT", ftString}, {"AMOUNT", ftFloat}};
    writer->SetQuotedNumber(false);
    WriteRows(*writer, {{{"7", "x", "1.5"}}});
    // The trailing delimiter ends the header as well as the row. Unquoted numbers affect the
    // values 7 and 1.5, not the header names above them.
    EXPECT_EQ(TTempDir::Read(file), "\"id\"\t\"say \"\"hi\"\"\"\t\"n\"\t\r\n7\t\"x\"\t1.5\t\r\n");

    writer->SetDelimiterName("WHITESPACE");
    writer->SetHeader(false);
    writer->SetTrailing(false);
    // The same writer starts a second run and takes up the settings changed since the first.
    writer->BeforeWork();
    writer->BeginRow();
    // Three names give the positions 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(writer->SetValue(3, "beyond the names"), Exception);
    writer->FieldTypes.erase("TEXT");
    try {
        writer->SetValue(1, "x");
        ADD_FAILURE() << "a column without a type";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Item not found");
    }
    writer->SetValue(0, "8");
    writer->SetValue(2, "2");
    writer->Write();
    writer->AfterWork();
    // The refused column 1 leaves no empty field behind: the row holds just the two values that
    // were set, with one blank between them.
    EXPECT_EQ(TTempDir::Read(file), "8 2\r\n");
    EXPECT_THROW(writer->Write(), EInOutError);
    EXPECT_EQ(writer->Describe(), "DataWriter class TTxtWriter\r\n Desc: To File: " + file);
}

TEST(TxtWriter, PreviousFileKeptAsBakAndNeverLost) {
    TTempDir dir;
    const std::string file = dir.Write("out.csv", "old\r\n");
    dir.Write("out.csv.bak", "older\r\n");
    // The finished run moves "old" to the .bak name, which replaces "older" there.
    WriteRows(*NewWriter(file), {{{"1", "2"}}});
    EXPECT_EQ(TTempDir::Read(file), "\"1\",\"2\"\r\n");
    EXPECT_EQ(TTempDir::Read(file + ".bak"), "old\r\n");

    // Rows that were never finished leave the file and its .bak as they were.
    {
        // The block ends this writer without AfterWork, as a load that breaks off would.
        auto writer = NewWriter(file);
        writer->BeforeWork();
        for (int i = 0; i < 20000; ++i) {  // well beyond the buffer
            writer->BeginRow();
            writer->SetValue(0, "row");
            writer->SetValue(1, std::to_string(i));
            writer->Write();
        }
        // Even flushed rows must not show under the final name before AfterWork.
        writer->Flush();
        EXPECT_EQ(TTempDir::Read(file), "\"1\",\"2\"\r\n");
    }
    EXPECT_EQ(TTempDir::Read(file), "\"1\",\"2\"\r\n");
    EXPECT_EQ(TTempDir::Read(file + ".bak"), "old\r\n");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"out.csv", "out.csv.bak"}));

    // A folder that cannot be made.
    dir.Write("file-as-folder", "");
    // A plain file has the name that the folder would need, so the folder cannot be created.
    EXPECT_THROW(NewWriter(dir.Path("file-as-folder/out.csv"))->BeforeWork(), EInOutError);
}

TEST(TxtWriter, DatePlaceholdersInTheName) {
    TTempDir dir;
    auto writer = NewWriter(dir.Path("export_#yyyy#.csv"));
    WriteRows(*writer, {{{"1", "2"}}});
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900, so 2024 is held as 124.
    const std::string expanded = dir.Path("export_" + std::to_string(1900 + local.tm_year) + ".csv");
    EXPECT_EQ(writer->FileName, expanded);
    // The pattern is kept beside the expanded name, so the placeholder is not lost after a run.
    EXPECT_EQ(writer->FileNamePattern, dir.Path("export_#yyyy#.csv"));
    EXPECT_TRUE(std::filesystem::exists(expanded));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("export_#yyyy#.csv")));
}
