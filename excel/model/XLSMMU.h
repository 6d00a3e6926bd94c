#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

// The memory under a worksheet's cells: blocks of 256 rows, each row one
// run-length encoded vector of its cells in column order. Nothing here knows
// what a cell means; a storage code byte tells a cell's size.
//
// Row vector (little-endian):
//   0  u16  column count (last stored column + 1; 0 when the row has no cells)
//   2  i32  offset of the last run's header, or the vector size when there are no cells
//   6  R    the row record
//   6+R     runs: skip 0x80+n (n empty columns, 1..127); fixed cells n (1..127),
//           code, n cells of the code's size; a variable-length cell 1, code|0x80,
//           u32 length L, L bytes. The last run is always a cell run.
namespace qm {

static_assert(std::endian::native == std::endian::little, "the cell layout is little-endian");

inline constexpr int32_t XLS_ROW_RECORD_SIZE = 6;
inline constexpr int32_t XLS_VECTOR_HEADER = 6 + XLS_ROW_RECORD_SIZE;
// Bytes of a variable-length run before its data: count, code, 32-bit length.
inline constexpr int32_t XLS_VAR_RUN_HEADER = 6;

// Data size of one fixed-size cell per storage code (the style field included).
inline constexpr std::array<std::uint8_t, 256> XLSCellSizes = [] {
    std::array<std::uint8_t, 256> sizes{};
    const std::uint8_t plain[] = {0, 0, 1, 2, 4, 4, 4, 4, 8, 2, 4, 1, 1};  // codes 0..12
    for (int code = 1; code <= 12; ++code) {
        sizes[code] = plain[code];  // a blank always carries a style: code 1 is unused
        sizes[code | 0x40] = static_cast<std::uint8_t>(plain[code] + 2);
    }
    return sizes;
}();

// Flags 0, style 0, outline level 0, height 300 twips.
inline constexpr std::array<std::uint8_t, XLS_ROW_RECORD_SIZE> XLSRowRecordTemplate = {0, 0, 0, 0, 0x2C, 0x01};

namespace XLSMMUBytes {
inline std::uint16_t U16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline int32_t I32(const std::uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline void PutI32(std::uint8_t* p, int32_t v) {
    std::memcpy(p, &v, 4);
}
}  // namespace XLSMMUBytes

// One block of 256 rows. The vectors lie back to back in the data area in the
// order they were made.
struct TXLSMMUBlock {
    TXLSMMUBlock() { RowOffsets.fill(-1); }

    int32_t UsedSize = 0;
    int32_t Capacity = 0;
    std::uint8_t* Data = nullptr;  // owned by the cell store
    int32_t LastOffset = -1;       // the vector that ends the used area
    bool Trimmed = false;          // shrunk to fit once, when the store moved on
    bool InArena = false;          // cut from the store's arena, else malloc'd
    std::array<int32_t, 256> RowOffsets;  // -1: the row has no vector
};

// The block data areas of one store, cut one after the other from slabs that
// grow to a few MiB. Rows arrive in order, so the block being filled is the
// last area cut and grows in place, and the rows lie in memory as in the sheet.
class TXLSMMUArena {
public:
    explicit TXLSMMUArena(std::size_t firstSlab = 65536) : firstSlab_(firstSlab) {}
    ~TXLSMMUArena() { Clear(); }
    TXLSMMUArena(const TXLSMMUArena&) = delete;
    TXLSMMUArena& operator=(const TXLSMMUArena&) = delete;

    // A new area; nullptr when it is too big for a slab.
    std::uint8_t* Cut(int32_t size);
    // Resizes the last area cut in place; false for another area or when the slab has no room.
    bool Resize(const std::uint8_t* area, int32_t size);
    // Frees every slab.
    void Clear();

private:
    struct TSlab {
        std::uint8_t* Data;
        std::size_t Size;
    };
    std::vector<TSlab> slabs_;
    std::size_t firstSlab_;
    std::size_t used_ = 0;  // of the last slab
    const std::uint8_t* last_ = nullptr;
};

// Operations on one row vector.
class TXLSMMUVectorManager {
public:
    static int32_t SkipBytes(int32_t gap) { return gap / 127 + (gap % 127 ? 1 : 0); }
    // Writes the skips for `gap` empty columns; returns the byte after them.
    static std::uint8_t* WriteSkips(std::uint8_t* p, int32_t gap);
    static int32_t RunSize(const std::uint8_t* run);
    static int32_t VectorSize(const std::uint8_t* vector);
    static int32_t ColumnCount(const std::uint8_t* vector) { return XLSMMUBytes::U16(vector); }
    // First column holding a cell; -1 when there is none.
    static int32_t FirstCol(const std::uint8_t* vector);
    static int32_t LastCol(const std::uint8_t* vector) { return ColumnCount(vector) - 1; }
};

// Walks the runs of one vector. It remembers its run between calls, so finds
// in column order cost little; Reset when the vector may have changed.
class TXLSMMUVectorIterator {
public:
    void Reset() { key_ = -1; }
    // The cell at `col` of the vector known as `key` (for a variable-length
    // cell: its length field); nullptr when the column holds none.
    std::uint8_t* Find(std::uint8_t* vector, int64_t key, int32_t col, std::uint8_t& code);
    // The first cell at or after `col`; `col` moves to it. A gap is skipped at once.
    std::uint8_t* FindNext(std::uint8_t* vector, int64_t key, int32_t& col, std::uint8_t& code);

private:
    // Moves to the run holding `col` (col below the column count).
    void Seek(const std::uint8_t* vector, int64_t key, int32_t col);

