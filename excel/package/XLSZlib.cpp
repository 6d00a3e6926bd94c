/*
 * Compresses into and decompresses from other streams with zlib. Written bytes are gathered into
 * pending_ and deflated by the caller, or, after DeflateInBackground, gathered into blocks that a
 * single thread deflates in order. Output collects in buffer_ and goes to the destination whenever
 * that is full, and Finish writes the closing part. While the thread runs, it alone may touch the
 * zlib state, the destination and the CRC, so it is joined before Finish completes the data.
 * Decompression leaves the inflating to TXLSInflater and adds forward seeking by reading and
 * discarding.
 */
#include "excel/package/XLSZlib.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

namespace {

// Indexed by the caller's level 0 to 3: stored, fastest, zlib's default, best.
constexpr int kLevels[] = {0, 1, -1, 9};
constexpr std::size_t kBlock = 8192;

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    return std::calloc(items, size);
}

void ZFree(voidpf, voidpf address) {
    std::free(address);
}

[[noreturn]] void CompressionError(const char* text) {
    throw ECompressionError(text);
}

[[noreturn]] void DecompressionError(const char* text) {
    throw EDecompressionError(text);
}

}  // namespace

TCustomZlibStream::TCustomZlibStream(TStream& stream)
    : strm_(stream), strmPos_(stream.GetPosition()),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)) {
    zs_.zalloc = ZAlloc;
    zs_.zfree = ZFree;
    zs_.opaque = Z_NULL;
}

// The destination may have been moved by others since the last output, so it is put back to where
// this stream left off.
void TCustomZlibStream::Reposition() {
    if (strm_.GetPosition() != strmPos_) strm_.SetPosition(strmPos_);
}

// ---- compression ----

// The blocks on their way to the deflating thread. The queue is bounded, so the writer waits
// when zlib falls behind, and memory stays at a few blocks whatever the member's size.
class TCompressionStream::TBackground {
public:
    static constexpr std::size_t BlockSize = 256 * 1024;
    // At most 4 blocks, 1 MiB, wait in the queue, beside the one being filled and the one being
    // deflated.
    static constexpr std::size_t MaxQueued = 4;

    // Used by the writing thread alone, so appending to it needs no lock.
    std::vector<unsigned char> filling;
    int64_t handed = 0;  // bytes handed to the thread

    // Guards the queue, the spare blocks, both flags and the error.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<unsigned char>> queued;
    std::vector<std::vector<unsigned char>> spare;
    bool ending = false;    // no more blocks come
    bool discard = false;   // drop what is queued, write nothing more
    std::exception_ptr error;
    std::thread thread;

    // Once the thread runs, call this with the mutex held. Reserving the full size up front keeps
    // the appends in Write from reallocating.
    std::vector<unsigned char> Spare() {
        std::vector<unsigned char> block;
        if (!spare.empty()) {
            block = std::move(spare.back());
            spare.pop_back();
        }
        block.clear();
        block.reserve(BlockSize);
        return block;
    }
};

TCompressionStream::TCompressionStream(int levelIndex, TStream& dest, bool raw)
    : TCustomZlibStream(dest), pending_(std::make_unique_for_overwrite<unsigned char[]>(PendingSize)) {
    const int level = kLevels[std::clamp(levelIndex, 0, 3)];
    // Raw data uses negative window bits, which leaves out the zlib header and checksum; ZIP
    // members are stored that way.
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
    // Finish joins the thread; one whose end raised is stopped here.
    try {
        // Has to come before deflateEnd, as the thread may still be using zs_. It also joins a
        // thread left running when Finish raised early, since destroying a joinable std::thread
        // ends the program.
        Drain(true);
    } catch (...) {
    }
    deflateEnd(&zs_);
}

void TCompressionStream::DeflateInBackground() {
    // With OnProgress set the work stays on the caller's thread, because WriteOut reports progress
    // from whichever thread compresses.
    if (background_ || OnProgress || finished_) return;
    // Has to precede the creation of background_: bytes gathered so far are deflated ahead of the
    // blocks, and FlushPending takes another path once background_ exists.
    FlushPending();
    background_ = std::make_unique<TBackground>();
    background_->filling = background_->Spare();
}

