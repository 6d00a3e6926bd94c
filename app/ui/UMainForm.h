#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QToolButton;

namespace Ui {
class MainForm;
}

namespace qm {

class TConvertTypeOptions;
class TConvertWizard;
class TDBDictionary;
class TDBFacade;
class TDBObjectView;
class TDBObjectFactory;
class TDBTransferFormManager;
class TDialogFactory;
class TSelectDestFileTypeDlg;
class TSelectSourceFileTypeDlg;
class TSqlForm;
struct TWorkspace;

// The main window: logs on to the process-wide DB object, starts the six
// conversion tasks (a type dialog, then the wizard) and their saved
// sessions, shows the SQL windows as tabbed MDI children and reaches the
// tools and help. Logged off only Log On, Exit, the tools without a
// database and help work.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Logs on when not connected, then offers the start dialog once.
    void FormShow();
    void actLogonExecute();
    // Widens the left pane to its tree's longest line, at most to half the window.
    void FitLeftPane();
    void actLogoffExecute();
    void actFileToTableExecute();
    void actFilesToTableExecute();
    void RunUnloadTask(const std::string& convertType);
    void actViewTableDataExecute();
    void mniTaskListClick();
    void mniSettingsClick();
    void mniSupportInfo1Click();
    void mniHomepageClick();
    void mniEmailClick();
    void OpenExceptionFile1Click();

    void OpenFileToTableSession(const std::string& fileName);
    void OpenFilesToTableSession(const std::string& fileName);
    void OpenTableToFileSession(const std::string& fileName);
    void OpenTablesToFileSession(const std::string& fileName);
    void OpenTablesToFilesSession(const std::string& fileName);
    void OpenQueryToFileSession(const std::string& fileName);
    void OpenSqlFile(const std::string& fileName);
    // A SQL window that shows the SQL and runs it.
    void OpenSourceQuery(const std::string& sql);
    void OpenDestQuery(const std::string& sql);

    // The load session's source type word from its [Load] keys: "Txt",
    // "Excel", "Xml" or "Json" ("Txt" for anything unknown).
    static std::string GetLoadSessionSourceType(const std::string& fileName);

    void EnableDBActions() { SetDBActionsEnabled(true); }
    void DisableDBActions() { SetDBActionsEnabled(false); }
    QAction* Action(const char* name) const;

    // Runs the wizard of the options, from the session file when one is
    // given; tests put a recorder in its place.
    std::function<void(TConvertTypeOptions& options, const std::string& sessionFile)> RunWizard;
    // The wizard the default RunWizard shows now; closing the window stops its run and closes it.
    TConvertWizard* ActiveWizard = nullptr;

    std::unique_ptr<Ui::MainForm> ui;
    std::unique_ptr<TDialogFactory> DialogFactory;
    std::unique_ptr<TDBTransferFormManager> FormManager;
    std::unique_ptr<TWorkspace> Workspace;
    std::unique_ptr<TDBFacade> DBFacade;
    TDBObjectFactory* DBObject = nullptr;  // the process-wide source DB object; not owned
    TDBDictionary* Dictionary = nullptr;   // the DB object's, taken at logon; not owned
    std::unique_ptr<TDBObjectView> SchemaView;
    std::unique_ptr<TSelectSourceFileTypeDlg> SelectSourceDlg;
    std::unique_ptr<TSelectDestFileTypeDlg> SelectDestDlg;

    QToolButton* tbLogOn = nullptr;
    QToolButton* tbLogOff = nullptr;
    QToolButton* tbLoad = nullptr;
    QToolButton* tbUnload = nullptr;
    QToolButton* tbQuery = nullptr;
    QToolButton* tbSession = nullptr;
    QToolButton* tbTaskList = nullptr;
    QMenu* pmLoad = nullptr;
    QMenu* pmUnload = nullptr;
    QMenu* pmSession = nullptr;
    QMenu* pmTree = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateToolBar();
    void BindActions();
    void SetDBActionsEnabled(bool enabled);
    void UpdateWindowActions();
    void TileChildren(Qt::Orientation orientation);
    void ArrangeIcons();
    void FillWindowMenu();
    // False, and the user told, while work on another thread uses the connection: a wizard
    // waits for it.
    bool ConnectionFree() const;
    // Runs the wizard and brings the main window back to the front.
    void StartWizard(TConvertTypeOptions& options, const std::string& sessionFile);
    // The source type dialog (with "From" for one file), then the load wizard.
    void RunLoadTask(bool oneFile);
    void OpenSessionByDialog(const char* defaultExt, const char* filter,
                             void (TMainForm::*open)(const std::string& fileName));
    void OpenUnloadSession(const std::string& fileName, const std::string& convertType,
                           const std::string& sourceType, bool destSet);

    bool shown_ = false;
    std::string homePage_;
    std::string supportEmail_;
};

}  // namespace qm
