/*
 * Drives the table-creation dialog and its execute form over a model, with a SQLite database file
 * in a temporary folder. A test fills the model, builds the dialog from it, works the widgets or
 * handlers, and then looks at the recorded messages, the model and the database. Opening a modal
 * form blocks the caller until the form closes, so the steps inside it are queued with Later
 * before the call that opens it. Those steps must also close the form, or the test would not go
 * on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include "database/UCreateTableCommand.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UTableCreator.h"
#include "database/ui/UCreateTableDlg.h"
#include "database/ui/UDatabaseUIInit.h"
#include "database/ui/UTableCreateExecuteForm.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UCodeEdit.h"
#include "platform/ui/UColumnGrid.h"
#include "tests/foundation/TempDir.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UCreateTableDlg.h"
#include "ui_UTableCreateExecuteForm.h"

using namespace qm;
using namespace qm::test;

namespace {

class CreateTableDlgTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        RegisterDatabaseClasses();
        InstallDatabaseDialogs();
        db = std::make_unique<TDBObjectFactory>("Sqlite");
        // Names the file without connecting; TableExists connects if the test has not done so by
        // then.
        db->GetConnection().Database = dir.Path("create.db");
        creator = TDBObjectFactory::CreateTableCreator("Sqlite");
        // The creator works through the executor of db, so the tables it makes land in the file
        // that TableExists looks in.
        creator->SetSqlExecutor(&db->GetSqlExecutor());
        model.SetTableCreator(creator.get());
    }
    void TearDown() override {
        TUiTest::TearDown();
        db->GetLogon().Disconnect();
    }
    // The dialog over the model with these name=type fields.
    TCreateTableDlg* Dialog(const TStringList& fields, const std::string& table = "T") {
        // The order counts: LoadFields works from the source fields set just before, and
        // LoadFromModel then fills the widgets from the loaded model.
        model.SetTableName(table);
        model.SetSourceFields(fields);
        model.LoadFields();
        TCreateTableDlg* dialog = BuildForm<TCreateTableDlg>(model);
        dialog->LoadFromModel();
        return dialog;
    }
    bool TableExists(const std::string& name) {
        if (!db->GetLogon().IsConnected()) db->GetConnection().Connect();
        return db->GetDictionary().GetTables("").Contains(name);
    }

    // Members are destroyed from the last to the first: the model goes before the creator it
    // points to, the creator before the db whose executor it uses, and the folder last, after the
    // database file in it is closed.
    TTempDir dir;
    std::unique_ptr<TDBObjectFactory> db;
    std::unique_ptr<TTableCreator> creator;
    TCreateTableDlgModel model;
};

}  // namespace

TEST_F(CreateTableDlgTest, RefusesBadColumnsAndSelectsTheRow) {
    TCreateTableDlg* dialog = Dialog({"x=integer", "a=integer", "b=text", "c=text", "d=text"});
    TColumnGrid* grid = dialog->ui->grdColumns;
    // The names become id, x, b, c, x. Row 0 has to lose its "x", or it would be the first of the
    // pair. The clash is at indexes 1 and 4, which the message counts from one as rows 2 and 5,
    // and the later of the two is selected.
    grid->setCellText(TCreateTableDlg::colName, 4, "x");
    grid->setCellText(TCreateTableDlg::colName, 0, "id");
    grid->setCellText(TCreateTableDlg::colName, 1, "x");
    EXPECT_FALSE(dialog->Validate());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Duplicate column name \"x\" at row 2 and row 5"});
    EXPECT_EQ(grid->selectedRow(), 4);
    EXPECT_EQ(dialog->ui->pcTable->currentWidget(), dialog->ui->tsColumns);

    // The duplicate column is still there, yet the one message is about the name: the table name
    // is checked first and the check stops at the first problem.
    dialog->ui->edtTableName->clear();
    Dialogs->Clear();
    EXPECT_FALSE(dialog->Validate());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please input Table Name"});
}

TEST_F(CreateTableDlgTest, AClobCanNotBeAKey) {
    // Clob is an Oracle type, so the model gets an Oracle creator before the fields are loaded.
    // The test goes no further than Validate and needs no server.
    const std::unique_ptr<TTableCreator> oracle = TDBObjectFactory::CreateTableCreator("Oracle");
    model.SetTableCreator(oracle.get());
    TCreateTableDlg* dialog = Dialog({"id=number", "doc=clob"});
    dialog->ui->grdColumns->setChecked(TCreateTableDlg::colPK, 1, true);
    EXPECT_FALSE(dialog->Validate());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"can not set primary key to data type clob"});
}

TEST_F(CreateTableDlgTest, GridButtonsAndNotNull) {
    TCreateTableDlg* dialog = Dialog({"id=integer"});
    TColumnGrid* grid = dialog->ui->grdColumns;
    for (int col : {TCreateTableDlg::colNotNull, TCreateTableDlg::colPK, TCreateTableDlg::colAutoInc})
        grid->setChecked(col, 0, true);
    grid->setChecked(TCreateTableDlg::colNotNull, 0, false);
    // The check box was changed from code, so the handler that follows a user's edit is called by
    // hand. Allowing nulls must take away the primary key and the auto-increment, which were both
    // set above.
    dialog->GridAfterEdit(TCreateTableDlg::colNotNull, 0);
    EXPECT_FALSE(grid->isChecked(TCreateTableDlg::colPK, 0));
    EXPECT_FALSE(grid->isChecked(TCreateTableDlg::colAutoInc, 0));

    // A new row goes after the selected one.
    grid->setSelectedRow(0);
    // False means the column grid; true, as in a later DeleteRow, means the index grid.
    dialog->InsertRow(false);
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->cellText(TCreateTableDlg::colName, 0), "id");
    EXPECT_EQ(grid->selectedRow(), 1);
    // The selection and the current index are both cleared, so that no row counts as the chosen
    // one.
    grid->clearSelection();
    grid->setCurrentIndex({});
    dialog->DeleteRow(false);
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please select the COLUMN you want to delete."});
    dialog->DeleteRow(true);  // an empty index grid: nothing
    // Still the one message from the column grid: deleting in an empty index grid stays silent.
    EXPECT_EQ(Dialogs->Texts().size(), 1u);
    grid->setSelectedRow(1);
    dialog->DeleteRow(false);
    EXPECT_EQ(grid->rowCount(), 1);
}

TEST_F(CreateTableDlgTest, ViewSqlShowsTheCreatorsSql) {
    TCreateTableDlg* dialog = Dialog({"id=integer", "name=varchar(20)"}, "people");
    dialog->ShowSql();
    // The caption names the view now on show, not the one a click would lead to.
    EXPECT_EQ(dialog->ui->btnChangeView->text(), "View SQL");
    // The dialog itself is not shown here, so isVisible would be false for every child;
    // isVisibleTo tells whether the panel would show together with the dialog.
    EXPECT_FALSE(dialog->ui->pnlDesign->isVisibleTo(dialog));
    const std::string shown = FromQ(dialog->ui->synSql->text());
    EXPECT_EQ(shown, model.BuildSqlText());
    EXPECT_NE(shown.find("create table [people]"), std::string::npos) << shown;
    dialog->ShowForm();
    EXPECT_EQ(dialog->ui->btnChangeView->text(), "View Form");
    EXPECT_TRUE(dialog->ui->pnlDesign->isVisibleTo(dialog));
}

TEST_F(CreateTableDlgTest, ExecuteCreatesTheTable) {
    TCreateTableDlg* dialog = Dialog({"id=integer", "name=varchar(20)"}, "T");
    Later([&] {
        auto* form = qobject_cast<TTableCreateExecuteForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Snapshot(form);
        form->ui->BitBtn1->click();
        // If the statement failed, the form is still open and would block OKBtnClick below, so it
        // is closed here and the checks after it fail instead.
        if (form->isVisible()) form->reject();
    });
    dialog->OKBtnClick();
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Table T created."});
    EXPECT_TRUE(model.Created);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(TableExists("T"));
}

// The database's refusal ("table ... already exists", a syntax error) is the user's to mend: it is
// said in a plain error box, not as a fault of the program, and the form stays for the SQL to be edited.
TEST_F(CreateTableDlgTest, AFailingStatementIsSaidPlainlyAndKeepsTheExecuteFormOpen) {
    TCreateTableDlg* dialog = Dialog({"id=integer"}, "T");
    // Starts as false, so the test also fails if the queued steps do not run.
    bool stayedOpen = false;
    std::string error;
    Later([&] {
        auto* form = qobject_cast<TTableCreateExecuteForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->ui->edtSql->setText("CREATE TABLE (");
        // The handler is called directly, so an exception that escapes it would be caught as text.
        // "(no exception)" shows that the database error was dealt with inside.
        error = RaisedText([&] { form->BitBtn1Click(); });
        // Has to be read before the next click, which closes the form.
        stayedOpen = form->isVisible();
        form->ui->BitBtn2->click();
    });
    dialog->OKBtnClick();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(error, "(no exception)");
    ASSERT_EQ(Dialogs->Calls().size(), 1u);  // canceled afterwards: nothing more to say
    EXPECT_EQ(Dialogs->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_NE(Dialogs->Calls()[0].Text.find("syntax error"), std::string::npos) << Dialogs->Calls()[0].Text;
    EXPECT_FALSE(model.Created);
    EXPECT_FALSE(TableExists("T"));
}

TEST_F(CreateTableDlgTest, ViewOnlyOkCreatesNothing) {
    TTableInfo info("", "T");
    info.ColumnNames.Add("id");
    info.ColumnTypes.SetValue("id", "integer");
    // This entry is what the checked key box in the dialog comes from.
    info.PrimaryKey.SetValue("id", "-1");
    TCreateTableCommand command;
    command.SetTableCreator(creator.get());
    // Has to be set before the command runs, as the dialog is opened inside that call.
    command.GetDialog().ViewOnly = true;
    Later([&] {
        auto* dialog = qobject_cast<TCreateTableDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->ui->btnInsertColumn->isVisible());
        EXPECT_TRUE(dialog->ui->grdColumns->isChecked(TCreateTableDlg::colPK, 0));
        // The structure, shown read-only.
        EXPECT_EQ(dialog->windowTitle().toStdString(), "View Table Struct");
        EXPECT_TRUE(dialog->ui->edtTableName->isReadOnly());
        // Both flags must be off in both grids: a cell that cannot be edited could still have a
        // check box to toggle.
        for (auto* grid : {dialog->ui->grdColumns, dialog->ui->grdIndexes})
            for (int c = 0; c < grid->columnCount(); ++c)
                EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, c)) &
                             (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
                    << c;
        dialog->ui->OKBtn->click();
        if (dialog->isVisible()) dialog->reject();
    });
    // False although the dialog was closed with OK, because no table was created.
    EXPECT_FALSE(command.ExecuteForTableInfo(info));
    EXPECT_FALSE(TableExists("T"));
}
