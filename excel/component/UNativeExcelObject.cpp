#include "excel/component/UNativeExcelObject.h"

#include <algorithm>
#include <filesystem>

#include "excel/component/XLSBook.h"
#include "foundation/Exception.h"
#include "foundation/UFormatSettings.h"

namespace qm {

namespace {

// What tells one version of a file from another; empty when the file cannot be seen.
std::string FileKey(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return path + '\n' + std::to_string(size) + '\n' + std::to_string(ns);
}

}  // namespace

TNativeExcelObject::TNativeExcelObject() : Book(std::make_unique<TXLSBook>()) {}

TNativeExcelObject::~TNativeExcelObject() = default;

void TNativeExcelObject::OpenFile() {
    current_ = nullptr;
    const std::string key = FileKey(FileName);
    if (!key.empty() && key == loadedKey_) return;
    loadedKey_.clear();
    rowCounts_.clear();
    firstRows_.clear();
    firstRowsKnown_.clear();
    ++reads_;
    // A new component: the previous workbook's memory goes first, and the texts follow the
    // process's format settings as they are now.
    Book.reset();
    Book = std::make_unique<TXLSBook>(FormatSettings());
    try {
        Book->SetFilename(FileName);
        Book->Read();
    } catch (const Exception& e) {
        throw Exception("Can not read file \"" + FileName + "\" as Excel file: " + e.Message());
    }
    const auto count = static_cast<std::size_t>(std::max(Book->Count(), 0));
    rowCounts_.assign(count, -1);
    firstRows_.assign(count, TStringList());
    firstRowsKnown_.assign(count, false);
    loadedKey_ = key;
}

bool TNativeExcelObject::IsSheetSkipped(std::int32_t index) {
    return RowCounts[SheetNames[static_cast<std::size_t>(index)]] == 0;
}

void TNativeExcelObject::LoadSheetNames() {
    SheetNames.Clear();
    for (std::int32_t i = 0; i < Book->Count(); ++i) SheetNames.Add(Book->Items(i)->GetName());
}

TXLSWorksheet* TNativeExcelObject::SheetOf(std::int32_t index) const {
    TXLSWorksheet* sheet = Book->Find(SheetNames[static_cast<std::size_t>(index)]);
    if (!sheet) throw Exception("No Sheet \"" + SheetNames[static_cast<std::size_t>(index)] + "\" in " + FileName);
    return sheet;
}

std::int32_t TNativeExcelObject::GetSheetRowCount(std::int32_t index) {
    TXLSWorksheet* sheet = SheetOf(index);
    std::int32_t& known = rowCounts_.at(static_cast<std::size_t>(sheet->Index));
    if (known < 0) {
        sheet->CalcDimensions();
        // An empty sheet's last row is far below zero.
        known = std::max<std::int64_t>(std::int64_t{sheet->LastRow()} + 1, 0);
    }
    return known;
}

TStringList TNativeExcelObject::GetSheetFirstRow(std::int32_t index) {
    TXLSWorksheet* sheet = SheetOf(index);
    const auto at = static_cast<std::size_t>(sheet->Index);
    if (!firstRowsKnown_.at(at)) {
        sheet->CalcDimensions();
        TStringList& row = firstRows_[at];
        for (std::int32_t col = 0; col <= sheet->LastCol(); ++col) row.Add(sheet->AsString(col, 0));
        firstRowsKnown_[at] = true;
    }
    return firstRows_[at];
}

void TNativeExcelObject::SetCurrentSheet(std::int32_t index) {
    CurrentSheetIndex = index;
    current_ = nullptr;
}

TXLSWorksheet* TNativeExcelObject::Current() {
    if (!current_) current_ = SheetOf(CurrentSheetIndex);
    return current_;
}

TValue TNativeExcelObject::GetValue(std::int32_t row, std::int32_t column) {
    return Current()->AsVariant(column - 1, row - 1);
}

std::string TNativeExcelObject::GetText(std::int32_t row, std::int32_t column) {
    return Current()->AsString(column - 1, row - 1);
}

std::string TNativeExcelObject::GetFormattedText(std::int32_t row, std::int32_t column) {
    return Current()->AsFmtString(column - 1, row - 1);
}

}  // namespace qm
