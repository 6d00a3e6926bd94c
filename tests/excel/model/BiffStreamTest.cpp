/*
 * Tests the layer that reads and writes BIFF records, alone and inside compound files, together
 * with the MD5 and RC4 code behind its encryption. Helpers build records and compound files in
 * memory, which a stream then opens, joins, reads in place, splits or encrypts. Several tests
 * write with one stream and read back with another, so both sides must agree on piece lengths and
 * key positions. OpenRead leaves a compound workbook just behind its first record header, which is
 * why readers either go straight on to the data or seek to 0 first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "excel/model/BIFF_RC4.h"
#include "excel/model/BIFF_Stream.h"
#include "foundation/UMD5.h"
#include "services/cfb/UCompoundFile.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lower-case digits, high half of the byte first, to match the notation of the published digests
// and key streams.
std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Fills bytes with (i + add) % mod. The moduli used with long data do not divide the piece sizes,
// so a lost or shifted piece shows: with 251, the byte at 8224 is 192, not 0. The modulus must not
// exceed 256, or values would be cut.
Bytes Pattern(std::size_t size, int mod, int add = 0) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i + add) % mod);
    return b;
}

// A compound file in memory with the given streams.
std::unique_ptr<TMemoryStream> CompoundWith(const std::vector<std::pair<std::string, Bytes>>& streams) {
    TCompoundFile file;
    for (const auto& [name, bytes] : streams) file.Root().CreateStream(name)->Bytes() = bytes;
    const Bytes image = file.SaveToMemory();
    auto out = std::make_unique<TMemoryStream>();
    out->WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
    // Writing leaves the position at the end, so it is moved back for the stream that will read
    // the image.
    out->SetPosition(0);
    return out;
}

// Record bytes: id, length, data.
void Record(Bytes& out, std::uint16_t id, const Bytes& data) {
    // Id and length are 16-bit values, low byte first. The length is cut to 16 bits and nothing is
    // split here, so callers pass at most 65535 bytes.
    out.push_back(static_cast<std::uint8_t>(id));
    out.push_back(static_cast<std::uint8_t>(id >> 8));
    out.push_back(static_cast<std::uint8_t>(data.size()));
    out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    out.insert(out.end(), data.begin(), data.end());
}

std::string TempFile(const std::string& name) {
    // The process id in the directory name keeps test runs going on at the same time apart. Within
    // one process the same name gives the same path, so later cases overwrite earlier files.
    const auto dir = std::filesystem::temp_directory_path() / ("qm_biff_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

}  // namespace

TEST(BiffCrypto, Md5MatchesTheRfc1321Suite) {
    const std::vector<std::pair<std::string, std::string>> suite = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    for (const auto& [text, digest] : suite) {
        std::uint8_t out[16];
        TMD5::Digest(text.data(), text.size(), out);
        EXPECT_EQ(Hex(out, 16), digest) << text;
    }
    // "abc" through the block interface: one hand-padded block.
    TMD5Context context;
    TMD5::Init(context);
    // The padding is done by hand: 0x80 behind the text, and the bit length, 3 * 8 = 24, at byte
    // 56, low byte first.
    std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
    block[56] = 24;
    EXPECT_EQ(TMD5::Update(context, block, 64), 0);
    // StoreDigest adds no padding of its own. The block above is already padded, and the digest
    // matches the one for "abc" in the table.
    TMD5::StoreDigest(context);
    EXPECT_EQ(Hex(context.Digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(BiffCrypto, Rc4MatchesRfc6229AndRunsBothWays) {
    const std::vector<std::pair<Bytes, std::string>> vectors = {
        {{1, 2, 3, 4, 5}, "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "9ac7cc9a609d1ef7b2932899cde41b97"}};
    for (const auto& [key, stream] : vectors) {
        TRC4State state;
        BIFF_RC4::RC4Setup(key.data(), static_cast<int32_t>(key.size()), state);
        // Encrypting zeros yields the key stream itself, since RC4 combines data and key stream by
        // exclusive or. Two hex digits make one byte, hence half the length.
        Bytes zeros(stream.size() / 2);
        BIFF_RC4::RC4Crypt(zeros.data(), static_cast<std::int64_t>(zeros.size()), state);
        EXPECT_EQ(Hex(zeros.data(), zeros.size()), stream);
    }
    const Bytes key = {7, 7, 7};
    const Bytes plain = Pattern(1000, 251);
    // The same data is encrypted in one call and in two, 333 and 667 bytes. Equal results show
    // that the state carries the key position from call to call.
    Bytes once = plain, split = plain;
    TRC4State a, b;
    BIFF_RC4::RC4Setup(key.data(), 3, a);
    BIFF_RC4::RC4Crypt(once.data(), 1000, a);
    BIFF_RC4::RC4Setup(key.data(), 3, b);
    BIFF_RC4::RC4Crypt(split.data(), 333, b);
    BIFF_RC4::RC4Crypt(split.data() + 333, 667, b);
    EXPECT_EQ(once, split);
    EXPECT_NE(once, plain);
    // The state has moved on by 1000 bytes, so it is set up afresh before decrypting. The call
    // with length 0 must not advance it, or the text would not come back.
    BIFF_RC4::RC4Setup(key.data(), 3, a);
    BIFF_RC4::RC4Crypt(once.data(), 0, a);  // nothing
    BIFF_RC4::RC4Crypt(once.data(), 1000, a);
    EXPECT_EQ(once, plain);
}

TEST(BiffStream, OpensTheWorkbookStreamOfACompoundFile) {
    Bytes records;
    Record(records, 0x0809, Pattern(16, 9));
    Record(records, 0x000A, {});
    // The stream name decides the version. In the second case both names exist and Book holds
    // junk, so the size check below also proves that Workbook was chosen.
    const struct {
        std::vector<std::pair<std::string, Bytes>> streams;
        TExcelVersion version;
    } cases[] = {{{{"Book", records}}, xvExcel50},
                 {{{"Workbook", records}, {"Book", Pattern(20, 3)}}, xvExcel97},
                 {{{"Workbook", records}}, xvExcel97}};
    for (const auto& c : cases) {
        auto file = CompoundWith(c.streams);
        TXLSStream stream;
        stream.SourceStream = file.get();
        EXPECT_EQ(stream.OpenRead(""), c.version);
        EXPECT_EQ(stream.StreamSize, static_cast<int32_t>(records.size()));
        EXPECT_EQ(stream.Position(), 4);  // the first header is read
        // Peeking needs the stream at a record header, so the one OpenRead consumed is returned to
        // first. The position check afterwards shows that peeking moves nothing.
        stream.Seek(0, 0);
        EXPECT_EQ(stream.PeekRecordId(), 0x0809);
        EXPECT_EQ(stream.PeekRecordLength(), 16);
        EXPECT_EQ(stream.Position(), 0);
    }
    auto other = CompoundWith({{"Other", records}});
    TXLSStream stream;
    stream.SourceStream = other.get();
    EXPECT_EQ(What([&] { stream.OpenRead(""); }), "The file is not an Excel workbook");

    auto damaged = CompoundWith({{"Workbook", records}});
    // 600 bytes keep the 512-byte file header and 88 bytes more, so the file is recognised as a
    // compound file but its sectors are missing.
    damaged->SetSize(600);
    stream.SourceStream = damaged.get();
    // Checks just the start of the message; the detail after the colon is left open. The stream
    // object is the one whose previous open failed, so a failed open must not prevent another.
    EXPECT_EQ(What([&] { stream.OpenRead(""); }).rfind("Compound file is damaged: ", 0), 0u);
}

TEST(BiffStream, PlainFilesTellTheirVersion) {
    const struct {
        std::uint16_t id;
        // Outside a compound file the version comes from the id of the first record. 0x0809, which
        // is accepted inside one, gives xvNone here, just like an unknown id.
        TExcelVersion version;
    } cases[] = {{0x0009, xvExcel21}, {0x0209, xvExcel30}, {0x0409, xvExcel40}, {0x0809, xvNone}, {0x1234, xvNone}};
    for (const auto& c : cases) {
        const std::string path = TempFile("plain.xls");
        Bytes records;
        Record(records, c.id, Pattern(6, 5));
        // The temporary file object is destroyed at the end of the statement, which flushes and
        // closes the file before OpenRead looks at it. The 10 bytes are a 4-byte header and 6
        // bytes of data.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(records.data()), 10);
        TXLSStream stream;
        EXPECT_EQ(stream.OpenRead(path), c.version) << std::hex << c.id;
        // Unlike the compound file case, the stream is back at the first header after opening.
        EXPECT_EQ(stream.Position(), 0);
        EXPECT_EQ(stream.StreamSize, 10);
    }
}

TEST(BiffStream, JoinsContinuationsByTheirOwnLengths) {
    const Bytes data = Pattern(10000, 251);
    // Pieces shorter than the usual 8224 bytes show that the join follows each header's own
    // length. The last case puts a different record where the continuation should be.
    const std::vector<std::pair<std::vector<int>, std::uint16_t>> cases = {
        {{8224, 1776}, 0x003C}, {{4000, 6000}, 0x003C}, {{4000, 3000, 3000}, 0x003C}, {{8224, 1776}, 0x0042}};
    for (const auto& [pieces, continuation] : cases) {
        Bytes records;
        std::size_t at = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            Record(records, i == 0 ? 0x00FC : continuation, Bytes(data.begin() + at, data.begin() + at + pieces[i]));
            at += pieces[i];
        }
        Record(records, 0x000A, {});
        auto file = CompoundWith({{"Workbook", records}});
        TXLSStream stream;
        stream.SourceStream = file.get();
        stream.OpenRead("");
        // OpenRead has already read the first header, so the join can begin at once on that
        // record's data.
        stream.BeginJoin();
        // A second BeginJoin raises but leaves the running join intact, as the reads below depend
        // on it.
        EXPECT_EQ(What([&] { stream.BeginJoin(); }), "CONTINUE read active");
        Bytes read(10000);
        if (continuation != 0x003C) {
            // The first piece gives 8224 of the 10000 bytes. Meeting another record id then raises
            // instead of returning a short count.
            EXPECT_EQ(What([&] { stream.Read(read.data(), 10000); }), "CONTINUE record is missing");
            continue;
        }
        EXPECT_EQ(stream.Read(read.data(), 10000), 10000);
        EXPECT_EQ(read, data);
        stream.EndJoin();
        std::uint16_t id = 0, length = 0;
        // The joined read has used up the last continuation exactly, so the next header is that of
        // the closing record.
        EXPECT_EQ(stream.ReadHeader(id, length), 4);
        EXPECT_EQ(id, 0x000A);
    }
}

// Records read in place give what ReadHeader and Read give, over pieces of memory and blocks of
// the file read one after the other (records of every length cross their ends), after a seek
// back, and up to a last record cut by the end of the stream.
TEST(BiffStream, ReadsRecordsInPlaceAsHeaderAndDataReadsDo) {
    Bytes records;
    std::vector<std::pair<std::uint16_t, Bytes>> expected;
    std::vector<int32_t> starts;
    // A fixed seed and unsigned arithmetic, which wraps, give the same records on each run, so a
    // failing index can be reproduced.
    std::uint32_t seed = 7;
    while (records.size() < (5u << 19)) {
        seed = seed * 1103515245 + 12345;
        // Lengths are mostly 0 to 39, with some up to 8224, so that record ends fall at many
        // different places. More than 2.5 MB of them are made.
        const std::size_t length = seed % 5 == 0 ? (seed >> 8) % 8225 : (seed >> 8) % 40;
        const auto id = static_cast<std::uint16_t>(seed >> 20);
        starts.push_back(static_cast<int32_t>(records.size()));
        // The record's number shifts its pattern, so neighbouring records of the same length
        // differ.
        expected.emplace_back(id, Pattern(length, 253, static_cast<int>(expected.size())));
        Record(records, id, expected.back().second);
    }
    // The last record says it holds more than the stream has left.
    records.push_back(0x03);
    // These bytes give id 0x0203 and length 16, but a single data byte follows. The cut record
    // takes 5 bytes in all, which the position check below subtracts.
    records.push_back(0x02);
    records.push_back(0x10);
    records.push_back(0x00);
    records.push_back(0xAB);
    const std::string path = TempFile("inplace.xls");
    {
        auto image = CompoundWith({{"Workbook", records}});
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image->Memory()), static_cast<std::streamsize>(image->GetSize()));
    }
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        auto memory = CompoundWith({{"Workbook", records}});
        TXLSStream stream;
        // With a source stream set, the file name stays empty; otherwise the stream opens the path
        // itself.
        if (!fromFile) stream.SourceStream = memory.get();
        stream.OpenRead(fromFile ? path : "");
        // The second round starts in the middle after the first has reached the end, so blocks
        // already passed must be fetched again.
        for (const std::size_t first : {std::size_t{0}, expected.size() / 2}) {
            stream.Seek(starts[first], 0);
            std::size_t inPlace = 0;
            for (std::size_t i = first; i < expected.size(); ++i) {
                std::uint16_t id = 0, length = 0;
                const std::uint8_t* data = nullptr;
                Bytes read;
                // On refusal the position must still be at the header, so that the ordinary reads
                // can take over. The data pointer is copied from at once, before another read.
                if (stream.ReadRecordInPlace(id, length, data)) {
                    read.assign(data, data + length);
                    ++inPlace;
                } else {
                    ASSERT_EQ(stream.ReadHeader(id, length), 4);
                    read.resize(length);
                    ASSERT_EQ(stream.Read(read.data(), length), length);
                }
                ASSERT_EQ(id, expected[i].first) << i;
                ASSERT_EQ(read, expected[i].second) << i;
                ASSERT_EQ(stream.Position(), i + 1 < starts.size() ? starts[i + 1] : static_cast<int32_t>(records.size()) - 5);
            }
            // Every complete record must be available in place, from either source, so the
            // fallback above is not used for them.
            EXPECT_EQ(inPlace, expected.size() - first);
            std::uint16_t id = 0, length = 0;
            const std::uint8_t* data = nullptr;
            // A record cut by the end of the stream is refused without moving. ReadHeader then
            // still gets its four bytes, and Read returns the one byte there is of the 16
            // announced.
            EXPECT_FALSE(stream.ReadRecordInPlace(id, length, data));
            EXPECT_EQ(stream.ReadHeader(id, length), 4);
            EXPECT_EQ(length, 16);
            std::uint8_t rest[16];
            EXPECT_EQ(stream.Read(rest, 16), 1);
            EXPECT_FALSE(stream.ReadRecordInPlace(id, length, data));
        }
    }
    std::filesystem::remove(path);
}

TEST(BiffStream, WritesLongRecordsInPiecesAndSplits) {
    TMemoryStream target;
    TXLSStream stream;
    stream.TargetStream = &target;
    stream.CreateWrite("", xvExcel97);
    const Bytes data = Pattern(20000, 253);
    // Longer than one record may be, so the writer cuts it by itself: 8224 + 8224 + 3552 = 20000.
    stream.WriteRecord(0x00FC, data.data(), 20000);
    // A split record: 300 bytes written in small parts, limited to 128 a piece.
    stream.BeginSplit(128);
    // The header is written with length 0 because the total is not yet known; the reader later
    // finds the true length of each piece. The header must come after BeginSplit and before the
    // data.
    stream.WriteHeader(0x00E0, 0);
    // Parts of 10 bytes do not fit evenly into 128: the part covering bytes 120 to 129 has to be
    // divided between two pieces. The 300 bytes end up as 128, 128 and 44.
    for (int i = 0; i < 30; ++i) stream.WriteData(data.data() + 10 * i, 10);
    stream.EndSplit();
    stream.WriteRecord(0x000A, nullptr, 0);
    stream.Close();

    TXLSStream reader;
    target.SetPosition(0);
    reader.SourceStream = &target;
    reader.OpenRead("");
    reader.Seek(0, 0);
    std::vector<int> lengths;
    std::uint16_t id = 0, length = 0;
    // Each piece shows up here as a record of its own, because no join is active. At the end
    // ReadHeader returns something other than 4, which stops the loop.
    while (reader.ReadHeader(id, length) == 4) {
        lengths.push_back(length);
        reader.Seek(length, 1);
    }
    EXPECT_EQ(lengths, (std::vector<int>{8224, 8224, 3552, 128, 128, 44, 0}));

    // Second pass over the same records, now joined: the pieces must add up to the data that was
    // written, for the automatic cut and the explicit split alike.
    reader.Seek(0, 0);
    reader.ReadHeader(id, length);
    reader.BeginJoin();
    Bytes back(20000);
    EXPECT_EQ(reader.Read(back.data(), 20000), 20000);
    EXPECT_EQ(back, data);
    reader.EndJoin();
    reader.ReadHeader(id, length);
    reader.BeginJoin();
    Bytes split(300);
    EXPECT_EQ(reader.Read(split.data(), 300), 300);
    EXPECT_EQ(split, Bytes(data.begin(), data.begin() + 300));

    TXLSStream nameless;
    // Without a target stream the name is required. The failed call leaves the stream closed, so
    // the write after it raises as well.
    EXPECT_EQ(What([&] { nameless.CreateWrite("", xvExcel97); }), "Filename is missing");
    EXPECT_EQ(What([&] { nameless.WriteAreaWords({}); }), "The workbook stream is not open");
}

TEST(BiffStream, KeptElementsComeBackByteForByte) {
    TCompoundFile original;
    Bytes records;
    Record(records, 0x0809, Pattern(16, 9));
    original.Root().CreateStream("Workbook")->Bytes() = records;
    // Elements other than the workbook stream: a plain stream, and a storage with state bits and a
    // stream inside, so that nesting and attributes are covered too.
    original.Root().CreateStream("\x05SummaryInformation")->Bytes() = Pattern(200, 11);
    TCfbElement* vba = original.Root().CreateStorage("_VBA_PROJECT_CUR");
    vba->StateBits = 3;
    vba->CreateStream("VBA")->Bytes() = Pattern(5000, 17);
    const std::string path = TempFile("kept.xls");
    original.SaveToFile(path);

    TExtraObjects kept;
    {
        TXLSStream reader;
        // The object must be attached before OpenRead, which fills it. The reader is gone by the
        // end of this block, so the kept elements must not depend on it.
        reader.ExtraObjects = &kept;
        EXPECT_EQ(reader.OpenRead(path), xvExcel97);
    }
    ASSERT_TRUE(kept.HasStorage());
    // The workbook stream is left out of the kept elements, because the writer produces its own.
    EXPECT_EQ(kept.Storage->Root().Find("Workbook"), nullptr);
    const std::string written = TempFile("written.xls");
    {
        TXLSStream writer;
        writer.ExtraObjects = &kept;
        writer.CreateWrite(written, xvExcel97);
        writer.WriteRecord(0x000A, nullptr, 0);
        writer.Close();
    }
    TCompoundFile back;
    back.LoadFromFile(written);
    EXPECT_EQ(back.Root().Find("\x05SummaryInformation")->ReadAll(), Pattern(200, 11));
    EXPECT_EQ(back.Root().Find("_VBA_PROJECT_CUR")->Find("VBA")->ReadAll(), Pattern(5000, 17));
    EXPECT_EQ(back.Root().Find("_VBA_PROJECT_CUR")->StateBits, 3u);
    // Four bytes are one empty record, which shows that the new stream was written and the old 20
    // bytes did not come back with the kept elements.
    EXPECT_EQ(back.Root().Find("Workbook")->Size(), 4u);

    // A write that is never closed leaves no file.
    const std::string abandoned = TempFile("abandoned.xls");
    {
        // Leaving the block without Close destroys the writer, and the data written so far must
        // not remain as a half-finished file.
        TXLSStream writer;
        writer.CreateWrite(abandoned, xvExcel97);
        writer.WriteRecord(0x000A, nullptr, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(abandoned));
}

TEST(BiffStream, EncryptsAndDecryptsByPosition) {
    // BOF, FILEPASS, INTERFACEHDR, BOUNDSHEET, then records crossing 1,024-byte blocks, a sheet BOF, EOF.
    std::vector<std::pair<std::uint16_t, Bytes>> records = {
        {0x0809, Pattern(16, 9)}, {0x002F, Bytes(54)}, {0x00E1, {0xB0, 0x04}}, {0x0085, Pattern(12, 50, 1)}};
    // Lengths grow from 97 to 438 bytes, so the block ends fall at varying places within the
    // records.
    for (int i = 0; i < 12; ++i) records.push_back({0x00FD, Pattern(97 + 31 * i, 241, i)});
    records.push_back({0x0809, Pattern(16, 5)});
    records.push_back({0x0203, Pattern(1500, 239)});
    records.push_back({0x000A, {}});

    // Writes all records encrypted and returns the workbook stream. It changes the FILEPASS entry
    // of the shared record list, so the list matches the latest call alone.
    const auto write = [&](const std::string& password, Bytes& filePass) {
        TMemoryStream target;
        TXLSStream writer;
        writer.TargetStream = &target;
        writer.CreateWrite("", xvExcel97);
        for (auto& [id, data] : records) {
            if (id == 0x002F) {
                // These fields are set before MakeFilePass, which completes the remaining bytes
                // for the password. The finished data is also handed back for comparison.
                data[0] = 1;
                data[2] = 1;
                data[4] = 1;
                writer.MakeFilePass(data.data(), password);
                filePass = data;
            }
            writer.WriteRecord(id, data.data(), static_cast<int32_t>(data.size()));
        }
        // Encryption runs over the stream as a whole, so it comes after the last record and before
        // Close.
        writer.EncryptStream();
        writer.Close();
        TCompoundFile file;
        file.LoadFromMemory(target.Memory(), static_cast<std::size_t>(target.GetSize()));
        return file.Root().Find("Workbook")->ReadAll();
    };
    Bytes filePass, filePass2;
    write("secret", filePass2);
    // Written last, so that the records hold its FILEPASS.
    const Bytes encrypted = write("secret", filePass);
    // Bytes 6 to 21 differ although the password is the same, so two files with one password do
    // not share these values.
    EXPECT_NE(Bytes(filePass.begin() + 6, filePass.begin() + 22), Bytes(filePass2.begin() + 6, filePass2.begin() + 22));

    // Plain in the file: BOF, FILEPASS, the record after it, a BOUNDSHEET's position; the rest is not.
    Bytes plain;
    for (const auto& [id, data] : records) Record(plain, id, data);
    // Encryption changes no lengths, so plain and encrypted bytes can be compared at equal
    // offsets.
    ASSERT_EQ(encrypted.size(), plain.size());
    // Each record adds a 4-byte header: 4 + 16, 4 + 54 and 4 + 2 bytes come before BOUNDSHEET,
    // which therefore starts at 84. The plain part runs 8 bytes further, over its header and the
    // 4-byte position.
    const std::size_t boundSheet = 20 + 58 + 6;
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + boundSheet + 8, encrypted.begin()));
    EXPECT_NE(Bytes(plain.begin() + boundSheet + 8, plain.begin() + boundSheet + 16),
              Bytes(encrypted.begin() + boundSheet + 8, encrypted.begin() + boundSheet + 16));

    // Reads the records back the way a workbook reader has to: it must know which parts are stored
    // plain and take those with ReadSkipKey, so that the key position still moves on with the
    // stream.
    const auto read = [&](const std::string& password) {
        auto file = CompoundWith({{"Workbook", encrypted}});
        TXLSStream reader;
        reader.SourceStream = file.get();
        reader.OpenRead("");
        reader.Seek(0, 0);
        std::vector<std::pair<std::uint16_t, Bytes>> got;
        std::uint16_t id = 0, length = 0;
        bool afterFilePass = false;
        while (reader.ReadHeader(id, length) == 4) {
            Bytes data(length);
            // The low byte 0x09 covers the BOF records, including the one in the middle that comes
            // after the password is set. The record following FILEPASS is plain too.
            if ((id & 0xFF) == 0x09 || afterFilePass) {
                reader.ReadSkipKey(data.data(), length);
                afterFilePass = false;
            } else if (id == 0x0085) {
                // Splits the record where the encryption does: the first 4 bytes are plain, and
                // the others are decrypted.
                reader.ReadSkipKey(data.data(), 4);
                reader.Read(data.data() + 4, length - 4);
            } else {
                reader.Read(data.data(), length);
            }
            if (id == 0x002F) {
                // Returns before FILEPASS is added, so a wrong password leaves just the BOF record
                // in the result. FILEPASS itself was read before a key was set and thus arrives as
                // stored.
                if (!reader.SetReadPassword(data.data(), password)) return got;
                afterFilePass = true;
            }
            got.push_back({id, data});
        }
        return got;
    };
    EXPECT_EQ(read("secret"), records);
    EXPECT_EQ(read("Secret").size(), 1u);  // a wrong password stops at FILEPASS
}

TEST(BiffStream, StringsAndSmallFields) {
    TXLSStream stream;
    stream.CreateMemory();
    EXPECT_EQ(stream.Version, xvExcel97);
    // The first byte is the flag, followed by the characters. The length is given explicitly
    // because the text contains zero bytes, at which a plain literal would end.
    stream.WriteByteString16(std::string("\x00" "abc", 4));
    stream.WriteByteString16("");
    stream.WriteByteString8(std::string("\x01" "a\0b\0", 5));
    stream.WriteWideString("\xC3\xA9t\xC3\xA9", true);  // été
    stream.WriteWideString("", true);
    stream.WriteAreaWords(XssUtils::SetArea(1, 2, 3, 4));
    stream.WriteOfficeArtHeader(0x0F, 2, 0xF000, 0x01020304);
    const int32_t end = stream.Position();
    // The byte strings take 2 + 4, 2 and 1 + 5 bytes. The wide string has a 2-byte count, a flag
    // and three 2-byte characters, 9 in all. Empty strings are a zero count without a flag byte,
    // and the last two fields take 8 each.
    EXPECT_EQ(end, 6 + 2 + 6 + 9 + 2 + 8 + 8);

    stream.Seek(0, 0);
    std::uint8_t count[2];
    std::string text;
    stream.Read(count, 2);
    // The count holds characters without the flag byte, here 3, while the return value is the
    // bytes used, including the flag: 1 + 3 = 4.
    EXPECT_EQ(stream.ReadString(count[0], text), 4);
    EXPECT_EQ(text, "abc");
    stream.Read(count, 2);
    EXPECT_EQ(count[0], 0);
    stream.Read(count, 1);
    // Flag 1 means two bytes per character, so a count of 2 uses 1 + 2 * 2 = 5 bytes.
    EXPECT_EQ(stream.ReadString(count[0], text), 5);
    EXPECT_EQ(text, "ab");
    stream.Read(count, 2);
    // Three characters use 1 + 3 * 2 = 7 bytes, and the text comes back as UTF-8, where each
    // accented letter takes two bytes.
    EXPECT_EQ(stream.ReadString(count[0], text), 7);
    EXPECT_EQ(text, "\xC3\xA9t\xC3\xA9");
    stream.Read(count, 2);
    EXPECT_EQ(count[0], 0);
    std::uint8_t area[8];
    stream.Read(area, 8);
    EXPECT_EQ(Bytes(area, area + 8), (Bytes{2, 0, 4, 0, 1, 0, 3, 0}));  // rows first, as the record holds them
    std::uint8_t art[8];
    stream.Read(art, 8);
    // The first word packs instance and version: 2 * 16 + 0x0F = 0x2F. The type and the 32-bit
    // length follow, low byte first.
    EXPECT_EQ(Bytes(art, art + 8), (Bytes{0x2F, 0, 0x00, 0xF0, 4, 3, 2, 1}));

    // The layout of an area depends on the version, and one without a binary record form raises
    // instead of writing something unreadable.
    stream.Version = xvExcel2007;
    EXPECT_EQ(What([&] { stream.WriteAreaWords({}); }), "Unhandled Excel version");
    EXPECT_EQ(stream.Seek(0, 7), 0);  // an unknown origin does nothing
}
