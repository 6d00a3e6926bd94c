#include "excel/package/XLSInflate.h"

#include <algorithm>
#include <cstring>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "excel/package/XLSZlib.h"

namespace qm {

TXLSInflater::TXLSInflater(TStream& source, int64_t limit)
    : source_(source), start_(source.GetPosition()), limit_(std::max<int64_t>(limit, 0)),
      state_(std::make_unique<inflate_state>()), in_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)),
      out_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)) {
    Restart();
}

TXLSInflater::~TXLSInflater() = default;

void TXLSInflater::Restart() {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE;
    state_->avail_in = 0;
    taken_ = 0;
    outAt_ = outEnd_ = 0;
    finished_ = failed_ = false;
}

void TXLSInflater::Fill() {
    inflate_state& s = *state_;
    outAt_ = outEnd_ = 0;
    s.next_out = out_.get();
    s.avail_out = static_cast<uint32_t>(BufferSize);
    while (s.avail_out > 0 && !finished_) {
        bool last = false;
        if (s.avail_in == 0) {
            const int64_t ask = std::min(BufferSize, limit_ - taken_);
            int64_t n = 0;
            if (ask > 0) {
                // Other members may read the same archive stream meanwhile.
                source_.SetPosition(start_ + taken_);
                n = source_.Read(in_.get(), ask);
            }
            if (n > 0) {
                taken_ += n;
                s.next_in = in_.get();
                s.avail_in = static_cast<uint32_t>(n);
            } else {
                // The bits the inflater holds may still end the data.
                last = true;
            }
        }
        const int rc = isal_inflate(&s);
        outEnd_ = BufferSize - s.avail_out;
        if (rc < 0) {
            failed_ = true;
            return;
        }
        if (s.block_state == ISAL_BLOCK_FINISH) finished_ = true;
        if (last) return;
    }
}

int64_t TXLSInflater::ReadBounded(void* buffer, int64_t count) {
    lastOutput_ = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (lastOutput_ < count) {
        if (outAt_ == outEnd_) {
            if (failed_) throw ECompressionError("ZLib decompress error");
            if (finished_) break;
            Fill();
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

uint32_t XLSCrc32(uint32_t running, const void* bytes, std::size_t size) {
    return crc32_gzip_refl(running, static_cast<const unsigned char*>(bytes), size);
}

}  // namespace qm
