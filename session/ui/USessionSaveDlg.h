#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class SessionSaveDlg;
}

namespace qm {

class TFileNameEdit;

// The "Save Session" dialog: a description of the session and its file name.
// OK and "Save && Make Batch File" accept a name that can be written; a bare
// name goes into the "Quillmoor" folder of the user's documents.
class TSessionSaveDlg : public QDialog {
    Q_OBJECT
public:
    TSessionSaveDlg();
    ~TSessionSaveDlg() override;

    // Modal; true when accepted.
    bool Execute();
    void btnSaveClick();
    void btnBatchClick();
    void btnCancelClick();
    // Completes the name (folder, blanks, extension) in the edit; a name that
    // is empty or cannot be created is refused with a message.
    bool ValidateFileName();

    TFileNameEdit* SessionFileEdit() const;
    void SetDescription(const std::string& text);

    bool Accepted = false;
    bool MakeBatchFile = false;

private:
    std::unique_ptr<Ui::SessionSaveDlg> ui_;
};

}  // namespace qm
