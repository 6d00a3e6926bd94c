// libFuzzer entry of the JSON Lines object reader.
#include "fuzz/json_lines/JsonLinesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qm::fuzz::ReadJsonLinesInput(data, size);
}
