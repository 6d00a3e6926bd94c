// libFuzzer entry of the delimited-text reader.
#include "fuzz/txt/TxtReadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::ReadTxtInput(data, size);
}
