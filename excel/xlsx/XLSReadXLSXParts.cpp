// The sheet reading beyond the grid: views, filters, formats, validations, page layout,
// protection, hyperlinks, comments with their shapes, tables, drawings, pivot tables and
// chartsheets. None of it changes a cell; it is read so that a workbook written again keeps it.
#include <cstdlib>

#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/XLSModelCopy.h"
#include "excel/xlsx/XLSReadXLSX.h"
#include "excel/xlsx/package/XLSBookOPC.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"
#include "foundation/UFileUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

using namespace qm::xlsx;
using namespace qm::XssUtils;

namespace {

constexpr int32_t kWarnSkipped = 6107;
constexpr int32_t kWarnExtension = 6108;

// Warnings given once per part.
enum : int { pwMissing = 0, pwAuthor = 1, pwDxf = 2, pwExtension = 3 };

TXLSCellAreaRec Area(std::string_view text) {
    TXLSCellAreaRec area;
    RefStrToArea(area, text);
    return area;
}

// The callers use this to find extension content the model cannot hold; a list that is absent or
// empty counts as none.
bool HasExtensions(const TCT_ExtensionList& list) { return list.ext.Count() > 0; }

// Shared by the ordinary and the custom sheet views. Callers come here only when the pane element
// was read, and HasPane records that fact, so a pane whose fields all hold defaults still differs
// from no pane.
void ReadPane(const TCT_Pane& source, TXssPane& target) {
    ToModel(source, target);
    target.HasPane = true;
}

// The integer of a VML text; -1 when it is none.
int32_t VmlInt(const TXgdDOMNode* node) {
    // FindPath gives null when the shape lacks the element, and that ends as -1 like unreadable
    // text. Callers rely on -1 meaning "not given", since 0 is a valid column, row or offset.
    if (!node) return -1;
    const std::string& text = node->Text;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    const char* start = text.c_str() + i;
    char* end = nullptr;
    const long value = std::strtol(start, &end, 10);
    // Digits followed by other text still count: " 12 px" gives 12, while "px", "" and "-3" give
    // -1. The upper bound keeps the cast to int32_t from changing the value where long is 64 bits
    // wide.
    if (end == start || value < 0 || value > 0x7FFFFFFF) return -1;
    return static_cast<int32_t>(value);
}

}  // namespace

// Each kind owns one bit of partWarned_, so kind 2 tests and sets mask 4. The first text of a kind
// is reported and later ones are dropped until ReadWorksheetParts or ReadChartsheet clears the
// mask. A new kind needs its own number below 32.
void TXLSReadXLSX::WarnPart(int kind, const std::string& text) {
    const unsigned bit = 1u << kind;
    if (partWarned_ & bit) return;
    partWarned_ |= bit;
    errors_.Warning(text, kind == pwExtension ? kWarnExtension : kWarnSkipped);
}

// Unlike WarnPart this reports on each call, because it names one particular part whose content is
// lost; a second lost part is news of its own.
void TXLSReadXLSX::LeavePartOut(const std::string& part, const std::string& reason) {
    errors_.Warning("\"" + part + "\" (" + reason + ")", XLSWarnPartLeftOut);
}

namespace {

// The member a part stream reads, for the warnings; fallback where it is no member.
std::string PartName(const TStream* stream, const std::string& fallback) {
    // The pointer form of dynamic_cast gives null both for a null stream and for a stream of
    // another class, so either case falls back to the caller's name.
    const auto* member = dynamic_cast<const TXLSOwnerStream*>(stream);
    return member ? member->Name() : fallback;
}

}  // namespace

// Turns an index from the file into a pointer to the style sheet's own entry, so the formats have
// to be in the style sheet before the sheet parts are read. A negative index means no format and
// is silent. An index past the end warns and gives null: with 3 formats, 2 is the last valid index
// and 3 warns. The rule or filter that asked is kept without a format.
TXssDXF* TXLSReadXLSX::DxfAt(int32_t index) {
    if (index < 0) return nullptr;
    TXssDXFs& dxfs = manager_.StyleSheet().DXFs;
    if (index < dxfs.Count()) return dxfs.GetItems(index);
    WarnPart(pwDxf, "differential format " + std::to_string(index) + " of " + std::to_string(dxfs.Count()));
    return nullptr;
}

// ---- hyperlinks ----

