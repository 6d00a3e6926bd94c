/*
 * Carries BIFF records between the workbook code and either a compound file or a bare record
 * stream. Each open or create call first closes what was open and then picks the backing stream,
 * which Data() hands to the raw reads and writes. On top of these lie joined reads that cross
 * CONTINUE records, split writes that patch record lengths afterwards, and RC4 encryption whose
 * key depends on the stream offset. ReadHeader sets the piece length that joined reads count
 * against. Written data stays in memory until Close saves it, unless a plain target stream takes
 * it directly.
 */
#include "excel/model/BIFF_Stream.h"

#include "excel/model/BIFF_VBA.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <random>

#include "excel/base/XLSUtils.h"
#include "foundation/USafeFileStream.h"

namespace qm {

namespace {

// A stream offset divided by this gives the cipher block: offset 2500 lies in block 2, 452 bytes
// in.
constexpr int32_t KeyBlockSize = 1024;

// The BOF record ids of BIFF2, BIFF3 and BIFF4, whose files are the bare record stream.
bool IsPlainBiffId(std::uint16_t id) {
    // The low byte marks a BOF and the high byte tells the version: 0x0009, 0x0209 and 0x0409
    // pass, 0x0809 does not.
    return (id & 0xFF) == 0x09 && (id < 0x0100 || (id & 0xFF00) == 0x0200 || (id & 0xFF00) == 0x0400);
}

// A stream that starts with a BIFF2-4 BOF is read as it is, not as a compound file.
bool IsPlainBiff(TStream& stream) {
    std::uint8_t head[4] = {};
    stream.SetPosition(0);
    const std::int64_t got = stream.Read(head, 4);
    // The stream is left at offset 0 whatever the answer, not at the position the caller had.
    stream.SetPosition(0);
    return got == 4 && IsPlainBiffId(static_cast<std::uint16_t>(head[0] | head[1] << 8));
}

// The workbook stream of a compound file as a byte stream. Records are read a
// few bytes at a time: they come from the piece of memory at hand, the image's
// own bytes or a large block read from the file; the first write gives the
// stream bytes of its own.
class TCfbElementStream final : public TStream {
public:
    explicit TCfbElementStream(TCfbElement& element) : element_(element) {}

    std::int64_t Read(void* buffer, std::int64_t count) override { return ReadInline(buffer, count); }
    std::int64_t ReadInline(void* buffer, std::int64_t count) {
        // The quick path: the whole request lies inside the current span and one copy does it.
        // Anything else goes to the loop in ReadSpans.
        if (count > 0 && position_ >= spanStart_ && position_ + count <= spanEnd_) {
            std::memcpy(buffer, span_ + (position_ - spanStart_), static_cast<std::size_t>(count));
            position_ += count;
            return count;
        }
        return ReadSpans(buffer, count);
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (count <= 0) return 0;
        // The resize below can move the bytes that the span points into, so the span is dropped
        // and the next read fetches a new one.
        spanStart_ = spanEnd_ = 0;
        std::vector<std::uint8_t>& bytes = element_.Bytes();
        const auto end = static_cast<std::size_t>(position_ + count);
        // Grows only when the write ends past the current size. A write in the middle, such as a
        // patched record length, overwrites in place.
        if (bytes.size() < end) bytes.resize(end);
        std::memcpy(bytes.data() + position_, buffer, static_cast<std::size_t>(count));
        position_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const auto size = static_cast<std::int64_t>(element_.Size());
        std::int64_t to = origin == soBeginning ? offset : origin == soCurrent ? position_ + offset : size + offset;
        // Held at 0 from below but not at the end; a write from a position past the end fills the
        // gap with zeros.
        position_ = std::max<std::int64_t>(0, to);
        return position_;
    }
    std::int64_t GetSize() override { return static_cast<std::int64_t>(element_.Size()); }

    // The record at the position when it lies whole in one piece of memory: its id, length and
    // data (valid until the next read), the position moved past it; false, with nothing read,
    // otherwise.
    bool Record(std::uint16_t& id, std::uint16_t& length, const std::uint8_t*& data) {
        if ((position_ < spanStart_ || position_ + 4 > spanEnd_) && !Refill()) return false;
        const std::uint8_t* p = span_ + (position_ - spanStart_);
        // A refill can still bring fewer than four bytes. The position has not moved, so an
        // ordinary read can take over from here.
        if (position_ + 4 > spanEnd_) return false;
        const auto n = static_cast<std::uint16_t>(p[2] | p[3] << 8);
        // A record with 20 data bytes needs 24 from the position on; a piece with only 10 left
        // cuts it.
        if (position_ + 4 + n > spanEnd_) {
            // Cut by the end of the piece: a new piece from here, if the stream has one.
            if (position_ == spanStart_ || !Refill()) return false;
            // After a refill the span starts at the position, so the record's header is at its
            // first byte.
            p = span_;
            if (position_ + 4 + n > spanEnd_) return false;
        }
        id = static_cast<std::uint16_t>(p[0] | p[1] << 8);
        length = n;
        data = p + 4;
        position_ += 4 + n;
        return true;
    }

private:
    static constexpr std::size_t BlockSize = 1 << 20;

