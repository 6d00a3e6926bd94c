// libFuzzer entry of the package XML reader, the simple DOM and the generated element classes.
#include "fuzz/FuzzAsanOptions.h"
#include "fuzz/excel_xml/ExcelXmlFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::ParseExcelXmlInput(data, size);
}
