#include "excel/xlsx/package/XLSZip.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/UCharsetUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr uint16_t kDescriptorFlag = 0x0008;
// The largest size or offset a 32-bit field holds; FFFFFFFF itself marks ZIP64.
constexpr int64_t kMax32 = 0xFFFFFFFE;

[[noreturn]] void NotValid() {
    throw Exception("File is not a valid ZIP file");
}

[[noreturn]] void Zip64() {
    throw Exception("ZIP64 archives are not supported");
}

uint16_t Get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t Get64(const unsigned char* p) {
    return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

void Put64(std::string& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

// Exactly count bytes, or false.
bool ReadExactly(TStream& stream, void* buffer, int64_t count) {
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
        const int64_t n = stream.Read(p, count);
        if (n <= 0) return false;
        p += n;
        count -= n;
    }
    return true;
}

bool ReadText(TStream& stream, std::string& text, uint16_t length) {
    text.resize(length);
    return ReadExactly(stream, text.data(), length);
}

// ---- ZIP64 records ----

// Whether a size or offset goes into a ZIP64 record on output.
bool PastZip64Threshold(uint64_t value) {
    return value > static_cast<uint64_t>(TXLSZipArchive::Zip64Threshold);
}

uint32_t Field32(uint64_t value) {
    return PastZip64Threshold(value) ? kSaturated32 : static_cast<uint32_t>(value);
}

// The ZIP64 extended information field holding the values, in APPNOTE's order.
std::string Zip64Extra(const std::vector<uint64_t>& values) {
    std::string out;
    Put16(out, kZip64ExtraId);
    Put16(out, static_cast<uint16_t>(8 * values.size()));
    for (const uint64_t v : values) Put64(out, v);
    return out;
}

// The data of the ZIP64 field among the extra fields, or none.
std::optional<std::string_view> FindZip64Extra(std::string_view extra) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    for (std::size_t pos = 0; pos + 4 <= extra.size();) {
        const std::size_t size = Get16(p + pos + 2);
        if (pos + 4 + size > extra.size()) break;
        if (Get16(p + pos) == kZip64ExtraId) return extra.substr(pos + 4, size);
        pos += 4 + size;
    }
    return std::nullopt;
}

// Replaces each field that holds FFFFFFFF with the next 64-bit value of the ZIP64 field, in the
// order given; false when the field is missing or too short.
bool ApplyZip64Extra(std::string_view extra, std::initializer_list<uint64_t*> fields) {
    const bool marked = std::any_of(fields.begin(), fields.end(), [](const uint64_t* f) { return *f == kSaturated32; });
    if (!marked) return true;
    const std::optional<std::string_view> data = FindZip64Extra(extra);
    if (!data) return false;
    std::size_t pos = 0;
    for (uint64_t* f : fields) {
        if (*f != kSaturated32) continue;
        if (pos + 8 > data->size()) return false;
        *f = Get64(reinterpret_cast<const unsigned char*>(data->data()) + pos);
        if (*f > static_cast<uint64_t>(INT64_MAX)) return false;
        pos += 8;
    }
    return true;
}

bool ApplyZip64Extra(TCentralDirectoryFile& c) {
    return ApplyZip64Extra(c.ExtraField, {&c.UncompressedSize, &c.CompressedSize, &c.LocalHeaderOffset});
}

bool ApplyZip64Extra(TLocalFile& l) {
    return ApplyZip64Extra(l.ExtraField, {&l.UncompressedSize, &l.CompressedSize});
}

// The ZIP64 end record and its locator, for a directory of count entries at offset.
std::string Zip64EndRecords(uint64_t count, uint64_t size, uint64_t offset) {
    std::string out;
    Put32(out, kZip64EndSignature);
    Put64(out, 44);  // the record's size after this field
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, count);
    Put64(out, count);
    Put64(out, size);
    Put64(out, offset);
    Put32(out, kZip64LocatorSignature);
    Put32(out, 0);
    Put64(out, offset + size);  // where the end record starts
    Put32(out, 1);
    return out;
}

// ---- headers ----

// The 30 bytes of a local header; with zip64, the sizes are in the extra field.
std::string LocalBytes(const TLocalFile& l, bool zip64) {
    std::string out;
    out.reserve(static_cast<std::size_t>(TLocalFile::HeaderSize) + l.FileName.size() + l.ExtraField.size());
    Put32(out, l.Signature);
    Put16(out, l.VersionNeeded);
    Put16(out, l.Flags);
    Put16(out, l.Method);
    Put16(out, l.Time);
    Put16(out, l.Date);
    Put32(out, l.CRC32);
    Put32(out, zip64 ? kSaturated32 : static_cast<uint32_t>(l.CompressedSize));
    Put32(out, zip64 ? kSaturated32 : static_cast<uint32_t>(l.UncompressedSize));
    Put16(out, l.NameLength);
    Put16(out, l.ExtraLength);
    return out;
}

