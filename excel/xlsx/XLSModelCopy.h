#pragma once
#include <string>

#include "excel/model/XLSCellAreas.h"
#include "excel/model/XssStyleParts.h"
#include "excel/model/XssUtils.h"
#include "excel/xlsx/package/xgdPLists.h"
#include "excel/xlsx/spreadsheetml/XgdXlsxBase.h"

namespace qm::xlsx {
enum TST_UnderlineValues : uint8_t;
}

// The model's own kinds of field for the generated copies between the SpreadsheetML elements and
// the workbook model (ToModel, ToElement): the element keeps a cell, an area or a list of areas as
// its text, the model as numbers. Found by argument-dependent lookup from the generated code.
namespace qm {

// An empty text clears the area.
void XgdCopy(const std::string& source, TXLSCellAreaRec& target);
void XgdCopy(const TXLSCellAreaRec& source, std::string& target);
// Only the top left cell, for a field that names one cell (a view's first cell, an active cell).
void XgdCopyCell(const TXLSCellAreaRec& source, std::string& target);

// A text that names no cell leaves the reference as it was.
void XgdCopy(const std::string& source, TCellRef& target);
void XgdCopy(const TCellRef& source, std::string& target);

// An empty list leaves the other side as it is (a selection's element starts at "A1").
void XgdCopy(const TStringXgdList& source, TCellAreas& target);
void XgdCopy(const TBaseCellAreas& source, TStringXgdList& target);

// A font's styles as bits (&<bit> in the tables), the ordinal of each style its bit's place.
template <typename E>
bool XgdBit(TSet<E> set, unsigned bit) {
    return (set.Bits() & bit) != 0;
}

template <typename E>
void XgdCopyBit(bool source, TSet<E>& set, unsigned bit) {
    set = TSet<E>::FromBits(source ? set.Bits() | bit : set.Bits() & ~bit);
}

// The model counts underlines from none; the schema's list starts at single and ends with none.
void XgdCopyUnderline(const xlsx::TXgdEnum<xlsx::TST_UnderlineValues>& source, TXssUnderline& target);
void XgdCopyUnderline(const TXssUnderline& source, xlsx::TXgdEnum<xlsx::TST_UnderlineValues>& target);

// Every item of an element list into a new item of the model's list.
template <typename TElements, typename TModels>
void ItemsToModel(const TElements& source, TModels& target) {
    for (int32_t i = 0; i < source.Count(); ++i) ToModel(*source.GetItems(i), *target.Add());
}

// Every item of the model's list into a new item of an element list.
template <typename TModels, typename TElements>
void ItemsToElements(const TModels& source, TElements& target) {
    for (int32_t i = 0; i < source.Count(); ++i) ToElement(*source.GetItems(i), *target.Add());
}

}  // namespace qm
