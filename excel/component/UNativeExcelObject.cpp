#include "excel/component/UNativeExcelObject.h"

#include <algorithm>
#include <filesystem>

#include "excel/component/XLSBook.h"
#include "excel/package/XLSFileStreams.h"
#include "foundation/Exception.h"
#include "foundation/UFormatSettings.h"
#include "foundation/ULog.h"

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

// Hands the file's bytes to the component and reports how many it took; once the progress
// event answers false every further read raises EAbort.
class TWatchedStream : public TStream {
public:
    TWatchedStream(TStream& file, const std::function<bool(double)>& progress)
        : file_(file), progress_(progress), size_(std::max<std::int64_t>(file.GetSize(), 1)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override {
        if (stopped_ || !progress_(std::min(1.0, static_cast<double>(taken_) / static_cast<double>(size_)))) {
            stopped_ = true;
            throw EAbort();
        }
        const std::int64_t n = file_.Read(buffer, count);
        taken_ += n;
        return n;
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override { return file_.Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return file_.Seek(offset, origin); }
    std::int64_t GetSize() override { return file_.GetSize(); }

private:
    TStream& file_;
    const std::function<bool(double)>& progress_;
    std::int64_t size_;
    std::int64_t taken_ = 0;
    bool stopped_ = false;
};

}  // namespace

TNativeExcelObject::TNativeExcelObject() : Book(std::make_shared<TXLSBook>()) {}

TNativeExcelObject::~TNativeExcelObject() = default;

void TNativeExcelObject::OpenFile() {
    current_ = nullptr;
    const std::string key = FileKey(FileName);
    if (!key.empty() && key == loadedKey_) return;
    loadedKey_.clear();
    rowCounts_.clear();
    firstRows_.clear();
    firstRowsKnown_.clear();
    measured_.clear();
    ++reads_;
    // A new component: the previous workbook's memory goes first, and the texts follow the
    // process's format settings as they are now.
    Book.reset();
    Book = std::make_shared<TXLSBook>(FormatSettings());
    // What the reader recovered from (a record skipped, a formula never calculated) goes to the
    // run's log; errors still fail the read.
    Book->GetErrors().Filter = {xelMessage, xelHint, xelError, xelFatal, xelDebug};
    Book->GetErrors().OnError = [file = FileName](TXLSErrorManager*, TXLSErrorLevel, const std::string& text) {
        TLog::GetLogger("cmdline").Warn(file + ": " + text);
    };
    try {
        Book->SetFilename(FileName);
        if (OnReadProgress && !TXLSBook::IsBiffFileName(FileName))
            ReadWatched();
        else
            Book->Read();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw Exception("Can not read file \"" + FileName + "\" as Excel file: " + e.Message());
    }
    const auto count = static_cast<std::size_t>(std::max(Book->Count(), 0));
    rowCounts_.assign(count, -1);
    firstRows_.assign(count, TStringList());
    firstRowsKnown_.assign(count, false);
    measured_.assign(count, false);
    loadedKey_ = key;
}

void TNativeExcelObject::ShareWorkbook(const TNativeExcelObject& from) {
    if (&from == this || from.loadedKey_.empty()) return;
    Book = from.Book;
    loadedKey_ = from.loadedKey_;
    rowCounts_ = from.rowCounts_;
    firstRows_ = from.firstRows_;
    firstRowsKnown_ = from.firstRowsKnown_;
    measured_ = from.measured_;
    current_ = nullptr;
}

bool TNativeExcelObject::KeepsCurrentFile() const {
    return !loadedKey_.empty() && FileKey(FileName) == loadedKey_;
}

void TNativeExcelObject::ReadWatched() {
    // What the component's own file read does with a name it does not take for BIFF.
    TReadFileStream file(FileName);
    TWatchedStream watched(file, OnReadProgress);
    Book->LoadFromStream(watched, true);
    OnReadProgress(1.0);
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

void TNativeExcelObject::Measure(TXLSWorksheet& sheet) {
    // A walk over every cell of the sheet: once per read, not once per question.
    const auto at = static_cast<std::size_t>(sheet.Index);
    if (measured_.at(at)) return;
    sheet.CalcDimensions();
    measured_[at] = true;
}

std::int32_t TNativeExcelObject::GetSheetRowCount(std::int32_t index) {
    TXLSWorksheet* sheet = SheetOf(index);
    std::int32_t& known = rowCounts_.at(static_cast<std::size_t>(sheet->Index));
    if (known < 0) {
        Measure(*sheet);
        // An empty sheet's last row is far below zero.
        known = std::max<std::int64_t>(std::int64_t{sheet->LastRow()} + 1, 0);
    }
    return known;
}

TStringList TNativeExcelObject::GetSheetFirstRow(std::int32_t index) {
    TXLSWorksheet* sheet = SheetOf(index);
    const auto at = static_cast<std::size_t>(sheet->Index);
    if (!firstRowsKnown_.at(at)) {
        Measure(*sheet);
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
