/*
 * Supplies the shared stream helpers and two streams, one over a growing memory block and one over
 * a POSIX file descriptor. The helpers are built on the virtual Read, Write and Seek, so they work
 * for other streams too. Read may deliver less than asked, and ReadBuffer turns that into all or
 * an exception. Each stream has a single position for reading and writing, so callers that share
 * one must set it themselves.
 */
#include "excel/package/XLSStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

int64_t TStream::GetSize() {
    const int64_t position = GetPosition();
    const int64_t size = Seek(0, TStreamOrigin::soEnd);
    Seek(position, TStreamOrigin::soBeginning);
    return size;
}

// Short reads are continued until count is met. When the stream ends first, the bytes already read
// remain in the buffer and the position has moved past them.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
        const int64_t n = Read(p, count);
        if (n <= 0) throw EReadError("Stream read error");
        p += n;
        count -= n;
    }
}

// There is no loop here: a Write that takes only part of the bytes counts as a failure. A count of
// 0 or less writes nothing.
void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    constexpr int64_t kPiece = 65536;
    auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(std::min(count, kPiece)) + 1);
    int64_t done = 0;
    while (done < count) {
        // A count of 150000 goes in pieces of 65536, 65536 and 18928 bytes. ReadBuffer raises if
        // source ends before count is reached.
        const int64_t n = std::min(count - done, kPiece);
        source.ReadBuffer(buffer.get(), n);
        WriteBuffer(buffer.get(), n);
        done += n;
    }
    return done;
}

TMemoryStream::TMemoryStream(std::string_view bytes) {
    Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Write left the position at the end; reading is to start at the first byte.
    position_ = 0;
}

void TMemoryStream::Reserve(int64_t needed) {
    if (needed <= capacity_) return;
    // Doubling keeps many small writes from copying the block each time. From a capacity of 256, a
    // need of 300 gives 512 and a need of 1000 gives 1000. Pointers obtained from Memory are
    // invalid after growth.
    const int64_t capacity = std::max<int64_t>({needed, capacity_ * 2, 256});
    auto block = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(capacity));
    if (size_ > 0) std::memcpy(block.get(), memory_.get(), static_cast<std::size_t>(size_));
    memory_ = std::move(block);
    capacity_ = capacity;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
    const int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, memory_.get() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0 || position_ < 0) return 0;
    Reserve(position_ + count);
    // A seek may have gone past the end, and new memory is uninitialised. With size 10 and
    // position 15, writing 3 bytes zeroes bytes 10 to 14 and makes the size 18.
    if (position_ > size_) std::memset(memory_.get() + size_, 0, static_cast<std::size_t>(position_ - size_));
    std::memcpy(memory_.get() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}

// The position is not clamped. Past the end, Read gives 0 and Write fills the gap; below 0, both
// return 0.
int64_t TMemoryStream::Seek(int64_t offset, TStreamOrigin origin) {
    switch (origin) {
        case TStreamOrigin::soBeginning: position_ = offset; break;
        case TStreamOrigin::soCurrent: position_ += offset; break;
        case TStreamOrigin::soEnd: position_ = size_ + offset; break;
    }
    return position_;
}

// Cutting keeps the block and its old bytes, which is why growing again has to zero them.
void TMemoryStream::SetSize(int64_t size) {
    size = std::max<int64_t>(size, 0);
    Reserve(size);
    if (size > size_) std::memset(memory_.get() + size_, 0, static_cast<std::size_t>(size - size_));
    size_ = size;
    position_ = std::min(position_, size_);
}

void TMemoryStream::Clear() {
    memory_.reset();
    capacity_ = size_ = position_ = 0;
}

// The bytes go straight into the block, so the position stays at 0, ready for reading.
void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const int64_t size = source.GetSize();
    Clear();
    SetSize(size);
    if (size > 0) source.ReadBuffer(memory_.get(), size);
}

// Writes the whole content whatever the position is, and leaves the position alone.
void TMemoryStream::SaveToStream(TStream& target) const {
    target.WriteBuffer(memory_.get(), size_);
}

TFileStream::TFileStream(const std::string& fileName, TMode mode) : fileName_(fileName) {
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw EFOpenError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    } else {
        fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        // One successful read is enough, even a short one; only a call interrupted by a signal is
        // repeated.
        if (n >= 0) return n;
        if (errno != EINTR) throw EReadError("Cannot read file \"" + fileName_ + "\". " + std::strerror(errno));
    }
}

// Repeats until all bytes are written, as the system may accept fewer per call. A result of 0 sets
// no errno and is reported as a full disk.
int64_t TFileStream::Write(const void* buffer, int64_t count) {
    const auto* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw EWriteError("Cannot write file \"" + fileName_ + "\". " + std::strerror(n < 0 ? errno : ENOSPC));
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TStreamOrigin origin) {
    const int whence = origin == TStreamOrigin::soBeginning ? SEEK_SET
                       : origin == TStreamOrigin::soCurrent ? SEEK_CUR
                                                            : SEEK_END;
    const off_t position = ::lseek(fd_, offset, whence);
    if (position < 0) throw EReadError("Cannot seek in file \"" + fileName_ + "\". " + std::strerror(errno));
    return position;
}

// Asks the descriptor, so unlike the inherited version it does not move the file position. If
// fstat fails the size reads as 0.
int64_t TFileStream::GetSize() {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

}  // namespace qm
