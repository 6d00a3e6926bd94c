/*
 * Gives the workbook engine streams over POSIX descriptors and over the atomic file write. Reading
 * a file and writing a package are plain adapters that turn failures into exceptions. Scratch
 * space comes from files without a name, either one for each stream or one shared by the streams
 * of a folder. In the shared case a stream reserves room at the file's end under a lock, then
 * reads and writes at explicit offsets, and keeps a list that maps its own positions to places in
 * the file.
 */
#include "excel/base/XLSFileStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm {

TReadFileStream::TReadFileStream(const std::string& fileName) : fileName_(fileName) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    // The destructor does not run when a constructor throws, and here there is no descriptor to
    // close.
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
}

TReadFileStream::~TReadFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

// May return fewer bytes than asked for before the end; ReadBuffer treats that as an error. A read
// interrupted by a signal is tried again.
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

// Asks the descriptor instead of seeking as the base class does, so the position is not touched. A
// failed query counts as size 0.
int64_t TReadFileStream::GetSize() {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

int64_t TSafeFileWriteStream::Read(void*, int64_t) {
    throw EStreamError("Stream read error");
}

// Splits the bytes at the end of what is written: with the end at 100, position 90 and 30 bytes,
// 10 replace those from 90 on and 20 are appended.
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
    // Held between 0 and the end, so a seek cannot open a gap that Write would have to refuse.
    position_ = std::clamp<int64_t>(target, 0, end);
    return position_;
}

namespace {

class TUnnamedFile : public TStream {
public:
    // Takes over the descriptor; closing it in the destructor is what frees the file, as no name
    // leads to it.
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
            // Stops without raising, so that the caller gets the short count and can still look at
            // errno; WriteBuffer turns it into an exception.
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

// A descriptor of an unnamed read-write file in the folder; -1 when none can be made.
int UnnamedFileDescriptor(const std::string& folder) {
    // Makes a file that has no entry in the folder from the start, open to this user only.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, gone from the folder at once.
        std::string name = folder + "/.quillmoor-XXXXXX";
        // Replaces the X's within name itself, which the unlink below then needs. The open
        // descriptor keeps the file alive after that.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        ::unlink(name.c_str());
    }
    return fd;
}

// One unnamed file that streams share: each takes stretches at its end.
struct TSharedFile {
    // Owns the descriptor, which is closed when the last stream holding this object goes.
    explicit TSharedFile(int fd) : Fd(fd) {}
    ~TSharedFile() { ::close(Fd); }
    TSharedFile(const TSharedFile&) = delete;
    TSharedFile& operator=(const TSharedFile&) = delete;

    // Room for count bytes, which only the caller writes.
    int64_t Take(int64_t count) {
        // Only the reservation needs the lock: transfers name their offset and use no common file
        // position. Taking 100 and then 50 bytes from a new file gives offsets 0 and 100.
        const std::lock_guard<std::mutex> lock(Mutex);
        const int64_t at = End;
        End += count;
        return at;
    }

    const int Fd;
    std::mutex Mutex;
    // Only grows; offsets given back by a stream that goes are not handed out again.
    int64_t End = 0;
};

// The shared file of each folder while any stream uses it.
std::mutex sharedFilesMutex;
// Weak pointers let the file close with its last stream; the expired entry stays until the folder
// is used again.
std::map<std::string, std::weak_ptr<TSharedFile>> sharedFiles;

class TSharedUnnamedFile : public TStream {
public:
    explicit TSharedUnnamedFile(std::shared_ptr<TSharedFile> file) : file_(std::move(file)) {}
    // Runs while file_ still holds the descriptor open. Keeping the file's size leaves the offsets
    // of other streams as they are, and a failed call only delays the release until the file
    // closes.
    ~TSharedUnnamedFile() override {
        // Its stretches hold nothing anyone reads any more: their disk space goes back now, not
        // when the last stream of the file goes.
        for (const TStretch& s : stretches_)
            ::fallocate(file_->Fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(s.At),
                        static_cast<off_t>(s.Length));
    }

    int64_t Read(void* buffer, int64_t count) override {
        count = std::clamp<int64_t>(count, 0, size_ - position_);
        const int64_t done = Transfer(static_cast<char*>(buffer), count, false);
        if (done < 0) throw EStreamError("Stream read error");
        return done;
    }

