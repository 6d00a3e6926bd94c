/*
 * Reads, extends and writes the drawing layer of an .xls file: Office Art records and the sheet
 * records woven between them. Bytes become a tree of TOfficeArtRecord, where containers hold
 * children and atoms hold data and, in a sheet, the client records that stood behind them.
 * TEscherGroup keeps the workbook-wide pictures and id counters; TEscherDrawing keeps one sheet's
 * shapes and takes new ids from the group. If a parse is not accepted, each keeps what it read,
 * writes that back and refuses additions. Shapes are reported through OnShape during Read, so it
 * has to be set before.
 */
#include "excel/xls/BIFF_Escher.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "excel/model/BIFF_Stream.h"
#include "foundation/Exception.h"
#include "foundation/UMD5.h"
#include "foundation/UUtf8.h"
#include "excel/base/XLSUtils.h"

namespace qm {

namespace {

constexpr std::uint16_t IdMsoDrawingGroup = 0x00EB, IdMsoDrawing = 0x00EC, IdObj = 0x005D, IdTxo = 0x01B6,
                        IdNote = 0x001C, IdEOF = 0x000A;
constexpr std::uint16_t ftDggContainer = 0xF000, ftBStoreContainer = 0xF001, ftDgContainer = 0xF002,
                        ftSpgrContainer = 0xF003, ftSpContainer = 0xF004, ftFDGG = 0xF006, ftFBSE = 0xF007,
                        ftFDG = 0xF008, ftFSPGR = 0xF009, ftFSP = 0xF00A, ftFOPT = 0xF00B,
                        ftClientTextbox = 0xF00D, ftClientAnchor = 0xF010, ftClientData = 0xF011;
// Bare property ids. In a file the word also carries flags, 0x4000 for a picture number and 0x8000
// for complex data, which the lookups mask off with 0x3FFF.
constexpr std::uint16_t propPib = 0x0104, propName = 0x0380;
// Bounds the recursion of ParseInto, so that damaged data with endless nesting throws before it
// can use up the stack.
constexpr int32_t MaxDepth = 32;

// Numbers are little-endian and may stand at odd addresses, so they are put together byte by byte:
// 04 F0 gives 0xF004.
std::uint16_t W16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t W32(const std::uint8_t* p) { return W16(p) | static_cast<std::uint32_t>(W16(p + 2)) << 16; }
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}
// Overwrites four bytes in place and does not grow the vector; the caller makes sure that at + 4
// is within it.
void Set32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Matches the BOF ids of the different BIFF versions, 0x0009, 0x0209, 0x0409 and 0x0809, which
// share the low byte.
bool IsBofId(std::uint16_t id) { return (id & 0xFF) == 0x09 && id < 0x1000; }

// The next record whole; false when none follows. BOF records are never encrypted.
bool ReadRecord(TXLSStream& stream, std::uint16_t& id, std::vector<std::uint8_t>& data) {
    std::uint16_t length = 0;
    // Without a full four-byte header the stream is at its end, which is no error; a record cut
    // off in its body throws instead.
    if (stream.ReadHeader(id, length) != 4) return false;
    data.resize(length);
    const int32_t got = IsBofId(id) ? stream.ReadSkipKey(data.data(), length) : stream.Read(data.data(), length);
    if (got < length) throw Exception("Unexpected end of file in a drawing");
    return true;
}

// The first word holds the version in its low 4 bits and the instance in the upper 12: version 2
// with instance 75 gives 0x04B2.
std::unique_ptr<TOfficeArtRecord> Atom(std::uint16_t version, std::uint16_t instance, std::uint16_t type,
                                       std::vector<std::uint8_t> data = {}) {
    auto record = std::make_unique<TOfficeArtRecord>(static_cast<std::uint16_t>(version | instance << 4), type);
    record->Data = std::move(data);
    return record;
}

// Version 0xF marks a record as a container; its length is not stored but worked out by Size when
// it is written.
std::unique_ptr<TOfficeArtRecord> Container(std::uint16_t type, std::uint16_t instance = 0) {
    return std::make_unique<TOfficeArtRecord>(static_cast<std::uint16_t>(0x000F | instance << 4), type);
}

// Reads records one after another until size is used up and calls itself for the content of each
// container. A header is 8 bytes: version and instance, type, and the length of what follows. Each
// record has to end within its parent, otherwise an Exception tells the caller to keep the raw
// bytes.
void ParseInto(const std::uint8_t* data, std::size_t size, TOfficeArtList& into, int32_t depth) {
    if (depth > MaxDepth) throw Exception("Damaged drawing record");
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 8) throw Exception("Damaged drawing record");
        auto record = std::make_unique<TOfficeArtRecord>(W16(data + at), W16(data + at + 2));
        const std::uint32_t length = W32(data + at + 4);
        at += 8;
        // Compared with the bytes left instead of adding length to the position, so a huge length
        // cannot overflow the sum.
        if (length > size - at) throw Exception("Damaged drawing record");
        if (record->IsContainer()) {
            ParseInto(data + at, length, record->Children, depth + 1);
        } else {
            record->Data.assign(data + at, data + at + length);
        }
        at += length;
        into.push_back(std::move(record));
    }
}

