/*
 * Drives the page that picks a load's destination table, together with its column map and the
 * windows that show a table's rows, against a small SQLite database. A test sets the controls or
 * the options behind them, calls a controller, and then reads back the page, the options, the
 * messages in Dialogs or the SQL handed to a hook. The fixture wires one form, one set of options
 * and one controller for all tests; some tests add controllers of their own. Modal windows are
 * handled by steps queued with Later before the call that opens them. Several hooks are static, so
 * they have to be cleared once used.
 */
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QToolButton>

#include "LoadPageKit.h"
#include "database/UCreateTableCommand.h"
#include "database/UCreateTableDlgModel.h"
#include "database/UDBDictionary.h"
#include "formats/UTableDestOptions.h"
#include "formats/UTxtSourceOptions.h"
#include "formats/ui/UTableDestController.h"
#include "formats/ui/UTableDestUIPackage.h"
#include "formats/ui/UTableFieldMapController.h"
#include "formats/ui/UViewDataForm.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"
#include "session/ui/UFieldMapUIPackage.h"
#include "session/ui/USetTableDlg.h"
#include "session/ui/USqlWindowHook.h"
#include "tests/ui/QmUiTest.h"
#include "ui_USetTableDlg.h"
#include "ui_UViewDataForm.h"

namespace qm::test {
namespace {

// Holds the page with its model, source and controller wired as one set. Nothing is chosen at
// first, so each test starts from an empty destination.
class TablePageTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        Page = BuildForm<TSetTableDlg>();
        Dest = std::make_unique<TTableDestOptions>();
        Package.BindControls(Page);
        Controller.SetModel(Dest.get());
        Controller.SetSourceOptions(&Source);
        Controller.SetUIPackage(&Package);
        // Hooked up last, so nothing that the wiring itself sets off is counted and Changes is 0
        // when a test begins.
        Controller.OnChange = [this](QObject*) { ++Changes; };
    }
    void TearDown() override {
        // The hook is static and would otherwise replace the create-table dialog in later tests
        // too.
        TCreateTableCommand::SetShowDialog(nullptr);
        TUiTest::TearDown();
    }
    TDestTableView& Table() { return Controller.TableController->TableView(); }
    // A text source over a CSV file of the given content.
    void UseCsv(const std::string& name, const std::string& text) {
        // The delimiter and the header flag are set before Refresh, so that the file is read with
        // them. A test may call this again with the same name: the file is written anew and
        // Refresh picks up the new columns.
        Source.SetSourceFile(Target.Dir.Write(name, text));
        Source.ParseOptions->Delimiter = U',';
        Source.ParseOptions->Header = true;
        Source.Refresh();
    }

    // ORDERS has a unique index on CODE alone, which the update key list depends on. The two
    // tables also explain the counts of 2 in the tests below. Members are destroyed in reverse
    // order, so the controller goes before the package, options and database it points to; keep it
    // declared after them.
    TSqliteTarget Target{
        "create table ORDERS (ORDER_ID integer, NAME varchar(20), CODE varchar(5));"
        "create unique index ORDERS_CODE on ORDERS (CODE);"
        "create table PEOPLE (ID integer, NAME varchar(20));"};
    TSetTableDlg* Page = nullptr;
    TTxtSourceOptions Source;
    std::unique_ptr<TTableDestOptions> Dest;
    TTableDestUIPackage Package;
    TTableDestController Controller;
    int Changes = 0;
};

