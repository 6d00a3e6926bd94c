/*
 * Implements what a stream gets for free from its own Read, Write and Seek, and a stream over
 * memory. The all-or-nothing calls turn a short transfer into an exception, and copying is built
 * on them. The memory stream works through one pointer, set either to its own vector or to a
 * caller's memory; a flag marks the second case and makes writing and resizing raise.
 */
#include "excel/base/XLSClasses.h"

#include <algorithm>
#include <cstring>

namespace qm {

EListError::EListError(std::int64_t index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

// Seeks to the end and back, so the caller's position is kept.
std::int64_t TStream::GetSize() {
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(std::int64_t) {
    throw EStreamError("Stream size can not be changed");
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count > 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    // At most 64 KB is held at once: 150000 bytes go as 65536, 65536 and 18928. A source that ends
    // early raises, with the earlier pieces already written.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

std::vector<std::uint8_t> ReadRemaining(TStream& source, std::int64_t limit) {
    constexpr std::size_t Step = 1 << 16;
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + Step);
        const std::int64_t n = source.Read(bytes.data() + at, static_cast<std::int64_t>(Step));
        bytes.resize(at + static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
        if (n <= 0) break;
        // Checked after each step, so no more than one step beyond the limit is held before
        // raising; exactly limit bytes pass.
        if (static_cast<std::int64_t>(bytes.size()) > limit)
            throw EStreamError("Part is larger than " + std::to_string(limit) + " bytes");
    }
    return bytes;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || position_ >= size_) return 0;
    const std::int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, memory_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (foreign_) throw EStreamError("Stream write error");
    if (count <= 0) return 0;
    const std::int64_t end = position_ + count;
    // After a seek past the end the gap is filled with zeros: size 10, position 15 and 5 bytes
    // give size 20, with bytes 10 to 14 zero.
    if (end > size_) SetSize(end);
    std::memcpy(memory_ + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case soBeginning: position_ = offset; break;
        case soCurrent: position_ += offset; break;
        case soEnd: position_ = size_ + offset; break;
    }
    if (position_ < 0) position_ = 0;
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (foreign_) throw EStreamError("Stream write error");
    if (size < 0) size = 0;
    if (static_cast<std::size_t>(size) > own_.capacity()) {
        // Grows by at least half, so that many small writes seldom reallocate: from capacity 1000,
        // size 1001 reserves 1500.
        own_.reserve(std::max(static_cast<std::size_t>(size), own_.capacity() * 3 / 2));
    }
    own_.resize(static_cast<std::size_t>(size));
    // The vector may have moved its bytes, so pointers taken earlier from Memory() can be stale.
    memory_ = own_.data();
    size_ = size;
    if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
    // Swapping with an empty vector frees the memory, which clear() would keep as capacity.
    std::vector<std::uint8_t>().swap(own_);
    memory_ = nullptr;
    size_ = 0;
    position_ = 0;
    foreign_ = false;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    // Also lets go of a foreign buffer, which SetSize would refuse, and leaves the position at 0.
    Clear();
    source.SetPosition(0);
    SetSize(source.GetSize());
    source.ReadBuffer(memory_, size_);
}

void TMemoryStream::Assign(std::vector<std::uint8_t> bytes) {
    own_ = std::move(bytes);
    memory_ = own_.data();
    size_ = static_cast<std::int64_t>(own_.size());
    position_ = 0;
    foreign_ = false;
}

void TMemoryStream::SaveToStream(TStream& target) {
    target.WriteBuffer(memory_, size_);
}

void TMemoryStream::SetPointer(const void* memory, std::int64_t size) {
    // The caller's memory must outlive its use here; Clear or Assign makes the stream writable
    // again.
    std::vector<std::uint8_t>().swap(own_);
    // Never written through: Write and SetSize refuse a foreign buffer.
    memory_ = static_cast<std::uint8_t*>(const_cast<void*>(memory));
    size_ = size;
    position_ = 0;
    foreign_ = true;
}

}  // namespace qm
