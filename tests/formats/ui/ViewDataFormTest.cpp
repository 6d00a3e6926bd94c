#include <QLabel>
#include <QMainWindow>
#include <QTableView>
#include <QToolButton>

#include "LoadPageKit.h"
#include "formats/ui/UViewDataForm.h"
#include "services/dac/UDacProvider.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/sqlite/USqliteProvider.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UViewDataForm.h"

namespace qm::test {
namespace {

class ViewDataFormTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        Target.Execute(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120) "
            "insert into PEOPLE select i, 'name ' || i from n;");
        Form = BuildForm<TViewDataForm>();
        Form->SetLogon(&Target.Object);
        Form->OpenQuery("select * from PEOPLE order by ID");
        Form->show();
    }
    // The ID shown in the current row.
    std::string CurrentId() {
        const int row = Form->CurrentRow();
        return row < 0
                   ? ""
                   : Form->Model->data(Form->Model->index(row, 0), Qt::DisplayRole).toString().toStdString();
    }
    void Click(QToolButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        button->click();
    }

    TSqliteTarget Target{"create table PEOPLE (ID integer, NAME varchar(20));"};
    TViewDataForm* Form = nullptr;
};

TEST_F(ViewDataFormTest, TheNavigatorMovesTheCurrentRowAndReadsRowsOnlyWhenItMustGoOn) {
    Ui::ViewDataForm& ui = *Form->ui;
    // The navigator stands at the top left, the count beside it, the grid right below.
    EXPECT_LT(ui.DBNavigator1->geometry().left(), ui.txtCount->geometry().left());
    EXPECT_LE(ui.grdData->geometry().top() - ui.DBNavigator1->geometry().bottom(), 12);

    EXPECT_EQ(CurrentId(), "1");
    EXPECT_FALSE(ui.nbFirst->isEnabled());
    EXPECT_FALSE(ui.nbPrior->isEnabled());
    Click(ui.nbNext);
    Click(ui.nbNext);
    EXPECT_EQ(CurrentId(), "3");
    Click(ui.nbPrior);
    EXPECT_EQ(CurrentId(), "2");
    Click(ui.nbFirst);
    EXPECT_EQ(CurrentId(), "1");

    // Next from the last row read reads on, 50 rows at a time, never all.
    EXPECT_EQ(Form->Model->rowCount(), 50);
    Form->Model->fetchMore({});
    ASSERT_EQ(Form->Model->rowCount(), 100);
    // (The grid itself reads on when it scrolls to its end.)
    Form->ui->grdData->setCurrentIndex(Form->Model->index(99, 0));
    const int read = Form->Model->rowCount();
    Click(ui.nbNext);
    EXPECT_EQ(CurrentId(), "101");
    EXPECT_EQ(Form->Model->rowCount(), read == 100 ? 120 : read);
    Click(ui.nbPrior);
    EXPECT_EQ(CurrentId(), "100");

    Click(ui.nbLast);
    EXPECT_EQ(CurrentId(), "120");
    EXPECT_EQ(Form->Model->rowCount(), 120);
    EXPECT_FALSE(ui.nbNext->isEnabled());
    EXPECT_FALSE(ui.nbLast->isEnabled());
    EXPECT_TRUE(ui.nbFirst->isEnabled());

    // Refresh reads the table again and keeps the place.
    Target.Execute("update PEOPLE set NAME = 'changed' where ID = 120;");
    Form->ui->grdData->setCurrentIndex(Form->Model->index(119, 1));
    Click(ui.nbRefresh);
    EXPECT_EQ(CurrentId(), "120");
    EXPECT_EQ(Form->Model->data(Form->Model->index(119, 1), Qt::DisplayRole).toString(), "changed");
    Click(ui.nbFirst);
    EXPECT_EQ(CurrentId(), "1");

    // An empty result leaves only Refresh.
    Form->OpenQuery("select * from PEOPLE where ID < 0");
    for (QToolButton* button : {ui.nbFirst, ui.nbPrior, ui.nbNext, ui.nbLast})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    Click(ui.nbRefresh);
    EXPECT_EQ(Form->CurrentRow(), -1);

    // Drawn as a user finds it: the first rows, the count, the first row current.
    Form->OpenQuery("select * from PEOPLE order by ID");
    Form->ShowRecordCount();
    EXPECT_EQ(ui.txtCount->text(), "120 Records");
    ProcessEvents();
}

