// The destination pages of the unloads: text, XML, JSON, HTML and SQL files
// and their folder pages, the column map and the item map.
#include <QCheckBox>
#include <QLineEdit>

#include "UnloadPageKit.h"
#include "formats/UTxtExportOptions.h"
#include "formats/UTxtSourceOptions.h"
#include "formats/ui/UFileColumnMapController.h"
#include "foundation/URegUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/UFileDestOptions.h"
#include "session/ui/UFieldMapUIPackage.h"
#include "session/ui/USaveTxtDlg.h"

namespace qm::test {
namespace {

constexpr const char* kKey = "Software\\Brennick\\Quillmoor";

// Walks a wizard from its source page to the destination page and lets a test act there. OnDest
// builds the wizard and runs the given steps on the page reached by ToDest; NextMessage presses
// Next and turns the outcome into a string to compare.
class UnloadDestPagesTest : public UnloadPageTest {
protected:
    // On the source page: the table, then Next; the destination page.
    TWizardDlg* ToDest(const char* table = "EMP") {
        Choose(SourcePage(), "cbbSourceTable", table);
        Click(SourcePage(), "btnNext");
        EXPECT_TRUE(Wizard->DestPage->isVisible());
        return Wizard->DestPage;
    }
    // Next on the page: the message it shows, empty when it lets the user on.
    std::string NextMessage(TWizardDlg* page) {
        // Messages pile up in Dialogs, so the old ones are cleared first; otherwise front() could
        // return one from an earlier click.
        Dialogs->Clear();
        Click(page, "btnNext");
        const std::vector<std::string> texts = Dialogs->Texts();
        return texts.empty() ? std::string() : texts.front();
    }
    // Runs f on the destination page of a table unload into the type.
    void OnDest(const std::string& destType, const std::function<void(TWizardDlg*)>& f,
                const char* table = "EMP") {
        // Build comes first because the steps given to Later use Wizard, and Later comes before
        // Execute because those steps act on the pages that Execute brings up.
        Build("TableToSelectFile", destType);
        Later([&] {
            TWizardDlg* page = ToDest(table);
            f(page);
            // f may have moved on to the summary page or stayed where it was, so whichever of the
            // two is still visible gets closed.
            if (Wizard->SummaryPage->isVisible()) Wizard->SummaryPage->close();
            if (page->isVisible()) page->close();
        });
        Wizard->Execute();
    }
    static std::string Text(QWidget* page, const char* edit) { return FromQ(Control<QLineEdit>(page, edit)->text()); }
    static void Type(QWidget* page, const char* edit, const char* text) {
        Control<QLineEdit>(page, edit)->setText(text);
    }
};

// The product's page for each unload page kind and type, as the factory makes it.
TEST_F(UnloadDestPagesTest, FactoryMakesEveryUnloadPage) {
    struct TRow {
        const char* Kind;
        const char* Type;
        const char* Form;
    };
    // Txt, Xml, Json and Sql each have a set form named after them, while HtmlSet gets the general
    // SaveFileSetDlg.
    const TRow rows[] = {{"Source", "Table", "OpenTableDlg"},      {"Source", "Query", "OpenQueryDlg"},
                         {"SourceSet", "TableSet", "SelectSourceDBSchemaDlg"},
                         {"Dest", "Txt", "SaveTxtDlg"},            {"Dest", "Xml", "SaveXmlDlg"},
                         {"Dest", "Json", "SaveJsonDlg"},          {"Dest", "Html", "SaveHtmlDlg"},
                         {"Dest", "Sql", "SaveSqlDlg"},            {"DestSet", "TxtSet", "SaveTxtSetDlg"},
                         {"DestSet", "XmlSet", "SaveXmlSetDlg"},   {"DestSet", "JsonSet", "SaveJsonSetDlg"},
                         {"DestSet", "HtmlSet", "SaveFileSetDlg"}, {"DestSet", "SqlSet", "SaveSqlSetDlg"}};
    for (const TRow& row : rows) {
        Pages.push_back(UiFactory->NewDlg(row.Type, row.Kind));
        EXPECT_EQ(FromQ(Pages.back()->objectName()), row.Form) << row.Kind << "/" << row.Type;
        Snapshot(Pages.back().get());
    }
    // The same text page for the three text types, each with its own delimiter.
    Pages.push_back(UiFactory->NewDlg("Csv", "Dest"));
    EXPECT_EQ(Control<QComboBox>(Pages.back().get(), "cbbDelimiter")->currentText(), ",");
    Pages.push_back(UiFactory->NewDlg("TsvSet", "DestSet"));
    EXPECT_EQ(Control<QComboBox>(Pages.back().get(), "cbbDelimiter")->currentText(), "TAB");
}

TEST_F(UnloadDestPagesTest, TextPagesRememberTheLastDelimiter) {
    URegUtil::WriteUserString(kKey, "Delimiter", "#");
    OnDest("Txt", [&](TWizardDlg* page) {
        EXPECT_EQ(Control<QComboBox>(page, "cbbDelimiter")->currentText(), "#");
        // The header line follows the table, which has column names.
        EXPECT_TRUE(Control<QCheckBox>(page, "chkHeader")->isChecked());
        // Two answers are queued for the two clicks. Entering a delimiter the list already has
        // must not add it again, so ; is counted once.
        Dialogs->AnswerText(";");
        Dialogs->AnswerText(";");
        Click(page, "btnDelimiterCustom");
        Click(page, "btnDelimiterCustom");
        EXPECT_EQ(Items(page, "cbbDelimiter").count(";"), 1);
        EXPECT_EQ(Control<QComboBox>(page, "cbbDelimiter")->currentText(), ";");
    });
    // The wizard is destroyed before the setting is read, so the check covers the value left once
    // its pages are gone.
    Wizard.reset();
    EXPECT_EQ(URegUtil::ReadUserString(kKey, "Delimiter"), ";");

    // Csv starts with its own comma although ; is the remembered delimiter, and the comma then
    // replaces ; in the settings without the user choosing anything.
    OnDest("Csv", [&](TWizardDlg* page) { EXPECT_EQ(Control<QComboBox>(page, "cbbDelimiter")->currentText(), ","); });
    Wizard.reset();
    EXPECT_EQ(URegUtil::ReadUserString(kKey, "Delimiter"), ",");

    OnDest("Tsv", [&](TWizardDlg* page) {
        EXPECT_EQ(Control<QComboBox>(page, "cbbDelimiter")->currentText(), "TAB");
        EXPECT_EQ(Control<TFileNameEdit>(page, "edtDataFile")->filter(), "TSV file (*.tsv)|*.tsv");
    });
}

TEST_F(UnloadDestPagesTest, TextPageSavesQuotedNumbersAndNoTrailingDelimiter) {
    const std::string file = Db.Dir.Path("emp.uld");
    OnDest("Csv", [&](TWizardDlg*) {
        Wizard->ViewConfiguration->SaveAll();
        Wizard->Session->SaveToFile(file);
    });
    const std::string text = TTempDir::Read(file);
    // Each search string includes the line end, which pins the whole value: DestTrailing=0 alone
    // would also match a longer number. True is written as -1 and false as 0.
    EXPECT_NE(text.find("DestDelimiter=,\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DestQuotedNumber=-1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DestTrailing=0\r\n"), std::string::npos) << text;
}

TEST_F(UnloadDestPagesTest, XmlPageChecksItsNamesInOrder) {
    // The plural table name shows how the defaults are derived: the root takes it unchanged and
    // the record drops the final S, giving EMPLOYEES and EMPLOYEE.
    Db.Execute("create table EMPLOYEES (ID integer);");
    OnDest(
        "Xml",
        [&](TWizardDlg* page) {
            Snapshot(page, "xml");
            EXPECT_EQ(Text(page, "edtRootName"), "EMPLOYEES");
            EXPECT_EQ(Text(page, "edtRecordName"), "EMPLOYEE");
            // Index -1 clears a combo box selection. From here one control at a time is spoiled
            // and then repaired before the next, so each message belongs to the control just
            // spoiled.
            Control<QComboBox>(page, "cbbFieldNodeType")->setCurrentIndex(-1);
            EXPECT_EQ(NextMessage(page), "Choice Node Type");
            Choose(page, "cbbFieldNodeType", "Attribute");
            Type(page, "edtRootName", "");
            EXPECT_EQ(NextMessage(page), "Input Root Name");
            Type(page, "edtRootName", "R");
            Type(page, "edtRecordName", "");
            EXPECT_EQ(NextMessage(page), "Input Record Name");
        },
        "EMPLOYEES");
}

TEST_F(UnloadDestPagesTest, XmlPageNamesANodeTypeItCannotShow) {
    // X is not a node type the page can show. Table, types and destination file are filled in
    // properly, so the node type accounts for the single message expected.
    const std::string file = Db.Dir.Write(
        "x.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Xml\r\n"
                 "SourceTable=EMP\r\nFieldNodeType=X\r\nDestFile=" + Db.Dir.Path("x.xml") + "\r\n");
    Build("TableToSelectFile", "Xml");
    Later([&] { Wizard->SummaryPage->close(); });
    Wizard->LoadSessionFile(file);
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Can not set Node Type to \"X\"."});
}

