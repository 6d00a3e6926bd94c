#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "ReadRows.h"
#include "formats/UXmlReader.h"

using namespace qm;

namespace {

struct TSettings {
    TSettings(std::string dataItem = "", std::int32_t sublevel = 1, std::string recordOn = "")
        : DataItem(std::move(dataItem)), Sublevel(sublevel), RecordOn(std::move(recordOn)) {}
    std::string DataItem;
    std::int32_t Sublevel;
    std::string RecordOn;
};

// A file read with settings: the columns and rows it must give.
struct TReadCase {
    const char* Name;
    std::string Text;
    TSettings Settings;
    std::vector<std::string> Columns;
    TRows Rows;
};

// How a document is loaded: whole, or with the elements of its lists kept as places in its
// text and parsed when read (all of them, or those of a few dozen bytes, larger ones built).
struct TLoadMode {
    const char* Name;
    std::int64_t DeferFrom;
    std::uint64_t ElementSize;
};

class XmlReaderTest : public ::testing::TestWithParam<TLoadMode> {
protected:
    void SetUp() override {
        TXmlDocument::DeferFrom = GetParam().DeferFrom;
        TXmlDocument::DeferredElementSize = GetParam().ElementSize;
    }
    void TearDown() override {
        TXmlDocument::DeferFrom = deferFrom;
        TXmlDocument::DeferredElementSize = elementSize;
    }
    void Check(const std::vector<TReadCase>& cases) {
        for (const TReadCase& c : cases) {
            SCOPED_TRACE(c.Name);
            const TRead read = Read(c.Text, c.Settings);
            EXPECT_EQ(read.Columns, c.Columns);
            EXPECT_EQ(read.Rows, c.Rows);
            EXPECT_EQ(read.RowCount, static_cast<std::int64_t>(c.Rows.size()));
        }
    }
    TRead Read(const std::string& text, const TSettings& settings) {
        Prepare(text, settings);
        return ReadAll(reader);
    }
    void Prepare(const std::string& text, const TSettings& settings) {
        // A new name per file: the cache tells files apart by name, time and size.
        reader.SetFileName(dir.Write("data" + std::to_string(++files) + ".xml", text));
        reader.DataItem = settings.DataItem;
        reader.Sublevel = settings.Sublevel;
        reader.RecordOn = settings.RecordOn;
    }
    TTempDir dir;
    TXmlReader reader;
    int files = 0;
    const std::int64_t deferFrom = TXmlDocument::DeferFrom;
    const std::uint64_t elementSize = TXmlDocument::DeferredElementSize;
};

const std::string kCatalog =
    "<?xml version=\"1.0\"?>\n<catalog>\n"
    "  <book id=\"b1\" lang=\"en\"><title>Dune</title><price>9.50</price></book>\n"
    "  <book id=\"b2\"><title>Emma &amp; Co</title><price>4</price></book>\n"
    "  <book id=\"b3\" lang=\"fr\"><title>Nana</title></book>\n"
    "</catalog>\n";

std::string RowsAndFooter(int rows) {
    std::string text = "<rows>";
    for (int i = 0; i < rows; ++i) text += "<row><v>" + std::to_string(i) + "</v></row>";
    return text + "<footer><t>end</t></footer></rows>";
}

}  // namespace

