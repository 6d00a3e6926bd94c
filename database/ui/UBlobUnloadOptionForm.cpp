/*
 * Shows the LOB export options in a modal dialog. The caller fills it with LoadFromOptions, runs
 * Execute, and on true copies the choices back with SaveToOptions; the dialog itself never changes
 * the options before that.
 */
#include "database/ui/UBlobUnloadOptionForm.h"

#include "database/UBlobUnloadOptions.h"
#include "foundation/USystemUtil.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UFileNameEdit.h"
#include "ui_UBlobUnloadOptionForm.h"

namespace qm {

TBlobUnloadOptionForm::TBlobUnloadOptionForm() : ui(std::make_unique<Ui::BlobUnloadOptionForm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("BlobUnloadOptionForm"));
    // Keeps 0 out of the field, since LoadFromOptions reads a stored 0 as not set.
    ui->edtFileCount->setMinimum(1);
    connect(ui->chkToSeparateFile, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(ui->btnOK, &QPushButton::clicked, this, [this] {
        Result = true;
        accept();
    });
    connect(ui->Cancel, &QPushButton::clicked, this, [this] {
        Result = false;
        reject();
    });
}

TBlobUnloadOptionForm::~TBlobUnloadOptionForm() = default;

void TBlobUnloadOptionForm::LoadFromOptions(const TBlobUnloadOptions& options) {
    ui->chkExportClob->setChecked(options.ExportClob);
    ui->chkExportBlob->setChecked(options.ExportBlob);
    ui->chkToSeparateFile->setChecked(options.ToSeparateFile);
    // An empty folder is shown as the user's documents folder, and SaveToOptions then stores that
    // path.
    ui->edtBlobFolderRoot->setText(
        ToQ(options.FolderRoot.empty() ? USystemUtil::GetMyDocumentsFolder() : options.FolderRoot));
    ui->edtFileCount->setValue(options.FolderFileCount == 0 ? 1000 : options.FolderFileCount);
    // Called directly because toggled is not emitted when setChecked leaves the state as it was.
    UpdateEnabled();
}

bool TBlobUnloadOptionForm::Execute() {
    // Reset for each showing, so closing the window without a button counts as cancelled.
    Result = false;
    exec();
    return Result;
}

void TBlobUnloadOptionForm::SaveToOptions(TBlobUnloadOptions& options) const {
    options.ExportClob = ui->chkExportClob->isChecked();
    options.ExportBlob = ui->chkExportBlob->isChecked();
    options.ToSeparateFile = ui->chkToSeparateFile->isChecked();
    // Folder and count are saved even while their fields are disabled.
    options.FolderRoot = FromQ(ui->edtBlobFolderRoot->text());
    options.FolderFileCount = ui->edtFileCount->value();
}

void TBlobUnloadOptionForm::UpdateEnabled() {
    const bool separate = ui->chkToSeparateFile->isChecked();
    ui->edtBlobFolderRoot->setEnabled(separate);
    ui->edtFileCount->setEnabled(separate);
}

void TBlobUnloadOptionForm::SetBlobTypeName(const std::string& name) {
    ui->chkExportBlob->setText(ToQ("Export " + name));
}

void TBlobUnloadOptionForm::SetClobTypeName(const std::string& name) {
    ui->chkExportClob->setText(ToQ("Export " + name));
}

}  // namespace qm
