#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/UCharsetUtil.h"

// A fresh folder for one test, removed afterwards; tests of several builds
// and processes run at once, so nothing is shared by name.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm_test_XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string Path(std::string_view name) const { return (path_ / name).string(); }
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string p = Path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string Read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::filesystem::path path_;
};

// A text as a file holds it in each encoding: (name, bytes). The legacy bytes
// are given, as the text must be one the legacy code page can hold.
inline std::vector<std::pair<std::string, std::string>> EncodedFiles(const std::string& text,
                                                                     const std::string& legacy) {
    using qm::UCharsetUtil::Encode;
    using qm::UCharsetUtil::TTextEncoding;
    return {{"UTF-8 with mark", "\xEF\xBB\xBF" + text},
            {"UTF-8", text},
            {"Unicode", "\xFF\xFE" + Encode(text, TTextEncoding::Utf16LE)},
            {"Unicode Big Endian", "\xFE\xFF" + Encode(text, TTextEncoding::Utf16BE)},
            {"legacy", legacy}};
}
