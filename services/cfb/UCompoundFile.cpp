/*
 * Reads and writes compound files: a tree of named storages and streams kept in one file divided
 * into sectors. A load wraps the bytes or the open file in a TCompoundImage, and TCfbReader
 * decodes the sector tables and the directory into a tree of TCfbElement. Loaded streams keep only
 * the file offsets of their pieces and share the image, so their data is read when asked for;
 * Bytes() turns such a stream into one with its own bytes. Save fixes the place of every part
 * first, then hands the file to a sink from front to back.
 */
#include "services/cfb/UCompoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "foundation/UCharsetUtil.h"
#include "foundation/USafeFileStream.h"

namespace qm {

namespace {

constexpr std::uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t MaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t DifSect = 0xFFFFFFFC;
constexpr std::uint32_t FatSect = 0xFFFFFFFD;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FreeSect = 0xFFFFFFFF;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;
// Streams below this size are stored in 64-byte pieces inside the mini stream, the others in whole
// sectors: 4095 bytes go to the mini stream, 4096 do not.
constexpr std::uint32_t MiniCutoff = 4096;
constexpr std::uint32_t MiniSize = 64;
constexpr std::size_t EntrySize = 128;
constexpr std::uint8_t TypeStorage = 1, TypeStream = 2, TypeRoot = 5;

// Put together byte by byte, low byte first, so neither the host's byte order nor the alignment of
// p matters.
std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The format's own ordering of sibling names: shorter first, then by upper-cased code units.
char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // These Latin-1 letters also have their capitals 32 below; 0xF7 is the division sign and stays
    // as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}
// Length decides before any letter does: "Z" comes before "aa". The same comparison sorts siblings
// on saving and finds elements by name, so "Data" and "DATA" are one name within a storage.
int CompareNames(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool SameName(std::string_view a, std::string_view b) {
    return CompareNames(UCharsetUtil::Utf8ToUtf16(a), UCharsetUtil::Utf8ToUtf16(b)) == 0;
}

void CheckName(std::string_view name) {
    const std::u16string wide = UCharsetUtil::Utf8ToUtf16(name);
    bool bad = wide.empty() || wide.size() > TCfbElement::MaxNameLength;
    for (char16_t c : wide) bad = bad || c == u'/' || c == u'\\' || c == u':' || c == u'!';
    if (bad) throw Exception("Invalid compound-file element name \"" + std::string(name) + "\"");
}

}  // namespace

// The bytes of an opened file, shared by the streams that read from it. A file is read
// where it lies, in blocks, when asked: neither copied whole nor mapped (each page of a
// mapping costs a fault on first touch, which dominates a sequential read).
class TCompoundImage {
public:
    TCompoundImage() = default;
    // A copy would close the descriptor a second time, and its data_ would point into the other
    // image's bytes.
    TCompoundImage(const TCompoundImage&) = delete;
    TCompoundImage& operator=(const TCompoundImage&) = delete;
    ~TCompoundImage() {
        if (fd_ >= 0) close(fd_);
    }
    void Take(std::vector<std::uint8_t> bytes) {
        own_ = std::move(bytes);
        data_ = own_.data();
        size_ = own_.size();
    }
    // Takes the descriptor.
    void Open(int fd, std::uint64_t size) {
        fd_ = fd;
        size_ = size;
    }
    // The bytes in memory; nullptr for a file.
    const std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    // Exactly count bytes from offset, which the caller keeps inside size().
    void Read(std::uint64_t offset, void* buffer, std::size_t count) const {
        if (data_ != nullptr) {
            std::memcpy(buffer, data_ + offset, count);
            return;
        }
        auto* out = static_cast<std::uint8_t*>(buffer);
        while (count > 0) {
            // pread leaves the file position alone, so streams sharing the descriptor do not
            // disturb each other. It may return fewer bytes than asked, hence the loop; 0 means
            // the end came before the size noted on opening.
            const ssize_t n = pread(fd_, out, count, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EInOutError(std::string("Cannot read the compound file. ") + std::strerror(errno));
            if (n == 0) throw ECompoundFileDamaged("the file became shorter while it was read");
            out += n;
            offset += static_cast<std::uint64_t>(n);
            count -= static_cast<std::size_t>(n);
        }
    }

private:
    std::vector<std::uint8_t> own_;
    int fd_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
};

// ---- elements ----

TCfbElement::TCfbElement(std::string name, bool storage) : name_(std::move(name)), storage_(storage) {}

TCfbElement::~TCfbElement() = default;

std::uint64_t TCfbElement::Size() const {
    // An image marks a stream still read from its source; without one the stream owns its bytes.
    // Empty loaded streams get no image.
    return image_ ? size_ : own_.size();
}

// Returns how many bytes were copied, fewer than count only at the end of the stream and 0 from
// there on. In a loaded stream the offset splits into a unit and a position in it: with 64-byte
// units, offset 150 is byte 22 of unit 2.
std::size_t TCfbElement::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (!image_) {
        if (offset >= own_.size()) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, own_.size() - offset));
        std::memcpy(out, own_.data() + offset, n);
        return n;
    }
    if (offset >= size_) return 0;
    std::size_t left = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    const std::size_t total = left;
    while (left > 0) {
        // Units that follow each other in the file are read in one go.
        std::size_t unit = static_cast<std::size_t>(offset >> unitShift_);
        const std::uint32_t within = static_cast<std::uint32_t>(offset & (unitSize_ - 1));
        const std::uint64_t from = units_[unit] + within;
        // end moves on while the next unit starts where this one stops. Units of 512 bytes at
        // 1024, 1536 and 4096 are read as 1024 bytes, then the third alone.
        std::uint64_t end = units_[unit] + unitSize_;
        while (end - from < left && unit + 1 < units_.size() && units_[unit + 1] == end) end = units_[++unit] + unitSize_;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, end - from));
        image_->Read(from, out, n);
        out += n;
        offset += n;
        left -= n;
    }
    return total;
}

