/*
 * Checks how text bytes are recognised, turned into UTF-8 and turned back. The first test works on
 * files, where a mark or the pattern of zeros decides the encoding; the others pass bytes directly
 * and cover exact conversion, replacement of bad input, conversion in blocks, and names. The final
 * test reads single bytes from a stream without moving it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TempDir.h"
#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"

using namespace qm;
using UCharsetUtil::TTextEncoding;

TEST(Charset, MarksAndGuesses) {
    struct Case {
        std::string bytes;
        // Empty when there is no complete mark: EF BB without its BF counts as none.
        const char* bom;       // ReadBom as hex
        const char* bomName;   // BomToEncodingName
        // Zeros at even offsets, as in 00 41 00 42, give big endian, and at odd offsets little
        // endian. The other rows fall back to UTF-8.
        const char* guess;     // GuessEncoding
        // A mark wins, and without one the guess decides. So "abc" is detected as UTF-8 although
        // BomToEncodingName calls an empty mark "Ansi".
        const char* detected;  // DetectEncoding
    } cases[] = {
        {"\xFF\xFE", "FFFE", "Unicode", "UTF-8", "Unicode"},
        {"\xFE\xFF\x00\x41", "FEFF", "Unicode Big Endian", "UTF-8", "Unicode Big Endian"},
        {"\xEF\xBB\xBFx", "EFBBBF", "UTF-8", "UTF-8", "UTF-8"},
        {"\xEF\xBB", "", "Ansi", "UTF-8", "UTF-8"},
        {std::string("\0A\0B", 4), "", "Ansi", "Unicode Big Endian", "Unicode Big Endian"},
        {std::string("A\0B\0", 4), "", "Ansi", "Unicode", "Unicode"},
        {std::string("\0A\0", 3), "", "Ansi", "UTF-8", "UTF-8"},  // under four bytes: no guess
        {"abc", "", "Ansi", "UTF-8", "UTF-8"},
        {"", "", "Ansi", "UTF-8", "UTF-8"},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        const std::string file = dir.Write("f.txt", c.bytes);
        const UCharsetUtil::TBytes bom = UCharsetUtil::ReadBom(file);
        EXPECT_EQ(UStringUtil::BytesToHex(bom), c.bom) << c.detected;
        EXPECT_EQ(UCharsetUtil::BomToEncodingName(bom), c.bomName);
        EXPECT_EQ(UCharsetUtil::GuessEncoding(file), c.guess);
        EXPECT_EQ(UFileUtil::DetectEncoding(file), c.detected);
    }
    // A file that cannot be opened raises an error and is not taken for one without a mark.
    EXPECT_THROW(UCharsetUtil::ReadBom(dir.Path("missing")), EFOpenError);
    EXPECT_THROW(UFileUtil::DetectEncoding(dir.Path("missing")), EFOpenError);
}

// Each row is checked in both directions, so its bytes must be exactly what Encode produces, with
// no mark added. For the surrogate pair, U+1F600 less 0x10000 is 0xF600; its upper ten bits give
// D83D and its lower ten DE00, stored low byte first as 3D D8 00 DE.
TEST(Charset, DecodeAndEncode) {
    struct Case {
        TTextEncoding encoding;
        std::string bytes;
        std::string text;
    } cases[] = {
        {TTextEncoding::Ansi, "\x80 \xE9", "\xE2\x82\xAC \xC3\xA9"},  // € é
        {TTextEncoding::Utf16LE, std::string("A\0\xAC\x20", 4), "A\xE2\x82\xAC"},
        {TTextEncoding::Utf16BE, std::string("\0A\x20\xAC", 4), "A\xE2\x82\xAC"},
        {TTextEncoding::Utf16LE, std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},  // a surrogate pair
        {TTextEncoding::Utf8, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UCharsetUtil::Decode(c.bytes, c.encoding), c.text) << c.text;
        EXPECT_EQ(UCharsetUtil::Encode(c.text, c.encoding), c.bytes) << c.text;
    }
}

TEST(Charset, BadInputIsReplacedNotFatal) {
    // Not UTF-8: read in the legacy code page.
    EXPECT_EQ(UCharsetUtil::Decode("\xE9t\xE9", TTextEncoding::Utf8), "\xC3\xA9t\xC3\xA9");
    // A byte the code page leaves undefined keeps its value.
    EXPECT_EQ(UCharsetUtil::Decode("\x81", TTextEncoding::Ansi), "\xC2\x81");
    // A lone surrogate, and an odd byte at the end.
    EXPECT_EQ(UCharsetUtil::Decode(std::string("\x00\xD8"
                                               "A\0",
                                               4),
                                   TTextEncoding::Utf16LE),
              "\xEF\xBF\xBD"
              "A");
    // Without a consumed argument the input counts as complete, so half a UTF-16 unit becomes the
    // replacement character U+FFFD.
    EXPECT_EQ(UCharsetUtil::Decode("A", TTextEncoding::Utf16LE), "\xEF\xBF\xBD");
    // Characters the code page lacks.
    EXPECT_EQ(UCharsetUtil::Encode("a\xE2\x86\x92"
                                   "b",
                                   TTextEncoding::Ansi),
              "a?b");

    // Block by block: an unfinished character waits for the next block.
    std::size_t consumed = 0;
    // Three bytes hold one whole unit and half of another. Only 2 are reported as consumed, and
    // the caller has to put the third in front of the next block.
    EXPECT_EQ(UCharsetUtil::Decode(std::string("A\0B", 3), TTextEncoding::Utf16LE, &consumed), "A");
    EXPECT_EQ(consumed, 2u);
    // C3 can begin a two-byte character, so it is held back; it neither becomes a replacement nor
    // sends the block to the legacy code page.
    EXPECT_EQ(UCharsetUtil::Decode("a\xC3", TTextEncoding::Utf8, &consumed), "a");
    EXPECT_EQ(consumed, 1u);
}

TEST(Charset, DetectedBytesAndNames) {
    // The mark is dropped here, whereas the block reader keeps a mark decoded in its own encoding.
    EXPECT_EQ(UCharsetUtil::DecodeDetected("\xEF\xBB\xBFok"), "ok");
    EXPECT_EQ(UCharsetUtil::DecodeDetected(std::string("\xFF\xFEo\0k\0", 6)), "ok");
    // No mark and not valid UTF-8, so the legacy code page is used.
    EXPECT_EQ(UCharsetUtil::DecodeDetected("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(UCharsetUtil::EncodingFromName("UTF-8 + BOM"), TTextEncoding::Utf8);
    EXPECT_EQ(UCharsetUtil::EncodingFromName("Unicode Big Endian"), TTextEncoding::Utf16BE);
    EXPECT_EQ(UCharsetUtil::EncodingFromName("Ansi"), TTextEncoding::Ansi);
    EXPECT_EQ(UCharsetUtil::BomOf(TTextEncoding::Utf16LE), "\xFF\xFE");
    EXPECT_THROW(UCharsetUtil::SetAnsiCodePage("NO-SUCH-PAGE"), Exception);
}

TEST(Charset, ReadByteAtKeepsThePosition) {
    std::istringstream in("abc");
    // Moves the stream to offset 1, so the last line can tell whether the position was kept.
    in.get();
    EXPECT_EQ(UCharsetUtil::ReadByteAt(in, 1), 'a');
    EXPECT_EQ(UCharsetUtil::ReadByteAt(in, 3), 'c');
    // Positions count from 1, so in "abc" both 4 and 0 lie outside and give 0. Reading past the
    // end must not leave the stream in a failed state either, or the final get would not return
    // 'b'.
    EXPECT_EQ(UCharsetUtil::ReadByteAt(in, 4), 0);
    EXPECT_EQ(UCharsetUtil::ReadByteAt(in, 0), 0);
    EXPECT_EQ(in.get(), 'b');
}
