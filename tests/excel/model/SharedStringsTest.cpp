#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "excel/model/XssDataSST.h"
#include "foundation/Exception.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;

namespace {

struct Fixture {
    TXssDataStyleSheet styles;
    TXssDataSST sst{styles};
};


}  // namespace

TEST(SharedStrings, EqualTextsShareAnEntry) {
    Fixture f;
    TXssDataSST& sst = f.sst;
    const int32_t a = sst.AddString("abc");
    EXPECT_EQ(sst.AddString("abc"), a);
    EXPECT_NE(sst.AddString("ABC"), a);  // case counts
    EXPECT_EQ(sst.GetItems(a)->RefCount, 0);
    EXPECT_TRUE(sst.GetItems(a)->Is8Bit());
    const int32_t e = sst.AddString("caf\xC3\xA9");  // é is 233: still 8-bit
    EXPECT_TRUE(sst.GetItems(e)->Is8Bit());
    EXPECT_EQ(sst.GetItemText(e), "caf\xC3\xA9");
    const int32_t w = sst.AddString("\xC4\x80");  // Ā is 256
    EXPECT_FALSE(sst.GetItems(w)->Is8Bit());

    const std::uint8_t latin1[] = {'n', 0xE9};
    EXPECT_EQ(sst.GetItemText(sst.AppendString8(2, latin1)), "n\xC3\xA9");
    const char16_t wide[] = {u'x', 0x20AC, 0xD83D, 0xDE00};
    EXPECT_EQ(sst.GetItemText(sst.AppendString16(4, wide)), "x\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Appended texts are not looked up: adding the same text again makes another entry.
    const int32_t appended = sst.AppendString("abc");
    EXPECT_NE(appended, a);
    // Once the index is rebuilt, the later of the two is found.
    sst.BuildHash();
    EXPECT_EQ(sst.AddString("abc"), appended);

    const std::string big(70000, 'q');
    EXPECT_EQ(sst.GetItemText(sst.AddString(big)), big);
}

TEST(SharedStrings, EscapesUnderscoreSequencesForOoxml) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a_x0041_b", "a_x005F_x0041_b"},
        {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
        {"_x00_", "_x00_"},
        {"_xABCD", "_xABCD"},
        {"_x\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC_", "_x005F_x\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC_"},
        {"plain", "plain"},
        // Where the underscore falls against the 8-byte words the text is scanned in.
        {"abcdefg_x0041_", "abcdefg_x005F_x0041_"},
        {"0123456789abcde_x0041_", "0123456789abcde_x005F_x0041_"},
        {"0123456789_x0041_", "0123456789_x005F_x0041_"},
        {"0123456789abcdef_", "0123456789abcdef_"},
        // Sequences sharing an underscore: each one's opening underscore is escaped.
        {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
        {"_x005F_x0041_", "_x005F_x005F_x005F_x0041_"},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.sst.GetItemText(f.sst.AddString(c.text)), c.escaped) << c.text;
        f.sst.SetEscaping(false);
        f.sst.Clear();
        EXPECT_EQ(f.sst.GetItemText(f.sst.AddString(c.text)), c.text);
        EXPECT_FALSE(f.sst.Escaping());
    }
}

TEST(SharedStrings, ReleasedEntriesFreeTheirSlots) {
    Fixture f;
    TXssDataSST& sst = f.sst;
    const int32_t a = sst.AddString("a"), b = sst.AddString("b"), c = sst.AddString("c");
    for (const int32_t i : {a, b, c}) sst.AddRef(i);
    sst.Release(c);  // the last one: the table shrinks
    EXPECT_EQ(sst.Count(), 2);
    sst.Release(a);  // an earlier one leaves a hole
    EXPECT_EQ(sst.Count(), 2);
    EXPECT_EQ(sst.GetItems(a), nullptr);
    EXPECT_EQ(sst.FreedCount(), 1);
    sst.Release(a);  // a freed slot is left alone
    EXPECT_EQ(sst.AddString("new"), a);  // the hole is filled
    EXPECT_EQ(sst.FreedCount(), 0);
    EXPECT_EQ(sst.AddString("a"), 2);    // "a" was forgotten with its entry
    EXPECT_EQ(sst.AddString("b"), b);

    EXPECT_EQ(What([&] { sst.GetItemText(sst.Count()); }), "Index out of range");
    EXPECT_EQ(What([&] { sst.GetItems(-1); }), "Index out of range");
    sst.AddRef(2);
    sst.Release(2);
    EXPECT_EQ(sst.Count(), 2);
    sst.AddString("x");
    sst.AddString("y");
    sst.AddRef(3);
    sst.Release(2);  // "x" had no reference left
    EXPECT_EQ(What([&] { sst.AddRef(2); }), "SST String is Nil");
    EXPECT_EQ(What([&] { sst.GetItemText(2); }), "SST String is Nil");
}

