/*
 * Drives the task list, the new task wizard, the properties dialog and the account dialog by their
 * widgets, against a scheduler that works on the fixture's own store folder and crontab file. The
 * fixture replaces the scheduler's crontab with one that can fail on demand and pins its clock,
 * its formats and the administrator test, so expected texts stay the same on each run. Results are
 * mostly read back through a second, fresh scheduler, which sees what was stored and not what the
 * first one holds in memory. Answers to modal questions are set before the click that raises them,
 * because the question is asked inside that click.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <functional>

#include "app/UScheduleTaskUtil.h"
#include "app/ui/AccountDetails.h"
#include "app/ui/Props.h"
#include "app/ui/TaskList.h"
#include "app/ui/TaskWizard.h"
#include "app/ui/UTriggerPanels.h"
#include "foundation/USystemUtil.h"
#include "tests/services/scheduler/SchedulerFixture.h"
#include "tests/ui/QmUiTest.h"
#include "ui_AccountDetails.h"
#include "ui_Props.h"
#include "ui_TaskList.h"
#include "ui_TaskWizard.h"

namespace qm::test {
namespace {

// A plain-file crontab whose reads or writes fail on demand.
class TFaultyCrontab : public TCrontab {
public:
    explicit TFaultyCrontab(std::string file) : file_(std::move(file)) {}
    std::string Read() override {
        // Stays in force for each read until the test clears the flag again.
        if (FailRead) throw ETaskScheduler("The crontab cannot be read.");
        return file_.Read();
    }
    void Write(const std::string& text) override {
        // The predicate sees the whole new text, so a test can fail one particular write. An empty
        // function means that no write fails. The throw comes before the file is touched, which
        // leaves the old crontab in place.
        if (FailWrite && FailWrite(text)) throw ETaskScheduler("The crontab cannot be written.");
        file_.Write(text);
    }
    bool FailRead = false;
    std::function<bool(const std::string&)> FailWrite;

private:
    TFileCrontab file_;
};

// Holds the scheduler under test and the switches of its crontab. Stored and StoredCount look at
// the result from outside, through a scheduler made anew from the same fixture.
class ScheduledTasksTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        auto crontab = std::make_unique<TFaultyCrontab>(Fixture.CrontabFile());
        // The plain pointer is kept before the move below hands ownership to the scheduler. It is
        // valid only as long as that scheduler lives.
        Crontab = crontab.get();
        Fixture.Scheduler = std::make_unique<TTaskScheduler>(Fixture.StoreFolder(), std::move(crontab));
        // Pinned so that the dates and times in the list do not depend on the machine's locale.
        Fixture.Scheduler->Context.Format = PinnedFormat();
        // 14 December 2026 at 10:00 lies after the 09:07 start of the daily tasks, so their next
        // run falls on the 15th.
        Fixture.Scheduler->Context.Clock = [] { return EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0); };
        // Without administrator rights by default, whoever runs the tests. A test that needs them
        // sets its own answer.
        SetTaskAdministratorTest([] { return false; });
    }
    void TearDown() override {
        // Removes the override so that it does not reach tests outside this fixture.
        SetTaskAdministratorTest(nullptr);
        TUiTest::TearDown();
    }
    TTaskScheduler& Scheduler() { return *Fixture.Scheduler; }

    TNewTaskWizard* Wizard() {
        auto* w = BuildForm<TNewTaskWizard>(Scheduler());
        // A fixed size keeps the grabbed pictures comparable.
        w->resize(640, 460);
        return w;
    }
    // Custom Data and Task Name filled, and Next on both.
    static void PassTaskName(TNewTaskWizard* w, const std::string& name, int kind) {
        w->ui->btnNext->click();
        w->ui->edtTaskName->setText(QString::fromStdString(name));
        // As the tests below use it, 1 is daily, 2 weekly, 3 monthly and 4 at start-up, which has
        // no details page. So the click below ends on the details page, or for 4 on the account
        // page.
        w->ui->cbTriggerType->setCurrentIndex(kind);
        w->ui->btnNext->click();
    }
    // The stored task as a fresh scheduler reads it.
    TTaskData Stored(const std::string& name) {
        auto fresh = Fixture.Make();
        fresh->Refresh();
        TTaskItem* task = fresh->OpenTask(name);
        // Data is returned by value because the fresh scheduler goes away here. A missing task
        // gives an empty TTaskData, so a check of its name fails instead of crashing.
        return task ? task->Data() : TTaskData{};
    }
    std::size_t StoredCount() {
        auto fresh = Fixture.Make();
        fresh->Refresh();
        return fresh->TaskCount();
    }

    TSchedulerFixture Fixture;
    TFaultyCrontab* Crontab = nullptr;
};

TEST_F(ScheduledTasksTest, TheListShowsTasksAndEnablesCommandsBySelection) {
    Fixture.SaveDaily("alpha").SetCreator("ann");
    // Close(true) stores the creator set above, so that the list has a value for its last column.
    Scheduler().OpenTask("alpha")->Close(true);
    Fixture.SaveDaily("beta");
    auto* list = BuildForm<TTaskListForm>(&Scheduler());
    list->resize(900, 300);
    QTreeWidget* view = list->ui->ListView;
    std::vector<std::string> headers;
    for (int c = 0; c < view->columnCount(); ++c) headers.push_back(view->headerItem()->text(c).toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"Name", "Schedule", "Next Run Time", "Last Run Time", "Status",
                                                 "Creator"}));
    EXPECT_EQ(list->ui->pnlTarget->text().toStdString(), " Scheduled tasks on " + Scheduler().TargetComputer());
    ASSERT_EQ(view->topLevelItemCount(), 2);
    std::vector<std::string> row;
    for (int c = 0; c < 6; ++c) row.push_back(view->topLevelItem(0)->text(c).toStdString());
    // The start time of 09:07 has already passed at the pinned 10:00, so the next run is on the
    // following day.
    EXPECT_EQ(row, (std::vector<std::string>{"alpha", "At 09:07 every day every 24 hours", "2026-12-15 9:07:00 AM",
                                             "Never", "Ready", "ann"}));

    // One selection and what it allows: Properties needs exactly one task, Run and Delete need at
    // least one, and the context menu depends on whether anything is selected.
    struct TCase {
        std::vector<int> Rows;
        bool Properties, RunDelete;
        const char* Popup;
    };
    for (const TCase& c : {TCase{{}, false, false, "popView"}, TCase{{1}, true, true, "popSelected"},
                           TCase{{0, 1}, false, true, "popSelected"}}) {
        // Selections would otherwise add up from one case to the next.
        view->clearSelection();
        for (int r : c.Rows) view->topLevelItem(r)->setSelected(true);
        EXPECT_EQ(list->ui->acProperties->isEnabled(), c.Properties) << c.Rows.size();
        EXPECT_EQ(list->ui->acRun->isEnabled(), c.RunDelete) << c.Rows.size();
        EXPECT_EQ(list->ui->acDelete->isEnabled(), c.RunDelete) << c.Rows.size();
        EXPECT_EQ(list->PopupFor()->objectName().toStdString(), c.Popup);
    }
    view->clearSelection();
}

TEST_F(ScheduledTasksTest, DeleteAsksAndKeepsATaskThatCannotGo) {
    for (const char* name : {"a", "b", "c"}) Fixture.SaveDaily(name);
    TTaskListForm list(&Scheduler());
    // All three are selected so that one delete command has to deal with both tasks that can go
    // and one that cannot.
    for (int r = 0; r < 3; ++r) list.ui->ListView->topLevelItem(r)->setSelected(true);

    Dialogs->Answer(TModalResult::No);
    list.ui->acDelete->trigger();
    // Answering No leaves all three tasks stored.
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Are you sure you want to delete the selected task(s)?"});
    EXPECT_EQ(Dialogs->Calls().back().Type, TMsgDlgType::Warning);
    EXPECT_EQ(StoredCount(), 3u);

    // Removing b's lines from the crontab fails.
    Crontab->FailWrite = [](const std::string& text) {
        // Removing a or c writes a text that still holds b's marker and succeeds. Removing b
        // writes one without the marker and fails. The outcome is therefore the same in whatever
        // order the tasks are deleted.
        return text.find(UCrontabText::TaskMarker("b")) == std::string::npos;
    };
    Dialogs->Answer(TModalResult::Yes);
    list.ui->acDelete->trigger();
    // The failure for b does not stop the others: a and c are gone, while b stays both in the list
    // and in the store.
    ASSERT_EQ(list.ui->ListView->topLevelItemCount(), 1);
    EXPECT_EQ(list.ui->ListView->topLevelItem(0)->text(0).toStdString(), "b");
    EXPECT_EQ(StoredCount(), 1u);
    EXPECT_EQ(Stored("b").Name, "b");
}

TEST_F(ScheduledTasksTest, NewTaskWalksThePagesAndStoresTheTask) {
    auto* w = Wizard();
    EXPECT_EQ(w->windowTitle().toStdString(), "Scheduled task wizard");
    // A new task starts out with this very executable as its program and the current user as its
    // account.
    EXPECT_EQ(w->ui->edtApplicationName->text().toStdString(), USystemUtil::GetExePath());
    EXPECT_EQ(w->ui->edtAccount->text().toStdString(), CurrentUserName());
    EXPECT_TRUE(w->ui->edtAccount->isReadOnly());
    EXPECT_FALSE(w->ui->edtPassword1->isEnabled());
    EXPECT_EQ(w->ui->cbTriggerType->count(), 5);
    EXPECT_FALSE(w->ui->btnBack->isEnabled());
    w->ui->edtParameters->setText("session=a.ldr logfile=a.log");
    GrabNow(w, "NewTaskWizard_CustomData");

    w->ui->btnNext->click();
    EXPECT_EQ(w->Page(), TNewTaskWizard::pgTaskName);
    EXPECT_TRUE(w->ui->btnBack->isEnabled());
    // Next stays disabled until the task has a name.
    EXPECT_FALSE(w->ui->btnNext->isEnabled());
    w->ui->edtTaskName->setText("nightly");
    EXPECT_TRUE(w->ui->btnNext->isEnabled());
    w->ui->cbTriggerType->setCurrentIndex(1);
    GrabNow(w, "NewTaskWizard_TaskName");
    w->ui->btnNext->click();
    ASSERT_EQ(w->Page(), TNewTaskWizard::pgTriggerDetails);
    // isVisibleTo asks whether the panel would show if the wizard did. The wizard itself is not
    // shown here, so isVisible would be false for each panel.
    EXPECT_TRUE(w->Panels->pnlDaily->isVisibleTo(w));
    EXPECT_FALSE(w->Panels->pnlWeekly->isVisibleTo(w));
    w->Panels->dtStartTimeDaily->setTime(QTime(2, 30));
    GrabNow(w, "NewTaskWizard_TriggerDetails");
    w->ui->btnNext->click();
    ASSERT_EQ(w->Page(), TNewTaskWizard::pgAccountInfo);
    GrabNow(w, "NewTaskWizard_AccountInfo");
    // Walking the pages must leave the crontab alone, so that a user can still cancel on the last
    // page.
    EXPECT_EQ(Fixture.Crontab(), "");
    w->ui->btnNext->click();
    ASSERT_EQ(w->Page(), TNewTaskWizard::pgFinish);
    EXPECT_EQ(Fixture.Crontab(), "");  // written by Finish only
    EXPECT_EQ(w->ui->btnNext->text().toStdString(), "&Finish");
    EXPECT_EQ(w->ui->lblTaskResult->text().toStdString(), "nightly");
    // Made of the 02:30 set on the details page, the interval of one day and the default
    // repetition of 1440 minutes, which is 24 hours.
    EXPECT_EQ(w->ui->lblTaskNextTime->text().toStdString(), "At 02:30 every day every 24 hours");
    GrabNow(w, "NewTaskWizard_Finish");
    w->ui->btnNext->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // The click on Finish has already written the task, before EndWizard is called.
    EXPECT_NE(Fixture.Crontab().find(UCrontabText::TaskMarker("nightly")), std::string::npos) << Fixture.Crontab();
    w->EndWizard(true);

    const TTaskData task = Stored("nightly");
    ASSERT_EQ(task.Actions.size(), 1u);
    EXPECT_EQ(task.Actions[0].Program, USystemUtil::GetExePath());
    // The task's name is no parameter of the program.
    EXPECT_EQ(task.Actions[0].Parameters, "session=a.ldr logfile=a.log");
    EXPECT_EQ(task.AccountName, CurrentUserName());
    EXPECT_EQ(task.Creator, CurrentUserName());
    // FlagBit turns the flag's position into a mask, so zero means the task does not require its
    // user to be logged on.
    EXPECT_EQ(task.VistaFlags & FlagBit(tfvNeedLogon), 0u);
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(ScheduledTasksTest, EachPageGivesItsFirstInputTheFocus) {
    auto* w = Wizard();
    w->show();
    w->ui->btnNext->click();
    EXPECT_EQ(w->focusWidget(), w->ui->edtTaskName);
    w->ui->edtTaskName->setText("nightly");
    w->ui->cbTriggerType->setCurrentIndex(1);
    w->ui->btnNext->click();
    // On the details page the focus goes to the panel of the chosen kind, here the daily start
    // time.
    EXPECT_EQ(w->focusWidget(), w->Panels->dtStartTimeDaily);
    w->ui->btnNext->click();
    EXPECT_EQ(w->focusWidget(), w->ui->edtAccount);
    // One Back per page, from account details over trigger details and task name to custom data.
    // This relies on the page constants following the order of the walk, and the assert below
    // checks where it ends.
    for (int page = TNewTaskWizard::pgAccountInfo; page > TNewTaskWizard::pgCustomData; --page)
        w->ui->btnBack->click();
    ASSERT_EQ(w->Page(), TNewTaskWizard::pgCustomData);
    EXPECT_EQ(w->focusWidget(), w->ui->edtApplicationName);
    w->hide();
}

TEST_F(ScheduledTasksTest, AScriptKeepsItsParametersAsTyped) {
    const std::string script = Fixture.Dir.Path("daily.sh");
    auto* w = Wizard();
    // A program other than the wizard's default executable, to see that the parameters reach the
    // store unchanged for a script as well.
    w->SetProgram(script);
    w->ui->edtParameters->setText("-x 1");
    PassTaskName(w, "script", 4);  // at start-up: no details page
    ASSERT_EQ(w->Page(), TNewTaskWizard::pgAccountInfo);
    // Back skips the details page just as Next did, since a start-up trigger has nothing to fill
    // in.
    w->ui->btnBack->click();
    EXPECT_EQ(w->Page(), TNewTaskWizard::pgTaskName);
    w->ui->btnNext->click();
    w->ui->btnNext->click();
    // Finish itself is not clicked here: the two clicks above only lead to the last page.
    // EndWizard(true) alone is enough to store the task, as the checks below show.
    w->EndWizard(true);
    const TTaskData task = Stored("script");
    ASSERT_EQ(task.Actions.size(), 1u);
    EXPECT_EQ(task.Actions[0].Program, script);
    EXPECT_EQ(task.Actions[0].Parameters, "-x 1");
    ASSERT_EQ(task.Triggers.size(), 1u);
    EXPECT_EQ(task.Triggers[0].Kind, TTriggerType::ttAtStartup);
}

TEST_F(ScheduledTasksTest, NextOnTriggerDetailsNeedsADayOrAMonth) {
    auto* w = Wizard();
    PassTaskName(w, "weekly", 2);
    // A weekly trigger without a day would never run, so Next waits for the first one. The days
    // count from Sunday as 0, which makes index 3 Wednesday.
    EXPECT_FALSE(w->ui->btnNext->isEnabled());
    w->Panels->Weekdays[3]->setChecked(true);
    EXPECT_TRUE(w->ui->btnNext->isEnabled());
    w->ui->btnBack->click();
    w->ui->cbTriggerType->setCurrentIndex(3);
    w->ui->btnNext->click();
    // The weekday ticked before does not count for a monthly trigger; a month is needed now.
    EXPECT_FALSE(w->ui->btnNext->isEnabled());
    w->Panels->Months[0]->setChecked(true);
    EXPECT_TRUE(w->ui->btnNext->isEnabled());
    GrabNow(w, "NewTaskWizard_Monthly");
}

TEST_F(ScheduledTasksTest, ReplacingATaskAsksFirst) {
    Fixture.SaveDaily("Nightly", "/bin/false");
    Scheduler().Refresh();
    auto* w = Wizard();
    w->ui->btnNext->click();
    // Differs from the stored "Nightly" only in case and must still count as the same task.
    w->ui->edtTaskName->setText("nightly");
    w->ui->cbTriggerType->setCurrentIndex(2);

    Dialogs->Answer(TModalResult::No);
    w->ui->btnNext->click();
    EXPECT_EQ(Dialogs->Texts(),
              std::vector<std::string>{"A task with the name nightly already exists.  Do you want to replace it?"});
    // No keeps the user on the page with the name to change, and no task item has been made yet.
    EXPECT_EQ(w->Page(), TNewTaskWizard::pgTaskName);
    EXPECT_EQ(w->TaskItem, nullptr);

    Dialogs->Answer(TModalResult::Yes);
    w->ui->btnNext->click();
    ASSERT_EQ(w->Page(), TNewTaskWizard::pgTriggerDetails);
    // The new trigger is weekly and so needs a day before Next is enabled.
    w->Panels->Weekdays[1]->setChecked(true);
    w->ui->btnNext->click();
    w->ui->btnNext->click();
    w->EndWizard(true);
    // Still one task: the new one took the place of "Nightly" and was not added beside it.
    EXPECT_EQ(StoredCount(), 1u);
    const TTaskData task = Stored("nightly");
    ASSERT_EQ(task.Triggers.size(), 1u);
    EXPECT_EQ(task.Triggers[0].Kind, TTriggerType::ttWeekly);
    // The old program does not run beside the new one.
    ASSERT_EQ(task.Actions.size(), 1u);
    EXPECT_EQ(task.Actions[0].Program, USystemUtil::GetExePath());
}

TEST_F(ScheduledTasksTest, TriggerDetailsBecomeTheTriggerValues) {
    // One way to fill in the details page and the trigger it must lead to. Set runs while the
    // wizard is on that page, and Check runs after Next has left it.
    struct TCase {
        const char* Name;
        int Kind;
        std::function<void(TNewTaskWizard*)> Set;
        std::function<void(const TTriggerData&)> Check;
    };
    const std::vector<TCase> cases = {
        {"every day", 1, [](TNewTaskWizard*) {},
         [](const TTriggerData& t) {
             EXPECT_EQ(t.Details.DaysInterval, 1);
             // Untouched, the page repeats every 24 * 60 = 1440 minutes for 1440 minutes, which
             // comes to one run a day.
             EXPECT_EQ(t.RepetitionInterval, 1440);
             EXPECT_EQ(t.RepetitionDuration, 1440);
         }},
        {"every 2 hours", 1,
         [](TNewTaskWizard* w) {
             w->Panels->chkRepeatTask->setChecked(true);
             w->Panels->edtIntervalMinutesOrHours->setValue(2);
             w->Panels->cbbIntervalUnit->setCurrentIndex(1);
         },
         [](const TTriggerData& t) {
             // Unit index 1 is hours and the trigger counts minutes, so 2 hours become 2 * 60 =
             // 120. The duration still covers the whole day.
             EXPECT_EQ(t.RepetitionInterval, 120);
             EXPECT_EQ(t.RepetitionDuration, 1440);
         }},
        {"every 3 days", 1,
         [](TNewTaskWizard* w) {
             w->Panels->rbEvery->click();
             w->Panels->edtIntervalDaily->setValue(3);
         },
         [](const TTriggerData& t) { EXPECT_EQ(t.Details.DaysInterval, 3); }},
        {"monday and friday", 2,
         [](TNewTaskWizard* w) {
             w->Panels->Weekdays[1]->setChecked(true);
             w->Panels->Weekdays[5]->setChecked(true);
             w->Panels->seWeekInterval->setValue(2);
         },
         [](const TTriggerData& t) {
             // One bit per day with Sunday as bit 0: Monday is 2 and Friday is 32, together 34.
             EXPECT_EQ(t.Details.DaysOfTheWeek, 34u);
             EXPECT_EQ(t.Details.WeeksInterval, 2);
         }},
        {"day 15", 3,
         [](TNewTaskWizard* w) {
             w->ui->seMonthDay->setValue(15);
             w->Panels->Months[0]->setChecked(true);
             w->Panels->Months[6]->setChecked(true);
         },
         [](const TTriggerData& t) {
             EXPECT_EQ(t.Kind, TTriggerType::ttMonthlyDate);
             // Day 1 is bit 0, so day 15 is bit 14, which is 16384.
             EXPECT_EQ(t.Details.Days, 16384u);
             // January is bit 0 and July bit 6: 1 + 64 = 65.
             EXPECT_EQ(t.Details.Months, 65u);
         }},
        {"last friday", 3,
         [](TNewTaskWizard* w) {
             w->ui->rbMonthlyDow->click();
             // Choosing the weekday form does not lift the need for a month, which is ticked last.
             EXPECT_FALSE(w->ui->btnNext->isEnabled());
             w->ui->cbWhichWeek->setCurrentIndex(4);
             w->ui->cbDaysOfTheWeek->setCurrentIndex(5);
             w->Panels->Months[11]->setChecked(true);
         },
         [](const TTriggerData& t) {
             EXPECT_EQ(t.Kind, TTriggerType::ttMonthlyDow);
             // The combo box counts from 0 and the trigger from 1, so the entry at index 4 becomes
             // week 5, the last one of the month.
             EXPECT_EQ(t.Details.WhichWeek, 5);
             // The day is stored as a mask here too: index 5 is Friday, bit 5, which is 32.
             EXPECT_EQ(t.Details.DaysOfTheWeek, 32u);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A wizard of its own for each case, so that no tick carries over to the next.
        TNewTaskWizard w(Scheduler());
        PassTaskName(&w, c.Name, c.Kind);
        ASSERT_EQ(w.Page(), TNewTaskWizard::pgTriggerDetails);
        c.Set(&w);
        ASSERT_TRUE(w.ui->btnNext->isEnabled());
        w.ui->btnNext->click();
        ASSERT_EQ(w.Page(), TNewTaskWizard::pgAccountInfo);
        ASSERT_EQ(w.TaskItem->Triggers().Count(), 1u);
        // The trigger is read from the wizard's unsaved task, since Next on the details page has
        // already put the values there.
        c.Check(w.TaskItem->Triggers()[0].Data());
        // Drops the task, which is why the store is still empty after all cases.
        w.EndWizard(false);
    }
    EXPECT_EQ(StoredCount(), 0u);
}

TEST_F(ScheduledTasksTest, BackAndCancelLeaveNothingAndAFailedFinishStays) {
    {
        // Back from the details drops the unsaved task.
        TNewTaskWizard w(Scheduler());
        PassTaskName(&w, "gone", 0);
        w.ui->btnBack->click();
        EXPECT_EQ(w.TaskItem, nullptr);
        // The scheduler must forget the task too, not just the wizard, or the name would seem
        // taken on the next try.
        EXPECT_EQ(Scheduler().OpenTask("gone"), nullptr);
        w.EndWizard(false);
        EXPECT_EQ(Fixture.Crontab(), "");
        EXPECT_EQ(StoredCount(), 0u);
    }
    {
        // Cancel on Finish: nothing was written, nothing is scheduled.
        TNewTaskWizard w(Scheduler());
        PassTaskName(&w, "dropped", 0);
        w.ui->btnNext->click();
        w.ui->btnNext->click();
        ASSERT_EQ(w.Page(), TNewTaskWizard::pgFinish);
        w.ui->btnCancel->click();
        EXPECT_EQ(w.result(), QDialog::Rejected);
        // EndWizard(false) follows a rejected wizard and must leave neither a crontab line, nor a
        // stored task, nor an open one.
        w.EndWizard(false);
        EXPECT_EQ(Fixture.Crontab(), "");
        EXPECT_EQ(StoredCount(), 0u);
        EXPECT_EQ(Scheduler().OpenTask("dropped"), nullptr);
    }
    {
        // A Finish that cannot write says why and stays; the next one writes.
        TNewTaskWizard w(Scheduler());
        PassTaskName(&w, "later", 0);
        w.ui->btnNext->click();
        w.ui->btnNext->click();
        ASSERT_EQ(w.Page(), TNewTaskWizard::pgFinish);
        // Finish reads the crontab before it writes, so a failing read is enough to stop it. The
        // flag is cleared right after the click so that the second Finish can succeed.
        Crontab->FailRead = true;
        w.ui->btnNext->click();
        Crontab->FailRead = false;
        EXPECT_EQ(w.Page(), TNewTaskWizard::pgFinish);
        // The wizard must not count as accepted, or it would close and lose what the user entered.
        EXPECT_NE(w.result(), QDialog::Accepted);
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"The crontab cannot be read."});
        EXPECT_EQ(Fixture.Crontab(), "");
        // The same wizard with the same task is tried again, so the failed attempt must leave it
        // fit for use.
        w.ui->btnNext->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        w.EndWizard(true);
        EXPECT_EQ(Stored("later").Name, "later");
        EXPECT_NE(Fixture.Crontab().find(UCrontabText::TaskMarker("later")), std::string::npos);
    }
}

TEST_F(ScheduledTasksTest, TextToDurationAndTimeIndex) {
    // Durations are in ISO 8601 form, with hours and minutes after a T and days before it.
    // "Immediately" is a duration of zero, while empty text and text that is not understood come
    // back unchanged.
    const std::pair<const char*, const char*> cases[] = {{"1 hour", "PT1H"}, {"3 days", "P3D"},
                                                         {"30 minutes", "PT30M"}, {"", ""},
                                                         {"x", "x"}, {"Immediately", "PT0S"}};
    for (const auto& [text, duration] : cases) EXPECT_EQ(TPropsDlg::TextToDuration(text), duration) << text;
    const std::vector<std::string> entries = {"Immediately", "30 days", "90 days"};
    EXPECT_EQ(TPropsDlg::GetTimeIndex(entries, "PT0S"), 0);
    // An entry matches when its text stands for the duration: "90 days" at index 2 is P90D.
    // Without a match the result is -1, which a combo box takes as no selection.
    EXPECT_EQ(TPropsDlg::GetTimeIndex(entries, "P90D"), 2);
    EXPECT_EQ(TPropsDlg::GetTimeIndex(entries, "P7D"), -1);
    EXPECT_EQ(TPropsDlg::GetTimeIndex(entries, ""), -1);
}

TEST_F(ScheduledTasksTest, PropertiesLoadAndSaveTheSettings) {
    TTaskItem& task = Fixture.SaveDaily("props");
    // In order: the longest run time, the restart interval, the number of restarts, the time until
    // deletion, and two values that the dialog must give back unchanged.
    task.SetTimeSettings({"PT72H", "PT1M", "3", "PT0S", "PT10M", "PT1H"});
    task.Triggers()[0].SetRepetitionInterval(90);
    task.SetComment("note");
    task.SetVistaFlags(task.VistaFlags() | FlagBit(tfvNeedLogon));
    // Stores the settings and closes the task, which is opened again below before the dialog loads
    // it.
    task.Close(true);

    auto* dlg = BuildForm<TPropsDlg>();
    dlg->Task = &task;
    task.Open();
    dlg->LoadVistaTask();
    Ui::PropsDlg& ui = *dlg->ui;
    EXPECT_EQ(dlg->windowTitle().toStdString(), "props Properties");
    EXPECT_EQ(ui.EditRestartTime->currentText().toStdString(), "1 minute");
    EXPECT_TRUE(ui.CheckTaskFails->isChecked());
    EXPECT_EQ(ui.EditRestartCount->value(), 3);
    // PT72H is none of the entries offered, so nothing is selected, the box is unticked and its
    // list is disabled.
    EXPECT_EQ(ui.EditStopRuning->currentIndex(), -1);
    EXPECT_FALSE(ui.CheckStopRuning->isChecked());
    EXPECT_FALSE(ui.EditStopRuning->isEnabled());
    EXPECT_EQ(ui.EditDeleteAfter->currentText().toStdString(), "Immediately");
    EXPECT_EQ(ui.memComments->toPlainText().toStdString(), "note");
    EXPECT_EQ(ui.StringGrid1->item(0, 0)->text().toStdString(), "Start a programm");
    EXPECT_EQ(ui.LabeledEditName->text().toStdString(), "/bin/true");
    EXPECT_EQ(ui.lblLastRunTime->text().toStdString(), "Never");
    EXPECT_EQ(ui.cbSchedule->itemText(0).toStdString(), "At 09:07 every day every 90 minutes");
    EXPECT_FALSE(dlg->Panels->pnlDaily->isHidden());
    EXPECT_TRUE(dlg->Panels->pnlWeekly->isHidden());
    EXPECT_TRUE(dlg->Panels->chkRepeatTask->isChecked());
    // 90 minutes are not a whole number of hours, so they are shown in minutes.
    EXPECT_EQ(dlg->Panels->cbbIntervalUnit->currentText().toStdString(), "minute(s)");
    EXPECT_EQ(dlg->Panels->edtIntervalMinutesOrHours->value(), 90);

    // The idle times follow "Start if the computer is idle".
    EXPECT_FALSE(ui.EditIdle->isEnabled());
    // Ticking the idle condition enables its two times and the flag that depends on it.
    ui.ListVistaFlags->item(tfvRunOnlyIfIdle)->setCheckState(Qt::Checked);
    EXPECT_TRUE(ui.EditIdle->isEnabled());
    EXPECT_TRUE(ui.EditIdleWait->isEnabled());
    EXPECT_TRUE(ui.ListVistaFlags->item(tfvStopOnIdleEnd)->flags() & Qt::ItemIsEnabled);
    ui.CheckStopRuning->setChecked(true);
    // Ticking a box fills in its default. This one replaces the 72 hours that could not be shown.
    EXPECT_EQ(ui.EditStopRuning->currentText().toStdString(), "8 hours");
    // The box is already ticked with "Immediately", so it has to be cleared first for the default
    // of 180 days to come in.
    ui.CheckDeleteAfter->setChecked(false);
    ui.CheckDeleteAfter->setChecked(true);
    EXPECT_EQ(ui.EditDeleteAfter->currentText().toStdString(), "180 days");
    // Clears the restart interval but only disables the count, which is why "3" is still stored
    // below.
    ui.CheckTaskFails->setChecked(false);
    EXPECT_EQ(ui.EditRestartTime->currentIndex(), -1);
    EXPECT_FALSE(ui.EditRestartCount->isEnabled());
    ui.LabeledEditParameters->setText("-v");
    dlg->Panels->edtIntervalMinutesOrHours->setValue(2);
    dlg->Panels->cbbIntervalUnit->setCurrentIndex(1);
    ui.PageControl1->setCurrentIndex(1);
    GrabNow(dlg, "PropsDlg_Schedule");
    ui.PageControl1->setCurrentIndex(2);
    GrabNow(dlg, "PropsDlg_Settings");
    ui.PageControl1->setCurrentIndex(0);

    bool asked = false;
    // The assignment records the call and also answers as if OK had been pressed.
    dlg->EditAccount = [&](std::string&, std::string&) { return asked = true; };
    dlg->SaveVistaTask();
    task.Close(true);
    EXPECT_FALSE(asked);  // "Start Only when user logged on" is still ticked
    const TTaskData stored = Stored("props");
    // "8 hours" became PT8H, the cleared restart interval is empty and "180 days" became P180D;
    // the other three values are as they were set at the start.
    EXPECT_EQ(stored.TimeSettings, (std::array<std::string, 6>{"PT8H", "", "3", "P180D", "PT10M", "PT1H"}));
    EXPECT_EQ(stored.Actions[0].Parameters, "-v");
    EXPECT_NE(stored.VistaFlags & FlagBit(tfvRunOnlyIfIdle), 0u);
    // 2 hours from the schedule page, stored as 120 minutes.
    EXPECT_EQ(stored.Triggers[0].RepetitionInterval, 120);
    EXPECT_EQ(stored.Triggers[0].RepetitionDuration, 1440);

    // Shown again, 120 minutes are 2 hours.
    TPropsDlg again;
    again.Task = &task;
    again.LoadVistaTask();
    EXPECT_EQ(again.Panels->cbbIntervalUnit->currentText().toStdString(), "hour(s)");
    EXPECT_EQ(again.Panels->edtIntervalMinutesOrHours->value(), 2);
    EXPECT_EQ(again.ui->EditDeleteAfter->currentText().toStdString(), "180 days");
}

TEST_F(ScheduledTasksTest, WithoutLogonTheAccountIsAskedAndCancelKeepsIt) {
    TTaskItem& task = Fixture.SaveDaily("acct");
    task.SetAccountInformation("ann", "");
    task.SetVistaFlags(task.VistaFlags() | FlagBit(tfvNeedLogon));
    task.Close(true);
    // First cancelled, then confirmed, on the same task. The second round therefore starts from
    // what the first one stored.
    for (bool ok : {false, true}) {
        TPropsDlg dlg;
        dlg.Task = &task;
        task.Open();
        dlg.LoadVistaTask();
        dlg.ui->ListVistaFlags->item(tfvNeedLogon)->setCheckState(Qt::Unchecked);
        // A different comment in each round shows that the other changes are saved even when the
        // account question is cancelled.
        dlg.ui->memComments->setPlainText(ok ? "second" : "first");
        std::string askedFor;
        dlg.EditAccount = [&](std::string& user, std::string& password) {
            askedFor = user;
            // Both values are overwritten before the answer is given, so on cancel the dialog must
            // ignore them and keep ann. On OK the blank name is stored.
            user = "";
            password = "";
            return ok;
        };
        dlg.SaveVistaTask();
        task.Close(true);
        EXPECT_EQ(askedFor, ok ? "ann" : "ann");
        const TTaskData stored = Stored("acct");
        EXPECT_EQ(stored.Comment, ok ? "second" : "first");
        EXPECT_EQ(stored.AccountName, ok ? "" : "ann");
        EXPECT_EQ(stored.VistaFlags & FlagBit(tfvNeedLogon), 0u);
    }
}

TEST_F(ScheduledTasksTest, TheAccountDialogOpensOnSystem) {
    // Set before the dialog is built, as the test below also builds a new one after changing the
    // answer.
    SetTaskAdministratorTest([] { return true; });
    auto* dlg = BuildForm<TfrmTaskAccount>();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Task Account Details");
    EXPECT_TRUE(dlg->ui->ckbUseSystem->isEnabled());
    // SYSTEM is shown as a ticked box with name and password disabled, not as text in the name
    // field.
    dlg->Load("SYSTEM", "");
    EXPECT_TRUE(dlg->ui->ckbUseSystem->isChecked());
    EXPECT_FALSE(dlg->ui->edUserName->isEnabled());
    EXPECT_FALSE(dlg->ui->edPassword->isEnabled());
    EXPECT_FALSE(dlg->ui->ckbShowPassword->isEnabled());
    // Filled beforehand, so that the empty strings below can only come from Read. SYSTEM is handed
    // back as a blank name with a blank password.
    std::string user = "x", password = "y";
    dlg->Read(user, password);
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");

    dlg->Load("ann", "secret");
    // Loading an ordinary user into the same dialog must undo the state left by SYSTEM.
    EXPECT_FALSE(dlg->ui->ckbUseSystem->isChecked());
    EXPECT_EQ(dlg->ui->edPassword->echoMode(), QLineEdit::Password);
    dlg->ui->ckbShowPassword->setChecked(true);
    EXPECT_EQ(dlg->ui->edPassword->echoMode(), QLineEdit::Normal);
    dlg->ui->ckbShowPassword->setChecked(false);
    dlg->Read(user, password);
    EXPECT_EQ(user, "ann");

    // Without administrator rights SYSTEM cannot be chosen.
    SetTaskAdministratorTest([] { return false; });
    TfrmTaskAccount plain;
    EXPECT_FALSE(plain.ui->ckbUseSystem->isEnabled());
}

}  // namespace
}  // namespace qm::test
