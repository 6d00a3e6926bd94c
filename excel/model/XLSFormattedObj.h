#pragma once
#include <cstdint>

#include "excel/model/XLSCellMMU.h"
#include "excel/model/XssDataStyleSheet.h"

// Format objects: each stands for one target (a cell, a row or a column) chosen by position,
// holds the cell format to give it, and writes that format back with ApplyFormat.
namespace qm {

class TXLSFormattedObj {
public:
    explicit TXLSFormattedObj(TXssXFs& styles) : Styles(styles), Format(styles.GetDefaultXF()) {}
    virtual ~TXLSFormattedObj() = default;
    TXLSFormattedObj(const TXLSFormattedObj&) = delete;
    TXLSFormattedObj& operator=(const TXLSFormattedObj&) = delete;

    virtual void ApplyFormat() = 0;
    int32_t FormatIndex() const { return Format ? Format->Index : 0; }

    TXssXFs& Styles;
    TXssXF* Format;  // borrowed from the style sheet
};

// One cell of a sheet; nothing is created for a cell that does not exist.
class TXLSCell : public TXLSFormattedObj {
public:
    TXLSCell(TXssXFs& styles, TXLSCellMMU& cells) : TXLSFormattedObj(styles), Cells(cells) {}
    void Select(int32_t col, int32_t row);
    void ApplyFormat() override;

    TXLSCellMMU& Cells;
    int32_t Col = 0;
    int32_t Row = 0;
};

// Feature object of the workbook layer; nothing of this system formats cells through it.
class TXLSFormattedCell {};

}  // namespace qm
