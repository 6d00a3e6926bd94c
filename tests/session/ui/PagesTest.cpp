/*
 * Checks the wizard's summary and convert pages on their own, without controllers or a session.
 * Each test builds two variants of a page, puts them through the same checks in a loop and then
 * looks at what sets the variants apart. Controls are found by object name, as the packages find
 * them, so renaming a control breaks these tests as well as the binding. The convert pages are
 * also led through a run by calling BeforeRun, the stop click and AfterRun in that order.
 */
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "WizardTestFixture.h"
#include "platform/ui/USpinEdit.h"
#include "platform/ui/UStringGrid.h"
#include "session/ui/UOutputAllDlg.h"
#include "session/ui/UOutputDlg.h"
#include "session/ui/UPreviewSummaryDlg.h"
#include "session/ui/USimpleSummaryDlg.h"

namespace qm::test {
namespace {

class PagesTest : public TUiTest {
protected:
    // Each step is written as name=text and the index counts from 0. Index 3 gives the window
    // title "Convert", the name on the left, and not "Convert Data" from the right.
    static void ShowSteps(TWizardDlg* page, int index) {
        TStringList steps;
        for (const char* line : {"Source=Open Source", "Target=Set Target", "Summary=Summary", "Convert=Convert Data"})
            steps.Add(line);
        TWizardDlg::SetSteps(page, steps, index);
    }
    // Raises when the name is not on the page, so a check through it cannot pass by accident. For
    // controls that should be absent the tests use FindComponentByName, which gives a null
    // pointer.
    template <class T = QWidget>
    static T* Control(QWidget* page, const char* name) {
        return UUIUtil::FindControlOrRaise<T>(page, name);
    }
};

TEST_F(PagesTest, SummaryPagesCarryTheRunOptions) {
    auto* simple = BuildForm<TSimpleSummaryDlg>();
    auto* preview = BuildForm<TPreviewSummaryDlg>();
    for (TWizardDlg* page : std::initializer_list<TWizardDlg*>{simple, preview}) {
        SCOPED_TRACE(FromQ(page->objectName()));
        ShowSteps(page, 2);
        EXPECT_EQ(page->windowTitle(), "Summary");
        auto* rows = Control<QComboBox>(page, "cbbConvertRows");
        EXPECT_EQ(rows->count(), 2);
        EXPECT_EQ(rows->itemText(0), "All");
        EXPECT_EQ(rows->itemText(1), "Part");
        // The row count belongs to the choice "Part", and "All" comes first. isHidden reports the
        // control's own hidden flag, so it works although the page is not shown.
        EXPECT_TRUE(Control(page, "edtConvertRows")->isHidden());
        EXPECT_EQ(Control<TSpinEdit>(page, "edtSkipRows")->minimum(), 0);
        EXPECT_EQ(Control<TSpinEdit>(page, "edtErrorsToAllow")->minimum(), 0);
        EXPECT_EQ(Control<QLabel>(page, "lblSkipRows")->text(), "Skip Rows");
        EXPECT_TRUE(Control<QPlainTextEdit>(page, "memSummary")->isReadOnly());
        Control<QPlainTextEdit>(page, "memSummary")->setPlainText("From : /data/emp.csv\nTo : Table: EMP");
        Control<TFileNameEdit>(page, "edtLogFile")->setFileName("/home/user/.config/Quillmoor/20240102.log");
        // Measured after the long texts went in, so the content must not have stretched the page.
        EXPECT_EQ(page->size(), QSize(624, 442));
    }
    EXPECT_EQ(UUIUtil::FindComponentByName(simple, "grdPreview"), nullptr);
    auto* grid = Control<TStringGrid>(preview, "grdPreview");
    grid->setColCount(3);
    grid->setRowCount(3);
    // Row 0 and column 0 are the headings. The empty first string keeps the list in step with the
    // column numbers, so c = 1 gives "ID".
    for (int c = 1; c < 3; ++c) grid->setCell(c, 0, QStringList{"", "ID", "NAME"}[c]);
    for (int r = 1; r < 3; ++r) {
        grid->setCell(0, r, QString::number(r));
        grid->setCell(1, r, QString::number(100 + r));
        grid->setCell(2, r, QStringLiteral("Name %1").arg(r));
    }
}

// Follows the buttons through one run: Stop and View start disabled, BeforeRun also disables Back,
// Close and Save, and AfterRun gives all but Stop back. View becomes available for the first time
// through AfterRun.
TEST_F(PagesTest, ConvertPagesLetOnlyStopActWhileTheyRun) {
    auto* output = BuildForm<TOutputDlg>();
    auto* all = BuildForm<TOutputAllDlg>();
    for (TConvertDlg* page : std::initializer_list<TConvertDlg*>{output, all}) {
        SCOPED_TRACE(FromQ(page->objectName()));
        ShowSteps(page, 3);
        EXPECT_EQ(page->windowTitle(), "Convert");
        EXPECT_EQ(UUIUtil::FindComponentByName(page, "btnNext"), nullptr);
        EXPECT_EQ(UUIUtil::FindComponentByName(page, "btnCancel"), nullptr);
        EXPECT_FALSE(Control(page, "btnStop")->isEnabled());
        EXPECT_FALSE(Control(page, "btnView")->isEnabled());
        EXPECT_EQ(Control(page, "btnClose")->toolTip(), "Close wizard and see import results");

        int stops = 0;
        page->OnStop = [&](QObject*) { ++stops; };
        page->BeforeRun();
        for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"})
            EXPECT_FALSE(Control(page, name)->isEnabled()) << name;
        page->btnStopClick();
        EXPECT_EQ(stops, 1);
        // Close comes back with the stop click already, ahead of AfterRun, so the user need not
        // wait for the run to end.
        EXPECT_TRUE(Control(page, "btnClose")->isEnabled());
        // The run says "Stopped" itself, in its log as on the page: the click adds nothing.
        EXPECT_EQ(Control<QPlainTextEdit>(page, "memOutput")->toPlainText(), "");
        page->AfterRun();
        for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"})
            EXPECT_TRUE(Control(page, name)->isEnabled()) << name;
        EXPECT_FALSE(Control(page, "btnStop")->isEnabled());

        bool asked = false;
        // The handler answers through the reference. Setting it to false keeps the page open,
        // which is the way a cancelled question holds up the closing.
        page->OnCanClose = [&](QObject*, bool& canClose) {
            asked = true;
            canClose = false;  // the user cancelled the save question
        };
        // The page has to be on screen first, or the check that it is still visible after the
        // click could not succeed.
        page->show();
        page->btnCloseClick();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(page->isVisible());
        // Takes the page away without the question that closing asks.
        page->hide();

        Control<QLabel>(page, "lblNotify")->setText("Converting emp.csv");
        Control<QProgressBar>(page, "pbConvert")->setValue(40);
        Control<QLabel>(page, "lblPercent")->setText("40 %");
        Control<QLabel>(page, "lblMessage")->setText("40 records / 100 records    Elapsed: 00:00:02    Remaining: 00:00:03");
        Control<QPlainTextEdit>(page, "memOutput")->setPlainText("Converting...\nStart Convert");
    }
    // The page for a single conversion has no batch bar. The one for several carries a second bar
    // and message, counting files beside the records.
    EXPECT_EQ(UUIUtil::FindComponentByName(output, "pbBatch"), nullptr);
    Control<QProgressBar>(all, "pbBatch")->setValue(50);
    Control<QLabel>(all, "lblBatchMessage")->setText("1 files / 2 files");
}

}  // namespace
}  // namespace qm::test
