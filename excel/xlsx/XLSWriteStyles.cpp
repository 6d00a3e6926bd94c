// The styles part: the model's style lists written in full and in order, so that every index a
// cell or a cell format holds keeps its meaning.
#include "excel/xlsx/XLSWriteXLSX.h"

#include "excel/xlsx/XLSModelCopy.h"

#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm {

using namespace qm::xlsx;

// A gradient takes precedence: its stops and attributes go into gradientFill and the method
// returns before patternFill is touched, so the element gets one kind of fill. Without a gradient
// the pattern and its two colours are copied.
void TXLSWriteXLSX::CopyFill(const TXssFill& fill, TCT_Fill& element) {
    if (const TXssGradientFill* g = fill.GetGradient()) {
        TCT_GradientFill& target = element.gradientFill;
        for (int32_t i = 0; i < g->GetStops().Count(); ++i) {
            const TXssGradientStop& stop = *g->GetStops().GetItems(i);
            TCT_GradientStop& s = *target.stop.Add();
            ToElement(stop, s);
            CopyColor(stop.GetColor(), s.color);
        }
        ToElement(*g, target);
        return;
    }
    TCT_PatternFill& p = element.patternFill;
    ToElement(fill, p);
    CopyColor(fill.GetFgColor(), p.fgColor);
    CopyColor(fill.GetBgColor(), p.bgColor);
    // A fill without a pattern and without colours says "none", so that the element is there:
    // an empty fill is one that readers refuse.
    if (!p.patternType.IsSet() && fill.GetFgColor().ColorType == xcctUnassigned &&
        fill.GetBgColor().ColorType == xcctUnassigned)
        p.patternType = stptNone;
}

void TXLSWriteXLSX::CopyBorder(const TXssBorder& border, TCT_Border& element) {
    ToElement(border, element);
    // Pairs each model edge with its element, so that one loop treats all seven alike.
    const std::pair<const TXssBorderPr*, TCT_BorderPr*> edges[] = {
        {&border.Left, &element.left},         {&border.Right, &element.right},
        {&border.Top, &element.top},           {&border.Bottom, &element.bottom},
        {&border.Diagonal, &element.diagonal}, {&border.Vertical, &element.vertical},
        {&border.Horizontal, &element.horizontal}};
    for (const auto& [from, to] : edges) {
        ToElement(*from, *to);
        CopyColor(from->Color, to->color);
    }
}

// Position is identity here: one element is added per model entry, and a null entry stays as an
// empty xf. With a null at index 1, the format at index 2 is still the third element, and a cell
// holding 2 still finds it.
void TXLSWriteXLSX::CopyXfs(const TXssXFs& formats, TCT_XfXgdList& list, bool cellFormats) {
    for (int32_t i = 0; i < formats.Count(); ++i) {
        TCT_Xf& x = *list.Add();
        const TXssXF* xf = formats.GetItems(i);
        if (!xf) continue;
        ToElement(*xf, x);
        // References are written as the Index of the shared object, so they hold only while the
        // fonts, fills and borders are written whole and in list order. An absent reference leaves
        // its attribute unset.
        if (xf->GetNumFmt()) x.numFmtId = xf->GetNumFmt()->Index;
        if (xf->GetFont()) x.fontId = xf->GetFont()->Index;
        if (xf->GetFill()) x.fillId = xf->GetFill()->Index;
        if (xf->GetBorder()) x.borderId = xf->GetBorder()->Index;
        // Only cell formats point to a style format. The entries of cellStyleXfs are the targets
        // of these references, so they are copied with cellFormats false.
        if (cellFormats && xf->GetStyleXF()) x.xfId = xf->GetStyleXF()->Index;
        ToElement(xf->GetAlignment(), x.alignment);
        ToElement(xf->GetProtection(), x.protection);
    }
}

