/*
 * Shows a scheduled task's properties in a dialog and writes them back when the user accepts.
 * ShowTaskProperties opens the task, lets LoadVistaTask fill the controls, runs the dialog and
 * calls SaveVistaTask on OK, then closes the task with that outcome. Actions are edited through
 * one set of fields, so the row being left is saved before another is loaded; triggers are shown
 * in one panel per kind. Two flags, Refreshing and loadingActions_, keep changes made by the code
 * from being handled as the user's.
 */
#include "app/ui/Props.h"

#include <QApplication>
#include <QHeaderView>

#include "app/UScheduleTaskUtil.h"
#include "app/ui/AccountDetails.h"
#include "app/ui/UTriggerPanels.h"
#include "foundation/UMathUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"
#include "ui_Props.h"

namespace qm {

namespace {

// Positions in the six-element array that Task->TimeSettings gives and SetTimeSettings takes.
// Loading and saving both index by these, so the order has to match the task's.
enum TTimeSetting { tsExecutionLimit, tsRestartInterval, tsRestartCount, tsDeleteAfter, tsIdle, tsIdleWait };

std::vector<std::string> Entries(const QComboBox* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i) entries.push_back(FromQ(list->itemText(i)));
    return entries;
}

// No selection gives an empty duration, which is how a setting that is switched off is stored.
std::string DurationOf(const QComboBox* list) {
    return list->currentIndex() < 0 ? std::string() : TPropsDlg::TextToDuration(FromQ(list->currentText()));
}

// The reverse of DurationOf: an empty duration, or one that no entry stands for, leaves the list
// without a selection.
void SelectDuration(QComboBox* list, const std::string& duration) {
    list->setCurrentIndex(TPropsDlg::GetTimeIndex(Entries(list), duration));
}

void SetChecked(QListWidget* list, int row, bool checked) {
    list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool IsChecked(const QListWidget* list, int row) { return list->item(row)->checkState() == Qt::Checked; }

// Row i becomes bit i, so rows 0 and 2 checked give 1 + 4 = 5. The shift limits a list to 32 rows,
// and the row order is part of the stored value.
std::uint32_t CheckedMask(const QListWidget* list) {
    std::uint32_t mask = 0;
    for (int i = 0; i < list->count(); ++i)
        if (IsChecked(list, i)) mask |= 1u << i;
    return mask;
}

// Sets every row, clearing those whose bit is 0; bits beyond the last row are ignored.
void SetCheckedMask(QListWidget* list, std::uint32_t mask) {
    for (int i = 0; i < list->count(); ++i) SetChecked(list, i, (mask & (1u << i)) != 0);
}

}  // namespace

TPropsDlg::TPropsDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::PropsDlg>()) {
    ui->setupUi(this);
    // Built after setupUi, since it works on the widgets created there.
    Panels = std::make_unique<TTriggerPanels>(*ui);
    ui->StringGrid1->setTabKeyNavigation(false);  // Tab goes on to the next control
    // Held as a replaceable function, so SaveVistaTask can get an account without this dialog
    // being shown.
    EditAccount = [](std::string& user, std::string& password) { return EditTaskAccount(user, password); };
    ui->PageControl1->setCurrentIndex(0);
    ui->StringGrid1->setColumnWidth(0, 100);
    ui->StringGrid1->setColumnWidth(1, 180);
    ui->StringGrid1->verticalHeader()->hide();
    // Starting choices, made before the signals are connected so that no handler runs.
    // LoadVistaTask later replaces the list selections with the task's own, clearing those it has
    // no value for.
    ui->EditStopRuning->setCurrentIndex(4);
    ui->EditRestartTime->setCurrentIndex(3);
    ui->EditRestartCount->setValue(0);
    ui->EditDeleteAfter->setCurrentIndex(2);
    ui->EditIdle->setCurrentIndex(3);
    ui->EditIdleWait->setCurrentIndex(4);
    // Only the newer interface's panels exist.
    ui->btnEdit->hide();
    const bool admin = IsTaskAdministrator();
    // The disabled state matters on saving too: SaveVistaTask then leaves the run level alone.
    ui->ckbVistaHighestPrivileges->setEnabled(admin);

    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated reports only the user's choice, not setCurrentIndex, so LoadSchedule has to call
    // ShowTrigger itself.
    connect(ui->cbSchedule, &QComboBox::activated, this, Guarded([this](int) { ShowTrigger(); }));
    connect(ui->CheckTaskFails, &QCheckBox::toggled, this, Guarded([this](bool) { CheckTaskFailsClick(); }));
    connect(ui->CheckStopRuning, &QCheckBox::toggled, this, Guarded([this](bool) { CheckStopRuningClick(); }));
    connect(ui->CheckDeleteAfter, &QCheckBox::toggled, this, Guarded([this](bool) { CheckDeleteAfterClick(); }));
    // itemChanged also fires when code alters a row's check or its enabled flag, as RefreshStates
    // does; without the test that would call RefreshStates again from within itself.
    connect(ui->ListVistaFlags, &QListWidget::itemChanged, this, Guarded([this](QListWidgetItem*) {
                if (!Refreshing) clbFlagsClickCheck();
            }));
    // While the grid is being filled, a cell change must not save the edit fields, which may hold
    // another action's values. The row comparison ignores moves between columns of the same row.
    connect(ui->StringGrid1, &QTableWidget::currentCellChanged, this, Guarded([this](int row, int, int, int) {
                if (!loadingActions_ && row >= 0 && row != currentRow_) StringGrid1SelectCell(row);
            }));
    connect(ui->Button1, &QPushButton::clicked, this, Guarded([this](bool) { Button1Click(); }));
}

