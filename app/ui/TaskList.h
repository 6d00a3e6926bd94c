#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "services/scheduler/UTaskScheduler.h"

class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TaskListForm;
}

namespace qm {

// "Task Scheduler (Brennick Software)": the scheduled tasks with their
// schedule, run times, status and creator, and the commands on them.
class TTaskListForm : public QDialog {
    Q_OBJECT
public:
    // Over the given scheduler, or over the user's own when null.
    explicit TTaskListForm(TTaskScheduler* scheduler = nullptr, QWidget* parent = nullptr);
    ~TTaskListForm() override;

    // The new-task wizard for the program, then the list again.
    void NewTaskFor(const std::string& program);

    void TaskSchedulerRefresh();
    void FillTaskRow(QTreeWidgetItem* row);
    void UpdateActions();
    void acNewExecute();
    void acRunExecute();
    void acDeleteExecute();
    void acPropertiesExecute();
    // The popup for the position: popSelected with a row selected, else popView.
    QMenu* PopupFor();

    // "Ready", "Running" and the rest, by status.
    static std::string StatusText(TTaskStatus status);

    TTaskScheduler* Scheduler;
    std::unique_ptr<Ui::TaskListForm> ui;
    QMenu* popSelected;
    QMenu* popView;

private:
    TTaskItem* TaskOf(const QTreeWidgetItem* row) const;
    std::unique_ptr<TTaskScheduler> ownScheduler_;
};

// Tools, "Scheduled Tasks" and the batch-file dialog's "Create & Schedule
// Task" open these windows from now on.
void InstallScheduledTaskWindows();
void UninstallScheduledTaskWindows();

}  // namespace qm
