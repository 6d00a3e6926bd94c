/*
 * Inflates raw deflate data from a stream into a 256 KiB output block and hands it out in whatever
 * sizes the caller asks for. Inflate copies from the block and calls Fill when it is used up; Fill
 * reads compressed bytes and runs zlib. A fault met while filling is kept in failed_ until the
 * bytes before it are delivered.
 */
#include "excel/package/XLSInflate.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "excel/package/XLSZlib.h"

namespace qm {

// The flag keeps inflateEnd from running on a stream whose inflateInit2 failed.
struct TXLSInflater::State {
    z_stream z{};
    bool open = false;
    ~State() {
        if (open) inflateEnd(&z);
    }
};

TXLSInflater::TXLSInflater(TStream& source, int64_t limit)
    : source_(source), start_(source.GetPosition()), limit_(std::max<int64_t>(limit, 0)),
      state_(std::make_unique<State>()), in_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)),
      out_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)) {
    // Raw deflate, as ZIP members hold it.
    if (inflateInit2(&state_->z, -MAX_WBITS) != Z_OK) throw ECompressionError("ZLib decompress error");
    state_->open = true;
    Restart();
}

TXLSInflater::~TXLSInflater() = default;

// Setting avail_in to 0 drops compressed bytes read ahead, and with taken_ at 0 the next Fill
// reads from start_ again.
void TXLSInflater::Restart() {
    inflateReset(&state_->z);
    state_->z.avail_in = 0;
    taken_ = 0;
    outAt_ = outEnd_ = 0;
    finished_ = failed_ = false;
}

// With start_ 100, 262144 bytes taken and 144 of them unused, the result is 262100.
int64_t TXLSInflater::SourceUsed() const {
    return start_ + taken_ - static_cast<int64_t>(state_->z.avail_in);
}

void TXLSInflater::Fill(bool bounded) {
    z_stream& s = state_->z;
    outAt_ = outEnd_ = 0;
    s.next_out = out_.get();
    s.avail_out = static_cast<uInt>(BufferSize);
    while (s.avail_out > 0 && !finished_) {
        bool last = false;
        if (s.avail_in == 0) {
            // A limit of 300000 gives reads of 262144 and then 37856 bytes. After unbounded reads
            // taken_ may exceed the limit; ask is then negative and nothing is read.
            const int64_t ask = bounded ? std::min(BufferSize, limit_ - taken_) : BufferSize;
            int64_t n = 0;
            if (ask > 0) {
                // Other members may read the same archive stream meanwhile.
                source_.SetPosition(start_ + taken_);
                n = source_.Read(in_.get(), ask);
            }
            if (n > 0) {
                taken_ += n;
                s.next_in = in_.get();
                s.avail_in = static_cast<uInt>(n);
            } else {
                // The bits the inflater holds may still end the data.
                last = true;
            }
        }
        const int rc = inflate(&s, Z_NO_FLUSH);
        // Set before the result is looked at, so bytes produced ahead of a fault still count.
        outEnd_ = BufferSize - s.avail_out;
        if (rc == Z_STREAM_END) {
            finished_ = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {  // no progress is not a fault
            failed_ = true;
            return;
        }
        if (last) return;
    }
}

int64_t TXLSInflater::Inflate(void* buffer, int64_t count, bool bounded) {
    lastOutput_ = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (lastOutput_ < count) {
        if (outAt_ == outEnd_) {
            if (failed_) throw ECompressionError("ZLib decompress error");
            if (finished_) break;
            Fill(bounded);
            if (outAt_ == outEnd_ && !failed_) break;  // the compressed data ran out
            continue;
        }
        const int64_t n = std::min(count - lastOutput_, outEnd_ - outAt_);
        std::memcpy(out + lastOutput_, out_.get() + outAt_, static_cast<std::size_t>(n));
        outAt_ += n;
        lastOutput_ += n;
    }
    return lastOutput_;
}

// Start with running 0; the nine bytes "123456789" then give CBF43926 in hex.
uint32_t XLSCrc32(uint32_t running, const void* bytes, std::size_t size) {
    return static_cast<uint32_t>(crc32_z(running, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(size)));
}

}  // namespace qm
