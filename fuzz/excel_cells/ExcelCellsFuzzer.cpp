// libFuzzer entry of the cell scanner against the element events.
#include "fuzz/excel_cells/ExcelCellsFuzz.h"
// The element classes are generated into the build tree at build time.
#include "excel/spreadsheetml/xgdParseXLSX.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (qm::fuzz::ReadCellsLog(data, size, false) != qm::fuzz::ReadCellsLog(data, size, true)) __builtin_trap();
    return 0;
}
