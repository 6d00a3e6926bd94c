#pragma once
// The harness of the UI tests, and the kit every window of the program is
// built from.
//
// The kit:
// - Forms are Designer .ui files in a ui/ folder (qm_ui_library compiles them);
//   a control's objectName is its name in the forms' contract ("edtSkipRows").
//   Parts find controls with UUIUtil::FindControlOrRaise<T>(form, name): the
//   letter case is ignored, a missing one raises "Can not find '<name>' in
//   '<form>'", another class raises "Invalid class typecast".
// - Stand-ins for the missing widget packs live in platform/ui:
//   TFileNameEdit and TDirectoryEdit (browse through the dialog service),
//   TSpinEdit, TRadioGroup, TStepImage ("wimg1"), TStringGrid and TColumnGrid
//   (QTableView over models, typed columns found by name, no widget per cell).
// - Message, input, file and folder dialogs go through Dialogs()
//   (platform/ui/UDialogService.h), never QMessageBox or QFileDialog.
// - Handlers are event properties (foundation/ui/UControlEvents.h):
//   SetControlEvent(control, "OnChange", handler); views set theirs through
//   TDataConvertView::SetEvent and switch registered ones off while a model
//   loads (DetachEvents/AttachEvents). Every handler, and every slot connected
//   with Guarded(...), runs through the slot guard: an exception goes to
//   TApp::HandleException and never crosses Qt's event loop.
// - Classes that registries name are registered at start-up by functions
//   such as RegisterSessionUIClasses(), never by static initialisers; the
//   window's factory (GlobalSessionUIFactory) creates them by those names.
//
// The harness. Every UI test binary runs under the Qt test main (an offscreen
// QApplication, DejaVu Sans as the font), registered with
// qm_test(<target> QT LIBS ...).
// - Derive the fixture from TUiTest: it installs a TRecordingDialogs as the
//   dialog service for the test. Script the answers before the code asks
//   (Dialogs->Answer(TModalResult::Yes), Dialogs->AnswerText("/tmp/a.ldr")) and
//   check what was shown (Dialogs->Texts()). A question without a scripted
//   answer fails the test and answers No, Cancel or nothing; an OK box needs
//   no answer. No test ever waits on a real dialog.
// - Make forms with BuildForm<T>(args...) (owned by the fixture) or register
//   one made elsewhere with Snapshot(form): with QM_UI_SNAPSHOT_DIR set, each
//   is grabbed at the end of the test into "<form name>.png", or
//   "<form name>_<variant>.png" when a variant is given.
// - Code that runs its own event loop (a wizard's Execute, a modal dialog) is
//   driven from inside it: Later(f) runs f once the loop turns; a modal
//   dialog is QApplication::activeModalWidget() there.
// - Long work runs on worker threads (session/ui/UBackgroundTask.h): WaitUntil
//   turns the event loop until it has finished; a hook that runs on the worker
//   acts on the window through OnGui. Never sleep to wait.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UDialogService.h"

namespace qm::test {

// A dialog service that records every dialog and answers from a script.
class TRecordingDialogs : public TDialogService {
public:
    enum class TKind { Message, Input, OpenFile, SaveFile, Directory, OpenDocument, Font };
    struct TCall {
        TKind Kind;
        std::string Text;  // message text, input prompt, dialog title
        TMsgDlgType Type = TMsgDlgType::Information;
        unsigned Buttons = 0;
        TFileDialogOptions File;  // file dialogs
    };

    // The answer to the next message box.
    void Answer(TModalResult result) { results_.push_back(result); }
    // The answer to the next input box, file, folder or font dialog; nothing cancels.
    void AnswerText(std::optional<std::string> text) { texts_.push_back(std::move(text)); }

    const std::vector<TCall>& Calls() const { return calls_; }
    // The texts of the message boxes shown, in order.
    std::vector<std::string> Texts() const;
    void Clear() { calls_.clear(); }

    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) override;
    std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                          const std::string& value) override;
    std::optional<std::string> OpenFileName(const TFileDialogOptions& options) override;
    std::optional<std::string> SaveFileName(const TFileDialogOptions& options) override;
    std::optional<std::string> SelectDirectory(const std::string& title, const std::string& folder) override;
    // Recorded, with the file name as its text; opens nothing.
    bool OpenDocument(const std::string& fileName) override;
    std::optional<std::string> SelectFont(const std::string& font) override;

private:
    std::optional<std::string> NextText(TCall call);

    std::vector<TCall> calls_;
    std::deque<TModalResult> results_;
    std::deque<std::optional<std::string>> texts_;
};

// The fixture of UI tests: a recording dialog service, forms to grab, and
// unanswered scripted answers reported at the end.
class TUiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T, class... Args>
    T* BuildForm(Args&&... args) {
        owned_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        T* form = static_cast<T*>(owned_.back().get());
        Snapshot(form);
        return form;
    }
    // Grabs the form at the end of the test (when QM_UI_SNAPSHOT_DIR is set).
    void Snapshot(QWidget* form, const std::string& variant = "");
    // Grabs the form as it is now into "<name>.png" (when QM_UI_SNAPSHOT_DIR is
    // set), for the states a form passes through.
    static void GrabNow(QWidget* form, const std::string& name);
    // Runs f from the event loop, once it turns.
    static void Later(std::function<void()> f);
    // Lets pending events run.
    static void ProcessEvents();


    TRecordingDialogs* Dialogs = nullptr;  // the installed service, for this test

private:
    struct TGrab {
        QPointer<QWidget> Form;
        std::string Variant;
        QPointer<QObject> OnHide;  // grabs the form when it hides before the test ends
    };
    void GrabAll();

    std::unique_ptr<TDialogService> previous_;
    std::vector<TGrab> grabs_;
    std::vector<std::unique_ptr<QWidget>> owned_;
};

// The message of what the call raises, "(no exception)" when it raises nothing.
std::string RaisedText(const std::function<void()>& call);

// Turns the event loop until done() holds: false when it did not within ms (generous: the
// suite runs under sanitizers on a loaded machine). For work on a worker thread.
bool WaitUntil(const std::function<bool()>& done, int ms = 120000);
// From a worker thread: runs f on the GUI thread and returns when it has run (a click while
// the work goes on). The GUI thread must be turning its event loop (WaitUntil).
void OnGui(const std::function<void()>& f);

}  // namespace qm::test
