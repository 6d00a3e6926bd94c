// The source pages of the unloads: one table, a query, the tables of a schema.
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "UnloadPageKit.h"
#include "database/UDBDictionary.h"
#include "formats/ui/UTableSourceController.h"
#include "session/ui/UOpenTableDlg.h"
#include "formats/UQuerySourceOptions.h"
#include "platform/ui/UCodeEdit.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"
#include "ui_UOpenTableDlg.h"

namespace qm::test {
namespace {

using UnloadSourcePagesTest = UnloadPageTest;

// The row and column of a control in its page's grid layout.
std::pair<int, int> GridCell(QWidget* control) {
    // The search starts at the control's parent and takes the first grid layout found beneath it.
    // A control that has no such grid, or is not in it, gives {-1, -1}, so a comparison with a
    // real cell then fails instead of crashing.
    auto* grid = control->parentWidget()->findChild<QGridLayout*>();
    int row = -1, column = -1, rows = 0, columns = 0;
    if (grid && grid->indexOf(control) >= 0) grid->getItemPosition(grid->indexOf(control), &row, &column, &rows, &columns);
    return {row, column};
}

// The checks are handed to Later before Execute, because they act on the pages that Execute shows.
// They end by closing the visible page, which lets the wizard finish.
TEST_F(UnloadSourcePagesTest, TablePageListsTablesThenViewsAndShowsTenRows) {
    Build("TableToSelectFile", "Csv");
    Later([&] {
        TWizardDlg* page = SourcePage();
        Snapshot(page, "sqlite");
        // SQLite has no schemas: the check box takes the schema box's place.
        EXPECT_FALSE(Shown(Control(page, "lblSourceSchema")));
        EXPECT_FALSE(Shown(Control(page, "cbbSourceSchema")));
        // Cell (0, 1) is the top row, second column.
        EXPECT_EQ(GridCell(Control(page, "chkShowViews")), std::make_pair(0, 1));
        EXPECT_EQ(Items(page, "cbbSourceTable"), (QStringList{"DEPT", "EMP"}));
        Click(page, "btnNext");
        // No table has been chosen yet, so Next answers with this one message. The steps below go
        // on working on the same page.
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"choice or input table name"});
        Control<QCheckBox>(page, "chkShowViews")->click();
        EXPECT_EQ(Items(page, "cbbSourceTable"), (QStringList{"DEPT", "EMP", "V_EMP"}));
        Choose(page, "cbbSourceTable", "EMP");
        auto* grid = Control<TStringGrid>(page, "grdData");
        // The grid is addressed as cell(column, row) and row 0 is the header, so cell(2, 10) is
        // the tenth data row. Column 2 holds NAME, the second field of the table, because column 0
        // comes before the fields.
        EXPECT_EQ(grid->rowCount(), 11);  // the header row and ten rows of 25
        EXPECT_EQ(grid->cell(2, 10), "name 10");
        Click(page, "btnNext");
        EXPECT_TRUE(Wizard->DestPage->isVisible());
        // The destination file is named after the table.
        EXPECT_EQ(Control<TFileNameEdit>(Wizard->DestPage, "edtDataFile")->fileName().section('/', -1), "emp.csv");
        Wizard->DestPage->close();
    });
    Wizard->Execute();
}

// V_EMP does exist in the database, but as a view. With ShowViews=0 the box lists only DEPT and
// EMP, so the saved name cannot be selected and is reported as missing. Only the first message is
// compared; later ones may follow it.
TEST_F(UnloadSourcePagesTest, ASavedTableThatIsGoneIsNamed) {
    const std::string file = Db.Dir.Write(
        "gone.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\n"
                    "SourceTable=V_EMP\r\nShowViews=0\r\nDestFile=" + Db.Dir.Path("gone.csv") + "\r\n");
    Build("TableToSelectFile", "Csv");
    // A loaded session is closed from the summary page, not from the source page. Without this
    // step nothing in the test would end the wizard.
    Later([&] { Wizard->SummaryPage->close(); });
    Wizard->LoadSessionFile(file);
    const std::vector<std::string> texts = Dialogs->Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Source DB Table: \"V_EMP\" not exists.");
}

