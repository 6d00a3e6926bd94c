// libFuzzer entry of the XML parser.
#include "fuzz/FuzzAsanOptions.h"
#include "fuzz/xml/XmlParseFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::ParseXmlInput(data, size);
}
