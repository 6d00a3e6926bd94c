#pragma once
#include <functional>
#include <memory>
#include <string>

#include "session/ui/UBatchFileCreateForm.h"

namespace Ui {
class LogonBatchFileCreateDlg;
}

namespace qm {

class TLogonBatchFileCreator;
class TLogonBatchOptions;
class TTextViewerForm;

// "Create Batch File": stores the current logons into the session file so
// the command line can log on from it, writes the shell script and shows it.
class TLogonBatchFileCreateDlg : public TBatchFileCreateForm {
    Q_OBJECT
    QM_CLASS(TLogonBatchFileCreateDlg)
public:
    explicit TLogonBatchFileCreateDlg(QWidget* parent = nullptr);
    ~TLogonBatchFileCreateDlg() override;

    // The creator's logons and key into the batch options.
    static std::unique_ptr<TBatchFileCreateDlg> NewDialog(TLogonBatchFileCreator& creator);

    // The logons in the panels, then the dialog modally.
    bool Execute() override;
    // Validates and writes the logons and the script; a refusal shows its text.
    bool CreateBatchFile();
    void btnOKClick();
    void btnScheduleTaskClick();
    void btnCancelClick();

    // Runs the new-task wizard for a written script; set by the scheduled-task window.
    using TScheduleTask = std::function<void(const std::string& batchFile)>;
    static void SetScheduleTask(TScheduleTask schedule);

    TLogonBatchOptions* LogonOptions = nullptr;  // the batch options; owned by the base
    std::unique_ptr<Ui::LogonBatchFileCreateDlg> ui;
    // Shows the written script; a child of the dialog.
    TTextViewerForm* ScriptViewer = nullptr;
};

}  // namespace qm
