/*
 * Writes small JSON files into a temporary folder and checks how they are told apart, cleaned,
 * counted and walked. CreateForFile looks at a file and returns one of three kinds of reader: one
 * object per line, objects spread over several lines, or one whole document. The tests name that
 * choice through LayoutOf, compare the reader's count with a known number, then step through the
 * object texts and parse them again. Readers keep a position, so a walk from the start needs
 * Rewind before the first NextObject. Text helpers and the detector are also called directly,
 * without a reader.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "documents/json/jsnJSON.h"
#include "formats/UJsonFormatDetector.h"
#include "formats/UJsonObjectReader.h"
#include "formats/UJsonUtil.h"
#include "tests/foundation/TempDir.h"

using namespace qm;

namespace {

// Ids run from 1 to count and each line ends in a line feed, so JsonLines(2) gives
// {"id":1,"name":"n1"} and {"id":2,"name":"n2"}.
std::string JsonLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"n)" + std::to_string(i) + "\"}\n";
    return text;
}

// Objects and blank lines with every kind of line end, long enough to be
// counted in parts: some lines and blank runs reach over a whole part.
std::string LinesCountedInParts(std::int64_t& objects) {
    // The number of objects is counted while the text is built, so the expected figure follows the
    // generated text and needs no constant.
    std::string text;
    objects = 0;
    std::uint32_t seed = 7;
    // The fixed seed makes repeated calls in one build give the same text. The low bits of such a
    // generator repeat after a few steps, and the small remainders taken below depend on them, so
    // the lowest eight are shifted away.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const char* const breaks[] = {"\n", "\r\n", "\r"};
    bool longLine = false, longBlank = false;
    // The thresholds leave room for both long pieces. The 3 MiB line comes once the text passes 2
    // MiB and takes it beyond 5 MiB; the 3 MiB blank run comes after 6 MiB and takes it beyond 9
    // MiB, where the loop ends.
    while (text.size() < (9u << 20)) {
        if (!longLine && text.size() > (2u << 20)) {
            longLine = true;
            text += "{\"id\":0,\"p\":\"" + std::string(3u << 20, 'x') + "\"}";
            ++objects;
        } else if (!longBlank && text.size() > (6u << 20)) {
            longBlank = true;
            // This run of spaces, closed by a tab, is a blank line however long it is, so the
            // object count stays as it was.
            text += std::string(3u << 20, ' ') + "\t";
        } else if (next() % 4 == 0) {
            text.append(next() % 5000, next() % 2 ? ' ' : '\t');
        } else {
            // Up to two spaces may stand before the brace; such a line still counts as one object.
            text.append(next() % 3, ' ');
            text +=
                "{\"id\":" + std::to_string(next()) + ",\"p\":\"" + std::string(next() % 3000, 'x') + "\"}";
            ++objects;
        }
        text += breaks[next() % 3];
    }
    return text;
}

enum class TLayout { OneLine, MultipleLine, Whole };

// The whole-document layout is the fallback for a reader of neither other class, so a further
// reader class would be reported as Whole until it gets a test here.
TLayout LayoutOf(const TJsonObjectReader& reader) {
    if (dynamic_cast<const TOneLineJsonObjectReader*>(&reader)) return TLayout::OneLine;
    if (dynamic_cast<const TMultipleLineJsonObjectReader*>(&reader)) return TLayout::MultipleLine;
    return TLayout::Whole;
}

// The object texts from the start, as many as the reader counts.
std::vector<std::string> AllTexts(TJsonObjectReader& reader) {
    std::vector<std::string> texts;
    // A new reader already stands on its first object. Rewind puts it before that object, so that
    // the first NextObject in the loop delivers it; without the call the first text would be
    // missing.
    reader.Rewind();
    while (reader.HasMoreObjects()) {
        reader.NextObject();
        texts.push_back(reader.CurrentText());
    }
    return texts;
}

std::string MemberText(const TjsnJSONValue* value, const char* name) {
    return TjsnJSONValue::AsText(TjsnJSONValue::GetItem(value, name));
}

}  // namespace

TEST(JsonUtilTest, LineAndTextTests) {
    struct TCase {
        std::string_view Line;
        bool Comment;
    };
    for (const TCase& c : std::vector<TCase>{{"# note", true},
                                             {"// note", true},
                                             {"/* note */", true},
                                             {"/* open", false},
                                             {" # indented", false},
                                             {"{\"a\":1}", false},
                                             {"", false}})
        EXPECT_EQ(UJsonUtil::IsCommentLine(c.Line), c.Comment) << c.Line;
    EXPECT_TRUE(UJsonUtil::IsJsonArrayText("[1,2]"));
    EXPECT_FALSE(UJsonUtil::IsJsonArrayText("[1,2] "));
    EXPECT_TRUE(UJsonUtil::IsJsonObjectText("{}"));
    EXPECT_FALSE(UJsonUtil::IsJsonObjectText("[{}]"));

    TTempDir dir;
    EXPECT_TRUE(UJsonUtil::TextStartsWithBracket(dir.Write("a.json", "\xEF\xBB\xBF  [\n1]")));
    EXPECT_FALSE(UJsonUtil::TextStartsWithBracket(dir.Write("o.json", "{\"a\":[1]}")));
}

