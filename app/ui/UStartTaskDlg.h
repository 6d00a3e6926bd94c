#pragma once
#include <QDialog>
#include <memory>
#include <string>

class QLabel;
class QMenu;
class QToolButton;

namespace Ui {
class StartTaskDlg;
}

namespace qm {

class TMainForm;
class TMruList;

// One click to any of the six tasks, a saved session through a file dialog,
// or a recently used session file.
class TStartTaskDlg : public QDialog {
    Q_OBJECT
public:
    explicit TStartTaskDlg(TMainForm& mainForm);
    ~TStartTaskDlg() override;

    // Runs the main window's action and closes when it was enabled.
    void RunAction(const char* actionName);
    // Opens a recent session file with the main window, then closes.
    void OpenRecent(void (TMainForm::*open)(const std::string& fileName), const std::string& fileName);
    void chkNotShowClick();
    void btnCloseClick() { close(); }

    // The recent-session menus, in the order of the session entries.
    QMenu* pmFileSessions = nullptr;
    QMenu* pmFolderSessions = nullptr;
    QMenu* pmTableSessions = nullptr;
    QMenu* pmQuerySessions = nullptr;
    QMenu* pmAllTablesSessions = nullptr;
    QMenu* pmSimilarTablesSessions = nullptr;
    std::unique_ptr<Ui::StartTaskDlg> ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Label, picture and (for a session) the arrow button all run the action.
    void BindEntry(QLabel* label, QLabel* image, QToolButton* button, const char* actionName, int icon);
    QMenu* FillRecentMenu(const char* name, const char* listKey, QToolButton* button,
                          void (TMainForm::*open)(const std::string& fileName));

    TMainForm& mainForm_;
};

}  // namespace qm
