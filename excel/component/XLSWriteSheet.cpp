// Worksheet and chartsheet parts with the parts that hang under a sheet: the sheet model is
// copied into the worksheet element, whose rows, cells, columns, merged areas and hyperlinks
// are streamed while it writes itself straight into the package member.
#include "excel/component/XLSWriteSheetData.h"
#include "excel/component/XLSWriteXLSX.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/package/XssFileData.h"
#include "excel/spreadsheetml/XgdDocXLSX.h"

namespace qm {

using namespace qm::xlsx;
using XssUtils::AreaToRefStr;

namespace {

using xlsxwrite::SetEnum;

// Used for worksheets and chartsheets alike. The source range is turned into text through
// GetRefText, while the other fields go over as the model holds them.
void CopyWebPublishItem(const TXssWebPublishItem& w, TCT_WebPublishItem& item) {
    item.id = w.id;
    item.divId = w.divId;
    SetEnum(item.sourceType, w.sourceType);
    item.sourceRef = w.sourceRef.GetRefText();
    item.sourceObject = w.sourceObject;
    item.destinationFile = w.destinationFile;
    item.title = w.title;
    item.autoRepublish = w.autoRepublish;
}

// Rebuilds a reference list with one string per area, in model order. The list is cleared first,
// so whatever it held is replaced, and an empty set of areas leaves it empty.
void SetAreas(TStringXgdList& list, const TBaseCellAreas& areas) {
    list.Clear();
    for (int32_t i = 0; i < areas.Count(); ++i) {
        const TCellArea& a = *areas.GetItems(i);
        // The braces take both rows first and then both columns, not two row/column corners. Rows
        // 2 to 5 in columns 1 to 3 go in as {2, 5, 1, 3}; swapping the middle two would still
        // compile and describe another range.
        list.Add(XssUtils::AreaToRefStr({a.GetRow1(), a.GetRow2(), a.GetCol1(), a.GetCol2()}));
    }
}

// Gives the reference of the first corner of the record. A negative row or column marks a cell
// that is not set and yields an empty string; 0 passes the test, so index 0 counts as a real row
// or column.
std::string CellText(const TXLSCellAreaRec& cell) {
    if (cell.Col1 < 0 || cell.Row1 < 0) return {};
    return XssUtils::ColRowToRefStr(cell.Col1, cell.Row1);
}

// Has no check of its own for a missing pane. Both the sheet view and the custom sheet view test
// HasPane before calling, so that a view without a pane leaves the element untouched.
void CopyPane(const TXssPane& pane, TCT_Pane& p) {
    p.xSplit = pane.xSplit;
    p.ySplit = pane.ySplit;
    p.topLeftCell = CellText(pane.topLeftCell);
    SetEnum(p.activePane, pane.activePane);
    SetEnum(p.state, pane.state);
}

void CopySelection(const TXssSelection& selection, TCT_Selection& s) {
    SetEnum(s.pane, selection.pane);
    s.activeCell = CellText(selection.activeCell);
    s.activeCellId = selection.activeCellId;
    // With no areas in the model the list is left as the new element has it, instead of being
    // cleared by SetAreas.
    if (selection.sqref.Count() > 0) SetAreas(s.sqref, selection.sqref);
}

void CopyPageMargins(const TXssPageMargins& m, TCT_PageMargins& e) {
    e.left = m.left;
    e.right = m.right;
    e.top = m.top;
    e.bottom = m.bottom;
    e.header = m.header;
    e.footer = m.footer;
}

void CopyPrintOptions(const TXssPrintOptions& o, TCT_PrintOptions& e) {
    e.horizontalCentered = o.horizontalCentered;
    e.verticalCentered = o.verticalCentered;
    e.headings = o.headings;
    e.gridLines = o.gridLines;
    e.gridLinesSet = o.gridLinesSet;
}

// Leaves r_id alone on purpose of order: WriteWorksheet stores the printer settings id in the same
// element before this copy runs, so clearing or replacing the element here would lose that link.
void CopyPageSetup(const TXssPageSetup& p, int32_t defaultPaper, TCT_PageSetup& e) {
    // A size of 0 counts as unset and falls back first to the default passed in, then to 1. A
    // sheet size of 9 stays 9; 0 with a default of 5 gives 5; 0 with a default of 0 gives 1.
    e.paperSize = p.paperSize != 0 ? p.paperSize : (defaultPaper != 0 ? defaultPaper : 1);
    e.scale = p.scale;
    e.firstPageNumber = p.firstPageNumber;
    e.fitToWidth = p.fitToWidth;
    e.fitToHeight = p.fitToHeight;
    SetEnum(e.pageOrder, p.pageOrder);
    SetEnum(e.orientation, p.orientation);
    e.usePrinterDefaults = p.usePrinterDefaults;
    e.blackAndWhite = p.blackAndWhite;
    e.draft = p.draft;
    SetEnum(e.cellComments, p.cellComments);
    e.useFirstPageNumber = p.useFirstPageNumber;
    SetEnum(e.errors, p.errors);
    e.horizontalDpi = p.horizontalDpi;
    e.verticalDpi = p.verticalDpi;
    e.copies = p.copies;
}

// The even-page and first-page texts are copied whether or not differentOddEven and differentFirst
// are set, so switching a flag off does not drop the text from the element.
void CopyHeaderFooter(const TXssHeaderFooter& h, TCT_HeaderFooter& e) {
    e.differentOddEven = h.differentOddEven;
    e.differentFirst = h.differentFirst;
    e.scaleWithDoc = h.scaleWithDoc;
    e.alignWithMargins = h.alignWithMargins;
    e.oddHeader = h.oddHeader;
    e.oddFooter = h.oddFooter;
    e.evenHeader = h.evenHeader;
    e.evenFooter = h.evenFooter;
    e.firstHeader = h.firstHeader;
    e.firstFooter = h.firstFooter;
}

// Used for row and column breaks of sheets and custom views. The callers skip empty lists, so the
// break element stays untouched when there is nothing to put in it.
void CopyBreaks(const TXssPageBreaks& breaks, TCT_PageBreak& e) {
    int32_t manual = 0;
    for (int32_t i = 0; i < breaks.Count(); ++i) {
        const TXssBreak& b = *breaks.GetItems(i);
        TCT_Break& brk = *e.brk.Add();
        brk.id = b.id;
        brk.min = b.min;
        brk.max = b.max;
        brk.man = b.man;
        brk.pt = b.pt;
        if (b.man) ++manual;
    }
    // Counted from the breaks just copied rather than read from the model, so the number agrees
    // with the list. Four breaks of which three have man set give 3.
    e.manualBreakCount = manual;
}

// Shared by sheets, tables and autofilters. Each caller first checks that Ref is assigned, because
// a sort state without a range is not to be copied at all.
void CopySortState(const TXssSortState& s, TCT_SortState& e) {
    e.columnSort = s.ColumnSort;
    e.caseSensitive = s.CaseSensitive;
    SetEnum(e.sortMethod, s.sortMethod);
    e.ref = AreaToRefStr(s.Ref);
    for (const auto& condition : s.SortConditions) {
        TCT_SortCondition& c = *e.sortCondition.Add();
        c.descending = condition->descending;
        SetEnum(c.sortBy, condition->sortBy);
        c.ref = AreaToRefStr(condition->ref);
        c.customList = condition->customList;
        // A plain number from the model, unlike the colour filter in CopyAutoFilter, which asks a
        // dxf object for its Index. It must already match the position in the dxf list.
        c.dxfId = condition->dxfId;
        SetEnum(c.iconSet, condition->iconSet);
        c.iconId = condition->iconId;
    }
}

// The filter kinds are tested one by one and not as alternatives: a column fills each kind the
// model has data for and leaves the others untouched. Callers check that Ref is assigned before
// they come here.
void CopyAutoFilter(const TXssAutoFilter& f, TCT_AutoFilter& e) {
    e.ref = AreaToRefStr(f.Ref);
    for (const auto& column : f.Columns) {
        TCT_FilterColumn& c = *e.filterColumn.Add();
        // In the file format this id counts from 0 at the left edge of the filter range, not from
        // column A. It is copied without conversion, so the model must hold such an offset: in a
        // filter over C1:F20, column D is 1.
        c.colId = column->ColId;
        c.hiddenButton = column->HiddenButton;
        c.showButton = column->ShowButton;
        c.filters.blank = column->blank;
        SetEnum(c.filters.calendarType, column->calendarType);
        for (const std::string& value : column->Values) c.filters.filter.Add()->val = value;
        // All the date parts are copied whatever the grouping is. The grouping value tells a
        // reader how far down they matter, so with grouping by month the year and month count and
        // the day does not.
        for (const auto& item : column->DateGroupItems) {
            TCT_DateGroupItem& d = *c.filters.dateGroupItem.Add();
            d.year = item->year;
            d.month = item->month;
            d.day = item->day;
            d.hour = item->hour;
            d.minute = item->minute;
            d.second = item->second;
            SetEnum(d.dateTimeGrouping, item->dateTimeGrouping);
        }
        // Needs a flag of its own, because the values of top, percent and val cannot show that no
        // such filter is set.
        if (column->HasTop10) {
            c.top10.top = column->top;
            c.top10.percent = column->percent;
            c.top10.val = column->val;
            c.top10.filterVal = column->filterVal;
        }
        // The first slot decides whether custom filters are written; the loop below then skips a
        // slot whose value is empty. With one condition filled in, a single customFilter comes out
        // and and_ has nothing to join.
        if (!column->CustomFilters[0].val.empty()) {
            c.customFilters.and_ = column->and_;
            for (const TXssCustomFilter& custom : column->CustomFilters) {
                if (custom.val.empty()) continue;
                TCT_CustomFilter& cf = *c.customFilters.customFilter.Add();
                SetEnum(cf.operator_, custom.operator_);
                cf.val = custom.val;
            }
        }
        // 255 is the model's mark for no dynamic filter, so it must not reach SetEnum as if it
        // were a type.
        if (column->dynamicType != 255) {
            SetEnum(c.dynamicFilter.type, column->dynamicType);
            c.dynamicFilter.val = column->dynamicVal;
            c.dynamicFilter.maxVal = column->dynamicMaxVal;
        }
        // The pointer doubles as the presence flag. Index is read at this moment, so the dxf
        // objects must have their final numbers before any sheet is written.
        if (column->colorDxf) {
            c.colorFilter.dxfId = column->colorDxf->Index;
            c.colorFilter.cellColor = column->cellColor;
        }
        // A negative icon id means no icon filter; 0 is a usable id and is written.
        if (column->iconId >= 0) {
            SetEnum(c.iconFilter.iconSet, column->iconSet);
            c.iconFilter.iconId = column->iconId;
        }
    }
    if (XssUtils::AreaIsAssigned(f.SortState.Ref)) CopySortState(f.SortState, e.sortState);
}

// The table part's root from the model's table.
void CopyTable(const TXssTable& t, TCT_Table& e) {
    e.name = t.Name;
    // The display name falls back to Name, since the format requires one. A table named Sales with
    // no display name is written with Sales in both attributes.
    e.displayName = t.DisplayName.empty() ? t.Name : t.DisplayName;
    e.comment = t.comment;
    e.ref = AreaToRefStr(t.Ref);
    SetEnum(e.tableType, t.tableType);
    e.headerRowCount = t.headerRowCount;
    e.insertRow = t.insertRow;
    e.insertRowShift = t.insertRowShift;
    e.totalsRowCount = t.totalsRowCount;
    e.totalsRowShown = t.totalsRowShown;
    e.published = t.published;
    // These dxf ids, and those of the columns further down, are copied as numbers with no lookup,
    // so they have to fit the dxf list as it is saved.
    e.headerRowDxfId = t.headerRowDxfId;
    e.dataDxfId = t.dataDxfId;
    e.totalsRowDxfId = t.totalsRowDxfId;
    e.headerRowBorderDxfId = t.headerRowBorderDxfId;
    e.tableBorderDxfId = t.tableBorderDxfId;
    e.totalsRowBorderDxfId = t.totalsRowBorderDxfId;
    e.headerRowCellStyle = t.headerRowCellStyle;
    e.dataCellStyle = t.dataCellStyle;
    e.totalsRowCellStyle = t.totalsRowCellStyle;
    e.connectionId = t.connectionId;
    // Only a filter with a range is copied, so a table whose filter has been switched off leaves
    // the autoFilter element untouched.
    if (XssUtils::AreaIsAssigned(t.AutoFilter->Ref)) CopyAutoFilter(*t.AutoFilter, e.autoFilter);
    if (XssUtils::AreaIsAssigned(t.SortState.Ref)) CopySortState(t.SortState, e.sortState);
    // Taken from the list that the loop below walks, so the stated count and the number of
    // tableColumn elements agree.
    e.tableColumns.count = t.Columns.Count();
    for (const auto& column : t.Columns) {
        TCT_TableColumn& c = *e.tableColumns.tableColumn.Add();
        c.id = column->id;
        c.uniqueName = column->uniqueName;
        c.name = column->name;
        SetEnum(c.totalsRowFunction, column->totalsRowFunction);
        c.totalsRowLabel = column->totalsRowLabel;
        c.queryTableFieldId = column->queryTableFieldId;
        c.headerRowDxfId = column->headerRowDxfId;
        c.dataDxfId = column->dataDxfId;
        c.totalsRowDxfId = column->totalsRowDxfId;
        c.headerRowCellStyle = column->headerRowCellStyle;
        c.dataCellStyle = column->dataCellStyle;
        c.totalsRowCellStyle = column->totalsRowCellStyle;
        // Pairs each model formula with its element so that one loop handles both. References are
        // kept to the column's own objects, so the table must not outlive this pass of the loop.
        const std::pair<const TXssTableFormula*, TCT_TableFormula*> formulas[] = {
            {&column->calculatedColumnFormula, &c.calculatedColumnFormula}, {&column->totalsRowFormula, &c.totalsRowFormula}};
        for (const auto& [formula, element] : formulas) {
            // Present decides, not the text: a formula that is present but empty is still copied,
            // while an absent one leaves its element untouched.
            if (!formula->Present) continue;
            element->array = formula->array;
            element->Text = formula->Text;
        }
        if (column->xmlColumnPr.Present) {
            c.xmlColumnPr.mapId = column->xmlColumnPr.mapId;
            c.xmlColumnPr.xpath = column->xmlColumnPr.xpath;
            c.xmlColumnPr.denormalized = column->xmlColumnPr.denormalized;
            SetEnum(c.xmlColumnPr.xmlDataType, column->xmlColumnPr.xmlDataType);
        }
    }
    if (t.TableStyleInfo.Present) {
        const TXssTableStyleInfo& i = t.TableStyleInfo;
        e.tableStyleInfo.name = i.name;
        e.tableStyleInfo.showFirstColumn = i.showFirstColumn;
        e.tableStyleInfo.showLastColumn = i.showLastColumn;
        e.tableStyleInfo.showRowStripes = i.showRowStripes;
        e.tableStyleInfo.showColumnStripes = i.showColumnStripes;
    }
}

void CopyCfvo(const TXssCfvo& v, TCT_Cfvo& e) {
    SetEnum(e.type, v.type);
    e.val = v.val;
    e.gte = v.gte;
}

// Makes one element with the areas and all rules of a format. The plain rule fields are copied
// whatever the type is; the nested colour scale, data bar or icon set is filled for the matching
// type alone.
void CopyConditionalFormatting(const TXssConditionalFormatting& cf, TCT_ConditionalFormatting& e) {
    SetAreas(e.sqref, cf.sqref);
    for (int32_t i = 0; i < cf.CfRules.Count(); ++i) {
        const TXssCfRule& r = *cf.CfRules.GetItems(i);
        TCT_CfRule& rule = *e.cfRule.Add();
        SetEnum(rule.type, r.type);
        // A rule without a format keeps the dxfId its new element starts with. Otherwise the
        // number comes from the dxf object, which must have been numbered by now.
        if (r.dxf) rule.dxfId = r.dxf->Index;
        rule.priority = r.priority;
        rule.stopIfTrue = r.stopIfTrue;
        rule.aboveAverage = r.aboveAverage;
        rule.percent = r.percent;
        rule.bottom = r.bottom;
        SetEnum(rule.operator_, r.operator_);
        rule.text = r.text;
        SetEnum(rule.timePeriod, r.timePeriod);
        rule.rank = r.rank;
        rule.stdDev = r.stdDev;
        rule.equalAverage = r.equalAverage;
        // The model has three formula slots, and empty ones are skipped. With slots 0 and 1
        // filled, as for a between rule, two formula elements are added in that order.
        for (int32_t k = 0; k < 3; ++k) {
            if (!r.GetFormulas(k).empty()) rule.formula.Add(r.GetFormulas(k));
        }
        switch (r.type) {
            case stctColorScale:
                // Thresholds and colours sit in two lists that a reader pairs by position: the
                // second colour belongs to the second value object. Both loops must therefore keep
                // the model's order.
                for (int32_t k = 0; k < r.ColorScale.Cfvos.Count(); ++k)
                    CopyCfvo(*r.ColorScale.Cfvos.GetItems(k), *rule.colorScale.cfvo.Add());
                for (int32_t k = 0; k < r.ColorScale.Colors.Count(); ++k)
                    TXLSWriteXLSX::CopyColor(r.ColorScale.Colors.GetItems(k), *rule.colorScale.color.Add());
                break;
            case stctDataBar:
                rule.dataBar.minLength = r.DataBar.minLength;
                rule.dataBar.maxLength = r.DataBar.maxLength;
                rule.dataBar.showValue = r.DataBar.showValue;
                TXLSWriteXLSX::CopyColor(r.DataBar.color, rule.dataBar.color);
                // A data bar needs both value objects, min and max types included.
                CopyCfvo(r.DataBar.Min, *rule.dataBar.cfvo.Add());
                CopyCfvo(r.DataBar.Max, *rule.dataBar.cfvo.Add());
                break;
            case stctIconSet:
                SetEnum(rule.iconSet.iconSet, r.IconSet.iconSet);
                rule.iconSet.showValue = r.IconSet.showValue;
                rule.iconSet.percent = r.IconSet.percent;
                rule.iconSet.reverse = r.IconSet.reverse;
                for (int32_t k = 0; k < r.IconSet.Cfvos.Count(); ++k)
                    CopyCfvo(*r.IconSet.Cfvos.GetItems(k), *rule.iconSet.cfvo.Add());
                break;
            default: break;
        }
    }
}

// Copies a view with its pane, selections and pivot selections. The element is expected to be
// newly added, since selections are appended and nothing is cleared here.
void CopySheetView(const TXssSheetView& v, TCT_SheetView& e) {
    e.windowProtection = v.windowProtection;
    e.showFormulas = v.showFormulas;
    e.showGridLines = v.showGridLines;
    e.showRowColHeaders = v.showRowColHeaders;
    e.showZeros = v.showZeros;
    e.rightToLeft = v.rightToLeft;
    e.tabSelected = v.tabSelected;
    e.showRuler = v.showRuler;
    e.showOutlineSymbols = v.showOutlineSymbols;
    e.defaultGridColor = v.defaultGridColor;
    e.showWhiteSpace = v.showWhiteSpace;
    SetEnum(e.view, v.view);
    e.topLeftCell = CellText(v.topLeftCell);
    e.colorId = v.colorId;
    e.zoomScale = v.zoomScale;
    e.zoomScaleNormal = v.zoomScaleNormal;
    e.zoomScaleSheetLayoutView = v.zoomScaleSheetLayoutView;
    e.zoomScalePageLayoutView = v.zoomScalePageLayoutView;
    e.workbookViewId = v.workbookViewId;
    if (v.Pane.HasPane) CopyPane(v.Pane, e.pane);
    for (int32_t i = 0; i < v.Selections.Count(); ++i) CopySelection(*v.Selections.GetItems(i), *e.selection.Add());
    for (int32_t i = 0; i < v.PivotSelections.Count(); ++i) {
        const TXssPivotSelection& p = *v.PivotSelections.GetItems(i);
        TCT_PivotSelection& s = *e.pivotSelection.Add();
        SetEnum(s.pane, p.pane);
        s.showHeader = p.showHeader;
        s.label = p.label;
        s.data = p.data;
        s.extendable = p.extendable;
        s.count = p.count;
        // Values of 4 and above stand for no axis, so they are held back and the attribute stays
        // as the new element has it. The pivot area below follows the same rule.
        if (p.axis < 4) SetEnum(s.axis, p.axis);
        s.dimension = p.dimension;
        s.start = p.start;
        s.min = p.min;
        s.max = p.max;
        s.activeRow = p.activeRow;
        s.activeCol = p.activeCol;
        s.previousRow = p.previousRow;
        s.previousCol = p.previousCol;
        s.click = p.click;
        // The id is carried over from the model and no relationship is made for it here, so it
        // must match one that the sheet part gets elsewhere.
        s.r_id = p.rId;
        const TXssPivotArea& a = p.PivotArea;
        TCT_PivotArea& area = s.pivotArea;
        area.field = a.field;
        SetEnum(area.type, a.type);
        area.dataOnly = a.dataOnly;
        area.labelOnly = a.labelOnly;
        area.grandRow = a.grandRow;
        area.grandCol = a.grandCol;
        area.cacheIndex = a.cacheIndex;
        area.outline = a.outline;
        area.offset = AreaToRefStr(a.offset);
        area.collapsedLevelsAreSubtotals = a.collapsedLevelsAreSubtotals;
        if (a.axis < 4) SetEnum(area.axis, a.axis);
        area.fieldPosition = a.fieldPosition;
        for (int32_t k = 0; k < a.References.Count(); ++k) {
            const TXssPivotAreaReference& r = *a.References.GetItems(k);
            TCT_PivotAreaReference& ref = *area.references.reference.Add();
            ref.field = r.field;
            // The count comes from the item list itself, in step with the x elements added at the
            // end of this loop. A reference to three items gets count 3 and three x elements.
            ref.count = r.Items.Count();
            ref.selected = r.selected;
            ref.byPosition = r.byPosition;
            ref.relative = r.relative;
            ref.defaultSubtotal = r.defaultSubtotal;
            ref.sumSubtotal = r.sumSubtotal;
            ref.countASubtotal = r.countASubtotal;
            ref.avgSubtotal = r.avgSubtotal;
            ref.maxSubtotal = r.maxSubtotal;
            ref.minSubtotal = r.minSubtotal;
            ref.productSubtotal = r.productSubtotal;
            ref.countSubtotal = r.countSubtotal;
            ref.stdDevSubtotal = r.stdDevSubtotal;
            ref.stdDevPSubtotal = r.stdDevPSubtotal;
            ref.varSubtotal = r.varSubtotal;
            ref.varPSubtotal = r.varPSubtotal;
            for (int32_t x = 0; x < r.Items.Count(); ++x) ref.x.Add()->v = r.Items[x];
        }
    }
}

// Starting VML for a sheet that has comments but no VML of its own. It holds the shape layout and
// the text box shape type, under one xml root to which WriteVmlDrawing adds the comment shapes.
constexpr std::string_view kVmlSkeleton =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\t<o:shapelayout v:ext=\"edit\">\t<o:idmap v:ext=\"edit\" "
    "data=\"1\"/>\t</o:shapelayout>\t<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
    "path=\"m,l,21600r21600,l21600,xe\">\t<v:stroke joinstyle=\"miter\"/>\t<v:path gradientshapeok=\"t\" "
    "o:connecttype=\"rect\"/>\t</v:shapetype>\t</xml>";

}  // namespace

// ---- related parts ----

std::string TXLSWriteXLSX::WriteDrawing(TOPCItem& sheetPart) {
    TOPC_XLSX& package = Manager.FileData().Package();
    // Works on CurrentSheet, which the sheet writers set before calling. Part numbers are one
    // above the sheet index, so the sheet with Index 0 gets drawing number 1.
    TOPCItem* part = package.AddDrawing(sheetPart, CurrentSheet->Index + 1);
    TXssDrawing& drawing = *CurrentSheet->Drawing;
    // The drawing belongs to the model and outlives the save, so the namespaces are cleared before
    // they are added; a second save would otherwise list them twice.
    drawing.RootNamespaces.Clear();
    drawing.RootNamespaces.AddNameValue("xmlns:xdr",
                                        "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
    drawing.RootNamespaces.AddNameValue("xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main");
    TMemoryStream stream;
    drawing.SaveToStream(stream, package, *part);
    // Saving leaves the position at the end of the buffer, so it is rewound for WriteItem to read
    // from the first byte.
    stream.SetPosition(0);
    package.WriteItem(*part, stream);
    package.CloseItem(*part);
    // The caller stores this relationship id in the sheet's drawing element, which is how the
    // sheet finds its drawing.
    return part->GetId();
}

std::string TXLSWriteXLSX::WriteVmlDrawing(TOPCItem& sheetPart) {
    TOPC_XLSX& package = Manager.FileData().Package();
    TOPCItem* part = package.AddVmlDrawing(sheetPart, CurrentSheet->Index + 1);
    TXgdSimpleDOM& vml = CurrentSheet->Vml;
    // The skeleton is loaded into the sheet's own Vml, not into a temporary, so after the save the
    // model holds it too.
    if (vml.IsEmpty()) vml.LoadFromString(kVmlSkeleton);
    TXgdSimpleDOM out;
    TXgdDOMNode* top = vml.Root().GetCount() > 0 ? vml.Root().GetItems(0) : nullptr;
    if (top && top->Name == "xml") {
        // Comment shapes are added to a clone of the root, never to the model's tree. Saving the
        // same workbook twice thus does not pile up the shapes.
        std::unique_ptr<TXgdDOMNode> copy = top->Clone();
        // The raw pointer is taken before the move, because copy is empty once the output tree
        // owns the node. The node itself stays where it is, so target remains valid while shapes
        // are added.
        TXgdDOMNode* target = copy.get();
        out.Root().AddNode(std::move(copy));
        // A shape read with its comment keeps what it had; the others are made.
        const TXssComments& comments = *CurrentSheet->Comments;
        for (int32_t i = 0; i < comments.Count(); ++i) {
            TXssComment& comment = *comments.GetItems(i);
            // Has to run before the clone, so that the copied node shows the comment's present
            // state. Cloning leaves Shape with the comment, while the output tree owns its own
            // copy.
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

std::string TXLSWriteXLSX::WritePrinterSettings(TOPCItem& sheetPart) {
    // Expects settings to be there: both callers test the pointer and a size above 0 first. The
    // rewind is needed because an earlier read or write may have left the position anywhere in the
    // stream.
    TMemoryStream& bytes = *CurrentSheet->PageSetup.PrinterSettings;
    bytes.SetPosition(0);
    return Manager.FileData().Package().AddPrinterSettings(sheetPart, bytes);
}

void TXLSWriteXLSX::WritePivotTables(TOPCItem& sheetPart) {
    TOPC_XLSX& package = Manager.FileData().Package();
    TXLSPivotCacheDefinitions& caches = Manager.Workbook().PivotCaches;
    for (int32_t i = 0; i < CurrentSheet->PivotTables.Count(); ++i) {
        TXLSPivotTable& table = *CurrentSheet->PivotTables.GetItems(i);
        // Stays 0 when the table's cache is not in the workbook's list; otherwise it becomes the
        // 1-based place of the cache. The third cache in the list gives 3.
        int32_t k = 0;
        for (int32_t c = 0; c < caches.Count(); ++c) {
            if (caches.GetItems(c) == table.CacheDefinition) k = c + 1;
        }
        // Written into the stored pivot table XML itself before it is saved, so the id follows the
        // present order of the caches and not the one the file was read with. An empty tree has no
        // root to carry it.
        if (table.Table.Root().GetCount() > 0) table.Table.Root().GetItems(0)->Attributes.SetIntValue("cacheId", k);
        (void)sheetPart;
        TOPCItem* part = package.AddPivotTable();
        TStream* stream = package.CreateItemStream(*part);
        table.Table.SaveToStream(*stream);
        package.CloseItemStream(*part, stream);
        // The link is built from the same number as cacheId: 3 leads to
        // ../pivotCache/pivotCacheDefinition3.xml. The cache parts must therefore be numbered in
        // the order of PivotCaches. A table without a known cache gets no link.
        if (k > 0) {
            package.AddItem(*part, TOPC_XLSX::R_pivotCacheDefinition,
                            "../pivotCache/pivotCacheDefinition" + std::to_string(k) + ".xml");
        }
        package.CloseItem(*part);
    }
}

// ---- merged cells and hyperlinks ----

void TXLSWriteXLSX::NextMergedCell(TCT_MergeCell* item, bool& more) {
    // Called repeatedly while the worksheet is being saved. A null item just asks whether there is
    // anything to write; a real item is filled with the next area, and MergedCellIndex remembers
    // the place between calls.
    const TXssMergedCells* merged = CurrentSheet ? CurrentSheet->MergedCells.get() : nullptr;
    if (!item) {
        more = merged && merged->Count() > 0;
        return;
    }
    // At the end of the list neither item nor more is touched, so the caller must have more set to
    // false before the call for its loop to stop.
    if (!merged || MergedCellIndex >= merged->Count()) return;
    const TXssMergedCell& m = *merged->GetItems(MergedCellIndex++);
    item->ref = AreaToRefStr(m.Area);
    more = true;
}

void TXLSWriteXLSX::NextHyperlink(TCT_Hyperlink* item, bool& more) {
    // Follows the same protocol as NextMergedCell: a null item asks whether links exist, a real
    // one takes the next link, and more is left alone once the list is used up.
    const TXssHyperlinks* links = CurrentSheet ? CurrentSheet->Hyperlinks.get() : nullptr;
    if (!item) {
        more = links && links->Count() > 0;
        return;
    }
    if (!links || HyperlinkIndex >= links->Count()) return;
    const TXssHyperlink& h = *links->GetItems(HyperlinkIndex++);
    // The item may still hold the previous link. Each branch below sets a different group of
    // fields, so without the clear an r_id could carry over to a link that has only a location.
    item->Clear();
    item->ref = AreaToRefStr(h.Area);
    item->tooltip = h.ToolTip;
    item->display = h.Display;
    // With 4 in either field, the address goes into location and no relationship is made. In the
    // format, location names a place inside a document, while an outside target has to be reached
    // through r_id.
    if (h.HyperlinkType == 4 || h.AddressKind == 4) {
        item->location = h.Address;
    } else {
        item->location = h.Location;
        TOPC_XLSX& package = Manager.FileData().Package();
        // The relationship is added to the sheet part while that sheet is still being streamed, so
        // CurrentSheetPart must be the part now being written.
        TOPCItem* target = package.AddHyperlink(*CurrentSheetPart, h.Address);
        item->r_id = target->GetId();
        // The target is no member of the package and has no content to write, so the item is
        // marked closed straight away.
        target->SetClosed();
    }
    more = true;
}

// ---- worksheet ----

void TXLSWriteXLSX::WriteWorksheet(TXssDataWorksheet& sheet) {
    // The helpers called below take the sheet from this member instead of an argument, so it has
    // to be set before any of them runs.
    CurrentSheet = &sheet;
    // The merged cell and hyperlink callbacks continue from these indexes, so they restart for
    // each worksheet. Left as they were, the entries of this sheet would be skipped up to the
    // previous sheet's count.
    MergedCellIndex = 0;
    HyperlinkIndex = 0;
    TXssFileData& data = Manager.FileData();
    TOPC_XLSX& package = data.Package();
    const int32_t i = sheet.Index;
    CurrentSheetPart = package.AddWorksheet(i + 1);
    TOPCItem& part = *CurrentSheetPart;
    // Takes the index counted from 0, whereas the part above was created with the number counted
    // from 1.
    data.WriteSheetParts(i, part);

    TCT_Worksheet& ws = Document->GetWorksheet();
    // The worksheet element is reused from sheet to sheet. It is cleared here and not later,
    // because the ids stored from the next line on must survive until the element is saved.
    ws.Clear();
    // The parts that hang under the sheet are written before the sheet's own stream is opened,
    // since their relationship ids have to be in the element when it is saved.
    if (sheet.Drawing && sheet.Drawing->HasContent()) ws.drawing.r_id = WriteDrawing(part);
    const bool hasComments = sheet.Comments && sheet.Comments->Count() > 0;
    // Comments need a VML part for their shapes even if the sheet has no VML of its own;
    // WriteVmlDrawing then starts from the skeleton.
    if (!sheet.Vml.IsEmpty() || hasComments) ws.legacyDrawing.r_id = WriteVmlDrawing(part);
    if (sheet.PageSetup.PrinterSettings && sheet.PageSetup.PrinterSettings->GetSize() > 0)
        ws.pageSetup.r_id = WritePrinterSettings(part);
    TCT_Comments& commentsRoot = Document->GetComments();
    if (hasComments) {
        // A short-lived writer just for the comments part. The rows are left to a second writer
        // further down, which is given the same element objects.
        TXLSWriteSheetData comments(*this, sheet, ws.sheetData, commentsRoot);
        comments.WriteComments(part);
    }
    if (sheet.Tables) {
        for (int32_t t = 0; t < sheet.Tables->Count(); ++t) {
            const TXssTable& table = *sheet.Tables->GetItems(t);
            TOPCItem* tablePart = package.AddTable(part);
            TCT_Table& root = Document->GetTable();
            // One table element in the document serves all tables, so it is cleared before each
            // use and again after saving, to keep columns and filters from running into the next
            // table.
            root.Clear();
            SetRootNamespaces(false);
            // Counts on across sheets, as it is not reset here: table ids must be unique in the
            // whole workbook. With two tables on the first sheet, the first table of the next one
            // gets 3.
            root.id = ++tableCount_;
            CopyTable(table, root);
            TMemoryStream stream;
            Document->SaveToStream<TCT_Table>(stream);
            stream.SetPosition(0);
            package.WriteItem(*tablePart, stream);
            package.CloseItem(*tablePart);
            // A query table is related to the table part and not to the sheet, so it is added
            // while the table item is at hand.
            if (!const_cast<TXssTable&>(table).QueryTable.IsEmpty()) {
                TOPCItem* query = package.AddQueryTable(*tablePart);
                TStream* queryStream = package.CreateItemStream(*query);
                const_cast<TXssTable&>(table).QueryTable.SaveToStream(*queryStream);
                package.CloseItemStream(*query, queryStream);
                package.CloseItem(*query);
            }
            root.Clear();
            // The sheet lists its tables by relationship id alone; the order of these entries is
            // the order of the model's tables.
            ws.tableParts.tablePart.Add()->r_id = tablePart->GetId();
        }
    }
    WritePivotTables(part);

    // The table loop leaves this setting at false, so it is switched to true again before the
    // worksheet root is saved.
    SetRootNamespaces(true);
    ws.dimension.ref = AreaToRefStr(sheet.GetDimension());
    // Fills in what does not come through callbacks. It adds to the element without clearing it,
    // so the ids stored above are kept.
    CopySheetParts(*Document);

    TStream* stream = package.CreateItemStream(part);
    TXLSWriteSheetData writer(*this, sheet, ws.sheetData, commentsRoot);
    // The lambda refers to the local writer, so it must be removed from the document before the
    // writer goes away; the guard below does that.
    Document->OnWriteCol = [&writer](TCT_Col& c, bool& more) { writer.NextColumn(c, more); };
    // A single cols element is added when there are columns, and its col entries come from the
    // callback. Without columns none is added, because the format does not allow an empty cols.
    if (sheet.Columns.Count() > 0) ws.cols.Add();
    writer.Prepare();
    // Resets the document when the method is left, also when saving throws. It is declared after
    // the writer and so destroyed before it, which means OnWriteCol never points to a writer that
    // is gone.
    struct TRestore {
        TXGDDocXLSX& doc;
        ~TRestore() {
            doc.Writer.KeepLiteralEscapes = false;
            doc.OnWriteCol = nullptr;
        }
    } restore{*Document};
    // The callbacks run inside this call, and NextHyperlink may still add relationships to the
    // sheet part. The part can therefore be closed only after saving has finished.
    Document->SaveToStream<TCT_Worksheet>(*stream);
    package.CloseItemStream(part, stream);
    package.CloseItem(part);
    // Frees the copied sheet data at once instead of holding it until the next sheet is written.
    ws.Clear();
    // The element lives on in the document while the writer is local to this method. Row and cell
    // callbacks left in place could call into an object that no longer exists.
    ws.sheetData.OnWriteRow = nullptr;
    ws.sheetData.row.OnWriteCell = nullptr;
}

// Copies the small parts of CurrentSheet into the worksheet element. Lists are appended to, so it
// must run once per sheet on an element that has been cleared; rows, columns, merged cells and
// hyperlinks are not handled here.
void TXLSWriteXLSX::CopySheetParts(TXGDDocXLSX& doc) {
    TXssDataWorksheet& sheet = *CurrentSheet;
    TCT_Worksheet& ws = doc.GetWorksheet();

    const TXssSheetPr& sp = sheet.SheetPr;
    TCT_SheetPr& pr = ws.sheetPr;
    pr.syncHorizontal = sp.syncHorizontal;
    pr.syncVertical = sp.syncVertical;
    pr.syncRef = AreaToRefStr(sp.syncRef);
    pr.transitionEvaluation = sp.transitionEvaluation;
    pr.transitionEntry = sp.transitionEntry;
    pr.published = sp.published;
    pr.codeName = sp.codeName;
    pr.filterMode = sp.filterMode;
    pr.enableFormatConditionsCalculation = sp.enableFormatConditionsCalculation;
    // An unassigned colour is not copied, so a sheet without a tab colour leaves tabColor
    // untouched.
    if (sp.tabColor.ColorType != xcctUnassigned) CopyColor(sp.tabColor, pr.tabColor);
    pr.outlinePr.applyStyles = sp.OutlinePr.applyStyles;
    pr.outlinePr.summaryBelow = sp.OutlinePr.summaryBelow;
    pr.outlinePr.summaryRight = sp.OutlinePr.summaryRight;
    pr.outlinePr.showOutlineSymbols = sp.OutlinePr.showOutlineSymbols;
    pr.pageSetUpPr.autoPageBreaks = sp.PageSetUpPr.autoPageBreaks;
    pr.pageSetUpPr.fitToPage = sp.PageSetUpPr.fitToPage;

    for (int32_t i = 0; i < sheet.SheetViews.Count(); ++i)
        CopySheetView(*sheet.SheetViews.GetItems(i), *ws.sheetViews.sheetView.Add());

    const TXssSheetFormatPr& f = sheet.SheetFormatPr;
    ws.sheetFormatPr.baseColWidth = f.baseColWidth;
    ws.sheetFormatPr.defaultColWidth = f.defaultColWidth;
    // The model keeps the height in twentieths of a point and the file wants points: 300 becomes
    // 15. The column width above needs no such conversion.
    ws.sheetFormatPr.defaultRowHeight = f.defaultRowHeight / 20;
    ws.sheetFormatPr.customHeight = f.customHeight;
    ws.sheetFormatPr.zeroHeight = f.zeroHeight;
    ws.sheetFormatPr.thickTop = f.thickTop;
    ws.sheetFormatPr.thickBottom = f.thickBottom;
    ws.sheetFormatPr.outlineLevelRow = f.outlineLevelRow;
    ws.sheetFormatPr.outlineLevelCol = f.outlineLevelCol;

    ws.sheetCalcPr.fullCalcOnLoad = sheet.SheetCalcPr.fullCalcOnLoad;

    const TXssSheetProtection& p = sheet.SheetProtection;
    TCT_SheetProtection& prot = ws.sheetProtection;
    // The password and hash fields are copied as stored; nothing is hashed here. Algorithm, hash,
    // salt and spin count belong together, so changing one without the others would make the
    // protection password unusable.
    prot.password = p.password;
    prot.sheet = p.sheet;
    prot.objects = p.objects;
    prot.scenarios = p.scenarios;
    prot.formatCells = p.formatCells;
    prot.formatColumns = p.formatColumns;
    prot.formatRows = p.formatRows;
    prot.insertColumns = p.insertColumns;
    prot.insertRows = p.insertRows;
    prot.insertHyperlinks = p.insertHyperlinks;
    prot.deleteColumns = p.deleteColumns;
    prot.deleteRows = p.deleteRows;
    prot.selectLockedCells = p.selectLockedCells;
    prot.sort = p.sort;
    prot.autoFilter = p.autoFilter;
    prot.pivotTables = p.pivotTables;
    prot.selectUnlockedCells = p.selectUnlockedCells;
    prot.algorithmName = p.algorithmName;
    prot.hashValue = p.hashValue;
    prot.saltValue = p.saltValue;
    prot.spinCount = p.spinCount;

    for (int32_t i = 0; i < sheet.ProtectedRanges.Count(); ++i) {
        const TXssProtectedRange& r = *sheet.ProtectedRanges.GetItems(i);
        TCT_ProtectedRange& range = *ws.protectedRanges.protectedRange.Add();
        range.password = r.password;
        // A protected range can cover several separate areas, which become one list of references
        // in a single element.
        SetAreas(range.sqref, r.sqref);
        range.name = r.name;
        range.securityDescriptor = r.securityDescriptor;
        range.algorithmName = r.algorithmName;
        range.hashValue = r.hashValue;
        range.saltValue = r.saltValue;
        range.spinCount = r.spinCount;
    }

    // The settings of the whole group are copied only together with at least one scenario, as the
    // format has no use for an empty scenarios element.
    if (sheet.Scenarios.Count() > 0) {
        ws.scenarios.current = sheet.Scenarios.current;
        ws.scenarios.show = sheet.Scenarios.show;
        SetAreas(ws.scenarios.sqref, sheet.Scenarios.sqref);
        for (int32_t i = 0; i < sheet.Scenarios.Count(); ++i) {
            const TXssScenario& s = *sheet.Scenarios.GetItems(i);
            TCT_Scenario& scenario = *ws.scenarios.scenario.Add();
            scenario.name = s.name;
            scenario.locked = s.locked;
            scenario.hidden = s.hidden;
            scenario.user = s.user;
            scenario.comment = s.comment;
            for (int32_t k = 0; k < s.InputCells.Count(); ++k) {
                const TXssInputCell& c = *s.InputCells.GetItems(k);
                TCT_InputCells& cell = *scenario.inputCells.Add();
                // The position goes straight to the converter without the check for negative
                // values that CellText makes, so input cells must have a real row and column.
                cell.r = XssUtils::ColRowToRefStr(c.Col, c.Row);
                cell.deleted = c.deleted;
                cell.undone = c.undone;
                cell.val = c.val;
                cell.numFmtId = c.numFmtId;
            }
        }
    }

    // Both the object and its range are tested: a filter object can exist without being applied to
    // any cells.
    if (sheet.AutoFilter && XssUtils::AreaIsAssigned(sheet.AutoFilter->Ref)) CopyAutoFilter(*sheet.AutoFilter, ws.autoFilter);
    if (XssUtils::AreaIsAssigned(sheet.SortState.Ref)) CopySortState(sheet.SortState, ws.sortState);

    const TXssDataConsolidate& dc = sheet.DataConsolidate;
    // The function and label settings are left out when there are no source ranges, even if the
    // model has values for them.
    if (dc.DataRefs.Count() > 0) {
        SetEnum(ws.dataConsolidate.function, dc.function);
        ws.dataConsolidate.leftLabels = dc.leftLabels;
        ws.dataConsolidate.topLabels = dc.topLabels;
        ws.dataConsolidate.link = dc.link;
        for (int32_t i = 0; i < dc.DataRefs.Count(); ++i) {
            const TXssDataRef& r = *dc.DataRefs.GetItems(i);
            TCT_DataRef& ref = *ws.dataConsolidate.dataRefs.dataRef.Add();
            ref.ref = AreaToRefStr(r.ref);
            ref.name = r.name;
            ref.sheet = r.sheet;
            // Copied as is, with no relationship made in this method; a source in another workbook
            // works only if the sheet part has a relationship with this id.
            ref.r_id = r.rId;
        }
    }

    // A custom view carries its own pane, breaks, page settings and filter, so the same helpers
    // are used as for the sheet, each with the view's element as target.
    if (sheet.CustomSheetViews) {
        for (int32_t i = 0; i < sheet.CustomSheetViews->Count(); ++i) {
            const TXssCustomSheetView& v = *sheet.CustomSheetViews->GetItems(i);
            TCT_CustomSheetView& view = *ws.customSheetViews.customSheetView.Add();
            view.guid = v.guid;
            view.scale = v.scale;
            view.colorId = v.colorId;
            view.showPageBreaks = v.showPageBreaks;
            view.showFormulas = v.showFormulas;
            view.showGridLines = v.showGridLines;
            view.showRowCol = v.showRowCol;
            view.outlineSymbols = v.outlineSymbols;
            view.zeroValues = v.zeroValues;
            view.fitToPage = v.fitToPage;
            view.printArea = v.printArea;
            view.filter = v.filter;
            view.showAutoFilter = v.showAutoFilter;
            view.hiddenRows = v.hiddenRows;
            view.hiddenColumns = v.hiddenColumns;
            SetEnum(view.state, v.state);
            view.filterUnique = v.filterUnique;
            SetEnum(view.view, v.view);
            view.showRuler = v.showRuler;
            view.topLeftCell = CellText(v.topLeftCell);
            if (v.Pane && v.Pane->HasPane) CopyPane(*v.Pane, view.pane);
            // A custom view has at most one selection, held by pointer, where a normal view has a
            // list.
            if (v.Selection) CopySelection(*v.Selection, view.selection);
            if (v.RowBreaks.Count() > 0) CopyBreaks(v.RowBreaks, view.rowBreaks);
            if (v.ColBreaks.Count() > 0) CopyBreaks(v.ColBreaks, view.colBreaks);
            CopyPageMargins(v.PageMargins, view.pageMargins);
            CopyPrintOptions(v.PrintOptions, view.printOptions);
            CopyPageSetup(v.PageSetup, Manager.PaperSize, view.pageSetup);
            CopyHeaderFooter(v.HeaderFooter, view.headerFooter);
            if (v.AutoFilter && XssUtils::AreaIsAssigned(v.AutoFilter->Ref)) CopyAutoFilter(*v.AutoFilter, view.autoFilter);
        }
    }

    // Font id 0 is taken as no phonetic settings, so type and alignment are then left out as well.
    if (sheet.PhoneticPr.fontId != 0) {
        ws.phoneticPr.fontId = sheet.PhoneticPr.fontId;
        SetEnum(ws.phoneticPr.type, sheet.PhoneticPr.type);
        SetEnum(ws.phoneticPr.alignment, sheet.PhoneticPr.alignment);
    }

    if (sheet.ConditionalFormats) {
        for (int32_t i = 0; i < sheet.ConditionalFormats->Count(); ++i)
            CopyConditionalFormatting(*sheet.ConditionalFormats->GetItems(i), *ws.conditionalFormatting.Add());
    }

    // Settings such as disablePrompts depend on there being a rule: an empty list leaves the whole
    // dataValidations element untouched.
    if (sheet.DataValidations && sheet.DataValidations->Count() > 0) {
        const TXssDataValidations& dvs = *sheet.DataValidations;
        ws.dataValidations.disablePrompts = dvs.disablePrompts;
        ws.dataValidations.xWindow = dvs.xWindow;
        ws.dataValidations.yWindow = dvs.yWindow;
        for (int32_t i = 0; i < dvs.Count(); ++i) {
            const TXssDataValidation& d = *dvs.GetItems(i);
            TCT_DataValidation& v = *ws.dataValidations.dataValidation.Add();
            SetEnum(v.type, d.type);
            SetEnum(v.errorStyle, d.errorStyle);
            SetEnum(v.imeMode, d.imeMode);
            SetEnum(v.operator_, d.operator_);
            v.allowBlank = d.allowBlank;
            v.showDropDown = d.showDropDown;
            v.showInputMessage = d.showInputMessage;
            v.showErrorMessage = d.showErrorMessage;
            v.errorTitle = d.errorTitle;
            v.error = d.error;
            v.promptTitle = d.promptTitle;
            v.prompt = d.prompt;
            SetAreas(v.sqref, d.sqref);
            // Both formulas are copied whatever the operator is, so a rule with one operand simply
            // passes on an empty second text.
            v.formula1 = d.formula1;
            v.formula2 = d.formula2;
        }
    }

    CopyPrintOptions(sheet.PrintOptions, ws.printOptions);
    CopyPageMargins(sheet.PageMargins, ws.pageMargins);
    // Runs after WriteWorksheet has put the printer settings id into this element.
    // Manager.PaperSize steps in when the sheet has no size of its own.
    CopyPageSetup(sheet.PageSetup, Manager.PaperSize, ws.pageSetup);
    CopyHeaderFooter(sheet.HeaderFooter, ws.headerFooter);
    if (sheet.RowBreaks.Count() > 0) CopyBreaks(sheet.RowBreaks, ws.rowBreaks);
    if (sheet.ColBreaks.Count() > 0) CopyBreaks(sheet.ColBreaks, ws.colBreaks);

    for (int32_t i = 0; i < sheet.CustomProperties.Count(); ++i) {
        const TXssCustomProperty& c = *sheet.CustomProperties.GetItems(i);
        TCT_CustomProperty& p2 = *ws.customProperties.customPr.Add();
        p2.name = c.name;
        // The id comes from the model, so the relationship to the property's data must already
        // exist under that id.
        p2.r_id = c.rId;
    }

    for (int32_t i = 0; i < sheet.IgnoredErrors.Count(); ++i) {
        const TXssIgnoredError& e = *sheet.IgnoredErrors.GetItems(i);
        TCT_IgnoredError& ie = *ws.ignoredErrors.ignoredError.Add();
        // One entry can switch off several kinds of error for several areas at once; the flags
        // below apply to the whole list.
        SetAreas(ie.sqref, e.sqref);
        ie.evalError = e.evalError;
        ie.twoDigitTextYear = e.twoDigitTextYear;
        ie.numberStoredAsText = e.numberStoredAsText;
        ie.formula = e.formula;
        ie.formulaRange = e.formulaRange;
        ie.unlockedFormula = e.unlockedFormula;
        ie.emptyCellReference = e.emptyCellReference;
        ie.listDataValidation = e.listDataValidation;
        ie.calculatedColumn = e.calculatedColumn;
    }

    for (int32_t i = 0; i < sheet.SmartTags.Count(); ++i) {
        const TXssCellSmartTags& tags = *sheet.SmartTags.GetItems(i);
        TCT_CellSmartTags& cell = *ws.smartTags.cellSmartTags.Add();
        // Tags are grouped by cell: one element per cell, inside it one per tag, and inside that
        // the key and value pairs in model order.
        cell.r = tags.r.GetRefText();
        for (int32_t k = 0; k < tags.Count(); ++k) {
            const TXssCellSmartTag& t = *tags.GetItems(k);
            TCT_CellSmartTag& tag = *cell.cellSmartTag.Add();
            tag.type = t.type;
            tag.deleted = t.deleted;
            tag.xmlBased = t.xmlBased;
            for (int32_t n = 0; n < t.Count(); ++n) {
                TCT_CellSmartTagPr& pr2 = *tag.cellSmartTagPr.Add();
                pr2.key = t.GetItems(n)->key;
                pr2.val = t.GetItems(n)->val;
            }
        }
    }

    for (int32_t i = 0; i < sheet.OleObjects.Count(); ++i) {
        const TXssOleObject& o = *sheet.OleObjects.GetItems(i);
        TCT_OleObject& obj = *ws.oleObjects.oleObject.Add();
        obj.progId = o.progId;
        SetEnum(obj.dvAspect, o.dvAspect);
        obj.link = o.link;
        SetEnum(obj.oleUpdate, o.oleUpdate);
        obj.autoLoad = o.autoLoad;
        obj.shapeId = o.shapeId;
        // Relationship ids of embedded objects, and of the controls below, are kept from the
        // model. Renumbering the sheet's relationships would cut these objects off from their
        // parts.
        obj.r_id = o.rId;
    }

    for (int32_t i = 0; i < sheet.Controls.Count(); ++i) {
        const TXssControl& c = *sheet.Controls.GetItems(i);
        TCT_Control& control = *ws.controls.control.Add();
        control.shapeId = c.shapeId;
        control.r_id = c.rId;
        control.name = c.name;
    }

    for (int32_t i = 0; i < sheet.WebPublishItems.Count(); ++i)
        CopyWebPublishItem(*sheet.WebPublishItems.GetItems(i), *ws.webPublishItems.webPublishItem.Add());
}

// ---- chartsheet ----

void TXLSWriteXLSX::WriteChartsheet(TXssDataWorksheet& sheet) {
    // Needed by the drawing, VML and printer settings helpers, as for a worksheet. The merged cell
    // and hyperlink indexes are not reset, since a chartsheet has no cells to put them on.
    CurrentSheet = &sheet;
    TXssFileData& data = Manager.FileData();
    TOPC_XLSX& package = data.Package();
    const int32_t i = sheet.Index;
    CurrentSheetPart = package.AddChartsheet(i + 1);
    TOPCItem& part = *CurrentSheetPart;
    data.WriteSheetParts(i, part);

    TCT_Chartsheet& cs = Document->GetChartsheet();
    // Must come before the ids are stored below, for clearing later would remove the links to the
    // parts already written.
    cs.Clear();
    // The drawing holds the chart that the sheet shows, so its part is written first and its id
    // stored for the sheet to refer to.
    if (sheet.Drawing && sheet.Drawing->HasContent()) cs.drawing.r_id = WriteDrawing(part);
    if (!sheet.Vml.IsEmpty() || (sheet.Comments && sheet.Comments->Count() > 0))
        cs.legacyDrawing.r_id = WriteVmlDrawing(part);
    if (sheet.PageSetup.PrinterSettings && sheet.PageSetup.PrinterSettings->GetSize() > 0)
        cs.pageSetup.r_id = WritePrinterSettings(part);
    // Set for each sheet, because the document is shared and writing a table on an earlier sheet
    // switches it to false.
    SetRootNamespaces(true);

    cs.sheetPr.published = sheet.SheetPr.published;
    cs.sheetPr.codeName = sheet.SheetPr.codeName;
    if (sheet.SheetPr.tabColor.ColorType != xcctUnassigned) CopyColor(sheet.SheetPr.tabColor, cs.sheetPr.tabColor);
    for (int32_t v = 0; v < sheet.SheetViews.Count(); ++v) {
        const TXssSheetView& view = *sheet.SheetViews.GetItems(v);
        // Just these three settings are taken from the view; grid lines, panes and selections have
        // no meaning without cells.
        TCT_ChartsheetView& e = *cs.sheetViews.sheetView.Add();
        e.zoomScale = view.zoomScale;
        e.workbookViewId = view.workbookViewId;
        e.zoomToFit = view.zoomToFit;
    }
    cs.sheetProtection.password = sheet.SheetProtection.password;
    cs.sheetProtection.objects = sheet.SheetProtection.objects;
    CopyPageMargins(sheet.PageMargins, cs.pageMargins);
    CopyHeaderFooter(sheet.HeaderFooter, cs.headerFooter);
    for (int32_t w = 0; w < sheet.WebPublishItems.Count(); ++w)
        CopyWebPublishItem(*sheet.WebPublishItems.GetItems(w), *cs.webPublishItems.webPublishItem.Add());

    TStream* stream = package.CreateItemStream(part);
    // Nothing is pulled in through callbacks here: the element is complete by now, so no writer
    // object or guard is needed around the save.
    Document->SaveToStream<TCT_Chartsheet>(*stream);
    package.CloseItemStream(part, stream);
    package.CloseItem(part);
    // The element is shared by all chartsheets, so the copied data is dropped once it has been
    // saved.
    cs.Clear();
}

}  // namespace qm