void TCompressionStream::HandOver() {
    TBackground& b = *background_;
    if (b.filling.empty()) return;
    // The thread starts with the first block handed over, so small members do without one.
    if (!b.thread.joinable()) {
        b.thread = std::thread([this, &b] {
            std::unique_lock lock(b.mutex);
            for (;;) {
                b.changed.wait(lock, [&] { return !b.queued.empty() || b.ending || b.discard; });
                // With ending set, the loop goes on until the queue is empty; discard stops it at
                // once.
                if (b.discard || b.queued.empty()) break;
                std::vector<unsigned char> block = std::move(b.queued.front());
                b.queued.pop_front();
                // Compressing without the lock lets the writer queue further blocks meanwhile.
                lock.unlock();
                try {
                    Compress(block.data(), block.size());
                } catch (...) {
                    lock.lock();
                    b.error = std::current_exception();
                    // Also wakes a writer waiting for room in the queue, which would otherwise
                    // wait forever once this thread is gone.
                    b.discard = true;
                    b.changed.notify_all();
                    break;
                }
                lock.lock();
                b.spare.push_back(std::move(block));
                b.changed.notify_all();
            }
            b.queued.clear();
        });
    }
    std::unique_lock lock(b.mutex);
    b.changed.wait(lock, [&] { return b.queued.size() < TBackground::MaxQueued || b.discard; });
    // A fault of the thread reaches the writer here, at a later block than the one that caused it,
    // or else in Drain.
    if (b.error) std::rethrow_exception(b.error);
    if (b.discard) return;
    b.handed += static_cast<int64_t>(b.filling.size());
    b.queued.push_back(std::move(b.filling));
    b.filling = b.Spare();
    b.changed.notify_all();
}

void TCompressionStream::Drain(bool discard) {
    if (!background_) return;
    TBackground& b = *background_;
    if (b.thread.joinable()) {
        {
            // The flags change under the mutex, so the thread cannot miss the notification between
            // testing them and going to sleep.
            std::lock_guard lock(b.mutex);
            b.ending = true;
            if (discard) b.discard = true;
        }
        b.changed.notify_all();
        b.thread.join();
    }
    // Read without the lock, which is fine after the join. A discarding caller does not get the
    // error.
    if (b.error && !discard) std::rethrow_exception(b.error);
}

void TCompressionStream::Abandon() {
    // Set first so that the destructor does not call Finish and write a closing part. The block
    // being deflated is still completed before the join.
    finished_ = true;
    Drain(true);
}

void TCompressionStream::WriteOut(std::size_t count) {
    strm_.WriteBuffer(buffer_.get(), static_cast<int64_t>(count));
    // Kept in step with the destination, so that Reposition finds the right place for the next
    // output.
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
        // zlib counts its input in a uInt, so larger data is passed in pieces of at most UINT_MAX
        // bytes.
        const auto piece = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
        zs_.next_in = const_cast<Bytef*>(p);
        zs_.avail_in = piece;
        while (zs_.avail_in > 0) {
            // Input may be consumed without output appearing; zlib holds it back until later calls
            // or Finish.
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
        TBackground& b = *background_;
        for (std::size_t at = 0; at < n;) {
            // Writing 600000 bytes into an empty block hands over two blocks of 262144 and leaves
            // 75712 in the third.
            const std::size_t piece = std::min(n - at, TBackground::BlockSize - b.filling.size());
            b.filling.insert(b.filling.end(), data + at, data + at + piece);
            at += piece;
            if (b.filling.size() == TBackground::BlockSize) HandOver();
        }
        return count;
    }
    if (n > PendingSize) {
        // The gathered bytes were written earlier, so they have to be compressed before the large
        // piece that bypasses them.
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
    // Only a query of the position is answered. While the thread may be compressing, it comes from
    // handed, which the writing thread alone changes.
    if (offset == 0 && origin == soCurrent) return background_ && !finished_ ? background_->handed : UncompressedCount();
    CompressionError("Invalid stream operation");
}

void TCompressionStream::FlushPending() {
    if (background_) {
        if (!finished_) HandOver();
        return;
    }
    if (pendingCount_ == 0) return;
    const std::size_t n = pendingCount_;
    // Cleared before compressing, so that a Finish after a failure does not feed the same bytes
    // again.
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
        // The size only bounds the copy; a source that delivers nothing more ends it without an
        // error.
        if (n <= 0) break;
        Compress(block.get(), static_cast<std::size_t>(n));
        left -= n;
    }
}

