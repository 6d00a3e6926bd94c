/*
 * These tests drive the deflate compression stream and its inflating counterpart over in-memory
 * byte streams. Two helpers turn a string into raw deflate data and back, and the tests compare
 * bytes, CRC, counts and error texts. Data goes through Write, may stay pending inside the
 * compressor, and reaches the sink by Finish or by the end of the stream's scope, so sinks are
 * inspected after that point. The last two tests repeat the work with a second deflating thread,
 * once for equal output and once for a failing sink.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "excel/xlsx/package/XLSZlib.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"

namespace qm {
namespace {

using pkgtest::ErrorOf;
using pkgtest::TBytesStream;

// Feeds the data in slices of piece bytes, the last one shorter: 300000 bytes in slices of 8191
// end with one of 5124. The piece must not be 0, or the loop would not advance. The sink is read
// only after the inner scope has destroyed the compressor.
std::string Deflate(std::string_view data, std::size_t piece) {
    TBytesStream out;
    {
        TCompressionStream z(1, out, true);
        for (std::size_t at = 0; at < data.size(); at += piece)
            z.Write(data.data() + at, static_cast<int64_t>(std::min(piece, data.size() - at)));
        z.Finish();
    }
    return std::string(out.Bytes());
}

// The buffer and the request are 10 bytes larger than expected, so output that runs too long shows
// up as a longer string instead of being cut to the right length.
std::string Inflate(std::string_view deflated, int64_t expected) {
    TBytesStream in(deflated);
    TDecompressionStream z(in, static_cast<int64_t>(deflated.size()));
    std::string out(static_cast<std::size_t>(expected) + 10, '\0');
    const int64_t n = z.ReadBounded(out.data(), expected + 10);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(Deflate, RoundTripsAtAnyWriteSize) {
    std::mt19937 rng(7);
    std::string data;
    // About one byte in eight is random and the others cycle through 13 letters, which leaves data
    // that shrinks but is not trivial. The fixed seed makes each run use the same bytes.
    for (int i = 0; i < 300000; ++i) data += static_cast<char>(rng() % 8 == 0 ? rng() : 'a' + i % 13);
    // The sizes 8191 and 8192 lie on both sides of the point where pending bytes are passed on,
    // and 1000000 exceeds the data, so everything goes in one write.
    for (std::size_t piece : {1u, 100u, 8191u, 8192u, 65536u, 1000000u}) {
        const std::string deflated = Deflate(data, piece);
        EXPECT_LT(deflated.size(), data.size());
        EXPECT_EQ(Inflate(deflated, static_cast<int64_t>(data.size())), data) << piece;
    }
    TBytesStream zlibFormat;
    {
        // No Finish is called here: ending the scope has to complete the output by itself.
        TCompressionStream z(2, zlibFormat, false);
        z.Write(data.data(), 1000);
    }
    EXPECT_EQ(static_cast<unsigned char>(zlibFormat.Bytes()[0]), 0x78);  // a zlib header
}

TEST(Deflate, EmptyStreamAndPendingBytes) {
    TBytesStream out;
    // Starts at 1 so that the expected 0, the CRC of no bytes, must come from the stream.
    uint32_t crc = 1;
    {
        TCompressionStream z(1, out, true);
        crc = z.CRC32();
    }
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(std::string(out.Bytes()), std::string("\x03\x00", 2));  // the end block of an empty stream
    EXPECT_EQ(Inflate(out.Bytes(), 0), "");

    TBytesStream sink;
    TCompressionStream z(1, sink, true);
    // One-byte writes are collected first: after 8191 of them neither the count nor the reported
    // position has moved.
    for (int i = 0; i < 8191; ++i) z.Write("x", 1);
    EXPECT_EQ(z.UncompressedCount(), 0);
    EXPECT_EQ(z.Seek(0, soCurrent), 0);
    // This write passes on the 8191 waiting bytes and leaves its own byte pending, so the count is
    // 8191 and reaches 8192 only with FlushPending.
    z.Write("y", 1);
    EXPECT_EQ(z.UncompressedCount(), 8191);
    z.FlushPending();
    EXPECT_EQ(z.UncompressedCount(), 8192);
    EXPECT_EQ(z.CRC32(), crc32(0, reinterpret_cast<const Bytef*>((std::string(8191, 'x') + "y").data()), 8192));
}

TEST(Deflate, InvalidStreamOperations) {
    TBytesStream sink;
    TCompressionStream c(1, sink, true);
    char b[4];
    EXPECT_EQ(ErrorOf([&] { c.Read(b, 1); }), "Invalid stream operation");
    EXPECT_EQ(ErrorOf([&] { c.Seek(1, soCurrent); }), "Invalid stream operation");
    EXPECT_EQ(ErrorOf([&] { c.Seek(0, soBeginning); }), "Invalid stream operation");
    c.Finish();
    EXPECT_EQ(ErrorOf([&] { c.Write("x", 1); }), "Invalid stream operation");

    const std::string data(20000, 'q');
    const std::string deflated = Deflate(data, 20000);
    TBytesStream in(deflated);
    TDecompressionStream d(in, static_cast<int64_t>(deflated.size()));
    EXPECT_EQ(ErrorOf([&] { d.Write("x", 1); }), "Invalid stream operation");
    EXPECT_EQ(d.Seek(100, soCurrent), 100);  // forward by reading
    // An absolute target must lie beyond the current position or be 0. At position 100 a seek to
    // 100 is refused, while 150 is reached by reading on and 0 starts over.
    EXPECT_EQ(ErrorOf([&] { d.Seek(100, soBeginning); }), "Invalid stream operation");
    EXPECT_EQ(ErrorOf([&] { d.Seek(-1, soCurrent); }), "Invalid stream operation");
    EXPECT_EQ(ErrorOf([&] { d.Seek(0, soEnd); }), "Invalid stream operation");
    EXPECT_EQ(d.Seek(150, soBeginning), 150);
    EXPECT_EQ(d.Seek(0, soBeginning), 0);
    EXPECT_EQ(d.Read(b, 4), 4);
    EXPECT_EQ(std::string(b, 4), "qqqq");

    // The low bits of 0xFF announce a final block of type 3, which deflate reserves, so the very
    // first read fails.
    TBytesStream garbage(std::string(100, '\xFF'));
    TDecompressionStream bad(garbage, 100);
    EXPECT_EQ(ErrorOf([&] { bad.Read(b, 4); }), "ZLib decompress error");
}

TEST(Deflate, BoundedReadStopsAtItsMember) {
    const std::string first = Deflate(std::string(5000, 'a'), 5000);
    const std::string second = Deflate(std::string(5000, 'b'), 5000);
    TBytesStream archive(first + second);
    // Room for 1000 bytes more than the first member holds, so running on into the second would
    // change the returned count.
    std::string out(6000, '\0');
    {
        TDecompressionStream d(archive, static_cast<int64_t>(first.size()));
        EXPECT_EQ(d.ReadBounded(out.data(), 6000), 5000);
        EXPECT_EQ(out.substr(0, 5000), std::string(5000, 'a'));
        EXPECT_TRUE(d.AtEnd());
        EXPECT_EQ(d.ReadBounded(out.data(), 10), 0);  // after the end
        EXPECT_LE(archive.GetPosition(), static_cast<int64_t>(first.size()));
    }
    // Unbounded, the input beyond the data is read ahead and given back on destruction.
    archive.SetPosition(0);
    {
        // A length of 0 sets no bound, so the stream may take input that belongs to the second
        // member.
        TDecompressionStream d(archive, 0);
        EXPECT_EQ(d.Read(out.data(), 6000), 5000);
        EXPECT_GT(archive.GetPosition(), static_cast<int64_t>(first.size()));
    }
    EXPECT_EQ(archive.GetPosition(), static_cast<int64_t>(first.size()));
}

TEST(Deflate, WriteErrorsPassThrough) {
    struct TFull : TBytesStream {
        // Reports 0 bytes written without throwing, so the compressor itself has to turn the short
        // count into an error.
        int64_t Write(const void*, int64_t) override { return 0; }
    } full;
    TCompressionStream z(1, full, true);
    const std::string data(100000, 'z');
    std::mt19937 rng(1);
    std::string noise(200000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    // Write and Finish share one lambda because buffering decides which of them first reaches the
    // sink. Random bytes hardly shrink, so there is plenty of output to fail on.
    EXPECT_EQ(ErrorOf([&] {
                  z.Write(noise.data(), static_cast<int64_t>(noise.size()));
                  z.Finish();
              }),
              "Stream write error");
}

// A member's bytes deflated on the second thread: the same deflate data, CRC and count as
// deflating them in place, for members below one block (no thread) and of many blocks.
TEST(Deflate, BackgroundDeflateGivesTheSameBytes) {
    std::mt19937 rng(3);
    std::string data;
    for (int i = 0; i < 1500000; ++i) data += static_cast<char>(rng() % 5 == 0 ? rng() : 'a' + i % 17);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, data.size()}) {
        const std::string_view part(data.data(), size);
        TBytesStream in_place, background;
        uint32_t crc[2] = {};
        int64_t count[2] = {};
        int i = 0;
        // The first pass deflates in place and fills slot 0, the second in the background and
        // fills slot 1; i moves on only when the count is stored.
        for (TBytesStream* out : {&in_place, &background}) {
            TCompressionStream z(1, *out, true);
            if (out == &background) z.DeflateInBackground();
            for (std::size_t at = 0; at < size; at += 32768) {
                z.Write(part.data() + at, static_cast<int64_t>(std::min<std::size_t>(32768, size - at)));
            }
            z.FlushPending();
            z.Finish();
            crc[i] = z.CRC32();
            count[i++] = z.UncompressedCount();
        }
        EXPECT_EQ(background.Bytes(), in_place.Bytes()) << size;
        EXPECT_EQ(crc[1], crc[0]) << size;
        EXPECT_EQ(count[1], static_cast<int64_t>(size));
        EXPECT_EQ(Inflate(background.Bytes(), static_cast<int64_t>(size)), part) << size;
    }
}

// A destination that fails on the deflating thread: its error comes out of a later write or the
// finish, and the thread is ended on every path (an unjoined thread would abort the test).
TEST(Deflate, BackgroundWriteErrorsSurfaceAndTheThreadEnds) {
    struct TFailsAfter : TBytesStream {
        int64_t limit;
        explicit TFailsAfter(int64_t l) : limit(l) {}
        int64_t Write(const void* b, int64_t n) override {
            // A write that would cross the limit is refused whole, so the size never exceeds the
            // limit. With a limit of 0 the first write that carries data throws.
            if (GetSize() + n > limit) throw Exception("disk full");
            return TBytesStream::Write(b, n);
        }
    };
    std::mt19937 rng(5);
    std::string noise(3000000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    enum TEnd { Finish, Destroy, Abandon };
    // Random data stays near 3000000 bytes when deflated, so each limit is hit: at once, midway,
    // or close to the end.
    for (const int64_t limit : {int64_t{0}, int64_t{700000}, int64_t{2900000}}) {
        for (const TEnd end : {Finish, Destroy, Abandon}) {
            TFailsAfter dest(limit);
            std::string error;
            {
                TCompressionStream z(1, dest, true);
                z.DeflateInBackground();
                error = ErrorOf([&] {
                    for (std::size_t at = 0; at < noise.size(); at += 65536)
                        z.Write(noise.data() + at, static_cast<int64_t>(std::min<std::size_t>(65536, noise.size() - at)));
                    // Destroy calls neither method and leaves ending the thread to the destructor.
                    if (end == Finish) z.Finish();
                    if (end == Abandon) z.Abandon();
                });
                if (end == Abandon) {
                    // Nothing reaches the destination once abandoned.
                    const int64_t size = dest.GetSize();
                    // If a write threw above, the Abandon in the lambda was skipped and this is
                    // the first one; otherwise it is a repeated call, which must add nothing to
                    // the destination.
                    z.Abandon();
                    EXPECT_EQ(dest.GetSize(), size);
                }
            }
            // Finish is the last chance to report, so the error must be there. The other two
            // endings may come before the thread's failure has surfaced, and then no error is
            // seen.
            if (end == Finish) {
                EXPECT_EQ(error, "disk full") << limit;
            } else if (!error.empty()) {
                EXPECT_EQ(error, "disk full") << limit << " " << end;
            }
            EXPECT_LE(dest.GetSize(), limit);
        }
    }
}

}  // namespace
}  // namespace qm
