#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/UDBTransferApp.h"

namespace qm {

// The product's application: one DB object serves source and target; its
// kind is that of the logon the command line will make (the logon
// parameters' "dbtype", else the session file's logon section), "Oracle"
// when nothing names one.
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
    // The main window comes later: it says so and returns.
    void RunGUI() override;
};

// The program: answers --help and --version (an unknown "--" option is exit
// code 3), registers the classes, makes the application, runs it and gives
// the exit code. A failure to start is logged (into the "logfile" parameter's
// file too) and gives exit code 5.
int QuillmoorMain(const std::string& exePath, std::vector<std::string> params);
// Overwrites the value of every "...password=" argument with '*' in the
// process's own argument memory, as database clients do, so that ps and
// /proc/<pid>/cmdline no longer show it.
void HideSecretArguments(int argc, char** argv);

}  // namespace qm
