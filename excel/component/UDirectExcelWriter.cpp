#include "excel/component/UDirectExcelWriter.h"

#include <cmath>

#include "excel/base/XLSFileStreams.h"
#include "excel/book/XLSBook.h"
#include "excel/component/UExcelStreamBook.h"
#include "excel/component/UXlsStreamBook.h"
#include "foundation/UCancel.h"
#include "foundation/ULog.h"
#include "foundation/UStringList.h"

namespace qm {

// The workbook a run writes into. Sheets are named by their index in workbook order; cells are
// set in the row the writer says, the header row included.
class TWorkbookWriter {
public:
    virtual ~TWorkbookWriter() = default;

    // Rows go straight into the file rather than through the model.
    virtual bool Streams() const = 0;

    virtual void SheetNames(TStringList& names) const = 0;
    virtual void DeleteAllSheets() = 0;
    virtual void DeleteSheet(int32_t index, const std::string& name) = 0;
    // Inserts a sheet at position; it becomes the one written.
    virtual void AddSheet(const std::string& name, int32_t position) = 0;
    // The row after the last cell of the sheet.
    virtual int32_t EndOfSheet(int32_t index, const std::string& name) = 0;
    // The sheet the rows go to; raises when there is none at index.
    virtual void SelectSheet(int32_t index, const std::string& name) = 0;
    virtual void SetNumber(int32_t col, int32_t row, double value) = 0;
    virtual void SetText(int32_t col, int32_t row, std::string_view text) = 0;
    virtual void EndRow(int32_t row) = 0;
    // The workbook in place of the file, the old one kept under backupName when it is not empty.
    virtual void Commit(const std::string& backupName) = 0;
};

namespace {

[[noreturn]] void NoSheet(const std::string& name) {
    throw Exception("Can not find the worksheet \"" + name + "\".");
}

// The rows into the model of an opened or new workbook, saved and read back before the file is
// touched: a workbook that does not read as it was written never replaces the one the user had.
class TModelWorkbookWriter : public TWorkbookWriter {
public:
    TModelWorkbookWriter(const std::string& fileName, bool isNew) : fileName_(fileName) {
        book_.SetDirectRead(false);
        book_.DirectWrite = false;
        book_.SetFilename(fileName);
        book_.SetVersion(IsOOXMLName(fileName) ? xvExcel2007 : xvExcel97);
        if (isNew) return;
        // A part of the workbook that did not read whole is missing from the file written back.
        book_.GetErrors().Filter = {xelMessage, xelHint, xelError, xelFatal, xelDebug};
        book_.GetErrors().OnError = [file = fileName](TXLSErrorManager*, TXLSErrorLevel, const std::string& text) {
            if (text.starts_with("W" + std::to_string(XLSWarnPartLeftOut) + ":"))
                TLog::GetLogger("cmdline").Warn(file + ": " + text + "; it is not written back");
        };
        book_.Read();
    }

    bool Streams() const override { return false; }
    void SheetNames(TStringList& names) const override {
        for (int32_t i = 0; i < book_.Count(); ++i) names.Add(book_.Items(i)->GetName());
    }
    void DeleteAllSheets() override {
        for (int32_t i = book_.Count() - 1; i >= 0; --i) book_.Delete(i, 1);
    }
    void DeleteSheet(int32_t index, const std::string&) override { book_.Delete(index, 1); }
    void AddSheet(const std::string& name, int32_t position) override {
        book_.Insert(position, 1);
        book_.Items(position)->SetName(name);
    }
    int32_t EndOfSheet(int32_t index, const std::string&) override {
        TXLSWorksheet& sheet = *book_.Items(index);
        // The cells themselves say where the data ends, whatever area the file claimed.
        sheet.CalcDimensions();
        return sheet.IsEmpty() ? 0 : sheet.LastRow() + 1;
    }
    void SelectSheet(int32_t index, const std::string& name) override {
        target_ = index >= 0 ? book_.Items(index) : nullptr;
        if (!target_) NoSheet(name);
    }
    void SetNumber(int32_t col, int32_t row, double value) override { target_->SetAsFloat(col, row, value); }
    void SetText(int32_t col, int32_t row, std::string_view text) override { target_->SetAsString(col, row, text); }
    void EndRow(int32_t) override {}