TEST_P(XmlReaderTest, RecordsBecomeRows) {
    const std::string person =
        "<person id=\"7\"><name>Ann</name><address><city>Oslo</city></address></person>";
    const std::vector<TReadCase> cases = {
        {"catalog of three books",
         kCatalog,
         {"<catalog>|<book>"},
         {"id", "lang", "title", "price"},
         {{"b1", "en", "Dune", "9.50"}, {"b2", "", "Emma & Co", "4"}, {"b3", "fr", "Nana", ""}}},
        {"older form of the path",
         kCatalog,
         {"|book"},
         {"id", "lang", "title", "price"},
         {{"b1", "en", "Dune", "9.50"}, {"b2", "", "Emma & Co", "4"}, {"b3", "fr", "Nana", ""}}},
        {"empty path: the document element", person, {""}, {"id", "name"}, {{"7", "Ann"}}},
        {"sublevel 2 names nested text by its path",
         person,
         {"", 2},
         {"id", "name", "address/city"},
         {{"7", "Ann", "Oslo"}}},
        {"sublevel 0 as 1", person, {"", 0}, {"id", "name"}, {{"7", "Ann"}}},
        {"a leaf with attributes gives its text only",
         "<r><price cur=\"EUR\">3</price></r>",
         {""},
         {"price"},
         {{"3"}}},
        {"an element alone is its own column", "<r>x</r>", {"<r>"}, {"r"}, {{"x"}}},
        // The record-level walk ends at the first child named like the last one.
        {"children a, b, a", "<r><a>1</a><b>2</b><a>3</a></r>", {""}, {"a"}, {{"1"}}},
        {"children a, b, c", "<r><a>1</a><b>2</b><c>3</c></r>", {""}, {"a", "b", "c"}, {{"1", "2", "3"}}},
        // Below the record every child is visited: the last of like children counts.
        {"like children below the record",
         "<r><x><a>1</a><b>2</b><a>3</a></x></r>",
         {"", 2},
         {"x/a", "x/b"},
         {{"3", "2"}}},
        {"names that differ in case share a column",
         "<list><it><Name>a</Name></it><it><NAME>b</NAME><name>c</name></it></list>",
         {"<list>|<it>"},
         {"Name"},
         {{"a"}, {"c"}}},
        {"path part matched without case",
         kCatalog,
         {"<CATALOG>|<Book>"},
         {"id", "lang", "title", "price"},
         {{"b1", "en", "Dune", "9.50"}, {"b2", "", "Emma & Co", "4"}, {"b3", "fr", "Nana", ""}}},
        {"no record of that name: the container is the row",
         "<r a=\"1\"><b>2</b></r>",
         {"<r>|<none>"},
         {"a", "b"},
         {{"1", "2"}}},
    };
    Check(cases);
}

TEST_P(XmlReaderTest, RecordOnGivesOneRowPerSubRow) {
    const std::string orders =
        "<orders>"
        "<order "
        "no=\"1\"><items><item><sku>a</sku><qty>1</qty></item><item><sku>b</sku></item></items></order>"
        "<order no=\"2\"><items><item><sku>c</sku><qty>3</qty></item></items></order>"
        "</orders>";
    // Records of 1, 3 and 2 sub-rows: all six rows load, whatever the first holds.
    const std::string uneven =
        "<o><r n=\"1\"><s><v>a</v></s></r><r n=\"2\"><s><v>b</v></s><s><v>c</v></s><s><v>d</v></s></r>"
        "<r n=\"3\"><s><v>e</v></s><s><v>f</v></s></r></o>";
    const TRows ordersRows = {{"1", "a", "1"}, {"1", "b", ""}, {"2", "c", "3"}};
    const std::vector<TReadCase> cases = {
        {"items/item",
         orders,
         {"<orders>|<order>", 2, "items/item"},
         {"no", "items/item/sku", "items/item/qty"},
         ordersRows},
        // The record walk reaches the items too; a sub-row still shows only its own values.
        {"deep enough for the record walk",
         orders,
         {"<orders>|<order>", 3, "items/item"},
         {"no", "items/item/sku", "items/item/qty"},
         ordersRows},
        {"dotted path",
         orders,
         {"<orders>|<order>", 2, "items.item"},
         {"no", "items.item/sku", "items.item/qty"},
         ordersRows},
        {"more sub-rows than the first record",
         uneven,
         {"<o>|<r>", 1, "s"},
         {"n", "s/v"},
         {{"1", "a"}, {"2", "b"}, {"2", "c"}, {"2", "d"}, {"3", "e"}, {"3", "f"}}},
        {"fewer sub-rows than the first record",
         "<o><r n=\"1\"><s><v>a</v></s><s><v>b</v></s></r><r n=\"2\"><s><v>c</v></s></r></o>",
         {"<o>|<r>", 1, "s"},
         {"n", "s/v"},
         {{"1", "a"}, {"1", "b"}, {"2", "c"}}},
        // A later record without the path gives one row that reports it.
        {"later record without the repeated element",
         "<o><r n=\"1\"><i><s>a</s></i></r><r n=\"2\"/><r n=\"3\"><i><s>b</s></i></r></o>",
         {"<o>|<r>", 1, "i/s"},
         {"n", "i/s/s"},
         {{"1", "a"}, {"!List index out of bounds (0)", "!List index out of bounds (0)"}, {"3", "b"}}},
    };
    Check(cases);
    Read(orders, {"<orders>|<order>", 2});
    EXPECT_EQ(reader.RepeatedPaths().Items(), (std::vector<std::string>{"", "items/item"}));
}

