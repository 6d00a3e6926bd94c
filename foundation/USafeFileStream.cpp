#include "foundation/USafeFileStream.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Exception.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t FlushStep = 8 << 20;

}  // namespace

TSafeFileStream::TSafeFileStream(std::string fileName, unsigned newFileMode)
    : fileName_(std::move(fileName)), target_(fileName_) {
    std::error_code ec;
    if (fs::is_symlink(target_, ec)) target_ = fs::canonical(target_, ec).string();
    if (target_.empty()) target_ = fileName_;
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    static std::atomic<unsigned> counter{0};
    temp_ = target_ + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 exists ? (old.st_mode & 07777) : newFileMode);
    if (fd_ < 0) throw EInOutError("Cannot create file \"" + fileName_ + "\". " + std::strerror(errno));
    if (exists && ::fchmod(fd_, old.st_mode & 07777) != 0) Fail("create", fileName_);
    buffer_.reserve(BufferSize);
}

TSafeFileStream::~TSafeFileStream() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

void TSafeFileStream::Fail(const std::string& action, const std::string& name) {
    const std::string reason = std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    throw EInOutError("Cannot " + action + " file \"" + name + "\". " + reason);
}

void TSafeFileStream::Write(std::string_view bytes) {
    if (fd_ < 0) throw EInOutError("Cannot write file \"" + fileName_ + "\". The file is closed");
    position_ += bytes.size();
    if (buffer_.size() + bytes.size() > BufferSize) Flush();
    if (bytes.size() >= BufferSize)
        WriteOut(bytes);
    else
        buffer_ += bytes;
}

void TSafeFileStream::Flush() {
    if (fd_ < 0) return;
    WriteOut(buffer_);
    buffer_.clear();
}

void TSafeFileStream::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) throw EInOutError("Cannot write file \"" + fileName_ + "\". The file is closed");
    if (offset + bytes.size() > position_) throw EInOutError("Cannot write file \"" + fileName_ + "\". Beyond its end");
    Flush();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("write", fileName_);
        done += static_cast<std::size_t>(n);
    }
}

void TSafeFileStream::WriteOut(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("write", fileName_);
        done += static_cast<std::size_t>(n);
    }
    writtenOut_ += bytes.size();
    // The disk starts on what was written while the writing goes on, so that
    // Commit's sync waits for the last part only, not for a whole large file.
    if (writtenOut_ - flushing_ >= FlushStep) {
        // Only a request: Commit's sync reports what failed.
        (void)::sync_file_range(fd_, static_cast<off_t>(flushing_), static_cast<off_t>(writtenOut_ - flushing_),
                                SYNC_FILE_RANGE_WRITE);
        flushing_ = writtenOut_;
    }
}

void TSafeFileStream::Commit(const std::string& backupName) {
    Flush();
    if (fd_ < 0) throw EInOutError("Cannot write file \"" + fileName_ + "\". The file is closed");
    if (::fsync(fd_) != 0) Fail("write", fileName_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("write", fileName_);
    std::error_code ec;
    if (!backupName.empty() && fs::exists(target_, ec)) {
        // A second name for the old file, which keeps its own until the new
        // one replaces it.
        if ((::unlink(backupName.c_str()) != 0 && errno != ENOENT) ||
            (::link(target_.c_str(), backupName.c_str()) != 0 &&
             ::rename(target_.c_str(), backupName.c_str()) != 0))
            Fail("create", backupName);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("write", fileName_);
}

}  // namespace qm