void TCompressionStream::Finish() {
    if (finished_) return;
    if (background_) {
        TBackground& b = *background_;
        // A member that never filled a block is deflated here, without a thread.
        if (b.thread.joinable()) {
            HandOver();
            // Set ahead of Drain: if the thread's error is rethrown there, the destructor will not
            // try to finish again.
            finished_ = true;
            Drain(false);
        } else if (!b.filling.empty()) {
            Compress(b.filling.data(), b.filling.size());
            b.filling.clear();
        }
    }
    FlushPending();
    finished_ = true;
    Reposition();
    zs_.next_in = nullptr;
    zs_.avail_in = 0;
    for (;;) {
        const int rc = deflate(&zs_, Z_FINISH);
        if (rc < 0) CompressionError("ZLib decompress error");
        // Another round is needed only when the output buffer was filled before the end of the
        // data was reached.
        if (rc == Z_STREAM_END || zs_.avail_out != 0) break;
        WriteOut(BufferSize);
    }
    // Writes the rest, including a buffer that became exactly full as the data ended.
    if (zs_.avail_out < BufferSize) WriteOut(BufferSize - zs_.avail_out);
}

// ---- decompression ----

TDecompressionStream::TDecompressionStream(TStream& source, int64_t limit)
    : source_(source), inflater_(std::make_unique<TXLSInflater>(source, limit)) {}

// The inflater reads up to 256 KiB at a time and so runs past the end of the data. If it read
// 262144 bytes from position 0 and used 1000, the source goes back to 1000 and what follows can be
// read from there.
TDecompressionStream::~TDecompressionStream() {
    try {
        // Unless someone moved the source since, it goes back to the first byte not used.
        if (source_.GetPosition() == inflater_->SourceRead()) source_.SetPosition(inflater_->SourceUsed());
    } catch (...) {
        // The source is left where it is.
    }
}

int64_t TDecompressionStream::Inflate(void* buffer, int64_t count, bool bounded) {
    try {
        const int64_t got = bounded ? inflater_->ReadBounded(buffer, count) : inflater_->ReadUnbounded(buffer, count);
        delivered_ += got;
        return got;
    } catch (...) {
        // What the failing read gave is good and counts for a seek.
        delivered_ += inflater_->LastOutput();
        throw;
    }
}

// The limit does not hold here; compressed bytes beyond it are taken when the data goes on.
// ReadBounded stops at it.
int64_t TDecompressionStream::Read(void* buffer, int64_t count) {
    return Inflate(buffer, count, false);
}

int64_t TDecompressionStream::ReadBounded(void* buffer, int64_t count) {
    return Inflate(buffer, count, true);
}

// Stops quietly at the end of the data, so Seek then returns the position reached, not the one
// asked for.
void TDecompressionStream::Skip(int64_t count) {
    unsigned char scrap[kBlock];
    while (count > 0) {
        const int64_t n = Read(scrap, std::min<int64_t>(count, kBlock));
        if (n <= 0) break;
        count -= n;
    }
}

// Going back is possible only to 0, by starting the inflater over. With 1000 bytes delivered, a
// seek to 5000 from the beginning inflates and drops 4000, while one to 500 raises.
int64_t TDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (origin == soBeginning && offset == 0) {
        inflater_->Restart();
        delivered_ = 0;
        return 0;
    }
    if (origin == soCurrent && offset >= 0) {
        Skip(offset);
    } else if (origin == soBeginning && offset > delivered_) {
        Skip(offset - delivered_);
    } else {
        DecompressionError("Invalid stream operation");
    }
    return delivered_;
}

int64_t TDecompressionStream::Write(const void*, int64_t) {
    DecompressionError("Invalid stream operation");
}

}  // namespace qm