TEST(SharedStrings, RichEntriesGiveBackTheirFonts) {
    Fixture f;
    TXssFont* red = f.styles.Fonts.Add();
    red->SetName("Red");
    f.styles.Fonts.Add()->SetName("Last");
    const TXssFontRuns runs = {{0, red}, {3, f.styles.Fonts.GetDefaultFont()}};
    f.styles.XFEditor->UseFontRuns(runs);
    const int32_t i = f.sst.AddRichString("abc\xE2\x82\xAC", runs);
    const TXLSString* e = f.sst.GetItems(i);
    EXPECT_TRUE(e->IsRich());
    EXPECT_FALSE(e->Is8Bit());
    ASSERT_EQ(TXssDataSST::FontRunCount(e), 2);
    EXPECT_EQ(TXssDataSST::GetFontRuns(e)[1].Position, 3);
    EXPECT_EQ(TXssDataSST::GetFontRuns(e)[0].Font, red);
    EXPECT_EQ(f.sst.AddString("abc\xE2\x82\xAC"), i + 1);  // rich entries are never found by text
    f.sst.AddRef(i);
    f.sst.Release(i);
    EXPECT_EQ(f.styles.Fonts.Count(), 2);  // "Red" went with its last use
    EXPECT_EQ(f.styles.Fonts.GetItems(1)->GetName(), "Last");

    // Clearing gives back the fonts of the rich entries left.
    TXssFont* blue = f.styles.Fonts.Add();
    blue->SetName("Blue");
    f.styles.Fonts.Add()->SetName("Tail");
    const TXssFontRuns more = {{0, blue}};
    f.styles.XFEditor->UseFontRuns(more);
    f.sst.AddRichString("x", more);
    f.sst.Clear();
    EXPECT_EQ(f.sst.Count(), 0);
    EXPECT_EQ(f.styles.Fonts.Count(), 3);
    EXPECT_EQ(f.sst.AddString("again"), 0);
}

TEST(SharedStrings, ManyTextsStayFindable) {
    Fixture f;
    for (int i = 0; i < 20000; ++i) EXPECT_EQ(f.sst.AddString("t" + std::to_string(i)), i);
    for (int i = 0; i < 20000; i += 2) {
        f.sst.AddRef(i);
        f.sst.Release(i);
    }
    for (int i = 1; i < 20000; i += 2) EXPECT_EQ(f.sst.AddString("t" + std::to_string(i)), i) << i;
    EXPECT_EQ(f.sst.FreedCount(), 10000);
    EXPECT_EQ(f.sst.AddString("fresh"), 0);
    EXPECT_EQ(f.sst.AddString("fresher"), 2);
    EXPECT_EQ(f.sst.FreedCount(), 9998);
}

TEST(SharedStrings, FreedBytesAreReclaimed) {
    Fixture f;
    const std::string pad(60, '.');
    for (int i = 0; i < 40000; ++i) {
        const int32_t index = f.sst.AddString(std::to_string(i) + pad);
        f.sst.AddRef(index);
    }
    const char* survivor = f.sst.GetItems(39999)->Text().data();
    for (int i = 0; i < 30000; ++i) f.sst.Release(i);  // most of the bytes: the live texts move
    EXPECT_NE(f.sst.GetItems(39999)->Text().data(), survivor);
    for (int i = 30000; i < 40000; ++i) {
        ASSERT_EQ(f.sst.GetItemText(i), std::to_string(i) + pad);
        ASSERT_EQ(f.sst.AddString(std::to_string(i) + pad), i);
    }
    EXPECT_EQ(f.sst.AddString("new"), 0);
    EXPECT_EQ(f.sst.GetItems(35000)->RefCount, 1);
}

