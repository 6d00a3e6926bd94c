/*
 * Resets sheet settings to their defaults, takes in printer settings, guards the formula slots of
 * conditional-format rules and creates list items. Validations, conditional formats and a custom
 * view's filter come from the class factory, so the factory decides their concrete class. The
 * Clear methods repeat the initial values written in the header, and the two have to be changed
 * together.
 */
#include "excel/model/XssSheetElements.h"

#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataWorksheet.h"

namespace qm {

void TXssPageSetup::Clear() {
    paperSize = 0;
    scale = 100;
    firstPageNumber = 1;
    fitToWidth = 1;
    fitToHeight = 1;
    pageOrder = 0;
    orientation = 0;
    usePrinterDefaults = true;
    blackAndWhite = draft = false;
    cellComments = 0;
    useFirstPageNumber = false;
    errors = 0;
    horizontalDpi = verticalDpi = 600;
    copies = 1;
    PrinterSettings.reset();
}

void TXssPageSetup::SetPrinterSettings(std::unique_ptr<TStream> stream) {
    PrinterSettings.reset();
    // The bytes are read into a local stream and handed over last, so a failed read leaves no
    // printer settings at all, neither the old ones nor a part of the new.
    auto bytes = std::make_unique<TMemoryStream>();
    bytes->Assign(ReadRemaining(*stream, TOPCContainer::MaxPartInMemory));
    PrinterSettings = std::move(bytes);
}

TXssInputCell* Tx12InputCells::AddRef(std::string_view text) {
    TXssInputCell* cell = Add();
    XssUtils::RefStrToColRow(text, cell->Col, cell->Row);
    return cell;
}

TXssCustomSheetView::TXssCustomSheetView(TXLSClassFactory* classFactory)
    : Pane(std::make_unique<TXssPane>()),
      Selection(std::make_unique<TXssSelection>()),
      AutoFilter(classFactory->Create<TXssAutoFilter>(xckAutoFilter, nullptr)) {
    // Clear dereferences Pane, Selection and AutoFilter, so it can run only after the initialisers
    // have created them.
    Clear();
}

// Defined here because deleting the pane and the selection needs their full types, which the
// header only declares.
TXssCustomSheetView::~TXssCustomSheetView() = default;

void TXssCustomSheetView::Clear() {
    guid.clear();
    scale = 100;
    colorId = 64;
    showPageBreaks = showFormulas = false;
    showGridLines = showRowCol = outlineSymbols = zeroValues = true;
    fitToPage = printArea = filter = showAutoFilter = hiddenRows = hiddenColumns = false;
    state = 0;
    filterUnique = false;
    view = 0;
    showRuler = true;
    topLeftCell = TXLSCellAreaRec();
    Pane->Clear();
    Selection->Clear();
    RowBreaks.Clear();
    ColBreaks.Clear();
    PageMargins.Clear();
    PrintOptions.Clear();
    PageSetup.Clear();
    HeaderFooter.Clear();
    AutoFilter->Clear();
}

TXssDataValidation* TXssDataValidations::Add() {
    return static_cast<TXssDataValidation*>(
        AppendItem(ClassFactory->Create<TXssDataValidation>(xckDataValidation)));
}

void TXssDataBar::Clear() {
    minLength = 10;
    maxLength = 90;
    showValue = true;
    color = TXssColor();
    // Set after the default colour is assigned, since that assignment would overwrite the type.
    color.ColorType = xcctUnassigned;
    Min = TXssCfvo();
    Max = TXssCfvo();
}

void TXssCfRule::CheckSlot(int32_t index) {
    if (index < 0 || index > 2) throw Exception("Index out of range");
}

const std::string& TXssCfRule::GetFormulas(int32_t index) const {
    CheckSlot(index);
    return formulas_[index];
}

void TXssCfRule::SerFormulas(int32_t index, std::string_view value) {
    CheckSlot(index);
    formulas_[index] = value;
    // Tokens compiled from the old text must not outlive it. After this PtgsSz returns 0 for the
    // slot, and shrink_to_fit asks for the memory to be released too.
    ptgs_[index].clear();
    ptgs_[index].shrink_to_fit();
}

TXssPtgs& TXssCfRule::Ptgs(int32_t index) {
    CheckSlot(index);
    return ptgs_[index];
}

int32_t TXssCfRule::PtgsSz(int32_t index) const {
    CheckSlot(index);
    return static_cast<int32_t>(ptgs_[index].size());
}

std::unique_ptr<TXssConditionalFormatting> TXssConditionalFormattings::CreateItem() {
    return ClassFactory->Create<TXssConditionalFormatting>(xckConditionalFormatting);
}

TXssConditionalFormatting* TXssConditionalFormattings::Add() {
    // Goes through the virtual CreateItem, so a derived list can change the item class without
    // overriding Add.
    return static_cast<TXssConditionalFormatting*>(AppendItem(CreateItem()));
}

void TXssPivotArea::Clear() {
    field = 0;
    type = 1;
    dataOnly = true;
    labelOnly = grandRow = grandCol = cacheIndex = false;
    outline = true;
    offset = TXLSCellAreaRec();
    collapsedLevelsAreSubtotals = false;
    axis = 4;
    fieldPosition = 0;
    References.Clear();
}

}  // namespace qm
