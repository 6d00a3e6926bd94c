/*
 * Reads JSON files through one TJsonReader and compares the columns, rows and row count it gives.
 * A test sets the file and the settings first, since they decide how a record is flattened into
 * columns: the path to the records, the depth, the array that makes sub-rows and the treatment of
 * arrays. Most tests then let ReadAll collect everything, while those about position, errors and
 * the lifetime of values open the reader and step through it themselves. Rows are numbered from 1,
 * and HasNext tells whether there is a current row to read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/UJsonReader.h"
#include "foundation/UDebugHelper.h"
#include "tests/formats/ReadRows.h"
#include "tests/foundation/TempDir.h"

using namespace qm;

namespace {

// The defaults let a case name just the settings it changes; {} reads with an empty path, one
// level deep. In a path, "{}" is a root object, "[]" a root array, "|" leads to a member and "^"
// picks an element counted from 0.
struct TSettings {
    TSettings(std::string dataItem = "", std::int32_t sublevel = 1, std::string recordOn = "",
              std::string arrayDataMode = "Use First Item")
        : DataItem(std::move(dataItem)),
          Sublevel(sublevel),
          RecordOn(std::move(recordOn)),
          ArrayDataMode(std::move(arrayDataMode)) {}
    std::string DataItem;
    std::int32_t Sublevel;
    std::string RecordOn;
    std::string ArrayDataMode;
};

// A file read with settings: the columns and rows it must give.
struct TReadCase {
    const char* Name;
    std::string Text;
    TSettings Settings;
    std::vector<std::string> Columns;
    TRows Rows;
};

// One reader serves all cases of a test, so the cases also show that nothing is left over from the
// file before.
class JsonReaderTest : public ::testing::Test {
protected:
    void Check(const std::vector<TReadCase>& cases) {
        for (const TReadCase& c : cases) {
            SCOPED_TRACE(c.Name);
            const TRead read = Read(c.Text, c.Settings);
            EXPECT_EQ(read.Columns, c.Columns);
            EXPECT_EQ(read.Rows, c.Rows);
            // The reader's own row count is checked against the rows delivered, as the two are
            // separate answers.
            EXPECT_EQ(read.RowCount, static_cast<std::int64_t>(c.Rows.size()));
        }
    }
    TRead Read(const std::string& text, const TSettings& settings, const std::string& name = "data.json") {
        // The four settings are assigned on each call, so a case cannot inherit them from the one
        // before. AddFileNameColumn is left as it is.
        reader.SetFileName(dir.Write(name, text));
        reader.DataItem = settings.DataItem;
        reader.Sublevel = settings.Sublevel;
        reader.RecordOn = settings.RecordOn;
        reader.ArrayDataMode = settings.ArrayDataMode;
        return ReadAll(reader);
    }
    // Declared before the reader so that it is destroyed after it: the reader is gone before its
    // folder is.
    TTempDir dir;
    TJsonReader reader;
};

// Ids start at 0, so an item's id equals its place in the array: ItemsOf(2) gives
// [{"id":0},{"id":1}].
std::string ItemsOf(int count) {
    std::string items;
    for (int i = 0; i < count; ++i)
        items += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
    return "[" + items + "]";
}

}  // namespace

TEST_F(JsonReaderTest, FlatteningTable) {
    const std::string three = R"({"data":[{"a":1,"b":"x"},{"a":2,"b":"y"},{"a":3,"b":"z"}]})";
    // With one level, b is kept as the JSON text {"c":2}; with two, the walk goes into it and
    // gives the column b/c with the value 2.
    const std::string nested = R"({"a":1,"b":{"c":2}})";
    const std::string tags = R"({"id":1,"tags":["x","y","z"]})";
    // The array has 25 items, but columns are made for items/0/id to items/19/id; items 20 to 24
    // are dropped, and "n" makes it 21 columns.
    const std::vector<std::string> twentyColumns = [] {
        std::vector<std::string> names{"n"};
        for (int i = 0; i < 20; ++i) names.push_back("items/" + std::to_string(i) + "/id");
        return names;
    }();
    const std::vector<std::string> twentyValues = [] {
        std::vector<std::string> values{"1"};
        for (int i = 0; i < 20; ++i) values.push_back(std::to_string(i));
        return values;
    }();
    // Values arrive as text: a JSON null reads "null", a missing member reads as empty, and 1.50
    // keeps its zero. Names that differ only in case share a column and the last one wins, so
    // "NAME":"b" followed by "name":"c" gives c. In the whole document of the missing member case,
    // b appears first in the second record and gets no column. An empty array at the path still
    // gives one row, without fields.
    const std::vector<TReadCase> cases = {
        {"records of a member", three, {"{}|data"}, {"a", "b"}, {{"1", "x"}, {"2", "y"}, {"3", "z"}}},
        {"one element", three, {"{}|data^1"}, {"a", "b"}, {{"2", "y"}}},
        {"array document", R"([{"a":1},{"a":2}])", {"[]"}, {"a"}, {{"1"}, {"2"}}},
        {"sublevel 1", nested, {"{}", 1}, {"a", "b"}, {{"1", R"({"c":2})"}}},
        {"sublevel 2", nested, {"{}", 2}, {"a", "b/c"}, {{"1", "2"}}},
        {"use first item", tags, {"{}", 2}, {"id", "tags"}, {{"1", "x"}}},
        {"flat array items",
         tags,
         {"{}", 2, "", "Flat Array Items"},
         {"id", "tags/0", "tags/1", "tags/2"},
         {{"1", "x", "y", "z"}}},
        {"flat items stop at 20",
         R"({"n":1,"items":)" + ItemsOf(25) + "}",
         {"{}", 3, "", "Flat Array Items"},
         twentyColumns,
         {twentyValues}},
        {"flat scalars stop at 20",
         R"({"v":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22]})",
         {"{}", 2, "", "Flat Array Items"},
         [] {
             std::vector<std::string> names;
             for (int i = 0; i < 20; ++i) names.push_back("v/" + std::to_string(i));
             return names;
         }(),
         {[] {
             // The values run from 1 to 20 while their columns are numbered 0 to 19; 21 and 22 are
             // cut off.
             std::vector<std::string> values;
             for (int i = 1; i <= 20; ++i) values.push_back(std::to_string(i));
             return values;
         }()}},
        {"texts of values",
         R"({"n":null,"e":"","t":true,"f":false,"x":1.50,"s":"a\"b","o":{"k":[1,"\u00e9"]}})",
         {"{}"},
         {"n", "e", "t", "f", "x", "s", "o"},
         {{"null", "", "true", "false", "1.50", "a\"b", R"({"k":[1,"é"]})"}}},
        {"names differing in case share a column",
         R"({"data":[{"Name":"a"},{"NAME":"b","name":"c"}]})",
         {"{}|data"},
         {"Name"},
         {{"a"}, {"c"}}},
        {"scalar record", R"({"title":"T"})", {"{}|title"}, {"title"}, {{"T"}}},
        // Elements that are not objects are named as their values are stored.
        {"mixed array items",
         R"({"arr":[{"a":1},5]})",
         {"{}", 3, "", "Flat Array Items"},
         {"arr/0/a", "arr/1"},
         {{"1", "5"}}},
        {"missing member", R"({"data":[{"a":1},{"b":2}]})", {"{}|data"}, {"a"}, {{"1"}, {""}}},
        {"nothing at the path", R"({"data":[]})", {"{}|data"}, {}, {{}}},
    };
    Check(cases);
}

TEST_F(JsonReaderTest, RecordOnGivesSubRows) {
    const std::string orders = R"({"orders":[
        {"no":1,"items":[{"sku":"a"},{"sku":"b"}]},
        {"no":2,"items":[{"sku":"c"},{"sku":"d"}]}]})";
    // Records of 2, 3 and 1 sub-rows: all six rows load, whatever the first holds.
    const std::string uneven = R"({"no":1,"items":[{"sku":"a"},{"sku":"b"}]}
{"no":2,"items":[{"sku":"c"},{"sku":"d"},{"sku":"e"}]}
{"no":3,"items":[{"sku":"f"}]}
)";
    const TRows unevenRows = {{"1", "a"}, {"1", "b"}, {"2", "c"}, {"2", "d"}, {"2", "e"}, {"3", "f"}};
    // Each element of the RecordOn array gives a row, and the members outside the array are
    // repeated on it: order 1 with items a and b gives (1, a) and (1, b). A record that lacks the
    // array still gives one row, with the array's columns empty.
    const std::vector<TReadCase> cases = {
        {"two per record",
         orders,
         {"{}|orders", 2, "items"},
         {"no", "items/sku"},
         {{"1", "a"}, {"1", "b"}, {"2", "c"}, {"2", "d"}}},
        {"uneven, JSON Lines", uneven, {"", 2, "items"}, {"no", "items/sku"}, unevenRows},
        {"uneven, one document",
         "[" + std::string(R"({"no":1,"items":[{"sku":"a"},{"sku":"b"}]},)") +
             R"({"no":2,"items":[{"sku":"c"},{"sku":"d"},{"sku":"e"}]},{"no":3,"items":[{"sku":"f"}]}])",
         {"[]", 2, "items"},
         {"no", "items/sku"},
         unevenRows},
        // Members below what the sub-row walk reaches still follow the sub-row.
        {"deep members follow the sub-row",
         R"({"no":1,"items":[{"sku":"a","dim":{"w":1}},{"sku":"b","dim":{"w":2}}]})",
         {"{}", 3, "items"},
         {"no", "items/sku", "items/dim/w"},
         {{"1", "a", "1"}, {"1", "b", "2"}}},
        // The older form of the path, with dots.
        {"dotted path",
         R"({"o":{"lines":[{"q":1},{"q":2}]}})",
         {"{}", 3, "o.lines"},
         {"o/lines/q"},
         {{"1"}, {"2"}}},
        {"record without the array",
         R"({"no":1}
{"no":2,"items":[{"sku":"x"},{"sku":"y"}]}
)",
         {"", 2, "items"},
         {"no", "items/sku"},
         {{"1", ""}, {"2", "x"}, {"2", "y"}}},
    };
    Check(cases);
    // The RecordOn choices, offered while RecordOn is empty.
    Read(orders, {"{}|orders", 2});
    // The empty first choice stands for no sub-rows. The paths start at the record, so the entry
    // is "items" without "orders" before it.
    EXPECT_EQ(reader.ArrayPaths().Items(), (std::vector<std::string>{"", "items"}));

    // A RecordOn that is no array.
    reader.SetFileName(dir.Write("s.json", R"({"items":{"a":1}})"));
    reader.DataItem = "{}";
    reader.RecordOn = "items";
    // The inner handler checks the message and throws again, so that the outer check still sees
    // the exception and its type.
    EXPECT_THROW(
        {
            try {
                reader.Open();
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Invalid class typecast");
                throw;
            }
        },
        Exception);
}

TEST_F(JsonReaderTest, JsonLinesAndMultiLineFiles) {
    std::string lines;
    for (int i = 1; i <= 1000; ++i) lines += R"({"id":)" + std::to_string(i) + "}\n";
    TRead read = Read(lines, {});
    EXPECT_EQ(read.RowCount, 1000);
    ASSERT_EQ(read.Rows.size(), 1000u);
    // The last row proves that reading went to the end of the file and did not stop at the objects
    // looked at for the columns.
    EXPECT_EQ(read.Rows.back(), std::vector<std::string>{"1000"});

    // Blank lines give no rows; the columns come from every one of the first objects.
    read = Read("# exported\n{\"a\":1}\n\n{\"b\":2}\n   \n{\"a\":3,\"b\":4}\n\n", {}, "blank.jsonl");
    EXPECT_EQ(read.Columns, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read.Rows, (TRows{{"1", ""}, {"", "2"}, {"3", "4"}}));
    EXPECT_EQ(read.RowCount, 3);

    read = Read("{\n  \"a\": 1\n},\n{\n  \"a\": 2,\n  \"b\": [\n    1\n  ]\n}\n", {"[]", 2}, "multi.json");
    // The second object brings in column b, which is empty for the first. Its array gives its
    // first item, 1, as the default array mode asks.
    EXPECT_EQ(read.Rows, (TRows{{"1", ""}, {"2", "1"}}));

    // Members reordered, missing, extra, in another case, repeated, or of the
    // same name under another parent: each value still finds its column.
    read = Read(R"({"a":1,"b":2,"c":{"d":3}}
{"b":4,"a":5}
{"A":6,"x":7,"c":{"d":8}}
{"a":9,"a":10,"b":11}
{"e":{"d":12},"c":{"d":13}}
{"c":{"d":14},"b":15,"a":16}
)",
                {"", 2}, "shapes.jsonl");
    // Columns stand in the order in which they are first met: a, b and c/d from the first object,
    // x from the third, e/d from the fifth.
    EXPECT_EQ(read.Columns, (std::vector<std::string>{"a", "b", "c/d", "x", "e/d"}));
    // In the fourth object a is given twice and the later 10 wins. In the fifth, e/d comes before
    // c/d, yet 12 and 13 land in their own columns, so a value is placed by its full path and not
    // by its position.
    EXPECT_EQ(read.Rows, (TRows{{"1", "2", "3", "", ""},
                                {"5", "4", "", "", ""},
                                {"6", "", "8", "7", ""},
                                {"10", "11", "", "", ""},
                                {"", "", "13", "", "12"},
                                {"16", "15", "14", "", ""}}));

    // "[]^i" picks one object of a file of many.
    read = Read(lines, {"[]^41"}, "pick.jsonl");
    EXPECT_EQ(read.Rows, (TRows{{"42"}}));
}

// The values of a whole document last while the reader holds it: a writer may keep views of
// them across rows. Objects read one by one are parsed into the same memory again.
TEST_F(JsonReaderTest, TheValuesOfAWholeDocumentLastUntilTheReaderOpensAgain) {
    const std::string big(5000, 'j');
    std::string whole, lines;
    for (int i = 1; i <= 3; ++i) {
        // Each big value ends in its own number. A kept view whose memory was filled again by a
        // later object would then show the wrong ending.
        const std::string object = R"({"id":)" + std::to_string(i) + R"(,"big":")" + big + std::to_string(i) +
                                   R"(","o":{"x":1}})";
        whole += (i > 1 ? "," : "[") + object;
        lines += object + "\n";
    }
    whole += "]";
    struct Case {
        const char* name;
        const std::string& text;
        std::vector<bool> lasting;  // by column: id, big, o (a container: a text of the row's own)
    };
    const Case cases[] = {{"whole.json", whole, {true, true, false}}, {"lines.jsonl", lines, {false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.SetFileName(dir.Write(c.name, c.text));
        reader.DataItem = "[]";
        reader.Sublevel = 1;
        reader.Open();
        ASSERT_EQ(reader.GetFieldCount(), 3);
        // The views are kept for one file only, as opening the next file ends the life of the
        // values they point to.
        std::vector<std::string_view> kept;
        std::string scratch;
        for (; reader.HasNext(); reader.Next()) {
            for (int column = 0; column < 3; ++column) {
                // Starts as the opposite of the expected answer, so a call that leaves the flag
                // untouched fails the check.
                bool lasts = !c.lasting[static_cast<std::size_t>(column)];
                const std::string_view value = reader.LastingValueView(column, scratch, lasts);
                EXPECT_EQ(lasts, c.lasting[static_cast<std::size_t>(column)]) << column;
                if (lasts && column == 1) kept.push_back(value);
            }
        }
        // The views are compared after Close on purpose: values of a whole document must outlive
        // it and last until the next Open.
        reader.Close();
        ASSERT_EQ(kept.size(), c.lasting[1] ? 3u : 0u);
        for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], big + std::to_string(i + 1));
    }
}

TEST_F(JsonReaderTest, BadObjectFailsItsOwnRow) {
    reader.SetFileName(dir.Write("bad.jsonl", "{\"a\":1}\n{\"a\":}\n{\"a\":3}\n"));
    reader.Open();
    // The broken second line counts as a row.
    ASSERT_EQ(reader.GetRowCount(), 3);
    reader.GotoIndex(1);
    EXPECT_EQ(reader.GetFieldText(0), "1");
    reader.Next();  // does not raise: the row does
    try {
        reader.GetFieldText(0);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message names the line of the file, which lets a user find the object.
        EXPECT_NE(std::string(e.what()).find("\r\nCan not parse JSON on line 2"), std::string::npos)
            << e.what();
    }
    // The failed row does not end the reading; the next one parses as usual.
    reader.Next();
    EXPECT_EQ(reader.GetFieldText(0), "3");
    reader.Next();
    EXPECT_FALSE(reader.HasNext());
}

TEST_F(JsonReaderTest, GotoIndexAndRowCountKeepThePlace) {
    const std::string text = R"({"no":1,"items":[{"s":"a"},{"s":"b"}]}
{"no":2,"items":[{"s":"c"},{"s":"d"},{"s":"e"}]}
{"no":3,"items":[{"s":"f"}]}
)";
    reader.SetFileName(dir.Write("g.jsonl", text));
    reader.Sublevel = 2;
    reader.RecordOn = "items";
    reader.Open();
    // The records hold 2, 3 and 1 sub-rows, so row 4 is the second sub-row of the second record,
    // with the value d.
    reader.GotoIndex(4);
    EXPECT_EQ(reader.GetRowIndex(), 4);
    EXPECT_EQ(reader.GetFieldText(1), "d");
    // Counting reads the whole file; reading goes on where it was.
    EXPECT_EQ(reader.GetRowCount(), 6);
    reader.Next();
    EXPECT_EQ(reader.GetFieldText(1), "e");
    reader.Next();
    EXPECT_EQ(reader.GetFieldText(0), "3");
    // Going back crosses from the third record to the first and to its first sub-row.
    reader.GotoIndex(1);
    EXPECT_EQ(reader.GetFieldText(1), "a");
    EXPECT_EQ(reader.GetPositionText(), " Row 1");
}

TEST_F(JsonReaderTest, PageOperations) {
    const std::string file = dir.Write("p.json", R"({"data":[{"x":1,"items":[{"k":1}]}],"meta":{"v":1}})");
    reader.SetFileName(file);
    EXPECT_EQ(reader.FirstRootItem(), "data");
    EXPECT_EQ(reader.RootItems().Items(), (std::vector<std::string>{"data", "meta"}));
    EXPECT_TRUE(reader.TryDataItem("{}|data"));
    // Once a data item has been tried, the list holds the root marker in place of the member
    // names.
    EXPECT_EQ(reader.RootItems().Items(), std::vector<std::string>{"{}"});
    EXPECT_EQ(reader.LastSegment(), "data");
    // A path that leads nowhere is answered with false and raises nothing.
    EXPECT_FALSE(reader.TryDataItem("{}|nothing"));

    // What follows "^" must be a number; otherwise opening raises.
    reader.DataItem = "{}|data^x";
    EXPECT_THROW(reader.Open(), Exception);

    // An empty array has no first item, so asking for one raises with the index 0.
    reader.SetFileName(dir.Write("e.json", "[]"));
    try {
        reader.FirstRootItem();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }

    // The file-name column comes last.
    reader.SetFileName(file);
    // The path has to be set again, because the faulty one is still in place.
    reader.DataItem = "{}|data";
    reader.AddFileNameColumn = true;
    const TRead read = ReadAll(reader);
    EXPECT_EQ(read.Columns, (std::vector<std::string>{"x", "items", "FileName"}));
    // The column holds the name of the file without its folder.
    EXPECT_EQ(read.Rows.at(0).back(), "p.json");
}
