#pragma once
#include <cstdint>
#include <memory>

#include "excel/package/XLSClasses.h"

namespace qm {

// The one raw inflater (ZIP members, TDecompressionStream): raw deflate data in fixed output
// blocks, with a restart for a seek back to the start. Errors are those of the zlib stream
// (ECompressionError "ZLib decompress error"), so a damaged member reads alike on every road.
class TXLSInflater {
public:
    // The compressed data starts at the source's position and takes at most limit bytes.
    TXLSInflater(TStream& source, int64_t limit);
    ~TXLSInflater();
    TXLSInflater(const TXLSInflater&) = delete;
    TXLSInflater& operator=(const TXLSInflater&) = delete;

    // Up to count bytes; fewer only at the end of the data or of the limit. A fault is raised
    // by the read that reaches it, after the bytes before it.
    int64_t ReadBounded(void* buffer, int64_t count) { return Inflate(buffer, count, true); }
    // The same, taking compressed bytes past the limit when the data goes on.
    int64_t ReadUnbounded(void* buffer, int64_t count) { return Inflate(buffer, count, false); }
    // Bytes the last ReadBounded gave, also when it raised.
    int64_t LastOutput() const { return lastOutput_; }
    // The deflate data ended and every byte of it was read.
    bool AtEnd() const { return finished_ && outAt_ == outEnd_; }
    // Back to the data's start.
    void Restart();
    // Where the source stands after the last compressed bytes read, and where the inflater's
    // use of them ends (the bytes between are read ahead, not used).
    int64_t SourceRead() const { return start_ + taken_; }
    int64_t SourceUsed() const;

private:
    static constexpr int64_t BufferSize = 256 << 10;

    int64_t Inflate(void* buffer, int64_t count, bool bounded);
    // Inflates the next output block, always of the same size, so that where a damaged stream
    // fails does not depend on the sizes the caller reads in.
    void Fill(bool bounded);

    TStream& source_;
    int64_t start_;
    int64_t limit_;
    int64_t taken_ = 0;  // compressed bytes read from the source
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<unsigned char[]> in_;
    std::unique_ptr<unsigned char[]> out_;
    int64_t outAt_ = 0, outEnd_ = 0;  // the output not yet read
    int64_t lastOutput_ = 0;
    bool finished_ = false;
    bool failed_ = false;  // after the output block in hand
};

// The CRC-32 of ZIP members (and of what the deflater is given), continued from running over
// the bytes.
uint32_t XLSCrc32(uint32_t running, const void* bytes, std::size_t size);

}  // namespace qm
