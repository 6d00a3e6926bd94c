#include "excel/xlsx/package/XLSInflate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <zlib.h>

#include "IsalConfig.h"
#include "excel/xlsx/package/XLSZlib.h"

#if QM_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace qm {

#if QM_HAVE_ISAL

// ISA-L's inflater: the same raw deflate data, decoded about three times as fast.
struct TDecompressionStream::State {
    inflate_state z{};
    void Reset() {
        isal_inflate_reset(&z);
        z.crc_flag = ISAL_DEFLATE;
    }
    // Compressed bytes taken but not used: those not yet read, and the whole bytes of the bit
    // buffer.
    int64_t Unused() const { return int64_t{z.avail_in} + z.read_in_length / 8; }
};

TDecompressionStream::TDecompressionStream(TStream& source, int64_t limit)
    : source_(source), start_(source.GetPosition()), limit_(std::max<int64_t>(limit, 0)),
      state_(std::make_unique<State>()), in_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)),
      out_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)) {
    isal_inflate_init(&state_->z);
    Restart();
}

#else

struct TDecompressionStream::State {
    z_stream z{};
    bool open = false;
    ~State() {
        if (open) inflateEnd(&z);
    }
    void Reset() { inflateReset(&z); }
    int64_t Unused() const { return z.avail_in; }
};

TDecompressionStream::TDecompressionStream(TStream& source, int64_t limit)
    : source_(source), start_(source.GetPosition()), limit_(std::max<int64_t>(limit, 0)),
      state_(std::make_unique<State>()), in_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)),
      out_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)) {
    // Raw deflate, as ZIP members hold it.
    if (inflateInit2(&state_->z, -MAX_WBITS) != Z_OK) throw ECompressionError("ZLib decompress error");
    state_->open = true;
    Restart();
}

#endif

TDecompressionStream::~TDecompressionStream() {
    try {
        // Unless someone moved the source since, it goes back to the first byte not used.
        if (source_.GetPosition() == SourceRead()) source_.SetPosition(SourceUsed());
    } catch (...) {
        // The source is left where it is.
    }
}

void TDecompressionStream::Restart() {
    state_->Reset();
    state_->z.avail_in = 0;
    taken_ = 0;
    delivered_ = 0;
    outAt_ = outEnd_ = 0;
    finished_ = failed_ = false;
}

int64_t TDecompressionStream::SourceUsed() const {
    return start_ + taken_ - state_->Unused();
}

void TDecompressionStream::Fill(bool bounded) {
    auto& s = state_->z;
    outAt_ = outEnd_ = 0;
    s.next_out = out_.get();
    s.avail_out = static_cast<std::uint32_t>(BufferSize);
    while (s.avail_out > 0 && !finished_) {
        bool last = false;
        if (s.avail_in == 0) {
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
                s.avail_in = static_cast<std::uint32_t>(n);
            } else {
                // The bits the inflater holds may still end the data.
                last = true;
            }
        }
#if QM_HAVE_ISAL
        const int rc = isal_inflate(&s);
        outEnd_ = BufferSize - s.avail_out;
        if (s.block_state == ISAL_BLOCK_FINISH) {
            finished_ = true;
        } else if (rc < 0) {
            failed_ = true;
            return;
        }
#else
        const int rc = inflate(&s, Z_NO_FLUSH);
        outEnd_ = BufferSize - s.avail_out;
        if (rc == Z_STREAM_END) {
            finished_ = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {  // no progress is not a fault
            failed_ = true;
            return;
        }
#endif
        if (last) return;
    }
}

int64_t TDecompressionStream::Inflate(void* buffer, int64_t count, bool bounded) {
    lastOutput_ = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    try {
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
    } catch (...) {
        // What the failing read gave is good and counts for a seek.
        delivered_ += lastOutput_;
        throw;
    }
    delivered_ += lastOutput_;
    return lastOutput_;
}

void TDecompressionStream::Skip(int64_t count) {
    unsigned char scrap[8192];
    while (count > 0) {
        const int64_t n = Read(scrap, std::min<int64_t>(count, sizeof scrap));
        if (n <= 0) break;
        count -= n;
    }
}

int64_t TDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (origin == soBeginning && offset == 0) {
        Restart();
        return 0;
    }
    if (origin == soCurrent && offset >= 0) {
        Skip(offset);
    } else if (origin == soBeginning && offset > delivered_) {
        Skip(offset - delivered_);
    } else {
        throw EDecompressionError("Invalid stream operation");
    }
    return delivered_;
}

int64_t TDecompressionStream::Write(const void*, int64_t) {
    throw EDecompressionError("Invalid stream operation");
}

uint32_t XLSCrc32(uint32_t running, const void* bytes, std::size_t size) {
#if QM_HAVE_ISAL
    // The same CRC as zlib's crc32, continued alike.
    return crc32_gzip_refl(running, static_cast<const unsigned char*>(bytes), size);
#else
    return static_cast<uint32_t>(crc32_z(running, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(size)));
#endif
}

}  // namespace qm