// Each failing ValidateAll stops at the first thing missing and says only that. Four failing calls
// therefore give the four messages compared at the end, and the fifth, successful call adds none.
TEST_F(TablePageTest, ValidationAsksInOrder) {
    EXPECT_TRUE(Page->ui->cbbDestSchema->isHidden());  // SQLite has no schemas
    TDestTableView& view = Table();
    EXPECT_FALSE(Controller.ValidateAll());
    view.SetTable("orders");  // the list ignores case
    EXPECT_EQ(view.GetTable(), "ORDERS");
    // Empties the load type, so that the second question comes up.
    view.LoadTypeCombo->setCurrentIndex(-1);
    EXPECT_FALSE(Controller.ValidateAll());
    view.SetLoadType("Update");
    // isHidden asks whether the control itself was hidden; isVisible would also depend on the page
    // being shown.
    EXPECT_FALSE(Page->ui->cbbUpdateKey->isHidden());
    EXPECT_FALSE(Controller.ValidateAll());
    // Single-column unique keys come first, then the table's columns.
    ASSERT_EQ(Page->ui->cbbUpdateKey->count(), 3);
    // ORDERS has three columns and the list three entries, so CODE, which is both a unique key and
    // a column, is listed once.
    EXPECT_EQ(Page->ui->cbbUpdateKey->itemText(0), "CODE");
    EXPECT_EQ(Page->ui->cbbUpdateKey->itemText(1), "ORDER_ID");
    view.SetUpdateKey("ORDER_ID");
    EXPECT_FALSE(Page->ui->edtSqlFile->isEnabled());
    // Saving to a file makes a file name necessary, so a page that was complete but for that fails
    // again until one is given.
    view.SetSaveTo("SQL File");
    EXPECT_TRUE(Page->ui->edtSqlFile->isEnabled());
    EXPECT_TRUE(Page->ui->cbbEncoding->isEnabled());
    EXPECT_FALSE(Controller.ValidateAll());
    view.SetSqlFile(Target.Dir.Path("out.sql"));
    EXPECT_TRUE(Controller.ValidateAll());
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"select table name", "select load type",
                                                          "select update key", "enter SQL file name"}));
    view.SetLoadType("Append");
    EXPECT_TRUE(Page->ui->cbbUpdateKey->isHidden());
}

// The choice is put into the options first and LoadAllSessionOptions carries it to the page.
// Neither loading nor refreshing is a change by the user, so Changes must stay 0 through both.
TEST_F(TablePageTest, ASavedChoiceShowsAgainAndRefreshKeepsTheTable) {
    Dest->TableOptions->Table = "PEOPLE";
    Dest->TableOptions->LoadType = "Upsert";
    Dest->TableOptions->UpdateKey = "ID";
    Dest->TableOptions->SaveTo = "Database Table";
    Controller.LoadAllSessionOptions();
    EXPECT_EQ(Page->ui->cbbDestTable->currentText(), "PEOPLE");
    EXPECT_EQ(Page->ui->cbbLoadType->currentText(), "Upsert");
    EXPECT_EQ(Page->ui->cbbUpdateKey->currentText(), "ID");
    EXPECT_EQ(Changes, 0);
    Page->ui->btnRefreshTables->click();
    EXPECT_EQ(Page->ui->cbbDestTable->currentText(), "PEOPLE");
    EXPECT_EQ(Changes, 0);
    // A table the database no longer has shows none.
    Dest->TableOptions->Table = "GONE";
    Controller.LoadAllSessionOptions();
    EXPECT_EQ(Page->ui->cbbDestTable->currentIndex(), -1);
    // Saving the page gives the model back what it shows.
    Controller.TableController->SaveSessionOptions();
    // Saving takes the page as it stands: with no table selected, both the lost table's name and
    // the update key that belonged to it are emptied in the options.
    EXPECT_EQ(Dest->TableOptions->Table, "");
    EXPECT_EQ(Dest->TableOptions->UpdateKey, "");
}

// The hook stands in for the dialog. Leaving the model alone acts as Cancel, and running the SQL
// that the model proposes acts as OK.
TEST_F(TablePageTest, CreateNewTableSelectsTheTableOrChangesNothing) {
    // The file gives the new table its name, items, and its two columns, SKU and LABEL, which are
    // the 2 fields counted at the end.
    UseCsv("items.csv", "SKU,LABEL\r\nA1,first\r\n");
    // Cancelled: nothing.
    TCreateTableCommand::SetShowDialog([](TCreateTableDlgModel&) {});
    Page->ui->btnNewTable->click();
    EXPECT_EQ(Page->ui->cbbDestTable->count(), 2);
    EXPECT_EQ(Changes, 0);
    TCreateTableCommand::SetShowDialog([](TCreateTableDlgModel& model) { model.ExecuteSql(model.BuildSqlText()); });
    Page->ui->btnNewTable->click();
    EXPECT_EQ(Page->ui->cbbDestTable->count(), 3);
    // Compared in lower case, so the test does not depend on how the name is spelt in the
    // database.
    EXPECT_EQ(Page->ui->cbbDestTable->currentText().toLower(), "items");
    // The cancelled attempt added nothing, and the created table counts as one change, though both
    // the list and the selection moved.
    EXPECT_EQ(Changes, 1);
    // The model read the new table's columns.
    EXPECT_EQ(Dest->GetTableFieldNames().Count(), 2u);
}