    void Commit(const std::string& backupName) override {
        target_ = nullptr;
        TMemoryStream written;
        book_.SaveToStream(written);
        if (TDirectExcelWriter::OnSaved) TDirectExcelWriter::OnSaved(written);
        // A large workbook takes a while to save and read back: a stop meanwhile keeps the old file.
        UCancel::Check();
        CheckWritten(written);
        UCancel::Check();
        TSafeFileWriteStream file(fileName_);
        if (written.GetSize() > 0) file.Write(written.Memory(), written.GetSize());
        file.Commit(backupName);
    }

private:
    // Reads the saved bytes with our own reader: the sheets, their names and their row counts
    // must be those of the model, else the run fails and the file stays as it was.
    void CheckWritten(TMemoryStream& written) {
        auto describe = [](TXLSBook& book) {
            std::string text;
            for (int32_t i = 0; i < book.Count(); ++i) {
                TXLSWorksheet& sheet = *book.Items(i);
                sheet.CalcDimensions();
                text += "\"" + sheet.GetName() + "\": " +
                        std::to_string(sheet.IsEmpty() ? 0 : std::max<int64_t>(int64_t{sheet.LastRow()} + 1, 0)) +
                        " rows; ";
            }
            return text;
        };
        const std::string expected = describe(book_);
        std::string found;
        try {
            TXLSBook again;
            written.Seek(0, soBeginning);
            again.LoadFromStream(written, true);
            found = describe(again);
        } catch (const std::exception& e) {
            found = e.what();
        }
        if (found != expected)
            throw Exception("The workbook written for " + fileName_ + " does not read back as written (" + expected +
                            "read back: " + found + "); the file is left as it was.");
    }

    std::string fileName_;
    TXLSBook book_;
    TXLSWorksheet* target_ = nullptr;
};

// The rows of a new workbook straight into its file as they arrive, one sheet after the other:
// a sheet written is never taken back.
class TStreamWorkbookWriter : public TWorkbookWriter {
public:
    explicit TStreamWorkbookWriter(std::unique_ptr<TStreamedWorkbook> book) : book_(std::move(book)) {}

    bool Streams() const override { return true; }
    void SheetNames(TStringList& names) const override {
        for (const std::string& name : book_->SheetNames()) names.Add(name);
    }
    // A new workbook has none.
    void DeleteAllSheets() override {}
    void DeleteSheet(int32_t, const std::string& name) override { WrittenAlready(name); }
    void AddSheet(const std::string& name, int32_t position) override {
        book_->AddSheet(name, static_cast<std::size_t>(position));
    }
    int32_t EndOfSheet(int32_t, const std::string& name) override { WrittenAlready(name); }
    // The sheet being streamed is the one just added.
    void SelectSheet(int32_t index, const std::string& name) override {
        if (index < 0) NoSheet(name);
    }
    void SetNumber(int32_t col, int32_t, double value) override { book_->SetNumber(col, value); }
    void SetText(int32_t col, int32_t, std::string_view text) override { book_->SetText(col, text); }
    void EndRow(int32_t row) override { book_->EndRow(row); }
    void Commit(const std::string& backupName) override {
        UCancel::Check();
        book_->Commit(backupName);
    }

private:
    // Names of one run never meet again: what is streamed cannot be taken back.
    [[noreturn]] static void WrittenAlready(const std::string& name) {
        throw Exception("The worksheet \"" + name + "\" is written already.");
    }

    std::unique_ptr<TStreamedWorkbook> book_;
};

}  // namespace

TDirectExcelWriter::TDirectExcelWriter() = default;
TDirectExcelWriter::~TDirectExcelWriter() = default;

std::function<void(TMemoryStream&)> TDirectExcelWriter::OnSaved;

void TDirectExcelWriter::OpenWorkbook() {
    numeric_.assign(DestFieldNames.Count(), false);
    cutWarned_.assign(DestFieldNames.Count(), false);
    xmlBased_ = IsOOXMLName(FileName);
    textWarnings_.Reset();
    for (std::size_t i = 0; i < numeric_.size(); ++i) numeric_[i] = IsNumericColumn(static_cast<int>(i));
    workbook_.reset();
    streamed_ = false;
    if (StreamNewXlsx && IsNewFile && IsOOXMLName(FileName))
        workbook_ = std::make_unique<TStreamWorkbookWriter>(std::make_unique<TXLSXStreamBook>(FileName));
    else if (StreamNewXls && IsNewFile && TXLSBook::IsBiffFileName(FileName))
        workbook_ = std::make_unique<TStreamWorkbookWriter>(std::make_unique<TXLSBiffStreamBook>(FileName));
    else
        workbook_ = std::make_unique<TModelWorkbookWriter>(FileName, IsNewFile);
    streamed_ = workbook_->Streams();
}

void TDirectExcelWriter::CloseWorkbook() {
    if (!workbook_) return;
    workbook_->Commit(BackupName());
    workbook_.reset();
    streamed_ = false;
}

void TDirectExcelWriter::DiscardWorkbook() {
    workbook_.reset();
    streamed_ = false;
}

void TDirectExcelWriter::RefreshSheetNames() {
    SheetNames.Clear();
    workbook_->SheetNames(SheetNames);
}

int32_t TDirectExcelWriter::SheetIndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < SheetNames.Count(); ++i)
        if (SameText(SheetNames[i], name)) return static_cast<int32_t>(i);
    return -1;
}