void TXLSReadXLSX::HandleHyperlink(TCT_Hyperlink& source) {
    // A link with a relationship id gets its address from the sheet's relationships; one without
    // an id points into the workbook and uses its location as the address. The location is stored
    // in both cases, since an outside target can carry a place within it too.
    TXssHyperlink* link = sheet_->Hyperlinks->Add();
    link->Area = Area(source.ref);
    if (!source.r_id.empty()) {
        // The tests run in order: a target starting with two backslashes gives 3, one containing
        // "://" or starting with "mailto:" gives 1, and the rest, such as "book.xlsx", give 2. An
        // empty target therefore also ends as 2.
        const std::string target = manager_.FileData().Package().GetSheetRelTarget(sheet_->RelId, source.r_id);
        // A web or mail address, a UNC path or a file, as the target says.
        link->HyperlinkType = target.rfind("\\\\", 0) == 0                                               ? 3
                              : target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0 ? 1
                                                                                                          : 2;
        link->SetAddress(target);
    } else {
        link->HyperlinkType = 4;
        link->SetAddress(source.location);
    }
    // Copied after both branches have settled the type, so the two fields agree when the link
    // leaves this method.
    link->AddressKind = link->HyperlinkType;
    link->Location = source.location;
    link->Display = source.display;
    link->ToolTip = source.tooltip;
}

// ---- the worksheet's children ----

