#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/xml/XmlParseFuzz.h"

namespace qm {
namespace {

// Replays the fuzzer's corpus through the fuzzer's own entry, under this build's sanitizers.
TEST(XmlFuzzCorpus, EveryFileParsesWithoutFinding) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QM_XML_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(fuzz::ParseXmlInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << entry.path();
        ++files;
    }
    EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace qm
