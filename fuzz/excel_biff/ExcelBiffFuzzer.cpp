// libFuzzer entry of the BIFF record storage and the external-reference tables.
#include "fuzz/excel_biff/ExcelBiffFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::ParseBiffRecords(data, size);
}
