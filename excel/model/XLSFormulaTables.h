#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XssUtils.h"

// What the formula codecs need of the worksheet tables (structured references); the workbook
// component answers for its tables.
namespace qm {

struct TFormulaTable {
    int32_t Index = -1;  // workbook-wide table number, stored in the tokens
    int32_t Sheet = -1;  // the worksheet that holds it
    std::string Name;
    TXLSCellAreaRec Area;  // header, data and totals rows
    int32_t HeaderRows = 1;
    int32_t TotalsRows = 0;
    std::vector<std::string> Columns;  // the column names, first to last
};

class TXLSFormulaTables {
public:
    virtual ~TXLSFormulaTables() = default;
    // By name, ignoring case, on any sheet.
    virtual bool FindTable(std::string_view name, TFormulaTable& table) const = 0;
    // The table of the sheet that contains the cell.
    virtual bool TableAt(int32_t sheet, int32_t col, int32_t row, TFormulaTable& table) const = 0;
    virtual bool TableByIndex(int32_t index, TFormulaTable& table) const = 0;
};

}  // namespace qm