// Gives direct access to the bytes that lie together from offset on, without a copy; the caller
// asks again for the rest. nullptr with available 0 means the end of the stream or an image read
// from a file, where ReadAt must be used.
const std::uint8_t* TCfbElement::Span(std::uint64_t offset, std::size_t& available) const {
    available = 0;
    if (offset >= Size()) return nullptr;
    if (!image_) {
        available = static_cast<std::size_t>(own_.size() - offset);
        return own_.data() + offset;
    }
    if (image_->data() == nullptr) return nullptr;
    std::size_t unit = static_cast<std::size_t>(offset >> unitShift_);
    const std::uint32_t within = static_cast<std::uint32_t>(offset & (unitSize_ - 1));
    const std::uint64_t start = units_[unit] + within;
    std::uint64_t end = units_[unit] + unitSize_;
    while (unit + 1 < units_.size() && units_[unit + 1] == end) end = units_[++unit] + unitSize_;
    const std::uint64_t streamLeft = size_ - offset;
    available = static_cast<std::size_t>(std::min<std::uint64_t>(end - start, streamLeft));
    return image_->data() + start;
}

std::vector<std::uint8_t> TCfbElement::ReadAll() const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Size()));
    ReadAt(0, bytes.data(), bytes.size());
    return bytes;
}

std::vector<std::uint8_t>& TCfbElement::Bytes() {
    if (image_) {
        // The bytes are fetched before the image is let go, since ReadAll reads through it. From
        // here on the stream no longer depends on its source.
        own_ = ReadAll();
        image_.reset();
        units_.clear();
        units_.shrink_to_fit();
    }
    return own_;
}

TCfbElement* TCfbElement::Find(std::string_view name) const {
    for (const auto& child : children_) {
        if (SameName(child->name_, name)) return child.get();
    }
    return nullptr;
}

// Takes ownership. A child of the same name is destroyed first, so creating an existing element
// replaces it and pointers to the old one end.
TCfbElement* TCfbElement::Add(std::unique_ptr<TCfbElement> child) {
    Destroy(child->name_);
    children_.push_back(std::move(child));
    return children_.back().get();
}

TCfbElement* TCfbElement::CreateStream(std::string_view name) {
    CheckName(name);
    return Add(std::make_unique<TCfbElement>(std::string(name), false));
}

TCfbElement* TCfbElement::CreateStorage(std::string_view name) {
    CheckName(name);
    return Add(std::make_unique<TCfbElement>(std::string(name), true));
}

bool TCfbElement::Destroy(std::string_view name) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (SameName((*it)->name_, name)) {
            children_.erase(it);
            return true;
        }
    }
    return false;
}

// Copies the children, not this element's own Clsid or StateBits. The exceptions hold for direct
// children only, as the recursion does not pass them on; an element already in dest under the same
// name is replaced.
void TCfbElement::CopyTo(TCfbElement& dest, const std::vector<std::string>& except) const {
    for (const auto& child : children_) {
        bool skip = false;
        for (const std::string& name : except) skip = skip || SameName(child->name_, name);
        if (skip) continue;
        TCfbElement* copy = dest.Add(std::make_unique<TCfbElement>(child->name_, child->storage_));
        copy->Clsid = child->Clsid;
        copy->StateBits = child->StateBits;
        if (child->storage_) {
            child->CopyTo(*copy);
        } else {
            copy->own_ = child->ReadAll();
        }
    }
}

// ---- reading ----

namespace {

// One decoded directory slot. Left and Right link siblings, Child leads to the top node of a
// storage's own tree; all are indexes into entries_.
struct TDirEntry {
    std::string Name;
    std::uint8_t Type = 0;
    std::uint32_t Left = NoStream, Right = NoStream, Child = NoStream;
    std::array<std::uint8_t, 16> Clsid{};
    std::uint32_t StateBits = 0;
    std::uint32_t Start = 0;
    std::uint64_t Size = 0;
};

}  // namespace