// A long text is taken over with its buffer: found, compacted around and released like any
// other entry; a shorter one is copied into the chunks.
TEST(SharedStrings, ALongTextIsTakenOverWithItsBuffer) {
    Fixture f;
    TXssDataSST& sst = f.sst;
    std::string shorter(TXssDataSST::OwnFrom - 1, 's');
    const int32_t s = sst.TakeString(std::move(shorter));
    EXPECT_FALSE(sst.GetItems(s)->Owned);
    EXPECT_EQ(sst.GetItemView(s), std::string(TXssDataSST::OwnFrom - 1, 's'));

    const std::string expected = std::string(TXssDataSST::OwnFrom, 'l') + "\xC4\x80";
    std::string text = expected;
    const char* bytes = text.data();
    const int32_t l = sst.TakeString(std::move(text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(sst.GetItems(l)->Owned);
    EXPECT_EQ(sst.GetItemView(l).data(), bytes);
    EXPECT_EQ(sst.GetItemView(l), expected);
    EXPECT_FALSE(sst.GetItems(l)->Is8Bit());
    EXPECT_EQ(sst.AddStringRef(expected), l);

    // Released texts in the chunks move together; the taken one stays where it is.
    const std::string pad(60, '.');
    for (int i = 0; i < 40000; ++i) sst.AddStringRef(std::to_string(i) + pad);
    for (int i = 0; i < 30000; ++i) sst.Release(2 + i);
    EXPECT_EQ(sst.GetItemView(l).data(), bytes);
    EXPECT_EQ(sst.GetItemView(l), expected);
    EXPECT_EQ(sst.GetItemView(s), std::string(TXssDataSST::OwnFrom - 1, 's'));

    // Its slot, once released, takes a short text; a long BIFF text is taken over too.
    sst.Release(l);
    EXPECT_EQ(sst.GetItems(l), nullptr);
    EXPECT_EQ(sst.AddString("again"), l);
    EXPECT_FALSE(sst.GetItems(l)->Owned);
    const std::u16string wide(TXssDataSST::OwnFrom, u'\u0100');
    const int32_t w = sst.AppendString16(static_cast<int32_t>(wide.size()), wide.data());
    EXPECT_TRUE(sst.GetItems(w)->Owned);
    EXPECT_EQ(sst.GetItemView(w).size(), 2 * TXssDataSST::OwnFrom);
    sst.TakeString(std::string(TXssDataSST::OwnFrom, 'c'));
    sst.Clear();  // lets every taken buffer go (the leak checker watches)
    EXPECT_EQ(sst.Count(), 0);
    sst.TakeString(std::string(TXssDataSST::OwnFrom, 'd'));  // and the table's end does
}

// Texts of every length around the inline limit and the word size, differing in
// their first or their last byte only, stay apart, read back, and are found again;
// the records fill the first chunk of 1024 and go on through the later ones.
TEST(SharedStrings, TextsOfEveryLengthStayApart) {
    Fixture f;
    std::map<std::string, int32_t> seen;
    for (int round = 0; seen.size() < 3200; ++round) {
        for (std::size_t n = 2; n <= 40; ++n) {
            std::string t(n, static_cast<char>('a' + round % 26));
            t[0] = static_cast<char>('A' + round / 26);
            for (const char last : {t.back(), '#'}) {
                t.back() = last;
                const int32_t index = f.sst.AddString(t);
                const auto [it, fresh] = seen.emplace(t, index);
                ASSERT_EQ(it->second, index) << t;
                ASSERT_EQ(fresh, index == f.sst.Count() - 1) << t;
            }
        }
    }
    ASSERT_EQ(f.sst.Count(), static_cast<int32_t>(seen.size()));
    for (const auto& [text, index] : seen) {
        ASSERT_EQ(f.sst.GetItemText(index), text);
        ASSERT_EQ(f.sst.AddString(text), index) << text;
    }
    // A freed record in a later chunk is filled again; its neighbours stay.
    const std::string before = f.sst.GetItemText(2999), after = f.sst.GetItemText(3001);
    f.sst.AddRef(3000);
    f.sst.Release(3000);
    EXPECT_EQ(f.sst.GetItems(3000), nullptr);
    EXPECT_EQ(f.sst.AddString("a text long enough to lie outside"), 3000);
    EXPECT_EQ(f.sst.GetItemText(3000), "a text long enough to lie outside");
    EXPECT_EQ(f.sst.GetItemText(2999), before);
    EXPECT_EQ(f.sst.GetItemText(3001), after);

    // Into the third chunk of records, which starts at 66560.
    while (f.sst.Count() < 67000) f.sst.AddString("n" + std::to_string(f.sst.Count()));
    for (const int32_t i : {66559, 66560, 66999}) {
        EXPECT_EQ(f.sst.GetItemText(i), "n" + std::to_string(i));
        EXPECT_EQ(f.sst.AddString("n" + std::to_string(i)), i);
    }
    EXPECT_EQ(f.sst.AddString(before), 2999);
}

// A character above 255 anywhere in a text, against the 8-byte words it is hashed
// in, makes the entry 16-bit; one up to 255 does not.
TEST(SharedStrings, EightBitPropertyAtEveryPosition) {
    for (std::size_t at = 0; at <= 24; ++at) {
        for (const char* ch : {"\xC4\x80", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
            Fixture f;
            const std::string text = std::string(at, 'a') + ch + std::string(24 - at, 'b');
            const bool eightBit = std::string(ch) == "\xC3\xA9";
            const TXLSString* found = f.sst.GetItems(f.sst.AddString(text));
            EXPECT_EQ(found->Is8Bit(), eightBit) << at << " " << ch;
            // Appended texts take the other path to the same property.
            EXPECT_EQ(f.sst.GetItems(f.sst.AppendString(text))->Is8Bit(), eightBit) << at;
        }
    }
}

// A new text's index is the lowest freed slot, else the next one; repeats find their
// entry whether it was added just before, while its slot is still to be written, or
// before the index grew.
TEST(SharedStrings, RepeatsAmongNewTextsAreFound) {
    Fixture f;
    auto name = [](int i) { return "text " + std::to_string(i); };
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(f.sst.AddString(name(i)), i) << i;
        // Right after, while its slot may still be unwritten, 70 and 1000 texts later (across
        // the growths at 768 and 1536).
        for (const int back : {0, 1, 70, 1000}) {
            if (i >= back && (i + back) % 7 == 0) {
                ASSERT_EQ(f.sst.AddString(name(i - back)), i - back) << i;
            }
        }
    }
    // Released ones leave their slots to the next new texts, lowest first, and are new again.
    for (const int i : {2500, 10, 2999}) {
        f.sst.AddRef(i);
        f.sst.Release(i);
    }
    EXPECT_EQ(f.sst.Count(), 2999);  // the last one shortens the table
    EXPECT_EQ(f.sst.AddString(name(2500)), 10);
    EXPECT_EQ(f.sst.AddString(name(10)), 2500);
    EXPECT_EQ(f.sst.AddString("another"), 2999);
    EXPECT_EQ(f.sst.AddString(name(2500)), 10);
    EXPECT_EQ(f.sst.AddString(name(2998)), 2998);
    EXPECT_EQ(f.sst.Count() - f.sst.FreedCount(), 3000);
    // Released while its slot may still wait to be written: it leaves nothing behind.
    const int32_t early = f.sst.AddString("released before its slot is written");
    f.sst.AddString("so that it is not the last");
    f.sst.AddRef(early);
    f.sst.Release(early);
    EXPECT_EQ(f.sst.AddString("released before its slot is written"), early);
    EXPECT_EQ(f.sst.GetItemText(early), "released before its slot is written");
    EXPECT_EQ(f.sst.FreedCount(), 0);
}

// Random adds, repeats and releases against a plain map: every lookup finds the
// entry the map expects, through the index's growth and its deletions.
TEST(SharedStrings, IndexAgreesWithAMapThroughAddsAndReleases) {
    Fixture f;
    std::map<std::string, int32_t> live;
    std::set<int32_t> freed;  // where the next new texts go, lowest first
    int32_t count = 0;
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int step = 0; step < 60000; ++step) {
        const std::string text = "k" + std::to_string(next() % 5000);
        const auto it = live.find(text);
        if (it != live.end() && next() % 3 == 0) {
            f.sst.Release(it->second);
            if (it->second == count - 1) {
                --count;
            } else {
                freed.insert(it->second);
            }
            live.erase(it);
            continue;
        }
        const int32_t index = f.sst.AddStringRef(text);
        if (it != live.end()) {
            ASSERT_EQ(index, it->second) << step;
            f.sst.Release(index);  // one reference per live text
        } else {
            ASSERT_EQ(f.sst.GetItems(index)->RefCount, 1) << step;
            int32_t expected = count;
            if (freed.empty()) {
                ++count;
            } else {
                expected = *freed.begin();
                freed.erase(freed.begin());
            }
            ASSERT_EQ(index, expected) << step;
            live.emplace(text, index);
        }
    }
    ASSERT_GT(live.size(), 1000u);
    for (const auto& [text, index] : live) {
        ASSERT_EQ(f.sst.GetItemText(index), text);
        ASSERT_EQ(f.sst.AddString(text), index) << text;
    }
    EXPECT_EQ(f.sst.Count() - f.sst.FreedCount(), static_cast<int32_t>(live.size()));
}