TEST_P(XmlReaderTest, LongValuesStayExactWhileManySubRowsAreRead) {
    // Texts past 64 KiB are handed over where the document holds them (one with an entity
    // from the changed text): the record's stay exact while hundreds of sub-rows are built.
    std::string big(70000, ' ');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    std::string text = "<o>";
    TRows rows;
    for (int r = 1; r <= 2; ++r) {
        const std::string n = std::to_string(r);
        text += "<r n=\"" + n + big + "\"><t>" + big + n + "</t><e>" + big + "&amp;" + n + "</e>";
        for (int s = 0; s < 300; ++s) {
            const std::string v = std::to_string(s);
            text += "<s><v>" + v + "</v>" + (s % 100 == 0 ? "<w>" + v + big + "</w>" : "") + "</s>";
            rows.push_back({n + big, big + n, big + "&" + n, v, s % 100 == 0 ? v + big : ""});
        }
        text += "</r>";
    }
    text += "</o>";
    const TRead read = Read(text, {"<o>|<r>", 2, "s"});
    EXPECT_EQ(read.Columns, (std::vector<std::string>{"n", "t", "e", "s/v", "s/w"}));
    ASSERT_EQ(read.Rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(read.Rows[i], rows[i]) << "row " << i;
}

// A long text that stands in the document lasts while the reader holds the document: a writer
// may keep views of it across rows. Decoded and short texts are the row's own.
TEST_P(XmlReaderTest, ALongTextOfTheDocumentLastsUntilTheReaderOpensAgain) {
    const std::string big(70000, 'q');
    std::string text = "<o>";
    for (int r = 1; r <= 3; ++r)
        text += "<r><t>" + big + std::to_string(r) + "</t><e>" + big + "&amp;</e><s>" + std::to_string(r) + "</s></r>";
    Prepare(text + "</o>", {"<o>|<r>"});
    reader.Open();
    ASSERT_EQ(reader.GetFieldCount(), 3);
    ASSERT_EQ(reader.GetFieldName(0), "t");
    // Left where it stands: longer than an element that is parsed again.
    const bool held = GetParam().ElementSize < big.size();
    std::vector<std::string_view> kept;
    std::string scratch;
    for (; reader.HasNext(); reader.Next()) {
        for (int column = 0; column < 3; ++column) {
            bool lasts = !(held && column == 0);
            const std::string_view value = reader.LastingValueView(column, scratch, lasts);
            EXPECT_EQ(lasts, held && column == 0) << column;
            if (lasts) kept.push_back(value);
        }
    }
    ASSERT_EQ(kept.size(), held ? 3u : 0u);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], big + std::to_string(i + 1));
}

TEST_P(XmlReaderTest, ListsOfFiveHundredAndMoreGoByGroups) {
    // 600 row elements and a footer: the first row and the footer are visited.
    const TRead read = Read(RowsAndFooter(600), {"", 2});
    EXPECT_EQ(read.Columns, (std::vector<std::string>{"row/v", "footer/t"}));
    EXPECT_EQ(read.Rows, (TRows{{"0", "end"}}));
    EXPECT_EQ(reader.RepeatedPaths().Items(), (std::vector<std::string>{"", "row"}));

    reader.DataItem = "<rows>";
    reader.CollectRecordCandidates();
    EXPECT_EQ(reader.ChildNames().Items(), (std::vector<std::string>{"row", "footer"}));
    // Records under a grouped list are read one by one.
    EXPECT_EQ(Read(RowsAndFooter(600), {"<rows>|<row>"}).Rows.size(), 600u);
}

