#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

enum class TxnSeekOrigin { Beginning, Current, End };

// The byte stream the XML document reads from and writes to.
class TxnStream {
public:
    virtual ~TxnStream() = default;
    // Bytes read (0 at the end or on failure).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Bytes written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TxnSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;
    int64_t Position() { return Seek(0, TxnSeekOrigin::Current); }
};

// A file opened for reading.
class TxnFileStream : public TxnStream {
public:
    // Raises EInOutError when the file cannot be opened.
    explicit TxnFileStream(const std::string& fileName);
    ~TxnFileStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TxnSeekOrigin origin) override;
    int64_t Size() override;

private:
    int fd_ = -1;
};

// A growable block of memory; capacities grow like a Fibonacci sequence.
class TxnFastMemStream : public TxnStream {
public:
    explicit TxnFastMemStream(int64_t capacity = 4096);
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TxnSeekOrigin origin) override;
    int64_t Size() override { return size_; }
    void SetSize(int64_t size);
    // All bytes; the position ends at the end.
    std::string DataString();
    const char* Memory() const { return memory_.get(); }
    int64_t Capacity() const { return capacity_; }

protected:
    void Reserve(int64_t needed);

    std::unique_ptr<char[]> memory_;
    int64_t position_ = 0;
    int64_t growStep_ = 0;
    int64_t capacity_ = 0;
    int64_t size_ = 0;
};

// A memory stream holding the bytes of a UTF-8 string.
class TxnStringStream : public TxnFastMemStream {
public:
    explicit TxnStringStream(std::string_view text);
};

// Collects writes and passes them to its target in pieces of the chunk size;
// the last partial piece goes out on Flush or destruction.
class TxnBufferWriter : public TxnFastMemStream {
public:
    TxnBufferWriter(TxnStream& target, int32_t chunkSize);
    ~TxnBufferWriter() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    void Flush();

private:
    TxnStream& target_;
    int32_t chunkSize_;
    std::unique_ptr<char[]> buffer_;
    int32_t used_ = 0;
};

void WriteUtf8ToStream(TxnStream& stream, std::string_view text);

}  // namespace qm
