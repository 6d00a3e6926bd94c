// The sheet reading beyond the grid: views, filters, formats, validations, page layout,
// protection, hyperlinks, comments with their shapes, tables, drawings, pivot tables and
// chartsheets. None of it changes a cell; it is read so that a workbook written again keeps it.
#include <cstdlib>

#include "excel/component/XLSReadXLSX.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssManager.h"
#include "excel/package/XLSBookOPC.h"
#include "excel/package/XssFileData.h"
#include "excel/package/xgdPUtils.h"
#include "excel/spreadsheetml/XgdDocXLSX.h"
#include "foundation/UUtf8.h"

namespace qm {

using namespace qm::xlsx;
using namespace qm::XssUtils;

namespace {

// Number given with missing parts, unknown authors and unknown differential formats; extension
// lists have their own below.
constexpr int32_t kWarnSkipped = 6107;
constexpr int32_t kWarnExtension = 6108;

// Warnings given once per part.
enum : int { pwMissing = 0, pwAuthor = 1, pwDxf = 2, pwExtension = 3 };

// Parses into a fresh record, so nothing of an earlier reference can linger in the result.
TXLSCellAreaRec Area(std::string_view text) {
    TXLSCellAreaRec area;
    RefStrToArea(area, text);
    return area;
}

// An enumeration that is not set leaves the model's default.
void CopyEnum(const TXgdEnumValue& source, std::uint8_t& target) {
    // The ordinal is taken over as it stands, so the model must number an enumeration in the same
    // order as the parser does, and the ordinal must fit a byte.
    if (source.IsSet()) target = source.Ordinal();
}

// The parser holds the references as a list; they are joined into one text for TCellAreas to take
// apart again.
void CopyAreas(const TStringXgdList& source, TCellAreas& target) { target.SetAsString(source.GetDelimitedText()); }

bool HasExtensions(const TCT_ExtensionList& list) { return list.ext.Count() > 0; }

void ReadPane(const TCT_Pane& source, TXssPane& target) {
    target.xSplit = source.xSplit;
    target.ySplit = source.ySplit;
    target.topLeftCell = Area(source.topLeftCell);
    CopyEnum(source.activePane, target.activePane);
    CopyEnum(source.state, target.state);
    // Callers come here only for a pane element that was read, so the flag tells a view with a
    // pane from one whose pane fields are merely defaults.
    target.HasPane = true;
}

void ReadSelection(const TCT_Selection& source, TXssSelection& target) {
    CopyEnum(source.pane, target.pane);
    target.activeCell = Area(source.activeCell);
    target.activeCellId = source.activeCellId;
    // Without a list of areas the target keeps the selection it was created with.
    if (source.sqref.GetCount() > 0) CopyAreas(source.sqref, target.sqref);
}

void ReadPrintOptions(const TCT_PrintOptions& s, TXssPrintOptions& t) {
    t.horizontalCentered = s.horizontalCentered;
    t.verticalCentered = s.verticalCentered;
    t.headings = s.headings;
    t.gridLines = s.gridLines;
    t.gridLinesSet = s.gridLinesSet;
}

void ReadPageMargins(const TCT_PageMargins& s, TXssPageMargins& t) {
    t.left = s.left;
    t.right = s.right;
    t.top = s.top;
    t.bottom = s.bottom;
    t.header = s.header;
    t.footer = s.footer;
}

void ReadHeaderFooter(const TCT_HeaderFooter& s, TXssHeaderFooter& t) {
    t.differentOddEven = s.differentOddEven;
    t.differentFirst = s.differentFirst;
    t.scaleWithDoc = s.scaleWithDoc;
    t.alignWithMargins = s.alignWithMargins;
    t.oddHeader = s.oddHeader;
    t.oddFooter = s.oddFooter;
    t.evenHeader = s.evenHeader;
    t.evenFooter = s.evenFooter;
    t.firstHeader = s.firstHeader;
    t.firstFooter = s.firstFooter;
}

// Appends to the target without clearing it. Worksheets and custom views share it, for row breaks
// and column breaks alike.
void ReadPageBreaks(const TCT_PageBreak& s, TXssPageBreaks& t) {
    for (int32_t i = 0; i < s.brk.Count(); ++i) {
        const TCT_Break& b = *s.brk.GetItems(i);
        TXssBreak& brk = *t.Add();
        brk.id = b.id;
        brk.min = b.min;
        brk.max = b.max;
        brk.man = b.man;
        brk.pt = b.pt;
    }
}

void ReadWebPublishItems(const TCT_WebPublishItems& source, TXssWebPublishItems& target) {
    for (int32_t i = 0; i < source.webPublishItem.Count(); ++i) {
        const TCT_WebPublishItem& s = *source.webPublishItem.GetItems(i);
        TXssWebPublishItem& t = *target.Add();
        t.id = s.id;
        t.divId = s.divId;
        CopyEnum(s.sourceType, t.sourceType);
        t.sourceRef.SetRefText(s.sourceRef);
        t.sourceObject = s.sourceObject;
        t.destinationFile = s.destinationFile;
        t.title = s.title;
        t.autoRepublish = s.autoRepublish;
    }
}

// Shared by colour scales, data bars and icon sets, so a change here reaches the three of them.
void ReadCfvo(const TCT_Cfvo& s, TXssCfvo& t) {
    CopyEnum(s.type, t.type);
    t.val = s.val;
    t.gte = s.gte;
}

// The integer of a VML text; -1 when it is none.
int32_t VmlInt(const TXgdDOMNode* node) {
    if (!node) return -1;
    const std::string& text = node->Text;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    const char* start = text.c_str() + i;
    char* end = nullptr;
    const long value = std::strtol(start, &end, 10);
    // strtol stops at the first character that is no digit, so "12 px" gives 12. Negative numbers
    // are refused because -1 is the mark for "no number", and callers test for it.
    if (end == start || value < 0 || value > 0x7FFFFFFF) return -1;
    return static_cast<int32_t>(value);
}

}  // namespace

// Keeps one bit per kind in partWarned_: kind 2 is bit value 4. The first text of a kind is
// reported and later ones are dropped until ReadWorksheetParts or ReadChartsheet clears the bits
// for the next sheet. A new kind needs a number of its own below the width of unsigned.
void TXLSReadXLSX::WarnPart(int kind, const std::string& text) {
    const unsigned bit = 1u << kind;
    if (partWarned_ & bit) return;
    partWarned_ |= bit;
    errors_.Warning(text, kind == pwExtension ? kWarnExtension : kWarnSkipped);
}

// Turns a format number into a pointer into the stylesheet's list, so the stylesheet must be read
// before the sheets and its list must stay in place afterwards. A negative number means "no
// format" and passes silently. A number past the end is warned about: with 3 formats, number 3 is
// already outside. Callers must accept null in both cases.
TXssDXF* TXLSReadXLSX::DxfAt(int32_t index) {
    if (index < 0) return nullptr;
    TXssDXFs& dxfs = manager_.StyleSheet().DXFs;
    if (index < dxfs.Count()) return dxfs.GetItems(index);
    WarnPart(pwDxf, "differential format " + std::to_string(index) + " of " + std::to_string(dxfs.Count()));
    return nullptr;
}

// Takes over the hash, salt, spin count and algorithm name as read; nothing is computed or
// verified. The four belong together, since a hash can be checked only with the salt, count and
// algorithm it was made with. Other settings of file sharing and workbook protection are not set
// here.
void TXLSReadXLSX::ReadProtectionHashes(const TCT_Workbook& source) {
    TXssDataWorkbook& book = manager_.Workbook();
    const TCT_FileSharing& f = source.fileSharing;
    book.FileSharing.algorithmName = f.algorithmName;
    book.FileSharing.hashValue = f.hashValue;
    book.FileSharing.saltValue = f.saltValue;
    book.FileSharing.spinCount = f.spinCount;
    const TCT_WorkbookProtection& p = source.workbookProtection;
    TXssWorkbookProtection& t = book.WorkbookProtection;
    t.revisionsAlgorithmName = p.revisionsAlgorithmName;
    t.revisionsHashValue = p.revisionsHashValue;
    t.revisionsSaltValue = p.revisionsSaltValue;
    t.revisionsSpinCount = p.revisionsSpinCount;
    t.workbookAlgorithmName = p.workbookAlgorithmName;
    t.workbookHashValue = p.workbookHashValue;
    t.workbookSaltValue = p.workbookSaltValue;
    t.workbookSpinCount = p.workbookSpinCount;
}

// ---- hyperlinks ----

void TXLSReadXLSX::HandleHyperlink(TCT_Hyperlink& source) {
    TXssHyperlink* link = sheet_->Hyperlinks->Add();
    link->Area = Area(source.ref);
    if (!source.r_id.empty()) {
        // The id is looked up among the relationships of this sheet, so sheet_->RelId must be set
        // before the hyperlinks arrive. The UNC test comes first: "\\server\share\a.xls" gives 3,
        // a target with "://" or a leading "mailto:" gives 1, and "docs\a.pdf" falls through to 2.
        const std::string target = manager_.FileData().Package().GetSheetRelTarget(sheet_->RelId, source.r_id);
        // A web or mail address, a UNC path or a file, as the target says.
        link->HyperlinkType = target.rfind("\\\\", 0) == 0                                               ? 3
                              : target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0 ? 1
                                                                                                          : 2;
        link->SetAddress(target);
    } else {
        // Without a relationship the link leads to a place in the workbook itself, so the location
        // doubles as the address.
        link->HyperlinkType = 4;
        link->SetAddress(source.location);
    }
    link->AddressKind = link->HyperlinkType;
    // Kept for external links too, where it names a place inside the target.
    link->Location = source.location;
    link->Display = source.display;
    link->ToolTip = source.tooltip;
}

// ---- the worksheet's children ----

void TXLSReadXLSX::ReadWorksheetParts(TCT_Worksheet& ws) {
    partWarned_ = 0;
    TXssDataWorksheet& sheet = *sheet_;
    if (ws.sheetPr.WasRead()) {
        const TCT_SheetPr& s = ws.sheetPr;
        TXssSheetPr& t = sheet.SheetPr;
        t.syncHorizontal = s.syncHorizontal;
        t.syncVertical = s.syncVertical;
        t.syncRef = Area(s.syncRef);
        t.transitionEvaluation = s.transitionEvaluation;
        t.transitionEntry = s.transitionEntry;
        t.published = s.published;
        t.codeName = s.codeName;
        t.filterMode = s.filterMode;
        t.enableFormatConditionsCalculation = s.enableFormatConditionsCalculation;
        // Converted only when present, so a sheet without a tab colour does not get one made from
        // parser defaults.
        if (s.tabColor.WasRead()) ConvertColor(s.tabColor, t.tabColor);
        if (s.outlinePr.WasRead()) {
            t.OutlinePr.applyStyles = s.outlinePr.applyStyles;
            t.OutlinePr.summaryBelow = s.outlinePr.summaryBelow;
            t.OutlinePr.summaryRight = s.outlinePr.summaryRight;
            t.OutlinePr.showOutlineSymbols = s.outlinePr.showOutlineSymbols;
        }
        if (s.pageSetUpPr.WasRead()) {
            t.PageSetUpPr.autoPageBreaks = s.pageSetUpPr.autoPageBreaks;
            t.PageSetUpPr.fitToPage = s.pageSetUpPr.fitToPage;
        }
    }
    if (ws.sheetViews.WasRead()) ReadSheetViews(ws.sheetViews);

    const TCT_SheetFormatPr& fp = ws.sheetFormatPr;
    sheet.SheetFormatPr.baseColWidth = fp.baseColWidth;
    sheet.SheetFormatPr.defaultColWidth = fp.defaultColWidth;
    // The file gives the height in points and the model holds twentieths of a point: 15 becomes
    // 300.
    sheet.SheetFormatPr.defaultRowHeight = fp.defaultRowHeight * 20;
    sheet.SheetFormatPr.customHeight = fp.customHeight;
    sheet.SheetFormatPr.zeroHeight = fp.zeroHeight;
    sheet.SheetFormatPr.thickTop = fp.thickTop;
    sheet.SheetFormatPr.thickBottom = fp.thickBottom;
    sheet.SheetFormatPr.outlineLevelRow = fp.outlineLevelRow;
    sheet.SheetFormatPr.outlineLevelCol = fp.outlineLevelCol;
    sheet.SheetCalcPr.fullCalcOnLoad = ws.sheetCalcPr.fullCalcOnLoad;

    const TCT_SheetProtection& sp = ws.sheetProtection;
    TXssSheetProtection& prot = sheet.SheetProtection;
    // The older password check is a 16-bit number. The newer hash with its salt, spin count and
    // algorithm name follows below, and both forms are carried over, since a file may hold either.
    prot.password = static_cast<std::uint16_t>(sp.password);
    prot.sheet = sp.sheet;
    prot.objects = sp.objects;
    prot.scenarios = sp.scenarios;
    prot.formatCells = sp.formatCells;
    prot.formatColumns = sp.formatColumns;
    prot.formatRows = sp.formatRows;
    prot.insertColumns = sp.insertColumns;
    prot.insertRows = sp.insertRows;
    prot.insertHyperlinks = sp.insertHyperlinks;
    prot.deleteColumns = sp.deleteColumns;
    prot.deleteRows = sp.deleteRows;
    prot.selectLockedCells = sp.selectLockedCells;
    prot.sort = sp.sort;
    prot.autoFilter = sp.autoFilter;
    prot.pivotTables = sp.pivotTables;
    prot.selectUnlockedCells = sp.selectUnlockedCells;
    prot.algorithmName = sp.algorithmName;
    prot.hashValue = sp.hashValue;
    prot.saltValue = sp.saltValue;
    prot.spinCount = sp.spinCount;

    for (int32_t i = 0; i < ws.protectedRanges.protectedRange.Count(); ++i) {
        const TCT_ProtectedRange& s = *ws.protectedRanges.protectedRange.GetItems(i);
        TXssProtectedRange& t = *sheet.ProtectedRanges.Add();
        t.password = static_cast<int32_t>(s.password);
        CopyAreas(s.sqref, t.sqref);
        t.name = s.name;
        t.securityDescriptor = s.securityDescriptor;
        t.algorithmName = s.algorithmName;
        t.hashValue = s.hashValue;
        t.saltValue = s.saltValue;
        t.spinCount = s.spinCount;
    }

    // Without scenarios the current and shown numbers keep their defaults, as they would point at
    // nothing.
    if (ws.scenarios.scenario.Count() > 0) {
        const TCT_Scenarios& s = ws.scenarios;
        sheet.Scenarios.current = s.current;
        sheet.Scenarios.show = s.show;
        CopyAreas(s.sqref, sheet.Scenarios.sqref);
        for (int32_t i = 0; i < s.scenario.Count(); ++i) {
            const TCT_Scenario& sc = *s.scenario.GetItems(i);
            TXssScenario& t = *sheet.Scenarios.Add();
            t.name = sc.name;
            t.locked = sc.locked;
            t.hidden = sc.hidden;
            t.user = sc.user;
            t.comment = sc.comment;
            for (int32_t k = 0; k < sc.inputCells.Count(); ++k) {
                const TCT_InputCells& in = *sc.inputCells.GetItems(k);
                // The input cell is created from its reference, so the reference goes in with
                // AddRef and not as a field afterwards.
                TXssInputCell& cell = *t.InputCells.AddRef(in.r);
                cell.deleted = in.deleted;
                cell.undone = in.undone;
                cell.val = in.val;
                cell.numFmtId = in.numFmtId;
            }
        }
    }

    if (ws.autoFilter.WasRead()) ReadAutoFilter(ws.autoFilter, *sheet.AutoFilter);
    // This is the sort state of the sheet itself; one inside the auto filter is read by
    // ReadAutoFilter into the filter.
    if (ws.sortState.WasRead()) ReadSortState(ws.sortState, sheet.SortState);

    if (ws.dataConsolidate.WasRead()) {
        const TCT_DataConsolidate& s = ws.dataConsolidate;
        CopyEnum(s.function, sheet.DataConsolidate.function);
        sheet.DataConsolidate.leftLabels = s.leftLabels;
        sheet.DataConsolidate.topLabels = s.topLabels;
        sheet.DataConsolidate.link = s.link;
        for (int32_t i = 0; i < s.dataRefs.dataRef.Count(); ++i) {
            const TCT_DataRef& r = *s.dataRefs.dataRef.GetItems(i);
            TXssDataRef& t = *sheet.DataConsolidate.DataRefs.Add();
            t.ref = Area(r.ref);
            t.name = r.name;
            t.sheet = r.sheet;
            // The relationship id is kept as text and is not resolved here. The same goes for the
            // ids of custom properties, OLE objects and controls below.
            t.rId = r.r_id;
        }
    }
    if (ws.customSheetViews.customSheetView.Count() > 0) ReadCustomSheetViews(ws.customSheetViews);
    if (ws.phoneticPr.WasRead()) {
        sheet.PhoneticPr.fontId = ws.phoneticPr.fontId;
        CopyEnum(ws.phoneticPr.type, sheet.PhoneticPr.type);
        CopyEnum(ws.phoneticPr.alignment, sheet.PhoneticPr.alignment);
    }

    for (int32_t i = 0; i < ws.conditionalFormatting.Count(); ++i) {
        const TCT_ConditionalFormatting& s = *ws.conditionalFormatting.GetItems(i);
        // Entry i of the list belongs to element i of the file. Missing entries are added up to i
        // and existing ones are reused, so a block's rules land in the entry with its own number.
        TXssConditionalFormattings& list = *sheet.ConditionalFormats;
        while (list.Count() <= i) list.Add();
        ReadConditionalFormatting(s, *list.GetItems(i));
    }

    if (ws.dataValidations.WasRead()) {
        const TCT_DataValidations& s = ws.dataValidations;
        TXssDataValidations& list = *sheet.DataValidations;
        list.disablePrompts = s.disablePrompts;
        list.xWindow = s.xWindow;
        list.yWindow = s.yWindow;
        for (int32_t i = 0; i < s.dataValidation.Count(); ++i) {
            const TCT_DataValidation& v = *s.dataValidation.GetItems(i);
            TXssDataValidation& t = *list.Add();
            CopyEnum(v.type, t.type);
            CopyEnum(v.errorStyle, t.errorStyle);
            CopyEnum(v.imeMode, t.imeMode);
            CopyEnum(v.operator_, t.operator_);
            t.allowBlank = v.allowBlank;
            // Copied in the file's own sense, in which true hides the arrow of a list.
            t.showDropDown = v.showDropDown;
            t.showInputMessage = v.showInputMessage;
            t.showErrorMessage = v.showErrorMessage;
            t.errorTitle = v.errorTitle;
            t.error = v.error;
            t.promptTitle = v.promptTitle;
            t.prompt = v.prompt;
            CopyAreas(v.sqref, t.sqref);
            t.formula1 = v.formula1;
            t.formula2 = v.formula2;
        }
    }

    if (ws.printOptions.WasRead()) ReadPrintOptions(ws.printOptions, sheet.PrintOptions);
    if (ws.pageMargins.WasRead()) ReadPageMargins(ws.pageMargins, sheet.PageMargins);
    if (ws.pageSetup.WasRead()) ReadPageSetup(ws.pageSetup, sheet.PageSetup);
    if (ws.headerFooter.WasRead()) ReadHeaderFooter(ws.headerFooter, sheet.HeaderFooter);
    if (ws.rowBreaks.WasRead()) ReadPageBreaks(ws.rowBreaks, sheet.RowBreaks);
    if (ws.colBreaks.WasRead()) ReadPageBreaks(ws.colBreaks, sheet.ColBreaks);

    for (int32_t i = 0; i < ws.customProperties.customPr.Count(); ++i) {
        const TCT_CustomProperty& s = *ws.customProperties.customPr.GetItems(i);
        TXssCustomProperty& t = *sheet.CustomProperties.Add();
        t.name = s.name;
        t.rId = s.r_id;
    }
    for (int32_t i = 0; i < ws.cellWatches.cellWatch.Count(); ++i) sheet.CellWatches.AddText(ws.cellWatches.cellWatch.GetItems(i)->r);
    for (int32_t i = 0; i < ws.ignoredErrors.ignoredError.Count(); ++i) {
        const TCT_IgnoredError& s = *ws.ignoredErrors.ignoredError.GetItems(i);
        TXssIgnoredError& t = *sheet.IgnoredErrors.Add();
        CopyAreas(s.sqref, t.sqref);
        t.evalError = s.evalError;
        t.twoDigitTextYear = s.twoDigitTextYear;
        t.numberStoredAsText = s.numberStoredAsText;
        t.formula = s.formula;
        t.formulaRange = s.formulaRange;
        t.unlockedFormula = s.unlockedFormula;
        t.emptyCellReference = s.emptyCellReference;
        t.listDataValidation = s.listDataValidation;
        t.calculatedColumn = s.calculatedColumn;
    }
    for (int32_t i = 0; i < ws.smartTags.cellSmartTags.Count(); ++i) {
        const TCT_CellSmartTags& s = *ws.smartTags.cellSmartTags.GetItems(i);
        TXssCellSmartTags& cell = *sheet.SmartTags.Add();
        cell.r.SetRefText(s.r);
        for (int32_t k = 0; k < s.cellSmartTag.Count(); ++k) {
            const TCT_CellSmartTag& tag = *s.cellSmartTag.GetItems(k);
            TXssCellSmartTag& t = *cell.Add();
            t.type = tag.type;
            t.deleted = tag.deleted;
            t.xmlBased = tag.xmlBased;
            for (int32_t n = 0; n < tag.cellSmartTagPr.Count(); ++n) {
                TXssCellSmartTagPr& pr = *t.Add();
                pr.key = tag.cellSmartTagPr.GetItems(n)->key;
                pr.val = tag.cellSmartTagPr.GetItems(n)->val;
            }
        }
    }
    for (int32_t i = 0; i < ws.oleObjects.oleObject.Count(); ++i) {
        const TCT_OleObject& s = *ws.oleObjects.oleObject.GetItems(i);
        TXssOleObject& t = *sheet.OleObjects.Add();
        t.progId = s.progId;
        CopyEnum(s.dvAspect, t.dvAspect);
        t.link = s.link;
        CopyEnum(s.oleUpdate, t.oleUpdate);
        t.autoLoad = s.autoLoad;
        // The shape id is what ties the object to its shape in the legacy drawing, so it must be
        // kept unchanged.
        t.shapeId = s.shapeId;
        t.rId = s.r_id;
    }
    for (int32_t i = 0; i < ws.controls.control.Count(); ++i) {
        const TCT_Control& s = *ws.controls.control.GetItems(i);
        TXssControl& t = *sheet.Controls.Add();
        t.shapeId = s.shapeId;
        t.rId = s.r_id;
        t.name = s.name;
    }
    // Needs no guard: an empty list adds nothing.
    ReadWebPublishItems(ws.webPublishItems, sheet.WebPublishItems);
    // A table whose part cannot be opened costs a warning and not the sheet; the loop goes on with
    // the next one.
    for (int32_t i = 0; i < ws.tableParts.tablePart.Count(); ++i) ReadTable(ws.tableParts.tablePart.GetItems(i)->r_id);
    if (ws.drawing.WasRead()) ReadDrawing(ws.drawing.r_id);
    // Fills sheet_->Vml, in which ReadComments looks for the comments' shapes, so the comments
    // have to be read after this.
    if (ws.legacyDrawing.WasRead()) ReadVmlDrawing(ws.legacyDrawing.r_id);

    // Newer content in extension lists has no place in the model: say once that it goes.
    bool extensions = HasExtensions(ws.extLst) || HasExtensions(ws.sheetViews.extLst) ||
                      HasExtensions(ws.autoFilter.extLst) || HasExtensions(ws.ignoredErrors.extLst);
    // Both loops stop at the first extension found, since one warning per sheet is given however
    // many there are.
    for (int32_t i = 0; !extensions && i < ws.conditionalFormatting.Count(); ++i) {
        const TCT_ConditionalFormatting& cf = *ws.conditionalFormatting.GetItems(i);
        extensions = HasExtensions(cf.extLst);
        for (int32_t k = 0; !extensions && k < cf.cfRule.Count(); ++k) extensions = HasExtensions(cf.cfRule.GetItems(k)->extLst);
    }
    // ReadTable warns with the same kind, so after a table with extensions has been named this
    // text is dropped.
    if (extensions) WarnPart(pwExtension, "sheet \"" + sheet.Name + "\"");
}

// ---- views ----

void TXLSReadXLSX::ReadSheetViews(const TCT_SheetViews& views) {
    TXssSheetViews& list = sheet_->SheetViews;
    // Drops views the sheet already holds, so that the file's views replace them and do not follow
    // them.
    list.Clear();
    for (int32_t i = 0; i < views.sheetView.Count(); ++i) {
        const TCT_SheetView& s = *views.sheetView.GetItems(i);
        TXssSheetView& t = *list.Add();
        t.windowProtection = s.windowProtection;
        t.showFormulas = s.showFormulas;
        t.showGridLines = s.showGridLines;
        t.showRowColHeaders = s.showRowColHeaders;
        t.showZeros = s.showZeros;
        t.rightToLeft = s.rightToLeft;
        t.tabSelected = s.tabSelected;
        t.showRuler = s.showRuler;
        t.showOutlineSymbols = s.showOutlineSymbols;
        t.defaultGridColor = s.defaultGridColor;
        t.showWhiteSpace = s.showWhiteSpace;
        CopyEnum(s.view, t.view);
        t.topLeftCell = Area(s.topLeftCell);
        t.colorId = s.colorId;
        t.zoomScale = s.zoomScale;
        t.zoomScaleNormal = s.zoomScaleNormal;
        t.zoomScaleSheetLayoutView = s.zoomScaleSheetLayoutView;
        t.zoomScalePageLayoutView = s.zoomScalePageLayoutView;
        t.workbookViewId = s.workbookViewId;
        if (s.pane.WasRead()) ReadPane(s.pane, t.Pane);
        // A split view can have a selection for each of its panes, so they are appended as a list
        // and told apart by their pane value.
        for (int32_t k = 0; k < s.selection.Count(); ++k) ReadSelection(*s.selection.GetItems(k), *t.Selections.Add());
        // The selection inside a pivot table is copied whole, down to the area it covers and the
        // field items that area refers to. It is independent of ReadSheetPivotTables; nothing here
        // checks that the table exists.
        for (int32_t k = 0; k < s.pivotSelection.Count(); ++k) {
            const TCT_PivotSelection& ps = *s.pivotSelection.GetItems(k);
            TXssPivotSelection& p = *t.PivotSelections.Add();
            CopyEnum(ps.pane, p.pane);
            p.showHeader = ps.showHeader;
            p.label = ps.label;
            p.data = ps.data;
            p.extendable = ps.extendable;
            CopyEnum(ps.axis, p.axis);
            p.dimension = ps.dimension;
            p.start = ps.start;
            p.min = ps.min;
            p.max = ps.max;
            p.activeRow = ps.activeRow;
            p.activeCol = ps.activeCol;
            p.previousRow = ps.previousRow;
            p.previousCol = ps.previousCol;
            p.click = ps.click;
            p.rId = ps.r_id;
            const TCT_PivotArea& pa = ps.pivotArea;
            TXssPivotArea& a = p.PivotArea;
            a.field = pa.field;
            CopyEnum(pa.type, a.type);
            a.dataOnly = pa.dataOnly;
            a.labelOnly = pa.labelOnly;
            a.grandRow = pa.grandRow;
            a.grandCol = pa.grandCol;
            a.cacheIndex = pa.cacheIndex;
            a.outline = pa.outline;
            a.offset = Area(pa.offset);
            a.collapsedLevelsAreSubtotals = pa.collapsedLevelsAreSubtotals;
            CopyEnum(pa.axis, a.axis);
            a.fieldPosition = pa.fieldPosition;
            for (int32_t n = 0; n < pa.references.reference.Count(); ++n) {
                const TCT_PivotAreaReference& rs = *pa.references.reference.GetItems(n);
                TXssPivotAreaReference& r = *a.References.Add();
                r.field = rs.field;
                r.selected = rs.selected;
                r.byPosition = rs.byPosition;
                r.relative = rs.relative;
                r.defaultSubtotal = rs.defaultSubtotal;
                r.sumSubtotal = rs.sumSubtotal;
                r.countASubtotal = rs.countASubtotal;
                r.avgSubtotal = rs.avgSubtotal;
                r.maxSubtotal = rs.maxSubtotal;
                r.minSubtotal = rs.minSubtotal;
                r.productSubtotal = rs.productSubtotal;
                r.countSubtotal = rs.countSubtotal;
                r.stdDevSubtotal = rs.stdDevSubtotal;
                r.stdDevPSubtotal = rs.stdDevPSubtotal;
                r.varSubtotal = rs.varSubtotal;
                r.varPSubtotal = rs.varPSubtotal;
                // These are item numbers, and their order is kept.
                for (int32_t x = 0; x < rs.x.Count(); ++x) r.Items.Add(rs.x.GetItems(x)->v);
            }
        }
    }
}

void TXLSReadXLSX::ReadCustomSheetViews(const TCT_CustomSheetViews& views) {
    for (int32_t i = 0; i < views.customSheetView.Count(); ++i) {
        const TCT_CustomSheetView& s = *views.customSheetView.GetItems(i);
        // Pane, Selection and AutoFilter of the new view are reached through pointers below, so
        // Add must return a view that already has them.
        TXssCustomSheetView& t = *sheet_->CustomSheetViews->Add();
        t.guid = s.guid;
        t.scale = s.scale;
        t.colorId = s.colorId;
        t.showPageBreaks = s.showPageBreaks;
        t.showFormulas = s.showFormulas;
        t.showGridLines = s.showGridLines;
        t.showRowCol = s.showRowCol;
        t.outlineSymbols = s.outlineSymbols;
        t.zeroValues = s.zeroValues;
        t.fitToPage = s.fitToPage;
        t.printArea = s.printArea;
        t.filter = s.filter;
        t.showAutoFilter = s.showAutoFilter;
        t.hiddenRows = s.hiddenRows;
        t.hiddenColumns = s.hiddenColumns;
        CopyEnum(s.state, t.state);
        t.filterUnique = s.filterUnique;
        CopyEnum(s.view, t.view);
        t.showRuler = s.showRuler;
        t.topLeftCell = Area(s.topLeftCell);
        if (s.pane.WasRead()) ReadPane(s.pane, *t.Pane);
        if (s.selection.WasRead()) ReadSelection(s.selection, *t.Selection);
        // Breaks are tested by count, the other parts by WasRead; either way an absent part leaves
        // the view's defaults. The Read functions called here also serve the worksheet itself, so
        // a custom view and its sheet are read alike.
        if (s.rowBreaks.brk.Count() > 0) ReadPageBreaks(s.rowBreaks, t.RowBreaks);
        if (s.colBreaks.brk.Count() > 0) ReadPageBreaks(s.colBreaks, t.ColBreaks);
        if (s.pageMargins.WasRead()) ReadPageMargins(s.pageMargins, t.PageMargins);
        if (s.printOptions.WasRead()) ReadPrintOptions(s.printOptions, t.PrintOptions);
        if (s.pageSetup.WasRead()) ReadPageSetup(s.pageSetup, t.PageSetup);
        if (s.headerFooter.WasRead()) ReadHeaderFooter(s.headerFooter, t.HeaderFooter);
        if (s.autoFilter.WasRead()) ReadAutoFilter(s.autoFilter, *t.AutoFilter);
    }
}

// ---- filters and sorting ----

void TXLSReadXLSX::ReadAutoFilter(const TCT_AutoFilter& source, TXssAutoFilter& target) {
    target.Ref = Area(source.ref);
    for (int32_t i = 0; i < source.filterColumn.Count(); ++i) {
        const TCT_FilterColumn& s = *source.filterColumn.GetItems(i);
        TXssAutoFilterColumn& t = *target.AddColumn();
        // Counts from the left edge of the filter's range, not of the sheet: with a range of
        // C1:F9, 1 means column D.
        t.ColId = s.colId;
        t.HiddenButton = s.hiddenButton;
        t.ShowButton = s.showButton;
        t.blank = s.filters.blank;
        CopyEnum(s.filters.calendarType, t.calendarType);
        for (int32_t k = 0; k < s.filters.filter.Count(); ++k) t.Values.push_back(s.filters.filter.GetItems(k)->val);
        for (int32_t k = 0; k < s.filters.dateGroupItem.Count(); ++k) {
            const TCT_DateGroupItem& d = *s.filters.dateGroupItem.GetItems(k);
            TXssDateGroupItem& g = *t.DateGroupItems.Add();
            g.year = d.year;
            g.month = d.month;
            g.day = d.day;
            g.hour = d.hour;
            g.minute = d.minute;
            g.second = d.second;
            CopyEnum(d.dateTimeGrouping, g.dateTimeGrouping);
        }
        if (s.top10.WasRead()) {
            t.HasTop10 = true;
            t.top = s.top10.top;
            t.percent = s.top10.percent;
            t.val = s.top10.val;
            t.filterVal = s.top10.filterVal;
        }
        if (s.customFilters.customFilter.Count() > 0) {
            t.HasCustomFilters = true;
            t.and_ = s.customFilters.and_;
            // The model has two places for conditions, joined by and_; further ones in a damaged
            // file are left out and do not run past the array.
            for (int32_t k = 0; k < s.customFilters.customFilter.Count() && k < 2; ++k) {
                const TCT_CustomFilter& c = *s.customFilters.customFilter.GetItems(k);
                CopyEnum(c.operator_, t.CustomFilters[k].operator_);
                t.CustomFilters[k].val = c.val;
            }
        }
        if (s.dynamicFilter.WasRead()) {
            CopyEnum(s.dynamicFilter.type, t.dynamicType);
            t.dynamicVal = s.dynamicFilter.val;
            t.dynamicMaxVal = s.dynamicFilter.maxVal;
        } else {
            // 255 stands for "no dynamic filter". It is written explicitly because ordinals start
            // at 0, so a zero could be taken for a real type.
            t.dynamicType = 255;
        }
        if (s.colorFilter.WasRead()) {
            // Null when the number is negative or unknown; the column then keeps cellColor but has
            // no format to compare with.
            t.colorDxf = DxfAt(s.colorFilter.dxfId);
            t.cellColor = s.colorFilter.cellColor;
        }
        if (s.iconFilter.WasRead()) {
            CopyEnum(s.iconFilter.iconSet, t.iconSet);
            t.iconId = s.iconFilter.iconId;
        }
    }
    if (source.sortState.WasRead()) ReadSortState(source.sortState, target.SortState);
}

// Serves sheets, tables and the sort inside an auto filter. Conditions are appended in file order,
// which is their order of precedence.
void TXLSReadXLSX::ReadSortState(const TCT_SortState& source, TXssSortState& target) {
    target.ColumnSort = source.columnSort;
    target.CaseSensitive = source.caseSensitive;
    CopyEnum(source.sortMethod, target.sortMethod);
    target.Ref = Area(source.ref);
    for (int32_t i = 0; i < source.sortCondition.Count(); ++i) {
        const TCT_SortCondition& s = *source.sortCondition.GetItems(i);
        TXssSortCondition& t = *target.SortConditions.Add();
        t.descending = s.descending;
        CopyEnum(s.sortBy, t.sortBy);
        t.ref = Area(s.ref);
        t.customList = s.customList;
        // Stays a number, unlike the colour filter's format, which DxfAt turns into a pointer. It
        // is not checked against the stylesheet, and it holds good only while the order of the
        // formats there does not change.
        t.dxfId = s.dxfId;
        CopyEnum(s.iconSet, t.iconSet);
        t.iconId = s.iconId;
    }
}

// ---- conditional formats ----

void TXLSReadXLSX::ReadConditionalFormatting(const TCT_ConditionalFormatting& source,
                                             TXssConditionalFormatting& target) {
    CopyAreas(source.sqref, target.sqref);
    for (int32_t i = 0; i < source.cfRule.Count(); ++i) {
        const TCT_CfRule& s = *source.cfRule.GetItems(i);
        TXssCfRule& t = *target.CfRules.Add();
        CopyEnum(s.type, t.type);
        // An unknown format number gives a warning and null, and the rule itself is kept.
        t.dxf = DxfAt(s.dxfId);
        t.priority = s.priority;
        t.stopIfTrue = s.stopIfTrue;
        t.aboveAverage = s.aboveAverage;
        t.percent = s.percent;
        t.bottom = s.bottom;
        CopyEnum(s.operator_, t.operator_);
        t.text = s.text;
        CopyEnum(s.timePeriod, t.timePeriod);
        t.rank = s.rank;
        t.stdDev = s.stdDev;
        t.equalAverage = s.equalAverage;
        // The model numbers its formulas 0 to 2; a fourth one would have no place.
        for (int32_t k = 0; k < s.formula.GetCount() && k < 3; ++k) t.SerFormulas(k, s.formula.GetItems(k));
        if (s.colorScale.WasRead()) {
            for (int32_t k = 0; k < s.colorScale.cfvo.Count(); ++k) ReadCfvo(*s.colorScale.cfvo.GetItems(k), *t.ColorScale.Cfvos.Add());
            // Thresholds and colours go into two lists that belong together by position: the first
            // colour goes with the first threshold. Both loops must therefore keep the file's
            // order.
            for (int32_t k = 0; k < s.colorScale.color.Count(); ++k) {
                TXssColor color;
                ConvertColor(*s.colorScale.color.GetItems(k), color);
                t.ColorScale.Colors.Add(color);
            }
        }
        if (s.dataBar.WasRead()) {
            t.DataBar.minLength = s.dataBar.minLength;
            t.DataBar.maxLength = s.dataBar.maxLength;
            t.DataBar.showValue = s.dataBar.showValue;
            // The two thresholds of a bar are told apart by position: the first is the minimum,
            // the second the maximum. With a single one the maximum keeps its default, and further
            // ones are not used.
            if (s.dataBar.cfvo.Count() > 0) ReadCfvo(*s.dataBar.cfvo.GetItems(0), t.DataBar.Min);
            if (s.dataBar.cfvo.Count() > 1) ReadCfvo(*s.dataBar.cfvo.GetItems(1), t.DataBar.Max);
            if (s.dataBar.color.WasRead()) ConvertColor(s.dataBar.color, t.DataBar.color);
        }
        if (s.iconSet.WasRead()) {
            CopyEnum(s.iconSet.iconSet, t.IconSet.iconSet);
            t.IconSet.showValue = s.iconSet.showValue;
            t.IconSet.percent = s.iconSet.percent;
            t.IconSet.reverse = s.iconSet.reverse;
            for (int32_t k = 0; k < s.iconSet.cfvo.Count(); ++k) ReadCfvo(*s.iconSet.cfvo.GetItems(k), *t.IconSet.Cfvos.Add());
        }
    }
}

// ---- page setup ----

void TXLSReadXLSX::ReadPageSetup(const TCT_PageSetup& s, TXssPageSetup& t) {
    t.paperSize = s.paperSize;
    t.scale = s.scale;
    t.firstPageNumber = s.firstPageNumber;
    t.fitToWidth = s.fitToWidth;
    t.fitToHeight = s.fitToHeight;
    CopyEnum(s.pageOrder, t.pageOrder);
    CopyEnum(s.orientation, t.orientation);
    t.usePrinterDefaults = s.usePrinterDefaults;
    t.blackAndWhite = s.blackAndWhite;
    t.draft = s.draft;
    CopyEnum(s.cellComments, t.cellComments);
    t.useFirstPageNumber = s.useFirstPageNumber;
    CopyEnum(s.errors, t.errors);
    t.horizontalDpi = s.horizontalDpi;
    t.verticalDpi = s.verticalDpi;
    t.copies = s.copies;
    // Ends the method for a setup without printer settings, so anything copied regardless of them
    // must stand above this line.
    if (s.r_id.empty()) return;
    // An id that names no printer-settings part keeps no bytes.
    if (std::unique_ptr<TStream> bytes = manager_.FileData().Package().OpenPrinterSettings(s.r_id))
        t.SetPrinterSettings(std::move(bytes));
}

// ---- tables ----

void TXLSReadXLSX::ReadTable(const std::string& relId) {
    TOPC_XLSX& package = manager_.FileData().Package();
    std::unique_ptr<TStream> stream;
    try {
        stream = package.OpenTable(relId);
    } catch (const Exception& e) {
        WarnPart(pwMissing, std::string(e.what()) + " (" + relId + ")");
        return;
    }
    // Closes the table in the package on whatever way the method is left, also by an exception. It
    // is declared after the open succeeded, so a failed open is not followed by a close.
    struct TClose {
        TOPC_XLSX& p;
        ~TClose() { p.CloseTable(); }
    } close{package};
    TXGDDocXLSX doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    doc.LoadFromStream(*stream);
    // The parsed values live in doc, so the stream can go before the query table's part is opened.
    stream.reset();
    const TCT_Table& s = doc.GetTable();
    TXssTable& t = *sheet_->Tables->Add();
    t.id = s.id;
    t.Name = s.name;
    t.DisplayName = s.displayName;
    t.comment = s.comment;
    t.Ref = Area(s.ref);
    CopyEnum(s.tableType, t.tableType);
    t.headerRowCount = s.headerRowCount;
    t.insertRow = s.insertRow;
    t.insertRowShift = s.insertRowShift;
    t.totalsRowCount = s.totalsRowCount;
    t.totalsRowShown = s.totalsRowShown;
    t.published = s.published;
    // The format numbers of the table and its columns stay numbers here and are not checked
    // against the stylesheet.
    t.headerRowDxfId = s.headerRowDxfId;
    t.dataDxfId = s.dataDxfId;
    t.totalsRowDxfId = s.totalsRowDxfId;
    t.headerRowBorderDxfId = s.headerRowBorderDxfId;
    t.tableBorderDxfId = s.tableBorderDxfId;
    t.totalsRowBorderDxfId = s.totalsRowBorderDxfId;
    t.headerRowCellStyle = s.headerRowCellStyle;
    t.dataCellStyle = s.dataCellStyle;
    t.totalsRowCellStyle = s.totalsRowCellStyle;
    t.connectionId = s.connectionId;
    if (s.autoFilter.WasRead()) ReadAutoFilter(s.autoFilter, *t.AutoFilter);
    if (s.sortState.WasRead()) ReadSortState(s.sortState, t.SortState);
    for (int32_t i = 0; i < s.tableColumns.tableColumn.Count(); ++i) {
        const TCT_TableColumn& c = *s.tableColumns.tableColumn.GetItems(i);
        TXssTableColumn& col = *t.Columns.Add();
        col.id = c.id;
        col.uniqueName = c.uniqueName;
        col.name = c.name;
        CopyEnum(c.totalsRowFunction, col.totalsRowFunction);
        col.totalsRowLabel = c.totalsRowLabel;
        col.queryTableFieldId = c.queryTableFieldId;
        col.headerRowDxfId = c.headerRowDxfId;
        col.dataDxfId = c.dataDxfId;
        col.totalsRowDxfId = c.totalsRowDxfId;
        col.headerRowCellStyle = c.headerRowCellStyle;
        col.dataCellStyle = c.dataCellStyle;
        col.totalsRowCellStyle = c.totalsRowCellStyle;
        if (c.calculatedColumnFormula.WasRead())
            col.calculatedColumnFormula = {true, c.calculatedColumnFormula.array, c.calculatedColumnFormula.Text};
        // The leading true records that the element was there, so an empty formula differs from
        // none. The calculated column formula above and the style info below are filled in the
        // same way.
        if (c.totalsRowFormula.WasRead()) col.totalsRowFormula = {true, c.totalsRowFormula.array, c.totalsRowFormula.Text};
        if (c.xmlColumnPr.WasRead()) {
            col.xmlColumnPr.Present = true;
            col.xmlColumnPr.mapId = c.xmlColumnPr.mapId;
            col.xmlColumnPr.xpath = c.xmlColumnPr.xpath;
            col.xmlColumnPr.denormalized = c.xmlColumnPr.denormalized;
            CopyEnum(c.xmlColumnPr.xmlDataType, col.xmlColumnPr.xmlDataType);
        }
    }
    if (s.tableStyleInfo.WasRead()) {
        const TCT_TableStyleInfo& i = s.tableStyleInfo;
        t.TableStyleInfo = {true, i.name, i.showFirstColumn, i.showLastColumn, i.showRowStripes, i.showColumnStripes};
    }
    if (HasExtensions(s.extLst)) WarnPart(pwExtension, "table \"" + t.Name + "\"");
    // OpenQueryTable takes no id: it goes by the table now open in the package. It must therefore
    // run before the guard closes that table. Most tables have no query, and the null stream then
    // leaves QueryTable empty.
    if (std::unique_ptr<TStream> query = package.OpenQueryTable()) t.QueryTable.Parse(*query);
}

// ---- drawings ----

void TXLSReadXLSX::ReadDrawing(const std::string& relId) {
    TOPC_XLSX& package = manager_.FileData().Package();
    std::unique_ptr<TStream> stream;
    try {
        stream = package.OpenDrawing(relId);
    } catch (const Exception& e) {
        WarnPart(pwMissing, std::string(e.what()) + " (" + relId + ")");
        return;
    }
    struct TClose {
        TOPC_XLSX& p;
        ~TClose() { p.CloseDrawing(); }
    } close{package};
    TXssGraphicManager& graphics = manager_.Graphics();
    graphics.Package = &package;
    // The images have to be known before the shapes are loaded, because a picture in the drawing
    // names its image by relationship id. The drawing must already be open, as the ids are asked
    // of the current one.
    ReadDrawingImages();
    sheet_->Drawing->LoadFromStream(*stream, graphics);
}

void TXLSReadXLSX::ReadDrawingImages() {
    TOPC_XLSX& package = manager_.FileData().Package();
    std::vector<std::string> ids;
    if (!package.GetDrawingImageIds(ids)) return;
    // Relationship ids such as "rId1" are unique only within one drawing, so an image is
    // registered under the pair of drawing id and image id.
    const std::string drawingId = package.CurrentDrawing() ? package.CurrentDrawing()->GetId() : std::string();
    for (const std::string& id : ids) {
        std::string target;
        std::unique_ptr<TStream> image;
        try {
            image = package.OpenImage(id, target);
        } catch (const Exception& e) {
            WarnPart(pwMissing, std::string(e.what()) + " (" + id + ")");
            // One missing image does not keep the others from being loaded.
            continue;
        }
        // The type is the extension of the file name, and a dot in a folder name must not count.
        // "../media/image1.png" gives "png"; in "../media/image1" the last dot is at 1, before the
        // slash at 8, so the type is empty.
        const std::size_t dot = target.rfind('.');
        const std::size_t slash = target.rfind('/');
        const std::string type =
            dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : target.substr(dot + 1);
        manager_.Graphics().Add(*image, type, target, drawingId, id);
    }
}

// Keeps the whole VML document as a tree in sheet_->Vml. ReadComments later takes the comments'
// shapes out of it, and what remains stays there.
void TXLSReadXLSX::ReadVmlDrawing(const std::string& relId) {
    std::unique_ptr<TStream> stream;
    try {
        stream = manager_.FileData().Package().OpenVmlDrawing(relId);
    } catch (const Exception& e) {
        WarnPart(pwMissing, e.what());
        return;
    }
    sheet_->Vml.Parse(*stream);
}

// ---- pivot tables ----

void TXLSReadXLSX::ReadSheetPivotTables() {
    TOPC_XLSX& package = manager_.FileData().Package();
    std::vector<std::string> ids;
    if (!package.GetSheetPivotTableIds(ids)) return;
    for (const std::string& id : ids) {
        std::unique_ptr<TStream> stream;
        try {
            stream = package.OpenPivotTable(id);
        } catch (const Exception& e) {
            WarnPart(pwMissing, e.what());
            continue;
        }
        TXLSPivotTable& table = *sheet_->PivotTables.Add();
        table.Table.Parse(*stream);
        // An empty document has no first element to ask for a cache; the entry stays in the list
        // without a definition.
        if (table.Table.IsEmpty()) continue;
        const int32_t cacheId = table.Table.Root().GetItems(0)->Attributes.GetIntValue("cacheId", -1);
        // A cacheId that matches no cache, or the -1 for an absent one, leaves the table unlinked.
        // A link made is counted on the definition, so both steps belong together.
        if (TXLSPivotCacheDefinition* def = manager_.Workbook().PivotCaches.FindByCacheId(cacheId)) {
            table.CacheDefinition = def;
            def->AddReference();
        }
    }
}

// ---- comments ----

void TXLSReadXLSX::HandleComment(TCT_Comment& source) {
    TXssComment& comment = *sheet_->Comments->Add();
    const TCT_Rst& text = source.text;
    if (text.r.Count() > 0) {
        for (int32_t i = 0; i < text.r.Count(); ++i) {
            const TCT_RElt& run = *text.r.GetItems(i);
            if (run.rPr.WasRead()) {
                TXssFontRun fr;
                // Measured before the run's text is appended, so it is where the run starts.
                // Positions count UTF-16 units although Text is UTF-8: after a first run "né" the
                // next one starts at 2, not at byte 3. A run without properties adds text but no
                // font run.
                fr.Position = static_cast<int32_t>(XLSUtils::Utf16Length(comment.Text));
                fr.Font = ConvertRunFont(run.rPr);
                comment.FontRuns.push_back(fr);
            }
            comment.Text += run.Text;
        }
    } else {
        comment.Text = text.Text;
    }
    int32_t col = 0, row = 0;
    RefStrToColRow(source.ref, col, row);
    comment.SetCol(col);
    comment.SetRow(row);
    comment.guid = source.guid;
    comment.SetAuthorIndex(source.authorId);
}

// Works in two stages. First the comments part is parsed, with HandleComment adding the comments
// one by one, and the authors are resolved. Then the shapes in sheet_->Vml are matched to the
// comments by cell and moved over to them, so ReadVmlDrawing must have run before. A null stream
// skips the first stage only.
void TXLSReadXLSX::ReadComments(const std::string& relId) {
    TXssComments& comments = *sheet_->Comments;
    std::unique_ptr<TStream> stream = manager_.FileData().Package().OpenSheetComments(relId);
    if (stream) {
        TXGDDocXLSX doc;
        doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
        // Must be set before LoadFromStream, which calls it as it goes.
        doc.GetComments().commentList.OnReadComment = [this](TCT_Comment& c) { HandleComment(c); };
        doc.LoadFromStream(*stream);
        stream.reset();
        const TStringXgdList& authors = doc.GetComments().authors.author;
        for (int32_t i = 0; i < authors.GetCount(); ++i) comments.Authors.push_back(authors.GetItems(i));
        for (int32_t i = 0; i < comments.Count(); ++i) {
            TXssComment& c = *comments.GetItems(i);
            const int32_t index = c.GetAuthorIndex();
            // The index comes from the file and may point nowhere: with 2 authors, 0 and 1 are
            // valid and 2 is not.
            if (index >= 0 && index < static_cast<int32_t>(comments.Authors.size())) {
                c.SetAuthor(comments.Authors[static_cast<std::size_t>(index)]);
            } else {
                // The comment stays, without an author.
                WarnPart(pwAuthor, "author " + std::to_string(index) + " of " + std::to_string(comments.Authors.size()) +
                                       " in the comments of sheet \"" + sheet_->Name + "\"");
                c.SetAuthorIndex(-1);
            }
        }
    }

    // The comments' shapes in the VML drawing join their comments.
    TXgdSimpleDOM& vml = sheet_->Vml;
    // Either side missing means there is nothing to join; past this test the tree has a first
    // element to search.
    if (vml.IsEmpty() || comments.Count() == 0) return;
    TXgdDOMNode& document = *vml.Root().GetItems(0);
    // Moves on only when a node stays in the document. Taking one out shifts the next node into
    // place i, so advancing as well would skip it.
    int32_t i = 0;
    while (i < document.GetCount()) {
        TXgdDOMNode& node = *document.GetItems(i);
        if (node.Name != "v:shape") {
            ++i;
            continue;
        }
        const int32_t col = VmlInt(node.FindPath("x:ClientData/x:Column", false));
        const int32_t row = VmlInt(node.FindPath("x:ClientData/x:Row", false));
        // VML counts columns and rows from 0, and Find must be asked in the same way: the shape of
        // a comment in B3 carries column 1 and row 2. A shape without both numbers belongs to no
        // comment.
        TXssComment* comment = col >= 0 && row >= 0 ? comments.Find(col, row) : nullptr;
        // A comment takes the first shape of its cell; a second one stays in the drawing.
        if (!comment || comment->Shape) {
            ++i;
            continue;
        }
        const std::string fill = node.Attributes.GetValue("fillcolor");
        // Without the attribute the comment keeps its own default colour; a text that cannot be
        // read as a number gives 0xFFFFE1.
        if (!fill.empty()) comment->FillColor = static_cast<std::uint32_t>(xgdPUtils::XmlStrToIntDef(fill, 0xFFFFE1));
        const TXgdDOMNode* anchor = node.FindPath("x:ClientData/x:Anchor", false);
        std::string rest = anchor ? anchor->Text : std::string();
        // The order is that of the anchor's text and must not be changed. "1, 15, 2, 10, 3, 15, 6,
        // 4" gives left column 1 with offset 15, top row 2 with offset 10, right column 3 with
        // offset 15 and bottom row 6 with offset 4.
        int32_t* targets[8] = {&comment->LeftColumn,  &comment->LeftOffset,  &comment->TopRow,    &comment->TopOffset,
                               &comment->RightColumn, &comment->RightOffset, &comment->BottomRow, &comment->BottomOffset};
        // Takes one number off the front of rest per turn. VmlInt reads from a node, hence the
        // temporary one. Missing numbers come out as -1.
        for (int32_t* target : targets) {
            TXgdDOMNode part;
            part.Text = rest.empty() ? std::string() : XLSUtils::SplitAtChar(U',', rest);
            *target = VmlInt(&part);
        }
        // Has to follow the loop, as it works on the eight values just set, among them the -1 of a
        // missing number.
        comment->DefaultAnchor();
        // The shape leaves the drawing's tree and belongs to the comment from here on. A Shape
        // that is set also tells the test above that this comment is served.
        comment->Shape = document.Extract(i);
        // The old parent no longer holds the node, so the pointer back to it must not remain.
        comment->Shape->Parent = nullptr;
    }
}

// ---- chartsheets ----

void TXLSReadXLSX::ReadChartsheet(const std::string& relId) {
    partWarned_ = 0;
    TOPC_XLSX& package = manager_.FileData().Package();
    std::unique_ptr<TStream> stream = package.OpenChartsheet(relId);
    // Keeps the chartsheet open in the package until the method ends. The drawings below are named
    // by ids that belong to this sheet, so it must not be closed before they are read.
    struct TClose {
        TOPC_XLSX& p;
        ~TClose() { p.CloseSheet(); }
    } close{package};
    TXGDDocXLSX doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    doc.LoadFromStream(*stream);
    stream.reset();
    const TCT_Chartsheet& cs = doc.GetChartsheet();
    TXssDataWorksheet& sheet = *sheet_;
    if (cs.sheetPr.WasRead()) {
        sheet.SheetPr.codeName = cs.sheetPr.codeName;
        if (cs.sheetPr.tabColor.WasRead()) ConvertColor(cs.sheetPr.tabColor, sheet.SheetPr.tabColor);
        sheet.SheetPr.published = cs.sheetPr.published;
    }
    if (cs.sheetViews.WasRead()) {
        // As for worksheets, the file's views replace those already in the model.
        sheet.SheetViews.Clear();
        for (int32_t i = 0; i < cs.sheetViews.sheetView.Count(); ++i) {
            const TCT_ChartsheetView& s = *cs.sheetViews.sheetView.GetItems(i);
            TXssSheetView& t = *sheet.SheetViews.Add();
            t.tabSelected = s.tabSelected;
            t.zoomScale = s.zoomScale;
            t.workbookViewId = s.workbookViewId;
            t.zoomToFit = s.zoomToFit;
        }
    }
    // Chartsheets take over two protection values here, the 16-bit password check and the objects
    // flag; the rest of SheetProtection keeps its defaults.
    sheet.SheetProtection.password = static_cast<std::uint16_t>(cs.sheetProtection.password);
    sheet.SheetProtection.objects = cs.sheetProtection.objects;
    if (cs.pageMargins.WasRead()) ReadPageMargins(cs.pageMargins, sheet.PageMargins);
    if (cs.headerFooter.WasRead()) ReadHeaderFooter(cs.headerFooter, sheet.HeaderFooter);
    ReadWebPublishItems(cs.webPublishItems, sheet.WebPublishItems);
    if (cs.drawing.WasRead()) ReadDrawing(cs.drawing.r_id);
    if (cs.legacyDrawing.WasRead()) ReadVmlDrawing(cs.legacyDrawing.r_id);
}

}  // namespace qm
