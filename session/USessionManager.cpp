/*
 * Runs the save dialogs that were set for the whole application, held in one function-local
 * static, and follows a save with the logons and the batch file.
 */
#include "session/USessionManager.h"

#include <filesystem>

namespace qm {

namespace {
TSessionManager::TSaveDialogs& Dialogs() {
    static TSessionManager::TSaveDialogs dialogs;
    return dialogs;
}
}  // namespace

void TSessionManager::SetSaveDialogs(TSaveDialogs dialogs) { Dialogs() = std::move(dialogs); }

bool TSessionManager::ShouldSave(TTaskSession& session) {
    return Dialogs().ConfirmSave && Dialogs().ConfirmSave(session);
}

bool TSessionManager::SaveSession(TTaskSession& session) {
    const TSaveAnswer answer = Dialogs().RunSaveDialog ? Dialogs().RunSaveDialog(session) : TSaveAnswer{};
    if (answer.Saved && BatchFileCreator) BatchFileCreator->SaveLogons(session.FileName);
    std::error_code ec;
    // Asks whether the file is there now, whatever the dialog answered; with the error code a
    // failed check gives false instead of throwing.
    const bool saved = !session.FileName.empty() && std::filesystem::exists(session.FileName, ec);
    if (saved && answer.MakeBatchFile && BatchFileCreator)
        BatchFileCreator->ExecuteForSession(session.FileName);
    return saved;
}

}  // namespace qm
