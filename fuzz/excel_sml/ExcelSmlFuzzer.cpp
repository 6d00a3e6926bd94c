// libFuzzer entry of the SpreadsheetML element classes.
#include "fuzz/excel_sml/ExcelSmlFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::ParseSpreadsheetMlInput(data, size);
}