// The test has two halves that share one file: the first types a query and saves the session, the
// second loads that file into a newly built wizard and compares.
TEST_F(UnloadSourcePagesTest, QueryPageKeepsLinesAndShowsData) {
    const std::string file = Db.Dir.Path("q.ulq");
    Build("QueryToSelectFile", "Csv");
    Later([&] {
        TWizardDlg* page = SourcePage();
        Click(page, "btnNext");
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please input query."});
        Control<TCodeEdit>(page, "edtSql")->setText("select ID, NAME\nfrom EMP\nwhere ID <= 3");
        Click(page, "btnGetFields");
        auto* grid = Control<TStringGrid>(page, "grdData");
        // Four rows are the header and the three rows with ID 1 to 3, so the where clause on the
        // third line of the text took effect.
        EXPECT_EQ(grid->rowCount(), 4);
        EXPECT_EQ(grid->cell(2, 3), "name 3");
        Click(page, "btnNext");
        ASSERT_TRUE(Wizard->DestPage->isVisible());
        // A query is named "Data" until the user names its file.
        EXPECT_EQ(Control<TFileNameEdit>(Wizard->DestPage, "edtDataFile")->fileName().section('/', -1), "data.csv");
        // SaveAll brings the pages' values into the session, and SaveToFile then writes that
        // session. In the other order the file would lack what was just typed.
        Wizard->ViewConfiguration->SaveAll();
        Wizard->Session->SaveToFile(file);
        Wizard->DestPage->close();
    });
    Wizard->Execute();
    // A session value takes up one line of the file, so each line break in the query is written as
    // {<br>}. The closing \r\n in the expected text shows that nothing follows the last line of
    // the query.
    EXPECT_NE(TTempDir::Read(file).find("Sql=select ID, NAME{<br>}from EMP{<br>}where ID <= 3\r\n"), std::string::npos)
        << TTempDir::Read(file);

    Build("QueryToSelectFile", "Csv");
    Later([&] {
        // The query was typed with \n but comes back with \r\n.
        EXPECT_EQ(Control<TCodeEdit>(SourcePage(), "edtSql")->text(), "select ID, NAME\r\nfrom EMP\r\nwhere ID <= 3");
        Wizard->ViewConfiguration->SaveAll();
        // Storing the untouched pages again must not count as a change. A line break that came
        // back in another form would show up here as a modified session.
        EXPECT_FALSE(Wizard->Session->IsModified());
        Wizard->SummaryPage->close();
    });
    Wizard->LoadSessionFile(file);
}

// The first half works on a new wizard, where every table starts ticked. The second loads a saved
// selection, which replaces that default.
TEST_F(UnloadSourcePagesTest, SchemaPageChecksTablesAndKeepsTheSavedChoice) {
    Build("TableSetToSelectFileSet", "CsvSet");
    // The cast is not checked at run time, so the kinds given to Build must produce a wizard of
    // this class or of one derived from it.
    auto& set = static_cast<TNTo1Wizard&>(*Wizard);
    Later([&] {
        TWizardDlg* page = set.SourceSetPage;
        auto* grid = Control<TColumnGrid>(page, "grdTableList");
        // This grid counts data rows only: DEPT is row 0 and EMP is row 1. Its calls take the
        // column first, so isChecked(0, 1) is the tick box of EMP.
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_TRUE(grid->isChecked(0, 0) && grid->isChecked(0, 1));
        Click(page, "btnSelectNone");
        Click(page, "btnNext");
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please select items."});
        // A Show Views change lists and checks everything again.
        Control<QCheckBox>(page, "chkShowViews")->click();
        // The grid pointer stays in use across the new listing: the rows change, the control does
        // not. All boxes were cleared just before, so the ticks found below come from the listing
        // itself.
        ASSERT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(grid->cellText(1, 2), "V_EMP");
        for (int r = 0; r < 3; ++r) EXPECT_TRUE(grid->isChecked(0, r)) << r;
        Click(page, "btnSelectNone");
        Click(page, "btnSelectAll");
        EXPECT_TRUE(grid->isChecked(0, 0));
        page->close();
    });
    Wizard->Execute();

    // SelectedItems names one table that exists and one that does not. EMP comes up ticked, DEPT
    // unticked, and GONE adds no row, which leaves the count at 2.
    const std::string file = Db.Dir.Write(
        "two.ula", "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\nDestType=CsvSet\r\n"
                   "SelectedItems=EMP,GONE\r\nDestFolder=" + Db.Dir.Path("out") + "\r\n");
    Build("TableSetToSelectFileSet", "CsvSet");
    Later([&] {
        auto* grid = Control<TColumnGrid>(static_cast<TNTo1Wizard&>(*Wizard).SourceSetPage, "grdTableList");
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->cellText(1, 0), "DEPT");
        EXPECT_FALSE(grid->isChecked(0, 0));
        EXPECT_TRUE(grid->isChecked(0, 1));
        Wizard->SummaryPage->close();
    });
    Wizard->LoadSessionFile(file);
}

