/*
 * Checks how the XML source options turn a record path into a name, save and load their session
 * keys, look up columns and set up the reader. Options are filled through setters and fields, then
 * either written to a session file and loaded into a second object, or prepared against a small
 * XML file. The last test reuses one options object over several files, so the path found for one
 * file must not stand in the way of the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "formats/UXmlSourceClassInit.h"
#include "formats/UXmlSourceOptions.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URttiUtil.h"

using namespace qm;

TEST(XmlSourceOptionsTest, DeriveTableName) {
    struct TCase {
        std::string Path;
        std::string Name;
    };
    // The name is the next to last part without its angle brackets. A single part is used itself,
    // and "|book", whose part before the bar is empty, comes back whole.
    for (const TCase& c : std::vector<TCase>{{"<root>|<books>|<book>", "books"},
                                             {"<root>|<book>", "root"},
                                             // The part before the last one, not the first text like it.
                                             {"root|books|book", "books"},
                                             {"<a>|<x>|<b>|<y>|<b>", "y"},
                                             {"|book", "|book"},
                                             {"<catalog>", "catalog"},
                                             {"", ""}})
        EXPECT_EQ(TXmlSourceOptions::DeriveTableName(c.Path), c.Name) << c.Path;
}

TEST(XmlSourceOptionsTest, SessionKeys) {
    TTempDir dir;
    const std::string session = dir.Path("s.ldr");
    TXmlSourceOptions saved;
    saved.SetSourceFile("/data/catalog.xml");
    saved.SetDataItem("<catalog>|<books>|<book>");
    saved.Sublevel = 3;
    saved.RecordOn = "authors/author";
    saved.SaveToFile(session, "Load");
    const TMyIniFile ini(session);
    EXPECT_EQ(ini.ReadString("Load", "DataItem", ""), "<catalog>|<books>|<book>");
    EXPECT_EQ(ini.ReadString("Load", "Sublevel", ""), "3");
    EXPECT_EQ(ini.ReadString("Load", "RecordOn", ""), "authors/author");

    TXmlSourceOptions loaded;
    loaded.LoadFromFile(session, "Load");
    EXPECT_TRUE(loaded.SameAs(saved));
    // The item name is not among the keys checked above; after loading it matches the part of the
    // path before the record, here "books".
    EXPECT_EQ(loaded.ItemName, "books");
    // The two differ only in the case of one letter, so the comparison of this setting is
    // case-sensitive.
    loaded.RecordOn = "Authors/author";
    EXPECT_FALSE(loaded.SameAs(saved));

    // An older session: the record element under RecordTag, no Sublevel.
    const std::string old = dir.Write("old.ldr", "[Load]\r\nDataFile=/data/a.xml\r\nRecordTag=book\r\n");
    TXmlSourceOptions legacy;
    legacy.LoadFromFile(old, "Load");
    // The old tag turns into a path with an empty first part, and the absent Sublevel falls back
    // to 1.
    EXPECT_EQ(legacy.DataItem, "|book");
    EXPECT_EQ(legacy.ItemName, "|book");
    EXPECT_EQ(legacy.Sublevel, 1);
    EXPECT_EQ(legacy.RecordOn, "");
    // DataItem wins over RecordTag.
    const std::string both = dir.Write("both.ldr", "[Load]\r\nDataItem=<r>|<x>\r\nRecordTag=book\r\n");
    // The same object is loaded again, so the earlier "|book" must also give way to the new path.
    legacy.LoadFromFile(both, "Load");
    EXPECT_EQ(legacy.DataItem, "<r>|<x>");

    // Creating by class name relies on the registration, so this call comes first.
    RegisterXmlSourceClasses();
    EXPECT_NE(TRttiUtil::CreateAs<TXmlSourceOptions>("UXmlSourceOptions.TXmlSourceOptions"), nullptr);
}

TEST(XmlSourceOptionsTest, ColumnsByNameWithOrWithoutTheFirstIndex) {
    TXmlSourceOptions options;
    options.OriginColumnNames = TStringList{"id", "tag^1", "Name"};
    // Names match without regard to case. A "^1" suffix may be missing on either side: "tag" finds
    // "tag^1", and "id^1" finds "id".
    EXPECT_EQ(options.IndexOfColumn("NAME"), 2);
    EXPECT_EQ(options.IndexOfColumn("tag"), 1);
    EXPECT_EQ(options.IndexOfColumn("id^1"), 0);
    EXPECT_EQ(options.IndexOfColumn("other"), -1);
    EXPECT_EQ(options.IndexOfColumn("other^1"), -1);
}

TEST(XmlSourceOptionsTest, PreparesTheReader) {
    TTempDir dir;
    TXmlSourceOptions options;
    options.SetSourceFile(
        dir.Write("shop.xml",
                  "<shop><orders><order no=\"1\"><item><sku>a</sku></item><item><sku>b</sku></item>"
                  "</order><order no=\"2\"><item><sku>c</sku></item></order></orders></shop>"));
    options.SetDataItem("<shop>|<orders>|<order>");
    options.Sublevel = 1;
    options.RecordOn = "item";
    options.AddFileNameColumn = true;
    // Source file, path and repeated element have to be set before this call, which reads the file
    // to fill the column names and sample rows.
    options.PrepareConvert();
    EXPECT_EQ(options.OriginColumnNames.Items(), (std::vector<std::string>{"no", "item/sku", "FileName"}));
    // Order 1 holds two items and so gives two rows that repeat its number; order 2 gives one. The
    // added last column holds the file name without its folder.
    EXPECT_EQ(options.SampleRows,
              (TSampleRows{{"1", "a", "shop.xml"}, {"1", "b", "shop.xml"}, {"2", "c", "shop.xml"}}));
    EXPECT_EQ(options.ItemName, "orders");
}

TEST(XmlSourceOptionsTest, FilesOfAFolderFindTheirOwnRecords) {
    TTempDir dir;
    TXmlSourceOptions options;
    options.SetType = "SetTypeNToN";
    options.SetDataItem("<shop>|<order>");
    options.Sublevel = 1;
    struct TCase {
        const char* Name;
        std::string Text;
        std::string DataItem;  // what the reader is given
    };
    // The first file yields the column "no" under the saved path, so that path stays. The second
    // has no such elements, so the reader gets a path built from the file's own root and first
    // child.
    const std::vector<TCase> cases = {
        {"the saved path has columns", "<shop><order no=\"1\"/></shop>", "<shop>|<order>"},
        // Neither records nor the container have a column within the depth.
        {"its own root and first child", "<store><sales><sale id=\"1\"/></sales></store>", "<store>|<sales>"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each file gets a new name, since the reader's cache tells files apart by name, time and
        // size.
        options.SetSourceFile(dir.Write("f" + std::to_string(++n) + ".xml", c.Text));
        options.ConfigDataReader();
        const auto* reader = TRttiUtil::CastTo<TDataReader, TXmlReader>(options.DataReader());
        EXPECT_EQ(reader->DataItem, c.DataItem);
    }
    // The name follows the path detected for the last file, "<store>|<sales>", and no longer the
    // saved one.
    EXPECT_EQ(options.ItemName, "store");
    // A missing middle part of the saved path is an error, not a detection.
    options.SetDataItem("<shop>|<orders>|<order>");
    options.SetSourceFile(dir.Write("g.xml", "<shop><order no=\"1\"/></shop>"));
    // The file has no "orders" element between root and record, so configuring the reader must
    // throw.
    EXPECT_THROW(options.ConfigDataReader(), std::exception);
}
