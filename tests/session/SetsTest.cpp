/*
 * Checks how sessions with several items pick, name and configure each one. The item map tests
 * walk through N-to-1 and N-to-N selections, and the folder and file tests follow settings from
 * shared options to a single output file and its writer. The last two cover date detection on
 * sample values and loading a saved column selection. Parts come from TTestSessionFactory or are
 * built by hand, and scratch files live in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SessionTestFactory.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/USystemUtil.h"
#include "session/UFileDateFormatMatcher.h"
#include "session/UFileDestOptions.h"
#include "session/UFolderContainOptions.h"
#include "session/UNItemDestSetOptions.h"
#include "session/UNToNItemMapOptions.h"
#include "tests/database/TestUtil.h"
#include "tests/foundation/TempDir.h"

using namespace qm;
using namespace qm::test;
namespace fs = std::filesystem;

namespace {

// A destination column whose names come from a table and may be refused.
class TNamedDestColumn : public TItemMapDestColumnOptions {
    QM_CLASS(TNamedDestColumn)
public:
    // Indexed by the item's place in the full map, excluded items included.
    std::string GetDestItemName(std::size_t index) override { return Names.at(index); }
    std::string NormalizeDestName(const std::string& name) override {
        // One fixed name is refused so that a test can provoke the error; the suffix added to
        // others proves that a name passed through here.
        if (name == "bad") throw Exception("Name refused: bad");
        return name + ".out";
    }
    std::vector<std::string> Names;
};

}  // namespace

TEST(ItemMap, NTo1MarksTheFirstAndTheLastItem) {
    TTempDir dir;
    fs::create_directories(dir.Path("in"));
    for (const char* f : {"a.csv", "b.csv", "c.csv"}) WriteCsv(dir.Path(std::string("in/") + f), 1);
    auto factory = TConvertSessionObjectFactory::Create<TTestSessionFactory>();
    auto session = factory->NewSession(Types("TxtSetToTable"));
    // Casts to references, so a part of an unexpected class throws and fails the test instead of
    // giving a null pointer.
    auto& choice = dynamic_cast<TTestFolderChoiceOptions&>(
        *dynamic_cast<TNItemSourceSetOptions&>(*session->SourceSetOptions).SetChoice);
    choice.Folder = dir.Path("in");
    // Folder was assigned directly, so the file list has to be read now; without this the set
    // would have no items.
    choice.Refresh();
    EXPECT_EQ(session->GetItemCount(), 3u);
    EXPECT_EQ(session->SourceSetOptions->GetSourceDescription(), dir.Path("in"));
    // Bound once before the loop: the flags are read from the same destination object after every
    // ConfigOne, as N-to-1 items share it.
    const TDestOptions& dest = *session->DestSetOptions->ItemDestOptions;
    std::vector<std::string> flags;
    for (std::size_t i = 0; i < 3; ++i) {
        session->ConfigOne(i);
        EXPECT_EQ(session->Item->SourceOptions->GetSourceDescription(), choice.ToFullName(choice.Files[i]));
        EXPECT_TRUE(session->Item->IsMultiItem);
        // Packs three flags into one string: "nf-" is N-to-1 and first but not last, and "n--" is
        // an item in the middle.
        flags.push_back(std::string(dest.IsNTo1 ? "n" : "-") + (dest.IsFirstItem ? "f" : "-") +
                        (dest.IsLastItem ? "l" : "-"));
    }
    EXPECT_EQ(flags, (std::vector<std::string>{"nf-", "n--", "n-l"}));
}

TEST(ItemMap, NToNRunsTheIncludedItemsWithTheirDestinationNames) {
    auto factory = TConvertSessionObjectFactory::Create<TTestSessionFactory>();
    auto column = std::make_unique<TNamedDestColumn>();
    // Taken before the column is moved into the map. The move passes on the pointer, not the
    // object, so the reference stays valid while the map lives.
    TNamedDestColumn& dest = *column;
    auto sourceSet = factory->NewSourceSetOptions(*Types("TableSetToSelectFileSet", "TxtSet"));
    auto destSet = factory->NewDestSetOptions(*Types("TableSetToSelectFileSet", "TxtSet"));
    auto& tables =
        dynamic_cast<TTestSchemaChoiceOptions&>(*dynamic_cast<TNItemSourceSetOptions&>(*sourceSet).SetChoice);
    tables.Tables = {"EMP", "DEPT", "BONUS", "SALGRADE"};
    TNToNItemMapOptions map(std::make_unique<TTestItemMapSourceColumnOptions>(), std::move(column));
    map.SetSourceSetOptions(sourceSet.get());
    map.SetDestSetOptions(destSet.get());
    map.SourceColumn->SetItems({"EMP", "DEPT", "BONUS", "SALGRADE"});
    // Leaves out DEPT, so from here the selectable indexes 0, 1 and 2 stand for the map's items 0,
    // 2 and 3.
    map.Items[1].Included = false;
    // Listed by place in the full map: "TO BE CREATED" is for BONUS and "bad" for SALGRADE. The
    // first is expected to give way to the source name, the second to be refused.
    dest.Names = {"emp", "dept", "TO BE CREATED", "bad"};

    TMemoryLogAppender errors;
    errors.SetErrorLevel();
    // The appender is a local object in a global log, so it must be removed before the test
    // returns.
    TLog::Global().AddAppender(&errors);
    EXPECT_EQ(map.GetItemCount(), 3u);
    map.SelectItem(0);
    EXPECT_EQ(map.Items[0].DestName, "emp.out");
    map.SelectItem(1);  // the third: its name follows the source item
    EXPECT_EQ(sourceSet->ItemSourceOptions->ItemName, "BONUS");
    EXPECT_EQ(map.Items[2].DestName, "BONUS.out");
    map.SelectItem(2);  // a refused name stays as it was
    EXPECT_EQ(map.Items[3].DestName, "bad");
    TLog::Global().RemoveAppender(&errors);
    // Comes after the removal because a failed ASSERT leaves the function at once; it also
    // protects the access to Lines[0].
    ASSERT_EQ(errors.Lines.size(), 1u);
    EXPECT_NE(errors.Lines[0].find("Name refused: bad"), std::string::npos);
    EXPECT_TRUE(destSet->ItemDestOptions->PerItemDestination);
    // Three items are included, so index 3 is one too many and must raise an error that names it.
    EXPECT_EQ(MessageOf([&] { map.SelectItem(3); }), "TNToNItemMapOptions.GetOriginIndex(3)");
    // DEPT was excluded and no selection reached it, so its name is still empty.
    EXPECT_EQ(map.Items[1].DestName, "");
}

TEST(FolderContain, EachItemWritesItsOwnFileInTheFolder) {
    TFolderContainOptions folder("Txt", std::make_unique<TTestTxtExportOptions>());
    EXPECT_EQ(folder.FolderOptions->DestFolder, USystemUtil::GetMyDocumentsFolder() + "/export_tables");
    folder.FolderOptions->DestFolder = "/out";
    folder.FolderOptions->Encoding = "UTF-8";
    // Set on the folder's own export options, to show below that ConfigureItem copies it to the
    // item.
    dynamic_cast<TTestTxtExportOptions&>(*folder.ExportOptions).Delimiter = "TAB";
    EXPECT_EQ(folder.GetDestDescription(), "/out");
    TFileDestOptions item("Txt", std::make_unique<TTestTxtExportOptions>());
    // The first string becomes the file name and the second the export's item name. Both kinds of
    // slash turn into "_", so the name cannot point into a subfolder, while the space is kept.
    folder.ConfigureItem(item, {"sales/2024\\q1 data", "Q1"});
    EXPECT_EQ(item.GetDestFile(), "/out/sales_2024_q1 data.txt");
    EXPECT_EQ(item.FileOptions->Encoding, "UTF-8");
    auto& exportOptions = dynamic_cast<TTestTxtExportOptions&>(*item.ExportOptions);
    EXPECT_EQ(exportOptions.Delimiter, "TAB");
    EXPECT_EQ(exportOptions.ItemName, "Q1");
    EXPECT_EQ(item.SummaryText(), "File: /out/sales_2024_q1 data.txt ");
    EXPECT_EQ(item.GetDestShortName(), "sales_2024_q1 data.txt");
    // A folder that already ends in a slash must not lead to "/out//a.txt".
    folder.FolderOptions->DestFolder = "/out/";
    folder.ConfigureItem(item, {"a", "A"});
    EXPECT_EQ(item.GetDestFile(), "/out/a.txt");
}

TEST(FileDestOptions, PreparedWriterAndLaterItemsOfOneFile) {
    TTempDir dir;
    TFileDestOptions dest("Txt", std::make_unique<TTestTxtExportOptions>());
    dest.FileOptions->DestFile = dir.Path("#yyyy#.txt");
    dest.FileOptions->Encoding = "UTF-8";
    // The values are name, date format, null text and a numeric flag, as the checks on the
    // structure show.
    dest.AddItem({"ID", "", "NULL", true});
    dest.AddItem({"D", "yyyy-mm-dd", "", false});
    dest.PrepareConvert();
    auto& writer = dynamic_cast<TTxtWriter&>(*dest.DataWriter);
    // The writer belongs to the export options; the destination's DataWriter points to the same
    // object.
    EXPECT_EQ(dest.DataWriter, dest.ExportOptions->Writer.get());
    // Checks just that the marker was replaced, so the result does not depend on the day of the
    // run.
    EXPECT_EQ(writer.FileName.find("#yyyy#"), std::string::npos);
    EXPECT_EQ(writer.Encoding, "UTF-8");
    EXPECT_EQ(writer.GetFieldNames(), (TStringList{"ID", "D"}));
    const TTableStruct& structure = *dest.ExportOptions->TableStruct;
    EXPECT_EQ(structure.DateFormats.Values("D"), "yyyy-mm-dd");
    EXPECT_EQ(structure.NullIfValues.Values("ID"), "NULL");
    EXPECT_TRUE(structure.NumericFields.Contains("ID"));

    // Three names replace the two from before, both in the options and in the writer already
    // prepared, which goes on being used for the later items.
    dest.RefreshAfterNTo1First({"X", "Y", "Z"});
    EXPECT_EQ(dest.ItemNames, (TStringList{"X", "Y", "Z"}));
    EXPECT_EQ(writer.GetFieldNames(), (TStringList{"X", "Y", "Z"}));
    EXPECT_FALSE(dest.NeedsAllSourceColumns());
    EXPECT_THROW(dest.AddDefaultItems(), Exception);
}

TEST(FileDateFormatMatcher, OffersDetectedDatesOnly) {
    TTableStruct structure;
    TFileDateFormatMatcher matcher(&structure);
    EXPECT_TRUE(matcher.IsActive());
    EXPECT_TRUE(matcher.AppliesTo("anything"));
    for (const auto& [value, format] : std::vector<std::pair<std::string, std::string>>{
             {"2024-01-31", "yyyy-mm-dd"}, {"", ""}, {"202401", ""}, {"hello", ""}}) {
        TSampleRows rows;
        // The first column is filler: detection is asked for column 1, so reading the wrong column
        // would show.
        rows.push_back({"x", value});
        EXPECT_EQ(matcher.DetectFormat(1, rows), format) << value;
    }
}

TEST(SourceSet, NToNItemColumnsLoadOnlyWithAColumnMap) {
    TTempDir dir;
    auto factory = TConvertSessionObjectFactory::Create<TTestSessionFactory>();
    // Both cases save the same selection and differ in MapColumns alone. Without it Columns must
    // stay empty; with MapColumns=1 it must load as "1".
    for (const auto& [keys, columns] : std::vector<std::pair<std::string, TStringList>>{
             {"Columns=2\r\nSelectedColumnNames=NAME\r\n", {}},
             {"Columns=2\r\nSelectedColumnNames=NAME\r\nMapColumns=1\r\n", {"1"}}}) {
        const std::string file = dir.Write("s.ula", "[Unload]\r\nSelectedItems=EMP,DEPT\r\n" + keys);
        auto set = factory->NewSourceSetOptions(*Types("TableSetToSelectFileSet", "TxtSet"));
        set->LoadFromFile(file, "Unload");
        EXPECT_EQ(set->ItemSourceOptions->Columns, columns) << keys;
        EXPECT_EQ(set->ItemSourceOptions->ItemName, "EMP");
        // Loading does not fetch the table's columns; the names ID and NAME appear after the
        // Refresh below.
        EXPECT_TRUE(set->ItemSourceOptions->OriginColumnNames.Empty());
        set->ItemSourceOptions->Refresh();
        EXPECT_EQ(set->ItemSourceOptions->OriginColumnNames, (TStringList{"ID", "NAME"}));
        // Without a column map every item takes all its columns.
        set->SelectItem(1);
        // Moving on to DEPT must leave the columns as loaded, with or without the map.
        EXPECT_EQ(set->ItemSourceOptions->Columns, columns) << keys;
        EXPECT_EQ(set->ItemSourceOptions->ItemName, "DEPT");
    }
}