// A central header as written: values past the threshold go into a ZIP64 field in front of
// the other extra fields.
std::string CentralBytes(const TCentralDirectoryFile& c) {
    std::vector<uint64_t> big;
    for (const uint64_t v : {c.UncompressedSize, c.CompressedSize, c.LocalHeaderOffset})
        if (PastZip64Threshold(v)) big.push_back(v);
    const bool zip64 = !big.empty();
    std::string extra = zip64 ? Zip64Extra(big) : std::string();
    extra += c.ExtraField;
    std::string out;
    Put32(out, c.Signature);
    Put16(out, zip64 ? std::max<uint16_t>(c.VersionMadeBy, 45) : c.VersionMadeBy);
    Put16(out, zip64 ? std::max<uint16_t>(c.VersionNeeded, 45) : c.VersionNeeded);
    Put16(out, c.Flags);
    Put16(out, c.Method);
    Put16(out, c.Time);
    Put16(out, c.Date);
    Put32(out, c.CRC32);
    Put32(out, Field32(c.CompressedSize));
    Put32(out, Field32(c.UncompressedSize));
    Put16(out, c.NameLength);
    Put16(out, static_cast<uint16_t>(extra.size()));
    Put16(out, c.CommentLength);
    Put16(out, c.DiskNumberStart);
    Put16(out, c.InternalAttributes);
    Put32(out, c.ExternalAttributes);
    Put32(out, Field32(c.LocalHeaderOffset));
    out += c.FileName;
    out += extra;
    out += c.FileComment;
    return out;
}

void ParseCentral(const unsigned char* p, TCentralDirectoryFile& c) {
    c.Signature = Get32(p);
    c.VersionMadeBy = Get16(p + 4);
    c.VersionNeeded = Get16(p + 6);
    c.Flags = Get16(p + 8);
    c.Method = Get16(p + 10);
    c.Time = Get16(p + 12);
    c.Date = Get16(p + 14);
    c.CRC32 = Get32(p + 16);
    c.CompressedSize = Get32(p + 20);
    c.UncompressedSize = Get32(p + 24);
    c.NameLength = Get16(p + 28);
    c.ExtraLength = Get16(p + 30);
    c.CommentLength = Get16(p + 32);
    c.DiskNumberStart = Get16(p + 34);
    c.InternalAttributes = Get16(p + 36);
    c.ExternalAttributes = Get32(p + 38);
    c.LocalHeaderOffset = Get32(p + 42);
}

void ParseLocal(const unsigned char* p, TLocalFile& l) {
    l.Signature = Get32(p);
    l.VersionNeeded = Get16(p + 4);
    l.Flags = Get16(p + 6);
    l.Method = Get16(p + 8);
    l.Time = Get16(p + 10);
    l.Date = Get16(p + 12);
    l.CRC32 = Get32(p + 14);
    l.CompressedSize = Get32(p + 18);
    l.UncompressedSize = Get32(p + 22);
    l.NameLength = Get16(p + 26);
    l.ExtraLength = Get16(p + 28);
}

// Member names as UTF-8: as stored when flagged or valid, else in the legacy code page.
std::string DecodeName(const std::string& bytes, uint16_t flags) {
    if ((flags & kUtf8NameFlag) || UUtf8::IsValid(bytes)) return bytes;
    return UCharsetUtil::Decode(bytes, UCharsetUtil::TTextEncoding::Ansi);
}

void DosDateTime(TDateTime when, uint16_t& time, uint16_t& date) {
    TDateParts p = DecodeDateTime(when);
    if (p.Year < 1980) p = TDateParts{1980, 1, 1, 0, 0, 0, 0};
    if (p.Year > 2107) p = TDateParts{2107, 12, 31, 23, 59, 58, 0};
    time = static_cast<uint16_t>((p.Hour << 11) | (p.Minute << 5) | (p.Second / 2));
    date = static_cast<uint16_t>(((p.Year - 1980) << 9) | (p.Month << 5) | p.Day);
}

std::string NameKey(std::string_view name) {
    return UUtf8::AsciiLower(name);
}

}  // namespace