class TCfbReader {
public:
    explicit TCfbReader(std::shared_ptr<const TCompoundImage> image) : image_(std::move(image)), bytes_(*image_) {}

    std::unique_ptr<TCfbElement> Read();

private:
    [[noreturn]] static void Damaged(const std::string& what) { throw ECompoundFileDamaged(what); }
    std::uint64_t SectorOffset(std::uint32_t sector) const {
        // The header fills the place of one sector, so sector 0 starts at 512, or at 4096 with the
        // larger sectors.
        return (static_cast<std::uint64_t>(sector) + 1) << shift_;
    }
    const std::uint8_t* SectorData(std::uint32_t sector) const;
    // count bytes of the file from offset (inside it), valid until the next call: in place in
    // a memory image, else through a window read in blocks.
    const std::uint8_t* At(std::uint64_t offset, std::size_t count) const;
    // Every sector of the chain from start, in order.
    std::vector<std::uint32_t> Chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                     std::uint64_t limit, const char* what) const;
    void ReadFat();
    void ReadDirectory();
    void Place(TCfbElement& stream, const TDirEntry& entry);
    void Build(std::uint32_t storageId, TCfbElement& storage);

    // Declared before bytes_, which is bound to what it points at during construction.
    std::shared_ptr<const TCompoundImage> image_;
    const TCompoundImage& bytes_;
    std::uint32_t shift_ = 9;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t sectorCount_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::vector<std::uint64_t> miniStream_;  // file offset of each sector of the mini stream
    std::uint64_t miniStreamSize_ = 0;
    std::vector<TDirEntry> entries_;
    std::vector<bool> placed_;
    std::array<std::uint8_t, 512> header_{};
    mutable std::vector<std::uint8_t> window_;
    mutable std::uint64_t windowStart_ = 0;
};

// The whole sector must lie in the file. The pointer may die with the next call, because At can
// refill its window, so callers finish with one sector before asking for another.
const std::uint8_t* TCfbReader::SectorData(std::uint32_t sector) const {
    if (sector >= sectorCount_) Damaged("sector " + std::to_string(sector) + " is out of range");
    const std::uint64_t offset = SectorOffset(sector);
    if (offset + sectorSize_ > bytes_.size()) Damaged("sector " + std::to_string(sector) + " lies beyond the file");
    return At(offset, sectorSize_);
}

const std::uint8_t* TCfbReader::At(std::uint64_t offset, std::size_t count) const {
    if (bytes_.data() != nullptr) return bytes_.data() + offset;
    if (offset < windowStart_ || offset + count > windowStart_ + window_.size()) {
        // Tables and directories lie in runs of sectors: read ahead.
        const std::size_t size = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max<std::size_t>(count, 65536), bytes_.size() - offset));
        window_.resize(size);
        bytes_.Read(offset, window_.data(), size);
        windowStart_ = offset;
    }
    return window_.data() + (offset - windowStart_);
}

// Follows table from start: with table[5] = 6 and table[6] = EndOfChain, start 5 gives 5, 6. A
// start of EndOfChain gives an empty chain. A free or special mark in the middle is no valid index
// and so counts as leaving the file, and the seen list makes a loop an error instead of an endless
// walk.
std::vector<std::uint32_t> TCfbReader::Chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                          std::uint64_t limit, const char* what) const {
    std::vector<std::uint32_t> chain;
    std::vector<bool> seen(table.size());
    for (std::uint32_t s = start; s != EndOfChain;) {
        if (s >= table.size() || s >= limit) Damaged(std::string(what) + " chain leaves the file");
        if (seen[s]) Damaged(std::string(what) + " chain loops");
        seen[s] = true;
        chain.push_back(s);
        s = table[s];
    }
    return chain;
}

