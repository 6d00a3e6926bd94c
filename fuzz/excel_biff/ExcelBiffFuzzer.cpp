// libFuzzer entry of the .xls reader, the BIFF record storage and the external-reference tables.
#include "fuzz/FuzzAsanOptions.h"
#include "fuzz/excel_biff/ExcelBiffFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qm::fuzz::ParseBiffRecords(data, size);
    return qm::fuzz::ReadWorkbookInput(data, size);
}