// --- How the form shows its rows, and where

// The SQLite backend with its text columns reported as fixed-width text, as an Oracle CHAR
// column is, for as long as it lives.
class TFixedCharSqlite {
public:
    TFixedCharSqlite() { RegisterDacProvider("SQLite", &Create); }
    ~TFixedCharSqlite() { RegisterSqliteProvider(); }

private:
    class TStatement : public TDacStatement {
    public:
        explicit TStatement(std::unique_ptr<TDacStatement> inner) : inner_(std::move(inner)) {}
        void Execute(const TDacParamSource& params, std::size_t rows) override {
            inner_->Execute(params, rows);
            columns_ = inner_->Columns();
            for (TFieldDef& column : columns_)
                if (column.DataType == ftString) column.DataType = ftFixedChar;
        }
        bool HasResultSet() const override { return inner_->HasResultSet(); }
        const std::vector<TFieldDef>& Columns() const override { return columns_; }
        bool Fetch(std::vector<TValue>& row) override { return inner_->Fetch(row); }
        std::int64_t RowsAffected() const override { return inner_->RowsAffected(); }
        void SetFetchRows(int rows) override { inner_->SetFetchRows(rows); }
        void CloseCursor() override { inner_->CloseCursor(); }

    private:
        std::unique_ptr<TDacStatement> inner_;
        std::vector<TFieldDef> columns_;
    };
    class TSession : public TDacSession {
    public:
        explicit TSession(std::unique_ptr<TDacSession> inner) : inner_(std::move(inner)) {}
        std::unique_ptr<TDacStatement> Prepare(const std::string& sql,
                                               const std::vector<std::string>& names) override {
            return std::make_unique<TStatement>(inner_->Prepare(sql, names));
        }
        void StartTransaction() override { inner_->StartTransaction(); }
        void Commit() override { inner_->Commit(); }
        void Rollback() override { inner_->Rollback(); }
        bool InTransaction() const override { return inner_->InTransaction(); }
        std::string ServerVersion() override { return inner_->ServerVersion(); }
        TDacRows MetaData(const std::string& kind, const TStringList& restrictions) override {
            return inner_->MetaData(kind, restrictions);
        }

    private:
        std::unique_ptr<TDacSession> inner_;
    };
    static std::unique_ptr<TDacSession> Create(const TDacConnectParams& params) {
        return std::make_unique<TSession>(CreateSqliteSession(params));
    }
};

// Fixed-width text shows as the table holds it, trailing blanks and all, as in the SQL window.
TEST_F(ViewDataFormTest, FixedWidthTextKeepsItsBlanks) {
    Target.Execute("update PEOPLE set NAME = 'ann   ' where ID = 1;");
    const TFixedCharSqlite fixed;
    TDBObjectFactory db("Sqlite");
    TStringList logon;
    logon.Add("dbtype=Sqlite");
    logon.Add("database=" + Target.Dir.Path("target.db"));
    ASSERT_TRUE(db.GetLogon().LoginByCmd(logon));
    TViewDataForm form;
    form.SetLogon(&db);
    form.OpenQuery("select NAME from PEOPLE where ID = 1");
    ASSERT_EQ(form.Query->Fields(0).DataType, ftFixedChar);
    EXPECT_EQ(form.Model->data(form.Model->index(0, 0), Qt::DisplayRole).toString(), "ann   ");
    form.Query->Close();
    db.GetLogon().Disconnect();
}

// The form opens over the middle of the main window, wherever that stands.
TEST_F(ViewDataFormTest, TheFormOpensCentredOnTheMainWindow) {
    QMainWindow main;
    main.setGeometry(40, 60, 1000, 700);
    main.show();
    Form->hide();
    QPoint formCentre;
    Later([&] {
        formCentre = Form->frameGeometry().center();
        Form->ui->btnClose->click();
    });
    Form->ShowQuery("select * from PEOPLE");
    EXPECT_LE((formCentre - main.frameGeometry().center()).manhattanLength(), 2)
        << formCentre.x() << "," << formCentre.y();
}

}  // namespace
}  // namespace qm::test
