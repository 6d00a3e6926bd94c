// libFuzzer entry of the SpreadsheetML element classes.
#include "fuzz/excel_sml/ExcelSmlFuzz.h"
// The element classes are generated into the build tree at build time.
#include "excel/spreadsheetml/xgdParseXLSX.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::ParseSpreadsheetMlInput(data, size);
}
