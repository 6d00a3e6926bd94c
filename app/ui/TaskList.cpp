/*
 * Lists the scheduled tasks of a scheduler in a tree and runs, deletes, edits or creates them
 * through actions shared by two popup menus. Each row keeps a plain pointer to its task, so the
 * rows are only good until the scheduler reads its tasks again; TaskSchedulerRefresh therefore
 * rebuilds the list and the pointers together. FillTaskRow turns a task into texts, and
 * UpdateActions matches the enabled commands to the selection. The install function at the end
 * hands callbacks to two other windows, which open this dialog through them.
 */
#include "app/ui/TaskList.h"

#include <functional>

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QTreeWidget>

#include "app/UScheduleTaskUtil.h"
#include "app/ui/Props.h"
#include "app/ui/TaskWizard.h"
#include "app/ui/UConvertFormManager.h"
#include "app/ui/ULogonBatchFileCreateDlg.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"
#include "ui_TaskList.h"

namespace qm {

namespace {
// The role under which column 0 holds the row's task pointer; TaskSchedulerRefresh writes it and
// TaskOf reads it.
constexpr int kTaskRole = Qt::UserRole;
}

// The ts and ts2 values are two sets of states that share their texts where they mean the same to
// the user, such as tsReady and ts2Ready. The switch has no default, so a compiler can warn about
// a new status left out; a value outside the enum falls through to "Unknown".
std::string TTaskListForm::StatusText(TTaskStatus status) {
    switch (status) {
        case TTaskStatus::tsReady: return "Ready";
        case TTaskStatus::tsRunning: return "Running";
        case TTaskStatus::tsDisabled: return "Disabled";
        case TTaskStatus::tsHasNotRun: return "Has not run";
        case TTaskStatus::tsNoMoreRuns: return "No more runs";
        case TTaskStatus::tsNotScheduled: return "Not scheduled";
        case TTaskStatus::tsTerminated: return "Terminated";
        case TTaskStatus::tsNoValidTriggers: return "No valid triggers";
        case TTaskStatus::ts2Unknown: return "Unknown";
        case TTaskStatus::ts2Disabled: return "Disabled";
        case TTaskStatus::ts2Queued: return "Queued";
        case TTaskStatus::ts2Ready: return "Ready";
        case TTaskStatus::ts2Running: return "Running";
    }
    return "Unknown";
}

// The list is filled at the end of construction, so an error while reading the tasks leaves the
// constructor and no dialog appears. ShowTaskList relies on that.
TTaskListForm::TTaskListForm(TTaskScheduler* scheduler, QWidget* parent)
    : QDialog(parent), Scheduler(scheduler), ui(std::make_unique<Ui::TaskListForm>()) {
    // Without a scheduler from the caller the dialog makes one and owns it; a given one stays the
    // caller's and must outlive the dialog.
    if (Scheduler == nullptr) {
        ownScheduler_ = std::make_unique<TTaskScheduler>();
        Scheduler = ownScheduler_.get();
    }
    ui->setupUi(this);
    popSelected = new QMenu(this);
    popSelected->setObjectName(QStringLiteral("popSelected"));
    popSelected->addAction(ui->acRun);
    popSelected->addSeparator();
    popSelected->addAction(ui->acDelete);
    popSelected->addAction(ui->acProperties);
    popView = new QMenu(this);
    popView->setObjectName(QStringLiteral("popView"));
    popView->addAction(ui->acNew);
    popView->addSeparator();
    popView->addAction(ui->acRefresh);
    addAction(ui->acClose);
    ui->ListView->setColumnWidth(0, 140);
    ui->ListView->setColumnWidth(1, 220);
    ui->ListView->setColumnWidth(2, 150);
    ui->ListView->setColumnWidth(3, 150);

    for (QAction* action : {ui->acNew, ui->acRun, ui->acDelete, ui->acProperties, ui->acRefresh, ui->acClose})
        connect(action, &QAction::hovered, this, [this, action] { ui->StatusBar1->showMessage(action->statusTip()); });
    connect(ui->acNew, &QAction::triggered, this, Guarded([this](bool) { acNewExecute(); }));
    connect(ui->acRun, &QAction::triggered, this, Guarded([this](bool) { acRunExecute(); }));
    connect(ui->acDelete, &QAction::triggered, this, Guarded([this](bool) { acDeleteExecute(); }));
    connect(ui->acProperties, &QAction::triggered, this, Guarded([this](bool) { acPropertiesExecute(); }));
    connect(ui->acRefresh, &QAction::triggered, this, Guarded([this](bool) { TaskSchedulerRefresh(); }));
    connect(ui->acClose, &QAction::triggered, this, &QDialog::close);
    connect(ui->ListView, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // The double click goes through the action, so it obeys the same enabled state as the menu:
    // with two rows selected nothing opens.
    connect(ui->ListView, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem*, int) {
                if (ui->acProperties->isEnabled()) ui->acProperties->trigger();
            }));
    // The position comes in the coordinates of the viewport, not of the tree widget with its
    // header, so the viewport has to map it.
    connect(ui->ListView, &QTreeWidget::customContextMenuRequested, this, Guarded([this](const QPoint& at) {
                PopupFor()->popup(ui->ListView->viewport()->mapToGlobal(at));
            }));
    TaskSchedulerRefresh();
}