void TXLSReadXLSX::ReadWorksheetParts(TCT_Worksheet& ws) {
    // The mask starts afresh for the sheet and is then shared by the readers called below. A
    // missing table therefore also silences a missing drawing on the same sheet, as both are
    // reported as pwMissing.
    partWarned_ = 0;
    TXssDataWorksheet& sheet = *sheet_;
    // The WasRead tests here and below leave the model's own defaults alone when the file lacks an
    // element; copying an unread element would overwrite them with the element's defaults.
    if (ws.sheetPr.WasRead()) {
        const TCT_SheetPr& s = ws.sheetPr;
        TXssSheetPr& t = sheet.SheetPr;
        ToModel(s, t);
        if (s.tabColor.WasRead()) ConvertColor(s.tabColor, t.tabColor);
        if (s.outlinePr.WasRead()) ToModel(s.outlinePr, t.OutlinePr);
        if (s.pageSetUpPr.WasRead()) ToModel(s.pageSetUpPr, t.PageSetUpPr);
    }
    if (ws.sheetViews.WasRead()) ReadSheetViews(ws.sheetViews);

    ToModel(ws.sheetFormatPr, sheet.SheetFormatPr);
    // The file gives the height in points and the model keeps twentieths of a point, so 15 becomes
    // 300. The line follows the general copy so that the scaled value is the one that stays.
    sheet.SheetFormatPr.defaultRowHeight = ws.sheetFormatPr.defaultRowHeight * 20;
    ToModel(ws.sheetCalcPr, sheet.SheetCalcPr);
    ToModel(ws.sheetProtection, sheet.SheetProtection);
    ItemsToModel(ws.protectedRanges.protectedRange, sheet.ProtectedRanges);

    if (ws.scenarios.scenario.Count() > 0) {
        const TCT_Scenarios& s = ws.scenarios;
        ToModel(s, sheet.Scenarios);
        for (int32_t i = 0; i < s.scenario.Count(); ++i) {
            const TCT_Scenario& sc = *s.scenario.GetItems(i);
            TXssScenario& t = *sheet.Scenarios.Add();
            ToModel(sc, t);
            for (int32_t k = 0; k < sc.inputCells.Count(); ++k) {
                const TCT_InputCells& in = *sc.inputCells.GetItems(k);
                // AddRef makes the entry from the cell reference, and the copy then fills in the
                // rest of the input cell.
                ToModel(in, *t.InputCells.AddRef(in.r));
            }
        }
    }

    if (ws.autoFilter.WasRead()) ReadAutoFilter(ws.autoFilter, *sheet.AutoFilter);
    if (ws.sortState.WasRead()) ReadSortState(ws.sortState, sheet.SortState);

    if (ws.dataConsolidate.WasRead()) {
        ToModel(ws.dataConsolidate, sheet.DataConsolidate);
        ItemsToModel(ws.dataConsolidate.dataRefs.dataRef, sheet.DataConsolidate.DataRefs);
    }
    if (ws.customSheetViews.customSheetView.Count() > 0) ReadCustomSheetViews(ws.customSheetViews);
    if (ws.phoneticPr.WasRead()) ToModel(ws.phoneticPr, sheet.PhoneticPr);

    for (int32_t i = 0; i < ws.conditionalFormatting.Count(); ++i) {
        const TCT_ConditionalFormatting& s = *ws.conditionalFormatting.GetItems(i);
        // The i-th element of the file goes to the i-th entry of the model: the list is grown only
        // as far as needed, and entries already there are filled instead of being added again.
        TXssConditionalFormattings& list = *sheet.ConditionalFormats;
        while (list.Count() <= i) list.Add();
        ReadConditionalFormatting(s, *list.GetItems(i));
    }

    if (ws.dataValidations.WasRead()) {
        // The same model object is both the holder of the element's attributes and the list of
        // rules, hence two copies into it.
        ToModel(ws.dataValidations, *sheet.DataValidations);
        ItemsToModel(ws.dataValidations.dataValidation, *sheet.DataValidations);
    }

    if (ws.printOptions.WasRead()) ToModel(ws.printOptions, sheet.PrintOptions);
    if (ws.pageMargins.WasRead()) ToModel(ws.pageMargins, sheet.PageMargins);
    if (ws.pageSetup.WasRead()) ReadPageSetup(ws.pageSetup, sheet.PageSetup);
    if (ws.headerFooter.WasRead()) ToModel(ws.headerFooter, sheet.HeaderFooter);
    if (ws.rowBreaks.WasRead()) ItemsToModel(ws.rowBreaks.brk, sheet.RowBreaks);
    if (ws.colBreaks.WasRead()) ItemsToModel(ws.colBreaks.brk, sheet.ColBreaks);

    ItemsToModel(ws.customProperties.customPr, sheet.CustomProperties);
    for (int32_t i = 0; i < ws.cellWatches.cellWatch.Count(); ++i) sheet.CellWatches.AddText(ws.cellWatches.cellWatch.GetItems(i)->r);
    ItemsToModel(ws.ignoredErrors.ignoredError, sheet.IgnoredErrors);
    for (int32_t i = 0; i < ws.smartTags.cellSmartTags.Count(); ++i) {
        const TCT_CellSmartTags& s = *ws.smartTags.cellSmartTags.GetItems(i);
        TXssCellSmartTags& cell = *sheet.SmartTags.Add();
        ToModel(s, cell);
        for (int32_t k = 0; k < s.cellSmartTag.Count(); ++k) {
            const TCT_CellSmartTag& tag = *s.cellSmartTag.GetItems(k);
            TXssCellSmartTag& t = *cell.Add();
            ToModel(tag, t);
            ItemsToModel(tag.cellSmartTagPr, t);
        }
    }
    ItemsToModel(ws.oleObjects.oleObject, sheet.OleObjects);
    ItemsToModel(ws.controls.control, sheet.Controls);
    ItemsToModel(ws.webPublishItems.webPublishItem, sheet.WebPublishItems);
    // Tables, drawing and VML drawing are separate parts found through relationship ids, so each
    // opens its own stream. The VML has to be parsed before ReadComments runs, because that method
    // looks in sheet_->Vml for the comments' shapes.
    for (int32_t i = 0; i < ws.tableParts.tablePart.Count(); ++i) ReadTable(ws.tableParts.tablePart.GetItems(i)->r_id);
    if (ws.drawing.WasRead()) ReadDrawing(ws.drawing.r_id);
    if (ws.legacyDrawing.WasRead()) ReadVmlDrawing(ws.legacyDrawing.r_id);

    // Newer content in extension lists has no place in the model: say once that it goes.
    bool extensions = HasExtensions(ws.extLst) || HasExtensions(ws.sheetViews.extLst) ||
                      HasExtensions(ws.autoFilter.extLst) || HasExtensions(ws.ignoredErrors.extLst);
    // The rules are searched only until one extension list is found, as a single warning covers
    // the sheet.
    for (int32_t i = 0; !extensions && i < ws.conditionalFormatting.Count(); ++i) {
        const TCT_ConditionalFormatting& cf = *ws.conditionalFormatting.GetItems(i);
        extensions = HasExtensions(cf.extLst);
        for (int32_t k = 0; !extensions && k < cf.cfRule.Count(); ++k) extensions = HasExtensions(cf.cfRule.GetItems(k)->extLst);
    }
    // ReadTable has run by now and uses the same kind, so a table with extensions has already
    // taken the sheet's one warning of this sort.
    if (extensions) WarnPart(pwExtension, "sheet \"" + sheet.Name + "\"");
}

