/*
 * Loads a cell's format by position and stores the held one back.
 */
#include "excel/model/XLSFormattedObj.h"

namespace qm {

void TXLSCell::Select(int32_t col, int32_t row) {
    Col = col;
    Row = row;
    TXLSCellItem item;
    // Reset first, so a missing cell keeps no format from an earlier selection.
    Format = Styles.GetDefaultXF();
    if (Cells.FindCell(col, row, item)) {
        if (TXssXF* xf = Styles.GetItems(TXLSCellMMU::GetStyle(item))) Format = xf;
    }
}

void TXLSCell::ApplyFormat() {
    TXLSCellItem item;
    if (Cells.FindCell(Col, Row, item)) Cells.SetCellStyle(Col, Row, item, FormatIndex());
}

}  // namespace qm