// A database with schemas, without a connection.
class TSchemasDictionary : public TDBDictionary {
public:
    std::string GetConnectionText() const override { return "test"; }
    TStringList GetSchemas() override {
        TStringList schemas;
        schemas.Add("HR");
        schemas.Add("SCOTT");
        return schemas;
    }
    // The current schema is the second one listed, so a box that simply took its first entry would
    // show HR and fail the test.
    std::string GetCurrentSchema() override { return "SCOTT"; }
    // The table is named after the schema asked for, so the table box itself reveals which schema
    // its list came from: HR gives HR_T.
    TStringList GetTables(const std::string& schema) override {
        TStringList tables;
        tables.Add(schema + "_T");
        return tables;
    }
    TStringList GetViews(const std::string&) override { return {}; }
};

TEST_F(UnloadSourcePagesTest, SchemaBoxNamesAMissingSchemaAndAsksForOne) {
    auto* page = BuildForm<TOpenTableDlg>();
    TSchemasDictionary dictionary;
    TTableSourceUIPackage package;
    package.BindControls(page);
    TSourceSchemaView schemas(*package.SchemaPackage, dictionary);
    TSourceTableView tables(*package.TablePackage, dictionary);
    EXPECT_FALSE(page->ui->cbbSourceSchema->isHidden());
    EXPECT_EQ(schemas.GetSchema(), "SCOTT");
    EXPECT_EQ(Items(page, "cbbSourceTable"), QStringList{"SCOTT_T"});
    // The table view is told of the schema directly here, without going through the schema box,
    // which is why that box still answers SCOTT further down.
    tables.SetSchema("HR");
    EXPECT_EQ(Items(page, "cbbSourceTable"), QStringList{"HR_T"});
    // S is the beginning of SCOTT but not a schema of its own. It has to be reported as missing,
    // not completed to the longer name, and the box keeps the schema it had.
    schemas.SelectSchema("S");
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Source DB Schema: \"S\" not exists."});
    EXPECT_EQ(schemas.GetSchema(), "SCOTT");
    // Index -1 leaves the box with no choice. The earlier message is cleared first so that the
    // comparison below sees only what Validate says.
    page->ui->cbbSourceSchema->setCurrentIndex(-1);
    Dialogs->Clear();
    EXPECT_FALSE(schemas.Validate());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"choice or input schema name"});
}

// Inside a set the table is the set's item.
TEST_F(UnloadSourcePagesTest, SetItemPageCannotChangeTheTable) {
    auto* page = BuildForm<TOpenTableDlg>();
    TTableSourceUIPackage package;
    package.SetType = "SetTypeNTo1";
    package.BindControls(page);
    // SetType was filled in before BindControls, and the boxes are already locked after binding
    // alone: no view and no dictionary take part in this test.
    EXPECT_FALSE(page->ui->cbbSourceSchema->isEnabled());
    EXPECT_FALSE(page->ui->cbbSourceTable->isEnabled());
    EXPECT_TRUE(page->ui->chkShowViews->isHidden());
}

}  // namespace
}  // namespace qm::test
