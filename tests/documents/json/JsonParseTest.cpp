/*
 * Pins down the lenient JSON parser by what it writes back and by the exact wording and position
 * of its errors. Most tables run through one helper that turns a text into either its compact form
 * or its error message, so a single string comparison covers both outcomes. Other tests work on
 * documents directly, to check stopping, reuse of one document, the nesting limit, value kinds and
 * large input.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "documents/json/jsnJSON.h"
#include "foundation/Exception.h"
#include "foundation/UCancel.h"

using namespace qm;

namespace {

// The compact text of the parsed value, or "error: " and the message.
std::string Parsed(const std::string& text, TjsnDuplicates duplicates = TjsnDuplicates::KeepAll) {
    // The temporary document lives until the end of the return statement, so the tree is still
    // there while it is written. Text that holds no value gives an empty string. Only parse errors
    // become text; another exception, such as EAbort, leaves the helper and fails the test.
    try {
        return TjsnJSONValue::ToString(TjsnJSONValue::ParseText(text, duplicates).Root());
    } catch (const EjsnJSONParseError& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace

// The flag is declared before the scope that points to it, so it outlives the scope. The first
// parse runs with the flag down and shows that the scope alone changes nothing: 20000 objects and
// the closing 0 make 20001 elements. The same text must then throw once the flag is up.
TEST(JsonParse, AStopOfTheThreadsWorkEndsALongParse) {
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) text += "{\"id\": " + std::to_string(i) + "},";
    text += "0]";
    std::atomic<bool> stop{false};
    const UCancel::TScope scope(&stop);
    EXPECT_EQ(TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepAll).Root()->ChildCount(), 20001);
    stop = true;
    EXPECT_THROW(TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepAll), EAbort);
}

TEST(JsonParse, AcceptsWhatTheLenientGrammarAllows) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"", ""},  // no value
        {"  // only a comment", ""},
        {"]", ""},
        {"{} anything", "{}"},  // nothing after the first value is read
        {"\"a\" junk", "\"a\""},
        {"[]", "[]"},
        {"[1,]", "[1]"},  // a trailing comma in an array is passed over
        {"{ }", "{}"},
        {"{/* only a comment */}", "{}"},
        {" {\n\t\"a\" : [ 1 , \"x\" , null ] }", "{\"a\":[1,\"x\",null]}"},
        {"1.50", "1.50"},  // numbers keep their text
        {"[-0,1e5,1E+5]", "[-0,1e5,1E+5]"},
        {"[1-2e,-]", "[1-2e,-]"},  // nothing checks a number's shape
        {"[true,false,null]", "[true,false,null]"},
        {"[truex]", "error: Invalid array termination character \"x\", at line 1, col 6"},
        {"{\"a\":NaN}", "{\"a\":\"NaN\"}"},
        // "-" starts a number, so -Infinity is the number "-" followed by a stray character.
        {"{\"f\":Infinity,\"g\":-Infinity}",
         "error: Invalid object termination character \"I\", at line 1, col 20"},
        {"{\"a\":ObjectId(\"5f1a\"),\"n\":NumberLong(42)}",
         "{\"a\":\"ObjectId(\\\"5f1a\\\")\",\"n\":\"NumberLong(42)\"}"},
        {"{\"a\":NaN ,\"b\":1}", "{\"a\":\"NaN \",\"b\":1}"},  // raw text runs to the comma
        {"[NaN]", "error: Invalid array termination character \"0\", at line 1, col 5"},
        {"{\"a\":/*c*/1}", "{\"a\":1}"},
        {"[1,/*c*/2]", "[1,2]"},
        {"[1/*c*/]", "[1]"},
        {"{\"a\":1 /*c*/}", "{\"a\":1}"},
        {"\"\\u00e9\\u00E9\"", "\"\xC3\xA9\xC3\xA9\""},
        {"\"\\\"\\\\\\/\\'\\b\\f\\n\\r\\t\"", "\"\\\"\\\\\\/'\\b\\f\\n\\r\\t\""},
        {"\"\\uD83D\\uDE00\"", "\"\\uD83D\\uDE00\""},  // a surrogate pair is one character
        {"\"\\uD800x\"", "\"\\uFFFDx\""},              // a lone surrogate is no character
        {"\"a\nb\"", "\"a\\nb\""},                     // raw line breaks are kept
        {"\"\xE2\x82\xAC\"", "\"\\u20AC\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), c.written) << c.text;
}