    std::int64_t ReadSpans(void* buffer, std::int64_t count) {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::int64_t total = 0;
        // Each turn takes what the span still holds and then refills. At the end of the stream the
        // loop stops with a total below the request.
        while (count > 0) {
            if ((position_ < spanStart_ || position_ >= spanEnd_) && !Refill()) break;
            const std::int64_t n = std::min(count, spanEnd_ - position_);
            std::memcpy(out, span_ + (position_ - spanStart_), static_cast<std::size_t>(n));
            position_ += n;
            out += n;
            total += n;
            count -= n;
        }
        return total;
    }
    // The span from the position on: in place, or a block read into the buffer.
    bool Refill() {
        std::size_t available = 0;
        const std::uint8_t* bytes = element_.Span(static_cast<std::uint64_t>(position_), available);
        if (bytes == nullptr) {
            // At the end: no block is needed to learn that (a short stream is read to its end).
            if (static_cast<std::uint64_t>(position_) >= element_.Size()) return false;
            // Each refill of this kind reuses block_ and overwrites the bytes that a data pointer
            // from Record may still point at.
            block_.resize(BlockSize);
            available = element_.ReadAt(static_cast<std::uint64_t>(position_), block_.data(), BlockSize);
            bytes = block_.data();
        }
        if (available == 0) return false;
        span_ = bytes;
        spanStart_ = position_;
        spanEnd_ = position_ + static_cast<std::int64_t>(available);
        return true;
    }

