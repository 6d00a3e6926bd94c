#include "excel/xlsx/package/XLSInflate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <zlib.h>

#include "IsalConfig.h"
#include "excel/xlsx/package/XLSZlib.h"

#if QM_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace qm {

namespace {

#if QM_HAVE_ISAL

// ISA-L, about three times as fast as zlib on the same raw deflate data, opened at the first use:
// its library binds all its calls when it loads, which a run that reads no workbook need not
// pay. Without it (not installed, or not loadable) zlib inflates.
struct TIsal {
    void (*InflateInit)(inflate_state*) = nullptr;
    void (*InflateReset)(inflate_state*) = nullptr;
    int (*Inflate)(inflate_state*) = nullptr;
    uint32_t (*Crc32)(uint32_t, const unsigned char*, uint64_t) = nullptr;
};

const TIsal* Isal() {
    static const TIsal* const isal = []() -> const TIsal* {
        void* library = ::dlopen(QM_ISAL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static TIsal found;
        found.InflateInit = reinterpret_cast<void (*)(inflate_state*)>(::dlsym(library, "isal_inflate_init"));
        found.InflateReset = reinterpret_cast<void (*)(inflate_state*)>(::dlsym(library, "isal_inflate_reset"));
        found.Inflate = reinterpret_cast<int (*)(inflate_state*)>(::dlsym(library, "isal_inflate"));
        found.Crc32 = reinterpret_cast<uint32_t (*)(uint32_t, const unsigned char*, uint64_t)>(
            ::dlsym(library, "crc32_gzip_refl"));
        if (found.InflateInit && found.InflateReset && found.Inflate && found.Crc32) return &found;
        ::dlclose(library);
        return nullptr;
    }();
    return isal;
}

#else

struct TIsal {};
const TIsal* Isal() {
    return nullptr;
}

#endif

}  // namespace

// The inflater of a stream: ISA-L's where it was loaded, else zlib's.
struct TDecompressionStream::State {
    const TIsal* const isal = Isal();
#if QM_HAVE_ISAL
    inflate_state iz{};
#endif
    z_stream z{};
    bool open = false;  // z was initialised

    State() {
#if QM_HAVE_ISAL
        if (isal) {
            isal->InflateInit(&iz);
            return;
        }
#endif
        // Raw deflate, as ZIP members hold it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw ECompressionError("ZLib decompress error");
        open = true;
    }
    ~State() {
        if (open) inflateEnd(&z);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void Reset() {
#if QM_HAVE_ISAL
        if (isal) {
            isal->InflateReset(&iz);
            iz.crc_flag = ISAL_DEFLATE;
            return;
        }
#endif
        inflateReset(&z);
    }
    // Compressed bytes taken but not used: those not yet read, and (ISA-L) the whole bytes of
    // the bit buffer.
    int64_t Unused() const {
#if QM_HAVE_ISAL
        if (isal) return int64_t{iz.avail_in} + iz.read_in_length / 8;
#endif
        return z.avail_in;
    }
    // The work on the inflater in use; both name their buffers alike.
    template <class Work>
    decltype(auto) Either(Work work) {
#if QM_HAVE_ISAL
        if (isal) return work(iz);
#endif
        return work(z);
    }
    template <class Work>
    decltype(auto) Either(Work work) const {
#if QM_HAVE_ISAL
        if (isal) return work(iz);
#endif
        return work(z);
    }
    uint32_t AvailIn() const {
        return Either([](const auto& s) { return static_cast<uint32_t>(s.avail_in); });
    }
    uint32_t AvailOut() const {
        return Either([](const auto& s) { return static_cast<uint32_t>(s.avail_out); });
    }
    void SetIn(unsigned char* bytes, uint32_t count) {
        Either([&](auto& s) {
            s.next_in = bytes;
            s.avail_in = count;
        });
    }
    void SetOut(unsigned char* bytes, uint32_t count) {
        Either([&](auto& s) {
            s.next_out = bytes;
            s.avail_out = count;
        });
    }
    // One step of inflating: 1 at the end of the data, -1 on a fault, else 0.
    int Step() {
#if QM_HAVE_ISAL
        if (isal) {
            const int rc = isal->Inflate(&iz);
            if (iz.block_state == ISAL_BLOCK_FINISH) return 1;
            return rc < 0 ? -1 : 0;
        }
#endif
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) return 1;
        return rc != Z_OK && rc != Z_BUF_ERROR ? -1 : 0;  // no progress is not a fault
    }
};

TDecompressionStream::TDecompressionStream(TStream& source, int64_t limit)
    : source_(source), start_(source.GetPosition()), limit_(std::max<int64_t>(limit, 0)),
      state_(std::make_unique<State>()), in_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)),
      out_(std::make_unique_for_overwrite<unsigned char[]>(BufferSize)) {
    Restart();
}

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
    state_->SetIn(in_.get(), 0);
    taken_ = 0;
    delivered_ = 0;
    outAt_ = outEnd_ = 0;
    finished_ = failed_ = false;
}

int64_t TDecompressionStream::SourceUsed() const {
    return start_ + taken_ - state_->Unused();
}

void TDecompressionStream::Fill(bool bounded) {
    State& s = *state_;
    outAt_ = outEnd_ = 0;
    s.SetOut(out_.get(), static_cast<uint32_t>(BufferSize));
    while (s.AvailOut() > 0 && !finished_) {
        bool last = false;
        if (s.AvailIn() == 0) {
            const int64_t ask = bounded ? std::min(BufferSize, limit_ - taken_) : BufferSize;
            int64_t n = 0;
            if (ask > 0) {
                // Other members may read the same archive stream meanwhile.
                source_.SetPosition(start_ + taken_);
                n = source_.Read(in_.get(), ask);
            }
            if (n > 0) {
                taken_ += n;
                s.SetIn(in_.get(), static_cast<uint32_t>(n));
            } else {
                // The bits the inflater holds may still end the data.
                last = true;
            }
        }
        const int step = s.Step();
        outEnd_ = BufferSize - s.AvailOut();
        if (step > 0) {
            finished_ = true;
        } else if (step < 0) {
            failed_ = true;
            return;
        }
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
    if (const TIsal* isal = Isal()) return isal->Crc32(running, static_cast<const unsigned char*>(bytes), size);
#endif
    return static_cast<uint32_t>(crc32_z(running, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(size)));
}

}  // namespace qm
