#include "excel/component/UDirectExcelWriter.h"

#include "excel/component/UExcelStreamBook.h"
#include "excel/component/UXlsStreamBook.h"
#include "excel/component/XLSBook.h"
#include "excel/package/XLSFileStreams.h"
#include "foundation/UCancel.h"
#include "foundation/ULog.h"
#include "foundation/UStringList.h"

namespace qm {

TDirectExcelWriter::TDirectExcelWriter() = default;
TDirectExcelWriter::~TDirectExcelWriter() = default;

void TDirectExcelWriter::OpenWorkbook() {
    target_ = nullptr;
    numeric_.assign(DestFieldNames.Count(), false);
    cutWarned_.assign(DestFieldNames.Count(), false);
    xmlBased_ = IsOOXMLName(FileName);
    textWarnings_.Reset();
    for (std::size_t i = 0; i < numeric_.size(); ++i) numeric_[i] = IsNumericColumn(static_cast<int>(i));
    if (StreamNewXlsx && IsNewFile && IsOOXMLName(FileName)) {
        Stream = std::make_unique<TXLSXStreamBook>(FileName);
        return;
    }
    if (StreamNewXls && IsNewFile && TXLSBook::IsBiffFileName(FileName)) {
        Stream = std::make_unique<TXLSBiffStreamBook>(FileName);
        return;
    }
    Book = std::make_unique<TXLSBook>();
    Book->SetDirectRead(false);
    Book->DirectWrite = false;
    Book->SetFilename(FileName);
    Book->SetVersion(IsOOXMLName(FileName) ? xvExcel2007 : xvExcel97);
    if (IsNewFile) return;
    // A part of the workbook that did not read whole is missing from the file written back.
    Book->GetErrors().Filter = {xelMessage, xelHint, xelError, xelFatal, xelDebug};
    Book->GetErrors().OnError = [file = FileName](TXLSErrorManager*, TXLSErrorLevel, const std::string& text) {
        if (text.starts_with("W" + std::to_string(XLSWarnPartLeftOut) + ":"))
            TLog::GetLogger("cmdline").Warn(file + ": " + text + "; it is not written back");
    };
    Book->Read();
}

void TDirectExcelWriter::CloseWorkbook() {
    if (Stream) {
        UCancel::Check();
        Stream->Commit(BackupName());
        Stream.reset();
        return;
    }
    if (!Book) return;
    target_ = nullptr;
    // Saved and read back before the file is touched: a workbook that does not read as it was
    // written never replaces the one the user had.
    TMemoryStream written;
    Book->SaveToStream(written);
    if (OnSaved) OnSaved(written);
    // A large workbook takes a while to save and read back: a stop meanwhile keeps the old file.
    UCancel::Check();
    CheckWritten(written);
    UCancel::Check();
    TSafeFileWriteStream file(FileName);
    if (written.GetSize() > 0) file.Write(written.Memory(), written.GetSize());
    file.Commit(BackupName());
    Book.reset();
}

std::function<void(TMemoryStream&)> TDirectExcelWriter::OnSaved;

void TDirectExcelWriter::CheckWritten(TMemoryStream& written) {
    std::string expected, found;
    auto describe = [](TXLSBook& book) {
        std::string text;
        for (int32_t i = 0; i < book.Count(); ++i) {
            TXLSWorksheet& sheet = *book.Items(i);
            sheet.CalcDimensions();
            text += "\"" + sheet.GetName() + "\": " +
                    std::to_string(sheet.IsEmpty() ? 0 : std::max<int64_t>(int64_t{sheet.LastRow()} + 1, 0)) + " rows; ";
        }
        return text;
    };
    expected = describe(*Book);
    try {
        TXLSBook again;
        written.Seek(0, soBeginning);
        again.LoadFromStream(written, true);
        found = describe(again);
    } catch (const std::exception& e) {
        found = e.what();
    }
    if (found != expected)
        throw Exception("The workbook written for " + FileName + " does not read back as written (" + expected +
                        "read back: " + found + "); the file is left as it was.");
}

void TDirectExcelWriter::DiscardWorkbook() {
    target_ = nullptr;
    Book.reset();
    Stream.reset();
}

void TDirectExcelWriter::RefreshSheetNames() {
    SheetNames.Clear();
    if (Stream) {
        for (const std::string& name : Stream->SheetNames()) SheetNames.Add(name);
        return;
    }
    for (int32_t i = 0; i < Book->Count(); ++i) SheetNames.Add(Book->Items(i)->GetName());
}

int32_t TDirectExcelWriter::SheetIndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < SheetNames.Count(); ++i)
        if (SameText(SheetNames[i], name)) return static_cast<int32_t>(i);
    return -1;
}

void TDirectExcelWriter::DeleteAllSheets() {
    if (IsStreamed()) return;  // a new workbook has none
    for (int32_t i = Book->Count() - 1; i >= 0; --i) Book->Delete(i, 1);
    SheetNames.Clear();
}

void TDirectExcelWriter::DeleteSheet() {
    RefreshSheetNames();
    const int32_t index = SheetIndexOf(CurrentSheetName);
    if (index < 0) return;
    // Names of one run never meet again: what is streamed cannot be taken back.
    if (IsStreamed()) throw Exception("The worksheet \"" + CurrentSheetName + "\" is written already.");
    Book->Delete(index, 1);
    RefreshSheetNames();
}

void TDirectExcelWriter::AddSheet() {
    RefreshSheetNames();
    // Just before the last sheet; the first sheet of an empty workbook.
    const int32_t position = std::max<int32_t>(static_cast<int32_t>(SheetNames.Count()) - 1, 0);
    RowInSheet = 0;
    if (Stream) {
        Stream->AddSheet(CurrentSheetName, static_cast<std::size_t>(position));
        RefreshSheetNames();
        return;
    }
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
    if (Stream) {
        // The sheet being streamed is the one just added.
        if (TargetSheetIndex < 0) throw Exception("Can not find the worksheet \"" + CurrentSheetName + "\".");
        if (RowInSheet != 0) return;
        for (std::size_t i = 0; i < DestFieldNames.Count(); ++i)
            Stream->SetText(static_cast<int32_t>(i), DestFieldNames[i]);
        Stream->EndRow(0);
        RowInSheet = 1;
        return;
    }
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
    const auto column = static_cast<std::size_t>(index);
    if (column < numeric_.size() && numeric_[column]) {
        double value = 0;
        // An integer beyond 2^53 stays text: a number cell would round its last digits.
        if (UExcelWriterUtil::ParseNumber(text, value) && !UExcelWriterUtil::LosesDigits(text, value)) {
            if (Stream)
                Stream->SetNumber(index, value);
            else
                target_->SetAsFloat(index, RowInSheet, value);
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
    if (Stream)
        Stream->SetText(index, cut);
    else
        target_->SetAsString(index, RowInSheet, cut);
}

void TDirectExcelWriter::EndRow() {
    if (Stream) Stream->EndRow(RowInSheet);
}

}  // namespace qm
