/*
 * Stores and finds cells in run-length encoded row vectors, 256 rows to a block, and manages the
 * memory those vectors lie in. A store looks up the row in the block's offset table, then opens a
 * vector, extends its end, or unpacks and repacks it when the column lies inside the row. Room
 * comes from the arena while the block is the last area cut there, otherwise from the heap. A
 * store can move the whole data area, so vector and cell addresses obtained earlier must be
 * fetched again afterwards, and an iterator over that row needs a Reset. SetBlock has to come
 * before any work on rows.
 */
#include "excel/model/XLSMMU.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "foundation/ULargeMemory.h"
#include "foundation/Exception.h"

namespace qm {

using namespace XLSMMUBytes;

namespace {

// The top bit is free to mark a skip because a cell run counts at most 127 cells.
bool IsSkip(const std::uint8_t* run) {
    return (run[0] & 0x80) != 0;
}

// Columns a run covers.
int32_t RunColumns(const std::uint8_t* run) {
    if (IsSkip(run)) return run[0] & 0x7F;
    // A variable-length run holds exactly one cell, marked by the top bit of its code.
    return (run[1] & 0x80) ? 1 : run[0];
}

}  // namespace

// ---- vectors ----

std::uint8_t* TXLSMMUVectorManager::WriteSkips(std::uint8_t* p, int32_t gap) {
    // A gap of 300 becomes 0xFF, 0xFF, 0xAE (127 + 127 + 46), the three bytes SkipBytes(300)
    // reserves. A gap of 0 writes nothing.
    for (; gap >= 127; gap -= 127) *p++ = 0xFF;
    if (gap > 0) *p++ = static_cast<std::uint8_t>(0x80 + gap);
    return p;
}

int32_t TXLSMMUVectorManager::RunSize(const std::uint8_t* run) {
    if (IsSkip(run)) return 1;
    if (run[1] & 0x80) return XLS_VAR_RUN_HEADER + I32(run + 2);
    // Count and code, then the cells: five cells of code 8, at 8 bytes each, take 2 + 40 = 42
    // bytes.
    return 2 + run[0] * XLSCellSizes[run[1]];
}

// The size is not stored for a row with cells; it follows from the last run, which the header
// locates. Without cells that same field holds the size itself, so the column count must be tested
// first.
int32_t TXLSMMUVectorManager::VectorSize(const std::uint8_t* vector) {
    if (ColumnCount(vector) == 0) return I32(vector + 2);
    const int32_t last = I32(vector + 2);
    return last + RunSize(vector + last);
}

int32_t TXLSMMUVectorManager::FirstCol(const std::uint8_t* vector) {
    if (ColumnCount(vector) == 0) return -1;
    int32_t col = 0;
    // Ends without a bounds check because the last run of a row with cells is always a cell run.
    for (const std::uint8_t* p = vector + XLS_VECTOR_HEADER; IsSkip(p); ++p) col += p[0] & 0x7F;
    return col;
}

// ---- finding ----

void TXLSMMUVectorIterator::Seek(const std::uint8_t* vector, int64_t key, int32_t col) {
    // Runs can only be walked forwards, so another vector or a column before the remembered run
    // starts again at the first run. The position is kept as an offset, which stays right when the
    // data area moves but the vector's contents do not change.
    if (key != key_ || col < runCol_) {
        key_ = key;
        runOffset_ = XLS_VECTOR_HEADER;
        runCol_ = 0;
    }
    // Ends only for a column below the column count; beyond it the walk would read past the
    // vector. Both callers check this first.
    for (;;) {
        const std::uint8_t* run = vector + runOffset_;
        const int32_t n = RunColumns(run);
        if (col < runCol_ + n) return;
        runOffset_ += TXLSMMUVectorManager::RunSize(run);
        runCol_ += n;
    }
}

// On nullptr, code is left untouched. For a variable-length cell it comes back with bit 0x80 set,
// which tells the caller that the address is that of the length field.
std::uint8_t* TXLSMMUVectorIterator::Find(std::uint8_t* vector, int64_t key, int32_t col, std::uint8_t& code) {
    if (col < 0 || col >= TXLSMMUVectorManager::ColumnCount(vector)) return nullptr;
    Seek(vector, key, col);
    std::uint8_t* run = vector + runOffset_;
    if (IsSkip(run)) return nullptr;
    code = run[1];
    if (code & 0x80) return run + 2;
    return run + 2 + (col - runCol_) * XLSCellSizes[code];
}

std::uint8_t* TXLSMMUVectorIterator::FindNext(std::uint8_t* vector, int64_t key, int32_t& col, std::uint8_t& code) {
    const int32_t count = TXLSMMUVectorManager::ColumnCount(vector);
    if (col < 0) col = 0;
    while (col < count) {
        Seek(vector, key, col);
        std::uint8_t* run = vector + runOffset_;
        if (IsSkip(run)) {
            // Continues at the first column behind this skip byte; a gap over 127 columns takes
            // one turn per skip byte.
            col = runCol_ + (run[0] & 0x7F);
            continue;
        }
        code = run[1];
        if (code & 0x80) return run + 2;
        return run + 2 + (col - runCol_) * XLSCellSizes[code];
    }
    return nullptr;
}

// ---- rebuilding ----

void TXLSMMURebuildVector::Unpack(const std::uint8_t* vector) {
    // Copies each cell into buffer_ as its code followed by its data, and notes in entries_ where
    // it starts, or kEmpty. The copy is complete, so the vector may be overwritten afterwards.
    buffer_.clear();
    entries_.clear();
    const int32_t count = TXLSMMUVectorManager::ColumnCount(vector);
    const std::uint8_t* p = vector + XLS_VECTOR_HEADER;
    while (static_cast<int32_t>(entries_.size()) < count) {
        if (IsSkip(p)) {
            entries_.insert(entries_.end(), p[0] & 0x7F, kEmpty);
        } else if (p[1] & 0x80) {
            entries_.push_back(static_cast<int32_t>(buffer_.size()));
            // Starts at p + 1 to leave out the count: the code, the 4-byte length and the data are
            // kept, 5 + L bytes.
            buffer_.insert(buffer_.end(), p + 1, p + XLS_VAR_RUN_HEADER + I32(p + 2));
        } else {
            const int32_t size = XLSCellSizes[p[1]];
            for (int32_t i = 0; i < p[0]; ++i) {
                entries_.push_back(static_cast<int32_t>(buffer_.size()));
                buffer_.push_back(p[1]);
                const std::uint8_t* cell = p + 2 + i * size;
                buffer_.insert(buffer_.end(), cell, cell + size);
            }
        }
        p += TXLSMMUVectorManager::RunSize(p);
    }
}

void TXLSMMURebuildVector::SetCell(int32_t col, std::uint8_t code, int32_t varLength) {
    if (col >= static_cast<int32_t>(entries_.size())) entries_.resize(static_cast<std::size_t>(col) + 1, kEmpty);
    // A replaced cell's old bytes stay in buffer_ but nothing points to them any more, so they are
    // not packed. The new cell's data is zero until the caller fills it.
    entries_[static_cast<std::size_t>(col)] = static_cast<int32_t>(buffer_.size());
    buffer_.push_back(code);
    if (code & 0x80) {
        const std::size_t at = buffer_.size();
        buffer_.resize(at + 4 + static_cast<std::size_t>(varLength));
        PutI32(buffer_.data() + at, varLength);
    } else {
        buffer_.resize(buffer_.size() + XLSCellSizes[code]);
    }
    newCol_ = col;
}

// PackedSize and Pack both split the row through this method, which keeps their results equal. A
// gap is returned whole, since WriteSkips divides it.
int32_t TXLSMMURebuildVector::GroupEnd(int32_t i) const {
    const auto n = static_cast<int32_t>(entries_.size());
    const int32_t e = entries_[static_cast<std::size_t>(i)];
    int32_t j = i + 1;
    if (e == kEmpty) {
        while (j < n && entries_[static_cast<std::size_t>(j)] == kEmpty) ++j;
        return j;
    }
    const std::uint8_t code = buffer_[static_cast<std::size_t>(e)];
    if (code & 0x80) return j;
    // The count must fit in seven bits: 200 neighbouring cells of one code become runs of 127 and
    // 73.
    while (j < n && j - i < 127 && entries_[static_cast<std::size_t>(j)] != kEmpty &&
           buffer_[static_cast<std::size_t>(entries_[static_cast<std::size_t>(j)])] == code) {
        ++j;
    }
    return j;
}

int32_t TXLSMMURebuildVector::PackedSize() const {
    int32_t size = XLS_VECTOR_HEADER;
    const auto n = static_cast<int32_t>(entries_.size());
    for (int32_t i = 0, j = 0; i < n; i = j) {
        j = GroupEnd(i);
        const int32_t e = entries_[static_cast<std::size_t>(i)];
        if (e == kEmpty) {
            size += TXLSMMUVectorManager::SkipBytes(j - i);
        } else if (const std::uint8_t code = buffer_[static_cast<std::size_t>(e)]; code & 0x80) {
            size += XLS_VAR_RUN_HEADER + I32(buffer_.data() + e + 1);
        } else {
            size += 2 + (j - i) * XLSCellSizes[code];
        }
    }
    return size;
}

std::uint8_t* TXLSMMURebuildVector::Pack(std::uint8_t* vector, int32_t& written) const {
    std::uint8_t* p = vector + XLS_VECTOR_HEADER;
    std::uint8_t* result = nullptr;
    // Follows the cell runs only, as the header must name the last of them.
    std::uint8_t* lastRun = p;
    const auto n = static_cast<int32_t>(entries_.size());
    for (int32_t i = 0, j = 0; i < n; i = j) {
        j = GroupEnd(i);
        const int32_t e = entries_[static_cast<std::size_t>(i)];
        if (e == kEmpty) {
            p = TXLSMMUVectorManager::WriteSkips(p, j - i);
            continue;
        }
        const std::uint8_t code = buffer_[static_cast<std::size_t>(e)];
        lastRun = p;
        if (code & 0x80) {
            const int32_t length = I32(buffer_.data() + e + 1);
            *p++ = 1;
            std::memcpy(p, buffer_.data() + e, static_cast<std::size_t>(5 + length));
            // Steps over the code to the length field, matching what Find returns for such a cell.
            if (i == newCol_) result = p + 1;
            p += 5 + length;
            continue;
        }
        const int32_t s = XLSCellSizes[code];
        *p++ = static_cast<std::uint8_t>(j - i);
        *p++ = code;
        for (int32_t c = i; c < j; ++c) {
            // Addresses the new cell within its run, which may also hold neighbours of the same
            // code.
            if (c == newCol_) result = p;
            std::memcpy(p, buffer_.data() + entries_[static_cast<std::size_t>(c)] + 1, static_cast<std::size_t>(s));
            p += s;
        }
    }
    PutU16(vector, static_cast<std::uint16_t>(n));
    PutI32(vector + 2, static_cast<int32_t>(lastRun - vector));
    written = static_cast<int32_t>(p - vector);
    return result;
}

// ---- the block ----

// ---- the arena ----

std::uint8_t* TXLSMMUArena::Cut(int32_t size) {
    constexpr std::size_t MaxSlab = 2 * ULargeMemory::HugePage;
    const auto bytes = static_cast<std::size_t>(size);
    // Refusing big areas bounds the waste: the tail given up when a new slab opens is smaller than
    // the area asked for, so under a quarter of MaxSlab.
    if (bytes > MaxSlab / 4) return nullptr;
    if (slabs_.empty() || used_ + bytes > slabs_.back().Size) {
        // Small sheets stay small; big ones get slabs of huge pages.
        std::size_t slab = slabs_.empty() ? firstSlab_ : std::min(slabs_.back().Size * 2, MaxSlab);
        if (slab >= ULargeMemory::HugeFrom) slab = std::max(slab, ULargeMemory::HugePage);
        while (slab < bytes) slab *= 2;
        // Makes the room first, so that push_back cannot throw once the slab is allocated and lose
        // it.
        slabs_.reserve(slabs_.size() + 1);
        slabs_.push_back({static_cast<std::uint8_t*>(ULargeMemory::Allocate(slab)), slab});
        used_ = 0;
    }
    std::uint8_t* area = slabs_.back().Data + used_;
    used_ += bytes;
    last_ = area;
    return area;
}

bool TXLSMMUArena::Resize(const std::uint8_t* area, int32_t size) {
    // The null test matters for an empty arena, where last_ is null too and there is no slab to
    // look at.
    if (area == nullptr || area != last_) return false;
    const TSlab& slab = slabs_.back();
    const auto at = static_cast<std::size_t>(area - slab.Data);
    if (at + static_cast<std::size_t>(size) > slab.Size) return false;
    // Shrinking moves the mark back, so the next Cut starts right behind the area.
    used_ = at + static_cast<std::size_t>(size);
    return true;
}

// Takes the memory away under every area cut so far; blocks still marked InArena must not be read
// afterwards.
void TXLSMMUArena::Clear() {
    for (const TSlab& slab : slabs_) ULargeMemory::Free(slab.Data, slab.Size);
    slabs_.clear();
    used_ = 0;
    last_ = nullptr;
}

// ---- the block ----

void TXLSMMUBlockManager::Reserve(int32_t size) {
    TXLSMMUBlock& b = *block_;
    if (size <= b.Capacity) return;
    // Grows by half again; a trimmed block has been read in already, so a quarter.
    const int32_t step = b.Trimmed ? b.Capacity / 4 : b.Capacity / 2;
    // A block of 1000 bytes that needs 1010 gets 1500, or 1250 once trimmed. FirstCapacity counts
    // for a block without memory only.
    const int32_t capacity = std::max({size, b.Capacity + step, b.Capacity ? 256 : FirstCapacity});
    if (arena_ != nullptr && (b.Data == nullptr || b.InArena)) {
        if (b.Data == nullptr) {
            // When the arena refuses, the realloc below gets a null pointer and so allocates a new
            // area.
            if (std::uint8_t* area = arena_->Cut(capacity)) {
                b.Data = area;
                b.Capacity = capacity;
                b.InArena = true;
                return;
            }
        } else if (arena_->Resize(b.Data, capacity)) {
            b.Capacity = capacity;
            return;
        } else {
            // Not the block being filled: it moves to memory of its own.
            auto* data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
            if (!data) throw std::bad_alloc();
            std::memcpy(data, b.Data, static_cast<std::size_t>(b.UsedSize));
            b.Data = data;
            b.Capacity = capacity;
            // From here on the block is grown by realloc and released by free. Its old area stays
            // in the slab until the arena is cleared.
            b.InArena = false;
            return;
        }
    }
    auto* data = static_cast<std::uint8_t*>(std::realloc(b.Data, static_cast<std::size_t>(capacity)));
    // Tested before b.Data is assigned: a failed realloc leaves the old area valid, and the block
    // still points to it.
    if (!data) throw std::bad_alloc();
    b.Data = data;
    b.Capacity = capacity;
}

void TXLSMMUBlockManager::Trim(TXLSMMUBlock& block) {
    block.Trimmed = true;
    // An empty block is left alone because realloc to size zero may free the area.
    if (block.Capacity <= block.UsedSize || block.UsedSize == 0) return;
    if (block.InArena) {
        // Works only while this block is the last area cut; otherwise it keeps its capacity.
        if (arena_ != nullptr && arena_->Resize(block.Data, block.UsedSize)) block.Capacity = block.UsedSize;
        return;
    }
    if (auto* data = static_cast<std::uint8_t*>(std::realloc(block.Data, static_cast<std::size_t>(block.UsedSize)))) {
        block.Data = data;
        block.Capacity = block.UsedSize;
    }
}

void TXLSMMUBlockManager::Free(TXLSMMUBlock& block) {
    if (!block.InArena) std::free(block.Data);
    block.Data = nullptr;
    block.Capacity = block.UsedSize = 0;
    block.InArena = false;
}

std::uint8_t* TXLSMMUBlockManager::AppendVector(int32_t row, int32_t size) {
    TXLSMMUBlock& b = *block_;
    // Must come before Data is used, since growing can move the area. The new bytes are not
    // initialised; the caller writes header and row record.
    Reserve(b.UsedSize + size);
    const int32_t off = b.UsedSize;
    b.UsedSize += size;
    b.RowOffsets[static_cast<std::size_t>(row)] = off;
    b.LastOffset = off;
    return b.Data + off;
}

// Moves the vectors behind this one by the difference, which is negative when a smaller cell
// replaces a larger one. With vectors at 0, 40 and 100, growing the second from 60 to 70 bytes
// moves the third to 110.
std::uint8_t* TXLSMMUBlockManager::ResizeVector(int32_t row, int32_t from, int32_t to) {
    TXLSMMUBlock& b = *block_;
    const int32_t off = b.RowOffsets[static_cast<std::size_t>(row)];
    const int32_t delta = to - from;
    const int32_t end = off + from;
    if (delta > 0) Reserve(b.UsedSize + delta);
    if (end < b.UsedSize) {
        std::memmove(b.Data + end + delta, b.Data + end, static_cast<std::size_t>(b.UsedSize - end));
    }
    b.UsedSize += delta;
    // The last vector of the area has nothing behind it to move.
    if (off != b.LastOffset) {
        for (int32_t& o : b.RowOffsets) {
            // Rows without a vector hold -1 and are never above off, so they stay unmarked.
            if (o > off) o += delta;
        }
        b.LastOffset += delta;
    }
    return b.Data + off;
}

std::uint8_t* TXLSMMUBlockManager::GetRowRecord(int32_t row) {
    if (std::uint8_t* v = Vector(row)) return v + 6;
    std::uint8_t* v = AppendVector(row, XLS_VECTOR_HEADER);
    PutU16(v, 0);
    // With no columns, this field is the vector size that VectorSize returns.
    PutI32(v + 2, XLS_VECTOR_HEADER);
    std::memcpy(v + 6, XLSRowRecordTemplate.data(), XLS_ROW_RECORD_SIZE);
    return v + 6;
}

std::uint8_t* TXLSMMUBlockManager::StoreVarCell(int32_t row, int32_t col, std::uint8_t code, int32_t length) {
    return Store(row, col, static_cast<std::uint8_t>(code | 0x80), XLS_VAR_RUN_HEADER + length, length);
}

std::uint8_t* TXLSMMUBlockManager::Store(int32_t row, int32_t col, std::uint8_t code, int32_t runBytes,
                                         int32_t varLength) {
    using VM = TXLSMMUVectorManager;
    const bool variable = (code & 0x80) != 0;
    std::uint8_t* v = Vector(row);
    auto startRun = [&](std::uint8_t* run) {
        run[0] = 1;
        run[1] = code;
        if (variable) PutI32(run + 2, varLength);
        return run + 2;
    };
    if (!v || VM::ColumnCount(v) == 0) {
        // For an 8-byte cell in column 130 of an empty row: header 12, two skip bytes, run 10,
        // together 24 bytes, with the run at offset 14.
        const int32_t size = XLS_VECTOR_HEADER + VM::SkipBytes(col) + runBytes;
        if (v) {
            v = ResizeVector(row, XLS_VECTOR_HEADER, size);
        } else {
            v = AppendVector(row, size);
            std::memcpy(v + 6, XLSRowRecordTemplate.data(), XLS_ROW_RECORD_SIZE);
        }
        std::uint8_t* run = VM::WriteSkips(v + XLS_VECTOR_HEADER, col);
        PutU16(v, static_cast<std::uint16_t>(col + 1));
        PutI32(v + 2, static_cast<int32_t>(run - v));
        return startRun(run);
    }
    const int32_t count = VM::ColumnCount(v);
    if (col >= count) {
        const int32_t size = VM::VectorSize(v);
        const std::uint8_t* last = v + I32(v + 2);
        // The right neighbour of a matching run joins it and costs no run header. The test comes
        // before ResizeVector, after which last may point into memory given up.
        if (col == count && !variable && last[1] == code && last[0] < 127) {
            v = ResizeVector(row, size, size + XLSCellSizes[code]);
            ++v[I32(v + 2)];
            PutU16(v, static_cast<std::uint16_t>(col + 1));
            return v + size;
        }
        const int32_t gap = col - count;
        v = ResizeVector(row, size, size + VM::SkipBytes(gap) + runBytes);
        std::uint8_t* run = VM::WriteSkips(v + size, gap);
        PutU16(v, static_cast<std::uint16_t>(col + 1));
        PutI32(v + 2, static_cast<int32_t>(run - v));
        return startRun(run);
    }
    // Inside the row: repack it.
    rebuild_.Unpack(v);
    // Replaces the cell or fills the gap at this column. A different code in the middle of a run
    // of five splits it into runs of 2, 1 and 2.
    rebuild_.SetCell(col, code, varLength);
    const int32_t packed = rebuild_.PackedSize();
    v = ResizeVector(row, VM::VectorSize(v), packed);
    int32_t written = 0;
    std::uint8_t* cell = rebuild_.Pack(v, written);
    // A difference would mean that the vector overlaps the next one or leaves a hole before it.
    if (written != packed) throw Exception("Rebuild ex mem error");
    return cell;
}

std::uint8_t* TXLSMMUBlockManager::NextRow(int32_t& row) const {
    for (int32_t r = row < 0 ? 0 : row; r < 256; ++r) {
        if (std::uint8_t* v = Vector(r)) {
            row = r;
            return v;
        }
    }
    row = -1;
    return nullptr;
}

void TXLSMMUBlockManager::GetDimension(int32_t& firstRow, int32_t& lastRow, int32_t& firstCol,
                                       int32_t& lastCol) const {
    // These starting values remain when nothing is found, so first is greater than last: for rows
    // and columns in an empty block, for columns alone when there are only row records.
    firstRow = firstCol = 2147483647;
    lastRow = lastCol = -2147483646;
    for (int32_t r = 0; r < 256; ++r) {
        const std::uint8_t* v = Vector(r);
        if (!v) continue;
        firstRow = std::min(firstRow, r);
        lastRow = std::max(lastRow, r);
        if (TXLSMMUVectorManager::ColumnCount(v) == 0) continue;
        firstCol = std::min(firstCol, TXLSMMUVectorManager::FirstCol(v));
        lastCol = std::max(lastCol, TXLSMMUVectorManager::LastCol(v));
    }
}

}  // namespace qm