// ---- one member's reading ----

TXLSZipMemberReader::TXLSZipMemberReader(TStream& archive, const std::string& name, const TLocalFile& local)
    : archive_(archive), name_(name), method_(local.Method), dataOffset_(local.DataOffset),
      compressedSize_(local.CompressedSize), size_(local.UncompressedSize), crc_(local.CRC32) {
    if (method_ == 8) {
        archive_.SetPosition(dataOffset_);
        inflater_ = std::make_unique<TDecompressionStream>(archive_, compressedSize_);
    }
}

struct TXLSZipMemberReader::TAhead {
    // Small enough that a few workbooks read at once (sheets measured on threads of their own)
    // hold little each; four keep the thread far enough ahead.
    static constexpr int64_t ChunkSize = 128 << 10;
    static constexpr std::size_t Slots = 4;
    // A thread that filled every slot waits until the reader has taken all but this many: one
    // wake for a few chunks rather than one a chunk, the reader being the slower of the two.
    static constexpr std::size_t Refill = 1;
    struct TChunk {
        std::unique_ptr<char[]> Bytes;
        int64_t Size = 0;
    };

    std::mutex Lock;
    std::condition_variable Filled;  // a chunk came, or the member ended
    std::condition_variable Freed;   // a slot came free, or the reader is going
    std::deque<TChunk> Full;
    std::vector<std::unique_ptr<char[]>> Spare;
    int64_t FrontUsed = 0;  // of Full.front()
    int64_t Ready = 0;      // bytes in Full not yet taken
    bool Done = false;
    bool Cancel = false;
    std::optional<TFault> Fault;
    int64_t Position = 0;  // what the caller has read
    std::thread Worker;
};

TXLSZipMemberReader::~TXLSZipMemberReader() {
    StopAhead();
}

void TXLSZipMemberReader::Damaged() const {
    throw Exception("ZIP member \"" + name_ + "\" is damaged (CRC error)");
}

int64_t TXLSZipMemberReader::ReadData(void* buffer, int64_t count) {
    if (inflater_) return inflater_->ReadBounded(buffer, count);
    // Stored: from the member's own place, never past its data.
    const int64_t n = std::min(count, compressedSize_ - position_);
    if (n <= 0) return 0;
    archive_.SetPosition(dataOffset_ + position_);
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < n) {
        const int64_t got = archive_.Read(p + done, n - done);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

void TXLSZipMemberReader::CheckEnd() {
    checked_ = true;
    if (inflater_) {
        unsigned char extra;
        if (!inflater_->AtEnd() && inflater_->ReadBounded(&extra, 1) > 0)
            throw Exception("ZIP member \"" + name_ + "\" is larger than declared");
    } else if (compressedSize_ > size_) {
        throw Exception("ZIP member \"" + name_ + "\" is larger than declared");
    }
    if (sequential_ && running_ != crc_) Damaged();
}

int64_t TXLSZipMemberReader::Step(void* buffer, int64_t count, std::optional<TFault>& fault) {
    const int64_t want = std::min(count, size_ - position_);
    int64_t got = 0;
    try {
        got = ReadData(buffer, want);
    } catch (...) {
        got = inflater_ ? inflater_->LastOutput() : 0;
        fault = TFault{position_ + got, false, std::current_exception()};
    }
    if (got > 0) {
        if (sequential_)
            running_ = XLSCrc32(running_, buffer, static_cast<std::size_t>(got));
        position_ += got;
    }
    if (fault) return got;
    // The data ended before the declared size.
    if (got < want) {
        try {
            Damaged();
        } catch (...) {
            fault = TFault{position_, false, std::current_exception()};
        }
    } else if (position_ == size_ && !checked_) {
        try {
            CheckEnd();
        } catch (...) {
            fault = TFault{size_, true, std::current_exception()};
        }
    }
    return got;
}

int64_t TXLSZipMemberReader::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (ahead_) return ReadAhead(buffer, count);
    if (position_ >= size_) {
        if (!checked_) CheckEnd();
        return 0;
    }
    std::optional<TFault> fault;
    const int64_t got = Step(buffer, count, fault);
    if (fault) std::rethrow_exception(fault->Error);
    return got;
}