void TDirectExcelWriter::DeleteAllSheets() {
    workbook_->DeleteAllSheets();
    RefreshSheetNames();
}

void TDirectExcelWriter::DeleteSheet() {
    RefreshSheetNames();
    const int32_t index = SheetIndexOf(CurrentSheetName);
    if (index < 0) return;
    workbook_->DeleteSheet(index, CurrentSheetName);
    RefreshSheetNames();
}

void TDirectExcelWriter::AddSheet() {
    RefreshSheetNames();
    // Just before the last sheet; the first sheet of an empty workbook.
    const int32_t position = std::max<int32_t>(static_cast<int32_t>(SheetNames.Count()) - 1, 0);
    workbook_->AddSheet(CurrentSheetName, position);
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
    RowInSheet = workbook_->EndOfSheet(index, CurrentSheetName);
}

void TDirectExcelWriter::SelectTargetSheet() {
    RefreshSheetNames();
    TargetSheetIndex = SheetIndexOf(CurrentSheetName);
    workbook_->SelectSheet(TargetSheetIndex, CurrentSheetName);
    if (RowInSheet != 0) return;
    for (std::size_t i = 0; i < DestFieldNames.Count(); ++i)
        workbook_->SetText(static_cast<int32_t>(i), 0, DestFieldNames[i]);
    workbook_->EndRow(0);
    RowInSheet = 1;
}

void TDirectExcelWriter::WriteCell(int index, std::string_view text) {
    // NULL and empty values leave the cell empty.
    if (text.empty()) return;
    const auto column = static_cast<std::size_t>(index);
    if (column < numeric_.size() && numeric_[column]) {
        double value = 0;
        // An integer beyond 2^53 stays text: a number cell would round its last digits.
        if (UExcelWriterUtil::ParseNumber(text, value) && !UExcelWriterUtil::LosesDigits(text, value)) {
            workbook_->SetNumber(index, RowInSheet, value);
            return;
        }
    }
    const std::string_view cut = UExcelWriterUtil::CutChars(text, MaxCellChars);
    if (cut.size() < text.size() && column < cutWarned_.size() && !cutWarned_[column]) {
        cutWarned_[column] = true;
        TLog::GetLogger("cmdline").Warn("Texts longer than " + std::to_string(MaxCellChars) +
                                        " characters are cut to fit a cell, first in column \"" +
                                        DestFieldNames[column] + "\" at row " + std::to_string(RowInSheet + 1) +
                                        " of sheet \"" + CurrentSheetName + "\" in " + FileName);
    }
    if (xmlBased_)
        textWarnings_.Check(column, cut, RowInSheet + 1, column < DestFieldNames.Count() ? DestFieldNames[column] : "",
                            FileName);
    workbook_->SetText(index, RowInSheet, cut);
}

bool TDirectExcelWriter::TakesTypedNumber(int column) {
    return column >= 0 && static_cast<std::size_t>(column) < numeric_.size() && numeric_[static_cast<std::size_t>(column)];
}

bool TDirectExcelWriter::WriteNumberCell(int index, double value) {
    // Below 10^15 a number's text has at most 15 integer digits, so WriteCell makes it this
    // number cell; beyond, a whole number may keep its text (LosesDigits).
    if (!TakesTypedNumber(index) || !(std::fabs(value) < 1e15)) return false;
    workbook_->SetNumber(index, RowInSheet, value);
    return true;
}

void TDirectExcelWriter::EndRow() {
    workbook_->EndRow(RowInSheet);
}

}  // namespace qm
