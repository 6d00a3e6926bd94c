/*
 * Checks the table that gives each distinct string a number, starting at 1 in order of first
 * addition, and returns the text for a number. The tests cover sharing, unknown ids, and growth
 * through many or very long strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/xml/UXmlStringTable.h"

namespace qm {
namespace {

TEST(StringTable, IdsFollowFirstAdditionAndEqualBytesShareOne) {
    TxnStringTable table;
    EXPECT_EQ(table.AddString(""), 0u);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.AddString("zebra"), 1u);
    EXPECT_EQ(table.AddString("apple"), 2u);
    EXPECT_EQ(table.AddString("m"), 3u);
    EXPECT_EQ(table.AddString("apple"), 2u);
    // Same length, only the middle byte differs.
    EXPECT_EQ(table.AddString("abXde"), 4u);
    EXPECT_EQ(table.AddString("abYde"), 5u);
    EXPECT_EQ(table.GetString(4), "abXde");
    EXPECT_EQ(table.GetString(5), "abYde");
    EXPECT_EQ(table.FindString("zebra"), 1u);
    // Looking up does not add: 0 means not found, and the count below stays at 5.
    EXPECT_EQ(table.FindString("absent"), 0u);
    EXPECT_EQ(table.Count(), 5u);

    table.Clear();
    // Clear also restarts the numbering, so apple changes from 2 to 1 and ids taken before Clear
    // are no longer valid.
    EXPECT_EQ(table.AddString("apple"), 1u);
}

TEST(StringTable, UnknownIdsGiveEmptyTextAndWarnOnlyAboveTheCount) {
    TxnStringTable table;
    std::vector<std::string> warnings;
    table.OnDebugMessage = [&](TxnDebugComponent&, TxnDebugLevel level, std::string_view text) {
        EXPECT_EQ(level, TxnDebugLevel::Warning);
        warnings.emplace_back(text);
    };
    table.AddString("a");
    EXPECT_EQ(table.GetString(0), "");
    EXPECT_EQ(table.GetString(-1), "");
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(table.GetString(2), "");
    // Only id 2, above the count of 1, gives a warning. Ids 0 and -1 are answered silently.
    EXPECT_EQ(warnings, std::vector<std::string>{"string ID not found"});
}

std::string Key(uint32_t i) {
    std::string s = std::to_string(i);
    s.insert(s.begin(), 's');
    return s;
}

TEST(StringTable, ManyStringsKeepTheirIdsAcrossGrowth) {
    TxnStringTable table;
    std::string big(100000, 'x');
    for (uint32_t i = 1; i <= 20000; ++i) ASSERT_EQ(table.AddString(Key(i)), i);
    EXPECT_EQ(table.AddString(big), 20001u);
    for (uint32_t i = 1; i <= 20000; i += 997) {
        // Adding a known string again must return its old id after all the growth. A step of 997
        // samples the whole range cheaply.
        EXPECT_EQ(table.AddString(Key(i)), i);
        EXPECT_EQ(table.GetString(i), Key(i));
    }
    EXPECT_EQ(table.GetString(20001), big);
}

TEST(StringTable, StringsLongerThanTheNextBlockAreStoredWhole) {
    TxnStringTable table;
    const std::vector<std::string> texts = {"a", std::string(5000, 'b'), std::string(9000, 'c'),
                                            std::string(40000, 'd'), "e"};
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(table.AddString(texts[i]), i + 1);
    // Reading back only after everything is stored shows that the long texts neither moved nor
    // overwrote the earlier ones.
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(table.GetString(static_cast<int64_t>(i + 1)), texts[i]);
}

}  // namespace
}  // namespace qm