// ---- views ----

void TXLSReadXLSX::ReadSheetViews(const TCT_SheetViews& views) {
    TXssSheetViews& list = sheet_->SheetViews;
    // The views of the file replace those the model holds; without the clearing they would be
    // appended after them.
    list.Clear();
    for (int32_t i = 0; i < views.sheetView.Count(); ++i) {
        const TCT_SheetView& s = *views.sheetView.GetItems(i);
        TXssSheetView& t = *list.Add();
        ToModel(s, t);
        if (s.pane.WasRead()) ReadPane(s.pane, t.Pane);
        ItemsToModel(s.selection, t.Selections);
        for (int32_t k = 0; k < s.pivotSelection.Count(); ++k) {
            const TCT_PivotSelection& ps = *s.pivotSelection.GetItems(k);
            TXssPivotSelection& p = *t.PivotSelections.Add();
            ToModel(ps, p);
            ToModel(ps.pivotArea, p.PivotArea);
            // A pivot selection nests four levels deep: selection, area, references and the items
            // of a reference. The lists below the area are walked by hand, and of an item only its
            // index v is kept.
            const auto& references = ps.pivotArea.references.reference;
            for (int32_t n = 0; n < references.Count(); ++n) {
                const TCT_PivotAreaReference& rs = *references.GetItems(n);
                TXssPivotAreaReference& r = *p.PivotArea.References.Add();
                ToModel(rs, r);
                for (int32_t x = 0; x < rs.x.Count(); ++x) r.Items.Add(rs.x.GetItems(x)->v);
            }
        }
    }
}

void TXLSReadXLSX::ReadCustomSheetViews(const TCT_CustomSheetViews& views) {
    for (int32_t i = 0; i < views.customSheetView.Count(); ++i) {
        const TCT_CustomSheetView& s = *views.customSheetView.GetItems(i);
        // These views are appended without clearing the list. Each has its own breaks, page setup
        // and filter, which is why ReadPageSetup and ReadAutoFilter take their target as a
        // parameter instead of writing to sheet_.
        TXssCustomSheetView& t = *sheet_->CustomSheetViews->Add();
        ToModel(s, t);
        if (s.pane.WasRead()) ReadPane(s.pane, *t.Pane);
        if (s.selection.WasRead()) ToModel(s.selection, *t.Selection);
        ItemsToModel(s.rowBreaks.brk, t.RowBreaks);
        ItemsToModel(s.colBreaks.brk, t.ColBreaks);
        if (s.pageMargins.WasRead()) ToModel(s.pageMargins, t.PageMargins);
        if (s.printOptions.WasRead()) ToModel(s.printOptions, t.PrintOptions);
        if (s.pageSetup.WasRead()) ReadPageSetup(s.pageSetup, t.PageSetup);
        if (s.headerFooter.WasRead()) ToModel(s.headerFooter, t.HeaderFooter);
        if (s.autoFilter.WasRead()) ReadAutoFilter(s.autoFilter, *t.AutoFilter);
    }
}

// ---- filters and sorting ----