TEST(JsonUtilTest, LoadCleanJsonText) {
    struct TCase {
        std::string File;
        std::string Clean;
    };
    std::int64_t inParts = 0;
    const std::string partsText = LinesCountedInParts(inParts);
    // The results are exact, down to their blanks. Wrappers such as data( ) or an assignment are
    // cut away; "{ [1,2] }" loses its outer braces but keeps the blank after the bracket, while "
    // [1,2]  " is trimmed at both ends. A text without a brace comes back as a lone "{", and a
    // blank one as nothing.
    const std::vector<TCase> cases = {
        {"data({\"a\":1})", "{\"a\":1}"},
        {"# exported\r\n# by a tool\n  {\"a\":1}\n", "{\"a\":1}"},
        {"{ [1,2] }", "[1,2] "},
        {"callback = {\"a\":1}", "{\"a\":1}"},
        {"  [1,2]  ", "[1,2]"},
        {"{\"a\":1}", "{\"a\":1}"},
        {"no brace", "{"},
        {" \n ", ""},
    };
    TTempDir dir;
    for (const TCase& c : cases)
        EXPECT_EQ(UJsonUtil::LoadCleanJsonText(dir.Write("f.json", c.File)), c.Clean) << c.File;
}

TEST(JsonLayoutTest, LayoutAndExactObjectCount) {
    struct TCase {
        const char* Name;
        std::string Text;
        TLayout Layout;
        std::int64_t Objects;
    };
    // Three objects with braces in the first column, divided once by "}," and once by a comment
    // and an empty line. The nested array closes on an indented line, which must not end its
    // object.
    const std::string multi =
        "{\n  \"id\": 1\n},\n{\n  \"id\": 2,\n  \"more\": [\n    1,\n    2\n  ]\n}\n"
        "// between\n\n{\n  \"id\": 3\n}\n";
    std::int64_t inParts = 0;
    const std::string partsText = LinesCountedInParts(inParts);
    const std::vector<TCase> cases = {
        {"1,000 JSON Lines", JsonLines(1000), TLayout::OneLine, 1000},
        {"blank lines hold no object", "\n{\"id\":1}\n\n\n{\"id\":2},\n   \n{\"id\":3}\n\n", TLayout::OneLine,
         3},
        {"header lines", "# one\n# two\n{\"id\":1}\n{\"id\":2}\n", TLayout::OneLine, 2},
        // Comment lines are passed over by the detector but are lines of the file.
        {"comments between", "// a\n{\"id\":1}\n/* b */\n{\"id\":2}\n", TLayout::OneLine, 4},
        {"blank lines only", "\n  \n\n", TLayout::OneLine, 0},
        {"one-line document", "{\"id\":1}\n", TLayout::Whole, 1},
        {"one-line document and blanks", "\n{\"id\":1}\n\n", TLayout::Whole, 1},
        {"objects over lines", multi, TLayout::MultipleLine, 3},
        {"one object over lines", "{\n  \"id\": 1,\n  \"b\": 2\n}\n", TLayout::Whole, 1},
        {"array document", "[\n{\"id\":1},\n{\"id\":2}\n]\n", TLayout::Whole, 1},
        {"indented braces", "  {\n  \"id\": 1\n  },\n  {\n  \"id\": 2\n  }\n", TLayout::Whole, 1},
        // Counted from the file's bytes, or read line by line where a mark may lead.
        {"CR LF and lone CR line ends", "{\"id\":1}\r\n\r\n{\"id\":2}\r{\"id\":3}\r\n", TLayout::OneLine, 3},
        {"blank lines of tabs and zero bytes, zero padding",
         "{\"id\":1}\n\t \n{\"id\":2}\n" + std::string("\0\t\n", 3) + "{\"id\":3}\n" + std::string(1, '\0'),
         TLayout::OneLine, 3},
        {"a header line after the first object is a line of its own",
         "# one\n\n  # two\n{\"id\":1}\n# three\n{\"id\":2}", TLayout::OneLine, 3},
        {"a first line beyond ASCII", "{\"name\":\"\xC3\xA9\"}\n{\"id\":2}\n", TLayout::OneLine, 2},
        {"lines across the reader's blocks", JsonLines(50000), TLayout::OneLine, 50000},
        {"lines counted in parts at once", partsText, TLayout::OneLine, inParts},
    };
    TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case name becomes the file name, so a new case must avoid characters a file name
        // cannot hold, such as a slash.
        const std::string file = dir.Write(std::string(c.Name) + ".json", c.Text);
        std::unique_ptr<TJsonObjectReader> reader = TJsonObjectReader::CreateForFile(file);
        EXPECT_EQ(LayoutOf(*reader), c.Layout);
        EXPECT_EQ(reader->ObjectCount(), c.Objects);
        // Creating the reader has read one object already. The figure is 1 even for the file of
        // blank lines, whose object count is 0.
        EXPECT_EQ(reader->ObjectsRead(), 1);
        if (c.Layout == TLayout::Whole) continue;
        const std::vector<std::string> texts = AllTexts(*reader);
        // The count and the walk must agree, or a caller that trusts ObjectCount would stop early
        // or run past the end.
        ASSERT_EQ(static_cast<std::int64_t>(texts.size()), c.Objects);
        for (const std::string& text : texts) {
            // Comment lines are handed out like objects but are not JSON, so parsing them would
            // raise.
            if (UJsonUtil::IsCommentLine(text)) continue;
            TjsnJSONDocument doc = TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepLast);
            EXPECT_EQ(TjsnJSONValue::ValueKind(doc.Root()), TjsnValueKind::Object) << text;
        }
    }
}

