/*
 * Drives the form's input widgets both from code and through simulated keys and clicks, then
 * compares their state and the signals they sent. Signal spies count the reports, so the order of
 * steps inside a test matters: an expected count is the running total up to that point. Tests that
 * browse put the answer into the Dialogs recorder first, then trigger the browse, then read the
 * recorded calls. The grid cases address cells as column first, row second.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"
#include "platform/ui/UStepImage.h"
#include "platform/ui/UStringGrid.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {
namespace {

class WidgetsTest : public TUiTest {};

TEST_F(WidgetsTest, FileFiltersBecomeQtFilters) {
    // Each pair is a filter and its Qt form. Descriptions and masks alternate between bars,
    // entries are joined with ";;", and the semicolons between masks become spaces, so
    // "*.xls;*.xlsx" ends as "(*.xls *.xlsx)". A description with no mask part after it gives an
    // empty result.
    const std::pair<const char*, const char*> cases[] = {
        {"Text file (*.txt)|*.txt|All files (*.*)|*.*", "Text file (*.txt);;All files (*.*)"},
        {"Load File(*.ldr)|*.ldr", "Load File (*.ldr)"},
        // The description's own brackets name the masks differently from the mask part.
        {"Excel files (*.xls,*.xlsx)|*.xls;*.xlsx", "Excel files (*.xls *.xlsx)"},
        {"Batch files (*.bat)", ""},
        {"", ""},
    };
    for (const auto& [filter, expected] : cases) EXPECT_EQ(ToQtFileFilter(filter), expected) << filter;
}

TEST_F(WidgetsTest, FileNameEditBrowsesThroughTheDialogServiceAndReportsEveryChange) {
    TFileNameEdit edit;
    edit.setFilter("Log files (*.log)|*.log");
    edit.setDefaultExt("log");
    edit.setSaveDialog(true);
    edit.setDirectInput(false);
    QSignalSpy changes(&edit, &TFileNameEdit::changed);

    edit.setFileName("/tmp/a.log");  // by code
    // The answer has to be queued before the click, because the browse takes it while the click is
    // being handled.
    Dialogs->AnswerText("/tmp/b.log");
    edit.browseButton()->click();
    Dialogs->AnswerText(std::nullopt);  // cancelled: nothing changes
    edit.browse();

    EXPECT_EQ(edit.fileName(), "/tmp/b.log");
    // One report for setFileName and one for the accepted dialog; the cancelled browse adds none.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(edit.lineEdit()->isReadOnly());
    ASSERT_EQ(Dialogs->Calls().size(), 2u);
    EXPECT_EQ(Dialogs->Calls()[0].Kind, TRecordingDialogs::TKind::SaveFile);
    // The dialog is offered the name held when it opens, so the first call still shows a.log
    // although the edit has b.log by now.
    EXPECT_EQ(Dialogs->Calls()[0].File.FileName, "/tmp/a.log");
    EXPECT_EQ(Dialogs->Calls()[0].File.Filter, "Log files (*.log)|*.log");
    EXPECT_EQ(Dialogs->Calls()[0].File.DefaultExt, "log");

    TDirectoryEdit folder;
    Dialogs->AnswerText("/data");
    folder.browse();
    EXPECT_EQ(folder.text(), "/data");
    EXPECT_EQ(Dialogs->Calls().back().Kind, TRecordingDialogs::TKind::Directory);
}

TEST_F(WidgetsTest, ATypedNameIsReportedWhenTheTypingEndsOneSetByCodeAtOnce) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new TFileNameEdit(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    window.show();
    window.activateWindow();
    // Qt gives keyboard focus only within the active window, and the report on leaving the field
    // depends on a real focus change.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy changes(edit, &TFileNameEdit::changed);

    edit->lineEdit()->setFocus();
    QTest::keyClicks(edit->lineEdit(), "/tmp/a.csv");
    EXPECT_EQ(changes.count(), 0) << "no report per keystroke";
    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(edit->fileName(), "/tmp/a.csv");

    // Backspace takes the "v" off "/tmp/a.csv", and typing "txt" after the remaining "/tmp/a.cs"
    // makes "/tmp/a.cstxt".
    QTest::keyClick(edit->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(edit->lineEdit(), "txt");
    EXPECT_EQ(changes.count(), 1);
    next->setFocus();  // the focus leaves
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(edit->fileName(), "/tmp/a.cstxt");

    edit->setFileName("/data/b.csv");
    EXPECT_EQ(changes.count(), 3);
    Dialogs->AnswerText("/data/c.csv");
    edit->browse();
    EXPECT_EQ(changes.count(), 4);
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(WidgetsTest, TabShiftTabAndCtrlTabLeaveEveryGrid) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* strings = new TStringGrid(&window);
    auto* columns = new TColumnGrid(&window);
    auto* after = new QLineEdit(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{before, strings, columns, after}) layout->addWidget(w);
    strings->setRowCount(3);
    strings->setColCount(3);
    columns->addColumn(TGridColumnKind::Text, "a", "A");
    columns->setRowCount(3);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (QTableView* grid : std::initializer_list<QTableView*>{strings, columns}) {
        grid->setFocus();
        // From the first of three columns, a Tab that moved between cells would stay inside the
        // string grid, so losing the focus shows that the key is not used for cells.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), grid) << "Tab";
        grid->setFocus();
        // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_NE(QApplication::focusWidget(), grid) << "Shift+Tab";
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_NE(QApplication::focusWidget(), grid) << "Ctrl+Tab";
    }
    // The loop only proves that the focus left; this pins where it goes, to the next widget in
    // creation order, which is Qt's default tab order.
    strings->setFocus();
    QTest::keyClick(strings, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), columns);
}

TEST_F(WidgetsTest, RadioGroupReportsChangesByUserAndCode) {
    TRadioGroup group;
    group.setItems({"Database Table", "SQL File"});
    QSignalSpy changes(&group, &TRadioGroup::itemIndexChanged);
    EXPECT_EQ(group.itemIndex(), -1);
    group.setItemIndex(1);
    group.findChildren<QAbstractButton*>()[0]->click();
    group.setItemIndex(0);  // no change
    group.setItemIndex(7);  // out of range: none
    // The index goes -1 to 1, to 0 by the click, stays at 0, then 7 falls back to -1: three
    // changes from four steps.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_EQ(group.itemText(), "");
}

TEST_F(WidgetsTest, StringGridKeepsTextsOutsideItsCounts) {
    TStringGrid grid;
    grid.setColCount(4);
    grid.setRowCount(3);
    grid.setCell(3, 2, "kept");
    grid.setColWidth(3, 150);
    // Column 3 and row 2 now both lie outside the 2 by 2 grid. Shrinking must only hide the text
    // and the width, since growing back has to show them again.
    grid.setColCount(2);
    grid.setRowCount(2);
    EXPECT_EQ(grid.gridModel()->columnCount(), 2);
    grid.setColCount(4);
    grid.setRowCount(3);
    EXPECT_EQ(grid.cell(3, 2), "kept");
    EXPECT_EQ(grid.colWidth(3), 150);
    // colWidth is the grid's own answer and columnWidth the one of the Qt view, so the kept width
    // must also be applied to the column that came back.
    EXPECT_EQ(grid.columnWidth(3), 150);
    grid.selectColumnCells(1);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 3);
}

TEST_F(WidgetsTest, ColumnGridHoldsTypedCellsAndReportsOnlyUserEdits) {
    TColumnGrid grid;
    grid.addColumn(TGridColumnKind::Check, "clmInclude", "Include", 50);
    grid.addColumn(TGridColumnKind::Text, "clmSource", "Source", 120);
    TGridColumn* list = grid.addColumn(TGridColumnKind::List, "clmDest", "Destination", 120);
    list->setItems({"A", "B"});
    grid.setRowCount(2);
    QSignalSpy edits(&grid, &TColumnGrid::cellEdited);

    grid.setChecked(0, 1, true);
    grid.setCellText(1, 1, "x");
    // A list cell stores the number that addItem returns, and cellText turns it back into the
    // item's text. The untouched row 1 reads as "" and -1.
    grid.setCellNumber(2, 0, list->addItem("C"));
    EXPECT_EQ(edits.count(), 0);
    EXPECT_TRUE(grid.isChecked(0, 1));
    EXPECT_EQ(grid.cellText(2, 0), "C");
    EXPECT_EQ(grid.cellText(2, 1), "");
    EXPECT_EQ(grid.cellNumber(2, 1), -1);
    EXPECT_EQ(grid.findChild<TGridColumn*>("clmDest"), list);
    EXPECT_EQ(grid.columnByName("CLMSOURCE")->index(), 1);

    // An edit through the model, as the view makes it.
    grid.model()->setData(grid.model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // Writing through the model counts as a user's edit, while the grid's own setters above
    // reported nothing.
    EXPECT_EQ(edits.count(), 1);
    EXPECT_TRUE(grid.isChecked(0, 0));

    grid.setCellFontColor([](int col, int) -> std::optional<QColor> {
        if (col == 1) return QColor(255, 0, 0);
        return std::nullopt;
    });
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    // A nullopt from the callback becomes an invalid variant, which leaves the view its default
    // colour.
    EXPECT_FALSE(grid.model()->data(grid.model()->index(1, 0), Qt::ForegroundRole).isValid());

    list->setVisible(false);
    EXPECT_TRUE(grid.isColumnHidden(2));
    grid.deleteRow(0);
    EXPECT_EQ(grid.rowCount(), 1);
    // Row 1 moved up into the place of the deleted row 0 and took its text along.
    EXPECT_EQ(grid.cellText(1, 0), "x");
    grid.setSelectedRow(0);
    EXPECT_EQ(grid.selectedRow(), 0);
}

TEST_F(WidgetsTest, ColumnGridShowsItsRowsAThousandAtATime) {
    TColumnGrid grid;
    grid.addColumn(TGridColumnKind::Text, "clmSource", "Source", 120);
    grid.setRowCount(2500);
    grid.setCellText(0, 2400, "far");  // not fetched yet: set all the same
    EXPECT_EQ(grid.rowCount(), 2500);
    // The grid's rowCount is the full number, the model's only what has been fetched so far: 1000,
    // then 2000, then the last 500.
    EXPECT_EQ(grid.model()->rowCount(), 1000);
    grid.model()->fetchMore({});
    EXPECT_EQ(grid.model()->rowCount(), 2000);
    grid.setSelectedRow(2400);  // fetches what it needs
    EXPECT_EQ(grid.model()->rowCount(), 2500);
    EXPECT_EQ(grid.model()->data(grid.model()->index(2400, 0), Qt::DisplayRole).toString(), "far");
    EXPECT_FALSE(grid.model()->canFetchMore({}));
    grid.setRowCount(10);
    EXPECT_EQ(grid.model()->rowCount(), 10);
    grid.deleteRow(3);
    grid.setRowCount(1200);
    // Growing from the 9 rows left starts again with one batch; the 2500 rows fetched earlier do
    // not count any more.
    EXPECT_EQ(grid.model()->rowCount(), 1000);
    EXPECT_EQ(grid.rowCount(), 1200);
}

TEST_F(WidgetsTest, StepImageSelectsOnlyExistingSteps) {
    TStepImage* image = BuildForm<TStepImage>();
    image->setObjectName("wimg1");
    image->addStep("Source", "Open Source");
    image->addStep("Target", "Set Target");
    image->setSelectedIndex(1);
    EXPECT_EQ(image->selectedIndex(), 1);
    image->setSelectedIndex(5);
    // With two steps, index 5 clears the selection instead of keeping the previous step 1.
    EXPECT_EQ(image->selectedIndex(), -1);
    image->setSelectedIndex(0);
    image->resize(137, 300);
}

}  // namespace
}  // namespace qm::test
