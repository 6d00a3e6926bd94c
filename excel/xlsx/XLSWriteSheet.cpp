// Worksheet and chartsheet parts with the parts that hang under a sheet: the sheet model is
// copied into the worksheet element, whose rows, cells, columns, merged areas and hyperlinks
// are streamed while it writes itself straight into the package member.
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/XLSModelCopy.h"
#include "excel/xlsx/XLSWriteSheetData.h"
#include "excel/xlsx/XLSWriteXLSX.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm {

using namespace qm::xlsx;
using XssUtils::AreaToRefStr;

namespace {

// A paper size of 0 in the model is the workbook's default, else 1 (Letter).
void CopyPageSetup(const TXssPageSetup& p, int32_t defaultPaper, TCT_PageSetup& e) {
    // The general copy comes first, so that the paper size chosen below is the one that stays in
    // the element.
    ToElement(p, e);
    // With a model value of 0 and a workbook default of 9 the result is 9; with both at 0 it is 1;
    // a model value of 5 stays 5 whatever the default.
    e.paperSize = p.paperSize != 0 ? p.paperSize : (defaultPaper != 0 ? defaultPaper : 1);
}

// Copies the breaks in order and counts the manual ones on the way, so three breaks of which two
// have man set give a manualBreakCount of 2. Callers pass non-empty lists only, which keeps an
// empty break element out of the sheet.
void CopyBreaks(const TXssPageBreaks& breaks, TCT_PageBreak& e) {
    int32_t manual = 0;
    for (int32_t i = 0; i < breaks.Count(); ++i) {
        const TXssBreak& b = *breaks.GetItems(i);
        ToElement(b, *e.brk.Add());
        if (b.man) ++manual;
    }
    e.manualBreakCount = manual;
}

// Shared by the sheet, its tables and its filters. Callers test first that the Ref area is
// assigned, because an unassigned area is how the model says there is no sort.
void CopySortState(const TXssSortState& s, TCT_SortState& e) {
    ToElement(s, e);
    for (const auto& condition : s.SortConditions) ToElement(*condition, *e.sortCondition.Add());
}

// Shared by sheets, tables and custom views, which call it only with an assigned Ref. One model
// column holds the settings of every filter kind, so the same object is passed to ToElement
// several times and the type of the target element decides which part of it is copied.
void CopyAutoFilter(const TXssAutoFilter& f, TCT_AutoFilter& e) {
    e.ref = AreaToRefStr(f.Ref);
    for (const auto& column : f.Columns) {
        TCT_FilterColumn& c = *e.filterColumn.Add();
        ToElement(*column, c);
        ToElement(*column, c.filters);
        for (const std::string& value : column->Values) c.filters.filter.Add()->val = value;
        for (const auto& item : column->DateGroupItems) ToElement(*item, *c.filters.dateGroupItem.Add());
        if (column->HasTop10) ToElement(*column, c.top10);
        // The value in slot 0 tells whether the column has custom filters. The inner test then
        // drops an empty later slot, so a single condition gives a single customFilter element.
        if (!column->CustomFilters[0].val.empty()) {
            ToElement(*column, c.customFilters);
            for (const TXssCustomFilter& custom : column->CustomFilters) {
                if (!custom.val.empty()) ToElement(custom, *c.customFilters.customFilter.Add());
            }
        }
        // 255 marks a column without a dynamic filter, so that 0 remains usable as a type.
        if (column->dynamicType != 255) ToElement(*column, c.dynamicFilter);
        if (column->colorDxf) {
            // The file refers to the format by its number, taken from the style object at this
            // moment. Style indexes must therefore be final before sheets are written.
            c.colorFilter.dxfId = column->colorDxf->Index;
            ToElement(*column, c.colorFilter);
        }
        // Icon 0 is a valid choice; only a negative id means that there is no icon filter.
        if (column->iconId >= 0) ToElement(*column, c.iconFilter);
    }
    if (XssUtils::AreaIsAssigned(f.SortState.Ref)) CopySortState(f.SortState, e.sortState);
}

// The table part's root from the model's table.
void CopyTable(const TXssTable& t, TCT_Table& e) {
    ToElement(t, e);
    // The format requires a displayName, so a table without one falls back to its Name.
    e.displayName = t.DisplayName.empty() ? t.Name : t.DisplayName;
    // The AutoFilter object is read without a null test, so a table must own one even when it
    // filters nothing; an unassigned Ref then keeps the element out.
    if (XssUtils::AreaIsAssigned(t.AutoFilter->Ref)) CopyAutoFilter(*t.AutoFilter, e.autoFilter);
    if (XssUtils::AreaIsAssigned(t.SortState.Ref)) CopySortState(t.SortState, e.sortState);
    // The count is set by hand and must equal the number of tableColumn elements added by the
    // loop, which takes one from each model column.
    e.tableColumns.count = t.Columns.Count();
    for (const auto& column : t.Columns) {
        TCT_TableColumn& c = *e.tableColumns.tableColumn.Add();
        ToElement(*column, c);
        // Pairs each model formula with its target so that one loop serves both. Present decides
        // whether a formula is copied, not its text, so a present formula with empty text still
        // goes through.
        const std::pair<const TXssTableFormula*, TCT_TableFormula*> formulas[] = {
            {&column->calculatedColumnFormula, &c.calculatedColumnFormula}, {&column->totalsRowFormula, &c.totalsRowFormula}};
        for (const auto& [formula, element] : formulas) {
            if (!formula->Present) continue;
            element->array = formula->array;
            element->Text = formula->Text;
        }
        if (column->xmlColumnPr.Present) ToElement(column->xmlColumnPr, c.xmlColumnPr);
    }
    if (t.TableStyleInfo.Present) ToElement(t.TableStyleInfo, e.tableStyleInfo);
}

// Builds one conditionalFormatting element: the cell ranges, then a cfRule for each model rule.
// The attributes common to all rule types are copied first, and the switch adds the child element
// that only some types have.
void CopyConditionalFormatting(const TXssConditionalFormatting& cf, TCT_ConditionalFormatting& e) {
    XgdCopy(cf.sqref, e.sqref);
    for (int32_t i = 0; i < cf.CfRules.Count(); ++i) {
        const TXssCfRule& r = *cf.CfRules.GetItems(i);
        TCT_CfRule& rule = *e.cfRule.Add();
        ToElement(r, rule);
        // A rule without a format of its own leaves dxfId untouched, since writing 0 would point
        // at the first format in the style sheet.
        if (r.dxf) rule.dxfId = r.dxf->Index;
        // The model has three fixed formula slots. Empty ones are skipped and the rest keep their
        // order, so a rule with slots 0 and 1 filled gets two formula elements.
        for (int32_t k = 0; k < 3; ++k) {
            if (!r.GetFormulas(k).empty()) rule.formula.Add(r.GetFormulas(k));
        }
        // The other rule types need no child beyond their formulas, so they fall to the default.
        switch (r.type) {
            case stctColorScale:
                // Value objects and colours are parallel lists in the file: the first cfvo belongs
                // to the first color, and so on. Both keep the model's order for that reason.
                ItemsToElements(r.ColorScale.Cfvos, rule.colorScale.cfvo);
                for (int32_t k = 0; k < r.ColorScale.Colors.Count(); ++k)
                    TXLSWriteXLSX::CopyColor(r.ColorScale.Colors.GetItems(k), *rule.colorScale.color.Add());
                break;
            case stctDataBar:
                ToElement(r.DataBar, rule.dataBar);
                TXLSWriteXLSX::CopyColor(r.DataBar.color, rule.dataBar.color);
                // A data bar needs both value objects, min and max types included.
                ToElement(r.DataBar.Min, *rule.dataBar.cfvo.Add());
                ToElement(r.DataBar.Max, *rule.dataBar.cfvo.Add());
                break;
            case stctIconSet:
                ToElement(r.IconSet, rule.iconSet);
                ItemsToElements(r.IconSet.Cfvos, rule.iconSet.cfvo);
                break;
            default: break;
        }
    }
}

// Fills one view with its pane, selections and pivot selections. The pane is copied only when
// HasPane is set, because the model holds a Pane object in every view, split or not.
void CopySheetView(const TXssSheetView& v, TCT_SheetView& e) {
    ToElement(v, e);
    if (v.Pane.HasPane) ToElement(v.Pane, e.pane);
    ItemsToElements(v.Selections, e.selection);
    for (int32_t i = 0; i < v.PivotSelections.Count(); ++i) {
        const TXssPivotSelection& p = *v.PivotSelections.GetItems(i);
        TCT_PivotSelection& s = *e.pivotSelection.Add();
        ToElement(p, s);
        ToElement(p.PivotArea, s.pivotArea);
        // Pivot selections nest further than the rest: an area has references, and each reference
        // lists item numbers. The count is set by hand from the same list that fills the x
        // elements, so the two agree.
        for (int32_t k = 0; k < p.PivotArea.References.Count(); ++k) {
            const TXssPivotAreaReference& r = *p.PivotArea.References.GetItems(k);
            TCT_PivotAreaReference& ref = *s.pivotArea.references.reference.Add();
            ToElement(r, ref);
            ref.count = r.Items.Count();
            for (int32_t x = 0; x < r.Items.Count(); ++x) ref.x.Add()->v = r.Items[x];
        }
    }
}

// Starting content for a sheet that has comments but no VML of its own. WriteVmlDrawing looks for
// a top node named xml and appends the comment shapes to it, so the root must keep that name. The
// shapetype with id _x0000_t202 is the text box type that comment shapes refer to.
constexpr std::string_view kVmlSkeleton =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\t<o:shapelayout v:ext=\"edit\">\t<o:idmap v:ext=\"edit\" "
    "data=\"1\"/>\t</o:shapelayout>\t<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
    "path=\"m,l,21600r21600,l21600,xe\">\t<v:stroke joinstyle=\"miter\"/>\t<v:path gradientshapeok=\"t\" "
    "o:connecttype=\"rect\"/>\t</v:shapetype>\t</xml>";

}  // namespace

