/*
 * Connects the session manager with the save question and the save dialog. Each installed callback
 * builds a saver for just one call, and the dialog's outcome is carried back in Saved and
 * MakeBatchFile.
 */
#include "session/ui/USessionSaver.h"

#include "foundation/StrUtilsEx.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/USessionManager.h"
#include "session/ui/USessionSaveDlg.h"

namespace qm {

bool TSessionSaver::ConfirmSave() { return !Session->IsBlank() && Session->IsModified() && AskSaveChanged(); }

bool TSessionSaver::AskSaveChanged() {
    return Dialogs().Confirm("Save changed session now?\r\n" + Session->GetDisplayName());
}

void TSessionSaver::RunSaveDialog() {
    TSessionSaveDlg dialog;
    TFileNameEdit* edit = dialog.SessionFileEdit();
    edit->setFileName(ToQ(Session->FileName));
    edit->setFilter(ToQ(Session->Filter));
    // Must be set before the dialog runs, since its name check appends this extension.
    edit->setDefaultExt(ToQ(Session->DefaultExt));
    // Line breaks in the name become two spaces, so that they do not split the description.
    dialog.SetDescription("Save Session (" +
                          StrUtilsEx::FastStringReplace(Session->GetDisplayName(), "\r\n", "  ", StrUtilsEx::rfReplaceAll) + ")");
    if (dialog.Execute()) {
        Session->SaveToFile(FromQ(edit->fileName()));
        // Reached only when SaveToFile returns; if it throws, Saved stays false.
        Saved = true;
    }
    // Still false after a cancel.
    MakeBatchFile = dialog.MakeBatchFile;
}

void InstallSessionSaveDialogs() {
    TSessionManager::SetSaveDialogs({
        [](TTaskSession& session) { return TSessionSaver(session).ConfirmSave(); },
        [](TTaskSession& session) {
            TSessionSaver saver(session);
            saver.RunSaveDialog();
            return TSessionManager::TSaveAnswer{saver.Saved, saver.MakeBatchFile};
        },
    });
}

}  // namespace qm
