// libFuzzer entry of the reader of long shared-string texts against the element events.
#include "fuzz/excel_sst/ExcelSstFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string events = qm::fuzz::ReadSstLog(data, size, SIZE_MAX);
    // A text of a few bytes is read in steps, its bytes arriving whole or a few at a time.
    for (const std::size_t step : {SIZE_MAX, std::size_t{7}, std::size_t{1}})
        if (qm::fuzz::ReadSstLog(data, size, step, 3) != events) __builtin_trap();
    return 0;
}