// Collects the numbers of the FAT sectors, the first 109 from the header and the rest from the
// DIFAT chain, then joins those sectors into one table in which fat_[s] is the sector after s.
void TCfbReader::ReadFat() {
    const std::uint8_t* h = header_.data();
    const std::uint32_t fatCount = Get32(h + 0x2C);
    // Bounds the loops and the reserve below by the size of the file, whatever the header says.
    if (fatCount > sectorCount_) Damaged("more FAT sectors than the file holds");
    std::vector<std::uint32_t> fatSectors;
    for (std::uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(Get32(h + 0x4C + 4 * i));
    std::uint32_t difat = Get32(h + 0x44);
    // With 512-byte sectors a DIFAT sector holds 127 FAT sector numbers, and its last four bytes
    // name the next DIFAT sector.
    const std::uint32_t perDifat = sectorSize_ / 4 - 1;
    std::vector<bool> seen(sectorCount_);
    while (fatSectors.size() < fatCount) {
        if (difat >= sectorCount_) Damaged("DIFAT chain leaves the file");
        if (seen[difat]) Damaged("DIFAT chain loops");
        seen[difat] = true;
        const std::uint8_t* d = SectorData(difat);
        for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i) fatSectors.push_back(Get32(d + 4 * i));
        difat = Get32(d + 4 * perDifat);
    }
    fat_.reserve(static_cast<std::size_t>(fatCount) * (sectorSize_ / 4));
    for (std::uint32_t sector : fatSectors) {
        const std::uint8_t* d = SectorData(sector);
        for (std::uint32_t i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(Get32(d + 4 * i));
    }
}

// Turns every slot into an entry, unused ones too, because links between entries are slot numbers
// and must match the index in entries_.
void TCfbReader::ReadDirectory() {
    const std::uint8_t* h = header_.data();
    const std::vector<std::uint32_t> dir = Chain(Get32(h + 0x30), fat_, sectorCount_, "directory");
    if (dir.empty()) Damaged("the directory is empty");
    for (std::uint32_t sector : dir) {
        const std::uint8_t* d = SectorData(sector);
        for (std::uint32_t k = 0; k < sectorSize_ / EntrySize; ++k) {
            const std::uint8_t* e = d + k * EntrySize;
            TDirEntry entry;
            entry.Type = e[0x42];
            const std::uint16_t nameBytes = Get16(e + 0x40);
            if (entry.Type != 0) {
                if (nameBytes > 64 || nameBytes % 2 != 0) Damaged("a directory name is too long");
                std::u16string name;
                // The stored length counts the closing zero, which is left out: 10 bytes give 4
                // code units.
                for (std::uint32_t i = 0; i + 2 < nameBytes; i += 2) name += static_cast<char16_t>(Get16(e + i));
                entry.Name = UCharsetUtil::Utf16ToUtf8(name);
            }
            entry.Left = Get32(e + 0x44);
            entry.Right = Get32(e + 0x48);
            entry.Child = Get32(e + 0x4C);
            std::memcpy(entry.Clsid.data(), e + 0x50, 16);
            entry.StateBits = Get32(e + 0x60);
            entry.Start = Get32(e + 0x74);
            entry.Size = Get32(e + 0x78);
            // Version 3 files may leave garbage in the high half.
            if (shift_ == 12) entry.Size |= static_cast<std::uint64_t>(Get32(e + 0x7C)) << 32;
            entries_.push_back(std::move(entry));
        }
    }
    if (entries_[0].Type != TypeRoot) Damaged("the root entry is missing");
    placed_.assign(entries_.size(), false);
}

// Works out where each piece of the stream lies in the file and checks that its bytes exist, so
// that ReadAt and Span can use units_ without checks of their own. A failure throws before the
// stream is added to the tree.
void TCfbReader::Place(TCfbElement& stream, const TDirEntry& entry) {
    if (entry.Size == 0) return;
    stream.image_ = image_;
    stream.size_ = entry.Size;
    if (entry.Size < MiniCutoff) {
        stream.unitSize_ = MiniSize;
        stream.unitShift_ = 6;
        const std::uint64_t miniCount = (miniStreamSize_ + MiniSize - 1) / MiniSize;
        const std::vector<std::uint32_t> chain = Chain(entry.Start, miniFat_, miniCount, "mini stream");
        if (static_cast<std::uint64_t>(chain.size()) * MiniSize < entry.Size) Damaged("a stream is longer than its chain");
        stream.units_.reserve(chain.size());
        for (std::uint32_t mini : chain) {
            const std::uint64_t at = static_cast<std::uint64_t>(mini) * MiniSize;
            // Mini sector 10 starts at byte 640 of the mini stream; with 512-byte sectors that is
            // 128 bytes into its second sector.
            stream.units_.push_back(miniStream_[static_cast<std::size_t>(at >> shift_)] + (at & (sectorSize_ - 1)));
        }
    } else {
        stream.unitSize_ = sectorSize_;
        stream.unitShift_ = shift_;
        const std::vector<std::uint32_t> chain = Chain(entry.Start, fat_, sectorCount_, "stream");
        if (static_cast<std::uint64_t>(chain.size()) * sectorSize_ < entry.Size) Damaged("a stream is longer than its chain");
        stream.units_.reserve(chain.size());
        for (std::uint32_t sector : chain) stream.units_.push_back(SectorOffset(sector));
    }
    // Only the units the size needs; the last may end where the file does.
    const std::size_t needed = static_cast<std::size_t>((entry.Size + stream.unitSize_ - 1) / stream.unitSize_);
    stream.units_.resize(needed);
    // 1000 bytes in 512-byte units need 2 units, the last with 488 bytes.
    const std::uint64_t lastLength = entry.Size - static_cast<std::uint64_t>(needed - 1) * stream.unitSize_;
    for (std::size_t i = 0; i < needed; ++i) {
        const std::uint64_t length = i + 1 == needed ? lastLength : stream.unitSize_;
        if (stream.units_[i] + length > bytes_.size()) Damaged("a stream reaches beyond the end of the file");
    }
}

// Fills each storage from the binary tree of its children. A node's left branch is walked first,
// then the node, then its right branch, so children_ keeps the order of the tree. placed_ covers
// the whole directory: an entry reached twice, by a loop or from two storages, is refused.
void TCfbReader::Build(std::uint32_t rootId, TCfbElement& rootStorage) {
    // Storages to fill, each with the id of its entry; siblings walked in order without recursion.
    std::vector<std::pair<std::uint32_t, TCfbElement*>> storages{{rootId, &rootStorage}};
    placed_[rootId] = true;
    while (!storages.empty()) {
        auto [id, storage] = storages.back();
        storages.pop_back();
        std::vector<std::uint32_t> stack;
        std::uint32_t node = entries_[id].Child;
        while (node != NoStream || !stack.empty()) {
            while (node != NoStream) {
                if (node >= entries_.size()) Damaged("a directory entry is out of range");
                if (placed_[node]) Damaged("the directory loops");
                placed_[node] = true;
                stack.push_back(node);
                node = entries_[node].Left;
            }
            const std::uint32_t current = stack.back();
            stack.pop_back();
            const TDirEntry& entry = entries_[current];
            if (entry.Type != TypeStorage && entry.Type != TypeStream) Damaged("a directory entry has no kind");
            auto element = std::make_unique<TCfbElement>(entry.Name, entry.Type == TypeStorage);
            element->Clsid = entry.Clsid;
            element->StateBits = entry.StateBits;
            if (entry.Type == TypeStream) Place(*element, entry);
            storage->children_.push_back(std::move(element));
            // Growing children_ moves the owning pointers, not the elements, so the pointer kept
            // here stays valid.
            if (entry.Type == TypeStorage) storages.emplace_back(current, storage->children_.back().get());
            node = entry.Right;
        }
    }
}

// The order of the steps matters: the sector size and count come first, the FAT needs them, the
// directory needs the FAT, and Build needs the mini FAT and the mini stream's offsets to place
// small streams.
std::unique_ptr<TCfbElement> TCfbReader::Read() {
    if (bytes_.size() < 512) Damaged("the header is incomplete");
    // Kept as a copy of its own, since the window used for sectors changes under later reads.
    bytes_.Read(0, header_.data(), header_.size());
    const std::uint8_t* h = header_.data();
    if (std::memcmp(h, Signature, 8) != 0) Damaged("the signature is missing");
    const std::uint16_t major = Get16(h + 0x1A);
    shift_ = Get16(h + 0x1E);
    if (!((major == 3 && shift_ == 9) || (major == 4 && shift_ == 12))) Damaged("unknown version or sector size");
    if (Get16(h + 0x20) != 6) Damaged("unknown mini sector size");
    sectorSize_ = 1u << shift_;
    if (bytes_.size() < sectorSize_) Damaged("the header is incomplete");
    // A part of a sector at the end counts as one: 1300 bytes with a 512-byte header give 2
    // sectors.
    sectorCount_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((bytes_.size() - sectorSize_ + sectorSize_ - 1) >> shift_, MaxRegSect));
    ReadFat();
    ReadDirectory();
    miniFat_.clear();
    const std::uint32_t firstMiniFat = Get32(h + 0x3C);
    if (firstMiniFat != EndOfChain && Get32(h + 0x40) != 0) {
        for (std::uint32_t sector : Chain(firstMiniFat, fat_, sectorCount_, "mini FAT")) {
            const std::uint8_t* d = SectorData(sector);
            for (std::uint32_t i = 0; i < sectorSize_ / 4; ++i) miniFat_.push_back(Get32(d + 4 * i));
        }
    }
    const TDirEntry& root = entries_[0];
    // The root entry has no data of its own; its chain is the mini stream that holds the small
    // streams.
    miniStreamSize_ = root.Size;
    if (root.Size > 0) {
        const std::vector<std::uint32_t> chain = Chain(root.Start, fat_, sectorCount_, "mini stream");
        if (static_cast<std::uint64_t>(chain.size()) << shift_ < root.Size) Damaged("the mini stream is longer than its chain");
        for (std::uint32_t sector : chain) {
            // Called only to check that the sector lies in the file.
            SectorData(sector);
            miniStream_.push_back(SectorOffset(sector));
        }
    }
    auto element = std::make_unique<TCfbElement>("Root Entry", true);
    element->Clsid = root.Clsid;
    element->StateBits = root.StateBits;
    Build(0, *element);
    return element;
}