TEST(JsonLayoutTest, ObjectReadersNavigate) {
    TTempDir dir;
    TOneLineJsonObjectReader lines(dir.Write("l.jsonl", "# head\n{\"id\":1}\n\n{\"id\":2}\n{\"id\":3}\n"));
    EXPECT_EQ(lines.SkippedLines(), 1);
    EXPECT_EQ(MemberText(lines.FirstValue(), "id"), "1");
    lines.SkipTo(2);
    EXPECT_EQ(lines.CurrentText(), "{\"id\":3}");
    EXPECT_EQ(lines.CurrentLineNumber(), 5);
    EXPECT_FALSE(lines.HasMoreObjects());
    // Skipping also goes backwards, here from the last object to the first.
    lines.SkipTo(0);
    EXPECT_EQ(lines.CurrentText(), "{\"id\":1}");

    // Objects of different lengths: an estimate from the first one's lines would be wrong.
    std::string text = "{\n\"id\": 0\n},\n";
    for (int i = 1; i <= 4; ++i)
        text += "{\n\"id\": " + std::to_string(i) + ",\n\"a\": 1,\n\"b\": 2,\n\"c\": 3\n},\n";
    TMultipleLineJsonObjectReader multi(dir.Write("m.json", text));
    // The first object has 3 lines and the other four have 6 each, 27 in all. Dividing by 3 would
    // give 9 objects, not 5.
    EXPECT_EQ(multi.ObjectCount(), 5);
    EXPECT_EQ(multi.ObjectLineCount(), 3);
    multi.SkipTo(4);
    EXPECT_EQ(
        MemberText(TjsnJSONValue::ParseText(multi.CurrentText(), TjsnDuplicates::KeepLast).Root(), "id"),
        "4");
}