TEST_F(UnloadDestPagesTest, JsonPageShowsTheArrayNameOnlyForANamedArray) {
    OnDest("Json", [&](TWizardDlg* page) {
        Snapshot(page, "json");
        EXPECT_EQ(Text(page, "edtArrayName"), "EMP");
        EXPECT_TRUE(Shown(Control(page, "edtArrayName")));
        Choose(page, "cbbJsonFormat", "JSON Lines");
        // JSON Lines puts one value on each line with no enclosing array, so there is nothing to
        // name.
        EXPECT_FALSE(Shown(Control(page, "edtArrayName")));
        Control<QComboBox>(page, "cbbJsonFormat")->setCurrentIndex(-1);
        EXPECT_EQ(NextMessage(page), "Choice JSON Format");
    });
}

TEST_F(UnloadDestPagesTest, SqlPageChecksKindTableAndKey) {
    OnDest("Sql", [&](TWizardDlg* page) {
        Snapshot(page, "sql");
        EXPECT_EQ(Text(page, "edtTable"), "EMP");
        // No database kind is preselected, so the first Next stops here even though the table name
        // is already filled from the source.
        EXPECT_EQ(NextMessage(page), "Choice DB Type");
        Choose(page, "cbbDBType", "Access");
        EXPECT_EQ(Items(page, "cbbMode"), (QStringList{"Insert", "Update"}));
        Choose(page, "cbbDBType", "Oracle");
        EXPECT_EQ(Items(page, "cbbMode"), (QStringList{"Insert", "Update", "Upsert"}));
        // Upsert gone with Access: back to Insert rather than to no mode.
        Choose(page, "cbbMode", "Upsert");
        Choose(page, "cbbDBType", "DBF");
        EXPECT_EQ(Control<QComboBox>(page, "cbbMode")->currentText(), "Insert");
        Choose(page, "cbbDBType", "SQLite");
        Type(page, "edtTable", "");
        EXPECT_EQ(NextMessage(page), "Input Table Name");
        Type(page, "edtTable", "EMP");
        Choose(page, "cbbMode", "Update");
        EXPECT_TRUE(Shown(Control(page, "edtUpdateKey")));
        EXPECT_EQ(NextMessage(page), "Input Update Key");
        // The key must equal one column name exactly: id fails on letter case against ID, and
        // ID,NAME fails because the text is taken as one name and not as a list of columns.
        for (const char* key : {"id", "ID,NAME"}) {
            Type(page, "edtUpdateKey", key);
            EXPECT_EQ(NextMessage(page), "The update key Must in selected Destination Columns") << key;
        }
        Type(page, "edtUpdateKey", "ID");
        EXPECT_EQ(NextMessage(page), "");
        EXPECT_TRUE(Wizard->SummaryPage->isVisible());
    });
}