void TXLSZipMemberReader::StartReadAhead(int64_t minSize) {
    if (ahead_ || !inflater_ || position_ != 0 || size_ <= 0 || size_ < minSize) return;
    ahead_ = std::make_unique<TAhead>();
    TAhead& a = *ahead_;
    a.Worker = std::thread([this, &a] {
        for (;;) {
            std::unique_ptr<char[]> bytes;
            {
                std::unique_lock lock(a.Lock);
                if (a.Full.size() >= TAhead::Slots)
                    a.Freed.wait(lock, [&] { return a.Cancel || a.Full.size() <= TAhead::Refill; });
                if (a.Cancel) return;
                if (!a.Spare.empty()) {
                    bytes = std::move(a.Spare.back());
                    a.Spare.pop_back();
                }
            }
            std::optional<TFault> fault;
            int64_t got = 0;
            try {
                if (!bytes) bytes = std::make_unique_for_overwrite<char[]>(TAhead::ChunkSize);
                got = Step(bytes.get(), TAhead::ChunkSize, fault);
            } catch (...) {
                fault = TFault{position_, false, std::current_exception()};
            }
            const bool end = fault || position_ >= size_;
            {
                std::lock_guard lock(a.Lock);
                if (got > 0) {
                    a.Full.push_back({std::move(bytes), got});
                    a.Ready += got;
                }
                a.Fault = std::move(fault);
                a.Done = end;
            }
            a.Filled.notify_one();
            if (end) return;
        }
    });
}

void TXLSZipMemberReader::StopAhead() {
    if (!ahead_) return;
    {
        std::lock_guard lock(ahead_->Lock);
        ahead_->Cancel = true;
    }
    ahead_->Freed.notify_all();
    if (ahead_->Worker.joinable()) ahead_->Worker.join();
    ahead_.reset();
}

int64_t TXLSZipMemberReader::ReadAhead(void* buffer, int64_t count) {
    TAhead& a = *ahead_;
    const int64_t want = std::min(count, size_ - a.Position);
    if (want <= 0) return 0;
    const int64_t reach = a.Position + want;
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    std::unique_lock lock(a.Lock);
    for (;;) {
        // The read that would have met the error raises it, as a direct read does.
        if (a.Fault && (a.Fault->AtEnd ? reach >= a.Fault->At : reach > a.Fault->At)) {
            if (a.Fault->AtEnd) a.Position = size_;
            std::rethrow_exception(a.Fault->Error);
        }
        if (done == want || (a.Done && a.Ready == 0)) break;
        // A read larger than what the thread keeps ready takes it piece by piece.
        a.Filled.wait(lock, [&] { return a.Ready > 0 || a.Done; });
        bool freed = false;
        while (done < want && !a.Full.empty()) {
            TAhead::TChunk& front = a.Full.front();
            const int64_t n = std::min(want - done, front.Size - a.FrontUsed);
            std::memcpy(out + done, front.Bytes.get() + a.FrontUsed, static_cast<std::size_t>(n));
            done += n;
            a.Ready -= n;
            a.Position += n;
            a.FrontUsed += n;
            if (a.FrontUsed == front.Size) {
                a.Spare.push_back(std::move(front.Bytes));
                a.Full.pop_front();
                a.FrontUsed = 0;
                freed = true;
            }
        }
        if (freed && a.Full.size() <= TAhead::Refill) a.Freed.notify_one();
    }
    return done;
}

int64_t TXLSZipMemberReader::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t at = ahead_ ? ahead_->Position : position_;
    int64_t target = origin == soBeginning ? offset : origin == soCurrent ? at + offset : size_ + offset;
    target = std::clamp<int64_t>(target, 0, size_);
    if (target == 0) {
        StopAhead();
        if (inflater_) inflater_->Seek(0, soBeginning);
        position_ = 0;
        running_ = 0;
        sequential_ = true;
        checked_ = false;
    } else if (target > at) {
        // Forward by reading, so that the bytes are still checked.
        unsigned char scrap[8192];
        for (int64_t left = target - at; left > 0;) left -= Read(scrap, std::min<int64_t>(left, sizeof scrap));
    } else if (target < at) {
        if (inflater_) throw EDecompressionError("Invalid stream operation");
        position_ = target;
        sequential_ = false;
    }
    return ahead_ ? ahead_->Position : position_;
}

// ---- members ----

TXLSZipFile::~TXLSZipFile() = default;

void TXLSZipFile::Open() {
    reader_.reset();
    if (Local.Method != 0 && Local.Method != 8) return;
    reader_ = std::make_unique<TXLSZipMemberReader>(*archive_.stream_, name_, Local);
}

int64_t TXLSZipFile::Read(void* buffer, int64_t count) {
    if (!reader_) throw Exception("ZIP file is not open");
    return reader_->Read(buffer, count);
}

