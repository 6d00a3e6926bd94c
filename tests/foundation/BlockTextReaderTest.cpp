/*
 * Writes small and large text files in chosen encodings and line breaks to a temporary directory
 * and checks that the block-wise reader and the line counter agree about them. ReadAll drives a
 * reader from Open to the last line and returns the lines as UTF-8, so a test can compare them
 * with a plain vector and that vector's size with the counter's result. Join and Utf16 build input
 * from known lines. Small blocks, and lengths derived from the counter's chunk constant, put
 * characters and breaks on the edges where reads meet. The last test stops a count through
 * UCancel.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "TempDir.h"
#include "foundation/Exception.h"
#include "foundation/UBlockTextReader.h"
#include "foundation/UCancel.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/UTxtFileLineCounter.h"

using namespace qm;
using UCharsetUtil::TTextEncoding;

namespace {

// Callers fill this by position, as in {"UTF-8", 4096}, so the order of the fields matters; fields
// left out keep their defaults. An empty encoding leaves the choice to the reader.
struct TReadOptions {
    std::string encoding;
    std::int64_t blockSize = TBlockTextReader::DefaultBlockSize;
    std::int64_t memoryLimit = TBlockTextReader::DefaultMemoryLimit;
    // Closes the file after the first line; a file within the memory limit
    // is read on from memory.
    bool closeEarly = false;
};

// Every line the reader delivers; checks that HasMore and LinesRead agree.
std::vector<std::string> ReadAll(const std::string& file, const TReadOptions& o = {}) {
    TBlockTextReader reader(o.blockSize, o.memoryLimit);
    reader.Open(file);
    // Open has by now chosen an encoding from the file; a name given here replaces that choice.
    if (!o.encoding.empty()) reader.SetEncoding(o.encoding);
    std::vector<std::string> lines;
    while (reader.HasMore()) {
        reader.ReadLine();
        lines.emplace_back(reader.CurrentLine());
        // Closing after the first line leaves the rest to come from memory, so this works only for
        // files within the memory limit.
        if (o.closeEarly && lines.size() == 1) reader.CloseFile();
    }
    EXPECT_EQ(reader.LinesRead(), static_cast<std::int64_t>(lines.size()));
    // One read past the end must leave an empty current line and not throw. The count is compared
    // before it, so this extra call plays no part in the comparison.
    reader.ReadLine();
    EXPECT_EQ(reader.CurrentLine(), "");
    return lines;
}

// For {"a", "b"} and "\n" this gives "a\nb", or "a\nb\n" with finalBreak. No lines give an empty
// text either way.
std::string Join(const std::vector<std::string>& lines, std::string_view br, bool finalBreak) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalBreak) text += br;
    }
    return text;
}

// Puts the byte order mark in front, so the reader can find the encoding by itself; a case that
// wants no mark cuts it off with substr(2).
std::string Utf16(std::string_view text, bool bigEndian) {
    return std::string(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2) +
           UCharsetUtil::Encode(text, bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE);
}

// Ten lines with characters of one to four UTF-8 bytes and an empty line.
const std::vector<std::string> kTen = {"id,name,city",
                                       "1,Anna,K\xC3\xB6ln",
                                       "2,\"Bo\",\xE2\x82\xAC 5",
                                       "",
                                       "4,x,\xF0\x9F\x98\x80",
                                       "5,long line of text",
                                       "6,,",
                                       "7,\xC3\xA9\xC3\xA8",
                                       "8,z",
                                       "9,last"};

}  // namespace

// Runs 3 breaks x 2 endings x 4 encodings x 10 block sizes x 2 ways of closing, 480 reads in all,
// against the same ten lines.
TEST(BlockTextReader, SameLinesForEveryLineEndInEveryBlockSize) {
    TTempDir dir;
    for (const char* br : {"\n", "\r\n", "\r"}) {
        // The std::string makes this compare text; two char pointers would compare addresses.
        const std::string breakName = br == std::string("\n")   ? "LF"
                                      : br == std::string("\r") ? "CR"
                                                                : "CRLF";
        // A break after the last line ends that line and starts no eleventh, so both forms must
        // give ten.
        for (bool finalBreak : {false, true}) {
            const std::string text = Join(kTen, br, finalBreak);
            // Only the variant without a mark names its encoding, since a file with neither would
            // be read in the legacy code page. The empty names make the reader go by the mark.
            struct Variant {
                const char* name;
                std::string bytes;
                std::string encoding;
            } variants[] = {
                {"utf8", text, "UTF-8"},
                {"utf8 auto", "\xEF\xBB\xBF" + text, ""},
                {"le", Utf16(text, false), ""},
                {"be", Utf16(text, true), ""},
            };
            for (const auto& v : variants) {
                const std::string file = dir.Write("t.txt", v.bytes);
                const std::string what = std::string(v.name) + " " + breakName + (finalBreak ? " final" : "");
                // Count is given no encoding, so it has to come to ten for the UTF-16 files as
                // well.
                EXPECT_EQ(TTxtFileLineCounter::Count(file), 10) << what;
                // Block ends everywhere: inside characters, between CR and LF, inside lines.
                for (std::int64_t block : {8, 9, 10, 11, 13, 16, 17, 31, 64, 4194304}) {
                    for (bool closeEarly : {false, true}) {
                        std::vector<std::string> lines = ReadAll(
                            file, {v.encoding, block, TBlockTextReader::DefaultMemoryLimit, closeEarly});
                        // A mark decoded in its own encoding stays in the first line.
                        if (v.encoding.empty() && !lines.empty() && lines[0].starts_with("\xEF\xBB\xBF"))
                            lines[0].erase(0, 3);
                        // ASSERT ends the test at the first mismatch, which would otherwise tend
                        // to repeat through the remaining combinations.
                        ASSERT_EQ(lines, kTen) << what << " block " << block << " closed " << closeEarly;
                    }
                }
            }
        }
    }
}

// With its leading digit and CR LF a line takes 1 + 1000 + 2 = 1003 bytes. 4181 lines end at
// 4193543, so the boundary at 4194304 is offset 761 of the next line: the digit, 253 whole
// characters, then the second byte of another.
TEST(BlockTextReader, FiveMiBFileAcrossTheBlockBoundaryComesBackByteIdentical) {
    // Lines of 1,000 bytes of 3-byte characters; the 4 MiB boundary falls
    // inside a character and inside a line.
    std::string line;
    for (int i = 0; i < 333; ++i) line += "\xE2\x82\xAC";
    line += "x";
    std::vector<std::string> lines;
    std::string text;
    // Runs until the text reaches 5242880 bytes, which takes 5228 lines. The changing first digit
    // makes neighbouring lines differ, so a repeated or swapped line shows up.
    for (int i = 0; text.size() < 5 * 1048576; ++i) {
        lines.push_back(std::to_string(i % 10) + line);
        text += lines.back() + "\r\n";
    }
    const std::size_t boundary = TBlockTextReader::DefaultBlockSize;
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80. These two
    // checks fail if a changed line length or block size moves the boundary to a spot that tests
    // nothing.
    ASSERT_EQ(static_cast<unsigned char>(text[boundary]) & 0xC0, 0x80);  // inside a character
    ASSERT_NE(text[boundary - 1], '\n');

    TTempDir dir;
    const std::string file = dir.Write("big.csv", text);
    // Above the memory limit the file is read from disk to the end; below it,
    // closing the file early switches to a copy in memory.
    for (std::int64_t limit : {std::int64_t{1048576}, TBlockTextReader::DefaultMemoryLimit}) {
        // The last argument closes the file early only under the larger limit; under 1 MiB the
        // file is too big to be kept in memory and has to stay open.
        const std::vector<std::string> got =
            ReadAll(file, {"UTF-8", TBlockTextReader::DefaultBlockSize, limit, limit > 1048576});
        ASSERT_EQ(got.size(), lines.size());
        // Compared as a bool so that a failure reports the limit and does not print the long
        // lines.
        EXPECT_TRUE(got == lines) << "memory limit " << limit;
        EXPECT_EQ(Join(got, "\r\n", true), text);
    }
    EXPECT_EQ(TTxtFileLineCounter::Count(file), static_cast<std::int64_t>(lines.size()));
}

TEST(BlockTextReader, EncodingsAndMarks) {
    TTempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string encoding;
        // Expected lines, in UTF-8 whatever the file's encoding. Their number is also what the
        // counter must return.
        std::vector<std::string> lines;
    } cases[] = {
        {"legacy by name", "caf\xE9\r\n\x80", "Ansi", {"caf\xC3\xA9", "\xE2\x82\xAC"}},
        {"no mark reads legacy", "caf\xE9", "", {"caf\xC3\xA9"}},
        {"names in any case", Utf16("a\nb", false).substr(2), "unicode", {"a", "b"}},
        {"invalid UTF-8 reads as legacy", "caf\xE9\nx", "UTF-8", {"caf\xC3\xA9", "x"}},
        {"UTF-8 mark read as legacy is dropped", "\xEF\xBB\xBFh1,h2\nv", "Ansi", {"h1,h2", "v"}},
        {"UTF-8 mark decoded as UTF-8 stays", "\xEF\xBB\xBFh1\nv", "", {"\xEF\xBB\xBFh1", "v"}},
        {"UTF-16 mark stays", Utf16("h\r\n", true), "", {"\xEF\xBB\xBFh"}},
        {"surrogate pairs",
         Utf16("\xF0\x9F\x98\x80\n\xF0\x9F\x98\x81", false),
         "",
         {"\xEF\xBB\xBF\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"}},
        {"zero after the last break is padding", std::string("a\n\0", 3), "", {"a"}},
        {"padding", std::string("a\r\n\0", 4), "UTF-8", {"a"}},
        {"zero alone is padding", std::string("\0", 1), "", {}},
        {"zero inside a line stays", std::string("a\0b", 3), "", {std::string("a\0b", 3)}},
        {"only breaks", "\n\r\n\r", "", {"", "", ""}},
        {"empty", "", "", {}},
    };
    for (const auto& c : cases) {
        const std::string file = dir.Write("e.txt", c.bytes);
        // Eight bytes split most of the longer inputs over several blocks, while 4 MiB holds each
        // of them whole; the result must not depend on which.
        for (std::int64_t block : {8, 4194304}) {
            EXPECT_EQ(ReadAll(file, {c.encoding, block}), c.lines) << c.name << " block " << block;
        }
        // The counter never hears the encoding name from the case, yet must agree with the reads
        // that used it.
        EXPECT_EQ(TTxtFileLineCounter::Count(file), static_cast<std::int64_t>(c.lines.size())) << c.name;
    }

    TBlockTextReader reader;
    reader.Open(dir.Write("m.txt", Utf16("x", true)));
    EXPECT_EQ(reader.EncodingName(), "Unicode Big Endian");
    // An empty name is no request for a default: the encoding found from the mark stays.
    reader.SetEncoding("");
    EXPECT_EQ(reader.EncodingName(), "Unicode Big Endian");
    // Opening another file with the same reader chooses afresh, so the big-endian setting does not
    // carry over to a file without a mark.
    reader.Open(dir.Write("m.txt", "x"));
    EXPECT_EQ(reader.EncodingName(), "Ansi");
}

TEST(BlockTextReader, StartPositionResetAndClosing) {
    TTempDir dir;
    const std::string file = dir.Write("s.txt", "head\r\nr1\r\nr2");
    // A limit of 0 rules out the copy in memory, and the default allows it; both must behave alike
    // until the file is closed.
    for (std::int64_t limit : {std::int64_t{0}, TBlockTextReader::DefaultMemoryLimit}) {
        TBlockTextReader reader(8, limit);
        reader.Open(file);
        // "head" and its CR LF take bytes 0 to 5, so offset 6 is the start of "r1". The skipped
        // line is not counted.
        reader.SetStartPosition(6);
        reader.ReadLine();
        EXPECT_EQ(reader.CurrentLine(), "r1");
        EXPECT_EQ(reader.LinesRead(), 1);
        // The current line survives the read-ahead of HasMore.
        EXPECT_TRUE(reader.HasMore());
        EXPECT_EQ(reader.CurrentLine(), "r1");
        // Goes back to the start position, not to the beginning of the file: the next line is "r1"
        // again, not "head".
        reader.Reset();
        EXPECT_EQ(reader.LinesRead(), 0);
        reader.ReadLine();
        EXPECT_EQ(reader.CurrentLine(), "r1");

        // Rewinding before closing leaves both lines still to be read, so the reads below cannot
        // be served by a line already delivered.
        reader.Reset();
        reader.CloseFile();
        if (limit == 0) {
            EXPECT_THROW(reader.ReadLine(), EInOutError);
        } else {
            reader.ReadLine();  // read from the copy in memory
            reader.ReadLine();
            EXPECT_EQ(reader.CurrentLine(), "r2");
            EXPECT_FALSE(reader.HasMore());
        }
    }
    // A line much longer than a block.
    const std::string longLine(1000, 'q');
    // The 1000 characters span at least 125 blocks of 8 bytes, so the line has to be gathered
    // piece by piece.
    EXPECT_EQ(ReadAll(dir.Write("l.txt", "a\r" + longLine + "\rb"), {"", 8}),
              (std::vector<std::string>{"a", longLine, "b"}));

    TBlockTextReader reader;
    // A missing file is reported by Open itself, not by the first read.
    EXPECT_THROW(reader.Open(dir.Path("missing.txt")), EFOpenError);
    EXPECT_THROW(TTxtFileLineCounter::Count(dir.Path("missing.txt")), EFOpenError);
}

TEST(TxtFileLineCounter, CountsAcrossChunks) {
    // Breaks that straddle the counter's chunks and its 64-byte groups.
    const std::size_t chunk = TTxtFileLineCounter::ChunkSize;
    TTempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        // In the groups case the first CR is byte 63 and its LF byte 64, one break over the edge.
        // The next CR is byte 127 and stands alone, as the pair follows at 128 and 129. That makes
        // three lines, the last one empty.
        std::int64_t lines;
    } cases[] = {
        {"CR LF across chunks", std::string(chunk - 1, 'a') + "\r\nb", 2},
        {"CR LF across groups", std::string(63, 'a') + "\r\n" + std::string(62, 'b') + "\r\r\n", 3},
        {"exactly two chunks, no final break", std::string(chunk, '\n') + std::string(chunk - 1, 'x') + "y",
         static_cast<std::int64_t>(chunk) + 1},
        {"exactly one chunk ending in a break", std::string(chunk - 1, 'x') + "\r", 1},
        {"lone CRs", std::string(200, '\r'), 200},
        {"padding after a chunk-end break", std::string(chunk - 1, 'x') + "\n" + std::string(1, '\0'), 1},
        // Large enough to be counted in parts: breaks where the parts meet.
        {"CR LF where two parts meet", std::string(2 * chunk - 1, '\n') + "\r\n" + std::string(2 * chunk, 'x'),
         static_cast<std::int64_t>(2 * chunk) + 1},
        {"lone CR where two parts meet, zero byte after the last break",
         std::string(2 * chunk - 1, 'a') + "\r" + std::string(2 * chunk, 'b') + "\r\n" + std::string(1, '\0'), 2},
        {"every part a line of its own, the last part short",
         std::string(2 * chunk - 1, 'a') + "\n" + std::string(2 * chunk - 1, 'b') + "\n" + std::string(chunk / 2, 'c'),
         3},
    };
    for (const auto& c : cases) {
        const std::string file = dir.Write("c.txt", c.bytes);
        EXPECT_EQ(TTxtFileLineCounter::Count(file), c.lines) << c.name;
        EXPECT_EQ(UFileUtil::CountLines(file), c.lines) << c.name;
        // The reader, with blocks of another size, serves as an independent check on both counting
        // functions.
        EXPECT_EQ(static_cast<std::int64_t>(ReadAll(file, {"UTF-8", 4096}).size()), c.lines) << c.name;
    }
}

TEST(TxtFileLineCounter, AStopOfTheThreadsWorkEndsTheCount) {
    // Counted in parts on threads of their own, and as UTF-16 in one piece: the stop reaches both.
    const std::size_t chunk = TTxtFileLineCounter::ChunkSize;
    TTempDir dir;
    const std::string bytes = dir.Write("b.txt", std::string(4 * chunk, '\n'));
    // The mark makes this UTF-16; the zeros after it hold no break, so the count has nothing to do
    // but run to the end.
    const std::string units = dir.Write("u.txt", "\xFF\xFE" + std::string(4 * chunk, '\0'));
    std::atomic<bool> stop{false};
    const UCancel::TScope scope(&stop);
    // With the flag down the count completes, which shows that the exceptions below come from the
    // stop and not from the scope or the file.
    EXPECT_EQ(TTxtFileLineCounter::Count(bytes), static_cast<std::int64_t>(4 * chunk));
    stop = true;
    // The flag is up before Count begins, so each way of counting must look at it at least once.
    for (const std::string& file : {bytes, units}) EXPECT_THROW(TTxtFileLineCounter::Count(file), EAbort) << file;
}
