// libFuzzer entry of the ZIP archive and the workbook package: arbitrary bytes opened as a
// package, every part read.
#include "fuzz/excel_zip/ExcelZipFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::OpenPackageInput(data, size);
}