// ---- related parts ----

std::string TXLSWriteXLSX::WriteDrawing(TOPCItem& sheetPart) {
    // Returns the relationship id that the caller stores in the sheet element. The part is created
    // before the drawing is saved, because the drawing receives both the package and its own part
    // while it saves.
    TOPC_XLSX& package = Manager.FileData().Package();
    TOPCItem* part = package.AddDrawing(sheetPart, CurrentSheet->Index + 1);
    TXssDrawing& drawing = *CurrentSheet->Drawing;
    // The namespace list belongs to the model's drawing and outlives the save. Without the
    // clearing, a second save would add the same two declarations again.
    drawing.RootNamespaces.Clear();
    drawing.RootNamespaces.AddNameValue("xmlns:xdr",
                                        "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
    drawing.RootNamespaces.AddNameValue("xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main");
    // The drawing goes to memory first. It has the package in hand while it saves, and its own
    // member is written only once the content is complete.
    TMemoryStream stream;
    drawing.SaveToStream(stream, package, *part);
    // Saving leaves the position at the end of the data, so the stream is rewound before it is
    // handed on.
    stream.SetPosition(0);
    package.WriteItem(*part, stream);
    package.CloseItem(*part);
    return part->GetId();
}

std::string TXLSWriteXLSX::WriteVmlDrawing(TOPCItem& sheetPart) {
    TOPC_XLSX& package = Manager.FileData().Package();
    TOPCItem* part = package.AddVmlDrawing(sheetPart, CurrentSheet->Index + 1);
    TXgdSimpleDOM& vml = CurrentSheet->Vml;
    // The skeleton is loaded into the sheet's own Vml and stays there, so the sheet counts as
    // having VML after this call.
    if (vml.IsEmpty()) vml.LoadFromString(kVmlSkeleton);
    TXgdSimpleDOM out;
    TXgdDOMNode* top = vml.Root().GetCount() > 0 ? vml.Root().GetItems(0) : nullptr;
    if (top && top->Name == "xml") {
        // Shapes are appended to a copy. Adding them to the model's tree would make it grow by one
        // set of shapes with each save.
        std::unique_ptr<TXgdDOMNode> copy = top->Clone();
        // The plain pointer is taken before the node is moved into the output tree; the move hands
        // over ownership but leaves the node where it is, so target can still take shapes.
        TXgdDOMNode* target = copy.get();
        out.Root().AddNode(std::move(copy));
        // A shape read with its comment keeps what it had; the others are made.
        const TXssComments& comments = *CurrentSheet->Comments;
        for (int32_t i = 0; i < comments.Count(); ++i) {
            TXssComment& comment = *comments.GetItems(i);
            // Must come before the clone, which takes the shape as it stands at that moment.
            comment.UpdateShape();
            target->AddNode(comment.Shape->Clone());
        }
    }
    TStream* stream = package.CreateItemStream(*part);
    out.SaveToStream(*stream);
    package.CloseItemStream(*part, stream);
    package.CloseItem(*part);
    return part->GetId();
}

// The caller has already tested that the settings exist and are not empty.
std::string TXLSWriteXLSX::WritePrinterSettings(TOPCItem& sheetPart) {
    TMemoryStream& bytes = *CurrentSheet->PageSetup.PrinterSettings;
    // The stream lives in the model and may stand anywhere after earlier use, so it is rewound
    // before the package reads it.
    bytes.SetPosition(0);
    return Manager.FileData().Package().AddPrinterSettings(sheetPart, bytes);
}

void TXLSWriteXLSX::WritePivotTables(TOPCItem& sheetPart) {
    TOPC_XLSX& package = Manager.FileData().Package();
    TXLSPivotCacheDefinitions& caches = Manager.Workbook().PivotCaches;
    for (int32_t i = 0; i < CurrentSheet->PivotTables.Count(); ++i) {
        TXLSPivotTable& table = *CurrentSheet->PivotTables.GetItems(i);
        // Ends as the one-based place of the table's cache in the workbook, or 0 when the cache is
        // not in the list. For the second of three caches c is 1, k becomes 2, and the
        // relationship points to pivotCacheDefinition2.xml.
        int32_t k = 0;
        for (int32_t c = 0; c < caches.Count(); ++c) {
            if (caches.GetItems(c) == table.CacheDefinition) k = c + 1;
        }
        // The number is written into the model's own tree just before it is saved, replacing any
        // cacheId the table was read with, since caches may have moved in the list.
        if (table.Table.Root().GetCount() > 0) table.Table.Root().GetItems(0)->Attributes.SetIntValue("cacheId", k);
        (void)sheetPart;
        TOPCItem* part = package.AddPivotTable();
        TStream* stream = package.CreateItemStream(*part);
        table.Table.SaveToStream(*stream);
        package.CloseItemStream(*part, stream);
        // A table whose cache was not found is still written, but without a relationship to a
        // cache.
        if (k > 0) {
            package.AddItem(*part, TOPC_XLSX::R_pivotCacheDefinition,
                            "../pivotCache/pivotCacheDefinition" + std::to_string(k) + ".xml");
        }
        package.CloseItem(*part);
    }
}

// ---- merged cells and hyperlinks ----

void TXLSWriteXLSX::NextMergedCell(TCT_MergeCell* item, bool& more) {
    // Called back while the worksheet is being written. A call with a null item only asks whether
    // there is anything to write, so that an empty list gives no element; a call with an item
    // fills it and moves on.
    const TXssMergedCells* merged = CurrentSheet ? CurrentSheet->MergedCells.get() : nullptr;
    if (!item) {
        more = merged && merged->Count() > 0;
        return;
    }
    // At the end of the list more is left as it came in, so the walk stops only if the caller
    // passes it in as false.
    if (!merged || MergedCellIndex >= merged->Count()) return;
    const TXssMergedCell& m = *merged->GetItems(MergedCellIndex++);
    item->ref = AreaToRefStr(m.Area);
    more = true;
}

// Follows the same two-step protocol as NextMergedCell, with HyperlinkIndex as its place in the
// list.
void TXLSWriteXLSX::NextHyperlink(TCT_Hyperlink* item, bool& more) {
    const TXssHyperlinks* links = CurrentSheet ? CurrentSheet->Hyperlinks.get() : nullptr;
    if (!item) {
        more = links && links->Count() > 0;
        return;
    }
    if (!links || HyperlinkIndex >= links->Count()) return;
    const TXssHyperlink& h = *links->GetItems(HyperlinkIndex++);
    // The element is reused from link to link. Without the clearing, the r_id of an earlier link
    // would remain on a later one that has only a location.
    item->Clear();
    item->ref = AreaToRefStr(h.Area);
    item->tooltip = h.ToolTip;
    item->display = h.Display;
    // A 4 in either field selects the form without a relationship: the address itself goes into
    // location. In the other form the address becomes a relationship target and location holds the
    // place within it.
    if (h.HyperlinkType == 4 || h.AddressKind == 4) {
        item->location = h.Address;
    } else {
        item->location = h.Location;
        TOPC_XLSX& package = Manager.FileData().Package();
        // Links are reached while the sheet is being streamed, so the relationship is added to a
        // sheet part that is still open. WriteWorksheet closes that part only after the stream is
        // finished.
        TOPCItem* target = package.AddHyperlink(*CurrentSheetPart, h.Address);
        item->r_id = target->GetId();
        // Nothing is written for a link's target, so the item is marked closed here instead of
        // through CloseItem.
        target->SetClosed();
    }
    more = true;
}

// ---- worksheet ----

void TXLSWriteXLSX::WriteWorksheet(TXssDataWorksheet& sheet) {
    // Set before anything else, because the part writers and the merged cell and hyperlink
    // callbacks find their sheet through CurrentSheet and not through a parameter.
    CurrentSheet = &sheet;
    // Both positions belong to the writer and not to the sheet; left over from the sheet before,
    // they would skip entries of this one.
    MergedCellIndex = 0;
    HyperlinkIndex = 0;
    TXssFileData& data = Manager.FileData();
    TOPC_XLSX& package = data.Package();
    const int32_t i = sheet.Index;
    // Model indexes start at 0 and part numbers at 1, so the sheet with index 0 becomes number 1.
    CurrentSheetPart = package.AddWorksheet(i + 1);
    TOPCItem& part = *CurrentSheetPart;
    data.WriteSheetParts(i, part);

    TCT_Worksheet& ws = Document->GetWorksheet();
    // The Document has one worksheet element that serves each sheet in turn, so it is emptied
    // before use.
    ws.Clear();
    // From here to the pivot tables the related parts are written, before the sheet's own member
    // is opened. The worksheet element needs their relationship ids by the time it is streamed.
    if (sheet.Drawing && sheet.Drawing->HasContent()) ws.drawing.r_id = WriteDrawing(part);
    const bool hasComments = sheet.Comments && sheet.Comments->Count() > 0;
    // Comments need a VML part as well as their own, since their boxes are drawn there, so either
    // condition is enough.
    if (!sheet.Vml.IsEmpty() || hasComments) ws.legacyDrawing.r_id = WriteVmlDrawing(part);
    if (sheet.PageSetup.PrinterSettings && sheet.PageSetup.PrinterSettings->GetSize() > 0)
        ws.pageSetup.r_id = WritePrinterSettings(part);
    TCT_Comments& commentsRoot = Document->GetComments();
    if (hasComments) {
        // A separate, short-lived object writes the comments part. The one that feeds the cells is
        // made later, when the sheet element is ready.
        TXLSWriteSheetData comments(*this, sheet, ws.sheetData, commentsRoot);
        comments.WriteComments(part);
    }
    if (sheet.Tables) {
        for (int32_t t = 0; t < sheet.Tables->Count(); ++t) {
            const TXssTable& table = *sheet.Tables->GetItems(t);
            TOPCItem* tablePart = package.AddTable(part);
            TCT_Table& root = Document->GetTable();
            root.Clear();
            SetRootNamespaces(false);
            // Table ids must be unique in the whole workbook, so the counter runs on from sheet to
            // sheet and is not reset here.
            root.id = ++tableCount_;
            CopyTable(table, root);
            TMemoryStream stream;
            Document->SaveToStream<TCT_Table>(stream);
            stream.SetPosition(0);
            package.WriteItem(*tablePart, stream);
            package.CloseItem(*tablePart);
            if (!const_cast<TXssTable&>(table).QueryTable.IsEmpty()) {
                TOPCItem* query = package.AddQueryTable(*tablePart);
                TStream* queryStream = package.CreateItemStream(*query);
                const_cast<TXssTable&>(table).QueryTable.SaveToStream(*queryStream);
                package.CloseItemStream(*query, queryStream);
                package.CloseItem(*query);
            }
            // Empties the shared table element again, so the copied columns and filters are not
            // kept after their part is written.
            root.Clear();
            ws.tableParts.tablePart.Add()->r_id = tablePart->GetId();
        }
    }
    WritePivotTables(part);

    // The comments and table parts asked for the other set of root namespaces, so the choice has
    // to be made again after them and before the sheet is saved.
    SetRootNamespaces(true);
    ws.dimension.ref = AreaToRefStr(sheet.GetDimension());
    CopySheetParts(*Document);

    TStream* stream = package.CreateItemStream(part);
    TXLSWriteSheetData writer(*this, sheet, ws.sheetData, commentsRoot);
    // Captures the local writer by reference, so this callback must be gone before the writer is;
    // TRestore sees to that.
    Document->OnWriteCol = [&writer](TCT_Col& c, bool& more) { writer.NextColumn(c, more); };
    // One empty cols entry makes the element appear; its columns come one by one from OnWriteCol.
    // A sheet without columns gets no entry and so no empty cols element.
    if (sheet.Columns.Count() > 0) ws.cols.Add();
    // Installs the row and cell callbacks and sets KeepLiteralEscapes, so it must run before the
    // save below.
    writer.Prepare();
    // Undoes the document settings on every way out, exceptions included, such as those
    // NextStoredCell throws on a bad cell type. It is declared after writer and is therefore
    // destroyed before it, so the column callback never outlives its target.
    struct TRestore {
        TXGDDocXLSX& doc;
        ~TRestore() {
            doc.Writer.KeepLiteralEscapes = false;
            doc.OnWriteCol = nullptr;
        }
    } restore{*Document};
    // This call drives everything: as it reaches each streamed element it calls back for the next
    // column, row, cell, merged area or hyperlink.
    Document->SaveToStream<TCT_Worksheet>(*stream);
    package.CloseItemStream(part, stream);
    package.CloseItem(part);
    ws.Clear();
    // The row and cell callbacks hold the address of writer, which ends with this method, so they
    // are dropped here.
    ws.sheetData.OnWriteRow = nullptr;
    ws.sheetData.row.OnWriteCell = nullptr;
}

// Fills the worksheet element with what is held as a whole, leaving out the streamed lists. It
// must run after the element is cleared and before it is saved. Optional groups are tested first
// so that an unused one adds nothing to the file.
void TXLSWriteXLSX::CopySheetParts(TXGDDocXLSX& doc) {
    TXssDataWorksheet& sheet = *CurrentSheet;
    TCT_Worksheet& ws = doc.GetWorksheet();

    const TXssSheetPr& sp = sheet.SheetPr;
    TCT_SheetPr& pr = ws.sheetPr;
    ToElement(sp, pr);
    if (sp.tabColor.ColorType != xcctUnassigned) CopyColor(sp.tabColor, pr.tabColor);
    ToElement(sp.OutlinePr, pr.outlinePr);
    ToElement(sp.PageSetUpPr, pr.pageSetUpPr);

    for (int32_t i = 0; i < sheet.SheetViews.Count(); ++i)
        CopySheetView(*sheet.SheetViews.GetItems(i), *ws.sheetViews.sheetView.Add());

    ToElement(sheet.SheetFormatPr, ws.sheetFormatPr);
    // The model keeps the height in twentieths of a point and the file in points: 300 becomes 15.
    // It is set after the general copy so that the converted value is the one that stays.
    ws.sheetFormatPr.defaultRowHeight = sheet.SheetFormatPr.defaultRowHeight / 20;
    ToElement(sheet.SheetCalcPr, ws.sheetCalcPr);
    ToElement(sheet.SheetProtection, ws.sheetProtection);
    ItemsToElements(sheet.ProtectedRanges, ws.protectedRanges.protectedRange);

    if (sheet.Scenarios.Count() > 0) {
        ToElement(sheet.Scenarios, ws.scenarios);
        for (int32_t i = 0; i < sheet.Scenarios.Count(); ++i) {
            const TXssScenario& s = *sheet.Scenarios.GetItems(i);
            TCT_Scenario& scenario = *ws.scenarios.scenario.Add();
            ToElement(s, scenario);
            // Each scenario lists the cells it changes; the model holds column and row numbers,
            // which are turned into one reference text.
            for (int32_t k = 0; k < s.InputCells.Count(); ++k) {
                const TXssInputCell& c = *s.InputCells.GetItems(k);
                TCT_InputCells& cell = *scenario.inputCells.Add();
                cell.r = XssUtils::ColRowToRefStr(c.Col, c.Row);
                ToElement(c, cell);
            }
        }
    }

    if (sheet.AutoFilter && XssUtils::AreaIsAssigned(sheet.AutoFilter->Ref)) CopyAutoFilter(*sheet.AutoFilter, ws.autoFilter);
    if (XssUtils::AreaIsAssigned(sheet.SortState.Ref)) CopySortState(sheet.SortState, ws.sortState);

    const TXssDataConsolidate& dc = sheet.DataConsolidate;
    // The references decide: without any, the other consolidation settings are left out too.
    if (dc.DataRefs.Count() > 0) {
        ToElement(dc, ws.dataConsolidate);
        ItemsToElements(dc.DataRefs, ws.dataConsolidate.dataRefs.dataRef);
    }

    if (sheet.CustomSheetViews) {
        for (int32_t i = 0; i < sheet.CustomSheetViews->Count(); ++i) {
            const TXssCustomSheetView& v = *sheet.CustomSheetViews->GetItems(i);
            TCT_CustomSheetView& view = *ws.customSheetViews.customSheetView.Add();
            ToElement(v, view);
            // In a custom view Pane and Selection are pointers that may be null, unlike the Pane
            // in CopySheetView, so they are tested before use.
            if (v.Pane && v.Pane->HasPane) ToElement(*v.Pane, view.pane);
            if (v.Selection) ToElement(*v.Selection, view.selection);
            if (v.RowBreaks.Count() > 0) CopyBreaks(v.RowBreaks, view.rowBreaks);
            if (v.ColBreaks.Count() > 0) CopyBreaks(v.ColBreaks, view.colBreaks);
            ToElement(v.PageMargins, view.pageMargins);
            ToElement(v.PrintOptions, view.printOptions);
            // A custom view has page settings of its own, with the same fallback for the paper
            // size as the sheet.
            CopyPageSetup(v.PageSetup, Manager.PaperSize, view.pageSetup);
            ToElement(v.HeaderFooter, view.headerFooter);
            if (v.AutoFilter && XssUtils::AreaIsAssigned(v.AutoFilter->Ref)) CopyAutoFilter(*v.AutoFilter, view.autoFilter);
        }
    }

    // Font 0 is taken as no phonetic settings, so the element is left out whatever the other
    // fields hold.
    if (sheet.PhoneticPr.fontId != 0) ToElement(sheet.PhoneticPr, ws.phoneticPr);

    if (sheet.ConditionalFormats) {
        for (int32_t i = 0; i < sheet.ConditionalFormats->Count(); ++i)
            CopyConditionalFormatting(*sheet.ConditionalFormats->GetItems(i), *ws.conditionalFormatting.Add());
    }

    if (sheet.DataValidations && sheet.DataValidations->Count() > 0) {
        const TXssDataValidations& dvs = *sheet.DataValidations;
        ToElement(dvs, ws.dataValidations);
        // The collection is used twice: its own fields give the attributes of the element, and its
        // items the children.
        ItemsToElements(dvs, ws.dataValidations.dataValidation);
    }

    ToElement(sheet.PrintOptions, ws.printOptions);
    ToElement(sheet.PageMargins, ws.pageMargins);
    CopyPageSetup(sheet.PageSetup, Manager.PaperSize, ws.pageSetup);
    ToElement(sheet.HeaderFooter, ws.headerFooter);
    if (sheet.RowBreaks.Count() > 0) CopyBreaks(sheet.RowBreaks, ws.rowBreaks);
    if (sheet.ColBreaks.Count() > 0) CopyBreaks(sheet.ColBreaks, ws.colBreaks);

    ItemsToElements(sheet.CustomProperties, ws.customProperties.customPr);
    ItemsToElements(sheet.IgnoredErrors, ws.ignoredErrors.ignoredError);
    for (int32_t i = 0; i < sheet.SmartTags.Count(); ++i) {
        const TXssCellSmartTags& tags = *sheet.SmartTags.GetItems(i);
        TCT_CellSmartTags& cell = *ws.smartTags.cellSmartTags.Add();
        ToElement(tags, cell);
        // Three levels deep: the cell, the tags on it and the properties of each tag. The tag is
        // itself the list of its properties, so it is passed once for its fields and once for its
        // items.
        for (int32_t k = 0; k < tags.Count(); ++k) {
            const TXssCellSmartTag& t = *tags.GetItems(k);
            TCT_CellSmartTag& tag = *cell.cellSmartTag.Add();
            ToElement(t, tag);
            ItemsToElements(t, tag.cellSmartTagPr);
        }
    }
    ItemsToElements(sheet.OleObjects, ws.oleObjects.oleObject);
    ItemsToElements(sheet.Controls, ws.controls.control);
    ItemsToElements(sheet.WebPublishItems, ws.webPublishItems.webPublishItem);
}

// ---- chartsheet ----

void TXLSWriteXLSX::WriteChartsheet(TXssDataWorksheet& sheet) {
    // Takes the same order as WriteWorksheet: related parts first for their ids, then the element,
    // then the member. A chartsheet has no cells, columns or links, so no callbacks are installed
    // and the list positions need no reset.
    CurrentSheet = &sheet;
    TXssFileData& data = Manager.FileData();
    TOPC_XLSX& package = data.Package();
    const int32_t i = sheet.Index;
    // The number comes from the sheet's Index as for worksheets, so a chartsheet at index 1 is
    // added as number 2.
    CurrentSheetPart = package.AddChartsheet(i + 1);
    TOPCItem& part = *CurrentSheetPart;
    data.WriteSheetParts(i, part);

    TCT_Chartsheet& cs = Document->GetChartsheet();
    cs.Clear();
    if (sheet.Drawing && sheet.Drawing->HasContent()) cs.drawing.r_id = WriteDrawing(part);
    if (!sheet.Vml.IsEmpty() || (sheet.Comments && sheet.Comments->Count() > 0))
        cs.legacyDrawing.r_id = WriteVmlDrawing(part);
    if (sheet.PageSetup.PrinterSettings && sheet.PageSetup.PrinterSettings->GetSize() > 0)
        cs.pageSetup.r_id = WritePrinterSettings(part);
    SetRootNamespaces(true);

    ToElement(sheet.SheetPr, cs.sheetPr);
    if (sheet.SheetPr.tabColor.ColorType != xcctUnassigned) CopyColor(sheet.SheetPr.tabColor, cs.sheetPr.tabColor);
    // Views are copied by their plain fields only; the panes and selections that CopySheetView
    // adds belong to a grid of cells.
    ItemsToElements(sheet.SheetViews, cs.sheetViews.sheetView);
    ToElement(sheet.SheetProtection, cs.sheetProtection);
    ToElement(sheet.PageMargins, cs.pageMargins);
    ToElement(sheet.HeaderFooter, cs.headerFooter);
    ItemsToElements(sheet.WebPublishItems, cs.webPublishItems.webPublishItem);

    TStream* stream = package.CreateItemStream(part);
    Document->SaveToStream<TCT_Chartsheet>(*stream);
    package.CloseItemStream(part, stream);
    package.CloseItem(part);
    // Releases the copied content, as the element stays with the Document after the save.
    cs.Clear();
}

}  // namespace qm
