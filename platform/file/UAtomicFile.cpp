#include "platform/file/UAtomicFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t FlushStep = 8 << 20;

[[noreturn]] void Raise(TAtomicFileRaise raise, const std::string& message, int error) {
    if (raise != nullptr) raise(message, error);
    throw EAtomicFileError(message, error);
}

// The file a symbolic link points to, else the name itself.
std::string LinkTarget(const std::string& fileName) {
    std::error_code ec;
    std::string target;
    if (fs::is_symlink(fileName, ec)) target = fs::canonical(fileName, ec).string();
    return target.empty() ? fileName : target;
}

// The process id of a temporary file name "<base>.~<pid>.<n>.tmp", or 0.
pid_t TemporaryOwner(std::string_view name, std::string_view base) {
    constexpr std::string_view mark = ".~";
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= base.size() + mark.size() + suffix.size() || !name.starts_with(base) ||
        name.substr(base.size(), mark.size()) != mark || !name.ends_with(suffix))
        return 0;
    const std::string_view middle =
        name.substr(base.size() + mark.size(), name.size() - base.size() - mark.size() - suffix.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot + 1 == middle.size()) return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(middle.data(), middle.data() + dot, pid);
    if (error != std::errc() || end != middle.data() + dot) return 0;
    for (const char c : middle.substr(dot + 1))
        if (c < '0' || c > '9') return 0;
    return pid;
}

// Syncs the folder that holds the file, so that a rename into it survives a crash; 0 or the
// errno value. A file system that cannot sync folders (EINVAL) has nothing to do.
int SyncFolderOf(const std::string& fileName) {
    const fs::path file(fileName);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error == EINVAL ? 0 : error;
}

}  // namespace

void TAtomicFile::CheckWritable(const std::string& fileName, TAtomicFileRaise raise) {
    const std::string target = LinkTarget(fileName);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return;
    // A FIFO, a device, a socket or a folder would be replaced by a regular file (or, opened,
    // wait for a reader for ever): refused.
    if (!S_ISREG(st.st_mode)) Raise(raise, "Cannot write file " + fileName + ": it is not a regular file", EINVAL);
    // Root may write any file, but a file made read-only says it is not to be replaced.
    const bool writable = ::geteuid() == 0 ? (st.st_mode & 0222) != 0
                                          : ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
    if (!writable) Raise(raise, "Cannot write file " + fileName + ": " + std::strerror(EACCES), EACCES);
}

void TAtomicFile::CheckReplaceable(const std::string& fileName, TAtomicFileRaise raise) {
    CheckWritable(fileName, raise);
    const fs::path target = LinkTarget(fileName);
    std::error_code ec;
    const fs::path lockFile = target.parent_path() / (".~lock." + target.filename().string() + "#");
    bool inUse = fs::exists(lockFile, ec);
    if (!inUse && fs::is_regular_file(target, ec)) {
        const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            inUse = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
            // A whole-file lock (flock) of another program: taken and let go at once when free.
            if (!inUse && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                inUse = errno == EWOULDBLOCK;
            else if (!inUse)
                ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    }
    if (inUse) Raise(raise, "The file is open in another program: " + fileName, EBUSY);
}

void TAtomicFile::RemoveStaleTemporaries(const std::string& fileName) {
    const fs::path target = LinkTarget(fileName);
    const std::string base = target.filename().string();
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = TemporaryOwner(name, base);
        if (owner <= 0 || owner == ::getpid()) continue;
        // A process of another user that is alive answers EPERM: its file stays.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        std::error_code removed;
        fs::remove(it->path(), removed);
    }
}

TAtomicFile::TAtomicFile(std::string fileName, unsigned newFileMode, TAtomicFileRaise raise)
    : fileName_(std::move(fileName)), target_(LinkTarget(fileName_)), raise_(raise) {
    CheckWritable(fileName_, raise_);
    RemoveStaleTemporaries(fileName_);
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    static std::atomic<unsigned> counter{0};
    temp_ = target_ + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 exists ? (old.st_mode & 07777) : newFileMode);
    if (fd_ < 0) {
        const int error = errno;
        Raise(raise_, "Cannot create file \"" + fileName_ + "\". " + std::strerror(error), error);
    }
    // The new file is the old one's in every way a user sees: its owner and group (when root, or
    // anyone allowed to, rewrites another's file) and then its mode, which a change of owner
    // may have cut.
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd_, old.st_uid, old.st_gid) != 0 && ::geteuid() == 0)
        Fail("create", fileName_);
    if (exists && ::fchmod(fd_, old.st_mode & 07777) != 0) Fail("create", fileName_);
    buffer_.reserve(BufferSize);
}

TAtomicFile::~TAtomicFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

void TAtomicFile::Fail(const std::string& action, const std::string& name) {
    const int error = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    Raise(raise_, "Cannot " + action + " file \"" + name + "\". " + std::strerror(error), error);
}

void TAtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0) Raise(raise_, "Cannot write file \"" + fileName_ + "\". The file is closed", EBADF);
    position_ += bytes.size();
    if (buffer_.size() + bytes.size() > BufferSize) Flush();
    if (bytes.size() >= BufferSize)
        WriteOut(bytes);
    else
        buffer_ += bytes;
}

void TAtomicFile::Flush() {
    if (fd_ < 0) return;
    WriteOut(buffer_);
    buffer_.clear();
}

void TAtomicFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) Raise(raise_, "Cannot write file \"" + fileName_ + "\". The file is closed", EBADF);
    if (offset + bytes.size() > position_)
        Raise(raise_, "Cannot write file \"" + fileName_ + "\". Beyond its end", EINVAL);
    Flush();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("write", fileName_);
        done += static_cast<std::size_t>(n);
    }
}

void TAtomicFile::WriteOut(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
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

void TAtomicFile::Commit(const std::string& backupName) {
    Flush();
    if (fd_ < 0) Raise(raise_, "Cannot write file \"" + fileName_ + "\". The file is closed", EBADF);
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
    if (const int error = SyncFolderOf(target_); error != 0)
        Raise(raise_, "Cannot write file \"" + fileName_ + "\". " + std::strerror(error), error);
}

}  // namespace qm
