/*
 * Converts cell references, area lists and underline kinds between the text or ordinals of the
 * SpreadsheetML elements and the numbers of the workbook model, with one overload for each
 * direction.
 */
#include "excel/xlsx/XLSModelCopy.h"

#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm {

void XgdCopy(const std::string& source, TXLSCellAreaRec& target) {
    TXLSCellAreaRec area;
    XssUtils::RefStrToArea(area, source);
    target = area;
}

void XgdCopy(const TXLSCellAreaRec& source, std::string& target) {
    target = XssUtils::AreaToRefStr(source);
}

void XgdCopyCell(const TXLSCellAreaRec& source, std::string& target) {
    // An area with a negative column or row holds no cell and becomes an empty text instead of a
    // reference.
    target = source.Col1 < 0 || source.Row1 < 0 ? std::string() : XssUtils::ColRowToRefStr(source.Col1, source.Row1);
}

void XgdCopy(const std::string& source, TCellRef& target) {
    target.SetRefText(source);
}

void XgdCopy(const TCellRef& source, std::string& target) {
    target = source.GetRefText();
}

void XgdCopy(const TStringXgdList& source, TCellAreas& target) {
    if (source.GetCount() > 0) target.SetAsString(source.GetDelimitedText());
}

void XgdCopy(const TBaseCellAreas& source, TStringXgdList& target) {
    // Returning before Clear keeps the target's items when the source has no area.
    if (source.Count() == 0) return;
    target.Clear();
    for (int32_t i = 0; i < source.Count(); ++i) {
        const TCellArea& a = *source.GetItems(i);
        target.Add(XssUtils::AreaToRefStr({a.GetRow1(), a.GetRow2(), a.GetCol1(), a.GetCol2()}));
    }
}

void XgdCopyUnderline(const xlsx::TXgdEnum<xlsx::TST_UnderlineValues>& source, TXssUnderline& target) {
    const uint8_t u = source.Ordinal();
    // Single, ordinal 0, becomes 1 because the model starts with none; ordinals from stuvNone up
    // become none.
    target = u >= xlsx::stuvNone ? xulNone : static_cast<TXssUnderline>(u + 1);
}

void XgdCopyUnderline(const TXssUnderline& source, xlsx::TXgdEnum<xlsx::TST_UnderlineValues>& target) {
    target = source == xulNone ? xlsx::stuvNone : static_cast<xlsx::TST_UnderlineValues>(source - 1);
}

}  // namespace qm
