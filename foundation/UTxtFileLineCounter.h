#pragma once
#include <cstdint>
#include <string>

namespace qm {

// Counts the lines of a text file from its raw bytes, without decoding it:
// exactly the lines that TBlockTextReader delivers (breaks CR LF, LF and a
// lone CR; a last line without a break counts too).
class TTxtFileLineCounter {
public:
    // Bytes read at a time.
    static constexpr std::size_t ChunkSize = 1048576;

    explicit TTxtFileLineCounter(std::string fileName) : FileName(std::move(fileName)) {}

    // Raises EFOpenError for a file that cannot be opened.
    static std::int64_t Count(const std::string& fileName);
    // The same through a handle already open, read by position, so that a reader of the same
    // handle keeps its place; a file that cannot be read counts what was read.
    static std::int64_t CountOpen(int fd);

    std::string FileName;
};

}  // namespace qm
