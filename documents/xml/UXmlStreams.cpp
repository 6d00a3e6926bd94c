/*
 * Moves XML text as bytes between files, memory and other streams. The file stream only reads, on
 * a POSIX descriptor it owns. The memory stream has one position for reading and writing, so text
 * just written is read back only after that position is moved, as the string stream does for its
 * caller. The buffering writer gathers small writes into whole chunks for the stream it was given.
 */
#include "documents/xml/UXmlStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Exception.h"

namespace qm {

TxnFileStream::TxnFileStream(const std::string& fileName) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw EInOutError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
}

TxnFileStream::~TxnFileStream() {
    ::close(fd_);
}

int64_t TxnFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // A signal may interrupt the read before data arrives; that is no error, so the call is
    // repeated. A short read is returned as it is, and 0 means the end of the file.
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        if (n >= 0) return n;
        if (errno != EINTR) throw EInOutError(std::string("Read error: ") + std::strerror(errno));
    }
}

int64_t TxnFileStream::Write(const void*, int64_t) {
    throw EInOutError("Stream write error");
}

int64_t TxnFileStream::Seek(int64_t offset, TxnSeekOrigin origin) {
    const int whence = origin == TxnSeekOrigin::Beginning ? SEEK_SET
                       : origin == TxnSeekOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    return ::lseek(fd_, offset, whence);
}

int64_t TxnFileStream::Size() {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

TxnFastMemStream::TxnFastMemStream(int64_t capacity) {
    // The step plays the part of the capacity before this one. Its lower bound of 4 keeps it above
    // zero, so the loop in Reserve advances.
    growStep_ = std::max<int64_t>(capacity / 2, 4);
    capacity_ = std::max<int64_t>(capacity, 4);
    memory_ = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(capacity_));
}

void TxnFastMemStream::Reserve(int64_t needed) {
    if (needed <= capacity_) return;
    int64_t capacity = capacity_;
    while (capacity < needed) {
        // Each new capacity is the sum of the last two: from 4096 with a step of 2048 it goes to
        // 6144, 10240 and 16384.
        const int64_t grown = growStep_ + capacity;
        growStep_ = capacity;
        capacity = grown;
    }
    auto block = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(capacity));
    std::memcpy(block.get(), memory_.get(), static_cast<std::size_t>(size_));
    memory_ = std::move(block);
    capacity_ = capacity;
}

int64_t TxnFastMemStream::Read(void* buffer, int64_t count) {
    if (position_ < 0 || count < 0 || position_ >= size_) return 0;
    const int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, memory_.get() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

int64_t TxnFastMemStream::Write(const void* buffer, int64_t count) {
    if (position_ < 0 || count < 0 || position_ + count <= 0) return 0;
    Reserve(position_ + count);
    // Seek may have left the position past the end, and fresh memory is uninitialised. With 10
    // bytes held, a write of 3 at 15 zeroes bytes 10 to 14 and makes the size 18.
    if (position_ > size_) std::memset(memory_.get() + size_, 0, static_cast<std::size_t>(position_ - size_));
    std::memcpy(memory_.get() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}

// The position is not clamped here; Read and Write answer 0 when it is negative.
int64_t TxnFastMemStream::Seek(int64_t offset, TxnSeekOrigin origin) {
    switch (origin) {
        case TxnSeekOrigin::Beginning: position_ = offset; break;
        case TxnSeekOrigin::Current: position_ += offset; break;
        case TxnSeekOrigin::End: position_ = size_ + offset; break;
    }
    return position_;
}

void TxnFastMemStream::SetSize(int64_t size) {
    if (size < 0) size = 0;
    Reserve(size);
    if (size > size_) std::memset(memory_.get() + size_, 0, static_cast<std::size_t>(size - size_));
    size_ = size;
    if (position_ > size_) position_ = size_;
}

std::string TxnFastMemStream::DataString() {
    position_ = size_;
    return std::string(memory_.get(), static_cast<std::size_t>(size_));
}

TxnStringStream::TxnStringStream(std::string_view text) : TxnFastMemStream(4096) {
    Write(text.data(), static_cast<int64_t>(text.size()));
    position_ = 0;
}

// The target is held by reference and may be written to on destruction, so it must outlive the
// writer. A chunk size below 1 becomes 1, since with 0 the loop in Write could not advance.
TxnBufferWriter::TxnBufferWriter(TxnStream& target, int32_t chunkSize)
    : target_(target),
      chunkSize_(std::max<int32_t>(chunkSize, 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(chunkSize_))) {}

TxnBufferWriter::~TxnBufferWriter() {
    try {
        Flush();
    } catch (...) {
        // A destructor must not throw; a failed last write is lost like any write error.
    }
}

int64_t TxnBufferWriter::Read(void*, int64_t) {
    throw Exception("not implemented");
}

int64_t TxnBufferWriter::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    auto* p = static_cast<const char*>(buffer);
    int64_t left = count;
    // A buffer that becomes full goes out at once, so less than a chunk remains after the loop.
    // With chunks of 8 and 5 bytes held, a write of 14 sends two chunks and keeps 3 bytes.
    while (used_ + left >= chunkSize_) {
        const int32_t part = chunkSize_ - used_;
        std::memcpy(buffer_.get() + used_, p, static_cast<std::size_t>(part));
        target_.Write(buffer_.get(), chunkSize_);
        used_ = 0;
        p += part;
        left -= part;
    }
    std::memcpy(buffer_.get() + used_, p, static_cast<std::size_t>(left));
    used_ += static_cast<int32_t>(left);
    return count;
}

void TxnBufferWriter::Flush() {
    if (used_ > 0) target_.Write(buffer_.get(), used_);
    used_ = 0;
}

void WriteUtf8ToStream(TxnStream& stream, std::string_view text) {
    if (!text.empty()) stream.Write(text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace qm
