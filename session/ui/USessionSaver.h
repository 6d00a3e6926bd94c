#pragma once
#include "foundation/UObject.h"
#include "foundation/UTaskSession.h"

namespace qm {

// Asks whether a changed session is to be saved, and runs the save dialog.
class TSessionSaver : public TObject {
    QM_CLASS(TSessionSaver)
public:
    explicit TSessionSaver(TTaskSession& session) : Session(&session) {}

    // Not blank, changed, and Yes to the question; a blank or unchanged
    // session asks nothing.
    bool ConfirmSave();
    // "Save changed session now?" and the session's name.
    bool AskSaveChanged();
    // The "Save Session" dialog; an accepted name saves the session.
    void RunSaveDialog();

    TTaskSession* Session;  // not owned
    bool Saved = false;
    bool MakeBatchFile = false;
};

// Lets the session manager ask and save through this saver and its dialog.
void InstallSessionSaveDialogs();

}  // namespace qm
