/*
 * Holds the workbook model together and runs the steps around reading and writing it.
 * CreateMembers must come before the methods that reach the parts, since the constructor makes
 * only the event cell. A read runs from BeginRead to AfterRead, and an XLSX write is prepared by
 * BeforeWriteXLSX. Cell events share a single event cell: the manager moves it through its range
 * and a handler fills in its value, so what it holds lasts only until the next event.
 */
#include "excel/model/XssManager.h"

#include <chrono>

#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"
#include "excel/xlsx/package/xgdPUtils.h"

namespace qm {

namespace {
constexpr std::string_view CreatedPath = "cp:coreProperties/dcterms:created";
constexpr std::string_view ModifiedPath = "cp:coreProperties/dcterms:modified";
}  // namespace

// ---- the event cell ----

void TXLSEventCell::ResetForWrite() {
    // One column before the range, because FireWriteCellEvent steps forward before it calls the
    // handler. With FirstCol 0 this is -1, and the first event gets column 0.
    Col = FirstCol - 1;
    Row = FirstRow;
    MaxCol = -1;
    MaxRow = -1;
    ClearValue();
}

// The typed values keep their old contents; only CellType tells which of them is current.
void TXLSEventCell::ClearValue() {
    CellType = xctNone;
    FormulaText.clear();
    IsFormula = false;
}

void TXLSEventCell::SetAsBoolean(bool value) {
    BooleanValue = value;
    SetType(xctBoolean, xctBooleanFormula);
}

void TXLSEventCell::SetAsError(TXssCellError value) {
    ErrorValue = value;
    SetType(xctError, xctErrorFormula);
}

void TXLSEventCell::SetAsFloat(double value) {
    NumberValue = value;
    SetType(xctFloat, xctFloatFormula);
}

void TXLSEventCell::SetAsString(std::string_view value) {
    TextValue.assign(value.data(), value.size());
    SetType(xctString, xctStringFormula);
}

// IsFormula stays set until ClearValue. SetFormula followed by SetAsFloat gives xctFloatFormula,
// but in the reverse order the type remains xctFloat, because it is chosen when the result is set.
void TXLSEventCell::SetFormula(std::string_view text) {
    FormulaText.assign(text.data(), text.size());
    IsFormula = true;
}

// ---- document properties ----

TDateTime TXssDocProps::GetCreated() const {
    const TXgdDOMNode* node = CoreProperties->Root().FindPath(CreatedPath, false);
    return node == nullptr ? 0 : xgdPUtils::XmlStrToDateTime(node->Text);
}

void TXssDocProps::SetTime(std::string_view path, TDateTime time) {
    if (TXgdDOMNode* node = CoreProperties->Root().FindPath(path, false)) {
        node->Text = xgdPUtils::XmlDateTimeToStr(time);
    }
}

void TXssDocProps::SetCreated(TDateTime time) {
    SetTime(CreatedPath, time);
}

void TXssDocProps::SetModified(TDateTime time) {
    SetTime(ModifiedPath, time);
}

// ---- the manager ----

TXssManager::TXssManager(TXLSClassFactory* classFactory, TXLSErrorManager* errors, const TFormatSettings& settings)
    : Errors(errors),
      ArrayColSeparator(settings.DecimalSeparator == ',' ? '\\' : ','),
      ListSeparator(settings.ListSeparator),
      EventCell(std::make_unique<TXLSEventCell>()),
      PaperSize(settings.PaperSize),
      ClassFactory(classFactory) {}

TXssManager::~TXssManager() = default;

// The order matters: the shared strings take the style sheet, the worksheets take both, and the
// document properties borrow the core properties inside the file data.
void TXssManager::CreateMembers() {
    fileData_ = std::make_unique<TXssFileData>();
    styleSheet_ = std::make_unique<TXssDataStyleSheet>();
    sharedStrings_ = std::make_unique<TXssDataSST>(*styleSheet_);
    workbook_ = std::make_unique<TXssDataWorkbook>(ClassFactory);
    worksheets_ = std::make_unique<TXssDataWorksheets>(ClassFactory, *sharedStrings_, *styleSheet_);
    xlinks_ = std::make_unique<TXssDataXLinks>();
    graphics_ = std::make_unique<TXssGraphicManager>(Errors);
    docProps_ = std::make_unique<TXssDocProps>(fileData_->CoreProperties());
}

// Resets the parts only; Version, FileName, Password and the event handlers keep their values.
void TXssManager::Clear(int32_t sheetCount) {
    xlinks_->Clear(sheetCount);
    // Clears the shared strings and the style sheet too.
    worksheets_->Clear();
    workbook_->Clear();
    fileData_->Clear();
    graphics_->Clear();
    BIFFObject2 = nullptr;
}

void TXssManager::SetVersion(TExcelVersion version) {
    Version = version;
    sharedStrings_->SetEscaping(version >= xvExcel2007);
}

// The handler runs last, so it finds Reading off, the palette applied and the strings indexed.
void TXssManager::AfterRead() {
    Reading = false;
    styleSheet_->ApplyPalette();
    sharedStrings_->BuildHash();
    if (OnAfterRead) OnAfterRead(*this);
}

void TXssManager::BeforeWriteXLSX() {
    styleSheet_->Compact();
    graphics_->BeforeWrite();
    // Leaves before the times only; the styles and images above are prepared in either case.
    if (!docProps_->UpdateTimes) return;
    const TDateTime now = Clock();
    const TDateTime created = docProps_->GetCreated();
    int year = 0, month = 0, day = 0;
    if (created != 0) DecodeDate(created, year, month, day);
    // A creation time that is missing, unreadable or from the year 2000 or earlier is replaced;
    // one from 2001 on is kept. Both times use the same clock reading, so a new document gets
    // equal ones.
    if (created == 0 || year <= 2000) docProps_->SetCreated(now);
    docProps_->SetModified(now);
}

// Sheets are searched in order and the first match wins. The returned position counts within that
// sheet's list, so it is of use only together with tables and sheetIndex.
int32_t TXssManager::FindTable(std::string_view name, TXssTables*& tables, int32_t& sheetIndex) const {
    for (int32_t i = 0; i < worksheets_->Count(); ++i) {
        TXssTables* list = worksheets_->GetItems(i)->Tables.get();
        const int32_t found = list->Find(name);
        if (found >= 0) {
            tables = list;
            sheetIndex = i;
            return found;
        }
    }
    tables = nullptr;
    sheetIndex = -1;
    return -1;
}

void TXssManager::BeginProgress(std::uint8_t kind, int32_t total) {
    ProgressKind = kind;
    ProgressTotal = total;
    if (OnProgress) OnProgress(kind, 0, 0.0);
}

void TXssManager::ProgressStep(int32_t position) {
    // The test of the total prevents a division by zero. Position 50 of 200 reports 0.25; a
    // position beyond the total is not capped.
    if (OnProgress && ProgressTotal > 0) OnProgress(ProgressKind, 1, static_cast<double>(position) / ProgressTotal);
}

void TXssManager::EndProgress() {
    if (OnProgress) OnProgress(ProgressKind, 2, 1.0);
}

// The result is left in HasCell. Setting Stop, or passing LastRow, ends the walk.
void TXssManager::FireWriteCellEvent(bool checkOnly) {
    if (!OnWriteCell) return;
    TXLSEventCell& cell = *EventCell;
    cell.HasCell = cell.Row <= cell.LastRow;
    if (!cell.IsActive()) return;
    // Changing rows takes a call of its own, without an event and even with checkOnly. For columns
    // 0 to 2, three calls deliver 0, 1 and 2; the fourth moves to column -1 of the next row and
    // reports no cell, which does not mean the range is finished.
    if (cell.Col >= cell.LastCol) {
        cell.Col = cell.FirstCol - 1;
        ++cell.Row;
        cell.HasCell = false;
        return;
    }
    if (cell.Row < 0) cell.Row = cell.FirstRow;
    if (!checkOnly) {
        ++cell.Col;
        OnWriteCell(cell);
    }
}

// Tells whether the cell went past the last accepted position in column or row; staying in place
// gives false. Both marks are then overwritten, so going from column 2, row 0 to column 0, row 1
// lowers MaxCol to 0 and lets the new row start from the left.
bool TXssManager::CheckEventCellMoved() {
    TXLSEventCell& cell = *EventCell;
    cell.HasCell = cell.Col > cell.MaxCol || cell.Row > cell.MaxRow;
    if (cell.HasCell) {
        cell.MaxCol = cell.Col;
        cell.MaxRow = cell.Row;
    }
    return cell.HasCell;
}

TDateTime TXssManager::UtcNow() {
    using namespace std::chrono;
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    // 1970-01-01 is day 25569 of the serial dates.
    return 25569.0 + seconds / 86400.0;
}

}  // namespace qm
