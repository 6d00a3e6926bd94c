/*
 * Stores the sheet and header settings of an Excel source as session keys, loads them back, and
 * reads the workbook they select. The fixture writes one workbook with two sheets; Session wraps
 * keys into a session file for it, and Positions runs the preparation before walking the reader,
 * the order a run uses. Missing sheets and files are checked by their exact messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExcelSourceFixture.h"
#include "excel/component/UAdaptiveExcelReader.h"
#include "excel/component/UExcelSourceOptions.h"

namespace qm {
namespace {

class ExcelSourceOptionsTest : public ::testing::Test {
protected:
    // "Lines" comes first, so a name that is not found reads another sheet.
    void SetUp() override {
        book_ = test::Workbook(dir, "orders.xlsx",
                               {{"Lines", {{"LineId", "Qty"}, {"1", "5"}}},
                                {"Orders", {{"OrderId", "Customer"}, {"7", "Ann"}, {"8", "Bob"}}}});
    }
    const std::string& Book() const { return book_; }
    // Each call overwrites the same s.xlf, so its options must be loaded before the next call.
    std::string Session(const std::string& keys) const {
        return dir.Write("s.xlf", "[Load]\r\nSourceFile=" + Book() + "\r\n" + keys);
    }
    // The position of each record after the run's own preparation.
    static std::string Positions(TExcelSourceOptions& options) {
        // Preparation comes before the reader is used: it settles ItemName and is where a missing
        // sheet can already fail.
        options.PrepareConvert();
        TDataReader& reader = *options.DataReader();
        reader.Open();
        std::string out;
        // There is no check for an empty source here, so each case needs at least one record;
        // index 1 of 0 would throw.
        reader.GotoIndex(1);
        for (; reader.HasNext(); reader.Next()) out += reader.GetPositionText() + "=" + reader.GetFieldText(0) + ";";
        reader.Close();
        return out;
    }

    TTempDir dir;
    std::string book_;
};

TEST_F(ExcelSourceOptionsTest, SheetAndHeaderKeysRoundTrip) {
    // A true header is written as -1 and a false one as 0. An empty sheet name is still written,
    // as a key without a value.
    const struct {
        std::string sheet;
        bool header;
        std::string stored;
    } cases[] = {
        {"Orders", true, "Sheet=Orders\r\nHeader=-1\r\n"},
        {"ALL", false, "Sheet=ALL\r\nHeader=0\r\n"},
        {"", false, "Sheet=\r\nHeader=0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        TExcelSourceOptions saved;
        saved.SetSourceFile(Book());
        saved.SetSheet(c.sheet);
        saved.Header = c.header;
        const std::string file = dir.Path("round.xlf");
        // Clears what the previous case saved, so the text found below comes from this save. On
        // the first pass there is nothing to remove, and the result is ignored.
        std::remove(file.c_str());
        saved.SaveToFile(file, "Load");
        EXPECT_NE(TTempDir::Read(file).find(c.stored), std::string::npos) << TTempDir::Read(file);
        TExcelSourceOptions loaded;
        loaded.LoadFromFile(file, "Load");
        EXPECT_EQ(loaded.Sheet, c.sheet);
        EXPECT_EQ(loaded.Header, c.header);
        EXPECT_TRUE(loaded.SameAs(saved));
        EXPECT_EQ(loaded.GetSourceDescription(), c.sheet.empty() ? Book() : Book() + " sheet: " + c.sheet);
    }
    // The two differ in the sheet alone, which must be enough to make them unequal.
    TExcelSourceOptions a, b;
    b.SetSheet("orders");
    EXPECT_FALSE(a.SameAs(b));
}

TEST_F(ExcelSourceOptionsTest, StoredNamesFindTheirSheet) {
    // Any of the stored forms must lead to the right sheet: quotes are dropped, case and a
    // trailing "$" do not matter, and Header=1 counts as true just like -1. ItemName keeps the
    // name as stored, "Orders$" or "orders", and takes the first sheet's real name when the key is
    // absent.
    const struct {
        std::string keys;
        std::string positions;
        std::string item;
    } cases[] = {
        // An ADO-style name, quoted as such names are stored.
        {"Sheet='Orders$'\r\nHeader=-1\r\n", " Sheet Orders Row 2=7; Sheet Orders Row 3=8;", "Orders$"},
        {"Sheet=orders\r\nHeader=1\r\n", " Sheet Orders Row 2=7; Sheet Orders Row 3=8;", "orders"},
        {"Sheet=All\r\nHeader=-1\r\n", " Sheet Lines Row 2=1; Sheet Orders Row 2=7; Sheet Orders Row 3=8;",
         "orders"},
        {"Header=0\r\n", " Sheet Lines Row 1=LineId; Sheet Lines Row 2=1;", "Lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TExcelSourceOptions options;
        options.LoadFromFile(Session(c.keys), "Load");
        EXPECT_EQ(Positions(options), c.positions);
        if (c.keys.find("All") == std::string::npos) {
            EXPECT_EQ(options.ItemName, c.item);
        }
    }
}

TEST_F(ExcelSourceOptionsTest, MissingSheetFailsTheItemNamingTheSheetsItHas) {
    // Another sheet's rows must not load in its place.
    TExcelSourceOptions options;
    options.LoadFromFile(Session("Sheet=Archive\r\nHeader=-1\r\n"), "Load");
    try {
        Positions(options);
        // Without this the test would pass silently if nothing were thrown.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Sheet \"Archive\" is not in " + Book() + " (its sheets: \"Lines\", \"Orders\")");
    }
    // No sheet named: the first.
    TExcelSourceOptions first;
    first.LoadFromFile(Session("Sheet=\r\nHeader=-1\r\n"), "Load");
    EXPECT_EQ(Positions(first), " Sheet Lines Row 2=1;");
    // An empty key behaves like an absent one: the item is named after the sheet actually read.
    EXPECT_EQ(first.ItemName, "Lines");

    // Each file of a set is its own item: a workbook without the sheet fails.
    TExcelSourceOptions item;
    // With this set type the same missing sheet gives the reader's own message, without the list
    // of sheets.
    item.SetType = "SetTypeNToN";
    item.LoadFromFile(Session("Sheet=Archive\r\nHeader=-1\r\n"), "Load");
    try {
        Positions(item);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No Sheet \"Archive\" in " + Book());
    }
    // The file checks come first.
    TExcelSourceOptions missing;
    // The file is never written and no sheet is named, so the message has to be about the file.
    missing.SetSourceFile(dir.Path("gone.xlsx"));
    try {
        missing.ConfigDataReader();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can not find file: " + dir.Path("gone.xlsx"));
    }
}

}  // namespace
}  // namespace qm