int64_t TXLSZipFile::Seek(int64_t offset, TSeekOrigin origin) {
    if (!reader_) throw Exception("ZIP file is not open");
    return reader_->Seek(offset, origin);
}

int64_t TXLSZipFile::Write(const void*, int64_t) {
    throw Exception("Not implemented, write");
}

int64_t TXLSZipFile::CentralRecordSize() const {
    return TCentralDirectoryFile::HeaderSize + Central.NameLength + Central.ExtraLength + Central.CommentLength;
}

void TXLSZipFile::ExtractToStream(TStream& stream) {
    Open();
    char buf[4095];
    int64_t left = Local.UncompressedSize;
    while (left > 0) {
        const int64_t n = Read(buf, std::min<int64_t>(left, sizeof buf));
        if (n <= 0) break;
        stream.WriteBuffer(buf, n);
        left -= n;
    }
    Close();
}

// ---- the archive ----

TXLSZipArchive::TXLSZipArchive() : Clock([] { return Now(); }) {}

TXLSZipArchive::~TXLSZipArchive() {
    try {
        Close();
    } catch (...) {
        // Destroying an archive that is being written abandons it.
    }
}

void TXLSZipArchive::Abandon() {
    if (activeStream_) activeStream_->Abandon();
    Forget();
}

void TXLSZipArchive::Close() {
    if (mode_ == zmWrite) {
        // A member left open is finished first, so the directory describes whole members.
        if (activeStream_) CloseFileStream(activeStream_.get());
        const int64_t start = dataEnd_;
        std::string directory;
        for (const auto& f : files_) directory += CentralBytes(f->Central);
        end_.EntriesThisDisk = end_.EntriesTotal = files_.size();
        end_.CentralDirOffset = static_cast<uint64_t>(start);
        end_.CentralDirSize = directory.size();
        const bool manyEntries = files_.size() > 0xFFFF;
        std::string record;
        if (manyEntries || PastZip64Threshold(end_.CentralDirOffset) || PastZip64Threshold(end_.CentralDirSize))
            record = Zip64EndRecords(end_.EntriesTotal, end_.CentralDirSize, end_.CentralDirOffset);
        const auto entries = static_cast<uint16_t>(manyEntries ? 0xFFFF : files_.size());
        Put32(record, end_.Signature);
        Put16(record, end_.DiskNumber);
        Put16(record, end_.CentralDirDisk);
        Put16(record, entries);
        Put16(record, entries);
        Put32(record, Field32(end_.CentralDirSize));
        Put32(record, Field32(end_.CentralDirOffset));
        Put16(record, end_.CommentLength);
        stream_->SetPosition(start);
        stream_->WriteBuffer(directory.data(), static_cast<int64_t>(directory.size()));
        stream_->WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
    }
    Forget();
}

void TXLSZipArchive::Forget() {
    mode_ = zmClosed;
    stream_ = nullptr;
    files_.clear();
    index_.clear();
    end_ = TEndOfCentralDir();
    endPos_ = -1;
    dataEnd_ = 0;
    active_ = nullptr;
    activeStream_.reset();
}

void TXLSZipArchive::IndexName(int32_t index) {
    index_.emplace(NameKey(files_[static_cast<std::size_t>(index)]->name_), index);
}

int32_t TXLSZipArchive::IndexOf(std::string_view name) const {
    const auto it = index_.find(NameKey(name));
    return it == index_.end() ? -1 : it->second;
}

TXLSZipFile* TXLSZipArchive::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return files_[static_cast<std::size_t>(index)].get();
}

