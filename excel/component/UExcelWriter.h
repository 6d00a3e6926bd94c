#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "database/UFileWriter.h"

namespace qm {

// The lower-cased extension is ".xlsx", ".xlsb" or ".xlsm": the file is an OOXML workbook.
bool IsOOXMLName(const std::string& fileName);

// Rows of a table or query into one worksheet of a workbook: a header row of the field names,
// further sheets (Base_2, Base_3, ...) when one is full, and a new, replaced or updated file.
// The workbook work itself is left to a descendant; nothing reaches the disk before AfterWork.
class TExcelWriter : public TFileWriter {
    QM_CLASS(TExcelWriter)
public:
    static constexpr int32_t XlsMaxRows = 65536;
    static constexpr int32_t XlsxMaxRows = 1048576;
    static constexpr int32_t XlsMaxColumns = 255;
    static constexpr std::size_t MaxCellChars = 32767;

    void BeforeWork() override;
    // Saves the workbook, unless the run was aborted: then the file stays as it was.
    void AfterWork() override;
    void AbortWork() override;
    // The workbook is open and not yet saved: a run that does not end keeps the old file.
    bool IsAllOrNothing() override { return Opened && !Aborted; }
    void SetValue(int column, std::string_view value) override;
    // A number for a number cell, where the descendant makes of it the cell its text makes.
    bool SetTypedNumber(int column, const TDataReader::TTypedNumber& value) override;
    void Write() override;

    // The first 28 characters, so that "_" and a counter still fit in 31.
    void SetSheetName(const std::string& name);
    void SetRecordLimit(int32_t limit) { RecordLimit = limit; }
    void SetSaveType(const std::string& saveType) { SaveType = saveType; }
    // The existing file is to be kept as <file>.bak when the new one is put in place (a run that
    // does not end makes none). With replace the run then writes a new workbook in its place;
    // without, it updates the file.
    void Backup(bool replace);
    // "<file>.bak" when Backup asked for it, else empty: what the save keeps the old file as.
    std::string BackupName() const { return KeepBackup ? FileName + ".bak" : std::string(); }
    // Raises for a target this writer cannot produce: an .xlsb file, or more than 255 fields
    // for an .xls file. Nothing is opened or created before.
    void CheckTarget();

    std::string BaseSheetName;
    int32_t SheetCounter = 1;
    std::string CurrentSheetName;
    int32_t RecordLimit = 0;  // rows per sheet with the header; 0 or less: the format's maximum
    std::string SaveType;     // "replace" (any case) replaces the sheet, anything else appends
    bool IsNewFile = false;
    bool NeedNewSheet = false;
    bool UseFieldTypes = false;
    int32_t RowInSheet = 0;  // 0-based row the next record goes to
    bool ReplaceFile = false;  // Backup(true) ran: the run starts a new workbook
    bool KeepBackup = false;   // Backup ran: the save keeps the old file as <file>.bak
    bool Aborted = false;
    bool Opened = false;       // BeforeWork opened the workbook; AfterWork or AbortWork closed it

protected:
    virtual void PrepareAppend() = 0;
    virtual void DeleteSheet() = 0;
    virtual void AddSheet() = 0;
    virtual void DeleteAllSheets() {}
    virtual void SelectTargetSheet() = 0;
    virtual void WriteCell(int index, std::string_view text) = 0;
    // WriteCell of a number's text, given the number that text reads back as; false, with
    // nothing written, where the text could make another cell.
    virtual bool WriteNumberCell(int index, double value) {
        (void)index, (void)value;
        return false;
    }
    virtual void EndRow() = 0;
    virtual void OpenWorkbook() = 0;
    virtual void CloseWorkbook() = 0;
    // Drops the workbook without saving it.
    virtual void DiscardWorkbook() = 0;

    // The field of the index-th column is numeric and field types are known.
    bool IsNumericColumn(int index) const;
    // The format's row maximum of the file name.
    int32_t FormatMaxRows() const;

private:
    void StartNextSheet();
};

namespace UExcelWriterUtil {

// The record loop's number text ("." decimal, optional sign and exponent) as a double; false
// for any other text, an empty one included, and beyond the double's range.
bool ParseNumber(std::string_view text, double& value);
// At most `chars` code points of UTF-8 text, never cut inside a character.
std::string_view CutChars(std::string_view text, std::size_t chars);
// Whether the number text, a whole number, has digits that its double value does not keep
// (beyond 2^53, where not every integer is a double).
bool LosesDigits(std::string_view text, double value);
// The sheet name of the counter-th sheet of a sequence: the base itself for 1, else
// base + "_" + counter with the base cut so that the whole stays within 31 characters.
std::string SequenceSheetName(const std::string& base, int32_t counter);

}  // namespace UExcelWriterUtil

}  // namespace qm
