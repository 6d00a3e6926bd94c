/*
 * Checks the options of a JSON source in three steps: the name derived from a data path, saving to
 * and loading from a session file, and the preparation of a reader. The source file and data path
 * go in through setters, and ItemName follows from them. PrepareConvert then reads the file with
 * the current options and fills the column names and sample rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/UJsonSourceClassInit.h"
#include "formats/UJsonSourceOptions.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URttiUtil.h"
#include "tests/foundation/TempDir.h"

using namespace qm;

TEST(JsonSourceOptionsTest, DeriveTableName) {
    struct TCase {
        std::string Path;
        std::string Name;
    };
    // The name is the last part of the path without its index. Where that part has an index it
    // stands for one element, so a plural is cut: items^2 gives item and CATEGORIES^0 gives
    // category. The cut is simple, hence "Boxe". An index on an earlier part changes nothing, so
    // data^0|items stays items.
    for (const TCase& c : std::vector<TCase>{{"{}|data", "data"},
                                             {"{}|items^2", "item"},
                                             {"{}|CATEGORIES^0", "category"},
                                             {"{}|Boxes^1^0", "Boxe"},
                                             {"{}|data^0|items", "items"},
                                             {"list^3", "list"},
                                             {"", ""}})
        EXPECT_EQ(TJsonSourceOptions::DeriveTableName(c.Path), c.Name) << c.Path;
}

TEST(JsonSourceOptionsTest, SessionKeys) {
    TTempDir dir;
    const std::string session = dir.Path("s.ldr");
    TJsonSourceOptions saved;
    saved.SetSourceFile("/data/orders.json");
    saved.SetDataItem("{}|orders^0|lines");
    saved.Sublevel = 3;
    saved.RecordOn = "lines";
    saved.ArrayDataMode = "Flat Array Items";
    saved.SaveToFile(session, "Load");
    // The file is read as plain INI text, which fixes the key names and their values and not only
    // that saving and loading match.
    const TMyIniFile ini(session);
    EXPECT_EQ(ini.ReadString("Load", "DataItem", ""), "{}|orders^0|lines");
    EXPECT_EQ(ini.ReadString("Load", "Sublevel", ""), "3");
    EXPECT_EQ(ini.ReadString("Load", "RecordOn", ""), "lines");
    EXPECT_EQ(ini.ReadString("Load", "ArrayDataMode", ""), "Flat Array Items");

    TJsonSourceOptions loaded;
    loaded.LoadFromFile(session, "Load");
    EXPECT_TRUE(loaded.SameAs(saved));
    // ItemName comes from the last part of the loaded path.
    EXPECT_EQ(loaded.ItemName, "lines");
    // One differing setting is enough to make the options unequal.
    loaded.Sublevel = 2;
    EXPECT_FALSE(loaded.SameAs(saved));

    // An older session without the keys.
    const std::string old = dir.Write("old.ldr", "[Load]\r\nDataFile=/data/a.json\r\n");
    TJsonSourceOptions defaults;
    defaults.LoadFromFile(old, "Load");
    EXPECT_EQ(defaults.GetSourceFile(), "/data/a.json");
    EXPECT_EQ(defaults.DataItem, "");
    EXPECT_EQ(defaults.Sublevel, 1);
    EXPECT_EQ(defaults.ArrayDataMode, "Use First Item");
    // A root path keeps the name of the file.
    defaults.SetSourceFile("/data/a.json");
    defaults.SetDataItem("[]");
    // "[]" has no member name to offer, so the file name without its extension is used.
    EXPECT_EQ(defaults.ItemName, "a");

    // Creating an object by class name needs the class to be registered first.
    RegisterJsonSourceClasses();
    EXPECT_NE(TRttiUtil::CreateAs<TJsonSourceOptions>("UJsonSourceOptions.TJsonSourceOptions"), nullptr);
}

TEST(JsonSourceOptionsTest, PreparesTheReader) {
    TTempDir dir;
    TJsonSourceOptions options;
    options.SetSourceFile(dir.Write(
        "orders.json",
        R"({"orders":[{"no":1,"lines":[{"sku":"a"},{"sku":"b"}]},{"no":2,"lines":[{"sku":"c"}]}]})"));
    options.SetDataItem("{}|orders");
    options.Sublevel = 2;
    options.RecordOn = "lines";
    options.AddFileNameColumn = true;
    options.PrepareConvert();
    EXPECT_EQ(options.OriginColumnNames.Items(), (std::vector<std::string>{"no", "lines/sku", "FileName"}));
    // Order 1 has two lines and order 2 has one, which makes three rows; the second repeats the
    // number 1.
    ASSERT_EQ(options.SampleRows.size(), 3u);
    EXPECT_EQ(options.SampleRows[1], (std::vector<std::string>{"1", "b", "orders.json"}));
    EXPECT_EQ(options.ItemName, "orders");
    TDataReader* reader = options.DataReader();
    EXPECT_EQ(reader->GetRowCount(), 3);

    // A file of a folder that does not have the saved records is read from its first root item.
    options.SetType = "SetTypeNToN";
    options.SetSourceFile(dir.Write("other.json", R"({"rows":[{"x":1},{"x":2}]})"));
    // The second file has no "lines" array, so RecordOn is emptied before it is read.
    options.RecordOn.clear();
    options.AddFileNameColumn = false;
    options.ClearColumns();
    options.PrepareConvert();
    EXPECT_EQ(options.OriginColumnNames.Items(), std::vector<std::string>{"x"});
    EXPECT_EQ(options.SampleRows.size(), 2u);
    EXPECT_EQ(options.ItemName, "rows");
    // The fallback to "rows" does not overwrite the saved path.
    EXPECT_EQ(options.DataItem, "{}|orders");
}