void TXLSReadXLSX::ReadAutoFilter(const TCT_AutoFilter& source, TXssAutoFilter& target) {
    // Serves the sheet's own filter, the filter of a custom view and that of a table; the target
    // decides which one is filled.
    target.Ref = Area(source.ref);
    for (int32_t i = 0; i < source.filterColumn.Count(); ++i) {
        const TCT_FilterColumn& s = *source.filterColumn.GetItems(i);
        TXssAutoFilterColumn& t = *target.AddColumn();
        ToModel(s, t);
        // The model has one flat column object where the file has a child element per kind of
        // filter. Successive copies into t each add the fields of one child, and the Has flags
        // tell which kinds were present.
        ToModel(s.filters, t);
        for (int32_t k = 0; k < s.filters.filter.Count(); ++k) t.Values.push_back(s.filters.filter.GetItems(k)->val);
        ItemsToModel(s.filters.dateGroupItem, t.DateGroupItems);
        if (s.top10.WasRead()) {
            t.HasTop10 = true;
            ToModel(s.top10, t);
        }
        if (s.customFilters.customFilter.Count() > 0) {
            t.HasCustomFilters = true;
            ToModel(s.customFilters, t);
            // A column takes at most two conditions, so the bound keeps the index within the
            // target's slots; a third condition in the file would be dropped.
            for (int32_t k = 0; k < s.customFilters.customFilter.Count() && k < 2; ++k)
                ToModel(*s.customFilters.customFilter.GetItems(k), t.CustomFilters[k]);
        }
        if (s.dynamicFilter.WasRead()) {
            ToModel(s.dynamicFilter, t);
        } else {
            // Columns without a dynamicFilter element are marked with 255, so the field is set on
            // both paths.
            t.dynamicType = 255;
        }
        if (s.colorFilter.WasRead()) {
            // An index outside the style sheet leaves colorDxf null, and the remaining attributes
            // of the colour filter are still copied.
            t.colorDxf = DxfAt(s.colorFilter.dxfId);
            ToModel(s.colorFilter, t);
        }
        if (s.iconFilter.WasRead()) ToModel(s.iconFilter, t);
    }
    if (source.sortState.WasRead()) ReadSortState(source.sortState, target.SortState);
}

void TXLSReadXLSX::ReadSortState(const TCT_SortState& source, TXssSortState& target) {
    ToModel(source, target);
    ItemsToModel(source.sortCondition, target.SortConditions);
}

// ---- conditional formats ----

void TXLSReadXLSX::ReadConditionalFormatting(const TCT_ConditionalFormatting& source,
                                             TXssConditionalFormatting& target) {
    XgdCopy(source.sqref, target.sqref);
    for (int32_t i = 0; i < source.cfRule.Count(); ++i) {
        const TCT_CfRule& s = *source.cfRule.GetItems(i);
        TXssCfRule& t = *target.CfRules.Add();
        ToModel(s, t);
        t.dxf = DxfAt(s.dxfId);
        // Formulas go to slots by position, the first to slot 0, and those after the third are
        // passed over.
        for (int32_t k = 0; k < s.formula.GetCount() && k < 3; ++k) t.SerFormulas(k, s.formula.GetItems(k));
        if (s.colorScale.WasRead()) {
            // Thresholds and colours go to two lists in file order, so the k-th colour keeps
            // belonging to the k-th threshold. Neither list's length is checked against the other.
            ItemsToModel(s.colorScale.cfvo, t.ColorScale.Cfvos);
            for (int32_t k = 0; k < s.colorScale.color.Count(); ++k) {
                TXssColor color;
                ConvertColor(*s.colorScale.color.GetItems(k), color);
                t.ColorScale.Colors.Add(color);
            }
        }
        if (s.dataBar.WasRead()) {
            ToModel(s.dataBar, t.DataBar);
            // The bar's two ends are told apart by position alone: the first cfvo is the minimum,
            // the second the maximum. When one is absent, the model's value for that end stays.
            if (s.dataBar.cfvo.Count() > 0) ToModel(*s.dataBar.cfvo.GetItems(0), t.DataBar.Min);
            if (s.dataBar.cfvo.Count() > 1) ToModel(*s.dataBar.cfvo.GetItems(1), t.DataBar.Max);
            if (s.dataBar.color.WasRead()) ConvertColor(s.dataBar.color, t.DataBar.color);
        }
        if (s.iconSet.WasRead()) {
            ToModel(s.iconSet, t.IconSet);
            ItemsToModel(s.iconSet.cfvo, t.IconSet.Cfvos);
        }
    }
}

// ---- page setup ----

void TXLSReadXLSX::ReadPageSetup(const TCT_PageSetup& s, TXssPageSetup& t) {
    t.paperSize = s.paperSize;
    ToModel(s, t);
    // The printer settings are a separate part; without an id for one, the attributes copied above
    // are the whole page setup.
    if (s.r_id.empty()) return;
    // An id that names no printer-settings part keeps no bytes.
    std::string name = s.r_id;
    // The name for the warning begins as the relationship id and becomes the member's name once
    // the stream is open. A failure to open thus reports the id, a failure while keeping the bytes
    // reports the member. Either way the page setup stays and the reading goes on.
    try {
        if (std::unique_ptr<TStream> bytes = manager_.FileData().Package().OpenPrinterSettings(s.r_id)) {
            name = PartName(bytes.get(), name);
            t.SetPrinterSettings(std::move(bytes));
        }
    } catch (const Exception& e) {
        LeavePartOut(name, e.what());
    }
}

