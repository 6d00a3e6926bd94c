#pragma once
#include <QDialog>

#include "session/UBatchFileCreateDlg.h"

class QLabel;

namespace qm {

class TFileNameEdit;

// The window base of the "Create Batch File" dialog: the concrete dialog
// binds its session-file label and its three file edits, which then show the
// batch options, and reads them back before it validates and writes.
class TBatchFileCreateForm : public QDialog, public TBatchFileCreateDlg {
    Q_OBJECT
    QM_CLASS(TBatchFileCreateForm)
public:
    void BindFileControls(QLabel* sessionFileLabel, TFileNameEdit* sessionFile, TFileNameEdit* logFile,
                          TFileNameEdit* batchFile);
    // The batch options and the session file's caption into the controls.
    void ShowOptions();
    // The three file names into the batch options.
    void ReadOptions();
    // Shows the options, then the dialog modally; Finished tells how it ended.
    bool Execute() override;

    QLabel* SessionFileLabel = nullptr;
    TFileNameEdit* SessionFileEdit = nullptr;
    TFileNameEdit* LogFileEdit = nullptr;
    TFileNameEdit* BatchFileEdit = nullptr;

protected:
    explicit TBatchFileCreateForm(QWidget* parent = nullptr) : QDialog(parent) {}
};

}  // namespace qm
