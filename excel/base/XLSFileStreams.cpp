#include "excel/base/XLSFileStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

TReadFileStream::TReadFileStream(const std::string& fileName) : fileName_(fileName) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
}

TReadFileStream::~TReadFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t TReadFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        if (n >= 0) return n;
        if (errno != EINTR) throw EInOutError("Cannot read file \"" + fileName_ + "\". " + std::strerror(errno));
    }
}

int64_t TReadFileStream::Write(const void*, int64_t) {
    throw EStreamError("Stream write error");
}

int64_t TReadFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(fd_, offset, whence);
    if (position < 0) throw EInOutError("Cannot read file \"" + fileName_ + "\". " + std::strerror(errno));
    return position;
}

int64_t TReadFileStream::GetSize() {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

int64_t TSafeFileWriteStream::Read(void*, int64_t) {
    throw EStreamError("Stream read error");
}

int64_t TSafeFileWriteStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto* p = static_cast<const char*>(buffer);
    const auto end = static_cast<int64_t>(file_.Position());
    if (position_ > end) throw EStreamError("Stream write error");
    // Over bytes already written, then behind them.
    const int64_t over = std::min(count, end - position_);
    if (over > 0) file_.WriteAt(static_cast<std::uint64_t>(position_), std::string_view(p, static_cast<std::size_t>(over)));
    if (count > over) file_.Write(std::string_view(p + over, static_cast<std::size_t>(count - over)));
    position_ += count;
    return count;
}

int64_t TSafeFileWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
    const auto end = static_cast<int64_t>(file_.Position());
    const int64_t target = origin == soBeginning ? offset : origin == soCurrent ? position_ + offset : end + offset;
    position_ = std::clamp<int64_t>(target, 0, end);
    return position_;
}

namespace {

class TUnnamedFile : public TStream {
public:
    explicit TUnnamedFile(int fd) : fd_(fd) {}
    ~TUnnamedFile() override { ::close(fd_); }

    int64_t Read(void* buffer, int64_t count) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
            if (n >= 0) return n;
            if (errno != EINTR) throw EStreamError("Stream read error");
        }
    }
    int64_t Write(const void* buffer, int64_t count) override {
        const auto* p = static_cast<const char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd_, p + done, static_cast<std::size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
        const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
        if (at < 0) throw EStreamError("Stream seek error");
        return at;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<TStream> OpenUnnamedFile(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, gone from the folder at once.
        std::string name = folder + "/.quillmoor-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return nullptr;
        ::unlink(name.c_str());
    }
    return std::make_unique<TUnnamedFile>(fd);
}

}  // namespace qm