TEST_P(XmlReaderTest, RecordCandidatesAndRootName) {
    Prepare(kCatalog, {"<catalog>"});
    reader.CollectRecordCandidates();
    EXPECT_EQ(reader.ChildNames().Items(), (std::vector<std::string>{"book"}));
    reader.DataItem = "<catalog>|<book>";
    reader.CollectRecordCandidates();
    EXPECT_EQ(reader.ChildNames().Items(), (std::vector<std::string>{"title", "price"}));
    reader.ReadRootName();
    EXPECT_EQ(reader.RootName(), "catalog");

    // The walk stops after the first child named like the last one.
    Prepare("<r><a/><b/><c/><b/></r>", {"<r>"});
    reader.CollectRecordCandidates();
    EXPECT_EQ(reader.ChildNames().Items(), (std::vector<std::string>{"a", "b"}));
}

TEST_P(XmlReaderTest, MovingAndCounting) {
    Prepare(kCatalog, {"<catalog>|<book>"});
    reader.Open();
    EXPECT_EQ(reader.ValueNodeText(), "<book>");
    EXPECT_EQ(reader.GetRowIndex(), 0);
    EXPECT_EQ(reader.GetPositionText(), " Row 1");
    EXPECT_EQ(reader.GetFieldText(2), "Dune");
    reader.GotoIndex(3);
    EXPECT_EQ(reader.GetRowIndex(), 3);
    EXPECT_EQ(reader.GetFieldText(2), "Nana");
    EXPECT_TRUE(reader.HasNext());
    reader.Next();
    EXPECT_FALSE(reader.HasNext());
    EXPECT_EQ(reader.GetFieldText(0), "");
    // Open starts over; GotoIndex(1) stands on the first row.
    reader.GotoIndex(1);
    EXPECT_EQ(reader.GetFieldText(0), "b1");
    EXPECT_TRUE(reader.TryDataItem("<catalog>|<book>"));
    // Records whose only child has children of its own give no column at depth 1.
    Prepare("<r><a><b><c>1</c></b></a></r>", {});
    EXPECT_FALSE(reader.TryDataItem("<r>|<a>"));

    Prepare(kCatalog, {""});
    reader.Open();
    EXPECT_EQ(reader.ValueNodeText(), "<>");
    EXPECT_EQ(reader.GetRowCount(), 1);
}

TEST_P(XmlReaderTest, Failures) {
    struct TCase {
        const char* Name;
        std::string Text;
        TSettings Settings;
        std::string Message;  // "%" stands for the file name
    };
    std::string deep;
    for (int i = 0; i < 1200; ++i) deep += "<a>";
    const std::vector<TCase> cases = {
        {"no element", "<!-- only a comment -->", {""}, "File \"%\" maybe not a valid XML file."},
        {"missing middle part", kCatalog, {"<catalog>|<shelf>|<book>"}, "List index out of bounds (0)"},
        {"first record without the repeated element",
         kCatalog,
         {"<catalog>|<book>", 1, "x"},
         "List index out of bounds (0)"},
        {"missing middle part of the repeated element",
         kCatalog,
         {"<catalog>|<book>", 1, "x/y"},
         "List index out of bounds (0)"},
        {"too deep", deep, {""}, "element nesting deeper than 1000 levels"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(c.Text, c.Settings);
        std::string expected = c.Message;
        if (const std::size_t at = expected.find('%'); at != std::string::npos)
            expected.replace(at, 1, reader.FileName);
        try {
            reader.Open();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loads, XmlReaderTest,
                         ::testing::Values(TLoadMode{"Whole", INT64_MAX, 0}, TLoadMode{"Deferred", 0, UINT64_MAX},
                                           TLoadMode{"DeferredSmall", 0, 40}),
                         [](const ::testing::TestParamInfo<TLoadMode>& info) { return info.param.Name; });
