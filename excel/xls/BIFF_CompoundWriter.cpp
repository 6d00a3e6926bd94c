/*
 * Takes the workbook stream in pieces and places them in the file at once where it can. Bytes
 * gather in small_ until the stream reaches the cutoff; Spill then moves them behind a blank
 * header sector. After that, short writes collect in pending_ and long ones go straight to the
 * file. Stream position p lies at file offset 512 + p, which lets the caller seek back and
 * overwrite earlier bytes. Finish comes last and once, since it appends the tables right after the
 * stream and fills in the header.
 */
#include "excel/xls/BIFF_CompoundWriter.h"

#include <algorithm>
#include <cstring>

#include "excel/xls/BIFF_Utils.h"
#include "services/cfb/UCompoundFile.h"

namespace qm {

namespace {

constexpr std::uint32_t EndOfChain = 0xFFFFFFFE, FreeSect = 0xFFFFFFFF, FatSect = 0xFFFFFFFD,
                        DifSect = 0xFFFFFFFC, NoStream = 0xFFFFFFFF;
// The header has room for 109 FAT sector numbers, as 76 + 109 * 4 = 512. A sector holds 512 / 4 =
// 128 numbers.
constexpr std::size_t HeaderDifat = 109, PerSector = 128;


// A directory entry: name, type (5 root, 2 stream), child, start sector and size.
void Entry(std::uint8_t* e, const char* name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
           std::uint32_t size) {
    const std::size_t length = std::strlen(name);
    for (std::size_t i = 0; i < length; ++i) StoreBiffWord(e + 2 * i, static_cast<std::uint8_t>(name[i]));
    // The length is in bytes and includes the terminator: "Workbook" gives (8 + 1) * 2 = 18. The
    // terminator itself isn't stored, so the entry must be zeroed beforehand.
    StoreBiffWord(e + 64, static_cast<std::uint16_t>((length + 1) * 2));
    e[66] = type;
    e[67] = 1;  // black
    StoreBiffDWord(e + 68, NoStream);
    StoreBiffDWord(e + 72, NoStream);
    StoreBiffDWord(e + 76, child);
    StoreBiffDWord(e + 116, start);
    StoreBiffDWord(e + 120, size);
}

}  // namespace

std::int64_t TCfbWorkbookWriter::Read(void*, std::int64_t) { throw EStreamError("Stream read error"); }

// The position is held between 0 and the size, so a write can overwrite or extend the stream but
// never leave a gap.
std::int64_t TCfbWorkbookWriter::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t target = origin == soBeginning ? offset : origin == soCurrent ? position_ + offset : size_ + offset;
    position_ = std::clamp<std::int64_t>(target, 0, size_);
    return position_;
}

void TCfbWorkbookWriter::Spill() {
    // The header's sector stays free until Finish knows what it says.
    const std::vector<std::uint8_t> header(SectorSize, 0);
    file_.WriteBuffer(header.data(), SectorSize);
    if (!small_.empty()) file_.WriteBuffer(small_.data(), static_cast<std::int64_t>(small_.size()));
    small_ = {};
    spilled_ = true;
}

std::int64_t TCfbWorkbookWriter::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // A stream is at most 2 GiB here, as the records' 32-bit offsets allow.
    if (position_ + count > 0x7FFFFFFF) throw EStreamError("The workbook stream is larger than 2 GiB");
    // The end of the write decides: 96 bytes at position 4000 reach 4096 and spill before they are
    // stored. A stream of exactly 4096 bytes already belongs in ordinary sectors.
    if (!spilled_ && position_ + count >= MiniCutoff) Spill();
    if (!spilled_) {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        if (static_cast<std::size_t>(position_ + count) > small_.size()) small_.resize(static_cast<std::size_t>(position_ + count));
        std::memcpy(small_.data() + position_, p, static_cast<std::size_t>(count));
    } else {
        constexpr std::size_t pendingSize = 1 << 16;
        const auto n = static_cast<std::size_t>(count);
        // pending_ holds one unbroken run. With 100 bytes pending from 5000, a write at 5100 joins
        // them, while one at 20 or one that would pass 64 KiB sends them to the file first.
        if (!pending_.empty() &&
            (position_ != pendingAt_ + static_cast<std::int64_t>(pending_.size()) || pending_.size() + n > pendingSize))
            WritePending();
        // pending_ is empty here, since a block this long has just forced it out. Older bytes
        // therefore can't land on top of these later.
        if (n >= pendingSize) {
            file_.Seek(SectorSize + position_, soBeginning);
            file_.WriteBuffer(buffer, count);
        } else {
            if (pending_.empty()) pendingAt_ = position_;
            const auto* p = static_cast<const std::uint8_t*>(buffer);
            pending_.insert(pending_.end(), p, p + n);
        }
    }
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}

void TCfbWorkbookWriter::WritePending() {
    if (pending_.empty()) return;
    file_.Seek(SectorSize + pendingAt_, soBeginning);
    file_.WriteBuffer(pending_.data(), static_cast<std::int64_t>(pending_.size()));
    pending_.clear();
}

