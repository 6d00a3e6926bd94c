// The styles part: the model's style lists written in full and in order, so that every index a
// cell or a cell format holds keeps its meaning.
#include "excel/component/XLSWriteXLSX.h"

#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/package/XssFileData.h"
#include "excel/spreadsheetml/XgdDocXLSX.h"

namespace qm {

using namespace qm::xlsx;

// Turns the style model into a stylesheet document tree and saves that tree as the styles part of
// the package. WriteStyles drives the work: it clears the tree, walks the model's lists one after
// another, hands single records to the Copy helpers, then serialises the result through a memory
// stream. The helpers only fill the element they are given, so the same ones serve both full
// formats and differential formats. Records refer to one another by the Index stored in the model
// object, which is why a null entry in an indexed list still gets a blank element.
void TXLSWriteXLSX::CopyFill(const TXssFill& fill, TCT_Fill& element) {
    if (const TXssGradientFill* g = fill.GetGradient()) {
        TCT_GradientFill& target = element.gradientFill;
        // The gradient branch returns before the pattern code, so a fill is written as a gradient
        // or as a pattern and not as both. Stops keep their model order.
        for (int32_t i = 0; i < g->GetStops().Count(); ++i) {
            const TXssGradientStop& stop = *g->GetStops().GetItems(i);
            TCT_GradientStop& s = *target.stop.Add();
            s.position = stop.GetPosition();
            CopyColor(stop.GetColor(), s.color);
        }
        // Type 0 is left at the element's default, and a value at or beyond the enum count is
        // dropped instead of being cast to an enumerator that does not exist.
        if (g->GetGradientType() != 0 && g->GetGradientType() < XgdEnumCount(TST_GradientType{}))
            target.type = static_cast<TST_GradientType>(g->GetGradientType());
        target.degree = g->GetDegree();
        target.left = g->GetLeft();
        target.right = g->GetRight();
        target.top = g->GetTop();
        target.bottom = g->GetBottom();
        return;
    }
    TCT_PatternFill& p = element.patternFill;
    // With efpNone the pattern type stays unset, but both colours are still copied.
    if (fill.GetPatternType() != efpNone) p.patternType = static_cast<TST_PatternType>(fill.GetPatternType());
    CopyColor(fill.GetFgColor(), p.fgColor);
    CopyColor(fill.GetBgColor(), p.bgColor);
}

void TXLSWriteXLSX::CopyBorder(const TXssBorder& border, TCT_Border& element) {
    const std::uint8_t options = border.GetOptions();
    element.diagonalUp = (options & TXssBorder::DiagonalUp) != 0;
    element.diagonalDown = (options & TXssBorder::DiagonalDown) != 0;
    element.outline = (options & TXssBorder::Outline) != 0;
    // Pairing each model edge with its target lets one loop apply the same rules to all seven
    // edges. The pairs hold pointers, so writing through them changes the caller's element
    // directly.
    const std::pair<const TXssBorderPr*, TCT_BorderPr*> edges[] = {
        {&border.Left, &element.left},         {&border.Right, &element.right},
        {&border.Top, &element.top},           {&border.Bottom, &element.bottom},
        {&border.Diagonal, &element.diagonal}, {&border.Vertical, &element.vertical},
        {&border.Horizontal, &element.horizontal}};
    for (const auto& [from, to] : edges) {
        // An edge with no style, or with one outside the enum, keeps the default style. Its colour
        // is copied regardless.
        if (from->Style != cbsNone && from->Style < XgdEnumCount(TST_BorderStyle{}))
            to->style = static_cast<TST_BorderStyle>(from->Style);
        CopyColor(from->Color, to->color);
    }
}

void TXLSWriteXLSX::CopyAlignment(const TXssCellAlignment& alignment, TCT_CellAlignment& element) {
    const std::uint8_t h = alignment.GetHorizAlignment();
    if (h != 0 && h < XgdEnumCount(TST_HorizontalAlignment{})) element.horizontal = static_cast<TST_HorizontalAlignment>(h);
    const std::uint8_t v = alignment.GetVertAlignment();
    // The value left unset here is 2, not 0 as for horizontal. A vertical value of 0 is therefore
    // written explicitly, and changing this test to match the horizontal one would lose it.
    if (v != 2 && v < XgdEnumCount(TST_VerticalAlignment{})) element.vertical = static_cast<TST_VerticalAlignment>(v);
    element.textRotation = alignment.GetRotation();
    element.indent = alignment.GetIndent();
    element.relativeIndent = alignment.GetRelativeIndent();
    element.readingOrder = alignment.GetReadingOrder();
    // The three switches are packed in the low bits: options of 5 gives wrapText and
    // justifyLastLine true and shrinkToFit false.
    const std::uint8_t options = alignment.GetOptions();
    element.wrapText = (options & 1) != 0;
    element.shrinkToFit = (options & 2) != 0;
    element.justifyLastLine = (options & 4) != 0;
}

// Both flags are assigned even when their bit is clear, so bits of 0 yields an explicit locked =
// false. Callers must decide beforehand whether a protection should be written at all.
void TXLSWriteXLSX::CopyProtection(std::uint8_t bits, TCT_CellProtection& element) {
    element.locked = (bits & 1) != 0;
    element.hidden = (bits & 2) != 0;
}

// Serves both format lists. cellFormats is true only for the cell formats, which alone point to a
// parent style format through xfId.
void TXLSWriteXLSX::CopyXfs(const TXssXFs& formats, TCT_XfXgdList& list, bool cellFormats) {
    for (int32_t i = 0; i < formats.Count(); ++i) {
        // The element is added before the null test so that later formats keep their positions.
        // With a null at position 1, the format at position 2 is still written third.
        TCT_Xf& x = *list.Add();
        const TXssXF* xf = formats.GetItems(i);
        if (!xf) continue;
        const std::uint8_t apply = xf->GetApplyFlags();
        x.applyNumberFormat = (apply & TXssXF::ApplyNumFmt) != 0;
        x.applyFont = (apply & TXssXF::ApplyFont) != 0;
        x.applyFill = (apply & TXssXF::ApplyFill) != 0;
        x.applyBorder = (apply & TXssXF::ApplyBorder) != 0;
        x.applyAlignment = (apply & TXssXF::ApplyAlignment) != 0;
        x.applyProtection = (apply & TXssXF::ApplyProtection) != 0;
        // The references are the Index values held by the model objects, not positions searched
        // for here, so each Index must agree with the order in which WriteStyles writes that list.
        // A missing object leaves the element's default id.
        if (xf->GetNumFmt()) x.numFmtId = xf->GetNumFmt()->Index;
        if (xf->GetFont()) x.fontId = xf->GetFont()->Index;
        if (xf->GetFill()) x.fillId = xf->GetFill()->Index;
        if (xf->GetBorder()) x.borderId = xf->GetBorder()->Index;
        if (cellFormats && xf->GetStyleXF()) x.xfId = xf->GetStyleXF()->Index;
        CopyAlignment(xf->GetAlignment(), x.alignment);
        CopyProtection(xf->GetProtection(), x.protection);
        x.quotePrefix = xf->GetQuotePrefix();
        x.pivotButton = xf->GetPivotButton();
    }
}

void TXLSWriteXLSX::WriteStyles() {
    TOPC_XLSX& package = Manager.FileData().Package();
    TOPCItem* part = package.AddStyles();
    SetRootNamespaces(false);
    const TXssDataStyleSheet& styles = Manager.StyleSheet();
    TCT_Stylesheet& ss = Document->GetStyleSheet();
    // The stylesheet object belongs to Document and the code below only appends to its lists, so
    // entries from an earlier write would remain without this.
    ss.Clear();

    // Number formats are looked up by id rather than by position, so skipping entries here is
    // harmless, unlike in the lists below. The count must then be tallied: three formats of which
    // one is custom give a count of 1, not 3.
    int32_t custom = 0;
    for (int32_t i = 0; i < styles.NumFmts.Count(); ++i) {
        const TXssNumberFormat* f = styles.NumFmts.GetItems(i);
        if (!f || !f->IsCustom()) continue;
        TCT_NumFmt& n = *ss.numFmts.numFmt.Add();
        n.numFmtId = f->Index;
        n.formatCode = f->GetFormatString();
        ++custom;
    }
    ss.numFmts.count = custom;

    // The full list size is the right count because a null font still adds a default element.
    // Fills and borders follow the same pattern.
    ss.fonts.count = styles.Fonts.Count();
    for (int32_t i = 0; i < styles.Fonts.Count(); ++i) {
        TCT_Font& font = *ss.fonts.font.Add();
        if (const TXssFont* f = styles.Fonts.GetItems(i)) CopyFont(*f, font);
    }
    ss.fills.count = styles.Fills.Count();
    for (int32_t i = 0; i < styles.Fills.Count(); ++i) {
        TCT_Fill& fill = *ss.fills.fill.Add();
        if (const TXssFill* f = styles.Fills.GetItems(i)) CopyFill(*f, fill);
    }
    ss.borders.count = styles.Borders.Count();
    for (int32_t i = 0; i < styles.Borders.Count(); ++i) {
        TCT_Border& border = *ss.borders.border.Add();
        if (const TXssBorder* b = styles.Borders.GetItems(i)) CopyBorder(*b, border);
    }
    // Style formats and cell formats go to separate lists, each with its own numbering. A cell
    // format's xfId points into the first of them.
    ss.cellStyleXfs.count = styles.StyleXFs.Count();
    CopyXfs(styles.StyleXFs, ss.cellStyleXfs.xf, false);
    ss.cellXfs.count = styles.XFs.Count();
    CopyXfs(styles.XFs, ss.cellXfs.xf, true);

    ss.cellStyles.count = styles.CellStyles.Count();
    for (int32_t i = 0; i < styles.CellStyles.Count(); ++i) {
        TCT_CellStyle& c = *ss.cellStyles.cellStyle.Add();
        const TXssCellStyle* style = styles.CellStyles.GetItems(i);
        if (!style) continue;
        c.name = style->GetName();
        c.builtinId = style->GetBuiltinId();
        c.iLevel = style->GetLevel();
        c.hidden = style->GetHidden();
        c.customBuiltin = style->GetCustomBuiltin();
        // A style without a format falls back to 0, the first entry of the style formats.
        c.xfId = style->GetXF() ? style->GetXF()->Index : 0;
    }

    ss.dxfs.count = styles.DXFs.Count();
    for (int32_t i = 0; i < styles.DXFs.Count(); ++i) {
        // Differential formats are referenced by position, for example from the table style
        // elements below, so a null one still takes up its place.
        TCT_Dxf& d = *ss.dxfs.dxf.Add();
        const TXssDXF* dxf = styles.DXFs.GetItems(i);
        if (!dxf) continue;
        // Each part is copied only if the model has it, since a differential format changes just
        // the properties it states.
        if (dxf->GetFont()) CopyFont(*dxf->GetFont(), d.font);
        // Id and format code are stored inside the differential format itself, so it does not
        // depend on the numFmts list. A format with an empty string is left out entirely.
        if (const TXssNumberFormat* f = dxf->GetNumFmt(); f && !f->GetFormatString().empty()) {
            d.numFmt.numFmtId = f->Index;
            d.numFmt.formatCode = f->GetFormatString();
        }
        if (dxf->GetFill()) CopyFill(*dxf->GetFill(), d.fill);
        if (dxf->GetAlignment()) CopyAlignment(*dxf->GetAlignment(), d.alignment);
        if (dxf->GetBorder()) CopyBorder(*dxf->GetBorder(), d.border);
        // Only a format that has a protection writes one: a locked="0" added to every
        // differential format would unlock the cells it applies to.
        if (dxf->HasProtection) CopyProtection(dxf->GetProtection(), d.protection);
    }

    ss.tableStyles.defaultTableStyle = styles.TableStyles.DefaultTableStyle;
    ss.tableStyles.defaultPivotStyle = styles.TableStyles.DefaultPivotStyle;
    ss.tableStyles.count = styles.TableStyles.Count();
    for (int32_t i = 0; i < styles.TableStyles.Count(); ++i) {
        TCT_TableStyle& t = *ss.tableStyles.tableStyle.Add();
        const TXssTableStyle* style = styles.TableStyles.GetItems(i);
        if (!style) continue;
        t.name = style->GetName();
        t.pivot = style->GetPivot();
        t.table = style->GetTable();
        for (int32_t k = 0; k < style->GetElements().Count(); ++k) {
            const TXssTableStyleElement& e = *style->GetElements().GetItems(k);
            TCT_TableStyleElement& element = *t.tableStyleElement.Add();
            // Type 0 is assigned here like any other valid value. Only a value outside the enum
            // leaves the default.
            if (e.GetType() < XgdEnumCount(TST_TableStyleType{})) element.type = static_cast<TST_TableStyleType>(e.GetType());
            element.size = e.GetSize();
            // dxfId is set only when a format exists, because 0 is itself a valid position and
            // would select the first differential format.
            if (e.GetDXF()) element.dxfId = e.GetDXF()->Index;
        }
    }

    for (int32_t i = 0; i < styles.IndexedColors.Count(); ++i) {
        const TXssIndexColorObj* c = styles.IndexedColors.GetItems(i);
        // Palette entries are found by position, so a null one is written as 0 rather than
        // skipped, which would shift the colours after it.
        ss.colors.indexedColors.rgbColor.Add()->rgb = c ? static_cast<std::uint32_t>(c->GetRGB()) : 0;
    }
    for (int32_t i = 0; i < styles.Colors.Count(); ++i) {
        TCT_Color& color = *ss.colors.mruColors.color.Add();
        if (const TXssColorObj* c = styles.Colors.GetItems(i)) CopyColor(c->GetColor(), color);
    }

    // The whole tree is serialised into memory first. Saving leaves the position at the end of the
    // data, so it is moved back to the start before the stream is handed to the package.
    TMemoryStream stream;
    Document->SaveToStream<TCT_Stylesheet>(stream);
    stream.SetPosition(0);
    package.WriteItem(*part, stream);
    package.CloseItem(*part);
}

}  // namespace qm
