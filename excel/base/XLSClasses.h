#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/Exception.h"

// The small class-library pieces the workbook engine is written against:
// byte streams and the list errors.
namespace qm {

// An index outside a list: "List index out of bounds (<index>)".
class EListError : public Exception {
public:
    explicit EListError(std::int64_t index);
};

// A stream that could not read or write all the bytes asked for.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// A set of the values of a small enumeration (ordinals 0..31), one bit each.
template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values) {
        for (E v : values) Include(v);
    }
    static constexpr TSet FromBits(std::uint32_t bits) {
        TSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr bool Contains(E v) const { return (bits_ >> static_cast<unsigned>(v)) & 1u; }
    constexpr void Include(E v) { bits_ |= 1u << static_cast<unsigned>(v); }
    constexpr void Exclude(E v) { bits_ &= ~(1u << static_cast<unsigned>(v)); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint32_t Bits() const { return bits_; }
    constexpr bool operator==(const TSet&) const = default;

private:
    std::uint32_t bits_ = 0;
};

enum TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

// A positioned sequence of bytes.
class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to `count` bytes; returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes up to `count` bytes; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    virtual std::int64_t GetSize();
    virtual void SetSize(std::int64_t size);
    std::int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }

    // All or nothing: "Stream read error" / "Stream write error" when short.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies `count` bytes from the source's position; 0 copies the whole source
    // from its start. Returns the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// Every byte left in source, taken in steps as the bytes arrive and read to the source's end,
// so that a ZIP member's checks (size, CRC) run. What a stream declares as its size is only the
// file's word and never sizes an allocation. Raises "Part is larger than <limit> bytes" past limit.
std::vector<std::uint8_t> ReadRemaining(TStream& source, std::int64_t limit);

// A stream over memory. It owns a growable buffer; the pointer variant below
// reads memory that someone else owns.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() override { return size_; }
    void SetSize(std::int64_t size) override;

    const std::uint8_t* Memory() const { return memory_; }
    std::uint8_t* Memory() { return memory_; }
    void Clear();
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target);
    // Takes the bytes over; the position goes to 0.
    void Assign(std::vector<std::uint8_t> bytes);

protected:
    // Points the stream at memory it does not own (read only).
    void SetPointer(const void* memory, std::int64_t size);

private:
    std::vector<std::uint8_t> own_;
    std::uint8_t* memory_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    bool foreign_ = false;
};

}  // namespace qm