// ---- writing ----

namespace {

// A directory entry being prepared; its position in the list is the id that the links use. Start
// stays EndOfChain for an empty stream.
struct TOutEntry {
    const TCfbElement* Element = nullptr;
    std::u16string Name;
    std::uint8_t Type = 0;
    std::uint32_t Left = NoStream, Right = NoStream, Child = NoStream;
    bool Red = false;
    std::uint32_t Start = EndOfChain;
    std::uint64_t Size = 0;
};

// A balanced tree of the sorted ids in [lo, hi); nodes on an incomplete last level are red.
std::uint32_t BuildTree(std::vector<TOutEntry>& out, const std::vector<std::uint32_t>& ids, std::size_t lo,
                        std::size_t hi, int depth, int redDepth) {
    if (lo >= hi) return NoStream;
    // Halving keeps the ends of the branches within one level of each other. For 4 sorted ids the
    // root is the third; the first ends at depth 2, the incomplete last level, and is the only red
    // node.
    const std::size_t mid = lo + (hi - lo) / 2;
    TOutEntry& e = out[ids[mid]];
    e.Red = depth == redDepth;
    e.Left = BuildTree(out, ids, lo, mid, depth + 1, redDepth);
    out[ids[mid]].Right = BuildTree(out, ids, mid + 1, hi, depth + 1, redDepth);
    return ids[mid];
}

}  // namespace

