/*
 * Leads the user through five pages and builds one scheduled task from them. GoNext does the work
 * of the page being left: the Task Name page creates or takes over the task, the details page sets
 * its trigger, the account page its user and logon, and the last page writes it. Until then the
 * changes live in the scheduler's task object, and DiscardTask drops them by making the scheduler
 * read its tasks again. TaskItem is null before the Task Name page is passed and after a discard,
 * and the code on later pages counts on it being set. UpdateActions keeps Next disabled while the
 * current page lacks a needed input.
 */
#include "app/ui/TaskWizard.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <filesystem>

#include "app/UScheduleTaskUtil.h"
#include "app/UTaskLogon.h"
#include "app/ui/AccountDetails.h"
#include "app/ui/UTriggerPanels.h"
#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "ui_TaskWizard.h"

namespace qm {

namespace {

// Kinds started by an event rather than a time: they have no details page.
bool IsEventKind(TTriggerType kind) {
    // A range test, so it depends on the order of the enum: a kind placed between ttOnIdle and
    // ttOnUnlock counts as an event and skips the details page.
    return kind >= TTriggerType::ttOnIdle && kind <= TTriggerType::ttOnUnlock;
}

TTriggerDetails NoDetails() { return {}; }

// One logon source for all wizards, created on first use. It is returned by reference so that
// SetWindowLogon can assign to it; it stays empty until then, and GoNext checks for that.
TNewTaskWizard::TWindowLogon& WindowLogon() {
    static TNewTaskWizard::TWindowLogon logon;
    return logon;
}

}  // namespace

void TNewTaskWizard::SetWindowLogon(TWindowLogon logon) {
    WindowLogon() = std::move(logon);
}

QPixmap TaskPagePicture() {
    QPixmap picture(110, 250);
    picture.fill(QColor(0x1f, 0x4e, 0x79));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // A calendar leaf with a clock over it.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(0xf4, 0xf1, 0xe8));
    p.drawRect(18, 40, 74, 70);
    p.setBrush(QColor(0xc0, 0x39, 0x2b));
    p.drawRect(18, 40, 74, 16);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    // Three rows of five day squares. The last starts at x 24 + 4 * 13 = 76 and y 64 + 2 * 14 =
    // 92, so with its size of 9 it stays inside the leaf, which ends at 92 and 110.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) p.drawRect(24 + c * 13, 64 + r * 14, 9, 9);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(0x2e, 0x86, 0xc1));
    p.drawEllipse(QPoint(78, 112), 22, 22);
    p.drawLine(78, 112, 78, 98);
    p.drawLine(78, 112, 88, 117);
    return picture;
}

// Fields get their first values before the signals are connected, so no handler runs on a
// half-prepared page. That is why ChangeMonthlyClick and UpdateButtons are called by hand.
TNewTaskWizard::TNewTaskWizard(TTaskScheduler& scheduler, QWidget* parent)
    : QDialog(parent), Scheduler(&scheduler), ui(std::make_unique<Ui::NewTaskWizard>()) {
    ui->setupUi(this);
    Panels = std::make_unique<TTriggerPanels>(*ui);
    ui->Image1->setPixmap(TaskPagePicture());
    Panels->SetAllPickers(Scheduler->Context.Clock());
    ui->PageControl->setCurrentIndex(pgCustomData);
    ui->edtAccount->setText(ToQ(CurrentUserName()));
    ui->edtCreator->setText(ToQ(CurrentUserName()));
    ui->edtApplicationName->setText(ToQ(USystemUtil::GetExePath()));
    ui->cbTriggerType->setCurrentIndex(0);
    // No week and no day are chosen at first, which keeps Next disabled for a monthly trigger by
    // weekday until the user picks both.
    ui->cbWhichWeek->setCurrentIndex(-1);
    ui->cbDaysOfTheWeek->setCurrentIndex(-1);
    ChangeMonthlyClick();

    connect(ui->btnNext, &QPushButton::clicked, this, Guarded([this](bool) { GoNext(); }));
    connect(ui->btnBack, &QPushButton::clicked, this, Guarded([this](bool) { GoBack(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnBrowse, &QPushButton::clicked, this, Guarded([this](bool) { btnBrowseClick(); }));
    // The activated signal comes from a choice by the user, not from setCurrentIndex in code; the
    // currentIndexChanged connection below covers both.
    connect(ui->cbTriggerType, &QComboBox::activated, this, Guarded([this](int) { ComboBox1Select(); }));
    connect(ui->RadioButton7, &QRadioButton::toggled, this, [this] { RadioButton7Click(); });
    connect(ui->rbMonthlyDate, &QRadioButton::toggled, this, [this] { ChangeMonthlyClick(); });
    // Next follows the inputs it depends on.
    const auto update = [this] { UpdateActions(); };
    connect(ui->edtTaskName, &QLineEdit::textChanged, this, update);
    connect(ui->edtAccount, &QLineEdit::textChanged, this, update);
    connect(ui->cbTriggerType, &QComboBox::currentIndexChanged, this, update);
    connect(ui->cbWhichWeek, &QComboBox::currentIndexChanged, this, update);
    connect(ui->cbDaysOfTheWeek, &QComboBox::currentIndexChanged, this, update);
    connect(ui->rbMonthlyDow, &QRadioButton::toggled, this, update);
    for (QCheckBox* box : Panels->Weekdays) connect(box, &QCheckBox::toggled, this, update);
    for (QCheckBox* box : Panels->Months) connect(box, &QCheckBox::toggled, this, update);
    UpdateButtons();
}

TNewTaskWizard::~TNewTaskWizard() = default;

void TNewTaskWizard::SetProgram(const std::string& path) { ui->edtApplicationName->setText(ToQ(path)); }

// Runs the dialog modally and then always settles the task through EndWizard, whichever way the
// dialog was closed.
bool TNewTaskWizard::Execute() {
    UpdateButtons();
    UUIUtil::FocusFirstInput(ui->PageControl->currentWidget());
    const bool finished = exec() == QDialog::Accepted;
    EndWizard(finished);
    return finished;
}

// A Finish through GoNext has already saved, and saved_ keeps the task from being written twice.
// The save here serves a dialog accepted in another way.
void TNewTaskWizard::EndWizard(bool finished) {
    if (!finished)
        DiscardTask();
    else if (!saved_)
        SaveTask();
}

int TNewTaskWizard::Page() const { return ui->PageControl->currentIndex(); }

// The whole part of a TDateTime is its day and the fraction its time, so 45000.75 (18:00) becomes
// 45000. The scheduler's clock is used, so the date agrees with the one the scheduler works by.
TDateTime TNewTaskWizard::Today() const { return std::floor(Scheduler->Context.Clock()); }

// Sets what depends on the page and the user's rights, then lets UpdateActions decide on Next.
// Call it after each page change.
void TNewTaskWizard::UpdateButtons() {
    // Cron always has the newer interface, so the box shows.
    const bool admin = IsTaskAdministrator();
    ui->ckbVistaHighestPrivileges->setEnabled(admin);
    // A disabled box could still be ticked, so the tick goes too.
    if (!admin) ui->ckbVistaHighestPrivileges->setChecked(false);
    ui->btnBack->setEnabled(Page() != pgCustomData);
    ui->btnNext->setText(Page() == pgFinish ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
    UpdateActions();
}

// Decides whether Next is enabled for the current page. Pages without a case, the first and the
// last, always allow it.
void TNewTaskWizard::UpdateActions() {
    bool enabled = true;
    switch (Page()) {
        case pgTaskName:
            enabled = ui->cbTriggerType->currentIndex() >= 0 && !ui->edtTaskName->text().isEmpty();
            break;
        case pgTriggerDetails:
            switch (GetTriggerType()) {
                case TTriggerType::ttWeekly: enabled = Panels->WeekdayMask() != 0; break;
                case TTriggerType::ttMonthlyDate: enabled = Panels->MonthMask() != 0; break;
                case TTriggerType::ttMonthlyDow:
                    // Without a week and a day the trigger would name neither.
                    enabled = Panels->MonthMask() != 0 && ui->cbWhichWeek->currentIndex() >= 0 &&
                              ui->cbDaysOfTheWeek->currentIndex() >= 0;
                    break;
                default: break;
            }
            break;
        case pgAccountInfo: enabled = !ui->edtAccount->text().isEmpty(); break;
        default: break;
    }
    ui->btnNext->setEnabled(enabled);
}

// Index 3, monthly, stands for two kinds, and the radio buttons of the details page tell which.
// Index 0 and no selection (-1) both give ttOnce.
TTriggerType TNewTaskWizard::GetTriggerType() const {
    switch (ui->cbTriggerType->currentIndex()) {
        case 1: return TTriggerType::ttDaily;
        case 2: return TTriggerType::ttWeekly;
        case 3: return ui->rbMonthlyDow->isChecked() ? TTriggerType::ttMonthlyDow : TTriggerType::ttMonthlyDate;
        case 4: return TTriggerType::ttAtStartup;
        default: return TTriggerType::ttOnce;
    }
}

// Creates the task or takes over an existing one of the same name, then fills in the program and
// texts. It does nothing when a task is already held. If the user declines the replacement,
// TaskItem stays null, and GoNext takes that as the sign to stay on the page.
void TNewTaskWizard::PrepareTask() {
    if (TaskItem != nullptr) return;
    const std::string name = FromQ(ui->edtTaskName->text());
    if (TTaskItem* existing = Scheduler->OpenTask(name)) {
        if (!Dialogs().Confirm("A task with the name " + name + " already exists.  Do you want to replace it?"))
            return;
        TaskItem = existing;
        TaskItem->Open();
        // The old triggers go, so the one added next has index 0, where GoNext looks for it. The
        // new task in the other branch gets its first trigger the same way.
        TaskItem->Triggers().Clear();
        TaskItem->Triggers().Add(TriggerType);
        // Replaced, the task runs the new program only.
        TaskItem->ClearActions();
    } else {
        TaskItem = &Scheduler->NewTaskItem(name);
        TaskItem->Triggers().Add(TriggerType);
    }
    TaskItem->SetCurrentAction(1);
    TaskItem->InsertAction(kActionExec);
    const std::string program = FromQ(ui->edtApplicationName->text());
    TaskItem->SetApplicationName(program);
    // As typed: the task's name is never one of the program's parameters
    // (a task named "logfile=x" would be one).
    TaskItem->SetParameters(FromQ(ui->edtParameters->text()));
    TaskItem->SetWorkingDirectory(FromQ(ui->edtWorkDir->text()));
    if (ui->ckbVistaHighestPrivileges->isChecked() && IsTaskAdministrator()) TaskItem->SetRunLevel(1);
    TaskItem->SetComment(FromQ(ui->memComments->toPlainText()));
    TaskItem->SetCreator(FromQ(ui->edtCreator->text()));
}

// The page must change before UpdateButtons, which reads the current page to set the buttons.
void TNewTaskWizard::GoToPage(int page) {
    ui->PageControl->setCurrentIndex(page);
    UpdateButtons();
    UUIUtil::FocusFirstInput(ui->PageControl->currentWidget());
}

// Copies the inputs of the details page into the trigger, by the kind in TriggerType, which GoNext
// sets just before. Event kinds have no inputs there and leave the trigger as it is.
void TNewTaskWizard::SetTriggerValues(TTrigger& trigger) {
    switch (TriggerType) {
        case TTriggerType::ttOnce:
            trigger.SetStartTime(PickerTime(Panels->dtStartTimeOnce));
            // A single run takes its date from the picker, while the weekly and monthly-by-date
            // kinds begin today.
            trigger.SetBeginDate(PickerDate(Panels->dtStartDateOnce));
            trigger.SetDetails(NoDetails());
            break;
        case TTriggerType::ttDaily: Panels->SaveDaily(trigger, true); break;
        case TTriggerType::ttWeekly: {
            trigger.SetStartTime(PickerTime(Panels->dtStartTimeWeekly));
            trigger.SetBeginDate(Today());
            TTriggerDetails d;
            d.WeeksInterval = Panels->seWeekInterval->value();
            d.DaysOfTheWeek = Panels->WeekdayMask();
            trigger.SetDetails(d);
            break;
        }
        case TTriggerType::ttMonthlyDate: {
            trigger.SetStartTime(PickerTime(Panels->dtStartTimeMonthly));
            trigger.SetBeginDate(Today());
            TTriggerDetails d;
            // Days is a bit mask with day 1 in bit 0: day 15 gives 1 << 14, or 16384.
            d.Days = 1u << (ui->seMonthDay->value() - 1);
            d.Months = Panels->MonthMask();
            trigger.SetDetails(d);
            break;
        }
        case TTriggerType::ttMonthlyDow: {
            trigger.SetStartTime(PickerTime(Panels->dtStartTimeMonthly));
            TTriggerDetails d;
            // Weeks count from 1 and the list from 0, so the first entry gives 1. The weekday is a
            // bit instead: entry 3 gives 1 << 3 = 8. The max keeps the shift from going negative
            // when nothing is selected.
            d.WhichWeek = ui->cbWhichWeek->currentIndex() + 1;
            d.DaysOfTheWeek = 1u << std::max(ui->cbDaysOfTheWeek->currentIndex(), 0);
            d.Months = Panels->MonthMask();
            trigger.SetDetails(d);
            break;
        }
        default: break;
    }
}

// Each case stores its page's inputs first and moves on last, so a return before GoToPage leaves
// the user where they are.
void TNewTaskWizard::GoNext() {
    switch (Page()) {
        case pgCustomData: GoToPage(pgTaskName); break;
        case pgTaskName: {
            TriggerType = GetTriggerType();
            PrepareTask();
            if (TaskItem == nullptr) return;
            TTrigger& trigger = TaskItem->Triggers()[0];
            trigger.SetTriggerType(TriggerType);
            trigger.SetBeginDate(Today());
            Panels->ShowPanelOf(static_cast<int>(TriggerType));
            // An event needs no details, so its values are set here and the wizard goes straight
            // to the account page.
            if (IsEventKind(TriggerType)) {
                trigger.SetStartTime(Scheduler->Context.Clock());
                trigger.SetBeginDate(Today());
                trigger.SetUserName(ui->RadioButton8->isChecked() ? FromQ(ui->edUser->text()) : std::string());
                trigger.SetConnectionKind(ui->RadioButton10->isChecked() ? 1 : 2);
                GoToPage(pgAccountInfo);
            } else {
                GoToPage(pgTriggerDetails);
            }
            ShowSummary();
            break;
        }
        case pgTriggerDetails: {
            // The kind is read again because the monthly radio buttons may have changed it since
            // the Task Name page. The trigger is then built anew, so nothing of the former kind or
            // of an earlier pass stays in it.
            TriggerType = GetTriggerType();
            TaskItem->Triggers().Clear();
            TTrigger& trigger = TaskItem->Triggers().Add(TriggerType);
            trigger.SetBeginDate(Today());
            SetTriggerValues(trigger);
            TaskItem->Triggers().ApplyChanges();
            GoToPage(pgAccountInfo);
            ShowSummary();
            break;
        }
        case pgAccountInfo: {
            const std::string user = UStringUtil::Trim(FromQ(ui->edtAccount->text()));
            const std::string password = UStringUtil::Trim(FromQ(ui->edtPassword1->text()));
            // UpdateActions tests the untrimmed text, so an account of blanks enables Next; it is
            // empty after trimming and stops here.
            if (user.empty()) return;
            TaskItem->SetAccountInformation(user, password);
            TaskItem->SetVistaFlags(TaskItem->VistaFlags() & ~FlagBit(tfvNeedLogon));
            // The task runs without a window: its logon goes with it, or the user hears why it
            // cannot before Finish.
            const TTaskLogonCheck logon =
                UTaskLogon::Check(FromQ(ui->edtApplicationName->text()), FromQ(ui->edtParameters->text()),
                                  FromQ(ui->edtWorkDir->text()), WindowLogon() ? WindowLogon()() : nullptr);
            // Check gets the parameters from the input field, not from the task, so going back and
            // forth starts from what the user typed each time instead of from an earlier result.
            TaskItem->SetParameters(logon.Parameters);
            GoToPage(pgFinish);
            ShowSummary();
            // The warning does not hold the user back: the last page is already shown and Finish
            // stays possible.
            if (!logon.Problem.empty()) Dialogs().ShowWarning(logon.Problem);
            break;
        }
        default:
            // When the save fails, the wizard stays open on the last page, so the user can try
            // again or cancel.
            if (SaveTask()) accept();
            break;
    }
}

void TNewTaskWizard::GoBack() {
    int page = Page();
    if (page == pgCustomData) return;
    // Leaving the details page backwards drops the task, so the next pass through PrepareTask uses
    // the name and program as they are then.
    if (page == pgTriggerDetails) DiscardTask();
    // Skips the details page for events: from the account page (3) to 2 here, then to the Task
    // Name page (1) below. A weekly task goes from 3 to 2.
    if (page == pgAccountInfo && IsEventKind(TriggerType)) --page;
    GoToPage(page - 1);
}

// The scheduler reads its tasks again: a new one goes, a replaced one is as it was.
void TNewTaskWizard::DiscardTask() {
    if (TaskItem == nullptr) return;
    // Cleared before the refresh, after which the pointer could no longer be relied on, even if
    // Refresh throws.
    TaskItem = nullptr;
    Scheduler->Refresh();
}

// Close(true) writes the task. False means that there was no task or that the write failed; saved_
// is set after success, so a failed save can be repeated.
bool TNewTaskWizard::SaveTask() {
    if (TaskItem == nullptr) return false;
    try {
        TaskItem->Close(true);
    } catch (const std::exception& e) {
        // The user's to fix (no crontab command, cron not allowed): say why.
        Dialogs().ShowWarning(e.what());
        return false;
    }
    saved_ = true;
    return true;
}

void TNewTaskWizard::ShowSummary() {
    if (TaskItem == nullptr) return;
    ui->lblTaskResult->setText(ui->edtTaskName->text());
    ui->lblTaskNextTime->setText(ToQ(UScheduleTaskUtil::GetScheduleText(*TaskItem)));
}

void TNewTaskWizard::ComboBox1Select() {
    // Cron serves none of the kinds that ask for a user or a connection.
    ui->GroupBox1->hide();
    ui->GroupBox2->hide();
    UpdateActions();
}

void TNewTaskWizard::RadioButton7Click() { ui->edUser->setEnabled(ui->RadioButton8->isChecked()); }

// Enables the inputs of the chosen monthly form, either the day of the month or the week with its
// weekday.
void TNewTaskWizard::ChangeMonthlyClick() {
    const bool byDate = ui->rbMonthlyDate->isChecked();
    ui->seMonthDay->setEnabled(byDate);
    ui->cbWhichWeek->setEnabled(!byDate);
    ui->cbDaysOfTheWeek->setEnabled(!byDate);
}

// Takes the chosen file as the program and its folder as the working directory: "/home/me/job.sh"
// gives "/home/me". Cancelling the file dialog changes neither field.
void TNewTaskWizard::btnBrowseClick() {
    TFileDialogOptions options;
    options.Filter = "Shell scripts (*.sh)|*.sh|All Files (*)|*";
    options.FileName = FromQ(ui->edtApplicationName->text());
    const auto file = Dialogs().OpenFileName(options);
    if (!file) return;
    ui->edtApplicationName->setText(ToQ(*file));
    std::string folder = std::filesystem::path(*file).parent_path().string();
    // The size test keeps the root: for "/job.sh" the folder is "/" and must not become empty.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    ui->edtWorkDir->setText(ToQ(folder));
}

bool ExecuteNewTaskWizard(TTaskScheduler& scheduler, const std::string& programPath, TTaskItem** item) {
    TNewTaskWizard wizard(scheduler, QApplication::activeWindow());
    if (!programPath.empty()) wizard.SetProgram(programPath);
    const bool finished = wizard.Execute();
    // The wizard ends with this function but the task does not, as the scheduler owns it. The
    // pointer is good until the scheduler reads its tasks again. Without Finish the caller gets
    // null.
    if (item != nullptr) *item = finished ? wizard.TaskItem : nullptr;
    return finished;
}

}  // namespace qm