// The text of a TXO record and the CONTINUE records after it.
std::string TxoText(const TBIFFRecordList& client) {
    // The word at byte 10 of the TXO is the number of characters. They stand in the CONTINUE
    // records, each of which starts with a flag byte whose bit 0 means two bytes per character.
    // With a count of 5, a record 00 'H' 'e' 'l' 'l' 'o' uses up the count, so the formatting
    // record after it is not taken for text.
    if (client.empty() || client.front()->Id != IdTxo || client.front()->Length() < 12) return {};
    std::size_t left = client.front()->GetWord(10);
    std::u16string text;
    for (std::size_t i = 1; i < client.size() && left > 0; ++i) {
        const std::vector<std::uint8_t>& d = client[i]->Data;
        if (d.empty()) continue;
        const bool wide = d[0] & 1;
        // For wide text both bytes must lie within the record, so an odd byte at its end is passed
        // over.
        for (std::size_t at = 1; left > 0 && at + (wide ? 1 : 0) < d.size(); at += wide ? 2 : 1, --left) {
            text += wide ? static_cast<char16_t>(W16(&d[at])) : static_cast<char16_t>(d[at]);
        }
    }
    return XLSUtils::Utf16ToUtf8(text);
}

// A DIB behind the bitmap file header that makes it a .bmp file.
std::vector<std::uint8_t> BitmapFile(const std::uint8_t* dib, std::size_t size) {
    std::vector<std::uint8_t> out;
    // Too short for the fields read below; BlipImage takes the empty result as a failure.
    if (size < 16) return out;
    const std::uint32_t headerSize = W32(dib);
    std::uint32_t palette = 0;
    // The file header needs the offset of the pixels, so the size of the colour table has to be
    // worked out. With a 40-byte header, 8 bits and no count of used colours it is 256 * 4 = 1,024
    // bytes, and the pixels start at 14 + 40 + 1,024 = 1,078.
    if (headerSize >= 40 && size >= 36) {
        const std::uint16_t bits = W16(dib + 14);
        const std::uint32_t compression = W32(dib + 16);
        const std::uint32_t used = W32(dib + 32);
        palette = used != 0 ? used : (bits <= 8 ? 1u << bits : 0);
        palette *= 4;
        // With compression 3 a 40-byte header is followed by three colour masks of 4 bytes each;
        // longer headers hold the masks themselves.
        if (headerSize == 40 && compression == 3) palette += 12;
    } else if (headerSize == 12) {
        // The old 12-byte header has colour entries of 3 bytes: 4 bits per pixel give 3 << 4 = 48
        // bytes for 16 colours.
        const std::uint16_t bits = W16(dib + 10);
        palette = bits <= 8 ? 3u << bits : 0;
    }
    out = {'B', 'M'};
    Put32(out, static_cast<std::uint32_t>(size + 14));
    Put32(out, 0);
    Put32(out, 14 + headerSize + palette);
    out.insert(out.end(), dib, dib + size);
    return out;
}

// The image of an embedded blip record (OfficeArtBlip*), as a file holds it.
bool BlipImage(const std::uint8_t* blip, std::size_t size, std::vector<std::uint8_t>& image) {
    if (size < 8) return false;
    const std::uint16_t instance = static_cast<std::uint16_t>(W16(blip) >> 4);
    const std::uint16_t type = W16(blip + 2);
    // Limited to the bytes at hand, so the stated length cannot lead the reads below past the end
    // of the blip.
    const std::size_t length = std::min<std::size_t>(W32(blip + 4), size - 8);
    const std::uint8_t* data = blip + 8;
    // An odd instance means two 16-byte ids before the data instead of one: PNG 0x6E0 has 16 bytes
    // of them, 0x6E1 has 32.
    const std::size_t uids = (instance & 1) ? 32 : 16;
    switch (type) {
        case 0xF01A: case 0xF01B: case 0xF01C: {  // EMF, WMF, PICT: metafile header, then the data
            // The metafile header takes 34 bytes: the full size at 0, the stored size at 28 and
            // the compression at 32, where 0xFE means stored as is.
            if (length < uids + 34) return false;
            const std::uint8_t* header = data + uids;
            const std::uint32_t full = W32(header);
            const std::uint32_t saved = W32(header + 28);
            const std::uint8_t* bytes = header + 34;
            const std::size_t have = std::min<std::size_t>(saved, length - uids - 34);
            if (header[32] == 0xFE) {
                image.assign(bytes, bytes + have);
                return true;
            }
            // Deflated; a picture claiming more than 256 MiB is not believed.
            if (full > (256u << 20)) return false;
            // The buffer has the claimed size, which uncompress will not exceed; afterwards it
            // shrinks to the bytes that really came out.
            image.resize(full);
            uLongf out = full;
            if (uncompress(image.data(), &out, bytes, static_cast<uLong>(have)) != Z_OK) return false;
            image.resize(out);
            return true;
        }
        case 0xF01D: case 0xF01E: case 0xF02A: case 0xF029: {  // JPEG, PNG, CMYK JPEG, TIFF
            if (length < uids + 1) return false;
            // The one byte skipped behind the ids is a tag, not part of the image.
            image.assign(data + uids + 1, data + length);
            return true;
        }
        case 0xF01F: {  // DIB
            if (length < uids + 1) return false;
            image = BitmapFile(data + uids + 1, length - uids - 1);
            return !image.empty();
        }
        default: return false;
    }
}

}  // namespace

// ---- records ----