    int64_t key_ = -1;
    int32_t runOffset_ = 0;
    int32_t runCol_ = 0;
};

// A row unpacked column by column, for a store into the middle of it.
class TXLSMMURebuildVector {
public:
    static constexpr int32_t kEmpty = 0x7FFFFFFF;

    void Unpack(const std::uint8_t* vector);
    // Column `col` becomes a new cell of `code` (with `varLength` data bytes
    // when the code is variable-length); its data is written after packing.
    void SetCell(int32_t col, std::uint8_t code, int32_t varLength);
    int32_t PackedSize() const;
    // Writes the runs behind the vector's header (whose row record stays) and
    // returns the new cell's data address (its length field when variable).
    std::uint8_t* Pack(std::uint8_t* vector, int32_t& written) const;

private:
    // End of the run starting at entry i: a whole gap, one variable-length
    // cell, or up to 127 neighbouring cells of one code.
    int32_t GroupEnd(int32_t i) const;

    std::vector<std::uint8_t> buffer_;
    std::vector<int32_t> entries_;
    int32_t newCol_ = -1;
};

// Stores into and finds in the rows of one block.
class TXLSMMUBlockManager {
public:
    void SetBlock(TXLSMMUBlock* block) { block_ = block; }
    // Where new block areas are cut; without one they are malloc'd.
    void SetArena(TXLSMMUArena* arena) { arena_ = arena; }
    TXLSMMUBlock* Block() const { return block_; }

    // The row's vector, nullptr when it has none.
    std::uint8_t* Vector(int32_t row) const {
        const int32_t off = block_->RowOffsets[static_cast<std::size_t>(row)];
        return off < 0 ? nullptr : block_->Data + off;
    }
    // Address of the data of a new fixed-size cell, for the caller to fill.
    std::uint8_t* StoreCell(int32_t row, int32_t col, std::uint8_t code) {
        // Rows filled in order: the cell goes right after the last one of the
        // area's last vector, where nothing has to move.
        TXLSMMUBlock& b = *block_;
        const int32_t off = b.RowOffsets[static_cast<std::size_t>(row)];
        if (off >= 0 && off == b.LastOffset) {
            std::uint8_t* v = b.Data + off;
            const int32_t count = XLSMMUBytes::U16(v);
            if (col == count && count > 0) {
                std::uint8_t* run = v + XLSMMUBytes::I32(v + 2);
                const int32_t size = XLSCellSizes[code];
                const bool joins = run[1] == code && run[0] < 127;
                const int32_t need = joins ? size : 2 + size;
                if (b.UsedSize + need <= b.Capacity) {
                    std::uint8_t* end = b.Data + b.UsedSize;
                    b.UsedSize += need;
                    XLSMMUBytes::PutU16(v, static_cast<std::uint16_t>(col + 1));
                    if (joins) {
                        ++run[0];
                        return end;
                    }
                    XLSMMUBytes::PutI32(v + 2, static_cast<int32_t>(end - v));
                    end[0] = 1;
                    end[1] = code;
                    return end + 2;
                }
            }
        }
        return Store(row, col, code, 2 + XLSCellSizes[code], -1);
    }
    // Address of the 32-bit length of a new variable-length cell, already
    // written; the data follows it.
    std::uint8_t* StoreVarCell(int32_t row, int32_t col, std::uint8_t code, int32_t length);
    std::uint8_t* FindRowRecord(int32_t row) const {
        std::uint8_t* v = Vector(row);
        return v ? v + 6 : nullptr;
    }
    // Makes an empty vector when the row has none.
    std::uint8_t* GetRowRecord(int32_t row);
    // The first row at or after `row` with a vector; -1 and nullptr when none.
    std::uint8_t* NextRow(int32_t& row) const;
    // Over the block's rows (relative to the block). Rows with only a row
    // record count for the rows, not the columns.
    void GetDimension(int32_t& firstRow, int32_t& lastRow, int32_t& firstCol, int32_t& lastCol) const;
    // Shrinks the block's data area to what its vectors use.
    void Trim(TXLSMMUBlock& block);
    // Frees the block's data area.
    static void Free(TXLSMMUBlock& block);
    // The first area of a new block: what the block before it used, as rows
    // arriving in order tend to be alike.
    int32_t FirstCapacity = 256;

private:
    std::uint8_t* Store(int32_t row, int32_t col, std::uint8_t code, int32_t runBytes, int32_t varLength);
    // A new vector of `size` bytes at the end of the area.
    std::uint8_t* AppendVector(int32_t row, int32_t size);
    // Resizes the row's vector from `from` to `to` bytes; later vectors move.
    std::uint8_t* ResizeVector(int32_t row, int32_t from, int32_t to);
    void Reserve(int32_t size);

    TXLSMMUBlock* block_ = nullptr;
    TXLSMMUArena* arena_ = nullptr;
    TXLSMMURebuildVector rebuild_;
};

}  // namespace qm
