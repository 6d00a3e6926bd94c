/*
 * Checks how the chosen items are read from several session keys and quoted when saved, then how a
 * schema choice passes one of them to a table source. The first two tests need only temporary
 * session files. The fixture's tests need the tables and the view made in SetUp, because a schema
 * choice lists what the connected database holds. A choice is loaded or built first, then asked
 * for its items by index and told to configure a child options object.
 */
#include <gtest/gtest.h>

#include "UnloadTestUtil.h"
#include "formats/UQuerySourceOptions.h"
#include "formats/USchemaChoiceOptions.h"
#include "formats/UTableSourceOptions.h"
#include "foundation/UMyIniFile.h"

using namespace qm;
using namespace qm::test;

namespace {

// The error of the call, "" when it raises none.
std::string ErrorOf(auto&& call) {
    // Turning the error into text lets one comparison cover both success and failure. Anything not
    // derived from std::exception passes through to the test.
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(SourceItemsOptions, ChosenItemsFromTheKeysOfEachAge) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        TStringList items;
        std::string error;
    } cases[] = {
        {"SelectedItems", {"SelectedItems=EMP,DEPT", "Tables=X"}, {"EMP", "DEPT"}, ""},
        {"blanks separate unquoted names",
         {"SelectedItems=EMP DEPT,\"MY TABLE\""},
         {"EMP", "DEPT", "MY TABLE"},
         ""},
        {"Tables", {"SelectedItems=", "Tables=A,B"}, {"A", "B"}, ""},
        {"Collections", {"Collections=C"}, {"C"}, ""},
        {"TableMaps", {"TableMaps=1#EMP|0#DEPT|1#SALGRADE"}, {"EMP", "SALGRADE"}, ""},
        {"TableMaps flags in words, further parts ignored",
         {"TableMaps=True#A#x|false#B|-1#C"},
         {"A", "C"},
         ""},
        {"nothing", {"TableMaps="}, {}, ""},
        {"TableMaps entry without #", {"TableMaps=1#EMP|DEPT"}, {}, "TableMaps entry without \"#\": DEPT"},
        {"TableMaps flag no boolean", {"TableMaps=yes#EMP"}, {}, "'yes' is not a valid boolean value"},
    };
    // An empty key counts as absent, so "SelectedItems=" lets "Tables=A,B" supply the items, while
    // a filled SelectedItems wins over Tables. In TableMaps the flag before "#" selects the name
    // after it: "1#EMP|0#DEPT|1#SALGRADE" leaves out DEPT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        std::string text = "[Unload]\r\n";
        for (const std::string& key : c.keys) text += key + "\r\n";
        const std::string file = dir.Write("s.ula", text);
        TSourceItemsOptions options;
        EXPECT_EQ(ErrorOf([&] { options.LoadFromFile(file, "Unload"); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(options.Items, c.items);
        }
    }
}

TEST(SourceItemsOptions, NamesRoundTripInDelimitedForm) {
    struct Case {
        const char* name;
        TStringList items;
        std::string stored;
    } cases[] = {
        {"plain", {"EMP", "DEPT"}, "EMP,DEPT"},
        {"one name with a blank", {"MY TABLE"}, "\"\"MY TABLE\"\""},
        {"quoted first and last", {"A B", "C", "D,E"}, "\"\"A B\",C,\"D,E\"\""},
        {"quote inside", {"X\"Y", "Z"}, "\"X\"\"Y\",Z"},
        {"none", {}, ""},
    };
    // Names with a blank, comma or quote are quoted, and inner quotes doubled. When the joined
    // text both starts and ends with a quote, one more pair goes around it: "A B",C,"D,E" gets the
    // extra pair, while "X""Y",Z ends in a plain name and does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string file = dir.Path("s.ula");
        TSourceItemsOptions saved;
        saved.SetItems(c.items);
        saved.SaveToFile(file, "Unload");
        // The file's own bytes are searched, so the outer pair of quotes is seen exactly as
        // stored.
        EXPECT_NE(TTempDir::Read(file).find("SelectedItems=" + c.stored + "\r\n"), std::string::npos);
        TSourceItemsOptions loaded;
        loaded.LoadFromFile(file, "Unload");
        EXPECT_EQ(loaded.Items, c.items);
        EXPECT_TRUE(loaded.SameAs(saved));
    }
}

namespace {

class SchemaChoiceTest : public UnloadTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the Exec calls below need the database it provides.
        UnloadTest::SetUp();
        Exec("CREATE TABLE EMP (ID INTEGER)");
        Exec("CREATE TABLE DEPT (ID INTEGER)");
        Exec("CREATE VIEW V_EMP AS SELECT * FROM EMP");
    }
};

}  // namespace

TEST_F(SchemaChoiceTest, ItemsConfigureTheTableSource) {
    const std::string file =
        WriteSession("s.ula", {"[Unload]", "SourceSchema=main", "ShowViews=1", "SelectedItems=DEPT,EMP"});
    TSchemaChoiceOptions choice;
    choice.LoadFromFile(file, "Unload");
    // The view is listed because the session has ShowViews=1, although it is not among the
    // selected items.
    EXPECT_EQ(choice.SchemaChoice->ObjectNames, (TStringList{"DEPT", "EMP", "V_EMP"}));
    EXPECT_EQ(choice.GetItemCount(), 2u);
    EXPECT_EQ(choice.GetFirstItem(), "DEPT");
    // The lookup ignores case and counts from 0; a name that was not chosen gives -1.
    EXPECT_EQ(choice.IndexOfItem("emp"), 1);
    EXPECT_EQ(choice.IndexOfItem("SALGRADE"), -1);
    EXPECT_EQ(choice.GetSetName(), "main");

    TTableSourceOptions table;
    // Index 1 of DEPT,EMP is EMP. The schema, the table name and the item name are all set from
    // the choice.
    choice.ConfigureChildOptions(table, 1);
    EXPECT_EQ(table.GetSchemaName(), "main");
    EXPECT_EQ(table.GetTableName(), "EMP");
    EXPECT_EQ(table.ItemName, "EMP");

    TQuerySourceOptions query;
    // The child must be a table source; another kind raises an error that names its real type.
    EXPECT_EQ(ErrorOf([&] { choice.ConfigureChildOptions(query, 0); }),
              "Cast Error: TSourceOptions to TTableSourceOptions, Real type: TQuerySourceOptions");
}

TEST_F(SchemaChoiceTest, NewChoiceAndEmptyChoice) {
    TSchemaChoiceOptions choice;
    // The schema the connection works in, with its tables (views only on request).
    EXPECT_EQ(choice.SchemaChoice->SourceSchema, "main");
    EXPECT_EQ(choice.SchemaChoice->ObjectNames, (TStringList{"DEPT", "EMP"}));
    EXPECT_EQ(choice.GetItemCount(), 0u);
    // An empty choice raises here instead of giving an empty name, so a caller has to look at
    // GetItemCount first.
    EXPECT_EQ(ErrorOf([&] { choice.GetFirstItem(); }), "List index out of bounds (0)");
    // Without a schema the set is named after the database.
    choice.SchemaChoice->SourceSchema.clear();
    EXPECT_EQ(choice.GetSetName(), dir.Path("source.db"));

    // The schema chosen in the schema tree comes first.
    db->GetDictionary().Schema = "temp";
    // The dictionary's schema is taken when the options are constructed, hence a new object
    // instead of the one above.
    EXPECT_EQ(TSchemaChoiceOptions().SchemaChoice->SourceSchema, "temp");
}