// The column map of the page against ORDERS (ORDER_ID, NAME, CODE) and PEOPLE (ID, NAME).
TEST_F(TablePageTest, TheColumnMapMapsByNameCleanedNameAndPosition) {
    // A second package over the same form, with a map controller that the fixture's controller
    // knows nothing of. The test must therefore call DestSetChanged itself whenever it changes the
    // destination.
    TFieldMapUIPackage mapPackage;
    mapPackage.BindControls(Page);
    TTableFieldMapController map;
    map.SetSourceOptions(&Source);
    map.SetDestOptions(Dest.get());
    map.SetUIPackage(&mapPackage);
    TTableFieldMapView& view = map.TableView();
    // Joins the target of each row with commas; an unmapped row adds an empty piece, so ",NAME"
    // means two rows of which the first has no target.
    const auto targets = [&] {
        std::string text;
        for (int r = 0; r < view.GetRowCount(); ++r) text += (r ? "," : "") + view.GetTargetField(r);
        return text;
    };
    // In the second case X matches no column, but source and table have two columns each, so X
    // takes the first one, ID. In the third the counts are 2 and 3, so position is no guide and X
    // stays unmapped while NAME is still found by name.
    const struct {
        const char* header;
        const char* table;
        const char* targets;
    } cases[] = {
        {"Order.Id, name ,code", "ORDERS", "ORDER_ID,NAME,CODE"},  // cleaned, trimmed, case ignored
        {"X,NAME", "PEOPLE", "ID,NAME"},                            // equal counts: by position
        {"X,NAME", "ORDERS", ",NAME"},                              // else unmapped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        UseCsv("s.csv", std::string(c.header) + "\r\n1,2,3\r\n");
        // Setting the name alone changes only the option. Refresh then brings the options up to
        // date with that table, and DestSetChanged has the map work out its rows again, in that
        // order.
        Dest->TableOptions->Table = c.table;
        Dest->Refresh();
        map.DestSetChanged();
        EXPECT_EQ(targets(), c.targets);
    }
    // A source with fewer columns than the grid has rows maps nothing.
    view.SetRowCount(3);
    // Clears the targets left by the last case, which could otherwise pass for the work of
    // AutoMap.
    for (int r = 0; r < 3; ++r) view.ClearRowTarget(r);
    map.AutoMap();
    EXPECT_EQ(targets(), ",,");
    // The update key must be a target of an included row.
    Dest->TableOptions->UpdateKey = "ID";
    // No row has a target now, so the key ID cannot be among them and the check names it.
    EXPECT_FALSE(map.Validate());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please check Update Key: ID"});
    UseCsv("s.csv", "ID,NAME\r\n1,2\r\n");
    Dest->TableOptions->Table = "PEOPLE";
    Dest->Refresh();
    // The key is still ID. With the new header it is mapped by name, so the same check now passes.
    map.DestSetChanged();
    EXPECT_TRUE(map.Validate());
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The insert makes rows 1 to 120, more than two portions of fifty, so that both the first portion
// and a further fetch can be seen to stop short of the whole.
TEST_F(TablePageTest, ViewDataShowsTheTableFiftyRowsAtATime) {
    Target.Execute(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120) "
        "insert into PEOPLE select i, 'name ' || i from n;");
    Dest->TableOptions->Table = "PEOPLE";
    // Without the SQL window the form shows the rows.
    bool shown = false;
    // Queued first, since ViewResult waits for the modal form. A failed ASSERT leaves only these
    // steps and not the test; shown is set near their end to prove that they got that far.
    Later([&] {
        auto* form = dynamic_cast<TViewDataForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "View Data");
        EXPECT_EQ(form->ui->txtCount->text(), "120 Records");
        EXPECT_EQ(form->Model->rowCount(), 50);
        // This is what a view calls when it is scrolled to its end; the empty index stands for the
        // model's root. The count already said 120 with 50 rows loaded, so it does not come from
        // the rows fetched so far.
        form->Model->fetchMore({});
        EXPECT_EQ(form->Model->rowCount(), 100);
        // Rows count from 0, so row 99 is the hundredth and the last of the second portion.
        EXPECT_EQ(form->Model->data(form->Model->index(99, 1), Qt::DisplayRole).toString(), "name 100");
        shown = true;
        form->ui->btnClose->click();
    });
    Controller.ViewResult(nullptr);
    EXPECT_TRUE(shown);
    // The SQL window takes it once it is there.
    std::string sql;
    // With this static hook set, the SQL goes to it and no form has to be closed. It captures a
    // local string, so it is reset right after the call.
    TTableDestController::ShowTableInSqlWindow = [&](TDBObjectFactory&, const std::string& text) { sql = text; };
    Controller.ViewResult(nullptr);
    TTableDestController::ShowTableInSqlWindow = nullptr;
    EXPECT_NE(sql.find("PEOPLE"), std::string::npos);
    // The form as it looks.
    auto* form = BuildForm<TViewDataForm>();
    form->SetLogon(&Target.Object);
    form->OpenQuery("select * from PEOPLE");
    form->show();
}

