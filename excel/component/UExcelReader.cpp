/*
 * Turns a workbook into a run of numbered records whose cells are read through ExcelObject. Open
 * lists the sheets, picks one or all of them and takes the column names from the first row.
 * RowIndex counts records from 1 without header rows; AbsoluteRow adds the headers back, and
 * RowInSheet turns the result into a row of the current sheet for the cell methods. When all
 * sheets are read, Next and GotoIndex move ExcelObject from sheet to sheet, and SheetStartRow
 * remembers where the current one began. Columns come in 0-based and are passed on 1-based.
 */
#include "excel/component/UExcelReader.h"

#include <charconv>
#include <cstring>

#include "excel/book/XLSSheetData.h"
#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Takes out one "$" only: "A$B$" gives "AB$".
std::string WithoutFirstDollar(std::string name) {
    if (const std::size_t at = name.find('$'); at != std::string::npos) name.erase(at, 1);
    return name;
}

}  // namespace

// ExcelObject is declared before owned_, so it takes the pointer before the move empties object.
TExcelReader::TExcelReader(std::unique_ptr<TExcelObject> object)
    : ExcelObject(object.get()), owned_(std::move(object)) {}

TExcelReader::~TExcelReader() = default;

bool TExcelReader::IsAllSheets(const std::string& name) {
    return UUtf8::AsciiUpper(name) == "ALL";
}

void TExcelReader::OpenWorkbook(const std::string& fileName) {
    // Has to be handed over before Open, which keeps what it reads of the file there.
    ExcelObject->Holder = Holder;
    ExcelObject->Open(fileName);
}

std::ptrdiff_t TExcelReader::FindSheet(const std::string& name) const {
    const TStringList& names = ExcelObject->SheetNames;
    std::ptrdiff_t index = names.IndexOf(name);
    // "Data" is tried as "Data$" and "Data$" as "Data", but after the name as given has failed, so
    // a direct match wins over a variant.
    if (index < 0) index = names.IndexOf(name.find('$') == std::string::npos ? name + "$" : WithoutFirstDollar(name));
    return index;
}

void TExcelReader::SelectSheet(const std::string& name) {
    if (ExcelObject->SheetNames.Empty()) throw Exception("No sheet in " + FileName);
    // Tested before the lookup, so a sheet that is itself called "All" also selects every sheet.
    if (IsAllSheets(name)) {
        AllSheets = true;
        SetSheetIndex(0);
        return;
    }
    AllSheets = false;
    std::ptrdiff_t index = 0;
    if (!name.empty()) {
        index = FindSheet(name);
        if (index < 0) throw Exception("No Sheet \"" + name + "\" in " + FileName);
    }
    SetSheetIndex(static_cast<std::int32_t>(index));
}

// Opens the workbook anew and leaves its sheet names listed, so a caller can still show them after
// a failed search. An empty name gives false.
bool TExcelReader::HasSheet(const std::string& name) {
    OpenWorkbook(FileName);
    return !name.empty() && FindSheet(name) >= 0;
}

void TExcelReader::UseFirstSheet() {
    OpenWorkbook(FileName);
    if (ExcelObject->SheetNames.Empty()) throw Exception("No sheet in " + FileName);
    SheetName = ExcelObject->SheetNames[0];
}

void TExcelReader::SetSheetIndex(std::int32_t index) {
    SheetIndex = index;
    // The sheet must be current before its row count and first row are asked for, and AllSheets
    // must be set before this method runs.
    ExcelObject->SetCurrentSheet(index);
    RowIndex = 1;
    SheetStartRow = 1;
    TotalRows = AllSheets ? ExcelObject->TotalRows : ExcelObject->CurrentRowCount();
    // Two sheets of 3 rows each, with headers: TotalRows is 6, less 2 header rows, so RecordCount
    // is 4.
    std::int64_t headerRows = 0;
    if (HasHeader()) headerRows = AllSheets ? static_cast<std::int64_t>(ExcelObject->SheetNames.Count()) : 1;
    RecordCount = TotalRows - headerRows;
    FirstRowWidth = static_cast<std::int32_t>(ExcelObject->CurrentFirstRow().Count());
}

