/*
 * Runs the page that exports to one workbook, moving the sheet, the replace choice, the rows per
 * sheet and the save type between the form and the model's options. The package finds the
 * controls, the view hooks their events, and the controller fills and reads the view. The file
 * name drives the rest: it sets the row maximum, whether the replace box can be changed and
 * whether sheets are listed. InitUI must come before loading, saving or any change of file or
 * source, since these go through the view; loading and saving also need a model.
 */
#include "excel/component/ui/UExcelExportController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <filesystem>

#include "excel/book/XLSBook.h"
#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/URadioGroup.h"
#include "platform/ui/USpinEdit.h"

namespace qm {

TStringList ListWorkbookSheets(const std::string& fileName) {
    // The cells go by without being kept: only the sheet list is wanted.
    TXLSBook book;
    book.SetDirectRead(true);
    book.SetOnReadCell([](TXLSEventCell&) {});
    book.ReadFile(fileName);
    TStringList names;
    for (int32_t i = 0; i < book.Count(); ++i) names.Add(book.Items(i)->GetName());
    return names;
}

void TExcelExportUIPackage::BindControls(QWidget* form) {
    NewFileCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkNewFile");
    SheetNameCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbSheetName");
    NewSheetButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnNewSheet");
    RecordsPerSheetEdit = UUIUtil::FindControlOrRaise<TSpinEdit>(form, "edtRecordsPerSheet");
    // Looked up without raising, so a form lacking this group still binds; code that uses the
    // pointer has to test it first.
    SaveTypeGroup = UUIUtil::FindControl<TRadioGroup>(form, "rgSaveType");
}

TExcelExportView::TExcelExportView(TExcelExportUIPackage& package) : Package(package) {
    const auto change = [this](QObject* sender) { DoChange(sender); };
    SetEvent(Package.NewFileCheck, "OnClick", change);
    AddControlEvent(Package.NewFileCheck, "OnClick");
    SetEvent(Package.SheetNameCombo, "OnChange", change);
    AddControlEvent(Package.SheetNameCombo, "OnChange");
    if (Package.SaveTypeGroup) {
        SetEvent(Package.SaveTypeGroup, "OnClick", change);
        AddControlEvent(Package.SaveTypeGroup, "OnClick");
    }
    SetEvent(Package.NewSheetButton, "OnClick", [this](QObject*) { NewSheet(); });
    // Not passed to AddControlEvent, so the cap also works while a session is loaded with the
    // other events detached.
    SetEvent(Package.RecordsPerSheetEdit, "OnChange", [this](QObject*) { RecordsChanged(); });
    Package.NewFileCheck->setChecked(true);
}

bool TExcelExportView::Validate() {
    if (!GetSheetText().empty()) return true;
    Dialogs().ShowWarning("choice or input sheet name");
    UUIUtil::FocusIfEnabled(Package.SheetNameCombo);
    return false;
}

void TExcelExportView::SetFileName(const std::string& name) {
    // Stored before the rows are set, because RecordsChanged judges them by this name. Going from
    // an xls to an xlsx file the other way round, 1048576 would be checked against the xls maximum
    // and cut to 65536.
    FileName = name;
    SetRecordsPerSheet(IsOOXMLName(name) ? TExcelWriter::XlsxMaxRows : TExcelWriter::XlsMaxRows);
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    const bool exists = !UStringUtil::Trim(name).empty() && std::filesystem::is_regular_file(name, ec);
    Package.NewFileCheck->setEnabled(exists);
    QComboBox& combo = *Package.SheetNameCombo;
    // Taken before clear(), which empties the edit text along with the list.
    const QString typed = combo.currentText();
    combo.clear();
    if (!exists || GetReplace()) {
        // Nothing to list: what the user typed stays.
        combo.setEditText(typed);
        return;
    }
    // Reads through the workbook on the calling thread, so a large file holds up the page here.
    for (const std::string& sheet : ListWorkbookSheets(name)) combo.addItem(ToQ(sheet));
    SetSheetText("Data");
}

bool TExcelExportView::GetReplace() const { return Package.NewFileCheck->isChecked(); }
void TExcelExportView::SetReplace(bool replace) { Package.NewFileCheck->setChecked(replace); }

std::string TExcelExportView::GetSheetText() const { return FromQ(Package.SheetNameCombo->currentText()); }

void TExcelExportView::SetSheetText(const std::string& name) {
    QComboBox& combo = *Package.SheetNameCombo;
    // With nothing listed there is no index to select, so the name goes in as free text.
    if (combo.count() == 0) {
        combo.setEditText(ToQ(name));
        return;
    }
    // With "Sheet1" and "data" listed, "Data" finds index 1; "Other" gives -1 and so selects index
    // 0.
    const int index = combo.findText(ToQ(name), Qt::MatchFixedString);
    combo.setCurrentIndex(index >= 0 ? index : 0);
}

std::string TExcelExportView::GetSaveType() const {
    return Package.SaveTypeGroup ? FromQ(Package.SaveTypeGroup->itemText()) : "Replace";
}

void TExcelExportView::SetSaveType(const std::string& saveType) {
    if (!Package.SaveTypeGroup) return;
    // Unlike the sheet lookup, this one minds letter case. A type the group does not offer gives
    // -1 and leaves the present choice.
    const int index = static_cast<int>(Package.SaveTypeGroup->items().indexOf(ToQ(saveType)));
    if (index >= 0) Package.SaveTypeGroup->setItemIndex(index);
}

int TExcelExportView::GetRecordsPerSheet() const { return Package.RecordsPerSheetEdit->value(); }
void TExcelExportView::SetRecordsPerSheet(int records) { Package.RecordsPerSheetEdit->setValue(records); }

void TExcelExportView::NewSheet() {
    const std::optional<std::string> name = Dialogs().InputQuery("New Sheet", "Sheet Name", "");
    // No answer and an empty one both leave the list as it was.
    if (!name || name->empty()) return;
    Package.SheetNameCombo->addItem(ToQ(*name));
    // The new entry is the last one: added to two listed sheets it makes the count 3 and gets
    // index 2. Only the combo changes here, not the workbook.
    Package.SheetNameCombo->setCurrentIndex(Package.SheetNameCombo->count() - 1);
}

// Holds the rows to the maximum of the file's format: 70000 is cut to 65536 for an xls name but
// stays for an xlsx one. The value put back is the maximum itself, so the change it causes passes
// the test and brings no second warning.
void TExcelExportView::RecordsChanged() {
    const int records = GetRecordsPerSheet();
    if (!IsOOXMLName(FileName)) {
        if (records <= TExcelWriter::XlsMaxRows) return;
        Dialogs().ShowWarning("xls file sheet max records 65536.");
        SetRecordsPerSheet(TExcelWriter::XlsMaxRows);
    } else if (records > TExcelWriter::XlsxMaxRows) {
        Dialogs().ShowWarning("xlsx file sheet max records 1048576.");
        SetRecordsPerSheet(TExcelWriter::XlsxMaxRows);
    }
}

void TExcelExportController::SetModel(TDataConvertModel* model) {
    TFileExportController::SetModel(model);
    ExcelOptions = TRttiUtil::CastTo<TDataConvertModel, TExcelExportOptions>(model);
}

void TExcelExportController::InitUI(TUIPackage* package) {
    // The view keeps a reference to the package, not a copy, so the package must outlive the view.
    View = std::make_unique<TExcelExportView>(*CastPartPackage<TExcelExportUIPackage>(package));
}

void TExcelExportController::LoadSessionOptions() {
    View->DetachEvents();
    // The file name has to be first: it resets the rows to the format's maximum and rebuilds the
    // sheet list. A stored limit of 5000 survives only because it is set afterwards.
    ExcelView().SetFileName(ExcelOptions->FileName);
    ExcelView().SetReplace(ExcelOptions->ReplaceExistFile);
    ExcelView().SetSheetText(ExcelOptions->SheetName);
    ExcelView().SetRecordsPerSheet(ExcelOptions->RecordLimit);
    ExcelView().SetSaveType(ExcelOptions->SaveType);
    View->AttachEvents();
}

// The file name is loaded from the options but not written back here.
void TExcelExportController::SaveSessionOptions() {
    ExcelOptions->ReplaceExistFile = ExcelView().GetReplace();
    ExcelOptions->SheetName = ExcelView().GetSheetText();
    ExcelOptions->RecordLimit = ExcelView().GetRecordsPerSheet();
    ExcelOptions->SaveType = ExcelView().GetSaveType();
}

void TExcelExportController::FileNameChanged(const std::string& fileName) { ExcelView().SetFileName(fileName); }

void TExcelExportController::SourceChanged(TSourceOptions* source) {
    // With sheets listed, an item name not among them selects the first sheet instead of being
    // entered.
    if (source) ExcelView().SetSheetText(source->ItemName);
}

}  // namespace qm
