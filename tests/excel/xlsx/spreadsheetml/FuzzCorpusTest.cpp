#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/excel_sml/ExcelSmlFuzz.h"

namespace qm {
namespace {

// The fuzzer's corpus replayed in the sanitizer build, so that a finding stays fixed.
TEST(SmlFuzzCorpus, InputsRunClean) {
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(QM_EXCEL_SML_FUZZ_CORPUS)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(fuzz::ParseSpreadsheetMlInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << file.path();
        ++files;
    }
    EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace qm
