// libFuzzer entry of the cell scanner against the element events.
#include "fuzz/excel_cells/ExcelCellsFuzz.h"

// Reads the same bytes five times and traps as soon as one of the four later logs differs from the
// first, the one made with the third argument false.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string events = qm::fuzz::ReadCellsLog(data, size, false);
    if (events != qm::fuzz::ReadCellsLog(data, size, true)) __builtin_trap();
    if (events != qm::fuzz::ReadCellsLog(data, size, true, nullptr, true)) __builtin_trap();
    if (events != qm::fuzz::ReadCellsLog(data, size, true, nullptr, true, true)) __builtin_trap();
    if (events != qm::fuzz::ReadCellsLog(data, size, true, nullptr, false, true)) __builtin_trap();
    return 0;
}
