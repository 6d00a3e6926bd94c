#include "excel/component/UDirectExcelWriter.h"

#include "excel/component/XLSBook.h"
#include "foundation/UStringList.h"

namespace qm {

TDirectExcelWriter::TDirectExcelWriter() = default;
TDirectExcelWriter::~TDirectExcelWriter() = default;

void TDirectExcelWriter::OpenWorkbook() {
    target_ = nullptr;
    Book = std::make_unique<TXLSBook>();
    Book->SetDirectRead(false);
    Book->DirectWrite = false;
    Book->SetFilename(FileName);
    Book->SetVersion(IsOOXMLName(FileName) ? xvExcel2007 : xvExcel97);
    if (!IsNewFile) Book->Read();
    numeric_.assign(DestFieldNames.Count(), false);
    for (std::size_t i = 0; i < numeric_.size(); ++i) numeric_[i] = IsNumericColumn(static_cast<int>(i));
}

void TDirectExcelWriter::CloseWorkbook() {
    if (!Book) return;
    target_ = nullptr;
    Book->Write();
    Book.reset();
}

void TDirectExcelWriter::DiscardWorkbook() {
    target_ = nullptr;
    Book.reset();
}

void TDirectExcelWriter::RefreshSheetNames() {
    SheetNames.Clear();
    for (int32_t i = 0; i < Book->Count(); ++i) SheetNames.Add(Book->Items(i)->GetName());
}

int32_t TDirectExcelWriter::SheetIndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < SheetNames.Count(); ++i)
        if (SameText(SheetNames[i], name)) return static_cast<int32_t>(i);
    return -1;
}

void TDirectExcelWriter::DeleteAllSheets() {
    for (int32_t i = Book->Count() - 1; i >= 0; --i) Book->Delete(i, 1);
    SheetNames.Clear();
}

void TDirectExcelWriter::DeleteSheet() {
    RefreshSheetNames();
    const int32_t index = SheetIndexOf(CurrentSheetName);
    if (index < 0) return;
    Book->Delete(index, 1);
    RefreshSheetNames();
}

void TDirectExcelWriter::AddSheet() {
    RefreshSheetNames();
    // Just before the last sheet; the first sheet of an empty workbook.
    const int32_t position = std::max<int32_t>(static_cast<int32_t>(SheetNames.Count()) - 1, 0);
    Book->Insert(position, 1);
    Book->Items(position)->SetName(CurrentSheetName);
    RefreshSheetNames();
    RowInSheet = 0;
}

void TDirectExcelWriter::PrepareAppend() {
    RefreshSheetNames();
    const int32_t index = SheetIndexOf(CurrentSheetName);
    // A sheet the workbook lacks is added as the replace step adds it.
    if (index < 0) {
        AddSheet();
        return;
    }
    TXLSWorksheet& sheet = *Book->Items(index);
    // The cells themselves say where the data ends, whatever area the file claimed.
    sheet.CalcDimensions();
    RowInSheet = sheet.IsEmpty() ? 0 : sheet.LastRow() + 1;
}

void TDirectExcelWriter::SelectTargetSheet() {
    RefreshSheetNames();
    TargetSheetIndex = SheetIndexOf(CurrentSheetName);
    target_ = TargetSheetIndex >= 0 ? Book->Items(TargetSheetIndex) : nullptr;
    if (!target_) throw Exception("Can not find the worksheet \"" + CurrentSheetName + "\".");
    if (RowInSheet != 0) return;
    for (std::size_t i = 0; i < DestFieldNames.Count(); ++i)
        target_->SetAsString(static_cast<int32_t>(i), 0, DestFieldNames[i]);
    RowInSheet = 1;
}

void TDirectExcelWriter::WriteCell(int index, std::string_view text) {
    // NULL and empty values leave the cell empty.
    if (text.empty()) return;
    if (static_cast<std::size_t>(index) < numeric_.size() && numeric_[static_cast<std::size_t>(index)]) {
        double value = 0;
        if (UExcelWriterUtil::ParseNumber(text, value)) {
            target_->SetAsFloat(index, RowInSheet, value);
            return;
        }
    }
    target_->SetAsString(index, RowInSheet, UExcelWriterUtil::CutChars(text, MaxCellChars));
}

}  // namespace qm
