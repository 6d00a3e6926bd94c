#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/excel_xml/ExcelXmlFuzz.h"
#include "fuzz/excel_zip/ExcelZipFuzz.h"

namespace qm {
namespace {

// Every file of a corpus through a fuzzer's entry; the number of files.
int Replay(const char* folder, int (*entry)(const uint8_t*, std::size_t)) {
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file.path();
        ++files;
    }
    return files;
}

// The fuzzers' corpora replayed in the sanitizer build, so that a finding stays fixed.
TEST(ExcelFuzzCorpus, XmlInputsRunClean) {
    EXPECT_GE(Replay(QM_EXCEL_XML_FUZZ_CORPUS, fuzz::ParseExcelXmlInput), 10);
}

TEST(ExcelFuzzCorpus, PackageInputsRunClean) {
    EXPECT_GE(Replay(QM_EXCEL_ZIP_FUZZ_CORPUS, fuzz::OpenPackageInput), 10);
}

}  // namespace
}  // namespace qm
