/*
 * Writes ZIP archives into memory and reads them back, with Python's zipfile as an independent
 * reader and prepared fixtures as foreign or damaged input. Small helpers open an archive from
 * bytes and return a member's content or an error message, so that many checks compare strings.
 * Writing goes through AddFile for finished data or through one open compression stream at a time,
 * and ends with Close. Reading is tried by extraction, by member streams and by streams inflated
 * ahead on a thread, which must give the same bytes and errors. ZIP64 is brought about by a
 * lowered threshold or by a stream that reports far positions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

#include "excel/xlsx/package/XLSBookZIP.h"
#include "excel/xlsx/package/XLSZip.h"
#include "tests/excel/xlsx/package/OpcTestUtil.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"
#include "tests/foundation/ThreadCount.h"

namespace qm {
namespace {

using pkgtest::ErrorOf;
using pkgtest::TBytesStream;
using pkgtest::ZipFixture;
using pkgtest::ZipOf;

// A fixed write time: 2021-03-04 05:06:08.
TDateTime FixedClock() {
    // ZIP stores times in steps of two seconds, so the even 8 comes back unchanged; an odd second
    // would not.
    return EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 8, 0);
}

std::string Member(TXLSZipArchive& zip, std::string_view name) {
    const int32_t i = zip.IndexOf(name);
    // A marker text, so that a missing member is not mistaken for an empty one.
    if (i < 0) return "<missing>";
    TBytesStream out;
    zip.GetItems(i)->ExtractToStream(out);
    return std::string(out.Bytes());
}

// An archive read from bytes.
struct TRead {
    // The archive reads members from the stream after opening too, so the stream is declared first
    // and destroyed last.
    TBytesStream stream;
    TXLSZipArchive zip;
    explicit TRead(std::string_view bytes) : stream(bytes) { zip.OpenRead(stream); }
};

std::string OpenError(const std::string& bytes) {
    TBytesStream stream(bytes);
    TXLSZipArchive zip;
    return ErrorOf([&] { zip.OpenRead(stream); });
}

TEST(ZipWriting, PythonReadsWhatWeWrite) {
    // The output stays outside the block, because its bytes are used after the archive has been
    // closed and destroyed.
    TBytesStream out;
    {
        TXLSZipArchive zip;
        zip.Clock = FixedClock;
        zip.OpenWrite(out);
        TBytesStream data(std::string(50000, 'd') + "end");
        zip.AddFile("xl\\worksheets\\sheet1.xml", data);
        TBytesStream empty;
        zip.AddFile("C:/a/b.xml", empty);
        TCompressionStream* s = zip.CreateFileStream("streamed.xml");
        // Only one member can be written as a stream at a time. The refused call leaves the open
        // stream usable, as the write after it shows.
        EXPECT_EQ(ErrorOf([&] { zip.CreateFileStream("second.xml"); }), "There is an active zip");
        s->Write("<a/>", 4);
        zip.CloseFileStream(s);
        // A streamed member is deflated even when nothing is written, which gives method 8 and 2
        // bytes, whereas AddFile stores empty data with method 0 and no bytes.
        zip.CloseFileStream(zip.CreateFileStream("nothing.xml"));
        zip.AddFile("//server/share/c.xml", empty);
        // Names are compared without regard to case and in their stored form: this one matches the
        // first member, which was added with backslashes.
        EXPECT_EQ(ErrorOf([&] { zip.AddFile("XL/Worksheets/Sheet1.XML", empty); }),
                  "Duplicate file \"XL/Worksheets/Sheet1.XML\" in Zip");
        zip.Close();
    }
    pkgtest::TTempFile file(out.Bytes(), ".zip");
    // The exact compressed size is printed for small members alone. For the large one it may
    // depend on the zlib in use, so the script only tells whether the member shrank. testzip gives
    // None when it finds no damaged member.
    const auto result = pkgtest::RunPython(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print(z.testzip())\n"
        "for i in z.infolist():\n"
        "    size = i.compress_size if i.file_size < 100 else i.compress_size < i.file_size\n"
        "    print(i.filename, i.compress_type, i.file_size, size, i.create_version,\n"
        "          i.extract_version, i.flag_bits, hex(i.external_attr), i.date_time)\n"
        "print(z.read('xl/worksheets/sheet1.xml') == b'd' * 50000 + b'end', z.read('streamed.xml'))\n",
        file.Path());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output,
              "None\n"
              "xl/worksheets/sheet1.xml 8 50003 True 20 20 0 0x20 (2021, 3, 4, 5, 6, 8)\n"
              "a/b.xml 0 0 0 20 20 0 0x20 (2021, 3, 4, 5, 6, 8)\n"
              "streamed.xml 8 4 6 20 20 0 0x20 (2021, 3, 4, 5, 6, 8)\n"
              "nothing.xml 8 0 2 20 20 0 0x20 (2021, 3, 4, 5, 6, 8)\n"
              "c.xml 0 0 0 20 20 0 0x20 (2021, 3, 4, 5, 6, 8)\n"
              "True b'<a/>'\n");
}

TEST(ZipWriting, BytesArePinnedByTheClockAndNamesBeyondAsciiAreMarked) {
    auto write = [](std::string_view name) {
        TBytesStream out;
        TXLSZipArchive zip;
        zip.Clock = FixedClock;
        zip.OpenWrite(out);
        TBytesStream data("<x/>");
        zip.AddFile(name, data);
        zip.Close();
        return std::string(out.Bytes());
    };
    // The write time is part of the headers, so two archives with equal content match byte for
    // byte only under a fixed clock.
    EXPECT_EQ(write("a.xml"), write("a.xml"));
    const std::string utf8 = write("caf\xC3\xA9.xml");
    // The flags are bytes 6 and 7, low byte first, so 0x08 in byte 7 stands for 0x0800.
    EXPECT_EQ(static_cast<unsigned char>(utf8[7]), 0x08);  // flag bit 11 in the local header
    pkgtest::TTempFile file(utf8, ".zip");
    const auto result = pkgtest::RunPython(
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(ascii(z.namelist()), z.read('caf\\u00e9.xml'))\n",
        file.Path());
    EXPECT_EQ(result.output, "['caf\\xe9.xml'] b'<x/>'\n");

    // Backslashes are turned, and a drive or a server with its share is cut off, which leaves a
    // relative path with slashes.
    EXPECT_EQ(TXLSZipArchive::PrepareName("xl\\worksheets\\sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(TXLSZipArchive::PrepareName("C:/a/b.xml"), "a/b.xml");
    EXPECT_EQ(TXLSZipArchive::PrepareName("\\\\server\\share\\d\\e.xml"), "d/e.xml");
}

TEST(ZipWriting, ArchiveInterfaceNames) {
    std::string folder, file;
    TXLSZipArchiveIntf::SplitName("docProps/app.xml", folder, file);
    EXPECT_EQ(folder + "|" + file, "docProps|app.xml");
    TXLSZipArchiveIntf::SplitName("[Content_Types].xml", folder, file);
    EXPECT_EQ(folder + "|" + file, "|[Content_Types].xml");
    // A slash at the very start does not split the name: the folder is empty and the file keeps
    // its slash.
    TXLSZipArchiveIntf::SplitName("/root.xml", folder, file);
    EXPECT_EQ(folder + "|" + file, "|/root.xml");
    // One slash stands between the parts even when both bring their own, and none is put after an
    // empty folder.
    EXPECT_EQ(TXLSZipArchiveIntf::JoinName("xl/", "/styles.xml"), "xl/styles.xml");
    EXPECT_EQ(TXLSZipArchiveIntf::JoinName("", "a.xml"), "a.xml");

    TBytesStream out;
    TXLSZipArchiveIntfXLS intf;
    intf.OpenWrite(out);
    TBytesStream styles("<styleSheet/>");
    intf.AddFile("xl/", "/styles.xml", styles);
    TStream* s = intf.CreateFileStream("xl/worksheets/sheet1.xml");
    s->Write("<w/>", 4);
    TBytesStream other;
    // The interface takes a plain TStream, so the kind of stream is checked at run time. The
    // refusal leaves s open, and it can still be closed properly.
    EXPECT_EQ(ErrorOf([&] { intf.CloseFileStream(&other); }), "Stream is not TCompressionStream");
    intf.CloseFileStream(s);
    intf.Close();

    TBytesStream in(out.Bytes());
    TXLSZipArchiveIntfXLS reader;
    reader.OpenRead(in);
    EXPECT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.IndexOf("XL/STYLES.xml"), 0);
    std::unique_ptr<TStream> sheet = reader.OpenFileStream("xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet->GetSize(), 4);  // before any byte is read
    char buf[8];
    // A request for 8 bytes gives the 4 there are, and the next one gives 0 for the end.
    EXPECT_EQ(sheet->Read(buf, 8), 4);
    EXPECT_EQ(sheet->Read(buf, 8), 0);
    EXPECT_EQ(ErrorOf([&] { sheet->Write(buf, 1); }), "Not implemented, write");
    EXPECT_EQ(ErrorOf([&] { reader.OpenFileStream("xl/missing.xml"); }), "Can not find file xl/missing.xml in ZIP");
}

TEST(ZipReading, EndRecordSearchAndLocalHeaderScan) {
    // A 300-byte comment: found in a large archive; in a small one the scan takes over.
    TRead large(ZipFixture("comment_large.zip"));
    // The sizes of the two fixtures, at least 1024 bytes against 500, decide which way is taken,
    // and the attributes tell them apart: the scan fills in 0x20 itself.
    ASSERT_GE(large.stream.GetSize(), 1024);
    ASSERT_EQ(large.zip.Count(), 1);
    EXPECT_NE(large.zip.GetItems(0)->Central.ExternalAttributes, 0x20u);  // as zipfile wrote it
    TRead small(ZipFixture("comment_small.zip"));
    ASSERT_EQ(small.stream.GetSize(), 500);
    ASSERT_EQ(small.zip.Count(), 1);
    EXPECT_EQ(small.zip.GetItems(0)->Central.ExternalAttributes, 0x20u);  // rebuilt by the scan
    EXPECT_EQ(Member(small.zip, "a.txt"), std::string(92, 'x'));

    TRead scan(ZipFixture("no_directory.zip"));
    EXPECT_EQ(scan.zip.Count(), 2);
    std::string twos;
    for (int i = 0; i < 50; ++i) twos += "two";
    EXPECT_EQ(Member(scan.zip, "second.txt"), twos);

    // 21 bytes are one fewer than the smallest end record, and the 4 + 18 = 22 bytes below are
    // exactly one. Both open as an archive without members instead of failing.
    TRead shortest(std::string(21, 'P'));
    EXPECT_EQ(shortest.zip.Count(), 0);
    TRead endOnly(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(endOnly.zip.Count(), 0);
}

TEST(ZipReading, LookupsAndMethods) {
    TRead dup(ZipFixture("duplicates.zip"));
    EXPECT_EQ(dup.zip.Count(), 3);
    // The lookup ignores case and gives the first match.
    EXPECT_EQ(dup.zip.IndexOf("DUP.TXT"), 0);
    EXPECT_EQ(Member(dup.zip, "dup.txt"), "first");
    EXPECT_EQ(dup.zip.IndexOf("none"), -1);

    TRead bzip(ZipFixture("bzip2.zip"));
    ASSERT_EQ(bzip.zip.Count(), 1);
    TXLSZipFile* b = bzip.zip.GetItems(0);
    EXPECT_EQ(b->Local.Method, 12);
    // Open does not throw for this compression method but leaves the member closed, and the error
    // comes with the first Read. A caller has to check IsOpen or expect that error; the owner
    // stream below behaves the same way.
    b->Open();
    EXPECT_FALSE(b->IsOpen());
    char c;
    EXPECT_EQ(ErrorOf([&] { b->Read(&c, 1); }), "ZIP file is not open");
    TXLSOwnerStream owner(bzip.zip, *b, "b.txt");
    EXPECT_EQ(ErrorOf([&] { owner.Read(&c, 1); }), "ZIP file is not open");

    TRead legacy(ZipFixture("legacy_name.zip"));
    // The name comes back as UTF-8 from both archives, whichever way it was stored.
    EXPECT_EQ(legacy.zip.GetItems(0)->GetFileName(), "caf\xC3\xA9.xml");
    TRead utf8(ZipFixture("utf8_name.zip"));
    EXPECT_EQ(utf8.zip.GetItems(0)->GetFileName(), "caf\xC3\xA9/\xE4\xB8\xAD.xml");
}

TEST(ZipReading, DamagedArchivesAndBombs) {
    struct TCase {
        const char* fixture;
        const char* member;
        std::string error;  // when opening, or else when reading the member
    };
    // An empty member name means that opening must fail already. In the other cases the archive
    // opens, and the damage shows only when the member is read.
    const TCase cases[] = {
        {"crc_stored.zip", "s.txt", "ZIP member \"s.txt\" is damaged (CRC error)"},
        {"crc_deflated.zip", "d.txt", "ZIP member \"d.txt\" is damaged (CRC error)"},
        {"short.zip", "short.txt", "ZIP member \"short.txt\" is damaged (CRC error)"},
        {"bomb.zip", "bomb.xml", "ZIP member \"bomb.xml\" is larger than declared"},
        {"zip64_member.zip", "", "File is not a valid ZIP file"},
        {"bad_count.zip", "", "File is not a valid ZIP file"},
        {"bad_local.zip", "", "Unknown zip file"},
    };
    for (const auto& c : cases) {
        const std::string bytes = ZipFixture(c.fixture);
        if (!*c.member) {
            EXPECT_EQ(OpenError(bytes), c.error) << c.fixture;
            continue;
        }
        TRead r(bytes);
        EXPECT_EQ(ErrorOf([&] { Member(r.zip, c.member); }), c.error) << c.fixture;
        // Through the package's read stream the same, and never more than the declared bytes.
        TXLSOwnerStream owner(r.zip, *r.zip.GetItems(0), c.member);
        std::string read;
        EXPECT_EQ(ErrorOf([&] {
                      char buf[4096];
                      // Bytes gathered before the exception stay in the string, so the limit below
                      // is checked against what was really delivered.
                      for (int64_t n; (n = owner.Read(buf, sizeof buf)) > 0;) read.append(buf, static_cast<std::size_t>(n));
                  }),
                  c.error)
            << c.fixture;
        EXPECT_LE(static_cast<int64_t>(read.size()), owner.GetSize());
        // Inflated ahead on a thread: the same bytes, then the same error.
        TXLSOwnerStream ahead(r.zip, *r.zip.GetItems(0), c.member);
        // The 0 is passed because these members may be small: called without an argument,
        // ReadAhead keeps no thread for a member of 1000 bytes, as a later test shows.
        ahead.ReadAhead(0);
        std::string readAhead;
        EXPECT_EQ(ErrorOf([&] {
                      char buf[4096];
                      for (int64_t n; (n = ahead.Read(buf, sizeof buf)) > 0;)
                          readAhead.append(buf, static_cast<std::size_t>(n));
                  }),
                  c.error)
            << c.fixture;
        // A reader must get the sound part of a damaged member in full before the error, with the
        // thread as without it.
        EXPECT_EQ(readAhead, read) << c.fixture;
    }
}

TEST(ZipReading, EachOpenMemberReadsFromItsOwnPosition) {
    TBytesStream out;
    {
        TXLSZipArchive zip;
        zip.OpenWrite(out);
        TBytesStream a(std::string(70000, 'a')), b(std::string(70000, 'b'));
        zip.AddFile("a.txt", a);
        zip.AddFile("b.txt", b);
        zip.Close();
    }
    TRead r(out.Bytes());
    TXLSZipFile* a = r.zip.GetItems(0);
    TXLSZipFile* b = r.zip.GetItems(1);
    a->Open();
    b->Open();
    TXLSOwnerStream a2(r.zip, *a, "a.txt");
    std::string ra, rb, ra2;
    char buf[1000];
    // 70 rounds of 1000 bytes read the 70,000 bytes exactly to the end. The three readers take
    // turns on one underlying stream, and two of them read the same member, so a position shared
    // between them would mix or skip data.
    for (int i = 0; i < 70; ++i) {
        // Read fills the buffer before append copies from it, because arguments are evaluated
        // before the call. The copy is made before the next reader uses the same buffer.
        ra.append(buf, static_cast<std::size_t>(a->Read(buf, 1000)));
        rb.append(buf, static_cast<std::size_t>(b->Read(buf, 1000)));
        ra2.append(buf, static_cast<std::size_t>(a2.Read(buf, 1000)));
    }
    EXPECT_EQ(ra, std::string(70000, 'a'));
    EXPECT_EQ(rb, std::string(70000, 'b'));
    EXPECT_EQ(ra2, ra);
    // The end is reported as 0 bytes, not as an error.
    EXPECT_EQ(a->Read(buf, 1), 0);
    // Seeking within a member: forward, back to the start; a deflated member not backwards.
    EXPECT_EQ(a2.Seek(0, soBeginning), 0);
    EXPECT_EQ(a2.Seek(100, soBeginning), 100);
    EXPECT_EQ(ErrorOf([&] { a2.Seek(50, soBeginning); }), "Invalid stream operation");
    // The refused seek does not spoil the stream, and the start can be reached again because
    // inflating can begin anew there.
    EXPECT_EQ(a2.Seek(0, soBeginning), 0);
    EXPECT_EQ(a2.Read(buf, 3), 3);
}

// What reading a member in pieces of `piece` bytes gives: the bytes and the error that ended it.
struct TPieces {
    std::string Bytes;
    std::string Error;
    // Two runs are equal only if both the bytes and the error agree.
    bool operator==(const TPieces&) const = default;
};

TPieces ReadInPieces(TXLSZipArchive& zip, std::string_view name, int64_t piece, bool ahead) {
    // The name must exist in the archive, since IndexOf gives -1 otherwise and that would go
    // straight into GetItems.
    TXLSOwnerStream member(zip, *zip.GetItems(zip.IndexOf(name)), name);
    // Reading ahead is asked for before the first Read, so the whole member comes through the
    // thread.
    if (ahead) member.ReadAhead(0);
    TPieces r;
    std::vector<char> buf(static_cast<std::size_t>(piece));
    r.Error = ErrorOf([&] {
        for (int64_t n; (n = member.Read(buf.data(), piece)) > 0;) r.Bytes.append(buf.data(), static_cast<std::size_t>(n));
    });
    return r;
}

using test::ThreadCount;

// A member of a few MiB that deflates into many blocks: numbered lines.
std::string LargeText() {
    std::string text;
    // The multiplication scatters the numbers, so the text does not deflate to almost nothing. At
    // nearly 18 bytes a line the loop runs about 176,000 times, and i * 7919 reaches about 1.4
    // billion, which still fits an int; a text twice as long would overflow it.
    for (int i = 0; text.size() < (3u << 20); ++i) text += "<row r=\"" + std::to_string(i * 7919 % 1000003) + "\"/>\n";
    return text;
}

TEST(ZipReading, ReadAheadDeliversTheSameBytesAndErrors) {
    const std::string text = LargeText();
    const std::string good = ZipOf({{"big.xml", text}});
    // The member's data starts after the 30-byte local header and its name; the CRC sits at 14
    // in the local header and at 16 in the central one.
    const std::size_t data = 30 + 7;
    // The search runs from the end, so the same four bytes inside the deflate data cannot mislead
    // it. With a single member, central - data serves below as the length of that data.
    const std::size_t central = good.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    std::string badCrc = good;
    // Both copies of the CRC get the same change, so the headers still agree with each other and
    // only the data contradicts them.
    for (std::size_t at : {std::size_t(14), central + 16}) badCrc[at] = static_cast<char>(badCrc[at] ^ 0x55);
    std::string badData = good;  // garbage in the middle of the deflate data: more bytes come out
    for (std::size_t i = 0; i < 64; ++i) badData[data + (central - data) / 2 + i] = static_cast<char>(0xFF);
    // Half the text in sound blocks, then a block of the reserved type: inflating fails there.
    std::string badBlock = good;
    {
        z_stream z{};
        // Negative window bits give raw deflate data without a zlib header, the form a ZIP member
        // holds.
        ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string half(text.size() / 2, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(half.size());
        z.next_out = reinterpret_cast<Bytef*>(half.data());
        z.avail_out = static_cast<uInt>(half.size());
        // A full flush ends on a byte boundary, so the byte appended below starts a new block.
        // 0x07 has its three low bits set: the first marks the last block, the other two give type
        // 3, which is reserved.
        ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
        half.resize(half.size() - z.avail_out);
        deflateEnd(&z);
        half += '\x07';
        // The new data has to fit inside the old. Replacing equal lengths then leaves the size of
        // the archive and the places of its headers as they were.
        ASSERT_LT(half.size(), central - data);
        badBlock.replace(data, half.size(), half);
    }
    struct TCase {
        const char* name;
        // A reference, not a copy: the loop below recognises the sound case by the address of its
        // bytes.
        const std::string& bytes;
        const char* error;
    };
    const TCase cases[] = {
        {"sound", good, ""},
        {"wrong CRC", badCrc, "ZIP member \"big.xml\" is damaged (CRC error)"},
        {"garbage in the deflate data", badData, "ZIP member \"big.xml\" is larger than declared"},
        {"reserved block type", badBlock, "ZLib decompress error"},
    };
    for (const TCase& c : cases) {
        // The sizes go from many short reads up to 8 MiB, which is more than the whole text, so a
        // single Read asks for everything.
        for (int64_t piece : {int64_t(1000), int64_t(32768), int64_t(1) << 20, int64_t(8) << 20}) {
            TRead r(c.bytes);
            // The direct run is the reference for the run with the thread, error and bytes alike.
            const TPieces direct = ReadInPieces(r.zip, "big.xml", piece, false);
            const TPieces ahead = ReadInPieces(r.zip, "big.xml", piece, true);
            EXPECT_EQ(ahead.Error, direct.Error) << c.name << " " << piece;
            // The sizes are printed instead of the values, because EXPECT_EQ would write out
            // megabytes of text on a failure.
            EXPECT_TRUE(ahead == direct) << c.name << " " << piece << ": " << ahead.Bytes.size() << " bytes, direct "
                                         << direct.Bytes.size();
            if (c.error) {
                EXPECT_EQ(direct.Error, c.error) << c.name;
            }
            if (&c.bytes == &good) {
                EXPECT_EQ(ahead.Bytes, text);
            } else {
                EXPECT_FALSE(direct.Error.empty()) << c.name;
            }
        }
    }
}

TEST(ZipReading, ReadAheadStopsWithTheReaderAndOnSeek) {
    const std::string text = LargeText();
    TRead r(ZipOf({{"big.xml", text}, {"small.xml", std::string(1000, 's')}}));
    // Counted after the archive has been opened, so that only threads started for reading ahead
    // make a difference below.
    const int before = ThreadCount();
    char buf[4096];
    {
        // Given up after a few reads, as a parse that fails does.
        TXLSOwnerStream member(r.zip, *r.zip.GetItems(0), "big.xml");
        member.ReadAhead(0);
        EXPECT_EQ(member.Read(buf, sizeof buf), 4096);
        // One read of 4096 bytes leaves most of the 3 MiB undelivered, so the thread is still
        // there. Leaving the block destroys the stream, which must end it.
        EXPECT_EQ(test::SettledThreadCount(before + 1), before + 1);
    }
    EXPECT_EQ(test::SettledThreadCount(before), before);
    {
        // Started and never read.
        TXLSOwnerStream member(r.zip, *r.zip.GetItems(0), "big.xml");
        member.ReadAhead(0);
    }
    EXPECT_EQ(test::SettledThreadCount(before), before);
    {
        // Back to the start: the thread ends and the member reads again, directly.
        TXLSOwnerStream member(r.zip, *r.zip.GetItems(0), "big.xml");
        member.ReadAhead(0);
        EXPECT_EQ(member.Seek(100, soBeginning), 100);
        EXPECT_EQ(member.Read(buf, 5), 5);
        EXPECT_EQ(std::string_view(buf, 5), text.substr(100, 5));
        // The skipped bytes count as well: 100 + 5 = 105.
        EXPECT_EQ(member.GetPosition(), 105);
        EXPECT_EQ(ErrorOf([&] { member.Seek(50, soBeginning); }), "Invalid stream operation");
        EXPECT_EQ(member.Seek(0, soBeginning), 0);
        EXPECT_EQ(test::SettledThreadCount(before), before);
        std::string again;
        for (int64_t n; (n = member.Read(buf, sizeof buf)) > 0;) again.append(buf, static_cast<std::size_t>(n));
        EXPECT_EQ(again, text);
    }
    {
        // A small member, or one read to its end, keeps no thread.
        TXLSOwnerStream small(r.zip, *r.zip.GetItems(1), "small.xml");
        small.ReadAhead();
        EXPECT_EQ(test::SettledThreadCount(before), before);
        TXLSOwnerStream member(r.zip, *r.zip.GetItems(0), "big.xml");
        member.ReadAhead(0);
        // The stream still exists when the threads are counted, so it is reading to the end that
        // finishes the thread, not the destructor.
        while (member.Read(buf, sizeof buf) > 0) {
        }
        EXPECT_EQ(test::SettledThreadCount(before), before);
    }
}

// Sizes and offsets past the threshold (lowered here from 4 GiB) go into ZIP64 records, for the
// time of one test.
class TZip64Threshold {
public:
    // The threshold is a static value shared by all archives of the process. The destructor puts
    // the old one back even when a failed ASSERT leaves the test early.
    explicit TZip64Threshold(int64_t threshold) : old_(TXLSZipArchive::Zip64Threshold) {
        TXLSZipArchive::Zip64Threshold = threshold;
    }
    ~TZip64Threshold() { TXLSZipArchive::Zip64Threshold = old_; }

private:
    int64_t old_;
};

TEST(ZipReading, Zip64RecordsOfAnotherWriter) {
    // Python's zipfile with every size and offset in ZIP64 records, one member streamed.
    TRead python(ZipFixture("zip64_python.zip"));
    ASSERT_EQ(python.zip.Count(), 3);
    EXPECT_EQ(Member(python.zip, "first.xml"), [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "<first/>";
        return s;
    }());
    EXPECT_EQ(Member(python.zip, "empty.txt"), "");
    // The size is known from the records before the member is read.
    EXPECT_EQ(python.zip.GetItems(2)->GetSize(), 450);
    EXPECT_EQ(Member(python.zip, "streamed.txt").substr(0, 18), "streamed streamed ");
    // A locator in front of an end record that keeps its own values: those count.
    TRead locator(ZipFixture("zip64_locator.zip"));
    EXPECT_EQ(Member(locator.zip, "l.txt"), "locator");
}

TEST(ZipWriting, Zip64RecordsPastTheThresholdAreReadByUsAndByPython) {
    TBytesStream out;
    const std::string big = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += std::to_string(i * 7919 % 10007) + ",";
        return s;
    }();
    {
        // A threshold of 0 sends even the sizes 4 and 0 into ZIP64 records. It ends with the
        // block, so the reading below runs under the normal value.
        TZip64Threshold forced(0);
        TXLSZipArchive zip;
        zip.Clock = FixedClock;
        zip.OpenWrite(out);
        TBytesStream data("<a/>");
        zip.AddFile("a.xml", data);
        // The second argument reserves room for ZIP64 sizes in advance, because the size of a
        // streamed member is not known when its writing starts.
        TCompressionStream* s = zip.CreateFileStream("xl/worksheets/sheet1.xml", true);
        s->Write(big.data(), static_cast<int64_t>(big.size()));
        zip.CloseFileStream(s);
        TBytesStream empty;
        zip.AddFile("empty.xml", empty);
        zip.Close();
    }
    const std::string bytes(out.Bytes());
    EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);  // the ZIP64 end record
    EXPECT_NE(bytes.find(std::string("PK\x06\x07", 4)), std::string::npos);  // and its locator
    TRead ours(bytes);
    ASSERT_EQ(ours.zip.Count(), 3);
    EXPECT_EQ(Member(ours.zip, "a.xml"), "<a/>");
    EXPECT_EQ(Member(ours.zip, "xl/worksheets/sheet1.xml"), big);
    EXPECT_EQ(Member(ours.zip, "empty.xml"), "");

    pkgtest::TTempFile file(bytes, ".zip");
    const auto result = pkgtest::RunPython(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print(z.testzip())\n"
        "for i in z.infolist():\n"
        "    print(i.filename, i.file_size, i.extract_version, len(z.read(i.filename)))\n",
        file.Path());
    // 45 is the version a reader needs for ZIP64, against the 20 of the ordinary archives above.
    EXPECT_EQ(result.output, "None\n"
                             "a.xml 4 45 4\n"
                             "xl/worksheets/sheet1.xml " + std::to_string(big.size()) + " 45 " +
                                 std::to_string(big.size()) + "\n"
                             "empty.xml 0 45 0\n");

    // Under the threshold nothing of it: the member's room for ZIP64 sizes holds them, unmarked.
    TBytesStream small;
    {
        TXLSZipArchive zip;
        zip.OpenWrite(small);
        TCompressionStream* s = zip.CreateFileStream("s.xml", true);
        s->Write("<s/>", 4);
        zip.CloseFileStream(s);
        zip.Close();
    }
    const std::string smallBytes(small.Bytes());
    EXPECT_EQ(smallBytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
    TRead smallRead(smallBytes);
    EXPECT_EQ(Member(smallRead.zip, "s.xml"), "<s/>");
}

TEST(ZipWriting, OffsetsPast4GiBGoIntoZip64Records) {
    // A stream that tells positions 5 GiB further on once the first member is written, as an
    // archive past 4 GiB would: the second member and the directory start beyond 4 GiB.
    constexpr int64_t kBias = 5LL << 30;
    // With from = 400, for example, the real position 500 is told as 5 GiB + 500, and a seek to
    // that value is turned back into 500. Positions before from are told as they are.
    struct TFarStream : TBytesStream {
        // The largest value means that nothing is shifted until the test sets it.
        int64_t from = INT64_MAX;
        int64_t Seek(int64_t offset, TSeekOrigin origin) override {
            if (origin == soBeginning && offset >= kBias) offset -= kBias;
            const int64_t p = TBytesStream::Seek(offset, origin);
            return p >= from ? p + kBias : p;
        }
        int64_t GetSize() override {
            const int64_t size = TBytesStream::GetSize();
            return size >= from ? size + kBias : size;
        }
    } far;
    {
        TXLSZipArchive zip;
        zip.OpenWrite(far);
        TBytesStream first(std::string(300, 'f'));
        zip.AddFile("first.xml", first);
        // The first member ends here, so the second begins exactly at this position and already
        // counts as far away, while the first keeps its small offset.
        far.from = far.TBytesStream::GetSize();
        TBytesStream second("<second/>");
        zip.AddFile("second.xml", second);
        TBytesStream third("<third/>");
        zip.AddFile("third.xml", third);
        zip.Close();
    }
    EXPECT_NE(far.Bytes().find(std::string("PK\x06\x06", 4)), std::string::npos);
    // The shift stays on, so the reader meets the same far positions that the writer recorded. 0
    // lies below the shift and leads to the real start.
    far.SetPosition(0);
    TXLSZipArchive zip;
    zip.OpenRead(far);
    ASSERT_EQ(zip.Count(), 3);
    EXPECT_GT(zip.GetItems(2)->Central.LocalHeaderOffset, static_cast<uint64_t>(kBias));
    EXPECT_EQ(Member(zip, "first.xml"), std::string(300, 'f'));
    EXPECT_EQ(Member(zip, "second.xml"), "<second/>");
    EXPECT_EQ(Member(zip, "third.xml"), "<third/>");
}

}  // namespace
}  // namespace qm
