/*
 * Checks a cache of parsed XML documents: when it hands out the same document again, when it
 * parses a file anew, which entry leaves once it is full, and what a failed load leaves behind.
 * The cache is reached through static calls, so the tests share its entries and the fixture
 * empties it around each one. Modification times are set by hand so that a change of time or size
 * can be tried on its own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "../foundation/TempDir.h"
#include "formats/UXmlDocCache.h"

using namespace qm;

namespace {

// Sets the file's modification time exactly.
void SetModified(const std::string& fileName, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // A failed ASSERT returns only from this helper, not from the calling test.
    ASSERT_EQ(::utimensat(AT_FDCWD, fileName.c_str(), times, 0), 0);
}

std::string RootName(const std::shared_ptr<TXmlDocument>& document) {
    return document->FirstRootElement()->GetNameText();
}

class XmlDocCacheTest : public ::testing::Test {
protected:
    void SetUp() override { TXmlDocCache::Clear(); }
    void TearDown() override { TXmlDocCache::Clear(); }
    TTempDir dir;
};

}  // namespace

TEST_F(XmlDocCacheTest, ReloadsWhenTheContentMayHaveChanged) {
    const std::string file = dir.Write("a.xml", "<aaa/>");
    SetModified(file, 1700000000, 100);
    const std::shared_ptr<TXmlDocument> first = TXmlDocCache::Get(file);
    EXPECT_EQ(TXmlDocCache::Get(file), first);

    // Rewritten within the same second, same size: the nanoseconds tell.
    dir.Write("a.xml", "<bbb/>");
    SetModified(file, 1700000000, 200);
    const std::shared_ptr<TXmlDocument> second = TXmlDocCache::Get(file);
    // The test still holds the first document, so its address cannot be reused and unequal
    // pointers prove a new parse.
    EXPECT_NE(second, first);
    EXPECT_EQ(RootName(second), "bbb");
    // The reader that holds the old document still has it.
    EXPECT_EQ(RootName(first), "aaa");

    // The same time, another size.
    dir.Write("a.xml", "<cccc/>");
    SetModified(file, 1700000000, 200);
    EXPECT_EQ(RootName(TXmlDocCache::Get(file)), "cccc");
    // The reloads replaced the file's entry instead of adding more.
    EXPECT_EQ(TXmlDocCache::Count(), 1u);
}

TEST_F(XmlDocCacheTest, FirstLoadedGoesFirst) {
    std::vector<std::string> files;
    // One file more than the 21 entries the cache keeps, so the last load pushes out files[0].
    for (int i = 0; i < 22; ++i) files.push_back(dir.Write("f" + std::to_string(i) + ".xml", "<r/>"));
    for (const std::string& file : files) TXmlDocCache::Get(file);
    EXPECT_EQ(TXmlDocCache::Count(), 21u);
    EXPECT_FALSE(TXmlDocCache::IsCached(files[0]));
    EXPECT_TRUE(TXmlDocCache::IsCached(files[1]));
    EXPECT_TRUE(TXmlDocCache::IsCached(files[21]));
}

TEST_F(XmlDocCacheTest, AFailedLoadLeavesNoEntry) {
    const std::string file = dir.Write("a.xml", "<r/>");
    SetModified(file, 1700000000, 0);
    // Puts a good entry in place first, so the failed reload has something to remove.
    TXmlDocCache::Get(file);
    // A declaration of the internal subset without its ">" is the parser's error.
    dir.Write("a.xml", "<!DOCTYPE r [<!ELEMENT r (x)");
    EXPECT_THROW(TXmlDocCache::Get(file), std::exception);
    EXPECT_EQ(TXmlDocCache::Count(), 0u);
    EXPECT_THROW(TXmlDocCache::Get(dir.Path("missing.xml")), std::exception);
    EXPECT_EQ(TXmlDocCache::Count(), 0u);
}