TEST_F(UnloadDestPagesTest, SqlPageLoadsTheModeAfterTheTable) {
    // The page falls back to Insert when a mode is lost, so finding Update after loading shows
    // that the stored DestMode was not overwritten when the kind and the table were set.
    const std::string file = Db.Dir.Write(
        "s.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Sql\r\n"
                 "SourceTable=EMP\r\nDestDBType=Oracle\r\nDestTable=EMP\r\nDestMode=Update\r\nDestUpdateKey=ID\r\n"
                 "DestFile=" + Db.Dir.Path("s.sql") + "\r\n");
    Build("TableToSelectFile", "Sql");
    Later([&] {
        EXPECT_EQ(Control<QComboBox>(Wizard->DestPage, "cbbMode")->currentText(), "Update");
        EXPECT_EQ(Text(Wizard->DestPage, "edtUpdateKey"), "ID");
        Wizard->SummaryPage->close();
    });
    Wizard->LoadSessionFile(file);
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(UnloadDestPagesTest, ColumnMapNamesSqlColumnsForScripts) {
    Db.Execute("create table DOTS (\"a.b\" integer);");
    // An unquoted dot in SQL separates qualifiers, so for a script the destination name a.b
    // becomes a_b, while a text file keeps it. The lambda copies name through a capture of its own
    // because C++17 does not let it capture a structured binding directly.
    for (const auto& [type, name] : {std::pair{"Sql", "a_b"}, {"Txt", "a.b"}})
        OnDest(
            type,
            [&, name = name](TWizardDlg* page) {
                auto* grid = Control<TColumnGrid>(page, "grdFields");
                ASSERT_EQ(grid->rowCount(), 1);
                // cellText takes the column before the row: column 1 holds the source name and
                // column 2 the destination name, both in row 0.
                EXPECT_EQ(grid->cellText(1, 0), "a.b");
                EXPECT_EQ(grid->cellText(2, 0), name);
            },
            "DOTS");
}

TEST_F(UnloadDestPagesTest, SetPagesBindOnlyTheirControls) {
    for (const char* type : {"TxtSet", "XmlSet", "JsonSet", "HtmlSet", "SqlSet"}) {
        Build("TableSetToSelectFileSet", type);
        // The cast relies on TableSetToSelectFileSet building a TNToNWizard; SourceSetPage and
        // MapPage are reached through that type.
        auto& set = static_cast<TNToNWizard&>(*Wizard);
        Later([&] {
            Click(set.SourceSetPage, "btnNext");
            ASSERT_TRUE(set.DestPage->isVisible()) << type;
            // SqlSet alone has a required choice left open; the other four pages let Next through
            // at once.
            if (std::string(type) == "SqlSet") {
                EXPECT_EQ(NextMessage(set.DestPage), "Choice DB Type");
                Choose(set.DestPage, "cbbDBType", "Oracle");
            }
            EXPECT_EQ(NextMessage(set.DestPage), "") << type;
            ASSERT_TRUE(set.MapPage->isVisible()) << type;
            set.MapPage->close();
        });
        Wizard->Execute();
    }
}

TEST_F(UnloadDestPagesTest, ItemMapShowsTablesWithoutDestinationAndFields) {
    Build("TableSetToSelectFileSet", "CsvSet");
    auto& set = static_cast<TNToNWizard&>(*Wizard);
    Later([&] {
        Click(set.SourceSetPage, "btnNext");
        Click(set.DestPage, "btnNext");
        ASSERT_TRUE(set.MapPage->isVisible());
        Snapshot(set.MapPage, "tables");
        auto* grid = Control<TColumnGrid>(set.MapPage, "grdTables");
        EXPECT_FALSE(grid->columnByName("clmInclude")->isVisible());
        EXPECT_FALSE(grid->columnByName("clmDestTable")->isVisible());
        EXPECT_FALSE(grid->columnByName("clmFields")->isVisible());
        // The database holds two tables and a view, but the map has two rows, with EMP in the
        // second although it was created first.
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->cellText(1, 1), "EMP");
        set.MapPage->close();
    });
    Wizard->Execute();
}

