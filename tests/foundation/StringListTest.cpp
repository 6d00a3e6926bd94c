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

// Long lists answer look-ups from indexes kept while appending: every answer
// must match a plain search of the entries, through appends, updates,
// removals and changed settings.
TEST(StringList, IndexedLookupsMatchLinearSearch) {
    TStringList l;
    const auto linearName = [&l](const std::string& name) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < l.Count(); ++i) {
            const std::size_t p = l[i].find(l.NameValueSeparator);
            if (p != std::string::npos && l.SameString(l[i].substr(0, p), name)) return std::ptrdiff_t(i);
        }
        return -1;
    };
    const auto check = [&](const char* step) {
        for (const char* name : {"k0", "K7", "k30", "k39", "dup", "DUP", "plain", "k99", "a:b", "new", "x", "x=y"})
            EXPECT_EQ(l.IndexOfName(name), linearName(name)) << step << ": " << name;
    };
    for (int i = 0; i < 40; ++i) {
        l.Add("k" + std::to_string(i) + "=v" + std::to_string(i));
        if (i == 20) check("while growing");  // the index is built here and kept after
    }
    l.Add("plain");
    l.Add("DUP=first");
    l.Add("dup=second");  // a later duplicate name: the first wins
    check("appended");
    EXPECT_EQ(l.Values("dup"), "first");
    l.SetValue("K7", "seven");  // update in place keeps the position
    EXPECT_EQ(l.IndexOfName("k7"), 7);
    EXPECT_EQ(l.Values("k7"), "seven");
    EXPECT_EQ(l.IndexOf("K7=SEVEN"), 7);
    l.SetValue("NEW", "n");  // a new name of a long list
    l.SetValue("x=y", "z");  // a name holding the separator: the entry's name is "x"
    l.SetValue("gone", "");  // removing a name that is not there changes nothing
    check("set");
    EXPECT_EQ(l.Values("new"), "n");
    EXPECT_EQ(l.Values("x"), "y=z");
    l.Put(3, "a:b=renamed");
    check("renamed");
    l.SetValue("DUP", "");  // removes the first: the second takes its place
    check("removed");
    EXPECT_EQ(l.Values("dup"), "second");
    l.CaseSensitive = true;
    check("case-sensitive");
    EXPECT_EQ(l.IndexOfName("K0"), -1);
    l.CaseSensitive = false;
    l.NameValueSeparator = ':';
    check("other separator");
    EXPECT_EQ(l.Values("A"), "b=renamed");
}

// The indexes keep their table across Clear and grow while a long list is
// filled: after each, every look-up still agrees with a plain search,
// non-ASCII letters folded as the comparison folds them.
TEST(StringList, IndexesSurviveClearAndGrowth) {
    TStringList l;
    const auto linear = [&l](std::string_view s, bool byName) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < l.Count(); ++i) {
            std::string_view key = l[i];
            if (byName) {
                const std::size_t p = key.find(l.NameValueSeparator);
                if (p == std::string_view::npos) continue;
                key = key.substr(0, p);
            }
            if (l.SameString(key, s)) return std::ptrdiff_t(i);
        }
        return -1;
    };
    const auto check = [&](const char* step, std::initializer_list<std::string> probes) {
        for (const std::string& s : probes) {
            EXPECT_EQ(l.IndexOfName(s), linear(s, true)) << step << ": name " << s;
            EXPECT_EQ(l.IndexOf(s), linear(s, false)) << step << ": entry " << s;
        }
    };
    for (int i = 0; i < 3000; ++i) l.SetValue("Col_" + std::to_string(i), "v");
    l.Add("ÄRGER=1");
    l.Add("ДОМ=2");
    check("grown", {"col_0", "COL_2999", "col_3000", "ärger", "дом", "Col_17=v", "ärger=1", "x"});
    l.Clear();
    for (int i = 0; i < 40; ++i) l.Add("other_" + std::to_string(i) + "=w");
    l.Add("äRGER");  // an entry without a name: found as an entry only
    check("refilled", {"col_0", "Other_39", "other_40", "ärger", "ÄRGER", "other_5=W"});
    EXPECT_EQ(l.Values("OTHER_7"), "w");
    l.SetValue("Col_1", "again");
    EXPECT_EQ(l.IndexOfName("col_1"), 41);
}
