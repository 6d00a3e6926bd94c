#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/excel_xml/ExcelXmlFuzz.h"

namespace qm {
namespace {

// The fuzzers' corpora replayed in the sanitizer build, so that a finding stays fixed.
TEST(ExcelFuzzCorpus, XmlInputsRunClean) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QM_EXCEL_XML_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(fuzz::ParseExcelXmlInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << entry.path();
        ++files;
    }
    EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace qm
