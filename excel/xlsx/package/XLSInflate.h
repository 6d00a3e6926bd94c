#pragma once
#include <cstdint>
#include <memory>

#include "excel/base/XLSClasses.h"

namespace qm {

// The one raw inflater (ZIP members, and wherever raw deflate data is read): raw deflate data
// (RFC 1951) read from a source stream in fixed output blocks, with a restart for a seek back to
// the start. Errors are those of the zlib stream (ECompressionError "ZLib decompress error"), so
// a damaged member reads alike on every road.
class TDecompressionStream : public TStream {
public:
    // The compressed data starts at the source's position; ReadBounded takes at most limit
    // bytes of it.
    TDecompressionStream(TStream& source, int64_t limit);
    // Gives unread input back to the source.
    ~TDecompressionStream() override;
    TDecompressionStream(const TDecompressionStream&) = delete;
    TDecompressionStream& operator=(const TDecompressionStream&) = delete;

    // Up to count bytes; fewer only at the end of the data or of the limit. A fault is raised
    // by the read that reaches it, after the bytes before it.
    int64_t ReadBounded(void* buffer, int64_t count) { return Inflate(buffer, count, true); }
    // The same, taking compressed bytes past the limit when the data goes on.
    int64_t Read(void* buffer, int64_t count) override { return Inflate(buffer, count, false); }
    // Forward only (by reading), or back to 0; anything else raises EDecompressionError
    // "Invalid stream operation". Returns the bytes delivered so far.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // The deflate data ended and every byte of it was read.
    bool AtEnd() const { return finished_ && outAt_ == outEnd_; }
    // The bytes the last read put into its buffer, also when it raised: they are good.
    int64_t LastOutput() const { return lastOutput_; }

private:
    static constexpr int64_t BufferSize = 256 << 10;

    int64_t Inflate(void* buffer, int64_t count, bool bounded);
    // Inflates the next output block, always of the same size, so that where a damaged stream
    // fails does not depend on the sizes the caller reads in.
    void Fill(bool bounded);
    // Back to the data's start.
    void Restart();
    void Skip(int64_t count);
    // Where the source stands after the last compressed bytes read, and where the inflater's
    // use of them ends (the bytes between are read ahead, not used).
    int64_t SourceRead() const { return start_ + taken_; }
    int64_t SourceUsed() const;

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
    int64_t delivered_ = 0;  // since the start, for a seek
    bool finished_ = false;
    bool failed_ = false;  // after the output block in hand
};

// The CRC-32 of ZIP members (and of what the deflater is given), continued from running over
// the bytes.
uint32_t XLSCrc32(uint32_t running, const void* bytes, std::size_t size);

}  // namespace qm
