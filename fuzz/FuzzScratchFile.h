#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace qm::fuzz {

// For readers that read files only: every input goes through one scratch file of the process.
inline const std::string& ScratchFile() {
    static const std::string name = [] {
        // A memory file system where there is one: the file is rewritten for every input.
        const char* dir = std::getenv("TMPDIR");
        if (::access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/qm_fuzz_XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("no scratch file for the fuzzer");
        ::close(fd);
        std::atexit([] { std::remove(ScratchFile().c_str()); });
        return pattern;
    }();
    return name;
}

// The scratch file holds these bytes and nothing else; false when it cannot be written.
inline bool WriteScratchFile(const std::uint8_t* data, std::size_t size) {
    FILE* out = std::fopen(ScratchFile().c_str(), "wb");
    if (!out) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

}  // namespace qm::fuzz