// ---- tables ----

void TXLSReadXLSX::ReadTable(const std::string& relId) {
    TOPC_XLSX& package = manager_.FileData().Package();
    std::unique_ptr<TStream> stream;
    try {
        stream = package.OpenTable(relId);
    } catch (const Exception& e) {
        // A table that cannot be opened is skipped before anything is added to the model, so no
        // half-made table is left behind.
        WarnPart(pwMissing, std::string(e.what()) + " (" + relId + ")");
        return;
    }
    // Closes the table part on each way out, including an exception from the parse. It is declared
    // after the open has succeeded, so a failed open is not followed by a close.
    struct TClose {
        TOPC_XLSX& p;
        ~TClose() { p.CloseTable(); }
    } close{package};
    TXGDDocXLSX doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    doc.LoadFromStream(*stream);
    // The parse has put the table into doc, so the stream can go before the guard closes the part
    // it came from.
    stream.reset();
    const TCT_Table& s = doc.GetTable();
    TXssTable& t = *sheet_->Tables->Add();
    t.id = s.id;
    t.DisplayName = s.displayName;
    ToModel(s, t);
    if (s.autoFilter.WasRead()) ReadAutoFilter(s.autoFilter, *t.AutoFilter);
    if (s.sortState.WasRead()) ReadSortState(s.sortState, t.SortState);
    for (int32_t i = 0; i < s.tableColumns.tableColumn.Count(); ++i) {
        const TCT_TableColumn& c = *s.tableColumns.tableColumn.GetItems(i);
        TXssTableColumn& col = *t.Columns.Add();
        ToModel(c, col);
        if (c.calculatedColumnFormula.WasRead())
            col.calculatedColumnFormula = {true, c.calculatedColumnFormula.array, c.calculatedColumnFormula.Text};
        // The leading true marks the formula as present, followed by its array flag and its text.
        if (c.totalsRowFormula.WasRead()) col.totalsRowFormula = {true, c.totalsRowFormula.array, c.totalsRowFormula.Text};
        if (c.xmlColumnPr.WasRead()) {
            col.xmlColumnPr.Present = true;
            ToModel(c.xmlColumnPr, col.xmlColumnPr);
        }
    }
    if (s.tableStyleInfo.WasRead()) {
        t.TableStyleInfo.Present = true;
        ToModel(s.tableStyleInfo, t.TableStyleInfo);
    }
    if (HasExtensions(s.extLst)) WarnPart(pwExtension, "table \"" + t.Name + "\"");
    // The query table is asked for without an id, so this has to happen while the table is still
    // the package's current one, before the guard closes it. Null means the table has no query.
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
    // The images are registered first, so that the graphic manager already holds them when the
    // drawing is loaded with it on the next line.
    ReadDrawingImages();
    sheet_->Drawing->LoadFromStream(*stream, graphics);
}

// Needs the drawing to be open in the package, since the image ids are those of the current
// drawing. Each image is added under the drawing's id together with its own id, because
// relationship ids are unique only within one part: two drawings can both have an "rId1".
void TXLSReadXLSX::ReadDrawingImages() {
    TOPC_XLSX& package = manager_.FileData().Package();
    std::vector<std::string> ids;
    if (!package.GetDrawingImageIds(ids)) return;
    const std::string drawingId = package.CurrentDrawing() ? package.CurrentDrawing()->GetId() : std::string();
    for (const std::string& id : ids) {
        std::string target;
        std::unique_ptr<TStream> image;
        try {
            image = package.OpenImage(id, target);
        } catch (const Exception& e) {
            // An image that cannot be opened gives the shared once-per-sheet warning, whereas one
            // that opens but cannot be added is named each time below. Both leave the other images
            // and the drawing itself to be read.
            WarnPart(pwMissing, std::string(e.what()) + " (" + id + ")");
            continue;
        }
        const std::string type = UFileUtil::ExtWithoutDot(UFileUtil::ExtractFileExt(target));
        try {
            manager_.Graphics().Add(*image, type, target, drawingId, id);
        } catch (const Exception& e) {
            LeavePartOut(PartName(image.get(), target), e.what());
        }
    }
}