bool TXLSZipArchive::FindEnd() {
    const int64_t size = stream_->GetSize();
    if (size < TEndOfCentralDir::RecordSize) return false;
    struct TWindow {
        int64_t start, length;
    };
    const TWindow windows[] = {{size - 22, std::min<int64_t>(256, size)}, {size - 278, 1024}, {size - 1046, 65536}};
    for (const TWindow& w : windows) {
        if (w.start < 0 || size < w.length) continue;
        const int64_t low = std::max<int64_t>(0, w.start - w.length + 1);
        const int64_t high = std::min(w.start + 3, size - 1);
        std::string bytes(static_cast<std::size_t>(high - low + 1), '\0');
        stream_->SetPosition(low);
        if (!ReadExactly(*stream_, bytes.data(), static_cast<int64_t>(bytes.size()))) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        for (int64_t pos = w.start; pos >= low;) {
            const auto at = static_cast<std::size_t>(pos - low);
            if (b[at] != 0x50) {
                --pos;
                continue;
            }
            if (pos + 3 <= high && Get32(b + at) == TEndOfCentralDir::SignatureValue) {
                unsigned char record[TEndOfCentralDir::RecordSize];
                stream_->SetPosition(pos);
                if (!ReadExactly(*stream_, record, sizeof record)) return false;
                end_.Signature = Get32(record);
                end_.DiskNumber = Get16(record + 4);
                end_.CentralDirDisk = Get16(record + 6);
                end_.EntriesThisDisk = Get16(record + 8);
                end_.EntriesTotal = Get16(record + 10);
                end_.CentralDirSize = Get32(record + 12);
                end_.CentralDirOffset = Get32(record + 16);
                end_.CommentLength = Get16(record + 20);
                endPos_ = pos;
                return true;
            }
            pos -= 4;
        }
    }
    return false;
}

bool TXLSZipArchive::ReadLocalHeader(int64_t offset, TLocalFile& local) {
    unsigned char header[TLocalFile::HeaderSize];
    stream_->SetPosition(offset);
    if (!ReadExactly(*stream_, header, 4) || Get32(header) != TLocalFile::SignatureValue) return false;
    if (!ReadExactly(*stream_, header + 4, TLocalFile::HeaderSize - 4)) return false;
    ParseLocal(header, local);
    if (!ReadText(*stream_, local.FileName, local.NameLength) || !ReadText(*stream_, local.ExtraField, local.ExtraLength))
        return false;
    local.DataOffset = offset + TLocalFile::HeaderSize + local.NameLength + local.ExtraLength;
    return true;
}

void TXLSZipArchive::ReadZip64End() {
    // A ZIP64 archive keeps a locator in front of the end record, which points to the ZIP64 end
    // record. Without a good one, the end record's own values count, unless they are marked as
    // kept in ZIP64 records.
    const auto marked = [this] {
        return end_.EntriesThisDisk == 0xFFFF || end_.EntriesTotal == 0xFFFF || end_.CentralDirSize == kSaturated32 ||
               end_.CentralDirOffset == kSaturated32;
    };
    unsigned char locator[20];
    if (endPos_ < 20) {
        if (marked()) NotValid();
        return;
    }
    stream_->SetPosition(endPos_ - 20);
    if (!ReadExactly(*stream_, locator, sizeof locator) || Get32(locator) != kZip64LocatorSignature) {
        if (marked()) NotValid();
        return;
    }
    const uint64_t at = Get64(locator + 8);
    unsigned char record[56];
    if (endPos_ < static_cast<int64_t>(20 + sizeof record) ||
        at > static_cast<uint64_t>(endPos_ - 20 - static_cast<int64_t>(sizeof record))) {
        if (marked()) NotValid();
        return;
    }
    stream_->SetPosition(static_cast<int64_t>(at));
    if (!ReadExactly(*stream_, record, sizeof record) || Get32(record) != kZip64EndSignature) {
        if (marked()) NotValid();
        return;
    }
    end_.EntriesThisDisk = Get64(record + 24);
    end_.EntriesTotal = Get64(record + 32);
    end_.CentralDirSize = Get64(record + 40);
    end_.CentralDirOffset = Get64(record + 48);
}

void TXLSZipArchive::ReadCentralDirectory() {
    ReadZip64End();
    if (end_.CentralDirOffset > static_cast<uint64_t>(stream_->GetSize())) NotValid();
    stream_->SetPosition(static_cast<int64_t>(end_.CentralDirOffset));
    for (uint64_t i = 0; i < end_.EntriesThisDisk; ++i) {
        unsigned char header[TCentralDirectoryFile::HeaderSize];
        auto file = std::make_unique<TXLSZipFile>(*this);
        TCentralDirectoryFile& c = file->Central;
        if (!ReadExactly(*stream_, header, sizeof header)) break;
        ParseCentral(header, c);
        if (!ReadText(*stream_, c.FileName, c.NameLength) || !ReadText(*stream_, c.ExtraField, c.ExtraLength) ||
            !ReadText(*stream_, c.FileComment, c.CommentLength))
            break;
        if (!ApplyZip64Extra(c)) NotValid();
        files_.push_back(std::move(file));
    }
    if (files_.size() != end_.EntriesThisDisk) NotValid();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        TXLSZipFile& f = *files_[i];
        if (f.Central.LocalHeaderOffset > static_cast<uint64_t>(INT64_MAX) ||
            !ReadLocalHeader(static_cast<int64_t>(f.Central.LocalHeaderOffset), f.Local))
            throw Exception("Unknown zip file");
        // Sizes in a data descriptor: the central header has them.
        if (f.Local.Flags & kDescriptorFlag) {
            f.Local.CRC32 = f.Central.CRC32;
            f.Local.CompressedSize = f.Central.CompressedSize;
            f.Local.UncompressedSize = f.Central.UncompressedSize;
        } else if (!ApplyZip64Extra(f.Local)) {
            NotValid();
        }
        f.name_ = DecodeName(f.Local.FileName, f.Local.Flags);
        IndexName(static_cast<int32_t>(i));
    }
}

