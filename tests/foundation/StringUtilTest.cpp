/*
 * Checks UStringUtil's text helpers against literal results. The splitting and quoting tests walk
 * tables and stream the input text into the failure message, so a failing row names itself, while
 * the remaining tests state one call per line. UTF-8 letters appear in the inputs wherever
 * counting bytes would give a different answer from counting characters.
 */
#include <gtest/gtest.h>

#include "foundation/UStringUtil.h"

using namespace qm;

// Outer whitespace goes before the cut, so " a,b " gives "a" and "b" while "a , b" keeps "a " and
// " b". An empty or blank text yields one empty part, not an empty list.
TEST(StringUtil, SplitStringTrimsTheTextNotTheParts) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {" a,b ", {"a", "b"}},    {"", {""}},        {"  \t", {""}},
        {"a,,b", {"a", "", "b"}}, {"a,", {"a", ""}}, {"a , b", {"a ", " b"}},
    };
    for (const auto& c : cases) {
        // Starts with an entry so that a split which appended instead of replacing would fail.
        TStringList list{"old"};
        UStringUtil::SplitString(c.text, ',', list);
        EXPECT_EQ(list.Items(), c.parts) << c.text;
    }
}

TEST(StringUtil, Dequote) {
    struct Case {
        const char* text;
        char quote;
        const char* expected;
    } cases[] = {
        {R"("a""b")", '"', R"(a"b)"},  // doubled quote inside
        {R"("abc)", '"', "abc"},       // only a leading quote
        {R"(abc")", '"', "abc"},       // only a trailing quote
        {R"("")", '"', ""},
        {R"(")", '"', ""},
        {R"("ab"cd)", '"', "ab"},  // after the closing
                                   // quote is dropped
        {"plain", '"', "plain"},
        {"'x'", '\'', "x"},
        {"''", '\'', ""},
        {"'x'", '"', "'x'"},
    };
    for (const auto& c : cases) EXPECT_EQ(UStringUtil::Dequote(c.text, c.quote), c.expected) << c.text;
}

TEST(StringUtil, PositionsAndCuts) {
    // Positions start at one: the second dot of "a.b.c" is the fourth character. No match gives
    // -1.
    EXPECT_EQ(UStringUtil::LastCharPos('.', "a.b.c"), 4);
    EXPECT_EQ(UStringUtil::LastCharPos('.', "\xC3\xA9.x"), 2);  // positions count characters
    EXPECT_EQ(UStringUtil::LastCharPos('x', "abc"), -1);
    EXPECT_EQ(UStringUtil::LastCharPos('x', ""), -1);
    EXPECT_EQ(UStringUtil::AfterLastChar("a.b.c", '.'), "c");
    EXPECT_EQ(UStringUtil::AfterLastChar("abc", '.'), "abc");

    EXPECT_EQ(UStringUtil::AfterFirst("k=v=w", "="), "v=w");
    EXPECT_EQ(UStringUtil::BeforeFirst("k=v=w", "="), "k");
    EXPECT_EQ(UStringUtil::AfterFirst("kv", "="), "");
    EXPECT_EQ(UStringUtil::BeforeFirst("kv", "="), "");
    EXPECT_EQ(UStringUtil::Between("a[b]c", "[", "]"), "b");
    EXPECT_EQ(UStringUtil::Between("a[b c", "[", "]"), "");

    // Matches do not overlap: "aaaaa" holds "aa" twice with one letter left over, not four times.
    EXPECT_EQ(UStringUtil::CountOccurrences("aa", "aaaaa"), 2);
    EXPECT_EQ(UStringUtil::CountOccurrences("", "abc"), 0);

    EXPECT_EQ(UStringUtil::PadLeft("7", 3, '0'), "007");
    EXPECT_EQ(UStringUtil::PadLeft("1234", 3, '0'), "1234");
    // CR and LF turn into one space each, so a CRLF pair leaves two.
    EXPECT_EQ(UStringUtil::ReplaceLineBreaks("a\r\nb\nc"), "a  b c");
    EXPECT_EQ(UStringUtil::TakeRight("h\xC3\xA9llo", 4), "\xC3\xA9llo");
    EXPECT_EQ(UStringUtil::TakeRight("abc", 9), "abc");
    EXPECT_EQ(UStringUtil::DropRight("abc", 1), "ab");
    EXPECT_EQ(UStringUtil::DropRight("abc", 3), "");
    EXPECT_EQ(UStringUtil::ExcludeTrailingChar("dir/", '/'), "dir");
    EXPECT_EQ(UStringUtil::ExcludeTrailingChar("dir", '/'), "dir");
    EXPECT_EQ(UStringUtil::ExcludeTrailingChar("", '/'), "");
    EXPECT_EQ(UStringUtil::BytesToHex({0x0A, 0xFF, 0x00}), "0AFF00");
    EXPECT_EQ(UStringUtil::BytesToHex({}), "");
}

TEST(StringUtil, ElideMiddle) {
    // 500 characters against a limit of 200: 100 from the head, a 12-character marker and 50 from
    // the tail make 162.
    const std::string text = std::string(100, 'h') + std::string(350, 'm') + std::string(50, 't');
    const std::string out = UStringUtil::ElideMiddle(text, 200, 100, 50);
    EXPECT_EQ(out.size(), 162u);
    EXPECT_EQ(out, std::string(100, 'h') + "   ......   " + std::string(50, 't'));
    // A length equal to the limit is not elided.
    EXPECT_EQ(UStringUtil::ElideMiddle("short", 5, 1, 1), "short");
}
