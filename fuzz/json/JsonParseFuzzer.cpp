/*
 * Hands each libFuzzer input to the JSON parse and write-back checks.
 */
#include "fuzz/json/JsonParseFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qm::fuzz::ParseJsonInput(data, size);
}