void TXLSZipArchive::ScanLocalHeaders() {
    const int64_t size = stream_->GetSize();
    int64_t pos = 0;
    for (;;) {
        auto file = std::make_unique<TXLSZipFile>(*this);
        TLocalFile& l = file->Local;
        if (!ReadLocalHeader(pos, l)) break;
        // Sizes only behind the data: the next header cannot be found.
        if (l.Flags & kDescriptorFlag) break;
        if (!ApplyZip64Extra(l)) NotValid();
        TCentralDirectoryFile& c = file->Central;
        c.VersionMadeBy = 20;
        c.VersionNeeded = l.VersionNeeded;
        c.Flags = l.Flags;
        c.Method = l.Method;
        c.Time = l.Time;
        c.Date = l.Date;
        c.CRC32 = l.CRC32;
        c.CompressedSize = l.CompressedSize;
        c.UncompressedSize = l.UncompressedSize;
        c.NameLength = l.NameLength;
        c.ExtraLength = l.ExtraLength;
        c.CommentLength = 0;
        c.ExternalAttributes = !l.FileName.empty() && l.FileName.back() == '/' ? 0x10 : 0x20;
        c.LocalHeaderOffset = static_cast<uint64_t>(pos);
        c.FileName = l.FileName;
        c.ExtraField = l.ExtraField;
        file->name_ = DecodeName(l.FileName, l.Flags);
        files_.push_back(std::move(file));
        IndexName(Count() - 1);
        if (l.CompressedSize >= static_cast<uint64_t>(size)) break;
        pos = l.DataOffset + static_cast<int64_t>(l.CompressedSize);
        if (pos >= size) break;
    }
    end_ = TEndOfCentralDir();
    end_.EntriesThisDisk = end_.EntriesTotal = files_.size();
    int64_t directory = 0;
    for (const auto& f : files_) directory += f->CentralRecordSize();
    end_.CentralDirSize = static_cast<uint64_t>(directory);
    end_.CentralDirOffset = static_cast<uint64_t>(pos);
}

void TXLSZipArchive::OpenRead(TStream& stream) {
    Close();
    mode_ = zmRead;
    stream_ = &stream;
    try {
        if (FindEnd())
            ReadCentralDirectory();
        else
            ScanLocalHeaders();
    } catch (...) {
        Close();
        throw;
    }
}

void TXLSZipArchive::OpenWrite(TStream& stream) {
    Close();
    mode_ = zmWrite;
    stream_ = &stream;
    stream_->SetPosition(0);
}

std::string TXLSZipArchive::PrepareName(std::string_view name) {
    std::string n(name);
    std::replace(n.begin(), n.end(), '\\', '/');
    if (const std::size_t drive = n.find(":/"); drive != std::string::npos) n.erase(0, drive + 2);
    if (const std::size_t share = n.find("//"); share != std::string::npos) {
        n.erase(0, share + 2);
        for (int component = 0; component < 2; ++component) {
            const std::size_t slash = n.find('/');
            n.erase(0, slash == std::string::npos ? n.size() : slash + 1);
        }
    }
    return n;
}

