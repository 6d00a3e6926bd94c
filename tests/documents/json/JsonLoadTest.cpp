/*
 * Checks how raw bytes become JSON text and then a document: a buffer is decoded by its byte order
 * mark, a file goes through the same decoding, and the file parser builds a tree from the result.
 * The fixture makes a folder before each of its tests and removes it afterwards, so a path from
 * Write is good for one test only. The corpus replay needs no fixture and feeds stored inputs to
 * the fuzz entry point.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "documents/json/jsnJSON.h"
#include "documents/json/jsnXPlatform.h"
#include "fuzz/json/JsonParseFuzz.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

class JsonLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side from sharing,
        // and then deleting, one folder.
        dir_ = fs::temp_directory_path() / ("qm_json_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    fs::path dir_;
};

}  // namespace

// The UTF-16 cases pass an explicit length because a plain literal would end at its first zero
// byte. The pair D8 3D DE 00 must join into the one character U+1F600, four bytes in UTF-8.
TEST_F(JsonLoad, TextByByteOrderMark) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"[1]", "[1]"},
        {"\xEF\xBB\xBF[\"\xC3\xA9\"]", "[\"\xC3\xA9\"]"},
        {std::string("\xFF\xFE[\0\x16\x04]\0", 8), "[\xD0\x96]"},
        {std::string("\xFE\xFF\0[\xD8\x3D\xDE\0\0]", 10), "[\xF0\x9F\x98\x80]"},
        {std::string("\xFF\xFE\0\xD8x", 5), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // lone surrogate, odd byte
        {"[\"\xE9\xC3(\"]", "[\"\xEF\xBF\xBD\xEF\xBF\xBD(\"]"},           // not UTF-8
        {"\xEF\xBB\xBF\xE9", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsnXPlatform::LoadTextFromBuffer(c.bytes), c.text) << c.bytes;
}

TEST_F(JsonLoad, Files) {
    // Longer than one read piece, with a mark and characters beyond ASCII.
    std::string utf16 = "\xFF\xFE";
    std::string expected = "[";
    for (int i = 0; i < 5000; ++i) expected += "\"\xD0\x96\",";
    expected.back() = ']';
    for (char32_t c : std::u32string(U"[") + [] {
             std::u32string s;
             for (int i = 0; i < 5000; ++i) s += U"\"\u0416\",";
             s.back() = U']';
             return s;
         }()) {
        // One unit per character is enough because they all lie below 0x10000; the low byte goes
        // first to match the mark FF FE, so U+0416 becomes 16 04.
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    const std::string file = Write("utf16.json", utf16);
    EXPECT_EQ(jsnXPlatform::LoadTextFromFile(file), expected);
    const TjsnJSONDocument document = TjsnJSONValue::ParseTextFile(file);
    EXPECT_EQ(TjsnJSONValue::ChildCount(document.Root()), 5000);

    // The file is parsed keeping the last of repeated names.
    EXPECT_EQ(TjsnJSONValue::ParseTextFile(Write("dup.json", "{\"x\":1,\"x\":2}")).Root()->ToString(),
              "{\"x\":2}");

    // A missing file reads as empty text and gives a document that tests false, while a path that
    // exists but is no file throws.
    EXPECT_EQ(jsnXPlatform::LoadDataFromFile((dir_ / "missing.json").string()), "");
    EXPECT_FALSE(TjsnJSONValue::ParseTextFile((dir_ / "missing.json").string()));
    EXPECT_THROW(jsnXPlatform::LoadDataFromFile(dir_.string()), EInOutError);  // a folder
    EXPECT_THROW(TjsnJSONValue::ParseTextFile(Write("bad.json", "{\"a\":")), EjsnJSONParseError);
}

TEST(JsonFuzzCorpus, ReplaysWithoutFinding) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(QM_FUZZ_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(
            fuzz::ParseJsonInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            << entry.path();
        ++files;
    }
    // Without this count an empty folder would pass, as the loop would check nothing.
    EXPECT_GT(files, 10);
}