TEST(JsonParse, ErrorsNameTheCharacterAndWhere) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"x", "Invalid value start character \"x\", at line 1, col 1"},
        {"{\"a\":1,}", "Invalid object pair name start character \"}\", at line 1, col 8"},
        {"[1 2]", "Invalid array termination character \"2\", at line 1, col 4"},
        {"[,1]", "Invalid value start character \",\", at line 1, col 2"},
        {"tru", "Invalid immediate value, at line 1, col 3"},
        {"nul", "Invalid immediate value, at line 1, col 3"},
        {"\"\\x\"", "Invalid character \"x\" after escape, at line 1, col 3"},
        {"\"\\u12G4\"", "Invalid unicode hex character \"G\", at line 1, col 6"},
        {"\"\\u12", "Invalid unicode hex character \"0\", at line 1, col 5"},
        {"[\"abc", "Unterminated UnicodeString, at line 1, col 2"},
        {"{\"a\":}", "Missing element value, at line 1, col 6"},
        {"{\"a\" 1}", "Invalid object pair name separator character \"1\", at line 1, col 6"},
        {"{\"a\"/*c*/:1}", "Invalid object pair name separator character \"/\", at line 1, col 5"},
        {"{\"a\":1 \"b\":2}", "Invalid object termination character \"\"\", at line 1, col 8"},
        {"{\"a\":1/*c*/,\"b\":2}", "Invalid object termination character \",\", at line 1, col 12"},
        {"{\"a\":1", "Invalid object termination character \"0\", at line 1, col 6"},
        {"[1,2", "Invalid array termination character \"0\", at line 1, col 4"},
        {"\x01", "Invalid value start character \"1\", at line 1, col 1"},
        {"\xC3\xA9", "Invalid value start character \"U+00E9\", at line 1, col 1"},
        {"[1,\xF0\x9F\x98\x80]", "Invalid value start character \"U+1F600\", at line 1, col 4"},
        // Columns count characters of the line; the offset counts all characters read.
        {"[1,\n2,\n x]", "Invalid value start character \"x\", at line 3, col 2 (offset 9)"},
        {"[\"\xC3\xA9\",\n  \xC3\xA9]",
         "Invalid value start character \"U+00E9\", at line 2, col 3 (offset 9)"},
        // A line break inside a string is not counted as a line.
        {"[\"a\nb\", x]", "Invalid value start character \"x\", at line 1, col 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), std::string("error: ") + c.message) << c.text;
}

// A comment that is never closed runs to the end of the text and is no error itself; what gets
// reported is the array left open around it. Comment characters count towards the offset: in the
// last check two comment lines of five characters each, then "[x", put the x at offset 12.
TEST(JsonParse, CommentsEndAtALineBreakOrTheirClosingMark) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"[1, // one\n 2]", "[1,2]"},  // line feeds alone end a line comment
        {"[1, // one\r 2]", "[1,2]"},
        {"[1, // one\r\n 2]", "[1,2]"},
        {"// header\n{\"a\": // note\n 1}", "{\"a\":1}"},
        {"[1, /* a * b */ 2]", "[1,2]"},  // a lone "*" does not end a block comment
        {"[1, /* a **/ 2]", "[1,2]"},
        {"/* a */ /* b */ 3", "3"},
        {"{ /* a */ /* b */ \"k\":1}", "{\"k\":1}"},
        {"/x 4", "4"},  // a "/" and the character after it are skipped
        {"[1, // to the end", "error: Invalid array termination character \"0\", at line 1, col 17"},
        {"[1 /* to the end", "error: Invalid array termination character \"0\", at line 1, col 16"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), c.written) << c.text;
    // Later errors still know their line.
    EXPECT_EQ(Parsed("// a\n// b\n[x]"),
              "error: Invalid value start character \"x\", at line 3, col 2 (offset 12)");
}

