// libFuzzer entry of the workbook round trip: read, write back, read again, compare.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzAsanOptions.h"
#include "fuzz/excel_roundtrip/ExcelRoundTripFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string difference = qm::fuzz::RoundTripDifference(data, size);
    if (!difference.empty()) {
        std::fprintf(stderr, "%s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