TEST(JsonLayoutTest, MultipleLineObjectsKeepEveryLine) {
    // A nested object closed in column 1 is followed by more members of its
    // record, and comment lines come before the first object.
    const std::string text =
        "# export\n"
        "{\n"
        "\"id\": 1,\n"
        "\"inner\": {\n"
        "\"x\": 1\n"
        "},\n"
        "\"after\": 2\n"
        "},\n"
        "{\n"
        "\"id\": 2\n"
        "}\n";
    TTempDir dir;
    const std::string file = dir.Write("m.json", text);
    std::unique_ptr<TJsonObjectReader> reader = TJsonObjectReader::CreateForFile(file);
    ASSERT_EQ(LayoutOf(*reader), TLayout::MultipleLine);
    EXPECT_EQ(reader->ObjectCount(), 2);
    // The "}," that closes inner looks like the end of a record. Cutting there would lose "after"
    // from the first object.
    EXPECT_EQ(MemberText(reader->FirstValue(), "after"), "2");
    const std::vector<std::string> texts = AllTexts(*reader);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(MemberText(TjsnJSONValue::ParseText(texts[1], TjsnDuplicates::KeepLast).Root(), "id"), "2");
}

TEST(JsonLayoutTest, WholeDocumentsLoadAfterCleaning) {
    TTempDir dir;
    for (const std::string text : {"data({\"rows\":[{\"a\":1}]})", "# header\n{\"rows\":[{\"a\":1}]}\n"}) {
        // The function call wrapper and the header line are no JSON, so the document can be parsed
        // only after they are removed.
        std::unique_ptr<TJsonObjectReader> reader =
            TJsonObjectReader::CreateForFile(dir.Write("d.json", text));
        ASSERT_EQ(LayoutOf(*reader), TLayout::Whole) << text;
        EXPECT_EQ(MemberText(reader->FirstValue(), "rows"), "[{\"a\":1}]") << text;
        EXPECT_FALSE(reader->HasMany());
    }
    // Still broken after cleaning: the error of the cleaned text.
    try {
        // A whole document is parsed while its reader is created, so the error comes from this
        // call and not from a later read.
        TJsonObjectReader::CreateForFile(dir.Write("bad.json", "x {\"a\":}"));
        FAIL() << "no error";
    } catch (const EjsnJSONParseError& e) {
        EXPECT_NE(std::string(e.what()).find("at line 1"), std::string::npos) << e.what();
    }
}

TEST(JsonLayoutTest, DetectorReadsOnlyTheHead) {
    TTempDir dir;
    TJsonFormatDetector detector;
    // A one-line file whose sixth line is broken is still taken for one object per line.
    std::string text = JsonLines(5) + "broken\n";
    EXPECT_TRUE(detector.IsOneObjectPerLine(dir.Write("a.jsonl", text)));
    // The separating "{" must come within the first 100 counted lines.
    std::string longFirst = "{\n";
    for (int i = 0; i < 120; ++i) longFirst += "\"m" + std::to_string(i) + "\": 1,\n";
    longFirst += "\"z\": 0\n},\n{\n\"z\": 1\n}\n";
    EXPECT_FALSE(detector.IsMultipleLineObjects(dir.Write("b.json", longFirst)));
}