TPropsDlg::~TPropsDlg() = default;

// Turns a list entry into an ISO 8601 duration: "3 days" gives P3D, "1 hour" PT1H and "30 minutes"
// PT30M. Only the first letter after the blank is looked at, and any but d and h counts as
// minutes. Text without a blank passes unchanged, except "Immediately", which gives PT0S.
std::string TPropsDlg::TextToDuration(const std::string& text) {
    if (text.empty()) return {};
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) return text == "Immediately" ? "PT0S" : text;
    const std::string n = text.substr(0, blank);
    const char unit = blank + 1 < text.size() ? text[blank + 1] : '\0';
    // Days stand before the T of the format, hours and minutes after it.
    if (unit == 'd') return "P" + n + "D";
    if (unit == 'h') return "PT" + n + "H";
    return "PT" + n + "M";
}

// Compares the converted texts, not lengths of time: PT60M does not find "1 hour", which converts
// to PT1H. The first match wins, and -1 means no selection.
int TPropsDlg::GetTimeIndex(const std::vector<std::string>& entries, const std::string& duration) {
    if (duration.empty()) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (TextToDuration(entries[i]) == duration) return static_cast<int>(i);
    return -1;
}

// Needs Task to be set and opened. RefreshStates comes last because it derives the check boxes
// from the list selections made here.
void TPropsDlg::LoadVistaTask() {
    setWindowTitle(ToQ(Task->Name() + " Properties"));
    // Each row set below emits itemChanged; the flag holds back the handler until the whole mask
    // is in place.
    Refreshing = true;
    SetCheckedMask(ui->ListVistaFlags, Task->VistaFlags());
    Refreshing = false;

    TStringList details, kinds;
    Task->GetActions(details, kinds);
    // Holds back the row change handler, which would otherwise save the edit fields into an action
    // while they are being filled.
    loadingActions_ = true;
    ui->StringGrid1->setRowCount(static_cast<int>(details.Count()));
    for (std::size_t i = 0; i < details.Count(); ++i) {
        const int row = static_cast<int>(i);
        ui->StringGrid1->setItem(row, 0, new QTableWidgetItem(ToQ(kinds[i])));
        ui->StringGrid1->setItem(row, 1, new QTableWidgetItem(ToQ(details[i])));
        // Moves the task's current action and currentRow_ along with the rows, so the first action
        // has to be loaded again afterwards.
        LoadAction(row);
    }
    ui->PanelExec->setVisible(details.Count() > 0);
    if (details.Count() > 0) {
        // The handler is still held back here, so the action and its panel are loaded by the two
        // calls that follow.
        ui->StringGrid1->setCurrentCell(0, 0);
        LoadAction(0);
        ShowActionPanel(0);
    }
    loadingActions_ = false;

    const auto& settings = Task->TimeSettings();
    SelectDuration(ui->EditStopRuning, settings[tsExecutionLimit]);
    SelectDuration(ui->EditRestartTime, settings[tsRestartInterval]);
    // An empty count keeps the 0 set in the constructor and is not passed to the number
    // conversion.
    if (!settings[tsRestartCount].empty())
        ui->EditRestartCount->setValue(UMathUtil::StrToInt(settings[tsRestartCount]));
    SelectDuration(ui->EditDeleteAfter, settings[tsDeleteAfter]);
    SelectDuration(ui->EditIdle, settings[tsIdle]);
    SelectDuration(ui->EditIdleWait, settings[tsIdleWait]);

    LoadSchedule();
    ui->memComments->setPlainText(ToQ(Task->Comment()));
    ui->ckbVistaHighestPrivileges->setChecked(Task->RunLevel() == 1);
    RefreshStates();
}

