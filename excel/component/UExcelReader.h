#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/component/UExcelObject.h"
#include "foundation/UFileReader.h"

namespace qm {

// The rows of one sheet of a workbook, or of all its sheets one after the other ("ALL"), as
// the texts the workbook shows. The first-row texts of the sheet read (of the first sheet for
// all sheets) name the columns. With the header flag every sheet's first row is a header.
class TExcelReader : public TFileReader {
    QM_CLASS(TExcelReader)
public:
    // Reads through the given access object, which it then owns (none: a descendant sets one).
    explicit TExcelReader(std::unique_ptr<TExcelObject> object = nullptr);
    ~TExcelReader() override;

    // " Sheet <name without its first "$"> Row <row in the sheet>".
    std::string GetPositionText() override;
    void AppendPositionText(std::string& out) override;
    // The cell's text straight into the caller's string: no text of its own per cell.
    std::string_view FilteredValueView(int column, std::string& scratch) override;
    // A text the workbook holds as it stands lasts until the reader opens again.
    std::string_view LastingValueView(int column, std::string& scratch, bool& lasts) override;
    void AppendFilteredValue(int column, std::string& out, std::string& scratch) override;
    // A number in the General format: its 8 bytes, which RawFormat turns into its text and
    // RawNumber into the number; a date shown as "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss": its
    // serial and form (TExcelObject::AppendIsoDateRaw), likewise.
    bool AppendRawValue(int column, std::string& out, std::string& scratch) override;
    TRawFormat RawFormat() override { return &FormatRawNumber; }
    TRawNumber RawNumber() override { return &ReadRawTyped; }
    bool TypedNumber(int column, TTypedNumber& out) override;
    static void FormatRawNumber(std::string_view raw, std::string& out);
    static bool ReadRawNumber(std::string_view raw, double& value);
    // A raw number or date.
    static bool ReadRawTyped(std::string_view raw, TTypedNumber& value);
    void Open() override;
    void Close() override;
    // Raises "Index out range. Index: <i>, Total: <count>" past the last record.
    void GotoIndex(std::int64_t rowIndex) override;
    // Reading all sheets, a sheet narrower than the first raises when the read reaches it.
    bool HasNext() override;
    void Next() override;
    std::int64_t GetRowCount() override { return RecordCount; }
    // "From File: <file> Sheet <sheet>".
    std::string GetSourceDescription() override;
    bool NeedFileSummary() override { return false; }
    bool NeedLineCount() override { return false; }
    std::string ColumnValueNoFileName(int column) override;

    virtual void OpenWorkbook(const std::string& fileName);
    // "ALL" in any case reads every sheet, an empty name the first; other names are looked
    // up ignoring case, also with a "$" added or their first "$" removed. Raises
    // "No sheet in <file>" and "No Sheet "<name>" in <file>".
    void SelectSheet(const std::string& name);
    // Whether the workbook lists the sheet under one of the names SelectSheet accepts.
    bool HasSheet(const std::string& name);
    void UseFirstSheet();
    void SetSheetName(const std::string& name) { SheetName = name; }
    const TStringList& GetSheetNames() const { return ExcelObject->SheetNames; }
    bool GuessHeader() const { return ExcelObject->GuessHeader(); }
    static bool IsAllSheets(const std::string& name);

    TExcelObject* ExcelObject = nullptr;
    std::string SheetName;
    std::int32_t SheetIndex = 0;
    bool AllSheets = false;
    std::int32_t FirstRowWidth = 0;
    std::int64_t RecordCount = 0;
    std::int64_t TotalRows = 0;  // header rows included
    std::int64_t SheetStartRow = 1;

protected:
    // -1 when no form of the name is listed.
    std::ptrdiff_t FindSheet(const std::string& name) const;

private:
    void SetSheetIndex(std::int32_t index);
    void CheckSheetSwitch();
    std::int64_t AbsoluteRow() const;
    std::int64_t RowInSheet() const;

    std::unique_ptr<TExcelObject> owned_;
    std::string raw_;  // TypedNumber's raw form
};

}  // namespace qm