// A file export onto its own source would leave the source only as .bak.
TEST_F(UnloadDestPagesTest, ColumnMapRefusesTheSourceFileAsDestination) {
    const std::string source = Db.Dir.Write("in/a.csv", "ID\r\n1\r\n");
    TTxtSourceOptions from;
    from.SetSourceFile(source);
    TFileDestOptions to("Txt", std::make_unique<TTxtExportOptions>());
    TFileColumnMapController map;
    map.SetSourceOptions(&from);
    // The controller gets its options but no UI package, because CheckDestFile works from the
    // source and destination files and needs no page.
    map.DestOptions = &to;
    // The second name takes a detour through .. to the same file, so a plain comparison of the
    // strings would miss it. The third is another file in the same folder and must pass without a
    // message.
    for (const std::string& name : {source, Db.Dir.Path("in/../in/a.csv"), Db.Dir.Path("in/b.csv")}) {
        to.FileOptions->DestFile = name;
        Dialogs->Clear();
        const bool same = name.find("b.csv") == std::string::npos;
        EXPECT_EQ(map.CheckDestFile(), !same) << name;
        EXPECT_EQ(Dialogs->Texts(), same ? std::vector<std::string>{"Destination file can not same as source file."}
                                         : std::vector<std::string>{})
            << name;
    }
}