// ---- the file ----

TCompoundFile::TCompoundFile() : root_(std::make_unique<TCfbElement>("Root Entry", true)) {}

TCompoundFile::~TCompoundFile() = default;
TCompoundFile::TCompoundFile(TCompoundFile&&) noexcept = default;
TCompoundFile& TCompoundFile::operator=(TCompoundFile&&) noexcept = default;

bool TCompoundFile::IsCompoundFile(const void* data, std::size_t size) {
    return size >= 8 && std::memcmp(data, Signature, 8) == 0;
}

bool TCompoundFile::IsCompoundFileName(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    char head[8] = {};
    // A file that cannot be opened or is shorter than 8 bytes gives false, not an exception.
    return in.read(head, 8) && IsCompoundFile(head, 8);
}

void TCompoundFile::LoadFromFile(const std::string& fileName) {
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    auto image = std::make_shared<TCompoundImage>();
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // The image now owns the descriptor, which stays open as long as a loaded stream still
        // refers to the image.
        image->Open(fd, static_cast<std::uint64_t>(info.st_size));
    } else {
        // A pipe or device has no offsets to read at: take it whole.
        close(fd);
        std::ifstream in(fileName, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) throw EFOpenError("Cannot read file \"" + fileName + "\"");
        image->Take(std::move(bytes));
    }
    TCfbReader reader(image);
    // Assigned only once the whole file has been decoded, so a damaged file leaves the previous
    // tree in place; on success pointers into that tree end.
    root_ = reader.Read();
}

void TCompoundFile::LoadFromMemory(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    LoadFromImage(std::vector<std::uint8_t>(bytes, bytes + size));
}

void TCompoundFile::LoadFromImage(std::vector<std::uint8_t> image) {
    auto shared = std::make_shared<TCompoundImage>();
    shared->Take(std::move(image));
    TCfbReader reader(shared);
    root_ = reader.Read();
}

