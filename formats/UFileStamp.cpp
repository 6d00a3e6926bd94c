/*
 * Reads a file's time and size with one stat call and derives the path key under which caches list
 * it.
 */
#include "formats/UFileStamp.h"

#include <filesystem>
#include <sys/stat.h>

namespace qm {

std::optional<TFileStamp> TFileStamp::Of(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return std::nullopt;
    return TFileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      static_cast<std::int64_t>(st.st_size)};
}

std::string TFileStamp::KeyOf(const std::string& fileName) {
    std::error_code ec;
    // Normalising works on the text alone: "/a/../b.json" and "/b.json" share a key, while a
    // symbolic link keeps its own.
    return std::filesystem::absolute(fileName, ec).lexically_normal().string();
}

}  // namespace qm
