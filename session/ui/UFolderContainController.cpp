/*
 * Joins a destination folder part and a format-specific export part into one container page. The
 * container controller passes its model's FolderOptions and ExportOptions to two sub-controllers,
 * and gives each of them its own half of the UI package. The folder part copies values between its
 * options and two controls: loading writes the controls with events detached, saving reads them
 * back. The folder controller needs both its model and its view before either copy runs.
 */
#include "session/ui/UFolderContainController.h"

#include <QComboBox>
#include <filesystem>

#include "foundation/USystemUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/ui/UConvertSessionUIFactory.h"

namespace qm {

void TDestFolderUIPackage::BindControls(QWidget* form) {
    FolderEdit = UUIUtil::FindControlOrRaise<TDirectoryEdit>(form, "edtDataFolder");
    EncodingCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbEncoding");
}

TDestFolderView::TDestFolderView(TDestFolderUIPackage& package)
    : FolderEdit(package.FolderEdit), EncodingCombo(package.EncodingCombo) {
    const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/export_tables";
    // Set before the change handlers are hooked up below, so this default does not reach DoChange.
    FolderEdit->setText(ToQ(folder));
    std::error_code ec;  // a folder that cannot be made is met when the first file is written
    std::filesystem::create_directory(folder, ec);
    for (QObject* control : {static_cast<QObject*>(FolderEdit), static_cast<QObject*>(EncodingCombo)}) {
        SetEvent(control, "OnChange", [this](QObject* sender) { DoChange(sender); });
        AddControlEvent(control, "OnChange");
    }
}

std::string TDestFolderView::GetFolder() const { return FromQ(FolderEdit->text()); }
void TDestFolderView::SetFolder(const std::string& folder) { FolderEdit->setText(ToQ(folder)); }
std::string TDestFolderView::GetEncoding() const { return FromQ(EncodingCombo->currentText()); }
// findText gives -1 for a name the combo does not list, and setCurrentIndex(-1) then leaves
// nothing selected.
void TDestFolderView::SetEncoding(const std::string& name) {
    EncodingCombo->setCurrentIndex(EncodingCombo->findText(ToQ(name), Qt::MatchExactly));
}

void TDestFolderController::SetModel(TDataConvertModel* model) {
    TDestController::SetModel(model);
    FolderOptions = TRttiUtil::CastTo<TDataConvertModel, TDestFolderOptions>(model);
}

void TDestFolderController::InitUI(TUIPackage* package) {
    View = std::make_unique<TDestFolderView>(*CastPartPackage<TDestFolderUIPackage>(package));
}

void TDestFolderController::LoadSessionOptions() {
    // Detached so that filling the controls does not reach DoChange as if the user had edited
    // them.
    View->DetachEvents();
    FolderView().SetFolder(FolderOptions->DestFolder);
    FolderView().SetEncoding(FolderOptions->Encoding);
    View->AttachEvents();
}

void TDestFolderController::SaveSessionOptions() {
    FolderOptions->DestFolder = FolderView().GetFolder();
    FolderOptions->Encoding = FolderView().GetEncoding();
}

TFolderContainUIPackage::TFolderContainUIPackage(const std::string& itemType)
    : FolderPackage(std::make_unique<TDestFolderUIPackage>()),
      ExportPackage(SessionUIFactory().NewFileExportUIPackage(itemType)) {}

TFolderContainUIPackage::~TFolderContainUIPackage() = default;

void TFolderContainUIPackage::BindControls(QWidget* form) {
    FolderPackage->BindControls(form);
    ExportPackage->BindControls(form);
}

TFolderContainController::TFolderContainController(std::string itemType)
    : ItemType(std::move(itemType)), FolderController(std::make_unique<TDestFolderController>()) {
    // The member ItemType is used because the itemType parameter has already been moved from.
    std::unique_ptr<TDataConvertController> exporter = SessionUIFactory().NewFileExportController(ItemType);
    // exporter still owns the object during the cast, so a cast that throws frees it; release()
    // then leaves ExportController as the only owner.
    ExportController.reset(TRttiUtil::CastTo<TDataConvertController, TFileExportController>(exporter.get()));
    exporter.release();
    // The sub-controllers are registered by plain pointer; the two unique_ptr members own them.
    AddSubController(FolderController.get());
    AddSubController(ExportController.get());
}

TFolderContainController::~TFolderContainController() = default;

void TFolderContainController::SetModel(TDataConvertModel* model) {
    TDestSetContainController::SetModel(model);
    ContainOptions = TRttiUtil::CastTo<TDataConvertModel, TFolderContainOptions>(model);
    // ContainOptions keeps owning both option objects, so it has to outlive their use by the
    // sub-controllers.
    FolderController->SetModel(ContainOptions->FolderOptions.get());
    ExportController->SetModel(ContainOptions->ExportOptions.get());
}

void TFolderContainController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TFolderContainUIPackage>(UIPackage);
    FolderController->SetUIPackage(package->FolderPackage.get());
    ExportController->SetUIPackage(package->ExportPackage.get());
}

}  // namespace qm