TXLSZipFile* TXLSZipArchive::NewMember(std::string_view name, uint16_t method, bool mayPass4GiB) {
    if (mode_ != zmWrite) throw Exception("ZIP file is not open for writing");
    const std::string prepared = PrepareName(name);
    if (IndexOf(prepared) >= 0) throw Exception("Duplicate file \"" + prepared + "\" in Zip");
    if (prepared.size() > 0xFFFF) Zip64();
    auto file = std::make_unique<TXLSZipFile>(*this);
    file->name_ = prepared;
    uint16_t time = 0, date = 0;
    DosDateTime(Clock(), time, date);
    const bool ascii = std::all_of(prepared.begin(), prepared.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Names beyond ASCII are written as UTF-8 and marked so.
    const uint16_t flags = ascii ? 0 : kUtf8NameFlag;
    TLocalFile& l = file->Local;
    l.Flags = flags;
    l.Method = method;
    l.Time = time;
    l.Date = date;
    l.NameLength = static_cast<uint16_t>(prepared.size());
    l.FileName = prepared;
    if (mayPass4GiB) {
        // Room for the sizes, which are known only when the data that follows is written.
        file->zip64Ready_ = true;
        l.ExtraField = Zip64Extra({0, 0});
        l.ExtraLength = static_cast<uint16_t>(l.ExtraField.size());
    }
    TCentralDirectoryFile& c = file->Central;
    c.Flags = flags;
    c.Method = method;
    // The central header takes the clock again, as its own record of the write.
    DosDateTime(Clock(), c.Time, c.Date);
    c.NameLength = l.NameLength;
    c.FileName = prepared;
    c.LocalHeaderOffset = static_cast<uint64_t>(dataEnd_);
    l.DataOffset = dataEnd_ + TLocalFile::HeaderSize + l.NameLength + l.ExtraLength;
    files_.push_back(std::move(file));
    IndexName(Count() - 1);
    TXLSZipFile* f = files_.back().get();
    WriteLocalHeader(*f);
    return f;
}

void TXLSZipArchive::WriteLocalHeader(TXLSZipFile& file) {
    TLocalFile& l = file.Local;
    bool zip64 = false;
    if (file.zip64Ready_) {
        zip64 = PastZip64Threshold(l.CompressedSize) || PastZip64Threshold(l.UncompressedSize);
        l.ExtraField = Zip64Extra({l.UncompressedSize, l.CompressedSize});
        l.VersionNeeded = file.Central.VersionNeeded = zip64 ? 45 : 20;
    } else if (l.CompressedSize > static_cast<uint64_t>(kMax32) || l.UncompressedSize > static_cast<uint64_t>(kMax32)) {
        // Sizes its header has no room for.
        Zip64();
    }
    const std::string header = LocalBytes(l, zip64) + l.FileName + l.ExtraField;
    stream_->SetPosition(static_cast<int64_t>(file.Central.LocalHeaderOffset));
    stream_->WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
}

void TXLSZipArchive::MemberWritten(TXLSZipFile& file, uint32_t crc, int64_t dataStart, int64_t uncompressed) {
    const int64_t end = stream_->GetPosition();
    const int64_t compressed = end - dataStart;
    file.Local.CRC32 = file.Central.CRC32 = crc;
    file.Local.CompressedSize = file.Central.CompressedSize = static_cast<uint64_t>(compressed);
    file.Local.UncompressedSize = file.Central.UncompressedSize = static_cast<uint64_t>(uncompressed);
    WriteLocalHeader(file);
    stream_->SetPosition(end);
    dataEnd_ = end;
}

TXLSZipFile* TXLSZipArchive::AddFile(std::string_view name, TStream& stream) {
    if (active_) throw Exception("There is an active zip");
    const int64_t size = stream.GetSize();
    TXLSZipFile* file = NewMember(name, size >= 1 ? 8 : 0);
    const int64_t dataStart = stream_->GetPosition();
    uint32_t crc = 0;
    if (size > 0) {
        TCompressionStream deflater(1, *stream_, true);
        deflater.CompressStream(stream);
        deflater.Finish();
        crc = deflater.CRC32();
    }
    MemberWritten(*file, crc, dataStart, size);
    return file;
}

TCompressionStream* TXLSZipArchive::CreateFileStream(std::string_view name, bool mayPass4GiB) {
    if (active_) throw Exception("There is an active zip");
    active_ = NewMember(name, 8, mayPass4GiB);
    activeDataStart_ = stream_->GetPosition();
    activeStream_ = std::make_unique<TCompressionStream>(1, *stream_, true);
    // Nothing else is written to the archive while the member is open.
    activeStream_->DeflateInBackground();
    return activeStream_.get();
}

void TXLSZipArchive::CloseFileStream(TCompressionStream* stream) {
    if (!active_ || stream != activeStream_.get()) throw Exception("There is no active zip");
    TXLSZipFile* file = active_;
    std::unique_ptr<TCompressionStream> deflater = std::move(activeStream_);
    active_ = nullptr;
    deflater->FlushPending();
    deflater->Finish();
    MemberWritten(*file, deflater->CRC32(), activeDataStart_, deflater->UncompressedCount());
}

}  // namespace qm
