/*
 * Splits delimited text into fields in three ways and expects the same fields from each: a whole
 * line, a line fed in pieces, and a line split in place. One table of cases drives all three
 * tests. A single parser runs through the cases of a test, with delimiter and quote set before
 * each record, so remains of an earlier record would show. A last test covers the names that stand
 * for delimiters and quotes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ULineTextParser.h"
#include "formats/UTxtParseUtil.h"

using namespace qm;

namespace {

using TFields = std::vector<std::string>;

// Copies the first Count() fields, which are the ones that belong to the current record.
TFields Fields(const TLineTextParser& parser) {
    TFields fields;
    for (std::size_t i = 0; i < parser.Count(); ++i) fields.push_back(parser.Field(i));
    return fields;
}

struct TSplitCase {
    const char* name;
    std::string line;
    // Delimiter and quote are code points, so they may take several bytes in the line; a quote of
    // 0 turns quoting off.
    char32_t delimiter;
    char32_t quote;
    TFields expected;
};

const std::vector<TSplitCase>& SplitCases() {
    // An empty line has no fields, but a final delimiter adds an empty one: "a,b," gives three.
    // Spaces before a field are dropped and a tab is not, so "   \t" gives one field holding the
    // tab. Text after a closing quote starts a new field. Runs of spaces count as one delimiter,
    // two tabs as two. Some literals are broken after a hex escape, because a following b would be
    // read as a further hex digit.
    static const std::vector<TSplitCase> cases = {
        {"quoted delimiter", "a,\"b,c\",d", U',', U'"', {"a", "b,c", "d"}},
        {"doubled quote", "\"x\"\"y\"", U',', U'"', {"x\"y"}},
        {"trailing delimiter", "a,b,", U',', U'"', {"a", "b", ""}},
        {"leading delimiter", ",a", U',', U'"', {"", "a"}},
        {"empty between delimiters", "a,,b", U',', U'"', {"a", "", "b"}},
        {"leading blanks dropped, trailing kept", "  a  ,b", U',', U'"', {"a  ", "b"}},
        {"text after a closing quote", "\"ab\"cd,e", U',', U'"', {"ab", "cd", "e"}},
        {"unclosed quote takes the rest", "\"abc,def", U',', U'"', {"abc,def"}},
        {"blanks around a quoted field", " \"a\"  , b", U',', U'"', {"a", "b"}},
        {"quote inside an unquoted field", "ab\"c,d", U',', U'"', {"ab\"c", "d"}},
        {"empty line", "", U',', U'"', {}},
        {"blank line", "   \t", U',', U'"', {"\t"}},
        {"blank after a final delimiter adds nothing", "a, ", U',', U'"', {"a"}},
        {"control character ends a field",
         "a\x01"
         "b",
         U',',
         U'"',
         {"a", "b"}},
        {"zero character ends a field", std::string("a\0b", 3), U',', U'"', {"a", "b"}},
        {"no quote character", "\"a,b\"", U',', 0, {"\"a", "b\""}},
        {"single quote", "'a,b',c", U',', U'\'', {"a,b", "c"}},
        {"line break inside quotes", "1,\"x\r\ny\",2", U',', U'"', {"1", "x\r\ny", "2"}},
        {"line break inside an unquoted field", "1,ab\r\ncd,3", U',', U'"', {"1", "ab\r\ncd", "3"}},
        {"whitespace: runs of blanks", "a   b ", U' ', U'"', {"a", "b"}},
        {"whitespace with a quoted blank", "\"a b\" c", U' ', U'"', {"a b", "c"}},
        {"tab: two tabs give an empty field", "a\t\tb", U'\t', U'"', {"a", "", "b"}},
        {"tab: final tab", "a\tb\t", U'\t', U'"', {"a", "b", ""}},
        {"tab: blanks around", " a \t b", U'\t', U'"', {"a ", "b"}},
        {"multi-byte delimiter",
         "a\xC2\xA6"
         "b",
         U'\u00A6',
         U'"',
         {"a", "b"}},
        {"same first byte as the delimiter",
         "a\xC2\xA7"
         "b\xC2\xA6"
         "c",
         U'\u00A6',
         U'"',
         {"a\xC2\xA7"
          "b",
          "c"}},
        {"multi-byte quote", "\xC2\xABx,y\xC2\xAB,z", U',', U'\u00AB', {"x,y", "z"}},
        {"multi-byte text", "K\xC3\xB6ln,\"\xE2\x82\xAC 5\"", U',', U'"', {"K\xC3\xB6ln", "\xE2\x82\xAC 5"}},
    };
    return cases;
}

}  // namespace

TEST(LineTextParser, SplitsRecords) {
    TLineTextParser parser;
    for (const TSplitCase& c : SplitCases()) {
        parser.SetDelimiter(c.delimiter);
        parser.SetQuoteChar(c.quote);
        parser.SetLine(c.line);
        parser.Parse();
        EXPECT_EQ(Fields(parser), c.expected) << c.name;
        // The list starts with an entry, so GetFields must replace the contents and not append to
        // them.
        TStringList list{"old"};
        parser.GetFields(list);
        EXPECT_EQ(list.Items(), c.expected) << c.name;
    }
}

// Fed in two pieces, cut anywhere between ASCII characters, a record splits
// as it does whole; field strings left from a longer record do not leak.
TEST(LineTextParser, FeedingPiecesSplitsAsTheWholeText) {
    TLineTextParser parser;
    for (const TSplitCase& c : SplitCases()) {
        parser.SetDelimiter(c.delimiter);
        parser.SetQuoteChar(c.quote);
        // Cuts at 0 and at the full length are included, so one of the two pieces may be empty.
        for (std::size_t cut = 0; cut <= c.line.size(); ++cut) {
            // A byte of the form 10xxxxxx continues a UTF-8 character, and a cut before it would
            // divide that character. For C2 A6 the cut before A6 is skipped.
            if (cut < c.line.size() && (static_cast<unsigned char>(c.line[cut]) & 0xC0) == 0x80) continue;
            parser.Parse("z,z,z,z,z,z,z,z");
            // Begin starts a new record; without it the pieces would be added to the eight fields
            // just parsed.
            parser.Begin();
            parser.Feed(std::string_view(c.line).substr(0, cut));
            parser.Feed(std::string_view(c.line).substr(cut));
            EXPECT_EQ(Fields(parser), c.expected) << c.name << " cut at " << cut;
        }
    }
}

// In place, every record splits as it does copied; fields that stand in the
// text as they are view it, those with a doubled quote are built, and nothing
// of a longer record before leaks.
TEST(LineTextParser, SplittingInPlaceViewsWhatNeedsNoRewriting) {
    TLineTextParser parser;
    for (const TSplitCase& c : SplitCases()) {
        parser.SetDelimiter(c.delimiter);
        parser.SetQuoteChar(c.quote);
        // This longer record includes a field with a doubled quote, so both kinds of field, viewed
        // and built, are left over when the case is split.
        parser.Parse("z,\"z\"\"\",z,z,z,z,z,z");
        // The views may point into the line, so it has to stay alive and unchanged while they are
        // read.
        parser.SplitInPlace(c.line);
        TFields views;
        for (std::size_t i = 0; i < parser.Count(); ++i) views.emplace_back(parser.FieldView(i));
        EXPECT_EQ(views, c.expected) << c.name;
        EXPECT_EQ(Fields(parser), c.expected) << c.name;
    }
    parser.SetDelimiter(U',');
    parser.SetQuoteChar(U'"');
    const std::string line = "ab,\"c\"\"d\",\"\"\"\",\"e,f\",\"g\"h,\"\"";
    parser.SplitInPlace(line);
    const TFields expected = {"ab", "c\"d", "\"", "e,f", "g", "h", ""};
    ASSERT_EQ(Fields(parser), expected);
    // A field counts as viewed when its bytes lie within the memory of the line itself.
    const auto inLine = [&](std::size_t i) {
        const std::string_view field = parser.FieldView(i);
        return field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size();
    };
    // Fields 1 and 2 contain doubled quotes, which must shrink to one, so they cannot be views. A
    // quoted field without them, such as e,f, is viewed between its quotes. The seventh field is
    // empty and its place is not checked.
    const bool viewed[] = {true, false, false, true, true, true};
    for (std::size_t i = 0; i < std::size(viewed); ++i) EXPECT_EQ(inLine(i), viewed[i]) << i;
}

TEST(TxtParseUtil, NamesOfDelimitersAndQuotes) {
    // TAB and WHITESPACE are recognised in capitals only; other text stands for its first
    // character. So "tab" means the letter t, and ";;" comes back as ";". An empty name and 0
    // stand for each other.
    struct Case {
        std::string name;
        char32_t delimiter;
        std::string back;
    } cases[] = {
        {"TAB", U'\t', "TAB"},
        {"WHITESPACE", U' ', "WHITESPACE"},
        {",", U',', ","},
        {";;", U';', ";"},
        {"tab", U't', "t"},
        {"", 0, ""},
        {"\xC2\xA6", U'\u00A6', "\xC2\xA6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTxtParseUtil::DelimiterFromName(c.name), c.delimiter) << c.name;
        EXPECT_EQ(UTxtParseUtil::DelimiterToName(c.delimiter), c.back) << c.name;
    }
    // The first character is taken as the quote, and empty text gives 0.
    EXPECT_EQ(UTxtParseUtil::QuoteFromText("\"x"), U'"');
    EXPECT_EQ(UTxtParseUtil::QuoteFromText(""), 0u);
    EXPECT_EQ(UTxtParseUtil::QuoteToText(0), "");
    EXPECT_EQ(UTxtParseUtil::QuoteToText(U'\''), "'");
}
