/*
 * Checks the JSON writer: how it escapes strings, that parsed trees come back as the same text,
 * and that calls out of order throw. The writer is driven directly for strings and call order, and
 * through ToString for whole trees.
 */
#include <gtest/gtest.h>

#include <string>

#include "documents/json/jsnJSON.h"

using namespace qm;

TEST(JsonWrite, StringLiterals) {
    // The text is a std::string so that a case can hold a NUL by giving its length. U+1F600
    // becomes a surrogate pair: 0xF600 remains after taking off 0x10000, giving D83D and DE00.
    struct Case {
        std::string text;
        const char* literal;
    } cases[] = {
        {"\xC3\xA9", "\"\xC3\xA9\""},  // up to U+00FF as it stands
        {"\xD0\x96", "\"\\u0416\""},   // from U+0100 escaped
        {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},
        {"\"\\/", "\"\\\"\\\\\\/\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {"\x01\x1F\x7F", "\"\\u0001\\u001F\x7F\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},  // nothing after a NUL is lost
        {"\xE9x", "\"\\uFFFDx\""},                  // a byte that is no UTF-8
    };
    for (const auto& c : cases) {
        // A writer takes a single value, so each case needs a fresh one.
        TjsnJSONWriter writer;
        writer.WriteString(c.text);
        EXPECT_EQ(writer.Text(), c.literal) << c.text;
    }
}

TEST(JsonWrite, TreesRoundTripCompactly) {
    for (const char* text : {"{\"a\":[1,\"x\",null]}", "[\"\xC3\xA9\",\"\\u0416\"]",
                             "[[],{},[{}],-0,1.50,true]", "{\"a\\/b\":{\"\":\"\"}}"}) {
        // The temporary document lives until the end of this statement, long enough for ToString
        // to read its root.
        const std::string written =
            TjsnJSONValue::ToString(TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepAll).Root());
        // Numbers keep their spelling, as -0 and 1.50 show.
        EXPECT_EQ(written, text);
    }
    const TjsnJSONDocument cyrillic =
        TjsnJSONValue::ParseText("[\"\xC3\xA9\",\"\xD0\x96\"]", TjsnDuplicates::KeepAll);
    EXPECT_EQ(cyrillic.Root()->ToString(), "[\"\xC3\xA9\",\"\\u0416\"]");
}

TEST(JsonWrite, CallsOutOfOrderAreRefused) {
    TjsnJSONWriter writer;
    writer.BeginObject();
    try {
        writer.WriteNumber("1");
        FAIL() << "a value without a name";
    } catch (const EjsnJSONWriterError& e) {
        EXPECT_STREQ(e.what(), "Name expected");
    }
    writer.WriteName("a");
    try {
        writer.EndObject();
        FAIL() << "a name without a value";
    } catch (const EjsnJSONWriterError& e) {
        EXPECT_STREQ(e.what(), "Value expected");
    }
    // The refused EndObject left the name "a" waiting, and this array becomes its value.
    writer.BeginArray();
    writer.WriteBoolean(false);
    writer.WriteNull();
    writer.EndArray();
    writer.WriteName("b");
    writer.WriteString("c");
    writer.EndObject();
    EXPECT_EQ(writer.Text(), "{\"a\":[false,null],\"b\":\"c\"}");
    EXPECT_THROW(writer.WriteNull(), EjsnJSONException);  // one value per writer
    EXPECT_THROW(writer.EndArray(), EjsnJSONException);
}
