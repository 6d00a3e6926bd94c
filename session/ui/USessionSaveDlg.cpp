/*
 * Runs the dialog that asks for a session's file name. Save and Batch both go through
 * ValidateFileName, which completes the name in the edit and keeps the dialog open when it
 * refuses; the outcome is left in Accepted and MakeBatchFile. The caller sets up the file edit
 * first and reads the completed name from it afterwards.
 */
#include "session/ui/USessionSaveDlg.h"

#include <algorithm>
#include <filesystem>

#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "ui_USessionSaveDlg.h"

namespace qm {

namespace fs = std::filesystem;

TSessionSaveDlg::TSessionSaveDlg() : ui_(std::make_unique<Ui::SessionSaveDlg>()) {
    ui_->setupUi(this);
    connect(ui_->btnSave, &QPushButton::clicked, this, Guarded([this](bool) { btnSaveClick(); }));
    connect(ui_->btnBatch, &QPushButton::clicked, this, Guarded([this](bool) { btnBatchClick(); }));
    connect(ui_->btnCancel, &QPushButton::clicked, this, Guarded([this](bool) { btnCancelClick(); }));
}

TSessionSaveDlg::~TSessionSaveDlg() = default;

TFileNameEdit* TSessionSaveDlg::SessionFileEdit() const { return ui_->edtSessionFile; }

void TSessionSaveDlg::SetDescription(const std::string& text) { ui_->lblSessionDesc->setText(ToQ(text)); }

bool TSessionSaveDlg::Execute() {
    // The result comes from Accepted, not from exec(); closing the dialog by Escape runs no button
    // handler and leaves the flag as it was.
    exec();
    return Accepted;
}

void TSessionSaveDlg::btnSaveClick() {
    if (!ValidateFileName()) return;
    Accepted = true;
    accept();
}

void TSessionSaveDlg::btnBatchClick() {
    if (!ValidateFileName()) return;
    // Set only once the name has passed, so a refused name followed by Cancel leaves it false.
    MakeBatchFile = true;
    Accepted = true;
    accept();
}

void TSessionSaveDlg::btnCancelClick() {
    Accepted = false;
    reject();
}

bool TSessionSaveDlg::ValidateFileName() {
    TFileNameEdit* edit = ui_->edtSessionFile;
    std::string name = FromQ(edit->fileName());
    if (UStringUtil::Trim(name).empty()) {
        Dialogs().ShowWarning("Please choose/enter Sessoin file.");
        UUIUtil::FocusIfEnabled(edit);
        return false;
    }
    // True only for a name without any folder part. With the default extension "abc", "my job"
    // becomes "my_job.abc" in the documents subfolder, while blanks in a name with a path are
    // kept.
    if (fs::path(name).filename().string() == name) {
        std::replace(name.begin(), name.end(), ' ', '_');
        const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/Quillmoor";
        std::error_code ec;
        // The error code is not looked at: a folder that could not be made shows up when the file
        // is tried below.
        fs::create_directory(folder, ec);
        name = folder + "/" + name;
    }
    // Any extension counts, so "plan.v2" gets no default one.
    if (!fs::path(name).has_extension()) {
        name += '.';
        name += FromQ(edit->defaultExt());
    }
    // Written back before the checks, so the user sees the full name even when it is refused.
    edit->setFileName(ToQ(name));
    std::error_code ec;
    if (fs::exists(name, ec)) return true;
    const std::string error = UFileUtil::TestWriteFile(name);
    if (error.empty()) return true;
    Dialogs().ShowWarning("Can not create Session file \"" + name + "\": " + error + ", please select another file.");
    UUIUtil::FocusIfEnabled(edit);
    return false;
}

}  // namespace qm
