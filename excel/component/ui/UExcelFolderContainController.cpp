/*
 * Runs the page that exports into a folder, where the user picks the folder, the file type and the
 * rows per sheet. The view's constructor already gives the page a full set of defaults; the
 * controller then copies values between the view and the model's options. Type and rows are
 * coupled: setting a type puts the rows at that type's maximum, so a wanted row count must be set
 * after it. Loading and saving need both a model and a view from InitUI.
 */
#include "excel/component/ui/UExcelFolderContainController.h"

#include <QComboBox>
#include <filesystem>

#include "excel/component/UExcelWriter.h"
#include "foundation/URttiUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"
#include "platform/ui/USpinEdit.h"

namespace qm {

namespace {

// These texts are the labels shown, the values saved as FileType and the keys that choose the row
// maximum. After a change of wording, options holding the old text would select the first item.
constexpr const char* kXls = "Xls (Excel)";
constexpr const char* kXlsx = "Xlsx (Excel 2007)";

}  // namespace

void TExcelFolderContainUIPackage::BindControls(QWidget* form) {
    FolderEdit = UUIUtil::FindControlOrRaise<TDirectoryEdit>(form, "edtDataFolder");
    EncodingCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbEncoding");
    FileTypeGroup = UUIUtil::FindControlOrRaise<TRadioGroup>(form, "rgFileType");
    RecordsEdit = UUIUtil::FindControlOrRaise<TSpinEdit>(form, "edtRecordsPerSheet");
}

TExcelFolderContainView::TExcelFolderContainView(TExcelFolderContainUIPackage& package) : Package(package) {
    // The items must exist before SetFileType below, which searches them.
    Package.FileTypeGroup->setItems({kXls, kXlsx});
    const auto change = [this](QObject* sender) { DoChange(sender); };
    SetEvent(Package.FolderEdit, "OnChange", change);
    AddControlEvent(Package.FolderEdit, "OnChange");
    SetEvent(Package.EncodingCombo, "OnChange", change);
    AddControlEvent(Package.EncodingCombo, "OnChange");
    // Stays live while a session is loaded, so the rows follow the loaded type; but a half-loaded
    // page is not saved into the model it is being loaded from.
    SetEvent(Package.FileTypeGroup, "OnClick", [this](QObject* sender) {
        // The rows are adjusted first, so that whatever DoChange sets off finds them matching the
        // new type.
        UpdateRecordLimitByType();
        if (!EventsDetached) DoChange(sender);
    });
    SetEvent(Package.RecordsEdit, "OnChange", [this](QObject* sender) {
        CapRecords();
        DoChange(sender);
    });
    AddControlEvent(Package.RecordsEdit, "OnChange");
    // A page that is never touched still names its files with an extension.
    SetFileType(kXls);
    const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/export_tables";
    SetFolder(folder);
    std::error_code ec;  // a folder that cannot be made is reported when the page is left
    std::filesystem::create_directories(folder, ec);
}

bool TExcelFolderContainView::Validate() {
    const std::string folder = GetFolder();
    std::string message;
    std::error_code ec;
    // An empty folder is tested first, since it would also fail the directory test and be reported
    // as a missing directory without a name.
    if (folder.empty())
        message = "Please choice data file folder.";
    else if (!std::filesystem::is_directory(folder, ec))
        message = "Directory \"" + folder + "\" not exists.";
    if (message.empty()) return true;
    Dialogs().ShowWarning(message);
    UUIUtil::FocusIfEnabled(Package.FolderEdit);
    return false;
}

std::string TExcelFolderContainView::GetFolder() const { return FromQ(Package.FolderEdit->text()); }
void TExcelFolderContainView::SetFolder(const std::string& folder) { Package.FolderEdit->setText(ToQ(folder)); }

std::string TExcelFolderContainView::GetFileType() const { return FromQ(Package.FileTypeGroup->itemText()); }

void TExcelFolderContainView::SetFileType(const std::string& fileType) {
    TRadioGroup& group = *Package.FileTypeGroup;
    // The fallback for a name that matches nothing: "csv" stays at index 0, the xls type, while
    // "XLSX (excel 2007)" moves on to index 1.
    group.setItemIndex(0);
    const QStringList items = group.items();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(ToQ(fileType), Qt::CaseInsensitive) == 0) group.setItemIndex(i);
    // Called outright, so the rows follow without depending on the group's click event.
    UpdateRecordLimitByType();
}

int TExcelFolderContainView::GetRecords() const { return Package.RecordsEdit->value(); }

void TExcelFolderContainView::SetRecords(int records) {
    Package.RecordsEdit->setValue(records);
    // The edit's own change handler is detached while a session is loaded, so the cap is applied
    // here as well.
    CapRecords();
}

void TExcelFolderContainView::UpdateRecordLimitByType() {
    // An exact comparison is enough, because the group's items were made from the same constants.
    // A text matching neither leaves the rows alone.
    const std::string type = GetFileType();
    if (type == kXls)
        Package.RecordsEdit->setValue(TExcelWriter::XlsMaxRows);
    else if (type == kXlsx)
        Package.RecordsEdit->setValue(TExcelWriter::XlsxMaxRows);
}

void TExcelFolderContainView::CapRecords() {
    const int records = GetRecords();
    // Whatever is not the xlsx type gets the lower xls maximum: 70000 becomes 65536 there and is
    // kept for xlsx.
    if (GetFileType() != kXlsx) {
        if (records <= TExcelWriter::XlsMaxRows) return;
        Dialogs().ShowWarning("xls file sheet max records 65536.");
        Package.RecordsEdit->setValue(TExcelWriter::XlsMaxRows);
    } else if (records > TExcelWriter::XlsxMaxRows) {
        Dialogs().ShowWarning("xlsx file sheet max records 1048576.");
        Package.RecordsEdit->setValue(TExcelWriter::XlsxMaxRows);
    }
}

void TExcelFolderContainController::SetModel(TDataConvertModel* model) {
    TDestSetContainController::SetModel(model);
    ContainOptions = TRttiUtil::CastTo<TDataConvertModel, TExcelFolderContainOptions>(model);
}

void TExcelFolderContainController::InitUI(TUIPackage* package) {
    View = std::make_unique<TExcelFolderContainView>(*CastPartPackage<TExcelFolderContainUIPackage>(package));
    // The view's constructor has just put its default folder in the edit, and this brings the
    // model in line with it. The type and the rows are not copied here.
    if (ContainOptions) ContainOptions->DestFolder = FolderView().GetFolder();
}

void TExcelFolderContainController::LoadSessionOptions() {
    View->DetachEvents();
    FolderView().SetFolder(ContainOptions->DestFolder);
    FolderView().SetFileType(ContainOptions->FileType);
    FolderView().SetRecords(ContainOptions->RecordLimit);
    View->AttachEvents();
}

void TExcelFolderContainController::SaveSessionOptions() {
    ContainOptions->DestFolder = FolderView().GetFolder();
    ContainOptions->FileType = FolderView().GetFileType();
    ContainOptions->RecordLimit = FolderView().GetRecords();
}

}  // namespace qm
