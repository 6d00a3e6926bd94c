#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "excel/base/XLSClasses.h"
#include "tests/foundation/Command.h"

namespace qm::pkgtest {

// The declaration our XML writer puts first.
inline const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

// The message of the exception fn raises; "" when it raises none.
inline std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// A memory stream that starts with the given bytes, positioned at its start.
class TBytesStream : public TMemoryStream {
public:
    explicit TBytesStream(std::string_view bytes = {}) {
        WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        SetPosition(0);
    }
    std::string_view Bytes() {
        return {reinterpret_cast<const char*>(Memory()), static_cast<std::size_t>(GetSize())};
    }
};

// Hands out its bytes a few at a time, as a slow pipe would, so that every boundary of a
// reader's buffer is met.
class TTrickleStream : public TBytesStream {
public:
    TTrickleStream(std::string_view bytes, int64_t piece) : TBytesStream(bytes), piece_(piece) {}
    int64_t Read(void* buffer, int64_t count) override {
        return TBytesStream::Read(buffer, std::min(count, piece_));
    }

private:
    int64_t piece_;
};

// Debian's own python3, which has the readers we check our files with (the first python3 on
// the PATH may lack them).
constexpr const char* kPython = "/usr/bin/python3";

struct TPythonResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// Runs a Python script with the given file as sys.argv[1].
inline TPythonResult RunPython(const std::string& script, const std::string& fileArgument) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path();
    std::string pattern = (dir / "qm_py_XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    std::ofstream(pattern, std::ios::binary) << script;
    const std::string command = std::string(kPython) + " '" + pattern + "' '" + fileArgument + "' 2>&1";
    const test::TCommandResult run = test::RunCommand(command);
    TPythonResult result;
    result.output = run.Output;
    result.exitCode = run.ExitCode;
    fs::remove(pattern);
    return result;
}

// Bytes into a fresh temporary file, removed with the object.
class TTempFile {
public:
    explicit TTempFile(std::string_view bytes = {}, const char* suffix = "") {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm_pkg_XXXXXX").string() + suffix;
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
        if (fd >= 0) ::close(fd);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TTempFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes of one archive written by make_zip_fixtures.py, which runs once per test process.
inline std::string ZipFixture(const std::string& name) {
    struct TFolder {
        std::string path;
        TFolder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "qm_zipfix_XXXXXX").string();
            path = ::mkdtemp(pattern.data());
            const auto result =
                RunPython(ReadFileBytes(std::string(QM_PACKAGE_TEST_DIR) + "/make_zip_fixtures.py"), path);
            if (result.exitCode != 0) throw std::runtime_error("make_zip_fixtures.py: " + result.output);
        }
        ~TFolder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const TFolder folder;
    return ReadFileBytes(folder.path + "/" + name);
}

}  // namespace qm::pkgtest
