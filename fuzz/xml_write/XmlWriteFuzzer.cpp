// libFuzzer entry of the XML writer and typed values.
#include "fuzz/FuzzAsanOptions.h"
#include "fuzz/xml_write/XmlWriteFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qm::fuzz::WriteXmlInput(data, size);
}
