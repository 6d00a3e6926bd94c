/*
 * Turns the logons held by a creator into a batch file through a dialog. NewDialog hands the
 * logons to the options, Execute shows them in the panels, and OK or Schedule Task both go through
 * CreateBatchFile, which reads the controls, validates and writes. OK then displays the script,
 * while Schedule Task passes its path to a process-wide callback. Finished records whether the
 * dialog ended with a written file.
 */
#include "app/ui/ULogonBatchFileCreateDlg.h"

#include "app/ULogonBatchFileCreator.h"
#include "app/ui/UTextViewerForm.h"
#include "foundation/UFileUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"
#include "session/ULogonBatchOptions.h"
#include "ui_ULogonBatchFileCreateDlg.h"

namespace qm {

namespace {
TLogonBatchFileCreateDlg::TScheduleTask& ScheduleTask() {
    static TLogonBatchFileCreateDlg::TScheduleTask schedule;
    return schedule;
}
}  // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(QWidget* parent)
    : TBatchFileCreateForm(parent), ui(std::make_unique<Ui::LogonBatchFileCreateDlg>()) {
    ui->setupUi(this);
    auto options = std::make_unique<TLogonBatchOptions>();
    // LogonOptions keeps the derived type for this class while the base owns the object through
    // BatchOptions, so the pointer is taken before the move.
    LogonOptions = options.get();
    BatchOptions = std::move(options);
    // The controls exist only after setupUi, so they can't be bound any earlier.
    BindFileControls(ui->lblSessionFile, ui->edtSessionFile, ui->edtLogFile, ui->edtBatchFile);
    ScriptViewer = new TTextViewerForm(this);
    ScriptViewer->setObjectName(QStringLiteral("TextViewerForm"));
    // Read once, at construction: a callback installed later does not enable the button of a
    // dialog that already exists.
    ui->btnScheduleTask->setEnabled(static_cast<bool>(ScheduleTask()));
    connect(ui->btnOK, &QPushButton::clicked, this, Guarded([this](bool) { btnOKClick(); }));
    connect(ui->btnScheduleTask, &QPushButton::clicked, this, Guarded([this](bool) { btnScheduleTaskClick(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, Guarded([this](bool) { btnCancelClick(); }));
}

TLogonBatchFileCreateDlg::~TLogonBatchFileCreateDlg() = default;

std::unique_ptr<TBatchFileCreateDlg> TLogonBatchFileCreateDlg::NewDialog(TLogonBatchFileCreator& creator) {
    auto dialog = std::make_unique<TLogonBatchFileCreateDlg>();
    dialog->LogonOptions->SourceLogonOption = creator.SourceLogonOption;
    dialog->LogonOptions->TargetLogonOption = creator.TargetLogonOption;
    // An empty key leaves the dialog's own key setting as it is.
    if (!creator.Key.empty()) dialog->SetKey(creator.Key);
    return dialog;
}

void TLogonBatchFileCreateDlg::SetScheduleTask(TScheduleTask schedule) { ScheduleTask() = std::move(schedule); }

bool TLogonBatchFileCreateDlg::Execute() {
    // An unknown database type keeps the label text from the form's design.
    if (const std::string type = LogonOptions->GetSourceDBType(); !type.empty())
        ui->lblSourceDBType->setText(ToQ(type + " (Source DB)"));
    if (const std::string type = LogonOptions->GetTargetDBType(); !type.empty())
        ui->lblDestDBType->setText(ToQ(type + " (Target DB)"));
    ui->lblSourceDBOptionString->setText(ToQ(LogonOptions->GetSourceLogonParams()));
    ui->lblDestDBOptionString->setText(ToQ(LogonOptions->GetTargetLogonParams()));
    return TBatchFileCreateForm::Execute();
}

bool TLogonBatchFileCreateDlg::CreateBatchFile() {
    // The options must take over the current control contents first, or validation and the file
    // would use old values.
    ReadOptions();
    if (!BatchOptions->Validate()) {
        Dialogs().ShowWarning(BatchOptions->ErrorText);
        return false;
    }
    BatchOptions->WriteBatchFile();
    return true;
}

void TLogonBatchFileCreateDlg::btnOKClick() {
    // After a refusal the dialog stays open, so the user can correct the input and try again.
    if (!CreateBatchFile()) return;
    Dialogs().ShowMessage("File " + BatchOptions->BatchFile + " Created.");
    Finished = true;
    // Shown, never run: opening a script with the desktop may execute it.
    ScriptViewer->setWindowTitle(ToQ(BatchOptions->BatchFile));
    // Reads the script back from disk, so the viewer shows what was really written.
    ScriptViewer->ShowText(UFileUtil::ReadTextFile(BatchOptions->BatchFile));
    accept();
}

void TLogonBatchFileCreateDlg::btnScheduleTaskClick() {
    // The callback is tested first, so no file is written when nothing could schedule it.
    if (!ScheduleTask() || !CreateBatchFile()) return;
    ScheduleTask()(BatchOptions->BatchFile);
    Finished = true;
    accept();
}

void TLogonBatchFileCreateDlg::btnCancelClick() {
    // Resets the result explicitly, so a cancelled dialog never counts as finished.
    Finished = false;
    reject();
}

}  // namespace qm
