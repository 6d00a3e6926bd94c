/*
 * Tables of inputs and expected results for string functions: comparing versions, reading a
 * setting as a boolean, building the version check's URL and taking the file name from a URL.
 */
#include <gtest/gtest.h>

#include "foundation/web/UUpdateCheck.h"
#include "foundation/web/UWebUtil.h"

namespace qm {
namespace {

TEST(UpdateCheck, VersionsCompareAsDottedNumbers) {
    struct TCase {
        const char *Latest, *Current;
        bool Newer;
    };
    // Parts compare as numbers, so 2.10 is newer than 2.5 though it sorts lower as text, and 2.5.0
    // is not newer than 2.5. An empty or malformed version on either side gives false.
    for (const TCase& c : {TCase{"2.6", "2.5", true}, TCase{"2.10", "2.5", true}, TCase{"2.5", "2.5", false},
                           TCase{"2.4", "2.5", false}, TCase{"3", "2.5", true}, TCase{"2.5.0", "2.5", false},
                           TCase{"2,6", "2.5", false}, TCase{"<html>", "2.5", false}, TCase{"", "2.5", false},
                           TCase{"2.6", "", false}, TCase{"2..6", "2.5", false}})
        EXPECT_EQ(UUpdateCheck::IsNewerVersion(c.Latest, c.Current), c.Newer) << c.Latest << " / " << c.Current;
}

TEST(UpdateCheck, SettingsReadAsBooleans) {
    for (const char* t : {"True", "true", "-1", "1", "7"}) EXPECT_TRUE(UUpdateCheck::ReadBool(t)) << t;
    // "1x" must not pass on its leading digit.
    for (const char* t : {"False", "", "0", "-0", "yes", "1x"}) EXPECT_FALSE(UUpdateCheck::ReadBool(t)) << t;
}

TEST(UpdateCheck, UrlsAndFileNames) {
    // Encoding the & keeps the user name from starting another parameter.
    EXPECT_EQ(UUpdateCheck::VersionCheckUrl("https://h", "2.5.1.4", "a b&c"),
              "https://h/versioncheck.php?product=Quillmoor&version=2.5.1.4&username=a%20b%26c");
    EXPECT_EQ(UWebUtil::ExtractUrlFileName("http://h/a/b.csv"), "b.csv");
    EXPECT_EQ(UWebUtil::ExtractUrlFileName("b.csv"), "b.csv");
    EXPECT_EQ(UWebUtil::ExtractUrlFileName("http://h/"), "");
}

}  // namespace
}  // namespace qm
