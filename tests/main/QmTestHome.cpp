#include "tests/main/QmTestHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qm::test {

namespace {

// Left in every home we make, so a folder is only ever emptied when it is one of ours.
constexpr const char* kMarker = ".qm-test-home";

void Fail(const std::string& message) {
    std::fprintf(stderr, "test home: %s\n", message.c_str());
    std::exit(2);
}

// Empties a folder named by QM_TEST_HOME, refusing one that holds anything
// but an earlier test home.
void Reset(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec) && !fs::exists(folder / kMarker, ec))
        Fail(folder.string() + " is not empty and is not a test home; not touching it");
    fs::remove_all(folder, ec);
    if (ec) Fail("cannot empty " + folder.string() + ": " + ec.message());
    fs::create_directories(folder, ec);
    if (ec) Fail("cannot create " + folder.string() + ": " + ec.message());
}

}  // namespace

TestHome::TestHome() {
    if (const char* given = std::getenv("QM_TEST_HOME"); given != nullptr && given[0] == '/') {
        folder_ = given;
        Reset(folder_);
    } else {
        std::string pattern = (fs::temp_directory_path() / "qm_test_home_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary folder");
        folder_ = pattern;
        owned_ = true;
    }
    const fs::path home(folder_);
    std::ofstream(home / kMarker).put('\n');
    std::error_code ec;
    fs::create_directories(home / "config", ec);
    fs::create_directories(home / "Documents", ec);
    ::setenv("HOME", folder_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
}

TestHome::~TestHome() {
    if (!owned_) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

}  // namespace qm::test
