/*
 * Runs a newly created dialog for each call, filling in the session file first when one is given.
 */
#include "session/UBatchFileCreator.h"

namespace qm {

void TBatchFileCreator::Execute() {
    CreateDialog()->Execute();
}

void TBatchFileCreator::ExecuteForSession(const std::string& sessionFile) {
    const std::unique_ptr<TBatchFileCreateDlg> dialog = CreateDialog();
    dialog->SetSessionFile(sessionFile);
    dialog->Execute();
}

}  // namespace qm