// The surviving member stands where its last occurrence stood, so x:4 follows b:3 rather than a:1.
// Names differ by case, which keeps both "a" and "A". Each object is reduced on its own: the inner
// x:3 wins inside the value that itself won outside.
TEST(JsonParse, KeepLastDropsEarlierMembersOfTheSameName) {
    const char* text = "{\"a\":1,\"x\":2,\"b\":3,\"x\":4,\"A\":5}";
    EXPECT_EQ(Parsed(text, TjsnDuplicates::KeepLast), "{\"a\":1,\"b\":3,\"x\":4,\"A\":5}");
    EXPECT_EQ(Parsed(text, TjsnDuplicates::KeepAll), text);
    EXPECT_EQ(Parsed("[{\"x\":1,\"x\":{\"x\":2,\"x\":3}}]", TjsnDuplicates::KeepLast), "[{\"x\":{\"x\":3}}]");

    // Large objects take another road to the same result.
    std::string big = "{";
    std::string expected = "{";
    // The 300 members share 100 names, so k0 gets 0, 100 and 200 in turn. The last round, 200 to
    // 299, is what must remain, in that order.
    for (int i = 0; i < 300; ++i) big += "\"k" + std::to_string(i % 100) + "\":" + std::to_string(i) + ",";
    for (int i = 200; i < 300; ++i)
        expected += "\"k" + std::to_string(i % 100) + "\":" + std::to_string(i) + ",";
    // The closing brace replaces the last comma, since a trailing comma is an error in an object.
    big.back() = '}';
    expected.back() = '}';
    EXPECT_EQ(Parsed(big, TjsnDuplicates::KeepLast), expected);
}

TEST(JsonParse, ADocumentParsedAgainGivesWhatAFreshOneGives) {
    std::string big = "{";
    for (int i = 0; i < 2000; ++i)
        big += "\"k" + std::to_string(i) + "\":[\"v\\n" + std::to_string(i) + "\"],";
    big.back() = '}';
    // Failures half-way leave members and elements pending; escapes use the scratch text.
    const std::vector<std::string> texts = {
        big,  R"({"a":1,"a":2,"b":"x\"y"})",           R"({"a":[1,2,{"b":)", "[1,2", R"({"s":"\u00e9\n"})",
        "  ", R"({"a":[1,{"b":[true,null]}],"c":{}})", "{\"x\":}",           big,    "7",
    };
    // One document takes every text in turn, so anything left over from the text before would show
    // up as a difference from the fresh parse. The second round also lets the first text follow
    // the last one.
    TjsnJSONDocument document;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) {
            // The trace names the text at hand in a failure, cut to 40 characters because the big
            // one is very long.
            SCOPED_TRACE(text.substr(0, 40));
            const std::string fresh = Parsed(text, TjsnDuplicates::KeepLast);
            std::string again;
            try {
                document.Parse(text, TjsnDuplicates::KeepLast);
                again = TjsnJSONValue::ToString(document.Root());
            } catch (const EjsnJSONParseError& e) {
                again = std::string("error: ") + e.what();
                // A failed parse must not leave the tree of the text before it reachable.
                EXPECT_EQ(document.Root(), nullptr);
            }
            EXPECT_EQ(again, fresh);
        }
    }
    // Warm, a small record allocates nothing more.
    const std::string record = R"({"id":1,"name":"a\tb","tags":["x","y"]})";
    // The record is parsed twice before measuring, so that the figure is taken after a parse of
    // the same record and not after one of the texts above.
    document.Parse(record, TjsnDuplicates::KeepLast);
    document.Parse(record, TjsnDuplicates::KeepLast);
    const std::size_t warm = document.MemorySize();
    for (int i = 0; i < 1000; ++i) document.Parse(record, TjsnDuplicates::KeepLast);
    EXPECT_EQ(document.MemorySize(), warm);
    // So do records that fail half-way.
    for (int i = 0; i < 1000; ++i)
        EXPECT_THROW(document.Parse(R"({"a":[1,{"b":2,"c":)", TjsnDuplicates::KeepLast), EjsnJSONParseError);
    EXPECT_EQ(document.MemorySize(), warm);
}

