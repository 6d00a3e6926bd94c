#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <zlib.h>

#include "excel/base/XLSClasses.h"
#include "excel/xlsx/package/XLSInflate.h"
#include "foundation/UBlockPipe.h"

namespace qm {

// Deflate and inflate as streams over zlib: raw deflate data (RFC 1951) as ZIP members hold
// it, or the zlib format for the compression stream.

class EZlibError : public Exception {
public:
    using Exception::Exception;
};
class ECompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};
class EDecompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};

class TCustomZlibStream : public TStream {
public:
    static constexpr std::size_t BufferSize = 65536;
    using TOnProgress = std::function<void(TCustomZlibStream& sender)>;

    TCustomZlibStream(const TCustomZlibStream&) = delete;
    TCustomZlibStream& operator=(const TCustomZlibStream&) = delete;

    // Called each time the work buffer is flushed or refilled.
    TOnProgress OnProgress;

protected:
    explicit TCustomZlibStream(TStream& stream);
    ~TCustomZlibStream() override = default;
    void Progress() {
        if (OnProgress) OnProgress(*this);
    }
    // Moves the underlying stream back to where this stream left it.
    void Reposition();

    TStream& strm_;
    int64_t strmPos_;
    z_stream zs_{};
    std::unique_ptr<unsigned char[]> buffer_;
};

// Deflates what is written to it into a destination stream. Small writes gather in a pending
// buffer so that zlib is called in blocks of at least 8 KiB.
class TCompressionStream : public TCustomZlibStream {
public:
    static constexpr std::size_t PendingSize = 8191;

    // levelIndex 0..3 picks zlib level 0, 1, -1 (default) or 9; raw gives raw deflate data.
    TCompressionStream(int levelIndex, TStream& dest, bool raw);
    // Finishes the deflate data when Finish was not called (errors are then lost).
    ~TCompressionStream() override;

    int64_t Write(const void* buffer, int64_t count) override;
    // Raise ECompressionError "Invalid stream operation"; Seek(0, soCurrent) gives UncompressedCount.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Compresses all of source, from its start.
    void CompressStream(TStream& source);
    void FlushPending();
    // Bytes passed to zlib so far (pending bytes not counted).
    int64_t UncompressedCount() const { return static_cast<int64_t>(zs_.total_in); }
    // CRC-32 of the bytes passed to zlib so far.
    uint32_t CRC32() const { return crc_; }
    // Writes the rest of the deflate data to the destination; later writes raise.
    void Finish();
    // Gives up: nothing more, not even the end of the deflate data, goes to the destination.
    void Abandon();
    // From the first write on, large members are deflated on a second thread, which alone
    // writes to the destination until Finish or Abandon: the destination must be left alone
    // meanwhile. Errors of the destination or of zlib come out of a later Write, FlushPending
    // or Finish. Without effect when OnProgress is set.
    void DeflateInBackground();

private:
    void Compress(const unsigned char* data, std::size_t count);
    void WriteOut(std::size_t count);
    std::unique_ptr<TBlockPipe> background_;
    std::unique_ptr<unsigned char[]> pending_;
    std::size_t pendingCount_ = 0;
    uint32_t crc_ = 0;
    bool finished_ = false;
};

}  // namespace qm
