#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "foundation/UStringList.h"

using namespace qm;

TEST(StringList, NameValueEntries) {
    TStringList l;
    l.Add("ID=yyyy-mm-dd");
    l.Add("plain");
    l.SetValue("name", "x=y");
    EXPECT_EQ(l.Values("id"), "yyyy-mm-dd");  // names ignore case
    EXPECT_EQ(l.Values("NAME"), "x=y");       // only the first "=" separates
    EXPECT_EQ(l.Names(1), "");
    EXPECT_EQ(l.IndexOfName("plain"), -1);
    l.SetValue("ID", "");  // the empty value removes the entry
    EXPECT_EQ(l.Count(), 2u);
    EXPECT_THROW(l[5], Exception);
}

TEST(StringList, DelimitedAndCommaText) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
        const char* back;  // CommaText of the parsed list
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}, "a,b,c"},
        {"\"my table\",b", {"my table", "b"}, "\"my table\",b"},
        {"a b", {"a", "b"}, "a,b"},                    // a blank separates too
        {"\"x\"\"y\",", {"x\"y", ""}, "\"x\"\"y\","},  // trailing delimiter adds an empty entry
        {"\"\"", {""}, "\"\""},
        {"", {}, ""},
        {"  a , b ", {"a", "b"}, "a,b"},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetCommaText(c.text);
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.end()), c.items) << c.text;
        EXPECT_EQ(l.CommaText(), c.back) << c.text;
    }
    TStringList strict;
    strict.Delimiter = '|';
    strict.StrictDelimiter = true;
    strict.SetDelimitedText("1#EMP|0#MY DEPT|");
    ASSERT_EQ(strict.Count(), 3u);
    EXPECT_EQ(strict[1], "0#MY DEPT");
    EXPECT_EQ(strict.DelimitedText(), "1#EMP|0#MY DEPT|");
}

TEST(StringList, TextSortedAndLookups) {
    TStringList l;
    l.SetText("b\r\nA\nc\rd\r\n");
    EXPECT_EQ(l.Count(), 4u);
    EXPECT_EQ(l.Text(), "b\r\nA\r\nc\r\nd\r\n");
    l.SetSorted(true);
    EXPECT_EQ(l[0], "A");
    EXPECT_EQ(l.Add("a"), 0u);  // duplicates ignored by default
    EXPECT_EQ(l.Count(), 4u);
    EXPECT_EQ(l.IndexOf("C"), 2);

    TStringList big;
    for (int i = 0; i < 100; ++i) big.Add("Col" + std::to_string(i));
    big.Add("col5");                    // a later duplicate
    EXPECT_EQ(big.IndexOf("COL5"), 5);  // first match wins
    big.Delete(5);
    EXPECT_EQ(big.IndexOf("col5"), 99);  // index rebuilt after a change
    EXPECT_TRUE(SameText("Straße\xC3\x84", "STRAßE\xC3\xA4"));
}