void TCfbWorkbookWriter::Finish() {
    WritePending();
    if (!spilled_) {
        TCompoundFile storage;
        // Nothing has reached the file yet on this path, so the storage writes the whole of it,
        // header included.
        storage.Root().CreateStream("Workbook")->Bytes() = small_;
        storage.Save([&](const void* data, std::size_t size) { file_.WriteBuffer(data, static_cast<std::int64_t>(size)); });
        return;
    }
    // Sectors: the stream's, then the FAT's, the DIFAT's and the directory's one.
    const std::size_t streamSectors = static_cast<std::size_t>((size_ + SectorSize - 1) / SectorSize);
    // The FAT also lists its own sectors, the DIFAT's and the directory, so its size is raised
    // until it fits. For 127 stream sectors, 127 + 1 + 1 = 129 entries need a second FAT sector;
    // then 130 entries fit in two.
    std::size_t fat = 1, difat = 0;
    for (;;) {
        // A DIFAT sector names 127 FAT sectors, its last number being the link: 110 to 236 FAT
        // sectors need one, 237 need two.
        difat = fat > HeaderDifat ? (fat - HeaderDifat + PerSector - 2) / (PerSector - 1) : 0;
        const std::size_t needed = (streamSectors + fat + difat + 1 + PerSector - 1) / PerSector;
        if (needed <= fat) break;
        fat = needed;
    }
    const auto firstFat = static_cast<std::uint32_t>(streamSectors);
    const auto firstDifat = static_cast<std::uint32_t>(streamSectors + fat);
    const auto directory = static_cast<std::uint32_t>(streamSectors + fat + difat);

    file_.Seek(0, soEnd);
    // Fills the last stream sector, as the tables must start on a sector boundary: 5000 bytes
    // leave 392 in the tenth sector, so 120 zeros follow. The outer remainder gives 0 for a full
    // sector.
    const std::int64_t tail = (SectorSize - size_ % SectorSize) % SectorSize;
    if (tail > 0) {
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(tail), 0);
        file_.WriteBuffer(zeros.data(), tail);
    }
    std::vector<std::uint8_t> sector(SectorSize);
    std::size_t next = 0;  // the FAT entry that comes next
    for (std::size_t s = 0; s < fat; ++s) {
        for (std::size_t i = 0; i < PerSector; ++i, ++next) {
            std::uint32_t value = FreeSect;
            // Each stream entry names the next sector. With 10 stream sectors, entries 0 to 8 hold
            // 1 to 9, entry 9 ends the chain, 10 marks the FAT, 11 is the directory's one-sector
            // chain and the rest are free.
            if (next < streamSectors) value = next + 1 == streamSectors ? EndOfChain : static_cast<std::uint32_t>(next + 1);
            else if (next < firstDifat) value = FatSect;
            else if (next < directory) value = DifSect;
            else if (next == directory) value = EndOfChain;
            StoreBiffDWord(sector.data() + 4 * i, value);
        }
        file_.WriteBuffer(sector.data(), SectorSize);
    }
    // FAT sectors past the header's 109, 127 to a DIFAT sector, each naming the next.
    for (std::size_t d = 0; d < difat; ++d) {
        for (std::size_t i = 0; i < PerSector - 1; ++i) {
            const std::size_t f = HeaderDifat + d * (PerSector - 1) + i;
            StoreBiffDWord(sector.data() + 4 * i, f < fat ? static_cast<std::uint32_t>(firstFat + f) : FreeSect);
        }
        StoreBiffDWord(sector.data() + 4 * (PerSector - 1), d + 1 < difat ? static_cast<std::uint32_t>(firstDifat + d + 1) : EndOfChain);
        file_.WriteBuffer(sector.data(), SectorSize);
    }
    // The buffer still holds table numbers, and Entry sets only some of an entry's bytes.
    std::fill(sector.begin(), sector.end(), 0);
    // The root's child is entry 1, the workbook. Its own chain is empty because no mini stream
    // exists on this path.
    Entry(sector.data(), "Root Entry", 5, 1, EndOfChain, 0);
    Entry(sector.data() + 128, "Workbook", 2, NoStream, 0, static_cast<std::uint32_t>(size_));
    // A directory sector has four entries. The two unused ones need their links set to none,
    // because a 0 would point at the root.
    for (std::size_t e = 2; e < 4; ++e) {
        std::uint8_t* p = sector.data() + 128 * e;
        StoreBiffDWord(p + 68, NoStream);
        StoreBiffDWord(p + 72, NoStream);
        StoreBiffDWord(p + 76, NoStream);
    }
    file_.WriteBuffer(sector.data(), SectorSize);

    std::fill(sector.begin(), sector.end(), 0);
    std::uint8_t* h = sector.data();
    static constexpr std::uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, Signature, 8);
    StoreBiffWord(h + 24, 0x003E);
    StoreBiffWord(h + 26, 0x0003);
    StoreBiffWord(h + 28, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 for 512 bytes and, below, 6 for mini sectors of
    // 64.
    StoreBiffWord(h + 30, 9);
    StoreBiffWord(h + 32, 6);
    StoreBiffDWord(h + 44, static_cast<std::uint32_t>(fat));
    StoreBiffDWord(h + 48, directory);
    StoreBiffDWord(h + 56, static_cast<std::uint32_t>(MiniCutoff));
    StoreBiffDWord(h + 60, EndOfChain);
    StoreBiffDWord(h + 68, difat > 0 ? firstDifat : EndOfChain);
    StoreBiffDWord(h + 72, static_cast<std::uint32_t>(difat));
    for (std::size_t i = 0; i < HeaderDifat; ++i)
        StoreBiffDWord(h + 76 + 4 * i, i < fat ? static_cast<std::uint32_t>(firstFat + i) : FreeSect);
    // The header goes over the blank sector left by Spill, now that the table positions are known.
    // The file is then left positioned at its end.
    file_.Seek(0, soBeginning);
    file_.WriteBuffer(h, SectorSize);
    file_.Seek(0, soEnd);
}

}  // namespace qm