// Copies the controls into the task; the changes are kept only when ShowTaskProperties then closes
// the task with true.
void TPropsDlg::SaveVistaTask() {
    Task->SetComment(FromQ(ui->memComments->toPlainText()));
    if (ui->ckbVistaHighestPrivileges->isEnabled())
        Task->SetRunLevel(ui->ckbVistaHighestPrivileges->isChecked() ? 1 : 0);
    std::array<std::string, 6> settings;
    settings[tsExecutionLimit] = DurationOf(ui->EditStopRuning);
    settings[tsRestartInterval] = DurationOf(ui->EditRestartTime);
    settings[tsRestartCount] = FromQ(ui->EditRestartCount->text());
    settings[tsDeleteAfter] = DurationOf(ui->EditDeleteAfter);
    settings[tsIdle] = DurationOf(ui->EditIdle);
    settings[tsIdleWait] = DurationOf(ui->EditIdleWait);
    Task->SetTimeSettings(settings);
    SaveActions();
    const TTaskVistaFlags flags = CheckedMask(ui->ListVistaFlags);
    // Uses the flags as now checked, not those the task was loaded with. If the account dialog is
    // cancelled, the account stays as it was and the rest is still saved.
    if ((flags & FlagBit(tfvNeedLogon)) == 0) {
        std::string user = Task->AccountName(), password;
        if (EditAccount(user, password)) Task->SetAccountInformation(user, password);
    }
    Task->SetVistaFlags(flags);
    // SaveActions may have left a later action current; this goes back to the first, as actions
    // count from 1.
    Task->SetCurrentAction(1);
    SaveTrigger();
}

void TPropsDlg::LoadSchedule() {
    const TFormatSettings& fs = FormatSettings();
    // The inner double quotes enclose the comma and blank, so they stand as plain text between the
    // time and the date.
    const std::string format = fs.LongTimeFormat + "\", \"" + fs.LongDateFormat;
    // Values up to 1 are taken as no run at all, so a zero date shows as "Never" and not as a day
    // in 1899.
    const auto runTime = [&](TDateTime t) { return t > 1 ? FormatDateTime(format, t, fs) : std::string("Never"); };
    ui->lblLastRunTime->setText(ToQ(runTime(Task->MostRecentRunTime())));
    ui->lblNextRunTime->setText(ToQ(runTime(Task->NextRunTime())));
    TStringList texts;
    UScheduleTaskUtil::GetTriggerTexts(*Task, texts);
    ui->cbSchedule->clear();
    for (std::size_t i = 0; i < texts.Count(); ++i) ui->cbSchedule->addItem(ToQ(texts[i]));
    ui->cbSchedule->setCurrentIndex(texts.Count() > 0 ? 0 : -1);
    // Visits the later triggers so that the panel of each kind gets its trigger's values, then
    // ends on the first. Where two share a kind, the later one visited overwrites the earlier; the
    // first trigger, shown last, always has its own values in place.
    for (int i = 1; i < ui->cbSchedule->count(); ++i) {
        ui->cbSchedule->setCurrentIndex(i);
        ShowTrigger();
    }
    if (ui->cbSchedule->count() > 0) ui->cbSchedule->setCurrentIndex(0);
    ShowTrigger();
}