// The limit strikes at the first bracket past 1000, hence col 1001. Braces alone never get that
// deep, because an object wants a name or its end at col 2. Each level of the third text takes
// five characters, so 1000 levels fill 5000 columns and the next brace stands at 5001.
TEST(JsonParse, DeepNestingIsAnErrorNotACrash) {
    const std::string deep(100000, '[');
    EXPECT_EQ(Parsed(deep), "error: Nesting deeper than 1000 levels, at line 1, col 1001");
    EXPECT_EQ(Parsed(std::string(100000, '{')),
              "error: Invalid object termination character \"{\", at line 1, col 2");
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_EQ(Parsed(objects), "error: Nesting deeper than 1000 levels, at line 1, col 5001");

    // The deepest allowed tree parses and writes back.
    const std::string allowed = std::string(1000, '[') + std::string(1000, ']');
    // Exactly 1000 levels must pass, which fixes the limit from the other side and takes the
    // writer to the same depth.
    EXPECT_EQ(Parsed(allowed), allowed);
}

// Numbers keep their spelling, so 1e5 is not turned into 100000, and a raw NaN counts as a string.
// A name that is not there yields the Undefined kind and the text "undefined" through the static
// calls, with no check by the caller.
TEST(JsonParse, ValuesKeepTheirKindAndText) {
    const TjsnJSONDocument document =
        TjsnJSONValue::ParseText("{\"s\":\"t\",\"n\":1e5,\"b\":false,\"z\":null,\"o\":{},\"a\":[],\"r\":NaN}",
                                 TjsnDuplicates::KeepLast);
    const TjsnJSONValue* root = document.Root();
    struct Case {
        const char* name;
        TjsnValueKind kind;
        const char* text;
    } cases[] = {
        {"s", TjsnValueKind::String, "t"},      {"n", TjsnValueKind::Number, "1e5"},
        {"b", TjsnValueKind::Boolean, "false"}, {"z", TjsnValueKind::Null, "null"},
        {"o", TjsnValueKind::Object, "{}"},     {"a", TjsnValueKind::Array, "[]"},
        {"r", TjsnValueKind::String, "NaN"},    {"missing", TjsnValueKind::Undefined, "undefined"},
    };
    for (const auto& c : cases) {
        const TjsnJSONValue* v = TjsnJSONValue::GetItem(root, c.name);
        EXPECT_EQ(TjsnJSONValue::ValueKind(v), c.kind) << c.name;
        EXPECT_EQ(TjsnJSONValue::AsText(v), c.text) << c.name;
        // Owner is called through the pointer, so the absent name has to be skipped here. Members
        // name the object that holds them as owner, and the root has none.
        if (v) {
            EXPECT_EQ(v->Owner(), root) << c.name;
        }
    }
    EXPECT_EQ(root->Owner(), nullptr);
}

TEST(JsonParse, LargeDocumentsRoundTrip) {
    // Several megabytes: the tree lives in large blocks of its own.
    std::string text = "[";
    std::string expected = "[";
    for (int i = 0; i < 35000; ++i) {
        const std::string id = std::to_string(i);
        const std::string rest = id + "\",\"tags\":[1,2,{\"deep\":null}],\"ok\":true},";
        // Only the é differs between the two texts: a six-character escape going in, two raw UTF-8
        // bytes coming out.
        text += "{\"id\":" + id + ",\"name\":\"n\\u00e9" + rest;
        expected += "{\"id\":" + id + ",\"name\":\"n\xC3\xA9" + rest;
    }
    text.back() = ']';
    expected.back() = ']';
    // Guards the premise of the test: at about 70 bytes a record, 35000 records come to roughly
    // 2.5 million bytes, above the 2097152 asked for. Shortening the records or their number could
    // drop below it.
    ASSERT_GT(text.size(), 2u << 20);
    const TjsnJSONDocument document = TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepLast);
    EXPECT_EQ(TjsnJSONValue::ChildCount(document.Root()), 35000);
    EXPECT_EQ(document.Root()->ToString(), expected);
}
