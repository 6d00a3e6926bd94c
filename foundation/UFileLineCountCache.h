#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace qm {

// Line counts of text files for the life of the process, so that a large
// file is counted again only when it changed (another modification time, to
// the nanosecond, or another size). Safe from any thread.
class TFileLineCountCache {
public:
    TFileLineCountCache() = delete;

    // Raises EFOpenError for a missing file.
    static std::int64_t GetLineCount(const std::string& fileName);
    // The same, counting with `count` when the cache does not hold the file as it is now.
    static std::int64_t GetLineCount(const std::string& fileName, const std::function<std::int64_t()>& count);
};

}  // namespace qm