TEST_F(UnloadDestPagesTest, ColumnMapNamesColumnsOfAFileWithoutHeader) {
    auto* page = BuildForm<TSaveTxtDlg>();
    TFieldMapUIPackage package;
    package.BindControls(page);
    TTxtSourceOptions source;
    // Without a header the names in OriginColumnNames do not become destination names; columns are
    // named by position from 1, so a.b becomes Column_1 and c becomes Column_2.
    source.ParseOptions->Header = false;
    source.OriginColumnNames.Add("a.b");
    source.OriginColumnNames.Add("c");
    TFileDestOptions dest("Sql", std::make_unique<TTxtExportOptions>());
    TFileColumnMapController map;
    map.SetSourceOptions(&source);
    map.SetDestOptions(&dest);
    map.SetUIPackage(&package);
    map.FillRows();
    auto* grid = Control<TColumnGrid>(page, "grdFields");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->cellText(2, 0), "Column_1");
    EXPECT_EQ(grid->cellText(2, 1), "Column_2");
    EXPECT_EQ(grid->cellText(4, 1), "NULL");
    EXPECT_TRUE(grid->isChecked(0, 1));
}

TEST_F(UnloadDestPagesTest, ColumnMapOffersNotADateFirst) {
    auto* page = BuildForm<TSaveTxtDlg>();
    TFieldMapUIPackage package;
    package.BindControls(page);
    TFileColumnMapView view(package);
    TStringList formats;
    formats.Add("yyyy-mm-dd");
    view.SetFormatChoices(formats);
    // One format was passed and two items come back: the view puts Not A Date ahead of the given
    // formats.
    EXPECT_EQ(Control<TColumnGrid>(page, "grdFields")->column(3)->items(), (QStringList{"Not A Date", "yyyy-mm-dd"}));
}

}  // namespace
}  // namespace qm::test
