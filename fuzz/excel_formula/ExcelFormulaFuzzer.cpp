// libFuzzer entry of the formula codecs: BIFF8 parsed expressions and formula text.
#include "fuzz/excel_formula/ExcelFormulaFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::ParseFormulaInput(data, size);
}