// The row counted over all sheets laid end to end. Each sheet reached adds one header: on the
// third sheet (index 2) record 5 is row 5 + 3 = 8.
std::int64_t TExcelReader::AbsoluteRow() const {
    std::int64_t headerOffset = 0;
    if (Header) headerOffset = AllSheets ? ExcelObject->CurrentSheetIndex + 1 : 1;
    return RowIndex + headerOffset;
}

std::int64_t TExcelReader::RowInSheet() const {
    return AllSheets ? AbsoluteRow() - SheetStartRow + 1 : AbsoluteRow();
}

// Two sheets of 3 rows with headers: record 3 gives absolute row 4, past the first sheet's 3 rows,
// so SheetStartRow becomes 4 and the second sheet current. The absolute row is now 5 and the row
// in the sheet 5 - 4 + 1 = 2, just below the header. The loop passes over sheets without data rows
// and stops at the last sheet.
void TExcelReader::CheckSheetSwitch() {
    if (!AllSheets) return;
    const auto last = static_cast<std::int32_t>(ExcelObject->SheetNames.Count()) - 1;
    while (AbsoluteRow() - SheetStartRow + 1 > ExcelObject->CurrentRowCount() &&
           ExcelObject->CurrentSheetIndex < last) {
        // Taken before NextSheet, because afterwards AbsoluteRow counts one more header.
        SheetStartRow = AbsoluteRow();
        ExcelObject->NextSheet();
    }
}

void TExcelReader::Open() {
    Close();
    LogFileInfo();
    OpenWorkbook(FileName);
    SelectSheet(SheetName);
    // The listed spelling replaces the name asked for, which may have been empty or differed in
    // case or "$".
    SheetName = ExcelObject->SheetNames[static_cast<std::size_t>(SheetIndex)];
    ColumnNames.Assign(ExcelObject->CurrentFirstRow());
    ExcelObject->BeginRead();
}

void TExcelReader::Close() {
    if (ExcelObject) ExcelObject->EndRead();
}

void TExcelReader::GotoIndex(std::int64_t rowIndex) {
    if (rowIndex > RecordCount)
        throw Exception("Index out range. Index: " + std::to_string(rowIndex) +
                        ", Total: " + std::to_string(RecordCount));
    RowIndex = rowIndex;
    SheetStartRow = 1;
    // Sheets are only ever stepped forward, so a jump starts again at the first one and lets
    // CheckSheetSwitch walk to the right one.
    if (AllSheets) {
        SheetIndex = 0;
        ExcelObject->SetCurrentSheet(0);
    }
    CheckSheetSwitch();
}

bool TExcelReader::HasNext() {
    if (RowIndex > RecordCount) return false;
    const auto width = static_cast<std::int32_t>(ExcelObject->CurrentFirstRow().Count());
    // Wider sheets pass. With 3 columns in the first sheet and 2 in this one, the message names
    // column 3, whose name is ColumnNames[2].
    if (width >= FirstRowWidth) return true;
    // Ending here would drop the rest silently and report the run as complete.
    const std::string missing = static_cast<std::size_t>(width) < ColumnNames.Count()
                                    ? " (\"" + ColumnNames[static_cast<std::size_t>(width)] + "\")"
                                    : std::string();
    throw Exception("Sheet \"" + ExcelObject->CurrentSheetName() + "\" has fewer columns than sheet \"" +
                    ExcelObject->SheetNames[0] + "\" in " + FileName + ": its first row has " + std::to_string(width) +
                    (width == 1 ? " column" : " columns") + "; column " + std::to_string(width + 1) + missing +
                    " is missing");
}

void TExcelReader::Next() {
    ++RowIndex;
    // Past the last record there is no row to look for, so the current sheet stays.
    if (RowIndex <= RecordCount) CheckSheetSwitch();
}

std::string TExcelReader::GetPositionText() {
    std::string text;
    AppendPositionText(text);
    return text;
}

void TExcelReader::AppendPositionText(std::string& out) {
    const std::string& sheet = ExcelObject->CurrentSheetName();
    const std::size_t dollar = sheet.find('$');
    char row[24];
    const char* rowEnd = std::to_chars(row, row + sizeof row, RowInSheet()).ptr;
    // 12 is the length of " Sheet " and " Row " together.
    out.reserve(out.size() + 12 + sheet.size() + static_cast<std::size_t>(rowEnd - row));
    out += " Sheet ";
    if (dollar == std::string::npos) {
        out += sheet;
    } else {
        out.append(sheet, 0, dollar).append(sheet, dollar + 1);
    }
    out += " Row ";
    out.append(row, static_cast<std::size_t>(rowEnd - row));
}

