#include "excel/component/ui/UExcelSourceView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <filesystem>

#include "excel/component/ui/UExcelSourceUIPackage.h"
#include "formats/ui/UDataGridRender.h"
#include "formats/ui/UTxtSourceView.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"

namespace qm {

namespace {

bool IsFile(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec);
}

}  // namespace

TExcelSourceView::TExcelSourceView(TExcelSourceUIPackage& package)
    : DataFileEdit(package.DataFileEdit),
      SheetCombo(package.SheetCombo),
      RowsLabel(package.RowsLabel),
      HeaderCheck(package.HeaderCheck),
      SheetGrid(package.SheetGrid) {
    SetEvent(SheetCombo, "OnChange", [this](QObject* sender) { SheetChanged(sender); });
    AddControlEvent(SheetCombo, "OnChange");
    SetEvent(HeaderCheck, "OnClick", [this](QObject* sender) { HeaderClicked(sender); });
    AddControlEvent(HeaderCheck, "OnClick");
    if (DataFileEdit) {
        SetEvent(DataFileEdit, "OnChange", [this](QObject*) { FileChanged(); });
        AddControlEvent(DataFileEdit, "OnChange");
    }
}

TExcelSourceView::~TExcelSourceView() = default;

std::string TExcelSourceView::GetFileName() const {
    return DataFileEdit ? FromQ(DataFileEdit->fileName()) : std::string();
}

std::string TExcelSourceView::GetSheetText() const { return FromQ(SheetCombo->currentText()); }

bool TExcelSourceView::GetHeader() const { return HeaderCheck->isChecked(); }

void TExcelSourceView::FileChanged() {
    if (UStringUtil::Trim(GetFileName()).empty()) return;
    ClearPage();
    LoadFile();
}

void TExcelSourceView::ClearPreview() {
    RowsLabel->clear();
    SheetGrid->setRowCount(0);
    SheetGrid->setColCount(0);
}

void TExcelSourceView::ClearPage() {
    TViewEventsOff off(*this);
    SheetCombo->clear();
    HeaderCheck->setChecked(false);
    ClearPreview();
}

void TExcelSourceView::MissingFile(const std::string& fileName) {
    Dialogs().ShowMessage("Excel File: \"" + fileName + "\" not exists.");
}

void TExcelSourceView::LoadFile() {
    const std::string file = GetFileName();
    if (UStringUtil::Trim(file).empty()) return;
    if (!IsFile(file)) {
        MissingFile(file);
        return;
    }
    UUIUtil::TWaitCursor wait;
    Reader.SetFileName(file);
    Reader.OpenWorkbook(file);
    const TStringList& names = Reader.GetSheetNames();
    {
        TViewEventsOff off(*this);
        SheetCombo->clear();
        for (const std::string& name : names) SheetCombo->addItem(ToQ(name));
        if (!names.Empty()) {
            SheetCombo->insertItem(0, "All");
            SheetCombo->setCurrentIndex(1);
        }
    }
    SheetChanged(SheetCombo);
}

void TExcelSourceView::SheetChanged(QObject* sender) {
    ClearPreview();
    if (SheetCombo->currentIndex() < 0) return;
    UUIUtil::TWaitCursor wait;
    Reader.SelectSheet(GetSheetText());
    const bool guess = Reader.GuessHeader();
    if (guess == HeaderCheck->isChecked()) {
        RefreshPreview();
        DoChange(sender);
    } else {
        // The box's own click event shows the rows.
        HeaderCheck->setChecked(guess);
    }
}

void TExcelSourceView::HeaderClicked(QObject* sender) {
    {
        UUIUtil::TWaitCursor wait;
        RefreshPreview();
    }
    DoChange(sender);
}

void TExcelSourceView::RefreshPreview() {
    if (SheetCombo->count() == 0) return;
    Reader.SetFileName(GetFileName());
    Reader.SetSheetName(GetSheetText());
    Reader.SetHasHeader(HeaderCheck->isChecked());
    Reader.Open();
    try {
        RowsLabel->setText(ToQ(std::to_string(Reader.GetRowCount()) + " Rows"));
        UDataGridRender::RenderPreview(*SheetGrid, Reader, PreviewRows);
    } catch (...) {
        Reader.Close();
        throw;
    }
    Reader.Close();
}

void TExcelSourceView::SetFileName(const std::string& fileName) {
    ClearPage();
    if (DataFileEdit) {
        TViewEventsOff off(*this);
        DataFileEdit->setFileName(ToQ(fileName));
    }
    LoadFile();
}

void TExcelSourceView::SetHeader(bool header) {
    HeaderCheck->setChecked(header);
    UUIUtil::TWaitCursor wait;
    RefreshPreview();
}

void TExcelSourceView::SelectSheetByName(const std::string& name) {
    int index = SheetCombo->findText(ToQ(name), Qt::MatchFixedString);
    if (index < 0) {
        std::string other = name;
        if (const std::size_t at = other.find('$'); at == std::string::npos)
            other += '$';
        else
            other.erase(at, 1);
        index = SheetCombo->findText(ToQ(other), Qt::MatchFixedString);
    }
    if (index >= 0) {
        SheetCombo->setCurrentIndex(index);
        return;
    }
    Dialogs().ShowMessage("Sheet: \"" + name + "\" not exists.");
    SheetCombo->setCurrentIndex(-1);
    ClearPreview();
    UUIUtil::FocusIfEnabled(SheetCombo);
}

bool TExcelSourceView::Validate() {
    if (!DataFileEdit || !DataFileEdit->isEnabled()) return true;
    const std::string file = GetFileName();
    if (file.empty()) {
        Dialogs().ShowMessage("Please select data file.");
        UUIUtil::FocusIfEnabled(DataFileEdit);
        return false;
    }
    if (!IsFile(file)) {
        MissingFile(file);
        return false;
    }
    return true;
}

}  // namespace qm
