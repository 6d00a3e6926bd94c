#include "foundation/UTxtFileLineCounter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <vector>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UFileParts.h"

namespace qm {

namespace {

// Line breaks of text read in pieces: every LF, and every CR that is not
// followed by LF.
class TBreakCounter {
public:
    std::int64_t Breaks() const { return breaks_; }

protected:
    void Step(unsigned unit) {
        if (unit == '\n') {
            if (!previousCr_) ++breaks_;
            previousCr_ = false;
        } else {
            if (unit == '\r') ++breaks_;
            previousCr_ = unit == '\r';
        }
    }

    std::int64_t breaks_ = 0;
    bool previousCr_ = false;
};

// Over bytes.
class TByteBreakCounter : public TBreakCounter {
public:
    void Add(const unsigned char* p, std::size_t n) {
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        for (; i + 64 <= n; i += 64) {
            std::uint64_t lfMask = 0, crMask = 0;
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
                lfMask |= static_cast<std::uint64_t>(
                              static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
                          << (16 * k);
                crMask |= static_cast<std::uint64_t>(
                              static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))))
                          << (16 * k);
            }
            if ((lfMask | crMask) == 0) {
                previousCr_ = false;
                continue;
            }
            // CR LF pairs count once: inside these 64 bytes, and across their start.
            // A CR and an LF never share a bit, so one count takes both (a
            // popcount is a library call on a baseline x86-64 build).
            const std::uint64_t loneCr = crMask & ~(lfMask >> 1);
            breaks_ += std::popcount(lfMask | loneCr);
            if (previousCr_ && (lfMask & 1)) --breaks_;
            previousCr_ = (crMask >> 63) != 0;
        }
#endif
        for (; i < n; ++i) Step(p[i]);
    }
};

unsigned UnitAt(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

// Over UTF-16 code units of either byte order.
class TUnitBreakCounter : public TBreakCounter {
public:
    explicit TUnitBreakCounter(bool bigEndian) : bigEndian_(bigEndian) {}
    void Add(const unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i + 1 < n; i += 2) Step(UnitAt(p + i, bigEndian_));
    }

private:
    bool bigEndian_;
};

bool IsBreak(unsigned c) {
    return c == '\n' || c == '\r';
}

// pread throughout: the handle's own position belongs to whoever opened it.
std::size_t ReadAt(int fd, unsigned char* dest, std::size_t count, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, dest + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

struct TByteRange {
    std::int64_t Breaks = 0;
    std::uint64_t Bytes = 0;
    bool Whole = false;  // every byte up to `to` was read
    unsigned First = 0, Last = 0, BeforeLast = 0;
};

// The bytes of [from, to) (to the end of the file when `to` is 0), read until
// the first short read, as the whole file is read when it is counted alone.
TByteRange CountBytes(int fd, std::uint64_t from, std::uint64_t to, std::size_t chunk) {
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(chunk);
    TByteBreakCounter bytes;
    TByteRange r;
    for (std::uint64_t at = from;;) {
        UCancel::Check();
        const std::size_t want = to ? static_cast<std::size_t>(std::min<std::uint64_t>(chunk, to - at)) : chunk;
        const std::size_t got = ReadAt(fd, buffer.get(), want, at);
        bytes.Add(buffer.get(), got);
        if (got >= 1 && r.Bytes == 0) r.First = buffer[0];
        if (got >= 2)
            r.BeforeLast = buffer[got - 2];
        else if (got == 1)
            r.BeforeLast = r.Last;
        if (got >= 1) r.Last = buffer[got - 1];
        r.Bytes += got;
        at += got;
        if (got < want) break;
        if (to && at == to) {
            r.Whole = true;
            break;
        }
    }
    r.Breaks = bytes.Breaks();
    return r;
}

constexpr std::uint64_t kParts = 4;

std::vector<TByteRange> CountByteParts(int fd, std::uint64_t size, std::size_t chunk) {
    try {
        return CountInParts<TByteRange>(0, size, chunk, kParts, [&](std::uint64_t from, std::uint64_t to) {
            return CountBytes(fd, from, to, chunk);
        });
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        return {CountBytes(fd, 0, 0, chunk)};
    }
}

}  // namespace

std::int64_t TTxtFileLineCounter::Count(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    std::int64_t lines = 0;
    try {
        lines = CountOpen(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return lines;
}

std::int64_t TTxtFileLineCounter::CountOpen(int fd) {
    unsigned char head[4];
    const std::size_t headSize = ReadAt(fd, head, sizeof head, 0);
    const std::string encoding =
        UCharsetUtil::DetectHeadEncoding(std::string_view(reinterpret_cast<const char*>(head), headSize));
    const bool utf16 = encoding == "Unicode" || encoding == "Unicode Big Endian";
    const bool bigEndian = encoding == "Unicode Big Endian";
    // A small file needs no full chunk: one byte more than its size tells its end.
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0;
    const std::uint64_t size = sized ? static_cast<std::uint64_t>(info.st_size) : 0;
    std::size_t chunk = ChunkSize;
    if (sized && size < ChunkSize) chunk = static_cast<std::size_t>(size) + 1;

    std::uint64_t total = 0;
    std::int64_t lines = 0;
    // The last two bytes, or code units, of the file.
    unsigned last = 0, beforeLast = 0;
    if (utf16) {
        auto buffer = std::make_unique_for_overwrite<unsigned char[]>(chunk);
        TUnitBreakCounter units(bigEndian);
        for (;;) {
            UCancel::Check();
            const std::size_t read = ReadAt(fd, buffer.get(), chunk, total);
            const std::size_t got = read & ~std::size_t{1};
            units.Add(buffer.get(), got);
            if (got >= 2) last = UnitAt(buffer.get() + got - 2, bigEndian);
            total += got;
            if (read < chunk) break;
        }
        lines = units.Breaks();
    } else {
        // The parts in order, up to the first that was cut short. A CR ending
        // one part and an LF starting the next are one break.
        const std::vector<TByteRange> ranges = CountByteParts(fd, size, chunk);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const TByteRange& r = ranges[i];
            if (r.Bytes == 0) break;
            lines += r.Breaks;
            if (i > 0 && r.First == '\n' && last == '\r') --lines;
            beforeLast = r.Bytes >= 2 ? r.BeforeLast : last;
            last = r.Last;
            total += r.Bytes;
            if (!r.Whole) break;
        }
    }

    if (total == 0) return 0;
    if (!IsBreak(last)) {
        // A zero byte right after the last break is padding, as the reader sees it.
        const bool padding = !utf16 && last == 0 && (total == 1 || IsBreak(beforeLast));
        if (!padding) ++lines;
    }
    return lines;
}

}  // namespace qm
