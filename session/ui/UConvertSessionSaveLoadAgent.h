#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "foundation/UObject.h"
#include "session/UConvertSession.h"
#include "session/ui/UConvertSessionFormMapper.h"

namespace qm {

class TBackgroundTask;

// Saves the wizard's session when the wizard closes or when the convert page
// asks, and opens a session file into the pages.
class TConvertSessionSaveLoadAgent : public TObject {
    QM_CLASS(TConvertSessionSaveLoadAgent)
public:
    TConvertSessionSaveLoadAgent();
    ~TConvertSessionSaveLoadAgent() override;

    // True lets the wizard close: the pages are saved into the models, and a
    // changed session is offered for saving. A page that fails validation,
    // or an error (shown to the user), keeps the wizard open.
    bool SaveOnClose();
    // The save button of the convert page: validate, save the pages, then
    // the save dialog. True when the session has a file afterwards.
    bool SaveConfig();
    // The file into the session, then the models into the pages. A source file (a large
    // document takes seconds to parse) is read on a background task: LoadSession returns at
    // once, Loading() holds until the pages are loaded on the window's thread, and OnLoaded
    // tells how it ended. Any other source is read here and the pages loaded before it returns.
    void LoadSession(const std::string& fileName);
    // A session's source file is still being read: its pages are not loaded yet.
    bool Loading() const;
    // Stops the read under way and waits for it; the pages are left as they are.
    void StopLoad();

    TConvertSession* Session = nullptr;                // not owned
    TConvertSessionFormMapper* FormMapper = nullptr;  // not owned
    // On the window's thread, as a background read starts (true) and as it ends (false).
    std::function<void(bool loading)> OnLoading;
    // After a background read that was not stopped: null when the pages show the session, else
    // what failed (the read, or loading the pages). Without a handler a failure is raised.
    std::function<void(std::exception_ptr failure)> OnLoaded;

private:
    void SourceRead();

    std::unique_ptr<TBackgroundTask> load_;
};

}  // namespace qm