TTaskListForm::~TTaskListForm() = default;

// Gives null for a null row and for a row without a stored pointer. The result must not be kept
// across a scheduler Refresh.
TTaskItem* TTaskListForm::TaskOf(const QTreeWidgetItem* row) const {
    return row ? static_cast<TTaskItem*>(row->data(0, kTaskRole).value<void*>()) : nullptr;
}

void TTaskListForm::NewTaskFor(const std::string& program) {
    ExecuteNewTaskWizard(*Scheduler, program);
    TaskSchedulerRefresh();
}

// The rows go before the scheduler refreshes, so none is left pointing at a task that the refresh
// replaces. The selection is lost with them, which is why the actions are updated at the end.
void TTaskListForm::TaskSchedulerRefresh() {
    ui->ListView->clear();
    Scheduler->Refresh();
    for (std::size_t i = 0; i < Scheduler->TaskCount(); ++i) {
        TTaskItem& task = Scheduler->Task(i);
        auto* row = new QTreeWidgetItem(ui->ListView, QStringList{ToQ(task.Name())});
        row->setData(0, kTaskRole, QVariant::fromValue(static_cast<void*>(&task)));
        FillTaskRow(row);
    }
    ui->pnlTarget->setText(ToQ(" Scheduled tasks on " + Scheduler->TargetComputer()));
    UpdateActions();
}

// Reads one task into its row. It also serves to update a single row after its properties were
// saved, without rebuilding the list.
void TTaskListForm::FillTaskRow(QTreeWidgetItem* row) {
    TTaskItem* task = TaskOf(row);
    if (task == nullptr) return;
    task->Open();
    // Closes the task on every way out, also when one of the reads below throws. It passes false,
    // where the wizard's SaveTask passes true to write the task.
    struct TCloser {
        TTaskItem* Task;
        ~TCloser() { Task->Close(false); }
    } closer{task};
    const TFormatSettings& fs = Scheduler->Context.Format;
    // A time of 1 or less counts as no run: 0 gives "Never", 45000.5 gives a date with its time.
    const auto runTime = [&](TDateTime t) {
        return t > 1 ? FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, t, fs) : std::string("Never");
    };
    // Old texts are cleared first, so a read that throws midway leaves blanks rather than outdated
    // values. Column 0 stays, as acDeleteExecute takes the task's name from it.
    for (int c = 1; c < ui->ListView->columnCount(); ++c) row->setText(c, QString());
    static QFileIconProvider icons;
    row->setIcon(0, icons.icon(QFileInfo(ToQ(task->ApplicationName()))));
    row->setText(1, ToQ(UScheduleTaskUtil::GetScheduleText(*task)));
    row->setText(2, ToQ(runTime(task->NextRunTime())));
    row->setText(3, ToQ(runTime(task->MostRecentRunTime())));
    row->setText(4, ToQ(StatusText(task->Status())));
    row->setText(5, ToQ(task->Creator()));
}

