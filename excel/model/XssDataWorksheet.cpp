/*
 * Builds, fills and resets the sheets of a workbook in memory. The sheet list passes its class
 * factory, shared strings and style sheet to the sheets it makes; they borrow these and own their
 * cells, areas and views, so the three must outlive the sheets. Hyperlinks, merged cells and
 * several other parts come from the class factory, which therefore decides their concrete class. A
 * sheet's index follows its position in the list, while its SheetId is set once when it is added
 * or inserted.
 */
#include "excel/model/XssDataWorksheet.h"

#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "foundation/UStringList.h"

namespace qm {

void TXssColumn::Clear() {
    min = max = 0;
    width = 0;
    style = nullptr;
    outlineLevel = 0;
    Flags = 0;
}

void TXssColumn::Assign(const TXssColumn& other) {
    min = other.min;
    max = other.max;
    width = other.width;
    style = other.style;
    outlineLevel = other.outlineLevel;
    Flags = other.Flags;
}

// The range stays at column 0 to 0 with width 0 until the caller fills it in. The style is only
// borrowed, so it must stay alive as long as the column refers to it.
TXssColumn* TXssColumns::Add(TXssXF* style) {
    TXssColumn* column = TXssList::Add();
    column->style = style;
    return column;
}

void TXssHyperlink::Clear() {
    HyperlinkType = 0;
    Display.clear();
    Address.clear();
    Location.clear();
    Area = TXLSCellAreaRec();
    ToolTip.clear();
    TargetFrame.clear();
    TextMark.clear();
    AddressKind = 0;
}

// Stores the text before calling the hook, so an override of AddressChanged sees the new address.
// Assigning Address directly, as Clear does, skips the hook.
void TXssHyperlink::SetAddress(std::string_view text) {
    Address = text;
    AddressChanged();
}

std::unique_ptr<TCellArea> TXssHyperlinks::CreateItem() {
    auto link = ClassFactory->Create<TXssHyperlink>(xckHyperlink, this);
    link->Clear();
    return link;
}

// The cast is unchecked and relies on CreateItem making nothing but TXssHyperlink or a class
// derived from it.
TXssHyperlink* TXssHyperlinks::Add() {
    return static_cast<TXssHyperlink*>(AddItem());
}

std::unique_ptr<TCellArea> TXssMergedCells::CreateItem() {
    return ClassFactory->Create<TXssMergedCell>(xckMergedCell);
}

TXssMergedCell* TXssMergedCells::Add(const TXLSCellAreaRec& area) {
    auto* cell = static_cast<TXssMergedCell*>(AddItem());
    cell->Area = area;
    return cell;
}

void TXssSelection::Clear() {
    pane = 3;
    activeCell = XssUtils::SetAreaToCell(0, 0);
    activeCellId = 0;
    // The old areas go first; otherwise A1 would join the former selection instead of replacing
    // it, and sqref would no longer match activeCell.
    sqref.Clear();
    sqref.AddCell(0, 0);
}

void TXssSheetView::Clear() {
    windowProtection = showFormulas = false;
    showGridLines = showRowColHeaders = showZeros = true;
    rightToLeft = tabSelected = false;
    showRuler = showOutlineSymbols = defaultGridColor = showWhiteSpace = true;
    view = 0;
    topLeftCell = TXLSCellAreaRec();
    colorId = 64;
    zoomScale = 100;
    zoomScaleNormal = zoomScaleSheetLayoutView = zoomScalePageLayoutView = 0;
    workbookViewId = 0;
    zoomToFit = false;
    Pane.Clear();
    // A cleared view holds no selection at all, not one at A1; a caller that needs one adds it.
    Selections.Clear();
    PivotSelections.Clear();
}

void TXssSheetPr::Clear() {
    syncHorizontal = syncVertical = false;
    syncRef = TXLSCellAreaRec();
    transitionEvaluation = transitionEntry = false;
    published = true;
    codeName.clear();
    filterMode = false;
    enableFormatConditionsCalculation = true;
    tabColor = TXssColor();
    // Set after the color is replaced, so that a cleared sheet has no tab color to write.
    tabColor.ColorType = xcctUnassigned;
    OutlinePr = TXssOutlinePr();
    PageSetUpPr = TXssPageSetupPr();
}

// ---- the sheet ----

TXssDataWorksheet::TXssDataWorksheet(TXLSClassFactory* classFactory, int32_t index, TXssDataSST& sharedStrings,
                                     TXssDataStyleSheet& styleSheet)
    : ClassFactory(classFactory), SharedStrings(&sharedStrings), StyleSheet(&styleSheet) {
    Index = index;
    Cells = std::make_unique<TXLSCellMMU>(index, sharedStrings, styleSheet);
    Comments = std::make_unique<TXssComments>(styleSheet);
    Tables = std::make_unique<TXssTables>(classFactory);
    Drawing = classFactory->Create<TXssDrawing>(xckDrawing);
    Hyperlinks = classFactory->Create<TXssHyperlinks>(xckHyperlinks);
    MergedCells = classFactory->Create<TXssMergedCells>(xckMergedCells);
    AutoFilter = classFactory->Create<TXssAutoFilter>(xckAutoFilter, this);
    CustomSheetViews = std::make_unique<TXssCustomSheetViews>(classFactory);
    ConditionalFormats = classFactory->Create<TXssConditionalFormattings>(xckConditionalFormattings);
    // The factory call above is given no sheet, so the back pointer has to be set here.
    ConditionalFormats->Sheet = this;
    DataValidations = classFactory->Create<TXssDataValidations>(xckDataValidations);
    AddDefaultSheetView();
}

TXssDataWorksheet::~TXssDataWorksheet() = default;

TXLSCellAreaRec TXssDataWorksheet::GetDimension() const {
    return Cells->Dimension();
}

void TXssDataWorksheet::SetDimension(const TXLSCellAreaRec& area) {
    Cells->SetDimension(area);
}

// One character outside the ASCII letters and digits, such as a space, an underscore or a byte of
// a non-ASCII character, is enough to quote the whole name. Bob's becomes 'Bob''s', while Sheet1
// is returned as it is. An empty name is returned empty, without quotes.
std::string TXssDataWorksheet::GetQuotedName() const {
    bool plain = true;
    for (char c : Name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) plain = false;
    }
    if (plain) return Name;
    std::string quoted = "'";
    for (char c : Name) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

TXssSheetView* TXssDataWorksheet::AddDefaultSheetView() {
    TXssSheetView* view = SheetViews.Add();
    view->Clear();
    return view;
}

// ---- the list ----

std::unique_ptr<TXssDataWorksheet> TXssDataWorksheets::NewSheet(int32_t index) {
    return std::make_unique<TXssDataWorksheet>(ClassFactory, index, *SharedStrings, *StyleSheet);
}

TXssDataWorksheet* TXssDataWorksheets::Add(int32_t sheetId) {
    auto sheet = NewSheet(Count());
    // Count still excludes the new sheet, so a negative id in an empty list gives 1. An id of 0 is
    // kept as given.
    sheet->SheetId = sheetId < 0 ? Count() + 1 : sheetId;
    TXssDataWorksheet* raw = sheet.get();
    TIndexObjectList::Add(std::move(sheet));
    return raw;
}

TXssDataWorksheet* TXssDataWorksheets::Insert(int32_t index) {
    auto sheet = NewSheet(index);
    sheet->SheetId = Count() + 1;
    TXssDataWorksheet* raw = sheet.get();
    TIndexObjectList::Insert(index, std::move(sheet));
    // The sheets behind the new one have moved up by one position, so their stored indexes must be
    // renumbered.
    ReIndex(0);
    return raw;
}

int32_t TXssDataWorksheets::Find(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (SameText(GetItems(i)->Name, name)) return i;
    }
    return -1;
}

// The sheets go first because their cells were built on the two stores that are emptied next.
void TXssDataWorksheets::Clear() {
    TIndexObjectList::Clear();
    SharedStrings->Clear();
    StyleSheet->Clear();
}

}  // namespace qm