    // With size 100, position 80 and 50 bytes, 20 are written over in place and 30 go to newly
    // taken room, giving size 130. A failure returns the bytes done so far.
    int64_t Write(const void* buffer, int64_t count) override {
        if (count <= 0) return 0;
        const auto* bytes = static_cast<const char*>(buffer);
        // What lies within the stream is written over in place; the rest gets a new stretch.
        const int64_t inside = std::clamp<int64_t>(size_ - position_, 0, count);
        const int64_t over = Transfer(const_cast<char*>(bytes), inside, true);
        if (over < inside) return std::max<int64_t>(over, 0);
        const int64_t rest = count - inside;
        if (rest == 0) return count;
        if (position_ > size_) return inside;  // no gaps: the stream is written in order
        // The whole rest is reserved at once; after a short write the unused part of it stays
        // unused.
        const int64_t at = file_->Take(rest);
        int64_t done = 0;
        while (done < rest) {
            const ssize_t n = ::pwrite(file_->Fd, bytes + inside + done, static_cast<std::size_t>(rest - done),
                                       static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        if (done > 0) {
            // When no other stream took room in between, the new bytes directly follow the last
            // stretch and extend it, so a lone writer keeps a single entry. Only bytes really
            // written are recorded.
            if (!stretches_.empty() && stretches_.back().At + stretches_.back().Length == at)
                stretches_.back().Length += done;
            else
                stretches_.push_back({size_, at, done});
            size_ += done;
            position_ = size_;
        }
        return inside + done;
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t target = origin == soBeginning ? offset : origin == soCurrent ? position_ + offset : size_ + offset;
        // A position past the end is accepted here, but Write stores nothing there.
        if (target < 0) throw EStreamError("Stream seek error");
        position_ = target;
        return position_;
    }

    int64_t GetSize() override { return size_; }

private:
    // The stream's bytes from Start on lie in the file from At on.
    struct TStretch {
        // Stretches follow each other without gaps in the stream, each Start being the previous
        // Start plus Length, though their places in the file may lie far apart.
        int64_t Start, At, Length;
    };

    // count bytes at the position, which lie within the stream, read or written in place; the
    // bytes done (the position moves past them), -1 when the first transfer fails.
    int64_t Transfer(char* bytes, int64_t count, bool write) {
        int64_t done = 0;
        // Finds the first stretch that starts after the position; the one before it holds the
        // position. With starts 0, 100 and 250, position 120 gives the stretch at 100, 20 bytes
        // in.
        auto s = std::upper_bound(stretches_.begin(), stretches_.end(), position_,
                                  [](int64_t pos, const TStretch& t) { return pos < t.Start; });
        while (done < count && s != stretches_.begin()) {
            const TStretch& t = *(s - 1);
            const int64_t from = position_ - t.Start;
            // One transfer stays within one stretch, as the bytes behind it in the file may belong
            // to another stream.
            const auto want = static_cast<std::size_t>(std::min(count - done, t.Length - from));
            const off_t at = static_cast<off_t>(t.At + from);
            const ssize_t n = write ? ::pwrite(file_->Fd, bytes + done, want, at) : ::pread(file_->Fd, bytes + done, want, at);
            if (n < 0 && errno == EINTR) continue;
            // Bytes already moved win over the error, so -1 means that nothing was transferred.
            if (n <= 0) return done > 0 ? done : (n < 0 ? -1 : 0);
            done += n;
            position_ += n;
            if (position_ - t.Start == t.Length) ++s;
        }
        return done;
    }

    std::shared_ptr<TSharedFile> file_;
    std::vector<TStretch> stretches_;  // in the stream's order
    int64_t size_ = 0;
    int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<TStream> OpenUnnamedFile(const std::string& folder) {
    const int fd = UnnamedFileDescriptor(folder);
    return fd < 0 ? nullptr : std::make_unique<TUnnamedFile>(fd);
}

std::unique_ptr<TStream> OpenSharedUnnamedFile(const std::string& folder) {
    // Held over both lookup and creation, so two threads opening in the same folder cannot each
    // make a file.
    const std::lock_guard<std::mutex> lock(sharedFilesMutex);
    // A folder not seen before and one whose file has closed both give null here, and a new file
    // is made.
    std::shared_ptr<TSharedFile> file = sharedFiles[folder].lock();
    if (!file) {
        const int fd = UnnamedFileDescriptor(folder);
        if (fd < 0) return nullptr;
        file = std::make_shared<TSharedFile>(fd);
        sharedFiles[folder] = file;
    }
    return std::make_unique<TSharedUnnamedFile>(std::move(file));
}

}  // namespace qm