// --- The rows of a table, shown from the page

// A page that has the optional controls (the table list and the two show buttons): the list
// names the schema's tables and its button shows one's rows in "View Data"; the buttons open
// the chosen table's rows, or their count, in a query window of the main window.
TEST_F(TablePageTest, TheShowControlsOpenATablesRowsAndCount) {
    Target.Execute("insert into PEOPLE values (1, 'ann'); insert into PEOPLE values (2, 'bob');");
    // Built anew from the same form so that the extra controls can be added, with their object
    // names set, before BindControls looks at the page. The page is their parent and deletes them.
    auto* page = BuildForm<TSetTableDlg>();
    auto* grid = new TColumnGrid(page);
    grid->setObjectName(QStringLiteral("grdTableList"));
    auto* data = new QToolButton(page);
    data->setObjectName(QStringLiteral("btnShowTableData"));
    auto* count = new QToolButton(page);
    count->setObjectName(QStringLiteral("btnShowTableCount"));
    TTableDestOptions dest;
    TTableDestUIPackage package;
    package.BindControls(page);
    // Declared after the options and the package, so it is destroyed before both.
    TTableDestController controller;
    controller.SetModel(&dest);
    controller.SetSourceOptions(&Source);
    controller.SetUIPackage(&package);

    std::vector<std::string> opened;
    // Only the second hook is given, and it collects the SQL in a local list; both are emptied
    // after the clicks, before that list goes away.
    SetOpenQueryHooks(nullptr, [&](const std::string& sql) { opened.push_back(sql); });
    data->click();  // no table chosen yet: nothing
    TDestTableView& view = controller.TableController->TableView();
    view.SetTable("PEOPLE");
    data->click();
    count->click();
    SetOpenQueryHooks(nullptr, nullptr);
    const TDBDictionary& dictionary = Target.Object.GetDictionary();
    // The expected texts come from the dictionary itself, so the test does not fix how names are
    // quoted. Two entries in all also prove that the first click, with no table chosen, opened
    // nothing.
    EXPECT_EQ(opened, (std::vector<std::string>{dictionary.GetSelectAllSql(view.Schema, "PEOPLE"),
                                                dictionary.GetCountSql(view.Schema, "PEOPLE")}));

    // The list shows ORDERS and PEOPLE. The position that holds PEOPLE, 0 and 1, is the one passed
    // to buttonClicked below.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->cellText(0, 1), "PEOPLE");
    bool shown = false;
    Later([&] {
        auto* form = dynamic_cast<TViewDataForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->ui->txtCount->text(), "2 Records");
        EXPECT_EQ(form->Model->data(form->Model->index(1, 1), Qt::DisplayRole).toString(), "bob");
        shown = true;
        form->ui->btnClose->click();
    });
    // Sends the signal of the cell's button directly. The call comes back once the queued steps
    // have closed the form, so shown can be checked at once.
    emit grid->buttonClicked(0, 1);
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace qm::test