// Writes in one pass: the header comes first and names the places of the tables, so all sizes and
// sector numbers are settled before the first call of sink. The later loops go through out in the
// same order as the numbering did; a change to one must be made to the other.
void TCompoundFile::Save(const std::function<void(const void* data, std::size_t size)>& sink) const {
    constexpr std::uint32_t S = 512;
    // Directory entries in pre-order, root first.
    std::vector<TOutEntry> out;
    out.push_back({root_.get(), u"Root Entry", TypeRoot});
    // The list grows while it is walked, level by level, so the children of a storage get ids in a
    // row after their parent. Only the pointer is kept from out[i], because push_back may move the
    // entries.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const TCfbElement* element = out[i].Element;
        if (!element->IsStorage()) continue;
        std::vector<std::uint32_t> ids;
        for (const auto& child : element->Children()) {
            ids.push_back(static_cast<std::uint32_t>(out.size()));
            out.push_back({child.get(), UCharsetUtil::Utf8ToUtf16(child->Name()),
                           child->IsStorage() ? TypeStorage : TypeStream});
        }
        std::sort(ids.begin(), ids.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return CompareNames(out[a].Name, out[b].Name) < 0; });
        // height is the depth of the last level: 4 children give 2, as 3 fit in two levels. If the
        // last level is full, as with 3 children, -1 matches no depth and all nodes are black.
        int height = 0;
        while ((std::size_t{2} << height) - 1 < ids.size()) ++height;
        const bool perfect = ((std::size_t{2} << height) - 1) == ids.size();
        out[i].Child = BuildTree(out, ids, 0, ids.size(), 0, perfect ? -1 : height);
    }
    // Sectors: big streams, the mini stream, the mini FAT, the directory, the FAT, the DIFAT.
    std::uint32_t next = 0;
    std::uint64_t miniSectors = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first sector, count
    for (TOutEntry& e : out) {
        if (e.Type != TypeStream) continue;
        e.Size = e.Element->Size();
        // Start counts sectors here and mini sectors below: 5000 bytes take 10 sectors, 100 bytes
        // take 2 mini sectors. An empty stream takes neither.
        if (e.Size >= MiniCutoff) {
            const auto count = static_cast<std::uint32_t>((e.Size + S - 1) / S);
            e.Start = next;
            runs.emplace_back(next, count);
            next += count;
        } else if (e.Size > 0) {
            e.Start = static_cast<std::uint32_t>(miniSectors);
            miniSectors += (e.Size + MiniSize - 1) / MiniSize;
        }
    }
    const std::uint64_t miniStreamSize = miniSectors * MiniSize;
    const auto miniStreamSectors = static_cast<std::uint32_t>((miniStreamSize + S - 1) / S);
    if (miniStreamSectors > 0) {
        out[0].Start = next;
        out[0].Size = miniStreamSize;
        runs.emplace_back(next, miniStreamSectors);
        next += miniStreamSectors;
    }
    const auto miniFatSectors = static_cast<std::uint32_t>((miniSectors * 4 + S - 1) / S);
    const std::uint32_t miniFatStart = miniFatSectors > 0 ? next : EndOfChain;
    if (miniFatSectors > 0) runs.emplace_back(next, miniFatSectors);
    next += miniFatSectors;
    const auto dirSectors = static_cast<std::uint32_t>((out.size() * EntrySize + S - 1) / S);
    const std::uint32_t dirStart = next;
    runs.emplace_back(next, dirSectors);
    next += dirSectors;
    std::uint32_t fatSectors = 0, difatSectors = 0;
    // The FAT has to list its own sectors and those of the DIFAT, so its size is sought by
    // repetition. With next = 128 the first pass gives 1 FAT sector, the second 2, since 129
    // entries no longer fit one sector of 128, and the third confirms 2.
    for (;;) {
        const std::uint32_t f = (next + fatSectors + difatSectors + S / 4 - 1) / (S / 4);
        const std::uint32_t d = f > 109 ? (f - 109 + S / 4 - 2) / (S / 4 - 1) : 0;
        if (f == fatSectors && d == difatSectors) break;
        fatSectors = f;
        difatSectors = d;
    }
    const std::uint32_t fatStart = next;
    const std::uint32_t difatStart = fatStart + fatSectors;

    std::vector<std::uint8_t> sector(S);
    const auto emit = [&] { sink(sector.data(), S); };

    // Header.
    std::vector<std::uint8_t> header(S, 0);
    std::memcpy(header.data(), Signature, 8);
    // The fields not set stay 0. Version 3 with a shift of 9 and a mini shift of 6 are the values
    // Read accepts for 512-byte sectors.
    Put16(&header[0x18], 0x003E);
    Put16(&header[0x1A], 3);
    Put16(&header[0x1C], 0xFFFE);
    Put16(&header[0x1E], 9);
    Put16(&header[0x20], 6);
    Put32(&header[0x2C], fatSectors);
    Put32(&header[0x30], dirStart);
    Put32(&header[0x38], MiniCutoff);
    Put32(&header[0x3C], miniFatStart);
    Put32(&header[0x40], miniFatSectors);
    Put32(&header[0x44], difatSectors > 0 ? difatStart : EndOfChain);
    Put32(&header[0x48], difatSectors);
    for (std::uint32_t i = 0; i < 109; ++i) Put32(&header[0x4C + 4 * i], i < fatSectors ? fatStart + i : FreeSect);
    sink(header.data(), S);

    // Big streams, each padded to whole sectors.
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (const TOutEntry& e : out) {
        if (e.Type != TypeStream || e.Size < MiniCutoff) continue;
        for (std::uint64_t at = 0; at < e.Size;) {
            const std::size_t n = e.Element->ReadAt(at, buffer.data(), buffer.size());
            at += n;
            std::size_t sent = n;
            if (at >= e.Size) {
                // The buffer is a multiple of the sector size, so the padding fits behind the last
                // block: 5000 bytes end 392 into a sector and get 120 zeros. The outer remainder
                // gives 0 where the size already fills whole sectors.
                const std::size_t pad = static_cast<std::size_t>((S - e.Size % S) % S);
                std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(n), pad, 0);
                sent += pad;
            }
            sink(buffer.data(), sent);
        }
    }
    // The mini stream.
    std::vector<std::uint8_t> mini;
    mini.reserve(static_cast<std::size_t>(miniStreamSectors) * S);
    for (const TOutEntry& e : out) {
        if (e.Type != TypeStream || e.Size == 0 || e.Size >= MiniCutoff) continue;
        const std::size_t at = mini.size();
        // Rounded up to 64 bytes, so each stream begins at its Start times 64.
        mini.resize(at + static_cast<std::size_t>((e.Size + MiniSize - 1) / MiniSize * MiniSize), 0);
        e.Element->ReadAt(0, mini.data() + at, static_cast<std::size_t>(e.Size));
    }
    mini.resize(static_cast<std::size_t>(miniStreamSectors) * S, 0);
    if (!mini.empty()) sink(mini.data(), mini.size());
    // The mini FAT: each small stream's mini sectors run on.
    std::vector<std::uint8_t> table(static_cast<std::size_t>(miniFatSectors) * S, 0xFF);
    // The table starts as all 0xFF, which reads as FreeSect in the places not filled here.
    for (const TOutEntry& e : out) {
        if (e.Type != TypeStream || e.Size == 0 || e.Size >= MiniCutoff) continue;
        const auto count = static_cast<std::uint32_t>((e.Size + MiniSize - 1) / MiniSize);
        for (std::uint32_t k = 0; k < count; ++k) {
            Put32(&table[4 * (e.Start + k)], k + 1 == count ? EndOfChain : e.Start + k + 1);
        }
    }
    if (!table.empty()) sink(table.data(), table.size());
    // The directory.
    std::vector<std::uint8_t> dir(static_cast<std::size_t>(dirSectors) * S, 0);
    for (std::size_t i = 0; i < dirSectors * (S / EntrySize); ++i) {
        std::uint8_t* d = &dir[i * EntrySize];
        Put32(d + 0x44, NoStream);
        Put32(d + 0x48, NoStream);
        Put32(d + 0x4C, NoStream);
        if (i >= out.size()) continue;
        const TOutEntry& e = out[i];
        for (std::size_t k = 0; k < e.Name.size(); ++k) Put16(d + 2 * k, e.Name[k]);
        // The length counts the closing zero, already there as the slot was cleared: "AB" gives 6.
        Put16(d + 0x40, static_cast<std::uint32_t>(2 * (e.Name.size() + 1)));
        d[0x42] = e.Type;
        d[0x43] = e.Red ? 0 : 1;
        Put32(d + 0x44, e.Left);
        Put32(d + 0x48, e.Right);
        Put32(d + 0x4C, e.Child);
        std::memcpy(d + 0x50, e.Element->Clsid.data(), 16);
        Put32(d + 0x60, e.Element->StateBits);
        Put32(d + 0x74, e.Start);
        Put32(d + 0x78, static_cast<std::uint32_t>(e.Size));
    }
    sink(dir.data(), dir.size());
    // The FAT.
    std::vector<std::uint8_t> fat(static_cast<std::size_t>(fatSectors) * S, 0xFF);
    // Each run is unbroken, so every sector points to the next number and the last ends the chain.
    for (const auto& [first, count] : runs) {
        for (std::uint32_t k = 0; k < count; ++k) Put32(&fat[4 * (first + k)], k + 1 == count ? EndOfChain : first + k + 1);
    }
    // Table sectors belong to no chain; their marks keep them from looking free.
    for (std::uint32_t k = 0; k < fatSectors; ++k) Put32(&fat[4 * (fatStart + k)], FatSect);
    for (std::uint32_t k = 0; k < difatSectors; ++k) Put32(&fat[4 * (difatStart + k)], DifSect);
    sink(fat.data(), fat.size());
    // The DIFAT: the FAT sectors beyond the header's 109.
    for (std::uint32_t k = 0; k < difatSectors; ++k) {
        std::fill(sector.begin(), sector.end(), 0xFF);
        for (std::uint32_t i = 0; i < S / 4 - 1; ++i) {
            // DIFAT sector 0 covers FAT sectors 109 to 235, sector 1 goes on from 236.
            const std::uint64_t n = 109 + static_cast<std::uint64_t>(k) * (S / 4 - 1) + i;
            if (n < fatSectors) Put32(&sector[4 * i], fatStart + static_cast<std::uint32_t>(n));
        }
        Put32(&sector[S - 4], k + 1 == difatSectors ? EndOfChain : difatStart + k + 1);
        emit();
    }
}

std::vector<std::uint8_t> TCompoundFile::SaveToMemory() const {
    std::vector<std::uint8_t> image;
    Save([&](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        image.insert(image.end(), bytes, bytes + size);
    });
    return image;
}

void TCompoundFile::SaveToFile(const std::string& fileName) const {
    TSafeFileStream file(fileName);
    Save([&](const void* data, std::size_t size) { file.Write({static_cast<const char*>(data), size}); });
    // Reached only when Save has returned, so an exception while writing skips it.
    file.Commit();
}

}  // namespace qm