// Properties work on exactly one task, while Run and Delete take one or more.
void TTaskListForm::UpdateActions() {
    const auto selected = ui->ListView->selectedItems().size();
    ui->acProperties->setEnabled(selected == 1);
    ui->acRun->setEnabled(selected >= 1);
    ui->acDelete->setEnabled(selected >= 1);
}

QMenu* TTaskListForm::PopupFor() {
    UpdateActions();
    return ui->ListView->selectedItems().isEmpty() ? popView : popSelected;
}

void TTaskListForm::acNewExecute() {
    ExecuteNewTaskWizard(*Scheduler);
    TaskSchedulerRefresh();
}

void TTaskListForm::acRunExecute() {
    for (QTreeWidgetItem* row : ui->ListView->selectedItems()) {
        TTaskItem* task = TaskOf(row);
        if (task == nullptr) continue;
        task->Open();
        task->Run();
        task->Close(false);
    }
}

void TTaskListForm::acDeleteExecute() {
    if (Dialogs().MessageDlg("Are you sure you want to delete the selected task(s)?", TMsgDlgType::Warning,
                             mbYes | mbNo) != TModalResult::Yes)
        return;
    // Goes from the last row up, because deleting a row moves the later ones: after row 3 of 5 is
    // gone, rows 2 to 0 still have their indexes.
    for (int i = ui->ListView->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = ui->ListView->topLevelItem(i);
        if (!row->isSelected()) continue;
        try {
            // The scheduler deletes first. If it throws, the row is not reached by the delete
            // below and still shows the task.
            Scheduler->DeleteTask(FromQ(row->text(0)));
            delete row;
        } catch (const std::exception&) {
            // That task stays listed; the others go on.
        }
    }
    UpdateActions();
}

// After a save the one row is filled again and the selection stays. Otherwise everything is read
// anew, and the row pointers in the local selection must not be used after that.
void TTaskListForm::acPropertiesExecute() {
    const auto selected = ui->ListView->selectedItems();
    if (selected.size() != 1 || TaskOf(selected.front()) == nullptr) return;
    if (ShowTaskProperties(*TaskOf(selected.front())))
        FillTaskRow(selected.front());
    else
        TaskSchedulerRefresh();
}

namespace {

// The task list on the user's crontab. One that cannot be read (no cron on
// the machine) is the user's to fix: a warning that says how, not a fault.
void ShowTaskList(const std::function<void(TTaskListForm&)>& first) {
    // Construction belongs inside the try, since it already reads the tasks.
    try {
        TTaskListForm form(nullptr, QApplication::activeWindow());
        if (first) first(form);
        form.exec();
    } catch (const ETaskScheduler& e) {
        Dialogs().ShowWarning(e.what());
    }
}

}  // namespace

void InstallScheduledTaskWindows() {
    TConvertFormManager::SetScheduledTasksDialog([] { ShowTaskList(nullptr); });
    TLogonBatchFileCreateDlg::SetScheduleTask([](const std::string& batchFile) {
        // Capturing the path by reference is fine here: ShowTaskList calls the function and
        // returns before batchFile ends.
        ShowTaskList([&batchFile](TTaskListForm& form) { form.NewTaskFor(batchFile); });
    });
}

void UninstallScheduledTaskWindows() {
    TConvertFormManager::SetScheduledTasksDialog(nullptr);
    TLogonBatchFileCreateDlg::SetScheduleTask(nullptr);
}

}  // namespace qm