void TPropsDlg::ShowTrigger() {
    // No kind has the number -1, so the early returns below end without a panel picked for the
    // trigger.
    Panels->ShowPanelOf(-1);
    const int index = ui->cbSchedule->currentIndex();
    // The index is -1 when the task has no triggers; it is tested before the cast, which would
    // turn it into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= Task->Triggers().Count()) return;
    const TTrigger& trigger = Task->Triggers()[static_cast<std::size_t>(index)];
    const TDateTime start = trigger.StartDateTime();
    const TTriggerType kind = trigger.TriggerType();
    switch (kind) {
        case TTriggerType::ttOnce:
            SetPickerDate(Panels->dtStartDateOnce, start);
            SetPickerTime(Panels->dtStartTimeOnce, start);
            break;
        case TTriggerType::ttDaily: Panels->ShowDaily(trigger); break;
        case TTriggerType::ttWeekly:
            SetPickerTime(Panels->dtStartTimeWeekly, start);
            Panels->SetWeekdayMask(trigger.Details().DaysOfTheWeek);
            Panels->seWeekInterval->setValue(trigger.Details().WeeksInterval);
            break;
        case TTriggerType::ttMonthlyDate:
        case TTriggerType::ttMonthlyDow: {
            // Both monthly kinds share a panel. The radio button and fields of the other kind are
            // disabled, since SaveTrigger goes by the trigger's existing type and could not store
            // a switch.
            const bool byDate = kind == TTriggerType::ttMonthlyDate;
            ui->rbMonthlyDate->setChecked(byDate);
            ui->rbMonthlyDate->setEnabled(byDate);
            ui->rbMonthlyDow->setChecked(!byDate);
            ui->rbMonthlyDow->setEnabled(!byDate);
            ui->seMonthDays->setEnabled(byDate);
            ui->cbWhichWeek->setEnabled(!byDate);
            ui->cbDaysOfTheWeeks->setEnabled(!byDate);
            Panels->SetMonthMask(trigger.Details().Months);
            SetPickerTime(Panels->dtStartTimeMonthly, start);
            if (byDate) {
                SetCheckedMask(ui->seMonthDays, trigger.Details().Days);
            } else {
                // WhichWeek counts from 1 and the list from 0, so week 2 selects index 1;
                // SaveTrigger adds the 1 back.
                ui->cbWhichWeek->setCurrentIndex(trigger.Details().WhichWeek - 1);
                SetCheckedMask(ui->cbDaysOfTheWeeks, trigger.Details().DaysOfTheWeek);
            }
            break;
        }
        default: return;
    }
    Panels->ShowPanelOf(static_cast<int>(kind));
}

// Writes the panel into the trigger selected in the list, and only that one. The case must read
// the same widgets that ShowTrigger filled for the kind.
void TPropsDlg::SaveTrigger() {
    const int index = ui->cbSchedule->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= Task->Triggers().Count()) return;
    TTrigger& trigger = Task->Triggers()[static_cast<std::size_t>(index)];
    // Starts fresh, so fields the kind does not use keep the defaults of TTriggerDetails and carry
    // nothing over from the old details.
    TTriggerDetails details;
    switch (trigger.TriggerType()) {
        case TTriggerType::ttOnce:
            trigger.SetStartTime(PickerTime(Panels->dtStartTimeOnce));
            trigger.SetBeginDate(PickerDate(Panels->dtStartDateOnce));
            trigger.SetDetails(details);
            break;
        case TTriggerType::ttDaily: Panels->SaveDaily(trigger, false); break;
        case TTriggerType::ttWeekly:
            trigger.SetStartTime(PickerTime(Panels->dtStartTimeWeekly));
            // The weekly panel is filled with a time but no date, so the trigger begins today.
            trigger.SetBeginDate(Date());
            details.WeeksInterval = Panels->seWeekInterval->value();
            details.DaysOfTheWeek = Panels->WeekdayMask();
            trigger.SetDetails(details);
            break;
        case TTriggerType::ttMonthlyDate:
            trigger.SetStartTime(PickerTime(Panels->dtStartTimeMonthly));
            trigger.SetBeginDate(Date());
            details.Months = Panels->MonthMask();
            details.Days = CheckedMask(ui->seMonthDays);
            trigger.SetDetails(details);
            break;
        case TTriggerType::ttMonthlyDow:
            trigger.SetStartTime(PickerTime(Panels->dtStartTimeMonthly));
            details.Months = Panels->MonthMask();
            details.WhichWeek = ui->cbWhichWeek->currentIndex() + 1;
            details.DaysOfTheWeek = CheckedMask(ui->cbDaysOfTheWeeks);
            trigger.SetDetails(details);
            break;
        default: trigger.SetDetails(details); break;
    }
    Task->Triggers().ApplyChanges();
}

