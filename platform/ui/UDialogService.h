#pragma once
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace qm {

// The kind of a message box: its icon and caption.
enum class TMsgDlgType { Warning, Error, Information, Confirmation };

// Buttons of a message box, combined with |.
enum TMsgDlgButtons : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

// The button that closed a message box.
enum class TModalResult { None, OK, Cancel, Yes, No };

// A file dialog: filters in the "Text file (*.txt)|*.txt|All files (*.*)|*.*" form.
struct TFileDialogOptions {
    std::string Title;
    std::string Filter;
    std::string FileName;    // proposed name, with or without a folder
    std::string DefaultExt;  // without the dot; appended to a name that has none
};

// Every message box, input box and file or folder dialog of the window goes
// through the installed service, so tests can replace it with one that
// records the texts and gives scripted answers. Texts are UTF-8.
class TDialogService {
public:
    virtual ~TDialogService() = default;

    virtual TModalResult MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) = 0;
    // The edited value, or nothing when cancelled.
    virtual std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                                  const std::string& value) = 0;
    // The chosen file, or nothing when cancelled.
    virtual std::optional<std::string> OpenFileName(const TFileDialogOptions& options) = 0;
    virtual std::optional<std::string> SaveFileName(const TFileDialogOptions& options) = 0;
    virtual std::optional<std::string> SelectDirectory(const std::string& title, const std::string& folder) = 0;
    // Opens a file in the desktop's program for it (a help page, a produced
    // workbook), or an http(s) or mailto address; false when the desktop could not.
    virtual bool OpenDocument(const std::string& fileName);
    // A font, described as QFont::toString() writes it; nothing when cancelled.
    virtual std::optional<std::string> SelectFont(const std::string& font) {
        (void)font;
        return std::nullopt;
    }

    // An information box with OK.
    void ShowMessage(const std::string& text) { MessageDlg(text, TMsgDlgType::Information, mbOK); }
    // A warning box with OK, for input a page refuses.
    void ShowWarning(const std::string& text) { MessageDlg(text, TMsgDlgType::Warning, mbOK); }
    // A question with Yes and No; true for Yes.
    bool Confirm(const std::string& text) {
        return MessageDlg(text, TMsgDlgType::Confirmation, mbYes | mbNo) == TModalResult::Yes;
    }
};

// The installed service; the Qt one until another is installed.
TDialogService& Dialogs();
// Installs a service (null: the Qt one again) and gives back the one it replaces.
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> service);

// What a file dialog chooses.
enum class TFileDialogKind { Open, Save, Folder };
// The file dialog the window shows: Qt's own, with icons and type names taken
// from the names alone, so listing a folder opens none of its files (a
// desktop's dialog, or the MIME look-up of a name that does not settle the
// type, reads every file; a close of any descriptor of a file drops the
// process's POSIX locks on it, an SQLite database's among them).
std::unique_ptr<QFileDialog> MakeFileDialog(TFileDialogKind kind, const TFileDialogOptions& options,
                                            QWidget* parent);

// "Text file (*.txt)|*.txt|All files (*.*)" as Qt's "Text file (*.txt);;All files (*.*)":
// every description is followed by its own masks, whatever it said before.
std::string ToQtFileFilter(const std::string& filter);

}  // namespace qm
