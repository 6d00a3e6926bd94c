#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Exception.h"

namespace qm {

// The byte streams of the workbook engine: every package part, ZIP member and
// file passes through one of these.

enum class TStreamOrigin { soBeginning, soCurrent, soEnd };

// "Stream read error" / "Stream write error": a stream that delivered fewer
// bytes than a caller needed.
class EReadError : public Exception {
public:
    using Exception::Exception;
};
class EWriteError : public Exception {
public:
    using Exception::Exception;
};

class TStream {
public:
    virtual ~TStream() = default;
    // Bytes read; 0 at the end.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Bytes written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t offset, TStreamOrigin origin) = 0;
    // By default found by seeking to the end and back.
    virtual int64_t GetSize();

    int64_t GetPosition() { return Seek(0, TStreamOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TStreamOrigin::soBeginning); }

    // Exactly count bytes, or EReadError / EWriteError.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteBytes(std::string_view bytes) { WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); }
    // Copies count bytes from source's position; count 0 copies all of source from its
    // start. Returns the bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable block of memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view bytes);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TStreamOrigin origin) override;
    int64_t GetSize() override { return size_; }
    // Grows with zero bytes or cuts; the position stays within the size.
    void SetSize(int64_t size);
    void Clear();

    const char* Memory() const { return memory_.get(); }
    char* Memory() { return memory_.get(); }
    std::string_view Bytes() const { return {memory_.get(), static_cast<std::size_t>(size_)}; }
    // The whole of source from its start.
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target) const;

private:
    void Reserve(int64_t needed);

    std::unique_ptr<char[]> memory_;
    int64_t capacity_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// A file opened for reading, or created (truncated) for reading and writing.
class TFileStream : public TStream {
public:
    enum TMode { fmOpenRead, fmCreate };
    // Raises EFOpenError "Cannot open file "<name>". <reason>" (or "Cannot create file").
    TFileStream(const std::string& fileName, TMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TStreamOrigin origin) override;
    int64_t GetSize() override;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    int fd_ = -1;
};

}  // namespace qm