// Brings check boxes and enabled states in line with the lists. The selection is what counts: a
// list with an entry selected has its box checked, one without has it cleared and its fields
// disabled.
void TPropsDlg::RefreshStates() {
    // setChecked and setFlags below emit signals whose handlers come back here; the flag makes
    // them return at once.
    Refreshing = true;
    const auto pair = [](QCheckBox* box, std::initializer_list<QWidget*> lists, const QComboBox* list) {
        const bool selected = list->currentIndex() >= 0;
        for (QWidget* w : lists) w->setEnabled(selected);
        box->setChecked(selected);
    };
    pair(ui->CheckTaskFails, {ui->EditRestartTime, ui->EditRestartCount}, ui->EditRestartTime);
    pair(ui->CheckStopRuning, {ui->EditStopRuning}, ui->EditStopRuning);
    pair(ui->CheckDeleteAfter, {ui->EditDeleteAfter}, ui->EditDeleteAfter);
    const bool idle = IsChecked(ui->ListVistaFlags, tfvRunOnlyIfIdle);
    ui->EditIdle->setEnabled(idle);
    ui->EditIdleWait->setEnabled(idle);
    // These two rows can be changed only while the idle condition is checked. Disabling a row
    // keeps its check mark, so CheckedMask still counts it on saving.
    for (int row : {int(tfvStopOnIdleEnd), int(tfvRestartOnIdle)}) {
        QListWidgetItem* item = ui->ListVistaFlags->item(row);
        item->setFlags(idle ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
    Refreshing = false;
}

void TPropsDlg::clbFlagsClickCheck() {
    RefreshStates();
    ui->ListVistaFlags->viewport()->update();
}

// Checking a box selects the fourth entry as a starting value, and clearing it removes the
// selection, which is then saved as an empty duration. During a refresh nothing is done, or the
// task's own value would be replaced by that entry.
void TPropsDlg::CheckTimeClick(QCheckBox* box, QComboBox* list) {
    if (Refreshing) return;
    list->setCurrentIndex(box->isChecked() ? 3 : -1);
    RefreshStates();
}

void TPropsDlg::CheckTaskFailsClick() { CheckTimeClick(ui->CheckTaskFails, ui->EditRestartTime); }
void TPropsDlg::CheckStopRuningClick() { CheckTimeClick(ui->CheckStopRuning, ui->EditStopRuning); }
void TPropsDlg::CheckDeleteAfterClick() { CheckTimeClick(ui->CheckDeleteAfter, ui->EditDeleteAfter); }

void TPropsDlg::ShowActionPanel(int row) {
    TStringList details, kinds;
    Task->GetActions(details, kinds);
    // Cron runs programs only, so the program panel is the one there is.
    ui->PanelExec->setVisible(row >= 0 && static_cast<std::size_t>(row) < details.Count());
}

// Rows count from 0 and actions from 1, so row 2 loads action 3. currentRow_ records whose values
// the fields now hold, which SaveAction relies on.
void TPropsDlg::LoadAction(int row) {
    currentRow_ = row;
    Task->SetCurrentAction(row + 1);
    ui->LabeledEditName->setText(ToQ(Task->ApplicationName()));
    ui->LabeledEditParameters->setText(ToQ(Task->Parameters()));
    ui->LabeledEditWorkDir->setText(ToQ(Task->WorkingDirectory()));
}

// Overwrites the action with whatever the fields hold, so it must run before they are loaded for
// another row. A row outside the task's actions is ignored.
void TPropsDlg::SaveAction(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= Task->ActionCount()) return;
    Task->SetCurrentAction(row + 1);
    Task->SetApplicationName(FromQ(ui->LabeledEditName->text()));
    Task->SetParameters(FromQ(ui->LabeledEditParameters->text()));
    Task->SetWorkingDirectory(FromQ(ui->LabeledEditWorkDir->text()));
}

void TPropsDlg::StringGrid1SelectCell(int row) {
    // Saving has to come first: LoadAction replaces both the fields and currentRow_, and the edits
    // to the old row would be lost.
    SaveAction(currentRow_);
    LoadAction(row);
    ShowActionPanel(row);
}

void TPropsDlg::SaveActions() {
    // The other rows hold what was saved when the selection left them.
    SaveAction(currentRow_);
}

void TPropsDlg::Button1Click() {
    TFileDialogOptions options;
    options.Filter = "Shell scripts (*.sh)|*.sh|All Files (*)|*";
    options.FileName = FromQ(ui->LabeledEditName->text());
    // A cancelled file dialog gives no value, and the name typed so far stays.
    if (const auto file = Dialogs().OpenFileName(options)) ui->LabeledEditName->setText(ToQ(*file));
}

// Returns true when the user accepted and everything was saved. The task is closed on every path,
// with false on Cancel or on an exception, which is passed on to the caller.
bool ShowTaskProperties(TTaskItem& task) {
    TPropsDlg dialog(QApplication::activeWindow());
    task.Open();
    // Must be set before loading, as the dialog's methods use Task without testing it.
    dialog.Task = &task;
    bool ok = false;
    try {
        dialog.LoadVistaTask();
        ok = dialog.exec() == QDialog::Accepted;
        if (ok) dialog.SaveVistaTask();
        task.Close(ok);
    } catch (...) {
        // What failed to save is dropped, so the task shows what is stored.
        task.Close(false);
        throw;
    }
    return ok;
}

}  // namespace qm
