/*
 * Reads a whole file into memory and turns its bytes into well-formed UTF-8. Loading and decoding
 * are separate steps: the bytes come first, then a leading byte-order mark picks the decoder.
 * UTF-8 input goes through a repair that returns the same buffer when nothing is wrong with it, so
 * a clean file costs one scan and no second string.
 */
#include "documents/json/jsnXPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/ULargeMemory.h"
#include "foundation/UUtf8.h"

namespace qm::jsnXPlatform {

namespace {

constexpr std::size_t kChunk = 16384;

// The error number comes in as an argument, read from errno at the call, so building the message
// here cannot change it.
[[noreturn]] void RaiseSystemError(const std::string& fileName, int error) {
    throw EInOutError("Cannot read file \"" + fileName + "\": " + std::strerror(error));
}

class TFileHandle {
public:
    explicit TFileHandle(int fd) : fd_(fd) {}
    ~TFileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Length of the leading run of well-formed UTF-8; ASCII is passed eight bytes at a time.
std::size_t ValidPrefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t next = i;
        // A malformed byte shows as U+FFFD with an advance of one. A U+FFFD really present in the
        // text takes three bytes (EF BF BD), so the advance tells them apart and the run
        // continues.
        if (UUtf8::Decode(s, next) == 0xFFFD && next - i == 1) return i;
        i = next;
    }
    return i;
}

std::string RepairUtf8(std::string data, std::size_t from) {
    std::size_t valid = ValidPrefix(std::string_view(data).substr(from)) + from;
    if (valid == data.size()) {
        if (from) data.erase(0, from);
        return data;
    }
    // The good run is copied as it stands, and decoding restarts at the first bad byte. Each
    // malformed piece is appended as U+FFFD, which takes three bytes, so the text can outgrow the
    // reserve.
    std::string text(data, from, valid - from);
    text.reserve(data.size() - from);
    const std::string_view s(data);
    for (std::size_t pos = valid; pos < s.size();) UUtf8::Append(text, UUtf8::Decode(s, pos));
    return text;
}

}  // namespace

std::string LoadDataFromFile(const std::string& fileName) {
    if (fileName.empty()) return {};
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        RaiseSystemError(fileName, errno);
    }
    // From here the handle closes the descriptor on every way out, including the throws below.
    TFileHandle file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) RaiseSystemError(fileName, errno);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::string data;
    // Reserving first gives the advice an address to work on before resize fills the memory with
    // zeros.
    data.reserve(static_cast<std::size_t>(st.st_size));
    ULargeMemory::AdviseHugePages(data.data(), data.capacity());
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        // A 40000-byte file takes reads of at most 16384, 16384 and 7232 bytes. A short read just
        // moves done forward, and an interrupted one is repeated from the same place.
        const ssize_t n = ::read(fd, data.data() + done, std::min(kChunk, data.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseSystemError(fileName, errno);
        }
        if (n == 0) break;  // the file shrank: keep what was read
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

std::string LoadTextFromBuffer(std::string data) {
    auto starts = [&](std::string_view mark) {
        return std::string_view(data).substr(0, mark.size()) == mark;
    };
    if (starts("\xEF\xBB\xBF")) return RepairUtf8(std::move(data), 3);
    if (starts("\xFF\xFE")) return UCharsetUtil::DecodeUtf16(std::string_view(data).substr(2), false);
    if (starts("\xFE\xFF")) return UCharsetUtil::DecodeUtf16(std::string_view(data).substr(2), true);
    return RepairUtf8(std::move(data), 0);
}

std::string LoadTextFromFile(const std::string& fileName) {
    return LoadTextFromBuffer(LoadDataFromFile(fileName));
}

}  // namespace qm::jsnXPlatform
