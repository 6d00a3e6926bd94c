#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include "LoadPageKit.h"
#include "formats/ui/UViewDataForm.h"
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

}  // namespace
}  // namespace qm::test
