/*
 * Checks the memory stream's position, size and growth rules, and the writer that collects bytes
 * and passes them on in fixed chunks. TPieceStream notes the size of each write it receives, which
 * makes the writer's chunking visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/xml/UXmlStreams.h"
#include "foundation/Exception.h"

namespace qm {
namespace {

// Records each write as one piece.
class TPieceStream : public TxnFastMemStream {
public:
    std::vector<int64_t> pieces;
    int64_t Write(const void* buffer, int64_t count) override {
        pieces.push_back(count);
        return TxnFastMemStream::Write(buffer, count);
    }
};

TEST(Streams, MemoryStreamReadsWritesSeeksAndGrows) {
    TxnFastMemStream s(4096);
    EXPECT_EQ(s.Capacity(), 4096);
    const std::string text(5000, 'a');
    EXPECT_EQ(s.Write(text.data(), 5000), 5000);
    // 4096 grows by half of itself to 6144, which is enough for the 5000 bytes.
    EXPECT_EQ(s.Capacity(), 6144);  // Fibonacci-like growth
    EXPECT_EQ(s.Size(), 5000);
    char buf[16];
    EXPECT_EQ(s.Read(buf, 16), 0);  // at the end
    EXPECT_EQ(s.Seek(-10, TxnSeekOrigin::End), 4990);
    EXPECT_EQ(s.Read(buf, 16), 10);
    // A position before the start is accepted, but reads and writes there transfer nothing.
    s.Seek(-1, TxnSeekOrigin::Beginning);
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_EQ(s.Write(buf, 1), 0);

    s.Seek(100, TxnSeekOrigin::Beginning);
    s.SetSize(50);
    // Shrinking pulls the position back from 100 to the new end. DataString then returns the whole
    // content without moving it.
    EXPECT_EQ(s.Position(), 50);
    EXPECT_EQ(s.DataString(), std::string(50, 'a'));
    EXPECT_EQ(s.Position(), 50);

    TxnStringStream str("héllo");
    EXPECT_EQ(str.Position(), 0);
    EXPECT_EQ(str.DataString(), "héllo");
}

TEST(Streams, BufferWriterPassesFullChunksAndTheRestOnDestruction) {
    TPieceStream target;
    {
        TxnBufferWriter writer(target, 256);
        const std::string text(600, 'x');
        EXPECT_EQ(writer.Write(text.data(), 600), 600);
        EXPECT_EQ(target.pieces, (std::vector<int64_t>{256, 256}));
        char c;
        // The inner catch checks the message and rethrows, so that EXPECT_THROW can check the
        // type.
        EXPECT_THROW(
            try { writer.Read(&c, 1); } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "not implemented");
                throw;
            },
            Exception);
    }
    // The last 88 of the 600 bytes arrive only when the writer is destroyed, so the target must
    // outlive it.
    EXPECT_EQ(target.pieces, (std::vector<int64_t>{256, 256, 88}));
    EXPECT_EQ(target.Size(), 600);
    WriteUtf8ToStream(target, "");
    EXPECT_EQ(target.pieces.size(), 3u);
}

}  // namespace
}  // namespace qm