std::uint32_t TOfficeArtRecord::Size() const {
    // Includes the record's own 8-byte header, which is why the writers store Size() - 8 as the
    // length. Client records are not counted: they are sheet records of their own between the
    // drawing data.
    if (!IsContainer()) return 8 + static_cast<std::uint32_t>(Data.size());
    std::uint32_t size = 8;
    for (const auto& child : Children) size += child->Size();
    return size;
}

// Looks at direct children only and gives the first of the type, or null. The record keeps the
// ownership.
TOfficeArtRecord* TOfficeArtRecord::Child(std::uint16_t type) const {
    for (const auto& child : Children) {
        if (child->Type == type) return child.get();
    }
    return nullptr;
}

// The returned pointer stays good while further children are added, since the list moves only the
// owning pointers, not the records.
TOfficeArtRecord* TOfficeArtRecord::Add(std::unique_ptr<TOfficeArtRecord> child) {
    Children.push_back(std::move(child));
    return Children.back().get();
}

// Gives the whole list or throws; a damaged record leaves no half-read tree with the caller.
TOfficeArtList Escher::Parse(const std::uint8_t* data, std::size_t size) {
    TOfficeArtList list;
    ParseInto(data, size, list, 0);
    return list;
}

// Writes the drawing bytes alone and leaves out client records. A sheet's drawing goes through
// TEscherDrawing::WriteRecords, which puts them in their places.
void Escher::Serialize(const TOfficeArtRecord& record, std::vector<std::uint8_t>& out) {
    Put16(out, record.VerInstance);
    Put16(out, record.Type);
    Put32(out, record.Size() - 8);
    if (!record.IsContainer()) {
        out.insert(out.end(), record.Data.begin(), record.Data.end());
        return;
    }
    for (const auto& child : record.Children) Serialize(*child, out);
}

// The table has 6 bytes per property, an id word with flags and a 32-bit value, and the instance
// is their number, limited here to what the data can hold. The bytes 04 41 01 00 00 00 read as id
// 0x4104, which is 0x0104 without its flag, and value 1. When the id is missing, value is left as
// the caller set it.
bool Escher::Property(const TOfficeArtRecord& fopt, std::uint16_t id, std::uint32_t& value) {
    const std::size_t count = std::min<std::size_t>(fopt.Instance(), fopt.Data.size() / 6);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &fopt.Data[6 * i];
        if ((W16(p) & 0x3FFF) == id) {
            value = W32(p + 2);
            return true;
        }
    }
    return false;
}

bool Escher::ComplexProperty(const TOfficeArtRecord& fopt, std::uint16_t id, std::vector<std::uint8_t>& bytes) {
    const std::size_t count = std::min<std::size_t>(fopt.Instance(), fopt.Data.size() / 6);
    std::size_t at = 6 * count;  // complex data follows the table, in table order
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &fopt.Data[6 * i];
        // Only flagged entries own complex data, and their value is its length. The pieces before
        // the wanted one must all be added up, as nothing else tells where it starts.
        if (!(W16(p) & 0x8000)) continue;
        const std::size_t length = W32(p + 2);
        // A length beyond the remaining bytes ends the search, because no later piece could be
        // located either.
        if (length > fopt.Data.size() - std::min(at, fopt.Data.size())) return false;
        if ((W16(p) & 0x3FFF) == id) {
            bytes.assign(fopt.Data.begin() + static_cast<std::ptrdiff_t>(at),
                         fopt.Data.begin() + static_cast<std::ptrdiff_t>(at + length));
            return true;
        }
        at += length;
    }
    return false;
}

// ---- the drawing group ----

void TEscherGroup::Clear() {
    // An empty group counts as parsed, so that NewDrawingId and AddPicture can start a new one in
    // a workbook without drawings.
    records_.clear();
    raw_.clear();
    parsed_ = true;
}

// Expects the record's header to be read already and the stream to stand at its body. Returns how
// many records were used up, the first included.
int32_t TEscherGroup::Read(TXLSStream& stream, std::uint16_t length) {
    std::vector<std::uint8_t> bytes(length);
    if (stream.Read(bytes.data(), length) < length) throw Exception("Unexpected end of file in a drawing");
    int32_t count = 1;
    std::vector<std::uint8_t> piece;
    std::uint16_t id = 0;
    // A long group is split over several records at arbitrary places, so the pieces are joined
    // before anything is parsed.
    for (std::uint16_t next = stream.PeekRecordId(); next == 0x003C || next == IdMsoDrawingGroup;
         next = stream.PeekRecordId()) {
        ReadRecord(stream, id, piece);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        ++count;
    }
    if (!records_.empty()) {
        // A second group: read on behind the first, as the file has them.
        for (const auto& record : records_) Escher::Serialize(*record, raw_);
        records_.clear();
    }
    raw_.insert(raw_.end(), bytes.begin(), bytes.end());
    try {
        records_ = Escher::Parse(raw_.data(), raw_.size());
        // Accepted only as a single group container with an FDGG atom of 16 bytes or more, since
        // the id methods use its four counters without testing the size again. Two group
        // containers in a row give two top records, fail this test and stay as bytes.
        parsed_ = records_.size() == 1 && records_.front()->Type == ftDggContainer &&
                  records_.front()->Child(ftFDGG) != nullptr && records_.front()->Child(ftFDGG)->Data.size() >= 16;
    } catch (const Exception&) {
        parsed_ = false;
    }
    if (parsed_) {
        // Only one form is kept after a read, the tree or the raw bytes, and parsed_ tells which.
        raw_.clear();
    } else {
        records_.clear();
    }
    return count;
}