std::string TExcelReader::GetSourceDescription() {
    return "From File: " + FileName + " Sheet " + SheetName;
}

std::string_view TExcelReader::FilteredValueView(int column, std::string& scratch) {
    scratch.clear();
    // scratch is passed twice, which works because AppendFilteredValue here leaves its third
    // parameter unused.
    AppendFilteredValue(column, scratch, scratch);
    return scratch;
}

std::string_view TExcelReader::LastingValueView(int column, std::string& scratch, bool& lasts) {
    lasts = false;
    // The file name column comes right after the sheet's own columns and has no cell in the
    // workbook.
    if (AddFileNameColumn && column == static_cast<int>(ColumnNames.Count()))
        return FilteredValueView(column, scratch);
    scratch.clear();
    std::string_view view;
    lasts = ExcelObject->AppendOrViewFormattedText(static_cast<std::int32_t>(RowInSheet()), column + 1, scratch, view);
    return lasts ? view : std::string_view(scratch);
}

void TExcelReader::AppendFilteredValue(int column, std::string& out, std::string&) {
    if (AddFileNameColumn && column == static_cast<int>(ColumnNames.Count())) {
        out += GetFieldText(column);
        return;
    }
    ExcelObject->AppendFormattedText(static_cast<std::int32_t>(RowInSheet()), column + 1, out);
}

bool TExcelReader::ReadRawNumber(std::string_view raw, double& value) {
    if (raw.size() != sizeof value) return false;
    std::memcpy(&value, raw.data(), sizeof value);
    return true;
}

// The length tells the forms apart: 8 bytes are a number, 9 a date serial with its letter, where
// 'T' means with time. Any other length gives false.
bool TExcelReader::ReadRawTyped(std::string_view raw, TTypedNumber& value) {
    if (ReadRawNumber(raw, value.Value)) {
        value.Kind = TTypedKind::Number;
        return true;
    }
    if (raw.size() != sizeof value.Value + 1) return false;
    std::memcpy(&value.Value, raw.data(), sizeof value.Value);
    value.Kind = raw.back() == 'T' ? TTypedKind::DateTime : TTypedKind::Date;
    return true;
}

void TExcelReader::FormatRawNumber(std::string_view raw, std::string& out) {
    TTypedNumber value;
    if (!ReadRawTyped(raw, value)) return;
    if (value.Kind == TTypedKind::Number)
        TXLSWorksheet::AppendGeneralText(out, value.Value, '.');
    else
        TExcelObject::AppendIsoDateText(out, value.Value, value.Kind == TTypedKind::DateTime);
}

// An eight-letter text is as long as a raw number, so the return value, not the length, tells
// which was appended.
bool TExcelReader::AppendRawValue(int column, std::string& out, std::string& scratch) {
    if (AddFileNameColumn && column == static_cast<int>(ColumnNames.Count())) {
        AppendFilteredValue(column, out, scratch);
        return false;
    }
    return ExcelObject->AppendNumberOrText(static_cast<std::int32_t>(RowInSheet()), column + 1, out);
}

bool TExcelReader::TypedNumber(int column, TTypedNumber& out) {
    if (AddFileNameColumn && column == static_cast<int>(ColumnNames.Count())) return false;
    const auto row = static_cast<std::int32_t>(RowInSheet());
    double value = 0;
    bool withTime = false;
    // AppendIsoDateRaw appends, so the bytes of the previous call must go first.
    raw_.clear();
    if (ExcelObject->GeneralNumber(row, column + 1, value)) {
        raw_.resize(sizeof value);
        std::memcpy(raw_.data(), &value, sizeof value);
        out.Kind = TTypedKind::Number;
    } else if (ExcelObject->IsoDate(row, column + 1, value, withTime)) {
        TExcelObject::AppendIsoDateRaw(raw_, value, withTime);
        out.Kind = withTime ? TTypedKind::DateTime : TTypedKind::Date;
    } else {
        return false;
    }
    out.Value = value;
    out.Raw = raw_;
    out.Format = &FormatRawNumber;
    return true;
}

std::string TExcelReader::ColumnValueNoFileName(int column) {
    return ExcelObject->GetFormattedText(static_cast<std::int32_t>(RowInSheet()), column + 1);
}

}  // namespace qm