    TCfbElement& element_;
    std::int64_t position_ = 0;
    const std::uint8_t* span_ = nullptr;  // the bytes from spanStart_ to spanEnd_
    // Equal start and end mean that there is no span, so the next read refills.
    std::int64_t spanStart_ = 0;
    std::int64_t spanEnd_ = 0;
    std::vector<std::uint8_t> block_;
};

std::uint16_t Word(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void SystemRandom(std::uint8_t* bytes, std::size_t count) {
    std::random_device device;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(device());
}

// An MD5 digest of one short block, padded as the key derivation of the format does.
void Md5(const std::uint8_t* data, std::size_t length, std::uint8_t out[16]) {
    TMD5::Digest(data, length, out);
}

}  // namespace

// MakeFilePass draws its salt and verifier through RandomBytes, which starts out as the system
// source.
TXLSStream::TXLSStream(TXLSVBA* vba) : RandomBytes(SystemRandom), vba_(vba) {}

TXLSStream::~TXLSStream() {
    // Without Close a write was not finished: drop it rather than leave a partial file.
    plain_.reset();
    // The stream refers to an element inside storage_, so it has to go first.
    workbookStream_.reset();
    storage_.reset();
}

// Finishes a write, if one is open, and resets the streams and the join and split counters. An
// exception while saving is held back until the reset is done and then rethrown, so a failed save
// does not leave half-open streams behind.
void TXLSStream::Close() {
    std::exception_ptr failure;
    try {
        // Without storage_ the output is a bare record stream. When that goes to a target stream,
        // plain_ is null as well: the records are already there and neither branch has anything to
        // save.
        if (writing_) {
            if (storage_) {
                if (TargetStream != nullptr) {
                    storage_->Save([&](const void* data, std::size_t size) {
                        TargetStream->WriteBuffer(data, static_cast<std::int64_t>(size));
                    });
                } else {
                    storage_->SaveToFile(fileName_);
                }
            } else if (plain_ && !fileName_.empty()) {
                // The cast holds because plain_ is only filled with a TMemoryStream.
                auto* memory = static_cast<TMemoryStream*>(plain_.get());
                TSafeFileStream file(fileName_);
                file.Write({reinterpret_cast<const char*>(memory->Memory()), static_cast<std::size_t>(memory->GetSize())});
                file.Commit();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    writing_ = false;
    plain_.reset();
    plainStream_ = nullptr;
    workbookStream_.reset();
    workbook_ = nullptr;
    storage_.reset();
    joining_ = false;
    joinCount_ = 0;
    splitLimit_ = 0;
    if (failure) std::rethrow_exception(failure);
}

TStream& TXLSStream::Data() {
    // A plain stream is asked first. It may be the caller's target stream, which is used here but
    // not owned.
    if (plainStream_ != nullptr) return *plainStream_;
    if (workbookStream_) return *workbookStream_;
    throw Exception("The workbook stream is not open");
}

// A source stream is judged by its first bytes, a file by TCompoundFile::IsCompoundFileName. A
// source stream that does not start as BIFF2-4 is taken as a compound file, so the file name
// decides only when there is no source stream.
TExcelVersion TXLSStream::OpenRead(const std::string& fileName) {
    if (SourceStream != nullptr && IsPlainBiff(*SourceStream)) {
        // The records are read from a copy, so later reads do not move the source stream, which is
        // left rewound.
        auto memory = std::make_unique<TMemoryStream>();
        SourceStream->SetPosition(0);
        memory->CopyFrom(*SourceStream, SourceStream->GetSize());
        SourceStream->SetPosition(0);
        Version = OpenPlainMemory(std::move(memory));
    } else if (SourceStream != nullptr || TCompoundFile::IsCompoundFileName(fileName)) {
        Version = OpenStorage(fileName);
    } else {
        Version = OpenPlain(fileName);
    }
    return Version;
}

// Loads the compound file, sets the elements besides the workbook streams aside for a later write,
// lets the VBA object read its part, and only then looks for the workbook.
TExcelVersion TXLSStream::OpenStorage(const std::string& fileName) {
    Close();
    storage_ = std::make_unique<TCompoundFile>();
    if (SourceStream != nullptr) {
        std::vector<std::uint8_t> image(static_cast<std::size_t>(SourceStream->GetSize()));
        SourceStream->SetPosition(0);
        SourceStream->ReadBuffer(image.data(), static_cast<std::int64_t>(image.size()));
        SourceStream->SetPosition(0);
        storage_->LoadFromImage(std::move(image));
    } else {
        storage_->LoadFromFile(fileName);
    }
    if (ExtraObjects != nullptr) {
        ExtraObjects->Storage = std::make_unique<TCompoundFile>();
        TCfbElement& root = ExtraObjects->Storage->Root();
        // CreateWrite puts these two fields and the copied elements into the new file.
        root.Clsid = storage_->Root().Clsid;
        root.StateBits = storage_->Root().StateBits;
        storage_->Root().CopyTo(root, {"Workbook", "Book"});
    }
    if (vba_ != nullptr) vba_->Read(storage_->Root());
    TExcelVersion version = xvExcel97;
    // "Workbook" is tried first and means Excel 97. Only when it is missing, or is a storage and
    // not a stream, does "Book" count, as Excel 5; a file with both is read as Excel 97.
    workbook_ = storage_->Root().Find("Workbook");
    if (workbook_ == nullptr || workbook_->IsStorage()) {
        workbook_ = storage_->Root().Find("Book");
        version = xvExcel50;
    }
    if (workbook_ == nullptr || workbook_->IsStorage()) {
        storage_.reset();
        // workbook_ pointed into the storage just released, so it is cleared before the throw.
        workbook_ = nullptr;
        throw Exception("The file is not an Excel workbook");
    }
    workbookStream_ = std::make_unique<TCfbElementStream>(*workbook_);
    StreamSize = static_cast<int32_t>(workbook_->Size());
    // Takes the first record's header, so the caller's next read starts at that record's data with
    // the piece length already set.
    std::uint16_t id = 0, length = 0;
    ReadHeader(id, length);
    Version = version;
    return version;
}

TExcelVersion TXLSStream::OpenPlain(const std::string& fileName) {
    Close();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    auto memory = std::make_unique<TMemoryStream>();
    // The last read comes up short and fails, but gcount still tells what it got, so the tail is
    // kept: 70000 bytes arrive as 65536 and then 4464.
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) memory->WriteBuffer(buffer, in.gcount());
    return OpenPlainMemory(std::move(memory));
}

// Takes over the memory and names the version from the first record id. Unlike OpenStorage it
// leaves the position at the first header. An unknown id or fewer than four bytes gives xvNone
// without an exception, and the stream stays open.
TExcelVersion TXLSStream::OpenPlainMemory(std::unique_ptr<TMemoryStream> memory) {
    Close();
    memory->SetPosition(0);
    StreamSize = static_cast<int32_t>(memory->GetSize());
    std::uint8_t head[4] = {};
    const std::int64_t got = memory->Read(head, 4);
    memory->SetPosition(0);
    plain_ = std::move(memory);
    plainStream_ = plain_.get();
    const std::uint16_t id = Word(head);
    Version = xvNone;
    if (got == 4 && IsPlainBiffId(id)) {
        if (id < 0x0100) {
            Version = xvExcel21;
        } else if ((id & 0xFF00) == 0x0200) {
            Version = xvExcel30;
        } else if ((id & 0xFF00) == 0x0400) {
            Version = xvExcel40;
        }
    }
    return Version;
}

// Makes a stream that belongs to no file. writing_ stays false, so Close drops the content without
// saving it.
void TXLSStream::CreateMemory() {
    Close();
    plain_ = std::make_unique<TMemoryStream>();
    plainStream_ = plain_.get();
    StreamSize = 0;
    Version = xvExcel97;
}

void TXLSStream::CreateWrite(const std::string& fileName, TExcelVersion version) {
    Close();
    Version = version;
    // A target stream stands in for the file name; with neither, Close would have nowhere to save.
    if (TargetStream == nullptr && fileName.empty()) throw Exception("Filename is missing");
    fileName_ = fileName;
    writing_ = true;
    // Versions before Excel 5 are written as bare record streams. PlainTarget asks the same for
    // later versions but counts only with a target stream; a file still becomes a compound file.
    if (version < xvExcel50 || (PlainTarget && TargetStream != nullptr)) {
        if (TargetStream != nullptr) {
            plainStream_ = TargetStream;
        } else {
            plain_ = std::make_unique<TMemoryStream>();
            plainStream_ = plain_.get();
        }
        return;
    }
    storage_ = std::make_unique<TCompoundFile>();
    // OpenStorage leaves both workbook streams out of its copy, so what it kept does not clash
    // with the stream created below.
    if (ExtraObjects != nullptr && ExtraObjects->HasStorage()) {
        const TCfbElement& kept = ExtraObjects->Storage->Root();
        storage_->Root().Clsid = kept.Clsid;
        storage_->Root().StateBits = kept.StateBits;
        kept.CopyTo(storage_->Root());
    }
    workbook_ = storage_->Root().CreateStream(version == xvExcel50 ? "Book" : "Workbook");
    workbookStream_ = std::make_unique<TCfbElementStream>(*workbook_);
}

void TXLSStream::WriteMacroProject() {
    // The sub-storage is created only when there is a project and a compound file is being
    // written, so other files do not get an empty one.
    if (vba_ == nullptr || !vba_->HasProject() || !writing_ || !storage_) return;
    vba_->Write(*storage_->Root().CreateStorage(TXLSVBA::StorageName));
}

void TXLSStream::ReserveWrite(std::size_t bytes) {
    // Only capacity is set aside, so that appended records need not move the bytes again and
    // again; the size stays as it is. Plain streams are left alone.
    if (writing_ && workbook_ != nullptr) workbook_->Bytes().reserve(bytes);
}

int32_t TXLSStream::Seek(int32_t offset, int origin) {
    // An origin outside 0 to 2 moves nothing, and the 0 returned is then not the current position.
    if (origin < 0 || origin > 2) return 0;
    return static_cast<int32_t>(Data().Seek(offset, static_cast<TSeekOrigin>(origin)));
}

// ---- reading ----

int32_t TXLSStream::ReadRawData(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    if (plainStream_ == nullptr && workbookStream_) {
        // Always a compound-file stream: read without a virtual call per record.
        return static_cast<int32_t>(static_cast<TCfbElementStream&>(*workbookStream_).ReadInline(buffer, count));
    }
    return static_cast<int32_t>(Data().Read(buffer, count));
}

// Reads record data. Outside a join, on a plain stream, or when the request fits the current
// piece, this is one raw read, decrypted in place. Otherwise the loop walks over the continuation
// headers and fills the buffer as if the data were one run. Fewer bytes come back when the stream
// ends.
int32_t TXLSStream::Read(void* buffer, int32_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (!joining_ || plainStream_ != nullptr || joinCount_ + count <= pieceLength_) {
        const int32_t n = ReadRawData(out, count);
        if (joining_) joinCount_ += n;
        // DecryptBuffer works out its offset as the position minus the length, so it has to follow
        // the read directly.
        if (decrypting_) DecryptBuffer(out, n);
        return n;
    }
    int32_t total = 0;
    while (count > 0) {
        // With a piece of 10 bytes, 8 of them read, a request for 6 takes 2 here. The next header
        // sets joinCount_ back to 0, and the other 4 come from the new piece.
        const int32_t available = pieceLength_ - joinCount_;
        if (available > 0) {
            const int32_t want = std::min(available, count);
            const int32_t got = ReadRawData(out, want);
            if (decrypting_) DecryptBuffer(out, got);
            out += got;
            count -= got;
            total += got;
            joinCount_ += got;
            // A short read inside a piece means that the stream has ended.
            if (got < want) break;
            continue;
        }
        // The piece is used up: the data goes on in a continuation, whose length its header gives.
        std::uint16_t id = 0, length = 0;
        if (ReadHeader(id, length) < 4) break;
        // Any other record means that the data ended before the request was filled. Its header has
        // been read by now, so the position is already past it.
        if (id != BIFFRECID_CONTINUE && id != 0x00EB && id != 0x1066 && id != 0x0866) {
            throw Exception("CONTINUE record is missing");
        }
        if (id == 0x0866) {
            // A ContinueFrt piece starts with its future-record header, which is no data.
            std::uint8_t header[4];
            // Not more than the piece holds is dropped, so a very short piece does not run into
            // the next record. The dropped bytes count as read: a piece of 20 leaves 16 for data.
            const int32_t drop = std::min<int32_t>(4, length);
            const int32_t got = ReadRawData(header, drop);
            if (decrypting_) DecryptBuffer(header, got);
            joinCount_ += got;
        }
    }
    return total;
}

// Switches decryption off for one Read and restores it on both ways out, since a joined read can
// throw. The key stream stays where it was; the next decryption catches up by offset.
int32_t TXLSStream::ReadNoDecrypt(void* buffer, int32_t count) {
    const bool decrypting = decrypting_;
    decrypting_ = false;
    try {
        const int32_t n = Read(buffer, count);
        decrypting_ = decrypting;
        return n;
    } catch (...) {
        decrypting_ = decrypting;
        throw;
    }
}

// Returns the bytes as they are stored, yet moves the key stream over them so that it stays level
// with the position.
int32_t TXLSStream::ReadSkipKey(void* buffer, int32_t count) {
    const int32_t n = ReadNoDecrypt(buffer, count);
    if (decrypting_) AdvanceKey(n);
    return n;
}

// Gives a pointer into the stream's memory in place of a copy. It declines while decrypting, which
// would have to change the bytes, while joining, where data may go on in another record, and on
// plain streams, which have no Record. After false the caller can go on with ReadHeader and Read.
bool TXLSStream::ReadRecordInPlace(std::uint16_t& id, std::uint16_t& length, const std::uint8_t*& data) {
    if (decrypting_ || joining_ || plainStream_ != nullptr || !workbookStream_) return false;
    if (!static_cast<TCfbElementStream&>(*workbookStream_).Record(id, length, data)) return false;
    // As ReadHeader leaves them.
    pieceLength_ = length;
    joinCount_ = 0;
    return true;
}

int32_t TXLSStream::ReadHeader(std::uint16_t& id, std::uint16_t& length) {
    std::uint8_t header[4];
    const int32_t n = ReadRawData(header, 4);
    // Headers are stored plain but still use up key stream.
    if (decrypting_) AdvanceKey(n);
    if (n < 4) {
        // At the end of the stream both values become 0; the returned count below 4 tells this
        // from a real record.
        id = length = 0;
        return n;
    }
    id = Word(header);
    length = Word(header + 2);
    pieceLength_ = length;
    joinCount_ = 0;
    return n;
}

// For four bytes that stay plain inside encrypted data, as EncryptStream leaves the start of
// BOUNDSHEET. They count toward the join, but the read does not cross into a continuation.
int32_t TXLSStream::ReadPlain4(void* buffer) {
    const int32_t n = ReadRawData(buffer, 4);
    if (joining_) joinCount_ += n;
    if (decrypting_) AdvanceKey(n);
    return n;
}

std::uint16_t TXLSStream::PeekRecordId() {
    std::uint8_t header[4];
    const int32_t n = ReadRawData(header, 4);
    // Steps back by the bytes really read, so the position is also restored after a short read at
    // the end. The key and the piece counters are not touched.
    Data().Seek(-n, soCurrent);
    return n == 4 ? Word(header) : 0;
}

std::uint16_t TXLSStream::PeekRecordLength() {
    std::uint8_t header[4];
    const int32_t n = ReadRawData(header, 4);
    Data().Seek(-n, soCurrent);
    // A 0 can mean an empty record as well as the end of the stream.
    return n == 4 ? Word(header + 2) : 0;
}

void TXLSStream::BeginJoin() {
    // Joins do not nest, because a single joinCount_ serves the stream and a second start would
    // reset it inside a piece.
    if (joining_) throw Exception("CONTINUE read active");
    joining_ = true;
    // Data read before the join was not counted, so a join belongs right after the header. With 10
    // bytes read earlier the piece would seem to reach 10 bytes too far.
    joinCount_ = 0;
}

void TXLSStream::EndJoin() {
    joining_ = false;
    joinCount_ = 0;
}

// count is in characters, and the option byte read first sets their width: 1 means two bytes each,
// any other value one Latin-1 byte. The result is the size worked out from count, not the bytes
// really read: 5 characters give 11 or 6. With a count of 0 the option byte is still consumed.
int32_t TXLSStream::ReadString(int32_t count, std::string& text) {
    text.clear();
    std::uint8_t flag = 0;
    Read(&flag, 1);
    if (count <= 0) return 1;
    if (flag == 1) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 2);
        Read(bytes.data(), count * 2);
        std::u16string chars(static_cast<std::size_t>(count), u'\0');
        for (int32_t i = 0; i < count; ++i) chars[static_cast<std::size_t>(i)] = static_cast<char16_t>(Word(&bytes[2 * i]));
        text = XLSUtils::Utf16ToUtf8(chars);
        return 2 * count + 1;
    }
    std::string bytes(static_cast<std::size_t>(count), '\0');
    Read(bytes.data(), count);
    text = XLSUtils::Latin1ToUtf8(bytes);
    return count + 1;
}

// ---- encryption ----

void TXLSStream::MakeBlockKey(int32_t block) {
    std::uint8_t data[64] = {};
    std::memcpy(data, keyContext_.Digest, 5);
    for (int i = 0; i < 4; ++i) data[5 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(block) >> (8 * i));
    data[9] = 0x80;
    data[56] = 72;  // 9 bytes, in bits
    TMD5Context context;
    TMD5::Init(context);
    TMD5::Update(context, data, 64);
    TMD5::StoreDigest(context);
    BIFF_RC4::RC4Setup(context.Digest, 16, keyState_);
    keyBlock_ = block;
}

// The key stream positioned at a stream offset: each 1,024-byte block has its own key.
void TXLSStream::SkipKeyTo(int32_t offset, int32_t count) {
    const int32_t to = offset + count;
    const int32_t block = to / KeyBlockSize;
    // The key stream only runs forward, so another block or an earlier offset starts from the
    // beginning of a block again. Going from 100 to 2100 makes the key of block 2, sets keyPos_ to
    // 2048 and skips 52 bytes; block 1 is not generated at all.
    if (block != keyBlock_ || keyPos_ > to) {
        MakeBlockKey(block);
        keyPos_ = block * KeyBlockSize;
    }
    BIFF_RC4::RC4Skip(to - keyPos_, keyState_);
    keyPos_ = to;
}

// For bytes just read or passed over without decryption: brings the key stream up to the current
// position.
void TXLSStream::AdvanceKey(int32_t length) {
    const int32_t position = Position();
    SkipKeyTo(position - length, length);
}

// The buffer must hold the bytes that end at the current position. RC4 is an XOR, so EncryptStream
// uses the same call to encrypt. The work is cut at block borders: 100 bytes from offset 1000 are
// done as 24 with block 0 and 76 with block 1.
void TXLSStream::DecryptBuffer(std::uint8_t* buffer, int32_t length) {
    int32_t start = Position() - length;
    while (length > 0) {
        SkipKeyTo(start, 0);
        const int32_t n = std::min(length, KeyBlockSize - start % KeyBlockSize);
        BIFF_RC4::RC4Crypt(buffer, n, keyState_);
        keyPos_ += n;
        buffer += n;
        start += n;
        length -= n;
    }
}

// Builds the digest that the block keys start from. At most 31 UTF-16 units of the password are
// hashed, low byte first. Five bytes of that hash and the 16-byte salt are then repeated 16 times,
// 16 * 21 = 336 bytes, and hashed again into keyContext_.
void TXLSStream::DeriveKey(const std::uint8_t* salt, std::string_view password) {
    std::u16string chars = XLSUtils::Utf8ToUtf16(password);
    if (chars.size() > 31) chars.resize(31);
    std::vector<std::uint8_t> bytes;
    for (char16_t c : chars) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    std::uint8_t h0[16];
    Md5(bytes.data(), bytes.size(), h0);
    std::uint8_t buffer[336];
    for (int i = 0; i < 16; ++i) {
        std::memcpy(buffer + 21 * i, h0, 5);
        std::memcpy(buffer + 21 * i + 5, salt, 16);
    }
    Md5(buffer, sizeof buffer, keyContext_.Digest);
    std::memset(h0, 0, sizeof h0);
    std::memset(buffer, 0, sizeof buffer);
}

// Salt, encrypted verifier and encrypted hash lie at offsets 6, 22 and 38, 16 bytes each, so
// filePass must hold at least 54 bytes. The password fits when the MD5 of the decrypted verifier
// equals the decrypted hash.
bool TXLSStream::VerifyPassword(const std::uint8_t* filePass, std::string_view password) {
    DeriveKey(filePass + 6, password);
    MakeBlockKey(0);
    std::uint8_t verifier[16], hash[16], expected[16];
    std::memcpy(verifier, filePass + 22, 16);
    std::memcpy(hash, filePass + 38, 16);
    BIFF_RC4::RC4Crypt(verifier, 16, keyState_);
    // The hash goes on in the key stream where the verifier stopped, so these two calls must keep
    // their order.
    BIFF_RC4::RC4Crypt(hash, 16, keyState_);
    Md5(verifier, 16, expected);
    // The key state no longer matches a stream offset. No block has the number -1, so the next
    // SkipKeyTo makes a fresh key.
    keyBlock_ = -1;
    return std::memcmp(expected, hash, 16) == 0;
}

bool TXLSStream::SetReadPassword(const std::uint8_t* filePass, std::string_view password) {
    // A wrong password leaves decryption as it was.
    if (!VerifyPassword(filePass, password)) return false;
    decrypting_ = true;
    keyBlock_ = -1;
    // The key is placed by offset from the start of the stream, so the plain records before this
    // position count as well.
    SkipKeyTo(0, Position());
    return true;
}

// The counterpart of VerifyPassword: fills in salt, verifier and hash, and leaves the first six
// bytes to the caller. The digest stays in keyContext_, where EncryptStream needs it, so this has
// to run first.
void TXLSStream::MakeFilePass(std::uint8_t* filePass, std::string_view password) {
    std::uint8_t verifier[16], hash[16];
    RandomBytes(filePass + 6, 16);
    RandomBytes(verifier, 16);
    DeriveKey(filePass + 6, password);
    MakeBlockKey(0);
    // The hash is taken from the plain verifier, before the next line encrypts that in place.
    Md5(verifier, 16, hash);
    BIFF_RC4::RC4Crypt(verifier, 16, keyState_);
    BIFF_RC4::RC4Crypt(hash, 16, keyState_);
    std::memcpy(filePass + 22, verifier, 16);
    std::memcpy(filePass + 38, hash, 16);
    keyBlock_ = -1;
}

// Encrypts the finished stream in place, record by record, with the headers left plain. The first
// two records, the second being FILEPASS, are passed over; a stream without them is left
// unchanged.
void TXLSStream::EncryptStream() {
    TStream& data = Data();
    data.Seek(0, soBeginning);
    // Holds any 16-bit length, so each record is read whole.
    scratch_.resize(BIFF_MAX_RECORD_DATA + 0xFFFF);
    std::uint8_t header[4];
    for (int skip = 0; skip < 2; ++skip) {
        if (data.Read(header, 4) < 4) return;
        data.Seek(Word(header + 2), soCurrent);
    }
    keyBlock_ = -1;
    SkipKeyTo(0, Position());
    bool first = true;
    while (data.Read(header, 4) == 4) {
        AdvanceKey(4);
        const std::uint16_t id = Word(header);
        const int32_t length = Word(header + 2);
        if ((id & 0xFF) == 0x09) {
            // A BOF stays plain but uses up its key stream.
            data.Seek(length, soCurrent);
            AdvanceKey(length);
            continue;
        }
        // An empty record is only a header, and the key has already moved past that.
        if (length == 0) continue;
        std::uint8_t* buffer = scratch_.data();
        const int32_t got = static_cast<int32_t>(data.Read(buffer, length));
        if (first) {
            // The interface header after FILEPASS stays plain.
            first = false;
            AdvanceKey(got);
            continue;
        }
        std::uint8_t position[4];
        // The first four bytes of this record stay plain. They are still run through the cipher,
        // which keeps the key in step, and are then put back from the copy.
        if (id == BIFFRECID_BOUNDSHEET && got >= 4) std::memcpy(position, buffer, 4);
        DecryptBuffer(buffer, got);
        if (id == BIFFRECID_BOUNDSHEET && got >= 4) std::memcpy(buffer, position, 4);
        // Stepping back has to wait until here, because DecryptBuffer took its offset from the
        // position after the read. The write then ends where the next header starts.
        data.Seek(-got, soCurrent);
        data.WriteBuffer(buffer, got);
    }
}

// ---- writing ----

int32_t TXLSStream::WriteRaw(const void* buffer, int32_t count) {
    // Bytes written here do not count toward an open split; data that may be split goes through
    // WriteData.
    if (count <= 0) return 0;
    Data().WriteBuffer(buffer, count);
    return count;
}

int32_t TXLSStream::WriteData(const void* buffer, int32_t count) {
    // A positive limit means that a split is open. The 0 returned on this path is not a byte
    // count.
    if (splitLimit_ > 0) {
        WriteSplit(static_cast<const std::uint8_t*>(buffer), count);
        return 0;
    }
    const int32_t n = WriteRaw(buffer, count);
    splitCount_ += n;
    return n;
}

void TXLSStream::WriteHeader(std::uint16_t id, std::uint16_t length) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    WriteRaw(bytes, 4);
}

void TXLSStream::WriteWordRecord(std::uint16_t id, std::uint16_t value) {
    WriteHeader(id, 2);
    WriteWord(value);
}

void TXLSStream::WriteWord(std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    WriteRaw(bytes, 2);
}

void TXLSStream::WriteDWord(std::uint32_t value) {
    // Low word first gives little-endian order: 0x12345678 is stored as 78 56 34 12.
    WriteWord(static_cast<std::uint16_t>(value));
    WriteWord(static_cast<std::uint16_t>(value >> 16));
}

// Writes a complete record whose length is known beforehand, so no header needs patching later.
// Data of exactly the maximum stays one record; five bytes more add a CONTINUE of length 5. A
// negative length gives an empty record.
void TXLSStream::WriteRecord(std::uint16_t id, const void* data, int32_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    WriteWord(id);
    if (length <= BIFF_MAX_RECORD_DATA) {
        WriteWord(static_cast<std::uint16_t>(std::max(length, 0)));
        WriteRaw(bytes, length);
        return;
    }
    WriteWord(BIFF_MAX_RECORD_DATA);
    WriteRaw(bytes, BIFF_MAX_RECORD_DATA);
    for (int32_t at = BIFF_MAX_RECORD_DATA; at < length; at += BIFF_MAX_RECORD_DATA) {
        const int32_t n = std::min(BIFF_MAX_RECORD_DATA, length - at);
        WriteHeader(BIFFRECID_CONTINUE, static_cast<std::uint16_t>(n));
        WriteRaw(bytes + at, n);
    }
}

// Belongs right before the record's header is written: the length word is patched later at two
// bytes past the position kept here.
int32_t TXLSStream::BeginSplit(int32_t limit) {
    splitLimit_ = limit;
    splitCount_ = 0;
    splitHeaderPos_ = Position();
    return splitHeaderPos_;
}

// With a limit of 100 and 90 bytes written, 30 more are cut: 10 fill the record, its length is set
// to 100, and a new CONTINUE takes the other 20. A record filled exactly to the limit does not yet
// start a CONTINUE.
void TXLSStream::WriteSplit(const std::uint8_t* data, int32_t count) {
    while (splitCount_ + count > splitLimit_) {
        const int32_t first = splitLimit_ - splitCount_;
        Seek(splitHeaderPos_ + 2, 0);
        WriteWord(static_cast<std::uint16_t>(splitLimit_));
        // Writing goes on at the end of the stream, so the record being split must be the last
        // thing in it.
        Seek(0, 2);
        WriteRaw(data, first);
        splitHeaderPos_ = Position();
        // The length is not known yet; the next cut or EndSplit fills it in.
        WriteHeader(BIFFRECID_CONTINUE, 0);
        splitCount_ = 0;
        data += first;
        count -= first;
    }
    WriteRaw(data, count);
    splitCount_ += count;
}

void TXLSStream::EndSplit() {
    // Without counted data the header keeps the length it was written with.
    if (splitCount_ > 0) {
        Seek(splitHeaderPos_ + 2, 0);
        WriteWord(static_cast<std::uint16_t>(splitCount_));
        Seek(0, 2);
    }
    // Any value not above 0 sends WriteData back to direct writes.
    splitLimit_ = -1;
}

// bytes is an option byte followed by the characters, and the count written is in characters: 11
// bytes give 5 when the first is 1 and 10 otherwise. Empty input writes a count of 0 and no option
// byte.
void TXLSStream::WriteByteString(std::string_view bytes, bool wideCount) {
    const std::size_t chars = bytes.empty() ? 0 : bytes[0] == 1 ? (bytes.size() - 1) / 2 : bytes.size() - 1;
    if (wideCount) {
        WriteWord(static_cast<std::uint16_t>(chars));
    } else {
        // A one-byte count holds up to 255 characters; longer strings need wideCount.
        WriteByte(static_cast<std::uint8_t>(chars));
    }
    if (!bytes.empty()) WriteData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Writes two bytes per character behind an option byte of 1, even for plain ASCII. The count is in
// UTF-16 units, so a surrogate pair counts as two. Empty text gives at most the count, without an
// option byte.
void TXLSStream::WriteWideString(std::string_view text, bool withLength) {
    const std::u16string chars = XLSUtils::Utf8ToUtf16(text);
    if (withLength) WriteWord(static_cast<std::uint16_t>(chars.size()));
    if (chars.empty()) return;
    std::vector<std::uint8_t> bytes{1};
    for (char16_t c : chars) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    WriteData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TXLSStream::WriteAreaWords(const TXLSCellAreaRec& area) {
    // Later versions are turned down before anything is written. The words are both rows and then
    // both columns, each cut to 16 bits.
    if (Version > xvExcel97) throw Exception("Unhandled Excel version");
    for (int32_t v : {area.Row1, area.Row2, area.Col1, area.Col2}) WriteWord(static_cast<std::uint16_t>(v));
}

void TXLSStream::WriteOfficeArtHeader(std::uint16_t version, std::uint16_t instance, std::uint16_t type,
                                      std::uint32_t length) {
    std::uint8_t bytes[8];
    // version fills the low four bits and must stay below 16, or it would run into instance: 15
    // and 1 give 0x001F, stored as 1F 00.
    const auto first = static_cast<std::uint16_t>(version + instance * 16);
    bytes[0] = static_cast<std::uint8_t>(first);
    bytes[1] = static_cast<std::uint8_t>(first >> 8);
    bytes[2] = static_cast<std::uint8_t>(type);
    bytes[3] = static_cast<std::uint8_t>(type >> 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    // Going through WriteData lets the header count toward an open split.
    WriteData(bytes, 8);
}

}  // namespace qm
