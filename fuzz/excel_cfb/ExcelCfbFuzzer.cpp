// libFuzzer entry of the compound file and the BIFF record stream: arbitrary bytes opened as a
// compound file, every element read and written back, every record of the workbook stream
// walked with joining on, a password tried on FILEPASS.
#include "fuzz/excel_cfb/ExcelCfbFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::OpenCompoundInput(data, size);
}
