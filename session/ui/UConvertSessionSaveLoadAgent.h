#pragma once
#include <string>

#include "foundation/UObject.h"
#include "session/UConvertSession.h"
#include "session/ui/UConvertSessionFormMapper.h"

namespace qm {

// Saves the wizard's session when the wizard closes or when the convert page
// asks, and opens a session file into the pages.
class TConvertSessionSaveLoadAgent : public TObject {
    QM_CLASS(TConvertSessionSaveLoadAgent)
public:
    // True lets the wizard close: the pages are saved into the models, and a
    // changed session is offered for saving. A page that fails validation,
    // or an error (shown to the user), keeps the wizard open.
    bool SaveOnClose();
    // The save button of the convert page: validate, save the pages, then
    // the save dialog. True when the session has a file afterwards.
    bool SaveConfig();
    // The file into the session, then the models into the pages.
    void LoadSession(const std::string& fileName);

    TConvertSession* Session = nullptr;                // not owned
    TConvertSessionFormMapper* FormMapper = nullptr;  // not owned
};

}  // namespace qm
