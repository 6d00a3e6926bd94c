#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace qm {

// What tells a file's content apart without reading it: the modification
// time to the nanosecond and the size, which change with a rewrite even
// within one second.
struct TFileStamp {
    std::int64_t ModifiedNs = 0;
    std::int64_t Size = 0;
    bool operator==(const TFileStamp&) const = default;

    // None for a file that cannot be read.
    static std::optional<TFileStamp> Of(const std::string& fileName);
    // A file's key in the caches: its exact absolute path, as file names that
    // differ in letter case are different files here.
    static std::string KeyOf(const std::string& fileName);
};

}  // namespace qm
