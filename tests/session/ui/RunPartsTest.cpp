/*
 * Checks the parts around a conversion run: the choice of rows, the log file, and the outputs that
 * turn counts and messages into bars, labels and grid cells. The first tests take controllers from
 * a full wizard and compare controls with options in both directions. The rest need no wizard:
 * they bind an output to local controls, feed it calls in the order a run makes them, and read the
 * texts and values it leaves. Times and totals are fixed where the expected text depends on them.
 */
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <filesystem>
#include <fstream>

#include "WizardTestFixture.h"
#include "foundation/UDateTime.h"
#include "foundation/USystemUtil.h"
#include "platform/ui/USpinEdit.h"
#include "session/ui/UConvertMiscController.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UGridBatchOutputer.h"
#include "session/ui/UProgressBatchOutputer.h"
#include "session/ui/UProgressConvertOutputer.h"

namespace qm::test {
namespace {

class RunPartsTest : public TWizardTest {
protected:
    std::unique_ptr<TConvertWizard> NewWizard() {
        options_ = Types("TxtToTbl");
        return TConvertSessionUIFactory::NewWizard(*options_);
    }

private:
    // Held by the fixture so that the options outlive the wizard, which is a local variable of
    // each test.
    std::unique_ptr<TConvertTypeOptions> options_;
};

// Walks the choice from "All" to "Part" and back, then through a load. Returning to "All" sets the
// saved row count from 25 to 0 but keeps the 7 rows to skip, although their field is hidden again.
TEST_F(RunPartsTest, PartShowsTheRowsAndSkipFieldsAndAllSavesNoRowCount) {
    auto wizard = NewWizard();
    TConvertRowsSelectController& rows = *wizard->ViewConfiguration->RowsSelectController;
    TConvertRowsSelectView& view = *rows.RowsView;
    const auto shown = [&] {
        return !view.ConvertRowsEdit->isHidden() && !view.SkipRowsEdit->isHidden() && !view.SkipRowsLabel->isHidden();
    };
    EXPECT_EQ(view.ConvertRowsCombo->currentText(), "All");
    EXPECT_TRUE(view.ConvertRowsEdit->isHidden());

    view.ConvertRowsCombo->setCurrentIndex(1);
    // Qt sends activated for a choice made by the user and not for setCurrentIndex, so the test
    // has to send it itself.
    emit view.ConvertRowsCombo->activated(1);  // the user's choice
    EXPECT_TRUE(shown());
    view.ConvertRowsEdit->setValue(25);
    view.SkipRowsEdit->setValue(7);
    EXPECT_EQ(rows.Options->LoadRowsType, "Part");
    EXPECT_EQ(rows.Options->LoadRows, 25);

    view.ConvertRowsCombo->setCurrentIndex(0);
    emit view.ConvertRowsCombo->activated(0);
    EXPECT_FALSE(shown());
    EXPECT_EQ(rows.Options->LoadRowsType, "All");
    EXPECT_EQ(rows.Options->LoadRows, 0);
    EXPECT_EQ(rows.Options->SkipRows, 7);

    // The lower-case spelling must still select "Part", as the type is compared without regard to
    // case.
    rows.Options->LoadRowsType = "part";
    rows.LoadSessionOptions();
    EXPECT_EQ(view.ConvertRowsCombo->currentText(), "Part");
    EXPECT_TRUE(shown());
    rows.Options->LoadRowsType = "Some";  // unknown: the choice stays
    rows.LoadSessionOptions();
    EXPECT_EQ(view.ConvertRowsCombo->currentText(), "Part");
}

TEST_F(RunPartsTest, TheDefaultLogIsTodaysAndOpeningAWizardKeepsWhatItHolds) {
    const std::string log =
        USystemUtil::GetAppDataSubfolder("Quillmoor") + FormatDateTime("yyyymmdd", Now()) + ".log";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // wizard opens the log. Binary mode keeps the line end as written, for the exact comparison
    // below.
    std::ofstream(log, std::ios::binary) << "an earlier run\r\n";
    auto wizard = NewWizard();
    TConvertMiscController& misc = *wizard->ViewConfiguration->MiscController;
    EXPECT_EQ(FromQ(misc.LogFileEdit->fileName()), log);
    EXPECT_TRUE(misc.LogFileEdit->lineEdit()->isReadOnly());
    EXPECT_EQ(TTempDir::Read(log), "an earlier run\r\n");
    EXPECT_TRUE(Dialogs->Calls().empty());
    // The log lies outside the test's own folder, in the application's data folder, so it is
    // removed by hand once it has been read.
    std::filesystem::remove(log);

    misc.ErrorsEdit->setValue(9);
    misc.SaveSessionOptions();
    EXPECT_EQ(misc.Options->ErrorsToAllow, 9);
    EXPECT_EQ(misc.Options->LogFile, log);
}

TEST_F(RunPartsTest, ALogFileThatCannotBeWrittenIsRefusedAtOnce) {
    auto wizard = NewWizard();
    TConvertMiscController& misc = *wizard->ViewConfiguration->MiscController;
    // Its folder is a file: no one can create it, whatever their rights.
    const std::string log = Dir.Write("folder", "") + "/run.log";
    misc.LogFileEdit->setFileName(ToQ(log));
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    // rfind with start 0 tests for a prefix. The reason that follows comes from the system and
    // differs between platforms, so just the texts before and after it are compared.
    EXPECT_EQ(Dialogs->Texts()[0].rfind("Can not create log file \"" + log + "\": ", 0), 0u) << Dialogs->Texts()[0];
    EXPECT_NE(Dialogs->Texts()[0].find(", please select another file."), std::string::npos);
    // The refused name is cleared as well, so it cannot be saved with the session.
    EXPECT_EQ(misc.LogFileEdit->fileName(), "");
}

// A bar and three labels for a monitor.
struct TMonitorControls {
    QProgressBar bar;
    QLabel status, title, percent;
};

TEST_F(RunPartsTest, TheMonitorDrawsAtEachStepWithTimes) {
    TMonitorControls c;
    TGUIProgressMonitor monitor;
    monitor.SetControls(&c.bar, &c.status, &c.title, &c.percent);
    monitor.SetTotal(250);
    monitor.SetStep(10);
    // A fixed clock in milliseconds: 50000 less the start time 40000 is 10 s elapsed, which makes
    // the texts below predictable.
    monitor.Clock = [] { return 50000.0; };
    monitor.StartTime = 40000;  // 10 s back
    // 5 is still short of the step of 10, so neither the label nor the bar changes.
    monitor.Progress(5);
    EXPECT_EQ(c.status.text(), "");
    EXPECT_EQ(c.bar.value(), 0);
    // 12 of 250 is 4.8 %, shown as 5 %. At 12 records in 10 s, the other 238 take about 198 s,
    // which is 00:03:18.
    monitor.Progress(12);  // past the step, though no multiple of it
    EXPECT_EQ(c.percent.text(), "5 %");
    EXPECT_EQ(c.status.text(), "12 records / 250 records    Elapsed: 00:00:10    Remaining: 00:03:18");
    EXPECT_EQ(c.bar.value(), 12);
    monitor.Progress(15);  // before the next step
    EXPECT_EQ(c.bar.value(), 12);

    // A total of -1 means it is not known. The text then says "> 12 records", the remaining time
    // is zero, and the bar's maximum stays one ahead of the count, 13 for 12, so the bar does not
    // look finished before Done fills it.
    monitor.SetTotal(-1);
    monitor.Progress(12);
    EXPECT_EQ(c.status.text().left(27), "12 records / > 12 records  ");
    EXPECT_TRUE(c.status.text().endsWith("Remaining: 00:00:00"));
    EXPECT_EQ(c.bar.maximum(), 13);
    monitor.Done(40);
    EXPECT_EQ(c.bar.value(), c.bar.maximum());

    // Totals beyond the bar's range are scaled onto it.
    monitor.SetTotal(10'000'000'000);
    monitor.SetStep(1);
    monitor.Progress(5'000'000'000);
    EXPECT_NEAR(double(c.bar.value()) / c.bar.maximum(), 0.5, 0.001);
    EXPECT_EQ(c.percent.text(), "50 %");
}

// Feeds one outputer from a status object it is attached to: FireError writes the error into the
// memo and Finish adds the closing line, to the label as well as the memo. The 247 converted and 3
// rejected rows make up the total of 250, so the bar ends at 100 %.
TEST_F(RunPartsTest, TheEndLineCountsTheRejectedRowsAndTheTitleSendsToTheLog) {
    TMonitorControls c;
    QPlainTextEdit memo;
    TProgressConvertOutputer outputer;
    outputer.SetControls(&c.bar, &c.status, &c.title, &c.percent, &memo);
    TConvertStatus status;
    outputer.SetStatus(&status);
    outputer.Attach(&status);
    status.Total = 250;
    status.Start();
    status.Converted = 247;
    status.Errors = 3;
    status.ErrorMessage = "On record index 9, not a number";
    status.Message = "Bad file: a_bad.csv";
    status.SourceDescription = "From File: a.csv";
    status.DestDescription = "To Memory";
    status.FireError();
    status.Finish();
    const QString end = c.status.text();
    EXPECT_TRUE(end.startsWith("247 records,    Elapsed: 00:00:00.")) << end.toStdString();
    EXPECT_TRUE(end.endsWith(".    From File: a.csv,    To Memory.    3 rows can not convert.")) << end.toStdString();
    // Rejected rows are no error of the run: the title says where they went, and the bar ends
    // full, every row having been gone through.
    EXPECT_EQ(c.title.text(), "Bad file: a_bad.csv");
    EXPECT_EQ(memo.toPlainText(), "On record index 9, not a number\n" + end);
    EXPECT_EQ(c.percent.text(), "100 %");
    EXPECT_EQ(c.bar.value(), c.bar.maximum());
    // A failure that rejected no row is one, unless the user stopped the run.
    for (const bool stopped : {false, true}) {
        // The outputer and the status serve both passes, so each begins with a reset and a new
        // start. The 3 errors must be gone by then: 100 of 250 gives 40 %, where 103 would show as
        // 41 %.
        outputer.Reset();
        outputer.UserStopped = stopped;
        status.Start();
        status.Converted = 100;
        status.ErrorMessage = "Replace rolled back: the table keeps its 7 old rows";
        status.Message.clear();
        status.Finish();
        EXPECT_EQ(c.title.text(), stopped ? "" : "Error, please see log.    ") << stopped;
        EXPECT_EQ(c.percent.text(), "40 %");
    }

    // Redraw steps by total, capped.
    const std::pair<std::int64_t, int> steps[] = {{-1, 1}, {99, 1}, {100, 10}, {9999, 100},
                                                  {10001, 101}, {50'000'000, 1000}};
    for (const auto& [total, step] : steps) {
        outputer.SetRedrawStep(total);
        EXPECT_EQ(outputer.Monitor->Step, step) << total;
    }
}

TEST_F(RunPartsTest, TheGridSinkColoursTheRatingAndAddsAMissingDestination) {
    TColumnGrid grid;
    grid.addColumn(TGridColumnKind::Check, "clmInclude", "Include");
    grid.addColumn(TGridColumnKind::Button, "clmSourceTable", "Source Item");
    TGridColumn* dest = grid.addColumn(TGridColumnKind::List, "clmDestTable", "Destination Item");
    grid.addColumn(TGridColumnKind::Image, "clmFields", "Fields");
    grid.addColumn(TGridColumnKind::Text, "clmResult", "Result");
    grid.addColumn(TGridColumnKind::Button, "clmRows", "Rows");
    grid.setRowCount(3);
    // "Dept" and "dept" differ in case alone, and the one in the other case stands first. That
    // lets the searches below tell an exact match from one that ignores case.
    for (int r = 0; r < 3; ++r) grid.setCellText(1, r, QStringList{"EMP", "Dept", "dept"}[r]);
    dest->setItems({"emp.csv"});
    {
        // The inner block ends the sink's life before the grid's, so that the last check can look
        // at the grid without it.
        TGridBatchOutputer sink;
        sink.BindGrid(&grid);
        grid.setCellText(4, 1, "old");
        // Start clears the results of an earlier run, here the "old" in row 1.
        sink.Start();
        EXPECT_EQ(grid.cellText(4, 1), "");
        sink.SetItemSource("dept");  // exact match first
        EXPECT_EQ(sink.Row, 2);
        sink.SetItemSource("DEPT");  // then without case: the first such row
        EXPECT_EQ(sink.Row, 1);
        sink.SetItemSource("nothing");  // stays
        EXPECT_EQ(sink.Row, 1);
        sink.SetItemStatus("Partly");
        sink.SetItemRecords(42);
        // The destination is a list column, so a name it does not yet offer is added to its items
        // before the cell shows it.
        sink.SetItemDest("dept.csv");
        EXPECT_EQ(grid.cellText(4, 1), "Partly");
        EXPECT_EQ(grid.cellText(5, 1), "42");
        EXPECT_EQ(dest->items(), (QStringList{"emp.csv", "dept.csv"}));
        EXPECT_EQ(grid.cellText(2, 1), "dept.csv");

        const std::pair<const char*, QColor> colours[] = {{"Failed", QColor(255, 0, 0)},
                                                          {"Partly", QColor(128, 0, 128)},
                                                          {"Success", QColor(0, 128, 0)},
                                                          {"", QColor(128, 128, 0)}};
        // The colour is asked of the model, where the view would get it. An empty rating has a
        // colour of its own, while the source column beside it gets none.
        for (const auto& [rating, colour] : colours) {
            grid.setCellText(4, 0, rating);
            EXPECT_EQ(grid.model()->data(grid.model()->index(0, 4), Qt::ForegroundRole).value<QColor>(), colour)
                << rating;
        }
        EXPECT_FALSE(grid.model()->data(grid.model()->index(0, 1), Qt::ForegroundRole).isValid());
    }
    // A freed sink leaves the grid's colours alone.
    EXPECT_FALSE(grid.model()->data(grid.model()->index(0, 4), Qt::ForegroundRole).isValid());
}

TEST_F(RunPartsTest, TheBatchBarSkipsFailedItemsAndEndsWithTheTotal) {
    TMonitorControls c;
    TProgressBatchOutputer sink;
    sink.SetControls(&c.bar, &c.status, &c.title, &c.percent, "files");
    sink.Start();
    sink.SetItemCount(3);
    // Reports one item in the order name, status, records, destination. A failed item has no
    // record count, but its destination is still reported.
    const auto item = [&](const char* name, const char* rating) {
        sink.SetItemSource(name);
        sink.SetItemStatus(rating);
        if (std::string(rating) != "Failed") sink.SetItemRecords(10);
        sink.SetItemDest(std::string(name) + ".out");
    };
    item("a", "Success");
    // The bar advances by one for an item that did not fail, and "Partly" counts as done. After
    // the failed b it stays at 1, and after c it ends at 2 of 3.
    EXPECT_EQ(c.bar.value(), 1);
    item("b", "Failed");
    EXPECT_EQ(c.bar.value(), 1);
    item("c", "Partly");
    EXPECT_EQ(c.bar.value(), 2);
    EXPECT_TRUE(c.status.text().startsWith("2 files / 3 files"));
    // 20 is the sum of the 10 records reported for a and for c. The total is added to the end of
    // the status line, while Notify writes to the title label.
    sink.Finish(20);
    EXPECT_TRUE(c.status.text().endsWith("    Total Records: 20")) << c.status.text().toStdString();
    sink.Notify("half way");
    EXPECT_EQ(c.title.text(), "half way");
}

}  // namespace
}  // namespace qm::test