// Keeps the whole VML tree in the sheet. ReadComments later takes the shapes that belong to
// comments out of it, and what remains stays as the sheet's drawing.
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
        // An empty table stays in the list without a cache; the test also guards the access to the
        // first root item below.
        if (table.Table.IsEmpty()) continue;
        // A missing cacheId becomes -1. The workbook's pivot caches must be loaded before this
        // runs, otherwise the lookup finds nothing and the table is left without a definition.
        const int32_t cacheId = table.Table.Root().GetItems(0)->Attributes.GetIntValue("cacheId", -1);
        if (TXLSPivotCacheDefinition* def = manager_.Workbook().PivotCaches.FindByCacheId(cacheId)) {
            table.CacheDefinition = def;
            // The definition counts the tables that use it, so the count goes up together with the
            // pointer being set.
            def->AddReference();
        }
    }
}

// ---- comments ----

void TXLSReadXLSX::HandleComment(TCT_Comment& source) {
    // Runs as the callback of the parse started in ReadComments, once per comment. The author is
    // kept only as an index here; ReadComments turns it into a name after the parse.
    TXssComment& comment = *sheet_->Comments->Add();
    const TCT_Rst& text = source.text;
    // A plain text before the runs, then the runs.
    comment.Text = text.Text;
    for (int32_t i = 0; i < text.r.Count(); ++i) {
        const TCT_RElt& run = *text.r.GetItems(i);
        if (run.rPr.WasRead()) {
            TXssFontRun fr;
            // The position counts UTF-16 units of the text before the run, so it must be taken
            // before the run's text is appended. After "Ann:" the next run starts at 4; an "é"
            // before it counts 1 although it takes two bytes in UTF-8, and a character beyond the
            // basic plane counts 2.
            fr.Position = static_cast<int32_t>(XLSUtils::Utf16Length(comment.Text));
            fr.Font = ConvertRunFont(run.rPr);
            comment.FontRuns.push_back(fr);
        }
        comment.Text += run.Text;
    }
    int32_t col = 0, row = 0;
    RefStrToColRow(source.ref, col, row);
    comment.SetCol(col);
    comment.SetRow(row);
    comment.guid = source.guid;
    comment.SetAuthorIndex(source.authorId);
}