void TXLSWriteXLSX::WriteStyles() {
    TOPC_XLSX& package = Manager.FileData().Package();
    TOPCItem* part = package.AddStyles();
    SetRootNamespaces(false);
    const TXssDataStyleSheet& styles = Manager.StyleSheet();
    TCT_Stylesheet& ss = Document->GetStyleSheet();
    // The element belongs to the shared document, so it is emptied before the lists are added;
    // leftovers would shift every index.
    ss.Clear();

    // Built-in formats are left out, which shifts nothing, because a number format is found by its
    // numFmtId and not by its place. The count is therefore taken while adding: of five formats
    // with two custom ones, it ends at 2.
    int32_t custom = 0;
    for (int32_t i = 0; i < styles.NumFmts.Count(); ++i) {
        const TXssNumberFormat* f = styles.NumFmts.GetItems(i);
        if (!f || !f->IsCustom()) continue;
        TCT_NumFmt& n = *ss.numFmts.numFmt.Add();
        n.numFmtId = f->Index;
        ToElement(*f, n);
        ++custom;
    }
    ss.numFmts.count = custom;

    // The count is that of the model list with its null entries, and the loop adds an element for
    // those too, so count and content agree. The fills, borders and formats below are handled the
    // same way.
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
    ss.cellStyleXfs.count = styles.StyleXFs.Count();
    CopyXfs(styles.StyleXFs, ss.cellStyleXfs.xf, false);
    ss.cellXfs.count = styles.XFs.Count();
    CopyXfs(styles.XFs, ss.cellXfs.xf, true);

    ss.cellStyles.count = styles.CellStyles.Count();
    for (int32_t i = 0; i < styles.CellStyles.Count(); ++i) {
        TCT_CellStyle& c = *ss.cellStyles.cellStyle.Add();
        const TXssCellStyle* style = styles.CellStyles.GetItems(i);
        if (!style) continue;
        ToElement(*style, c);
        // A style without a format falls back to 0, the first entry of cellStyleXfs.
        c.xfId = style->GetXF() ? style->GetXF()->Index : 0;
    }

    ss.dxfs.count = styles.DXFs.Count();
    for (int32_t i = 0; i < styles.DXFs.Count(); ++i) {
        // A differential format holds only what it changes, so each piece is copied only if the
        // model has it. A null entry still leaves an empty dxf, because dxfId values count
        // positions.
        TCT_Dxf& d = *ss.dxfs.dxf.Add();
        const TXssDXF* dxf = styles.DXFs.GetItems(i);
        if (!dxf) continue;
        if (dxf->GetFont()) CopyFont(*dxf->GetFont(), d.font);
        if (const TXssNumberFormat* f = dxf->GetNumFmt(); f && !f->GetFormatString().empty()) {
            d.numFmt.numFmtId = f->Index;
            ToElement(*f, d.numFmt);
        }
        if (dxf->GetFill()) CopyFill(*dxf->GetFill(), d.fill);
        if (dxf->GetAlignment()) ToElement(*dxf->GetAlignment(), d.alignment);
        if (dxf->GetBorder()) CopyBorder(*dxf->GetBorder(), d.border);
        // Only a format that has a protection writes one: a locked="0" added to every
        // differential format would unlock the cells it applies to.
        if (dxf->HasProtection) ToElement(dxf->GetProtection(), d.protection);
    }

    ToElement(styles.TableStyles, ss.tableStyles);
    ss.tableStyles.count = styles.TableStyles.Count();
    for (int32_t i = 0; i < styles.TableStyles.Count(); ++i) {
        TCT_TableStyle& t = *ss.tableStyles.tableStyle.Add();
        const TXssTableStyle* style = styles.TableStyles.GetItems(i);
        if (!style) continue;
        ToElement(*style, t);
        for (int32_t k = 0; k < style->GetElements().Count(); ++k) {
            const TXssTableStyleElement& e = *style->GetElements().GetItems(k);
            TCT_TableStyleElement& element = *t.tableStyleElement.Add();
            ToElement(e, element);
            // Without a differential format dxfId stays unset; a 0 would point to the first dxf.
            if (e.GetDXF()) element.dxfId = e.GetDXF()->Index;
        }
    }

    // Palette entries are found by position, so a missing one is written as colour 0 and not
    // skipped.
    for (int32_t i = 0; i < styles.IndexedColors.Count(); ++i) {
        TCT_RgbColor& color = *ss.colors.indexedColors.rgbColor.Add();
        if (const TXssIndexColorObj* c = styles.IndexedColors.GetItems(i))
            ToElement(*c, color);
        else
            color.rgb = 0;
    }
    for (int32_t i = 0; i < styles.Colors.Count(); ++i) {
        TCT_Color& color = *ss.colors.mruColors.color.Add();
        if (const TXssColorObj* c = styles.Colors.GetItems(i)) CopyColor(c->GetColor(), color);
    }

    TMemoryStream stream;
    Document->SaveToStream<TCT_Stylesheet>(stream);
    // Saving leaves the stream at its end, so it is rewound for the package to read the part from
    // its first byte.
    stream.SetPosition(0);
    package.WriteItem(*part, stream);
    package.CloseItem(*part);
}

}  // namespace qm