void TEscherGroup::Write(TXLSStream& stream) const {
    if (!HasData()) return;
    std::vector<std::uint8_t> bytes;
    // The tree is serialized anew, so pictures and ids added since the read are included.
    if (parsed_) {
        for (const auto& record : records_) Escher::Serialize(*record, bytes);
    } else {
        bytes = raw_;
    }
    stream.WriteRecord(IdMsoDrawingGroup, bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t TEscherGroup::PictureCount() const {
    const TOfficeArtRecord* dgg = Dgg();
    const TOfficeArtRecord* store = dgg ? dgg->Child(ftBStoreContainer) : nullptr;
    return store ? static_cast<int32_t>(store->Children.size()) : 0;
}

// Index counts from 0, while the picture number in a shape counts from 1: number 1 is index 0.
// BlipType is set only once an image was obtained.
TEscherPicture TEscherGroup::Picture(int32_t index) const {
    TEscherPicture picture;
    if (index < 0 || index >= PictureCount()) return picture;
    const TOfficeArtRecord& entry = *Dgg()->Child(ftBStoreContainer)->Children[static_cast<std::size_t>(index)];
    const std::vector<std::uint8_t>& d = entry.Data;
    if (entry.Type != ftFBSE || d.size() < 36) return picture;
    // An entry has 36 fixed bytes, then a name whose length is in byte 33, then the blip. Without
    // a name the blip starts at 36; an entry that ends there has no embedded picture.
    const std::size_t blip = 36 + d[33];
    if (blip >= d.size() || !BlipImage(d.data() + blip, d.size() - blip, picture.Bytes)) return picture;
    picture.BlipType = d[0];
    return picture;
}

// Makes the smallest group that Read would accept, with no clusters and no picture store; both are
// added when first needed.
void TEscherGroup::MakeGroup() {
    auto dgg = Container(ftDggContainer);
    std::vector<std::uint8_t> fdgg;
    Put32(fdgg, 0);  // spidMax
    Put32(fdgg, 1);  // cidcl: the clusters + 1
    Put32(fdgg, 0);  // cspSaved
    Put32(fdgg, 0);  // cdgSaved
    dgg->Add(Atom(0, 0, ftFDGG, std::move(fdgg)));
    records_.clear();
    records_.push_back(std::move(dgg));
}

// Gives one more than the highest of the drawing count at byte 12 and the drawing ids in the
// cluster table from byte 16. With a count of 2 and clusters of drawings 1 and 5 the new id is 6.
// The cluster itself is made by the first NewShapeId for that drawing; 0 means that no id can be
// given.
std::uint32_t TEscherGroup::NewDrawingId() {
    if (!parsed_) return 0;
    if (records_.empty()) MakeGroup();
    std::vector<std::uint8_t>& d = Dgg()->Child(ftFDGG)->Data;
    std::uint32_t dgId = W32(&d[12]);
    for (std::size_t at = 16; at + 8 <= d.size(); at += 8) dgId = std::max(dgId, W32(&d[at]));
    ++dgId;
    Set32(d, 12, W32(&d[12]) + 1);
    return dgId;
}

// Takes the next id from the drawing's last cluster that has given out fewer than 1,024, or opens
// a new cluster at the end of the table. The first id in the first cluster is 1024; a third
// cluster with 5 used gives 3 * 1024 + 5 = 3077. Returns 0 when there is no id to give.
std::uint32_t TEscherGroup::NewShapeId(std::uint32_t dgId) {
    if (!parsed_ || records_.empty()) return 0;
    std::vector<std::uint8_t>& d = Dgg()->Child(ftFDGG)->Data;
    const std::size_t clusters = (d.size() - 16) / 8;
    std::size_t cluster = clusters;
    for (std::size_t i = 0; i < clusters; ++i) {
        if (W32(&d[16 + 8 * i]) == dgId && W32(&d[20 + 8 * i]) < 1024) cluster = i;
    }
    if (cluster == clusters) {
        // A shape id is the cluster's number (from 1) times 1,024 plus the count in it; the ids
        // must stay below 0x03FFD7FF.
        if (clusters >= 0xFFF5) return 0;
        d.resize(16 + 8 * (clusters + 1));
        Set32(d, 16 + 8 * cluster, dgId);
        Set32(d, 20 + 8 * cluster, 0);
        // Here clusters is still the number before the new one, so + 2 covers the new cluster and
        // the one by which the field runs ahead.
        Set32(d, 4, static_cast<std::uint32_t>(clusters + 2));
    }
    const std::uint32_t used = W32(&d[20 + 8 * cluster]);
    const std::uint32_t spid = static_cast<std::uint32_t>(cluster + 1) * 1024 + used;
    Set32(d, 20 + 8 * cluster, used + 1);
    // The field at 0 stays above the highest id given out, and the one at 8 counts the shapes.
    Set32(d, 0, std::max(W32(&d[0]), spid + 1));
    Set32(d, 8, W32(&d[8]) + 1);
    return spid;
}

// Returns the picture's number from 1, which a shape stores to refer to it, or 0 with the group
// unchanged when the picture cannot be taken. Equal pictures are not looked for: the same bytes
// added twice make two entries.
std::uint32_t TEscherGroup::AddPicture(const std::vector<std::uint8_t>& bytes, std::uint8_t blipType) {
    if (!parsed_ || bytes.empty()) return 0;
    std::uint16_t type = 0, instance = 0;
    std::size_t skip = 0;
    switch (blipType) {
        // The instances used here are all even, which BlipImage reads as a single id before the
        // data.
        case 5: type = 0xF01D, instance = 0x46A; break;
        case 6: type = 0xF01E, instance = 0x6E0; break;
        case 7:  // a .bmp file: its file header is not stored
            if (bytes.size() <= 14 || bytes[0] != 'B' || bytes[1] != 'M') return 0;
            type = 0xF01F, instance = 0x7A8, skip = 14;
            break;
        default: return 0;
    }
    if (records_.empty()) MakeGroup();
    TOfficeArtRecord* store = Dgg()->Child(ftBStoreContainer);
    if (store == nullptr) {
        // The store goes right after the FDGG atom.
        auto made = Container(ftBStoreContainer);
        // Taken before the move: the list gets the ownership, but the container stays at its
        // address.
        store = made.get();
        TOfficeArtList& children = Dgg()->Children;
        const auto fdgg = std::find_if(children.begin(), children.end(), [](const auto& r) { return r->Type == ftFDGG; });
        children.insert(fdgg == children.end() ? children.end() : fdgg + 1, std::move(made));
    }
    std::uint8_t uid[16];
    // The digest covers the bytes as stored, so for a .bmp file it leaves out the file header.
    TMD5::Digest(bytes.data() + skip, bytes.size() - skip, uid);
    std::vector<std::uint8_t> blip;
    Put16(blip, static_cast<std::uint16_t>(instance << 4));
    Put16(blip, type);
    // The length covers the id, the tag byte and the picture: 1,000 bytes of PNG give 1,017, and
    // the blip with its header takes 1,025, the size noted in the entry below.
    Put32(blip, static_cast<std::uint32_t>(16 + 1 + bytes.size() - skip));
    blip.insert(blip.end(), uid, uid + 16);
    blip.push_back(0xFF);
    blip.insert(blip.end(), bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
    // The fields up to the blip add up to the 36 bytes that Picture skips: 2 + 16 + 2 + 4 + 4 + 4
    // + 4. The last four are zero, among them the name length at byte 33.
    std::vector<std::uint8_t> fbse{blipType, blipType};
    fbse.insert(fbse.end(), uid, uid + 16);
    Put16(fbse, 0x00FF);
    Put32(fbse, static_cast<std::uint32_t>(blip.size()));
    Put32(fbse, 1);  // the one shape that shows it
    Put32(fbse, 0);
    fbse.insert(fbse.end(), {0, 0, 0, 0});
    fbse.insert(fbse.end(), blip.begin(), blip.end());
    store->Add(Atom(2, blipType, ftFBSE, std::move(fbse)));
    // The store's instance is its number of entries and has to follow every addition.
    store->SetInstance(static_cast<std::uint16_t>(store->Children.size()));
    return static_cast<std::uint32_t>(store->Children.size());
}

// ---- a sheet's drawing ----

void TEscherDrawing::Clear() {
    // Object ids start again at 1, and the empty drawing counts as parsed, so AddPicture can build
    // one from nothing. OnShape stays set.
    records_.clear();
    raw_.clear();
    extra_.clear();
    Notes.clear();
    parsed_ = true;
    nextObjectId_ = 1;
}

// Starts at the body of the first drawing record and takes in everything that belongs to the
// drawing, returning the number of records used up. Drawing data is joined in art; the other
// records are grouped in clients under the length that art had when they came, which later tells
// the atom they belong to.
int32_t TEscherDrawing::Read(TXLSStream& stream, std::uint16_t length) {
    // The drawing's bytes, and where in them the other records stood.
    std::vector<std::uint8_t> art(length);
    if (stream.Read(art.data(), length) < length) throw Exception("Unexpected end of file in a drawing");
    TBIFFRecordList read;  // the records as read
    read.push_back(std::make_unique<TBIFFRecord>(IdMsoDrawing, length, art.data()));
    std::vector<std::pair<std::size_t, TBIFFRecordList>> clients;
    int32_t count = 1;
    std::uint16_t last = IdMsoDrawing;
    bool chartObject = false;
    std::vector<std::uint8_t> data;
    for (;;) {
        const std::uint16_t next = stream.PeekRecordId();
        // A BOF is taken only after an OBJ of type 5, a chart, whose substream follows it; any
        // other BOF does not belong to the drawing and ends the loop.
        const bool mine = next == IdMsoDrawing || next == IdObj || next == IdTxo || next == 0x003C ||
                          (IsBofId(next) && chartObject);
        if (!mine) break;
        std::uint16_t id = 0;
        ReadRecord(stream, id, data);
        ++count;
        // Each record is kept in file order here, while the groups get copies. If the tree is
        // rejected after groups were moved into it, this list is still complete.
        read.push_back(std::make_unique<TBIFFRecord>(id, static_cast<std::uint16_t>(data.size()), data.data()));
        // A CONTINUE carries on whatever stood before it: drawing data after a drawing record, but
        // text or formatting after a TXO.
        if (id == IdMsoDrawing || (id == 0x003C && last == IdMsoDrawing)) {
            art.insert(art.end(), data.begin(), data.end());
            last = IdMsoDrawing;
            chartObject = false;
            continue;
        }
        // Records with no drawing data between them share a group, such as a TXO and its CONTINUE
        // records. An OBJ after 200 bytes of drawing and a TXO after 80 more give groups at 200
        // and 280.
        if (clients.empty() || clients.back().first != art.size()) clients.emplace_back(art.size(), TBIFFRecordList());
        TBIFFRecordList& group = clients.back().second;
        group.push_back(std::move(std::make_unique<TBIFFRecord>(id, static_cast<std::uint16_t>(data.size()), data.data())));
        if (id == IdObj) chartObject = data.size() >= 6 && W16(&data[4]) == 5;
        if (IsBofId(id)) {
            // The chart substream, up to and with its EOF.
            chartObject = false;
            // Depth counts the BOF already read, so nested substreams are passed over until the
            // EOF that matches it, or until the stream ends.
            for (int32_t depth = 1; depth > 0 && ReadRecord(stream, id, data);) {
                ++count;
                read.push_back(std::make_unique<TBIFFRecord>(id, static_cast<std::uint16_t>(data.size()), data.data()));
                group.push_back(std::make_unique<TBIFFRecord>(id, static_cast<std::uint16_t>(data.size()), data.data()));
                if (IsBofId(id)) ++depth;
                if (id == IdEOF) --depth;
            }
        }
        last = id;
    }
    // A second drawing of the same sheet is kept as read, after the first (whose shapes the
    // sheet's stores hold).
    if (!records_.empty() || !parsed_) {
        // Write puts extra_ behind the tree, so the second drawing follows the first in either
        // case.
        TBIFFRecordList& into = parsed_ ? extra_ : raw_;
        for (auto& record : read) into.push_back(std::move(record));
        return count;
    }
    try {
        records_ = Escher::Parse(art.data(), art.size());
    } catch (const Exception&) {
        parsed_ = false;
    }
    // Each group of records belongs to the atom that ends where they stood.
    std::size_t group = 0;
    std::size_t offset = 0;
    // Walks the tree in file order and counts the bytes as they stood in art, 8 for each header
    // plus the data of each atom. When the count after an atom equals the place of the next group,
    // that atom gets the group.
    std::function<void(TOfficeArtRecord&)> attach = [&](TOfficeArtRecord& record) {
        offset += 8;
        if (record.IsContainer()) {
            for (auto& child : record.Children) attach(*child);
            return;
        }
        offset += record.Data.size();
        if (group < clients.size() && clients[group].first == offset) record.Client = std::move(clients[group++].second);
    };
    if (parsed_) {
        for (auto& record : records_) attach(*record);
        // A group left over stood where no atom ends, so writing from the tree would lose it; the
        // drawing is then kept as records instead.
        parsed_ = group == clients.size() && records_.size() == 1 && records_.front()->Type == ftDgContainer;
    }
    if (!parsed_) {
        records_.clear();
        raw_ = std::move(read);
        return count;
    }
    // Shapes are reported only now that the tree is accepted and has its client records, since
    // MakeShape needs both.
    if (TOfficeArtRecord* shapes = records_.front()->Child(ftSpgrContainer)) Shapes(*shapes);
    return count;
}

// Goes through nested groups in file order and reports every shape that has a usable FSP atom, the
// groups' own shapes included. nextObjectId_ is kept above each object id found, so a picture
// added later does not repeat one.
void TEscherDrawing::Shapes(TOfficeArtRecord& group) {
    for (auto& child : group.Children) {
        if (child->Type == ftSpgrContainer) {
            Shapes(*child);
            continue;
        }
        if (child->Type != ftSpContainer) continue;
        TDrwShape shape;
        if (!MakeShape(*child, shape)) continue;
        nextObjectId_ = static_cast<std::uint16_t>(std::max<int32_t>(nextObjectId_, shape.ObjectId + 1));
        if (OnShape) OnShape(shape);
    }
}

// Fills shape from its container; only a missing or short FSP atom makes it fail, other absent
// parts just leave their fields alone. Container, Obj and ChartRecords point into the tree, so
// they hold only as long as the tree does.
bool TEscherDrawing::MakeShape(TOfficeArtRecord& container, TDrwShape& shape) const {
    const TOfficeArtRecord* fsp = container.Child(ftFSP);
    if (fsp == nullptr || fsp->Data.size() < 8) return false;
    shape.Container = &container;
    shape.ShapeType = fsp->Instance();
    shape.ShapeId = W32(fsp->Data.data());
    if (const TOfficeArtRecord* fopt = container.Child(ftFOPT)) {
        Escher::Property(*fopt, propPib, shape.PictureId);
        std::vector<std::uint8_t> name;
        if (Escher::ComplexProperty(*fopt, propName, name)) {
            std::u16string wide;
            // The name is UTF-16 with a closing zero, which is cut off below; an odd last byte is
            // left out.
            for (std::size_t i = 0; i + 1 < name.size(); i += 2) wide += static_cast<char16_t>(W16(&name[i]));
            while (!wide.empty() && wide.back() == 0) wide.pop_back();
            shape.Name = XLSUtils::Utf16ToUtf8(wide);
        }
    }
    // The word at 0 holds flags; the eight after it are column, offset, row, offset for each of
    // the two corners, in the order AddPicture writes them.
    if (const TOfficeArtRecord* anchor = container.Child(ftClientAnchor); anchor && anchor->Data.size() >= 18) {
        const std::uint8_t* a = anchor->Data.data();
        shape.HasClientAnchor = true;
        shape.Anchor = {W16(a + 2), W16(a + 4), W16(a + 6), W16(a + 8), W16(a + 10), W16(a + 12), W16(a + 14), W16(a + 16)};
    }
    if (TOfficeArtRecord* data = container.Child(ftClientData)) {
        for (auto& record : data->Client) {
            // The OBJ has to begin with ftCmo, 0x0015, for the words at 4 and 6 to be the object's
            // type and id.
            if (record->Id == IdObj && record->Length() >= 8 && record->GetWord(0) == 0x0015) {
                shape.Obj = record.get();
                shape.ObjectType = record->GetWord(4);
                shape.ObjectId = record->GetWord(6);
            } else if (IsBofId(record->Id)) {
                shape.ChartRecords = &data->Client;
            }
        }
    }
    if (shape.Obj != nullptr) {
        // The sub-records after ftCmo: a type and a length word each, up to ftEnd or the list
        // data, whose length word is not one.
        const std::vector<std::uint8_t>& d = shape.Obj->Data;
        // Object type 0x07 has its formula in sub-record 0x0004, the others in 0x0014.
        const std::uint16_t wanted = shape.ObjectType == 0x07 ? 0x0004 : 0x0014;
        for (std::size_t at = 0; at + 4 <= d.size();) {
            const std::uint16_t ft = W16(&d[at]);
            const std::size_t cb = W16(&d[at + 2]);
            if (ft == 0x0000 || ft == 0x0013 || at + 4 + cb > d.size()) break;
            if (ft == wanted) {
                // Both the offset and the copy begin at the length word, not at the formula. A
                // sub-record at 22 with length 10 gives offset 24 and 12 bytes.
                shape.LinkOffset = at + 2;
                shape.LinkFormula.assign(d.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                         d.begin() + static_cast<std::ptrdiff_t>(at + 4 + cb));
                break;
            }
            at += 4 + cb;
        }
    }
    if (const TOfficeArtRecord* box = container.Child(ftClientTextbox)) shape.Text = TxoText(box->Client);
    return true;
}

// Keeps the record's bytes for Write beside the decoded fields, and moves nextObjectId_ past the
// note's object id.
void TEscherDrawing::AddNote(const std::uint8_t* data, std::uint16_t length, const TEscherNote& note) {
    Notes.push_back(note);
    Notes.back().Record.assign(data, data + length);
    nextObjectId_ = static_cast<std::uint16_t>(std::max<int32_t>(nextObjectId_, note.ObjectId + 1));
}

// Does what Serialize does, but breaks the drawing data wherever an atom has client records. Data
// gathers in pending across atoms and containers; what is left after the last client record stays
// there for the caller to write. The lengths in the headers still span the whole tree, however
// many records it is split into.
void TEscherDrawing::WriteRecords(const TOfficeArtRecord& record, std::vector<std::uint8_t>& pending,
                                  TXLSStream& stream) const {
    Put16(pending, record.VerInstance);
    Put16(pending, record.Type);
    Put32(pending, record.Size() - 8);
    if (record.IsContainer()) {
        for (const auto& child : record.Children) WriteRecords(*child, pending, stream);
        return;
    }
    pending.insert(pending.end(), record.Data.begin(), record.Data.end());
    if (record.Client.empty()) return;
    // The records of the shape stand right behind the drawing data up to this atom.
    stream.WriteRecord(IdMsoDrawing, pending.data(), static_cast<int32_t>(pending.size()));
    pending.clear();
    for (const auto& client : record.Client) {
        stream.WriteRecord(client->Id, client->Data.data(), client->Length());
    }
}

// The order is fixed: the drawing, then further drawings as read, then the notes.
void TEscherDrawing::Write(TXLSStream& stream) const {
    if (parsed_) {
        std::vector<std::uint8_t> pending;
        for (const auto& record : records_) WriteRecords(*record, pending, stream);
        if (!pending.empty()) stream.WriteRecord(IdMsoDrawing, pending.data(), static_cast<int32_t>(pending.size()));
    } else {
        for (const auto& record : raw_) stream.WriteRecord(record->Id, record->Data.data(), record->Length());
    }
    for (const auto& record : extra_) stream.WriteRecord(record->Id, record->Data.data(), record->Length());
    for (const TEscherNote& note : Notes) {
        stream.WriteRecord(IdNote, note.Record.data(), static_cast<int32_t>(note.Record.size()));
    }
}

// Adds a picture shape for pib, the number that TEscherGroup::AddPicture returned, and reports it
// through OnShape. In a new workbook the first call gives the sheet's own group shape id 1024 and
// the picture 1025, so the FDG atom goes from count 1, last id 1024 to count 2, last id 1025.
bool TEscherDrawing::AddPicture(TEscherGroup& group, std::uint32_t pib, const std::string& name,
                                const TDrwAnchor& anchor) {
    if (!parsed_ || !group.Parsed() || pib == 0) return false;
    if (records_.empty()) {
        // A drawing of its own: the drawing atom and the group's own shape.
        const std::uint32_t dgId = group.NewDrawingId();
        const std::uint32_t spid = dgId == 0 ? 0 : group.NewShapeId(dgId);
        if (spid == 0) return false;
        auto dg = Container(ftDgContainer);
        std::vector<std::uint8_t> fdg;
        Put32(fdg, 1);
        Put32(fdg, spid);
        // The drawing's id is kept in the instance of this atom, where later calls read it back to
        // ask for shape ids.
        dg->Add(Atom(0, static_cast<std::uint16_t>(dgId), ftFDG, std::move(fdg)));
        TOfficeArtRecord* shapes = dg->Add(Container(ftSpgrContainer));
        TOfficeArtRecord* patriarch = shapes->Add(Container(ftSpContainer));
        patriarch->Add(Atom(1, 0, ftFSPGR, std::vector<std::uint8_t>(16, 0)));
        std::vector<std::uint8_t> fsp;
        Put32(fsp, spid);
        Put32(fsp, 0x0005);  // the group's own shape: fGroup, fPatriarch
        patriarch->Add(Atom(2, 0, ftFSP, std::move(fsp)));
        records_.push_back(std::move(dg));
    }
    TOfficeArtRecord& dg = *records_.front();
    TOfficeArtRecord* fdg = dg.Child(ftFDG);
    TOfficeArtRecord* shapes = dg.Child(ftSpgrContainer);
    if (fdg == nullptr || fdg->Data.size() < 8 || shapes == nullptr) return false;
    const std::uint32_t spid = group.NewShapeId(fdg->Instance());
    if (spid == 0) return false;
    Set32(fdg->Data, 0, W32(fdg->Data.data()) + 1);
    Set32(fdg->Data, 4, spid);

    auto container = Container(ftSpContainer);
    std::vector<std::uint8_t> fsp;
    Put32(fsp, spid);
    Put32(fsp, 0x0A00);  // fHaveAnchor, fHaveSpt
    // The instance is the shape type, 75 for a picture frame, and comes back as ShapeType in
    // MakeShape.
    container->Add(Atom(2, 75, ftFSP, std::move(fsp)));
    std::vector<std::uint8_t> table, complex;
    // 0x4000 says that the value is a picture number in the group's store.
    Put16(table, static_cast<std::uint16_t>(0x4000 | propPib));
    Put32(table, pib);
    std::u16string wide = XLSUtils::Utf8ToUtf16(name);
    if (!wide.empty()) {
        wide += u'\0';
        Put16(table, static_cast<std::uint16_t>(0x8000 | propName));
        // For complex data the value is its length in bytes with the closing zero: "Pic" has 4
        // units and gives 8.
        Put32(table, static_cast<std::uint32_t>(wide.size() * 2));
        for (char16_t c : wide) Put16(complex, c);
    }
    // Complex data must come behind the last table entry, which is why it was gathered apart.
    table.insert(table.end(), complex.begin(), complex.end());
    // The instance is the number of entries, 2 with a name and 1 without; Property and
    // ComplexProperty rely on it.
    container->Add(Atom(3, wide.empty() ? 1 : 2, ftFOPT, std::move(table)));
    std::vector<std::uint8_t> place;
    Put16(place, 0x0002);  // moves with the cells, keeps its size
    // Clamped because each value is stored as an unsigned word: -5 becomes 0 instead of wrapping
    // to 65,531.
    for (int32_t v : {anchor.Col1, anchor.Dx1, anchor.Row1, anchor.Dy1, anchor.Col2, anchor.Dx2, anchor.Row2, anchor.Dy2})
        Put16(place, static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)));
    container->Add(Atom(0, 0, ftClientAnchor, std::move(place)));
    // This atom has no data of its own. It marks the place in the drawing behind which
    // WriteRecords puts the OBJ record.
    TOfficeArtRecord* data = container->Add(Atom(0, 0, ftClientData));
    // OBJ: ftCmo (a picture, locked and printed), ftCf, ftPioGrbit, ftEnd.
    std::vector<std::uint8_t> obj;
    // The length 0x0012 counts three words, the type, the id and the flags, and the 12 zero bytes
    // after them. With the sub-records that follow, the OBJ has 22 + 16 = 38 bytes.
    Put16(obj, 0x0015);
    Put16(obj, 0x0012);
    Put16(obj, 0x0008);
    Put16(obj, nextObjectId_++);
    Put16(obj, 0x6011);
    obj.insert(obj.end(), 12, 0);
    for (std::uint16_t w : {0x0007, 0x0002, 0xFFFF, 0x0008, 0x0002, 0x0001, 0x0000, 0x0000}) Put16(obj, w);
    data->Client.push_back(std::make_unique<TBIFFRecord>(IdObj, static_cast<std::uint16_t>(obj.size()), obj.data()));
    TOfficeArtRecord* added = shapes->Add(std::move(container));
    TDrwShape shape;
    // The shape is made from the finished tree, so whoever listens gets it in the same form as one
    // read from a file.
    MakeShape(*added, shape);
    if (OnShape) OnShape(shape);
    return true;
}

// ---- the stores of the sheet ----

void TDrawingObjects::Clear() {
    // Empties the lists only; the records in the sheet's drawing stay as they are.
    for (TDrwShapeList* list : {&Texts, &Notes, &Basics, &AutoShapes, &Pictures}) list->clear();
}

int32_t TDrawingObjects::Count() const {
    return static_cast<int32_t>(Texts.size() + Notes.size() + Basics.size() + AutoShapes.size() + Pictures.size());
}

void TControlObjects::Clear() {
    for (TDrwShapeList* list : {&ListBoxes, &ComboBoxes, &Buttons, &CheckBoxes, &RadioButtons}) list->clear();
}

// Adds up the same five lists that Clear empties, so a further list has to go into both.
int32_t TControlObjects::Count() const {
    return static_cast<int32_t>(ListBoxes.size() + ComboBoxes.size() + Buttons.size() + CheckBoxes.size() +
                                RadioButtons.size());
}

}  // namespace qm
