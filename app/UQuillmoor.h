#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UDBTransferApp.h"

namespace qm {

// The product's application: one DB object serves source and target. On the
// command line its kind is that of the logon the command line will make (the
// logon parameters' "dbtype", else the session file's logon section), "Oracle"
// when nothing names one; in the window it is WindowDBKind().
class TQuillmoor : public TDBTransferApp {
    QM_CLASS(TQuillmoor)
public:
    using TDBTransferApp::TDBTransferApp;

    void CreateSessionObjectFactory() override;
    void SetSourceDBKind() override;
    void SetTargetDBKind() override;
    bool SharesDBObject() override { return true; }
    std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption* sourceLogon,
                                                           TDBLogonOption* targetLogon) override;
    // The window's run: the one set, else the one the window's module
    // beside the program sets when it is opened (an error when it cannot be).
    void RunGUI() override;
    // Asks for the update check; the window starts it once its event loop runs.
    void StartUpdateCheck() override { UpdateCheckRequested = true; }
    bool UpdateCheckRequested = false;

    using TGUIRunner = std::function<void(TQuillmoor& app)>;
    static void SetGUIRunner(TGUIRunner runner);
    // config.ini [Database] "DBType" when set; else "Oracle" when an Oracle
    // client library can be loaded, else "Sqlite".
    static std::string WindowDBKind();
};

// The program: answers --help and --version (an unknown "--" option is exit
// code 3), registers the classes, makes the application, runs it and gives
// the exit code. A failure to start is logged (into the "logfile" parameter's
// file too) and gives exit code 5.
int QuillmoorMain(const std::string& exePath, std::vector<std::string> params);
// SIGINT and SIGTERM stop the process's work as the window's Stop does (UCancel): the run ends
// with "Stopped" and its totals. Installed first thing on the command line, again harmlessly.
void InstallStopSignals();

}  // namespace qm
