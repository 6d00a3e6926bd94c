/*
 * Gives access to the format of a sheet's rows through one row object that Items points at the row
 * asked for, so a later call changes what an earlier reference shows.
 */
#include "excel/model/XLSRow.h"

#include "excel/model/XssXFEditor.h"

namespace qm {

TXLSRow::TXLSRow(TXLSRows& owner) : TXLSFormattedObj(owner.StyleSheet.XFs), Owner(owner) {}

void TXLSRow::ApplyFormat() {
    TXLSRowRecord* record = Owner.Cells.FindRowRecord(Row);
    if (!record) record = Owner.Cells.AddRow(Row, 0);
    TXssXFEditor& editor = *Owner.StyleSheet.XFEditor;
    // Style 0 is neither released nor taken into use; the old XF has to be released before
    // record->Style is overwritten.
    if (record->Style != 0) editor.ReleaseXF(Styles.GetItems(record->Style));
    record->Style = static_cast<std::uint16_t>(FormatIndex());
    if (record->Style != 0) editor.UseXF(record->Style);
}

TXLSRows::TXLSRows(TXssDataStyleSheet& styleSheet, TXLSCellMMU& cells)
    : StyleSheet(styleSheet), Cells(cells), row_(std::make_unique<TXLSRow>(*this)) {}

TXLSRow& TXLSRows::Items(int32_t row) {
    row_->Row = row;
    TXLSRowRecord* record = Cells.FindRowRecord(row);
    TXssXF* xf = record && record->Style != 0 ? StyleSheet.XFs.GetItems(record->Style) : nullptr;
    row_->Format = xf ? xf : StyleSheet.XFs.GetDefaultXF();
    return *row_;
}

}  // namespace qm
