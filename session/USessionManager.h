#pragma once
#include <functional>

#include "foundation/UObject.h"
#include "foundation/UTaskSession.h"
#include "session/UBatchFileCreator.h"

namespace qm {

// The application's entry point for saving sessions from the wizard; it
// offers the batch-file dialog after a save.
class TSessionManager : public TObject {
    QM_CLASS(TSessionManager)
public:
    // The window's part of saving: whether a changed session is to be saved
    // (the question), and the "Save Session" dialog, which saves and answers
    // whether the batch-file dialog is to follow. The windowed road sets
    // them; without them nothing is asked and nothing is saved.
    struct TSaveAnswer {
        bool Saved = false;          // the dialog saved the session
        bool MakeBatchFile = false;  // and the batch-file dialog is to follow
    };
    struct TSaveDialogs {
        std::function<bool(TTaskSession&)> ConfirmSave;
        std::function<TSaveAnswer(TTaskSession&)> RunSaveDialog;
    };
    static void SetSaveDialogs(TSaveDialogs dialogs);

    // The session is not blank, is changed and the user wants it saved.
    static bool ShouldSave(TTaskSession& session);
    // The save dialog, which keeps the window's logons in the file it saves,
    // then the batch-file dialog for the saved file when asked. True when the
    // session has a file afterwards (also after a cancelled dialog for a
    // session saved before).
    bool SaveSession(TTaskSession& session);

    TBatchFileCreator* BatchFileCreator = nullptr;  // the application's; not owned
};

}  // namespace qm