// Works in two passes: the comments part fills the list through HandleComment, then the shapes of
// the VML drawing are handed to the comments by cell. A null stream skips the first pass. Opening
// and parsing are not caught here, so their exceptions reach the caller.
void TXLSReadXLSX::ReadComments(const std::string& relId) {
    TXssComments& comments = *sheet_->Comments;
    std::unique_ptr<TStream> stream = manager_.FileData().Package().OpenSheetComments(relId);
    if (stream) {
        TXGDDocXLSX doc;
        doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
        // Set before the load, as the comments are delivered while the part is being parsed.
        doc.GetComments().commentList.OnReadComment = [this](TCT_Comment& c) { HandleComment(c); };
        doc.LoadFromStream(*stream);
        stream.reset();
        const TStringXgdList& authors = doc.GetComments().authors.author;
        for (int32_t i = 0; i < authors.GetCount(); ++i) comments.Authors.push_back(authors.GetItems(i));
        for (int32_t i = 0; i < comments.Count(); ++i) {
            TXssComment& c = *comments.GetItems(i);
            const int32_t index = c.GetAuthorIndex();
            // Valid indexes run from 0 to one below the number of authors: with two authors, 1 is
            // the last good one, and 2 leads to the warning and to -1.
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
    // Without a parsed drawing or without comments there is nothing to join, and the check for an
    // empty tree must precede the access to its first root item.
    if (vml.IsEmpty() || comments.Count() == 0) return;
    TXgdDOMNode& document = *vml.Root().GetItems(0);
    int32_t i = 0;
    // The index moves on only past nodes that stay. Extracting a shape brings the next node to the
    // same index, so advancing then would skip it.
    while (i < document.GetCount()) {
        TXgdDOMNode& node = *document.GetItems(i);
        if (node.Name != "v:shape") {
            ++i;
            continue;
        }
        // A shape that names no cell, such as a form control without these elements, gives -1 and
        // stays in the drawing.
        const int32_t col = VmlInt(node.FindPath("x:ClientData/x:Column", false));
        const int32_t row = VmlInt(node.FindPath("x:ClientData/x:Row", false));
        TXssComment* comment = col >= 0 && row >= 0 ? comments.Find(col, row) : nullptr;
        // A comment takes the first shape of its cell; a second one stays in the drawing.
        if (!comment || comment->Shape) {
            ++i;
            continue;
        }
        const std::string fill = node.Attributes.GetValue("fillcolor");
        // The comment's own colour is kept when the shape has no fillcolor; 0xFFFFE1 is handed in
        // as the fallback for a value that is not a number.
        if (!fill.empty()) comment->FillColor = static_cast<std::uint32_t>(xgdPUtils::XmlStrToIntDef(fill, 0xFFFFE1));
        const TXgdDOMNode* anchor = node.FindPath("x:ClientData/x:Anchor", false);
        std::string rest = anchor ? anchor->Text : std::string();
        int32_t* targets[8] = {&comment->LeftColumn,  &comment->LeftOffset,  &comment->TopRow,    &comment->TopOffset,
                               &comment->RightColumn, &comment->RightOffset, &comment->BottomRow, &comment->BottomOffset};
        // The anchor is a comma-separated list in the order of the targets. "1, 15, 0, 2, 3, 10,
        // 4, 5" gives left column 1 with offset 15, top row 0 with offset 2, right column 3 with
        // offset 10 and bottom row 4 with offset 5. The temporary node lets VmlInt read each
        // piece, and pieces that are missing become -1.
        for (int32_t* target : targets) {
            TXgdDOMNode part;
            part.Text = rest.empty() ? std::string() : XLSUtils::SplitAtChar(U',', rest);
            *target = VmlInt(&part);
        }
        // Comes after the loop, when the eight fields hold either the anchor's numbers or -1.
        comment->DefaultAnchor();
        // The node leaves the drawing and belongs to the comment from here on, so its link to the
        // old parent is cut. A set Shape also makes the test above pass over later shapes of the
        // same cell.
        comment->Shape = document.Extract(i);
        comment->Shape->Parent = nullptr;
    }
}

// ---- chartsheets ----

void TXLSReadXLSX::ReadChartsheet(const std::string& relId) {
    // Chartsheets do not pass through ReadWorksheetParts, so the warning mask is cleared here as
    // well.
    partWarned_ = 0;
    TOPC_XLSX& package = manager_.FileData().Package();
    // Not caught, unlike the parts below a sheet: when the chartsheet itself cannot be opened, the
    // caller gets the exception.
    std::unique_ptr<TStream> stream = package.OpenChartsheet(relId);
    struct TClose {
        TOPC_XLSX& p;
        ~TClose() { p.CloseSheet(); }
    } close{package};
    TXGDDocXLSX doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    doc.LoadFromStream(*stream);
    // Only the stream is released here. The chartsheet stays open in the package until the guard
    // runs, as the drawings read at the end are found by ids that belong to it.
    stream.reset();
    const TCT_Chartsheet& cs = doc.GetChartsheet();
    TXssDataWorksheet& sheet = *sheet_;
    if (cs.sheetPr.WasRead()) {
        ToModel(cs.sheetPr, sheet.SheetPr);
        if (cs.sheetPr.tabColor.WasRead()) ConvertColor(cs.sheetPr.tabColor, sheet.SheetPr.tabColor);
    }
    if (cs.sheetViews.WasRead()) {
        // As with worksheets, the file's views replace those in the model.
        sheet.SheetViews.Clear();
        ItemsToModel(cs.sheetViews.sheetView, sheet.SheetViews);
    }
    ToModel(cs.sheetProtection, sheet.SheetProtection);
    if (cs.pageMargins.WasRead()) ToModel(cs.pageMargins, sheet.PageMargins);
    if (cs.headerFooter.WasRead()) ToModel(cs.headerFooter, sheet.HeaderFooter);
    ItemsToModel(cs.webPublishItems.webPublishItem, sheet.WebPublishItems);
    // From here on the drawing takes the same path as a worksheet's, images included.
    if (cs.drawing.WasRead()) ReadDrawing(cs.drawing.r_id);
    if (cs.legacyDrawing.WasRead()) ReadVmlDrawing(cs.legacyDrawing.r_id);
}

}  // namespace qm
