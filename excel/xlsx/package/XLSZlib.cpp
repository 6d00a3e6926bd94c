/*
 * Deflates bytes into a destination stream through one z_stream and a 64 KiB output buffer. Write
 * gathers small pieces in pending_, or passes them to background_ once DeflateInBackground has set
 * it up; both ways lead to Compress, which feeds zlib, sends full buffers on through WriteOut and
 * keeps the CRC. Finish has to run before the destination holds a complete stream, while Abandon
 * ends the work without that; both set finished_, after which Write raises.
 */
#include "excel/xlsx/package/XLSZlib.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

// An index outside 0 to 3 is clamped before the lookup: 7 picks level 9 and -2 picks level 0.
constexpr int kLevels[] = {0, 1, -1, 9};
constexpr std::size_t kBackgroundBlock = 256 * 1024;
constexpr std::size_t kBackgroundWaiting = 4;

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    return std::calloc(items, size);
}

void ZFree(voidpf, voidpf address) {
    std::free(address);
}

[[noreturn]] void CompressionError(const char* text) {
    throw ECompressionError(text);
}

}  // namespace

TCustomZlibStream::TCustomZlibStream(TStream& stream)
    : strm_(stream), strmPos_(stream.GetPosition()),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)) {
    zs_.zalloc = ZAlloc;
    zs_.zfree = ZFree;
    zs_.opaque = Z_NULL;
}

void TCustomZlibStream::Reposition() {
    if (strm_.GetPosition() != strmPos_) strm_.SetPosition(strmPos_);
}

// ---- compression ----

TCompressionStream::TCompressionStream(int levelIndex, TStream& dest, bool raw)
    : TCustomZlibStream(dest), pending_(std::make_unique_for_overwrite<unsigned char[]>(PendingSize)) {
    const int level = kLevels[std::clamp(levelIndex, 0, 3)];
    // Negative window bits make zlib leave out its own header and checksum, as ZIP members need;
    // 15 is the full 32 KiB window.
    const int rc = raw ? deflateInit2(&zs_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) : deflateInit(&zs_, level);
    if (rc < 0) CompressionError("ZLib decompress error");
    zs_.next_out = buffer_.get();
    zs_.avail_out = BufferSize;
}

TCompressionStream::~TCompressionStream() {
    if (!finished_) {
        try {
            Finish();
        } catch (...) {
            // An abandoned stream: its destination is discarded by whoever gave up on it.
        }
    }
    // Finish ends the thread; one whose end raised is stopped here.
    background_.reset();
    // The thread works on zs_, so the state is freed only after the thread is gone.
    deflateEnd(&zs_);
}

void TCompressionStream::DeflateInBackground() {
    // WriteOut calls OnProgress, which would then run on the second thread; with a handler set,
    // the work stays on the caller's.
    if (background_ || OnProgress || finished_) return;
    // Bytes written earlier must reach zlib before the first block from the pipe.
    FlushPending();
    // The blocks on their way to the deflating thread; the writer waits when zlib falls behind.
    background_ = std::make_unique<TBlockPipe>(kBackgroundBlock, kBackgroundWaiting,
                                               [this](const char* bytes, std::size_t count) {
                                                   Compress(reinterpret_cast<const unsigned char*>(bytes), count);
                                               });
}

// Setting finished_ also keeps the destructor from calling Finish, so no closing data is written.
void TCompressionStream::Abandon() {
    finished_ = true;
    if (background_) background_->Stop();
}

void TCompressionStream::WriteOut(std::size_t count) {
    strm_.WriteBuffer(buffer_.get(), static_cast<int64_t>(count));
    strmPos_ += static_cast<int64_t>(count);
    zs_.next_out = buffer_.get();
    zs_.avail_out = BufferSize;
    Progress();
}

void TCompressionStream::Compress(const unsigned char* data, std::size_t count) {
    Reposition();
    const unsigned char* p = data;
    std::size_t left = count;
    while (left > 0) {
        // avail_in is only a uInt, so larger input goes in pieces: 5 GiB becomes 4294967295 bytes
        // and then 1073741825.
        const auto piece = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
        zs_.next_in = const_cast<Bytef*>(p);
        zs_.avail_in = piece;
        while (zs_.avail_in > 0) {
            if (deflate(&zs_, Z_NO_FLUSH) < 0) CompressionError("ZLib decompress error");
            if (zs_.avail_out == 0) WriteOut(BufferSize);
        }
        p += piece;
        left -= piece;
    }
    crc_ = XLSCrc32(crc_, data, count);
}

int64_t TCompressionStream::Write(const void* buffer, int64_t count) {
    if (finished_) CompressionError("Invalid stream operation");
    if (count <= 0) return 0;
    const auto* data = static_cast<const unsigned char*>(buffer);
    const auto n = static_cast<std::size_t>(count);
    if (background_) {
        background_->Write(data, n);
        return count;
    }
    // With 8000 bytes pending, 100 more are copied behind them; 200 more would make 8200, over
    // 8191, so the 8000 go to zlib first and the 200 start a new batch.
    if (n > PendingSize) {
        FlushPending();
        Compress(data, n);
    } else if (pendingCount_ + n <= PendingSize) {
        std::memcpy(pending_.get() + pendingCount_, data, n);
        pendingCount_ += n;
    } else {
        FlushPending();
        std::memcpy(pending_.get(), data, n);
        pendingCount_ = n;
    }
    return count;
}

int64_t TCompressionStream::Read(void*, int64_t) {
    CompressionError("Invalid stream operation");
}

int64_t TCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    // The thread changes zs_.total_in while it runs, so the position then comes from the pipe.
    if (offset == 0 && origin == soCurrent) return background_ && !finished_ ? background_->Handed() : UncompressedCount();
    CompressionError("Invalid stream operation");
}

void TCompressionStream::FlushPending() {
    if (background_) {
        if (!finished_) background_->Hand();
        return;
    }
    if (pendingCount_ == 0) return;
    const std::size_t n = pendingCount_;
    // Cleared before Compress, so that an error raised there does not leave the same bytes to be
    // sent again.
    pendingCount_ = 0;
    Compress(pending_.get(), n);
}

void TCompressionStream::CompressStream(TStream& source) {
    FlushPending();
    source.SetPosition(0);
    int64_t left = source.GetSize();
    auto block = std::make_unique_for_overwrite<unsigned char[]>(BufferSize);
    while (left > 0) {
        const int64_t n = source.Read(block.get(), std::min<int64_t>(left, BufferSize));
        if (n <= 0) break;
        Compress(block.get(), static_cast<std::size_t>(n));
        left -= n;
    }
}

void TCompressionStream::Finish() {
    if (finished_) return;
    if (background_) {
        // A member that never filled a block is deflated here, without a thread.
        finished_ = true;
        background_->Close();
    }
    FlushPending();
    finished_ = true;
    Reposition();
    zs_.next_in = nullptr;
    zs_.avail_in = 0;
    // Z_FINISH is repeated as long as it fills the buffer to the last byte, since more may follow.
    // What is left, say 1000 bytes with avail_out at 64536, goes out below.
    for (;;) {
        const int rc = deflate(&zs_, Z_FINISH);
        if (rc < 0) CompressionError("ZLib decompress error");
        if (rc == Z_STREAM_END || zs_.avail_out != 0) break;
        WriteOut(BufferSize);
    }
    if (zs_.avail_out < BufferSize) WriteOut(BufferSize - zs_.avail_out);
}

}  // namespace qm
