#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/scheduler/UTaskScheduler.h"

class QCheckBox;
class QComboBox;

namespace Ui {
class PropsDlg;
}

namespace qm {

class TTriggerPanels;

// The properties of a scheduled task: its program, the selected trigger, the
// settings and the comment.
class TPropsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPropsDlg(QWidget* parent = nullptr);
    ~TPropsDlg() override;

    // The task into the pages, and back.
    void LoadVistaTask();
    void SaveVistaTask();
    void LoadSchedule();
    // The trigger of the selected schedule entry into its panel.
    void ShowTrigger();
    // The panel into the trigger of the selected schedule entry.
    void SaveTrigger();
    void RefreshStates();
    void clbFlagsClickCheck();
    void CheckTaskFailsClick();
    void CheckStopRuningClick();
    void CheckDeleteAfterClick();

    // Rows count from 0 for action 1.
    void ShowActionPanel(int row);
    void LoadAction(int row);
    void SaveAction(int row);
    void StringGrid1SelectCell(int row);
    void SaveActions();
    void Button1Click();

    // "1 hour" PT1H, "3 days" P3D, "30 minutes" PT30M, "Immediately" PT0S;
    // the empty text and a text without a blank stay as they are.
    static std::string TextToDuration(const std::string& text);
    // The first entry standing for the duration; -1 for none or an empty duration.
    static int GetTimeIndex(const std::vector<std::string>& entries, const std::string& duration);

    TTaskItem* Task = nullptr;  // not owned
    bool Refreshing = false;
    // Asks for the account when the task may run without its user logged on.
    std::function<bool(std::string& user, std::string& password)> EditAccount;
    std::unique_ptr<Ui::PropsDlg> ui;
    std::unique_ptr<TTriggerPanels> Panels;

private:
    void CheckTimeClick(QCheckBox* box, QComboBox* list);
    int currentRow_ = -1;
    bool loadingActions_ = false;
};

// Shows the task's properties modally; true when OK saved them.
bool ShowTaskProperties(TTaskItem& task);

}  // namespace qm
