#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/xml/XmlParseFuzz.h"
#include "fuzz/xml_write/XmlWriteFuzz.h"

namespace qm {
namespace {

// Replays the corpus through the parser's fuzz entry and the writer's,
// under this build's sanitizers.
TEST(XmlFuzzCorpus, EveryFileParsesWithoutFinding) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QM_XML_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_NO_THROW(fuzz::ParseXmlInput(data, bytes.size())) << entry.path();
        EXPECT_NO_THROW(fuzz::WriteXmlInput(data, bytes.size())) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace qm
