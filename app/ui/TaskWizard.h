#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "services/scheduler/UTaskScheduler.h"

class QPixmap;

namespace Ui {
class NewTaskWizard;
}

namespace qm {

class TDBLogonOption;
class TTriggerPanels;

// "Scheduled task wizard": one task with a program, one trigger and the
// account it runs as, in five pages.
class TNewTaskWizard : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgCustomData, pgTaskName, pgTriggerDetails, pgAccountInfo, pgFinish };

    explicit TNewTaskWizard(TTaskScheduler& scheduler, QWidget* parent = nullptr);
    ~TNewTaskWizard() override;

    // The program the task runs; this program's own path until set.
    void SetProgram(const std::string& path);
    // The window's logon, which a task whose session keeps none takes along
    // (a SQLite file as it is); it gives null while the window is not logged on.
    using TWindowLogon = std::function<TDBLogonOption*()>;
    static void SetWindowLogon(TWindowLogon logon);
    // Modal; Finish writes the task, Cancel drops it: nothing is written before Finish.
    bool Execute();
    // What closing the wizard does: save on Finish, else discard.
    void EndWizard(bool finished);

    int Page() const;
    void UpdateButtons();
    void UpdateActions();
    TTriggerType GetTriggerType() const;
    void PrepareTask();
    void GoNext();
    void GoBack();
    void DiscardTask();
    // Writes the task; says why and gives false when it cannot.
    bool SaveTask();
    void ShowSummary();
    void ComboBox1Select();
    void RadioButton7Click();
    void ChangeMonthlyClick();
    void btnBrowseClick();

    TTaskItem* TaskItem = nullptr;  // from the Task Name page on; the scheduler owns it
    TTaskScheduler* Scheduler;
    TTriggerType TriggerType = TTriggerType::ttOnce;
    std::unique_ptr<Ui::NewTaskWizard> ui;
    std::unique_ptr<TTriggerPanels> Panels;

private:
    void SetTriggerValues(TTrigger& trigger);
    void GoToPage(int page);
    TDateTime Today() const;

    bool saved_ = false;  // written by Finish
};

// Runs the wizard on the scheduler, proposing `programPath` (this program when
// empty). True when it ended with Finish; `item` then gets the task.
bool ExecuteNewTaskWizard(TTaskScheduler& scheduler, const std::string& programPath = {},
                          TTaskItem** item = nullptr);

// Our own picture of the pages.
QPixmap TaskPagePicture();

}  // namespace qm
