/*
 * Keeps the cells of a sheet as packed bytes, with rows grouped in blocks of 256 and a row's bytes
 * found through its block's RowOffsets, where a negative offset means the row has none. Adding a
 * cell checks position and style, picks the smallest encoding, has blockManager_ make room, then
 * fills in the bytes and counts the style and shared string in use. Reading starts from a
 * TXLSCellItem, a type byte plus a raw pointer into the block, so an item should not be kept
 * across a store. Formulas pass through the one shared formula_ helper, which is filled first and
 * then written out by StoreFormulaCell. Touched must follow a change of layout, because lookup_
 * and iterator_ keep state between calls.
 */
#include "excel/model/XLSCellMMU.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssXFEditor.h"
#include "foundation/Exception.h"

namespace qm {

using namespace XLSMMUBytes;

namespace {

// Model token ids of the references that child and data-table bodies hold.
constexpr std::uint8_t kPtgArrayChild = 0xB8, kPtgArrayChild97 = 0xB9, kPtgDataTable = 0xBA,
                       kPtgDataTableChild = 0xBB;
// Formula option byte.
constexpr std::uint8_t kOptRefArea = 0x40, kOptTable = 0x80;

// Marked noreturn so that CellType can end its switch here without a value to return.
[[noreturn]] void InvalidCode() {
    throw Exception("Invalid XLate code");
}

// The low five bits are the storage code; flags such as XLS_STYLE_BIT and XLS_VAR_BIT are masked
// off, so switches on the code need not list flagged variants.
std::uint8_t Code(std::uint8_t type) {
    return type & 0x1F;
}

// A range test, so the four formula codes have to stay next to each other, with the float one
// lowest and the error one highest.
bool IsFormula(std::uint8_t type) {
    return Code(type) >= xscFloatFormula && Code(type) <= xscErrorFormula;
}

// With stored 1234, xscCents gives 12.34 and xscTenThousands 0.1234; other codes hold the whole
// number itself. EncodeNumber compares against this very result, so a change here also changes
// which numbers are packed.
double Decode(int32_t code, int32_t stored) {
    switch (code) {
        case xscCents: return stored / 100.0;
        case xscTenThousands: return stored / 10000.0;
        default: return stored;
    }
}

// The value of a formula cell: behind length, option byte and style.
const std::uint8_t* FormulaValue(const TXLSCellItem& item) {
    // Four length bytes and one option byte make the 5: the value starts at offset 5 without a
    // style and at 7 with one.
    return item.Data + 5 + ((item.Type & XLS_STYLE_BIT) ? 2 : 0);
}

// A string result is a 4-byte count of UTF-16 units and then the units, so "ab" takes 4 + 2 * 2 =
// 8 bytes. Booleans and errors take one. The sizes must match what StoreFormulaCell writes.
int32_t ResultSize(std::uint8_t code, const std::uint8_t* value) {
    switch (code) {
        case xscFloatFormula: return 8;
        case xscStringFormula: return 4 + 2 * I32(value);
        default: return 1;
    }
}

// No offset to the body is stored, so the result in front of it has to be measured. The body opens
// with a 16-bit count and a kind byte: 0 for UTF-16 text, 1 for Latin-1 text, 0xFF for tokens.
const std::uint8_t* FormulaBody(const TXLSCellItem& item) {
    const std::uint8_t* value = FormulaValue(item);
    return value + ResultSize(Code(item.Type), value);
}

// Writes a 2-byte column and a 4-byte row and moves the caller's pointer past them, so consecutive
// calls lay references end to end.
void PutCell(std::uint8_t*& p, std::uint16_t col, int32_t row) {
    PutU16(p, col);
    PutI32(p + 2, row);
    p += 6;
}

}  // namespace

// ---- the formula helper ----

void TXLSFormulaHelper::Clear() {
    // LoadFormula clears through here and does not fill in the position, so its callers set Col
    // and Row themselves before StoreFormulaCell.
    Col = Row = -1;
    AnchorCol = AnchorRow = 0;
    Style = 64;
    FormulaText.clear();
    Is8Bit = false;
    ptgs_ = nullptr;
    owned_.clear();
    PtgsSize = -1;
    // StoreFormulaCell refuses xctNone, so a result type must be chosen after a Clear.
    CellType = xctNone;
    FormulaType = xcftNormal;
    RefArea = {};
    HasRefArea = false;
    Result = 0;
    StringResult.clear();
    TableRef1 = {};
    TableRef2 = {};
    IsTable = false;
    AlwaysCalc = false;
    TableOptions = 0;
}

void TXLSFormulaHelper::SetAsFloat(double value) {
    Result = value;
    CellType = xctFloatFormula;
}

void TXLSFormulaHelper::SetAsString(const std::string& value) {
    StringResult = value;
    CellType = xctStringFormula;
}

// Booleans and errors share the numeric Result with floats; StoreFormulaCell narrows it to one
// byte for them.
void TXLSFormulaHelper::SetAsBoolean(bool value) {
    Result = value ? 1 : 0;
    CellType = xctBooleanFormula;
}

// errUnknown is what GetAsError answers when there is no error result, so it cannot also be a
// stored value.
void TXLSFormulaHelper::SetAsError(TXssCellError value) {
    if (value == errUnknown) throw Exception("Invalid error value");
    Result = value;
    CellType = xctErrorFormula;
}

// The result getters do not convert: a boolean TRUE result reads as 0 here, not 1.
double TXLSFormulaHelper::GetAsFloat() const {
    return CellType == xctFloatFormula ? Result : 0;
}

bool TXLSFormulaHelper::GetAsBoolean() const {
    return CellType == xctBooleanFormula && Result != 0;
}

TXssCellError TXLSFormulaHelper::GetAsError() const {
    return CellType == xctErrorFormula ? static_cast<TXssCellError>(static_cast<int32_t>(Result)) : errUnknown;
}

std::string TXLSFormulaHelper::GetAsErrorText() const {
    return std::string(XssUtils::CellErrorToErrorStr(GetAsError()));
}

// Borrows the tokens without copying, so the buffer must outlive the store. PtgsSize is not set
// here and has to be supplied separately.
void TXLSFormulaHelper::SetPtgs(const std::uint8_t* ptgs) {
    owned_.clear();
    ptgs_ = ptgs;
}

// Takes its own copy, so the source may be overwritten afterwards. LoadFormula and SetFormulaPtgs
// depend on that, as their tokens can lie in the cell about to be replaced. The source must not be
// the helper's own buffer, which vector::assign does not allow.
void TXLSFormulaHelper::SetPtgsCopy(const std::uint8_t* ptgs, int32_t size) {
    owned_.assign(ptgs, ptgs + (size > 0 ? size : 0));
    ptgs_ = owned_.data();
    PtgsSize = size;
}

// The leading 0xFF becomes part of the tokens and is counted: 5 token bytes give a PtgsSize of 6.
// It is separate from the kind byte that StoreFormulaCell puts in front of the body.
void TXLSFormulaHelper::SetBiffPtgs(const std::uint8_t* ptgs, int32_t n) {
    owned_.assign(1, 0xFF);
    owned_.insert(owned_.end(), ptgs, ptgs + n);
    ptgs_ = owned_.data();
    PtgsSize = n + 1;
}

// Layout is 0xFE, the extra size in two bytes with the low one first, the tokens, then the extra
// data. With n = 10 and extraSize = 300 the size bytes are 2C 01 and PtgsSize is 313. Two bytes
// limit extraSize to 65,535.
void TXLSFormulaHelper::SetBiffPtgsEx(const std::uint8_t* ptgs, int32_t n, const std::uint8_t* extra,
                                      int32_t extraSize) {
    owned_.assign({0xFE, static_cast<std::uint8_t>(extraSize & 0xFF), static_cast<std::uint8_t>(extraSize >> 8)});
    owned_.insert(owned_.end(), ptgs, ptgs + n);
    owned_.insert(owned_.end(), extra, extra + extraSize);
    ptgs_ = owned_.data();
    PtgsSize = n + extraSize + 3;
}

// Empty text switches the area off. StoreFormulaCell goes by HasRefArea, so whatever the parse
// leaves in RefArea is then not written.
void TXLSFormulaHelper::SetRefText(std::string_view text) {
    HasRefArea = !text.empty();
    int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    XssUtils::AreaStrToColRows(text, c1, r1, c2, r2);
    SetRefArea(c1, r1, c2, r2);
}

// Leaves HasRefArea alone; a caller that sets the area by numbers has to set the flag too, or the
// area is not stored.
void TXLSFormulaHelper::SetRefArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    RefArea = {static_cast<std::uint16_t>(col1), row1, static_cast<std::uint16_t>(col2), row2};
}

std::string TXLSFormulaHelper::GetRefText() const {
    return XssUtils::ColRowsToRefStr(RefArea.Col1, RefArea.Row1, RefArea.Col2, RefArea.Row2);
}

// The first reference is what turns the formula into a table; SetTableRef2Text and the numeric
// setters do not touch IsTable.
void TXLSFormulaHelper::SetTableRef1Text(std::string_view text) {
    int32_t col = 0, row = 0;
    XssUtils::RefStrToColRow(text, col, row);
    SetTableRef1(col, row);
    IsTable = true;
}

void TXLSFormulaHelper::SetTableRef2Text(std::string_view text) {
    int32_t col = 0, row = 0;
    XssUtils::RefStrToColRow(text, col, row);
    SetTableRef2(col, row);
}

void TXLSFormulaHelper::SetTableRef1(int32_t col, int32_t row) {
    TableRef1 = {static_cast<std::uint16_t>(col), row};
}

void TXLSFormulaHelper::SetTableRef2(int32_t col, int32_t row) {
    TableRef2 = {static_cast<std::uint16_t>(col), row};
}

// Column 0xFFFF marks an absent reference. It is also what -1 becomes when SetTableRef1 narrows it
// to 16 bits, so setting column -1 reads back as empty text.
std::string TXLSFormulaHelper::GetTableRef1Text() const {
    return TableRef1.Col == 0xFFFF ? "" : XssUtils::ColRowToRefStr(TableRef1.Col, TableRef1.Row);
}

std::string TXLSFormulaHelper::GetTableRef2Text() const {
    return TableRef2.Col == 0xFFFF ? "" : XssUtils::ColRowToRefStr(TableRef2.Col, TableRef2.Row);
}

// ---- the store ----

TXLSCellMMU::TXLSCellMMU(int32_t sheetIndex, TXssDataSST& sst, TXssDataStyleSheet& styleSheet)
    : SheetIndex(sheetIndex), sst_(sst), styleSheet_(styleSheet) {
    // The manager gets its arena before the first row is selected, so that block storage has
    // somewhere to come from.
    blockManager_.SetArena(&arena_);
    SelectRow(0);
}

TXLSCellMMU::~TXLSCellMMU() {
    // Frees the cell bytes of the blocks; the headers themselves belong to headerArena_ and go
    // with it.
    for (TXLSMMUBlock* b : blocks_) TXLSMMUBlockManager::Free(*b);
}

void TXLSCellMMU::Clear() {
    // The block data must be freed first, while the headers that point to it still exist in
    // headerArena_.
    for (TXLSMMUBlock* b : blocks_) TXLSMMUBlockManager::Free(*b);
    // Swapping with an empty vector gives back its capacity, which clear() would keep.
    decltype(blocks_)().swap(blocks_);
    headerArena_.Clear();
    arena_.Clear();
    currentBlock_ = -1;
    area_ = {};
    Touched();
    // Ends a running iteration: with both rows at -1, IterateNextInRow and IterateNextRow return
    // false.
    iterRow_ = iterEndRow_ = iterCol_ = -1;
    iterItem_ = {};
    SelectRow(0);
}

// Headers are made by placement new and no destructor is run for them, so a member that owns
// something would leak.
static_assert(std::is_trivially_destructible_v<TXLSMMUBlock>, "block headers are dropped with their arena");

// Growing to at least twice the capacity keeps appending block after block cheap: capacity 4 and
// count 5 reserve 8, while count 100 reserves 100. The vector holds pointers, so the headers keep
// their addresses when it grows.
void TXLSCellMMU::GrowBlocks(std::size_t count) {
    if (count > blocks_.capacity()) blocks_.reserve(std::max(count, blocks_.capacity() * 2));
    while (blocks_.size() < count) {
        void* memory = headerArena_.Cut(static_cast<int32_t>(sizeof(TXLSMMUBlock)));
        if (!memory) throw std::bad_alloc();
        blocks_.push_back(new (memory) TXLSMMUBlock);
    }
}

// Makes the row's block the current one and tells whether the row still has no bytes. Row 1000 is
// slot 232 of block 3; absent blocks before it are created too, so a block's index is always its
// rows' number >> 8.
bool TXLSCellMMU::SelectBlock(int32_t row) {
    const auto b = static_cast<std::size_t>(row >> 8);
    if (b >= blocks_.size()) GrowBlocks(b + 1);
    if (static_cast<int32_t>(b) != currentBlock_) {
        // Rows arrive in order from files: a block left behind is complete.
        if (currentBlock_ >= 0 && static_cast<int32_t>(b) > currentBlock_) {
            TXLSMMUBlock& left = *blocks_[static_cast<std::size_t>(currentBlock_)];
            // Trimming happens only on moving forward, and the flag spares a block that is already
            // trimmed.
            if (!left.Trimmed) blockManager_.Trim(left);
            // The block just left serves as the estimate for the next one, with a sixteenth to
            // spare: 16,000 used bytes give a first capacity of 17,000, and the floor is 256.
            blockManager_.FirstCapacity = std::max(256, left.UsedSize + left.UsedSize / 16);
        }
        currentBlock_ = static_cast<int32_t>(b);
    }
    blockManager_.SetBlock(blocks_[b]);
    return blocks_[b]->RowOffsets[static_cast<std::size_t>(row & 255)] < 0;
}

// The reading counterpart of SelectBlock: it creates nothing and answers null for a row out of
// range or without bytes. The address is worked out from the offset at each call, because a
// block's Data can change.
std::uint8_t* TXLSCellMMU::VectorOf(int32_t row) {
    if (row < 0 || row > XLS_MAXROW) return nullptr;
    const auto b = static_cast<std::size_t>(row >> 8);
    if (b >= blocks_.size()) return nullptr;
    const TXLSMMUBlock& block = *blocks_[b];
    const int32_t off = block.RowOffsets[static_cast<std::size_t>(row & 255)];
    return off < 0 ? nullptr : block.Data + off;
}

// Needed after a store, as remembered positions may no longer fit the bytes. SetAsString and
// SetFormulaFloatResult skip it where they overwrite a value of the same width in place.
void TXLSCellMMU::Touched() {
    lookup_.Reset();
    iterator_.Reset();
}

void TXLSCellMMU::PositionError(int32_t col, int32_t row) {
    throw Exception("Invalid cell position (column " + std::to_string(col) + ", row " + std::to_string(row) + ")");
}

// Cells hold the style in 16 bits, so an index above 0xFFFF is refused even if the style list is
// longer. Adders call this before they change any bytes.
void TXLSCellMMU::CheckStyle(int32_t style) const {
    if (style < 0 || style > 0xFFFF || style >= styleSheet_.XFs.Count()) throw EListError(style);
}

void TXLSCellMMU::ReleaseStyle(int32_t style) {
    if (style >= 0 && style < styleSheet_.XFs.Count()) styleSheet_.XFEditor->ReleaseXF(styleSheet_.XFs.GetItems(style));
}

// Returns where the cell's data goes; the caller must fill in the style and value bytes. Position
// and style are expected to be checked already. Whether the row is fresh has to be asked before
// StoreCell creates it, and a new row's record counts as one use of the default style.
std::uint8_t* TXLSCellMMU::StoreFixed(int32_t col, int32_t row, std::uint8_t type) {
    const bool fresh = SelectRow(row);
    std::uint8_t* p = blockManager_.StoreCell(row & 255, col, type);
    if (fresh) styleSheet_.XFEditor->UseDefaultXF();
    Touched();
    return p;
}

// ---- numbers ----

int32_t TXLSCellMMU::EncodeNumber(double value, int32_t& stored) {
    // Outside this range no compact code applies (NaN fails the test too).
    if (!(value >= -2147483646.0 && value <= 2147483647.0)) return xscDouble;
    // Must stay behind the range test, since converting a double outside the int32_t range is
    // undefined.
    const auto whole = static_cast<int32_t>(value);  // toward zero
    // Staying a double also keeps the sign of -0.0, which an integer code would lose.
    if (whole == 0 && value < 1e-8) return xscDouble;  // zero, and (-1, 1e-8)
    if (static_cast<double>(whole) == value) {
        stored = whole;
        // The narrowest width wins: 100 takes one byte, 200 two and 40000 four.
        if (whole >= -128 && whole <= 127) return xscInt8;
        if (whole >= -32768 && whole <= 32767) return xscInt16;
        return xscInt32;
    }
    const double scaled = value * 10000;
    // Rounded to the nearest integer without a library call (|scaled| < 2^45 here);
    // a half stays far from both neighbours, so the way it rounds does not matter.
    const auto f = static_cast<int64_t>(scaled + (scaled >= 0 ? 0.5 : -0.5));
    // One third scales to 3333.33 and misses 3333 by far more than the tolerance, so it stays a
    // double.
    if (!(std::fabs(scaled - static_cast<double>(f)) < 1e-8)) return xscDouble;
    int32_t code;
    int64_t v;
    if (f % 10000 == 0) {
        // Whole numbers have returned already, so a value here lies a hair off one, such as 1 +
        // 1e-13. The comparison below then sends it to xscDouble.
        code = xscInt32, v = f / 10000;
    } else if (f % 100 == 0 && f / 100 >= -2147483646 && f / 100 <= 2147483647) {
        // 12.34 scales to 123400, which is a multiple of 100 but not of 10000, and is stored as
        // 1234.
        code = xscCents, v = f / 100;
    } else if (f >= -2147483647 && f <= 2147483647) {
        // 12.3456 is stored as 123456. The limit is 214748.3647, the largest value whose
        // ten-thousandths fit in 32 bits.
        code = xscTenThousands, v = f;
    } else {
        // 300000.1234 ends here, as 3000001234 does not fit in 32 bits.
        return xscDouble;
    }
    // Only a code that gives back the very same double is kept.
    if (Decode(code, static_cast<int32_t>(v)) != value) return xscDouble;
    // Set only when a compact code is returned; with xscDouble the caller has to write the
    // original value.
    stored = static_cast<int32_t>(v);
    return code;
}

void TXLSCellMMU::StoreNumber(int32_t col, int32_t row, int32_t style, double value) {
    int32_t stored = 0;
    const int32_t code = EncodeNumber(value, stored);
    // The range check relies on xscInt8 being the lowest and xscDouble the highest of the number
    // codes.
    if (code < xscInt8 || code > xscDouble) throw Exception("Invalid XLate");
    // Style 0 takes no room: without the style bit there are no style bytes, and GetStyle answers
    // 0.
    std::uint8_t* p = StoreFixed(col, row, static_cast<std::uint8_t>(code | (style ? XLS_STYLE_BIT : 0)));
    if (style) {
        PutU16(p, static_cast<std::uint16_t>(style));
        p += 2;
    }
    switch (code) {
        case xscInt8: *p = static_cast<std::uint8_t>(static_cast<int8_t>(stored)); break;
        case xscInt16: PutU16(p, static_cast<std::uint16_t>(static_cast<int16_t>(stored))); break;
        case xscDouble: std::memcpy(p, &value, 8); break;
        default: PutI32(p, stored); break;
    }
    // Style 0 is counted as well although the cell does not record it; the matching release comes
    // from GetStyle returning 0.
    styleSheet_.XFEditor->UseXF(style);
}

// Indexes up to 65,535 take two bytes and larger ones four. The reference to the shared string is
// not counted here, so callers take it themselves.
void TXLSCellMMU::StoreString(int32_t col, int32_t row, int32_t style, int32_t index) {
    const bool wide = index > 0xFFFF;
    const auto type = static_cast<std::uint8_t>((wide ? xscString32 : xscString16) | (style ? XLS_STYLE_BIT : 0));
    std::uint8_t* p = StoreFixed(col, row, type);
    if (style) {
        PutU16(p, static_cast<std::uint16_t>(style));
        p += 2;
    }
    if (wide) {
        PutI32(p, index);
    } else {
        PutU16(p, static_cast<std::uint16_t>(index));
    }
    styleSheet_.XFEditor->UseXF(style);
}

// ---- adding ----

void TXLSCellMMU::AddBlank(int32_t col, int32_t row, int32_t style) {
    CheckPosition(col, row);
    CheckStyle(style);
    // A blank carries the style bit even for style 0, so its data is exactly the two style bytes
    // written here.
    PutU16(StoreFixed(col, row, xscBlank | XLS_STYLE_BIT), static_cast<std::uint16_t>(style));
    styleSheet_.XFEditor->UseXF(style);
}

void TXLSCellMMU::StoreByte(int32_t col, int32_t row, int32_t style, std::uint8_t code, std::uint8_t value) {
    CheckPosition(col, row);
    CheckStyle(style);
    std::uint8_t* p = StoreFixed(col, row, static_cast<std::uint8_t>(code | (style ? XLS_STYLE_BIT : 0)));
    if (style) {
        PutU16(p, static_cast<std::uint16_t>(style));
        p += 2;
    }
    *p = value;
    styleSheet_.XFEditor->UseXF(style);
}

void TXLSCellMMU::AddBoolean(int32_t col, int32_t row, int32_t style, bool value) {
    StoreByte(col, row, style, xscBoolean, value ? 1 : 0);
}

void TXLSCellMMU::AddError(int32_t col, int32_t row, int32_t style, TXssCellError value) {
    StoreByte(col, row, style, xscError, value);
}

void TXLSCellMMU::AddFloat(int32_t col, int32_t row, int32_t style, double value) {
    CheckPosition(col, row);
    CheckStyle(style);
    StoreNumber(col, row, style, value);
}

void TXLSCellMMU::AddString(int32_t col, int32_t row, int32_t style, std::string_view text) {
    // Both checks come before the text enters the shared strings, so a refused cell leaves no
    // counted reference behind.
    CheckPosition(col, row);
    CheckStyle(style);
    StoreString(col, row, style, sst_.AddStringRef(text));
}

void TXLSCellMMU::AddStringIndex(int32_t col, int32_t row, int32_t style, int32_t index) {
    CheckPosition(col, row);
    CheckStyle(style);
    // Counts the new cell's use of a string that is already in the table.
    sst_.AddRef(index);
    StoreString(col, row, style, index);
}

TXLSRowRecord* TXLSCellMMU::AddRow(int32_t row, int32_t style) {
    CheckPosition(0, row);
    CheckStyle(style);
    const bool fresh = SelectRow(row);
    auto* record = reinterpret_cast<TXLSRowRecord*>(blockManager_.GetRowRecord(row & 255));
    // An existing row gives up the style of its old record before that is overwritten; a fresh row
    // has no earlier use to give back.
    if (!fresh) ReleaseStyle(record->Style);
    *record = DefaultRowRecord;
    record->Style = static_cast<std::uint16_t>(style);
    styleSheet_.XFEditor->UseXF(style);
    Touched();
    return record;
}

// ---- finding and reading ----

bool TXLSCellMMU::FindCell(int32_t col, int32_t row, TXLSCellItem& item) {
    // Emptied first, so that a miss leaves Data null, which the value getters read as an empty
    // cell.
    item = {};
    std::uint8_t* v = VectorOf(row);
    if (!v) return false;
    std::uint8_t code = 0;
    std::uint8_t* p = lookup_.Find(v, row, col, code);
    if (!p) return false;
    item = {code, p};
    return true;
}

TXLSCellItem TXLSCellMMU::FindCellRef(int32_t col, int32_t row) {
    TXLSCellItem item;
    FindCell(col, row, item);
    return item;
}

TXLSRowRecord* TXLSCellMMU::FindRowRecord(int32_t row) {
    std::uint8_t* v = VectorOf(row);
    // The row record lies behind the six bytes that lead a row's data.
    return v ? reinterpret_cast<TXLSRowRecord*>(v + 6) : nullptr;
}

// The seven number codes fold into xctFloat and both string widths into xctString, so callers do
// not see how a value was packed. Code 0 means no cell, and an unknown code throws.
TXLSCellType TXLSCellMMU::CellType(std::uint8_t type) {
    switch (Code(type)) {
        case 0: return xctNone;
        case xscBlank: return xctBlank;
        case xscInt8:
        case xscInt16:
        case xscInt32:
        case xscCents:
        case xscTenThousands:
        case xscSingle:
        case xscDouble: return xctFloat;
        case xscString16:
        case xscString32: return xctString;
        case xscBoolean: return xctBoolean;
        case xscError: return xctError;
        case xscFloatFormula: return xctFloatFormula;
        case xscStringFormula: return xctStringFormula;
        case xscBooleanFormula: return xctBooleanFormula;
        case xscErrorFormula: return xctErrorFormula;
        default: InvalidCode();
    }
}

// Skips the length and option bytes of a variable-size cell and then the style, so a styled
// formula's value is at offset 7. Data must not be null; the getters test it first.
std::uint8_t* TXLSCellMMU::CellValuePtr(const TXLSCellItem& item) {
    return item.Data + ((item.Type & XLS_VAR_BIT) ? 5 : 0) + ((item.Type & XLS_STYLE_BIT) ? 2 : 0);
}

int32_t TXLSCellMMU::GetStyle(const TXLSCellItem& item) {
    if (!item.Data || !(item.Type & XLS_STYLE_BIT)) return 0;
    return U16(item.Data + ((item.Type & XLS_VAR_BIT) ? 5 : 0));
}

bool TXLSCellMMU::GetBoolean(const TXLSCellItem& item) {
    return item.Data && Code(item.Type) == xscBoolean && *CellValuePtr(item) != 0;
}

TXssCellError TXLSCellMMU::GetError(const TXLSCellItem& item) {
    if (!item.Data || Code(item.Type) != xscError) return errUnknown;
    return static_cast<TXssCellError>(*CellValuePtr(item));
}

// Serves plain numbers and float formulas alike, since CellValuePtr steps over the formula header.
// Other types give 0. Eight-byte values go through memcpy because cell bytes are not aligned.
double TXLSCellMMU::GetFloat(const TXLSCellItem& item) {
    if (!item.Data) return 0;
    const std::uint8_t* p = CellValuePtr(item);
    switch (Code(item.Type)) {
        // The signed cast brings back negative values: byte 0xFF reads as -1.
        case xscInt8: return static_cast<int8_t>(*p);
        case xscInt16: return static_cast<int16_t>(U16(p));
        case xscInt32:
        case xscCents:
        case xscTenThousands: return Decode(Code(item.Type), I32(p));
        case xscSingle: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case xscDouble:
        case xscFloatFormula: {
            double d;
            std::memcpy(&d, p, 8);
            return d;
        }
        default: return 0;
    }
}

// -1 stands for "not a shared string"; SetAsFloat and SetAsString use it to decide whether there
// is a reference to release.
int32_t TXLSCellMMU::GetStringIndex(const TXLSCellItem& item) {
    if (!item.Data) return -1;
    switch (Code(item.Type)) {
        case xscString16: return U16(CellValuePtr(item));
        case xscString32: return I32(CellValuePtr(item));
        default: return -1;
    }
}

std::string TXLSCellMMU::GetString(const TXLSCellItem& item) const {
    const int32_t index = GetStringIndex(item);
    return index < 0 ? std::string() : sst_.GetItemText(index);
}

bool TXLSCellMMU::GetFormulaBoolean(const TXLSCellItem& item) {
    return item.Data && Code(item.Type) == xscBooleanFormula && *FormulaValue(item) != 0;
}

TXssCellError TXLSCellMMU::GetFormulaError(const TXLSCellItem& item) {
    if (!item.Data || Code(item.Type) != xscErrorFormula) return errUnknown;
    return static_cast<TXssCellError>(*FormulaValue(item));
}

double TXLSCellMMU::GetFormulaFloat(const TXLSCellItem& item) {
    return item.Data && Code(item.Type) == xscFloatFormula ? GetFloat(item) : 0;
}

std::string TXLSCellMMU::GetFormulaString(const TXLSCellItem& item) {
    if (!item.Data || Code(item.Type) != xscStringFormula) return "";
    const std::uint8_t* p = FormulaValue(item);
    // The count is in UTF-16 units, so twice as many bytes are copied.
    const int32_t n = I32(p);
    std::u16string units(static_cast<std::size_t>(n), u'\0');
    std::memcpy(units.data(), p + 4, static_cast<std::size_t>(n) * 2);
    return XLSUtils::Utf16ToUtf8(units);
}

// The count is in UTF-16 units for kind 0 and in bytes for kind 1. A compiled formula throws
// rather than giving empty text, so callers that may meet one should ask IsFormulaCompiled first.
std::string TXLSCellMMU::GetFormulaText(const TXLSCellItem& item) {
    if (!item.Data) return "";
    if (!IsFormula(item.Type)) InvalidCode();
    const std::uint8_t* body = FormulaBody(item);
    const std::uint16_t n = U16(body);
    switch (body[2]) {
        case 0: {
            std::u16string units(n, u'\0');
            std::memcpy(units.data(), body + 3, n * 2u);
            return XLSUtils::Utf16ToUtf8(units);
        }
        case 1: return XLSUtils::Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(body + 3), n));
        case 0xFF: throw Exception("Formula is compiled");
        default: throw Exception("Invalid formula");
    }
}

const std::uint8_t* TXLSCellMMU::GetFormulaPtgs(const TXLSCellItem& item, int32_t& size) {
    size = 0;
    // The type is tested before Data, so an item that is not a formula throws even when it is
    // empty, unlike in GetFormulaText. The returned tokens lie inside the cell and last only as
    // long as its bytes stay put.
    if (!IsFormula(item.Type)) InvalidCode();
    if (!item.Data) return nullptr;
    const std::uint8_t* body = FormulaBody(item);
    if (body[2] != 0xFF) throw Exception("Formula is not compiled");
    size = U16(body);
    return body + 3;
}

bool TXLSCellMMU::IsFormulaCompiled(const TXLSCellItem& item) {
    return item.Data && IsFormula(item.Type) && FormulaBody(item)[2] == 0xFF;
}

// ---- formulas ----

void TXLSCellMMU::StoreFormulaCell() {
    // Cell layout: 4 length bytes, option byte, style if not 0, result, body, then the optional
    // reference area and table part. Checks, text conversion and sizes all come before SelectRow,
    // so a formula refused here leaves the stored bytes as they were.
    TXLSFormulaHelper& f = formula_;
    CheckPosition(f.Col, f.Row);
    CheckStyle(f.Style);
    std::uint8_t code;
    switch (f.CellType) {
        case xctFloatFormula: code = xscFloatFormula; break;
        case xctStringFormula: code = xscStringFormula; break;
        case xctBooleanFormula: code = xscBooleanFormula; break;
        case xctErrorFormula: code = xscErrorFormula; break;
        default: throw Exception("Invalid formula cell type");
    }
    const std::u16string result = code == xscStringFormula ? XLSUtils::Utf8ToUtf16(f.StringResult) : u"";
    std::string latin1;
    std::u16string wide;
    int64_t body;
    int32_t count = 0;
    const bool child = f.FormulaType == xcftArrayChild || f.FormulaType == xcftArrayChild97 ||
                       f.FormulaType == xcftDataTableChild;
    if (f.FormulaType == xcftDataTable) {
        // Count 2, kind 1 and 14 token bytes: the id, the options and two 6-byte references.
        body = 17;
    } else if (child) {
        // The same 3 leading bytes and 7 of token: the id and the 6-byte anchor cell.
        body = 10;
    } else if (f.HasPtgs()) {
        // Tokens take precedence over FormulaText when both are present.
        count = f.PtgsSize;
        body = 3 + static_cast<int64_t>(count);
    } else {
        // Latin-1 is tried first because it needs half the space; text it cannot hold is stored as
        // UTF-16.
        f.Is8Bit = XLSUtils::Utf8ToLatin1(f.FormulaText, latin1);
        if (!f.Is8Bit) wide = XLSUtils::Utf8ToUtf16(f.FormulaText);
        count = static_cast<int32_t>(f.Is8Bit ? latin1.size() : wide.size());
        body = 3 + static_cast<int64_t>(f.Is8Bit ? count : 2 * count);
    }
    // The count field has 16 bits.
    if (count > 0xFFFF) throw Exception("Formula is too long");
    const int64_t resultSize = code == xscFloatFormula    ? 8
                               : code == xscStringFormula ? 4 + 2 * static_cast<int64_t>(result.size())
                                                          : 1;
    // Covers everything behind the length field. The float formula "A1+1" with a style and no
    // extras gives 1 + 2 + 8 + (3 + 4) = 18.
    const int64_t length = 1 + (f.Style ? 2 : 0) + resultSize + body + (f.HasRefArea ? 12 : 0) + (f.IsTable ? 13 : 0);
    // The sum is kept in 64 bits so that a huge string result cannot wrap before this test;
    // StoreVarCell takes 32 bits.
    if (length > 0x7FFFFF00) throw Exception("Formula result is too long");

    const bool fresh = SelectRow(f.Row);
    std::uint8_t* p = blockManager_.StoreVarCell(f.Row & 255, f.Col,
                                                 static_cast<std::uint8_t>(code | (f.Style ? XLS_STYLE_BIT : 0)),
                                                 static_cast<int32_t>(length));
    // Steps over the length field, so the option byte lands at offset 4, where LoadFormula reads
    // it.
    p += 4;
    *p++ = static_cast<std::uint8_t>((f.FormulaType & 0x1F) | (f.HasRefArea ? kOptRefArea : 0) |
                                     (f.IsTable ? kOptTable : 0));
    if (f.Style) {
        PutU16(p, static_cast<std::uint16_t>(f.Style));
        p += 2;
    }
    switch (code) {
        case xscFloatFormula: std::memcpy(p, &f.Result, 8), p += 8; break;
        case xscStringFormula:
            PutI32(p, static_cast<int32_t>(result.size()));
            std::memcpy(p + 4, result.data(), result.size() * 2);
            p += 4 + 2 * result.size();
            break;
        default: *p++ = static_cast<std::uint8_t>(static_cast<int32_t>(f.Result)); break;
    }
    if (f.FormulaType == xcftDataTable) {
        PutU16(p, 14);
        p[2] = 0xFF;
        p[3] = kPtgDataTable;
        p[4] = f.TableOptions;
        p += 5;
        PutCell(p, f.TableRef1.Col, f.TableRef1.Row);
        PutCell(p, f.TableRef2.Col, f.TableRef2.Row);
    } else if (child) {
        PutU16(p, 7);
        p[2] = 0xFF;
        p[3] = f.FormulaType == xcftArrayChild     ? kPtgArrayChild
               : f.FormulaType == xcftArrayChild97 ? kPtgArrayChild97
                                                   : kPtgDataTableChild;
        p += 4;
        PutCell(p, static_cast<std::uint16_t>(f.AnchorCol), f.AnchorRow);
    } else {
        PutU16(p, static_cast<std::uint16_t>(count));
        if (f.HasPtgs()) {
            p[2] = 0xFF;
            std::memcpy(p + 3, f.Ptgs(), static_cast<std::size_t>(count));
        } else if (f.Is8Bit) {
            p[2] = 1;
            std::memcpy(p + 3, latin1.data(), latin1.size());
        } else {
            p[2] = 0;
            std::memcpy(p + 3, wide.data(), wide.size() * 2);
        }
        // The token and text branches leave p at the start of the body; the two branches above
        // have moved it along themselves.
        p += body;
    }
    if (f.HasRefArea) {
        PutCell(p, f.RefArea.Col1, f.RefArea.Row1);
        PutCell(p, f.RefArea.Col2, f.RefArea.Row2);
    }
    // 13 bytes: the options and two references, the same figure as in the length above.
    if (f.IsTable) {
        *p++ = f.TableOptions;
        PutCell(p, f.TableRef1.Col, f.TableRef1.Row);
        PutCell(p, f.TableRef2.Col, f.TableRef2.Row);
    }
    if (fresh) styleSheet_.XFEditor->UseDefaultXF();
    styleSheet_.XFEditor->UseXF(f.Style);
    Touched();
}

// The inverse of StoreFormulaCell; the two must agree byte for byte. The helper ends up with its
// own copies, so the cell may be overwritten afterwards. Clear runs before the check, so a failed
// load leaves the helper empty.
void TXLSCellMMU::LoadFormula(const TXLSCellItem& item) {
    TXLSFormulaHelper& f = formula_;
    f.Clear();
    if (!item.Data || !IsFormula(item.Type)) throw Exception("Invalid formula");
    f.CellType = CellType(item.Type);
    const std::uint8_t options = item.Data[4];
    f.FormulaType = static_cast<TXLSCellFormulaType>(options & 0x1F);
    f.Style = GetStyle(item);
    const std::uint8_t* value = FormulaValue(item);
    switch (Code(item.Type)) {
        case xscFloatFormula: std::memcpy(&f.Result, value, 8); break;
        case xscStringFormula: f.StringResult = GetFormulaString(item); break;
        default: f.Result = *value; break;
    }
    const std::uint8_t* p = FormulaBody(item);
    const std::uint16_t n = U16(p);
    auto cell = [](const std::uint8_t* q, TXLSFormulaHelper::TTableRef& ref) { ref = {U16(q), I32(q + 2)}; };
    switch (p[2]) {
        case 0: f.FormulaText = GetFormulaText(item); break;
        case 1:
            f.FormulaText = GetFormulaText(item);
            f.Is8Bit = true;
            break;
        case 0xFF:
            if (f.FormulaType == xcftDataTable) {
                // p[3] is the token id, so the options follow at 4 and the references at 5 and 11.
                f.TableOptions = p[4];
                cell(p + 5, f.TableRef1);
                cell(p + 11, f.TableRef2);
            } else if (f.FormulaType >= xcftArrayChild && f.FormulaType <= xcftDataTableChild) {
                f.AnchorCol = U16(p + 4);
                f.AnchorRow = I32(p + 6);
            } else {
                f.SetPtgsCopy(p + 3, n);
            }
            break;
        default: throw Exception("Invalid stored formula");
    }
    // Moves past the body to the optional parts: a count of 4 means 11 bytes for UTF-16 text and 7
    // for Latin-1 text or tokens.
    p += 3 + (p[2] == 0 ? 2 * n : n);
    if (options & kOptRefArea) {
        f.HasRefArea = true;
        f.RefArea = {U16(p), I32(p + 2), U16(p + 6), I32(p + 8)};
        p += 12;
    }
    if (options & kOptTable) {
        f.IsTable = true;
        f.TableOptions = p[0];
        cell(p + 1, f.TableRef1);
        cell(p + 7, f.TableRef2);
    }
}

// ---- changing ----

void TXLSCellMMU::SetAsFloat(int32_t col, int32_t row, double value, int32_t style) {
    CheckPosition(col, row);
    CheckStyle(style);
    TXLSCellItem item;
    if (FindCell(col, row, item)) {
        // A formula cell stays a formula; just its result is replaced.
        if (item.Type & XLS_VAR_BIT) {
            SetFormulaFloatResult(item, col, row, value);
            return;
        }
        const int32_t old = GetStyle(item);
        // A style stored in the cell wins over the argument, which applies to new cells and to
        // cells without style bytes.
        if (item.Type & XLS_STYLE_BIT) style = old;
        // The cell is about to become a number, so its use of the shared string ends.
        if (const int32_t index = GetStringIndex(item); index >= 0) sst_.Release(index);
        ReleaseStyle(old);
    }
    StoreNumber(col, row, style, value);
}

void TXLSCellMMU::SetAsString(int32_t col, int32_t row, std::string_view text, int32_t style) {
    CheckPosition(col, row);
    CheckStyle(style);
    TXLSCellItem item;
    if (FindCell(col, row, item)) {
        if (item.Type & XLS_VAR_BIT) {
            SetFormulaStringResult(item, col, row, std::string(text));
            return;
        }
        const int32_t old = GetStyle(item);
        if (item.Type & XLS_STYLE_BIT) style = old;
        if (const int32_t oldIndex = GetStringIndex(item); oldIndex >= 0) {
            sst_.Release(oldIndex);
            // The index decides which path follows, so the reference is taken separately with
            // AddRef on both of them.
            const int32_t index = sst_.AddString(text);
            // Going from index 5 to 70000, or back, changes the cell's size and needs a new store.
            if ((index > 0xFFFF) == (Code(item.Type) == xscString32)) {
                // Same width: the index is overwritten where it stands.
                sst_.AddRef(index);
                std::uint8_t* p = CellValuePtr(item);
                if (index > 0xFFFF) {
                    PutI32(p, index);
                } else {
                    PutU16(p, static_cast<std::uint16_t>(index));
                }
                // The style bytes and their count are untouched on this path, so there is nothing
                // to release.
                return;
            }
            ReleaseStyle(old);
            sst_.AddRef(index);
            StoreString(col, row, style, index);
            return;
        }
        ReleaseStyle(old);
    }
    StoreString(col, row, style, sst_.AddStringRef(text));
}

void TXLSCellMMU::SetCellStyle(int32_t col, int32_t row, const TXLSCellItem& item, int32_t style) {
    if (!item.Data) return;
    CheckPosition(col, row);
    CheckStyle(style);
    const int32_t old = GetStyle(item);
    if (old == style) return;
    // With both styles nonzero the two style bytes already exist and can be overwritten. Going
    // from or to style 0 changes the size of most cells, so they are stored anew below.
    if (old != 0 && style != 0) {
        PutU16(item.Data + ((item.Type & XLS_VAR_BIT) ? 5 : 0), static_cast<std::uint16_t>(style));
        styleSheet_.XFEditor->UseXF(style);
        ReleaseStyle(old);
        Touched();
        return;
    }
    switch (Code(item.Type)) {
        case xscBlank: AddBlank(col, row, style); break;
        case xscBoolean: AddBoolean(col, row, style, GetBoolean(item)); break;
        case xscError: AddError(col, row, style, GetError(item)); break;
        case xscString16:
        case xscString32: {
            // The new cell takes its reference before the old one's goes.
            const int32_t index = GetStringIndex(item);
            sst_.AddRef(index);
            StoreString(col, row, style, index);
            sst_.Release(index);
            break;
        }
        case xscFloatFormula:
        case xscStringFormula:
        case xscBooleanFormula:
        case xscErrorFormula:
            // Loading copies the formula, its result and its extra parts out of the cell before
            // the store replaces it.
            LoadFormula(item);
            formula_.Col = col;
            formula_.Row = row;
            formula_.Style = style;
            StoreFormulaCell();
            break;
        // The number is decoded and encoded again, since its bytes move when the style bytes come
        // or go.
        default: StoreNumber(col, row, style, GetFloat(item)); break;
    }
    // The store above has counted the new style; here the old one's use is given back for all the
    // cases.
    ReleaseStyle(old);
}

TXLSCellItem TXLSCellMMU::SetFormulaPtgs(int32_t col, int32_t row, const TXLSCellItem& item,
                                         const std::uint8_t* ptgs, int32_t size) {
    if (!item.Type || !item.Data) throw Exception("Invalid formula");
    LoadFormula(item);
    formula_.Col = col;
    formula_.Row = row;
    formula_.FormulaText.clear();
    formula_.SetPtgsCopy(ptgs, size);  // the tokens may lie in the cell itself
    // The style does not change, but StoreFormulaCell counts it once more, so one use has to be
    // released afterwards.
    const int32_t old = formula_.Style;
    StoreFormulaCell();
    ReleaseStyle(old);
    // Looked up again because the caller's item may point to bytes that have moved.
    return FindCellRef(col, row);
}

void TXLSCellMMU::SetFormulaFloatResult(const TXLSCellItem& item, int32_t col, int32_t row, double value) {
    if (!item.Data || !(item.Type & XLS_VAR_BIT)) throw Exception("Cell is not formula");
    if (Code(item.Type) == xscFloatFormula) {
        // The same result type has the same size, so eight bytes are replaced in place and no
        // counts change.
        std::memcpy(const_cast<std::uint8_t*>(FormulaValue(item)), &value, 8);
        return;
    }
    // Another result type has another size, so the whole cell is rebuilt with its formula kept.
    LoadFormula(item);
    formula_.SetAsFloat(value);
    formula_.Col = col;
    formula_.Row = row;
    const int32_t old = formula_.Style;
    StoreFormulaCell();
    ReleaseStyle(old);
}

void TXLSCellMMU::SetFormulaStringResult(const TXLSCellItem& item, int32_t col, int32_t row,
                                         const std::string& text) {
    if (!item.Data || !(item.Type & XLS_VAR_BIT)) throw Exception("Cell is not formula");
    if (text == GetFormulaString(item)) return;
    // This overwrites the helper's StringResult, so text must not refer to it.
    LoadFormula(item);
    formula_.SetAsString(text);
    formula_.Col = col;
    formula_.Row = row;
    const int32_t old = formula_.Style;
    StoreFormulaCell();
    ReleaseStyle(old);
}

// ---- iteration ----

bool TXLSCellMMU::BeginIterate(int32_t row) {
    // The end is fixed here; rows added behind it during the loop are not visited.
    iterEndRow_ = LastRow();
    // One row back, because IterateNextRow steps forward before it looks.
    iterRow_ = row - 1;
    iterCol_ = -1;
    return IterateNextRow();
}

// Stands on the row itself without searching, so IterateNextInRow can follow directly; if the row
// has no bytes, that returns false.
int32_t TXLSCellMMU::SetIterateRow(int32_t row) {
    iterRow_ = row;
    iterCol_ = -1;
    iterEndRow_ = LastRow();
    return iterEndRow_;
}

bool TXLSCellMMU::IterateNextRow() {
    while (iterRow_ < iterEndRow_) {
        ++iterRow_;
        if (iterRow_ < 0) iterRow_ = 0;
        const auto b = static_cast<std::size_t>(iterRow_ >> 8);
        if (blocks_[b]->Data) {
            // A manager of its own leaves the block selected in blockManager_ as it is.
            TXLSMMUBlockManager manager;
            manager.SetBlock(blocks_[b]);
            int32_t r = iterRow_ & 255;
            if (manager.NextRow(r)) {
                iterRow_ = static_cast<int32_t>(b * 256) + r;
                iterCol_ = -1;
                iterItem_ = {};
                return true;
            }
        }
        // Jumps to the block's last row so that the next step enters the following block: from
        // block 2 to row 767, then 768.
        iterRow_ = static_cast<int32_t>(b * 256 + 255);
    }
    // Callers have to stop at the first false: from -1 another call would start over at row 0.
    iterRow_ = -1;
    return false;
}

bool TXLSCellMMU::IterateNextInRow() {
    // The row is located anew at each step, so a block whose data has moved is still read at its
    // current place.
    std::uint8_t* v = iterRow_ < 0 ? nullptr : VectorOf(iterRow_);
    if (!v) return false;
    // Goes in as the first column wanted and comes back as the column found; after a row change
    // iterCol_ is -1, so the search starts at 0.
    int32_t col = iterCol_ + 1;
    std::uint8_t code = 0;
    std::uint8_t* p = iterator_.FindNext(v, iterRow_, col, code);
    if (!p) return false;
    iterCol_ = col;
    iterItem_ = {code, p};
    return true;
}

// Finishes the current row, then moves on until a row yields a cell, so rows that have a record
// but no cells are passed over.
bool TXLSCellMMU::IterateNext() {
    if (IterateNextInRow()) return true;
    while (IterateNextRow()) {
        if (IterateNextInRow()) return true;
    }
    return false;
}

TXLSRowRecord* TXLSCellMMU::IterRowRecord() {
    return iterRow_ < 0 ? nullptr : FindRowRecord(iterRow_);
}

// ---- the whole store ----

int32_t TXLSCellMMU::LastRow() const {
    if (blocks_.empty()) return -1;
    const TXLSMMUBlock& last = *blocks_.back();
    // Counts the unused slots at the end of the last block. With two blocks and slots 200 to 255
    // unused the result is 512 - 56 - 1 = 455. A single block without rows gives -1, like an empty
    // list.
    int32_t empty = 0;
    for (int32_t r = 255; r >= 0 && last.RowOffsets[static_cast<std::size_t>(r)] < 0; --r) ++empty;
    return static_cast<int32_t>(blocks_.size()) * 256 - empty - 1;
}

int64_t TXLSCellMMU::MemorySize() const {
    int64_t bytes = static_cast<int64_t>(blocks_.capacity() * sizeof(blocks_[0]) +
                                         blocks_.size() * sizeof(TXLSMMUBlock));
    // Adds what is allocated, not what is used, so the spare room of untrimmed blocks is included.
    for (const TXLSMMUBlock* b : blocks_) bytes += b->Capacity;
    return bytes;
}

void TXLSCellMMU::CalcDimension() {
    area_ = {};
    if (blocks_.empty()) return;
    // The starting extremes also serve as markers: if no block supplies a row or column, they fail
    // the limits tested at the end.
    int32_t firstRow = 2147483647, firstCol = 2147483647, lastRow = -2147483646, lastCol = -2147483646;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        if (!blocks_[b]->Data) continue;
        TXLSMMUBlockManager manager;
        manager.SetBlock(blocks_[b]);
        int32_t r1, r2, c1, c2;
        manager.GetDimension(r1, r2, c1, c2);
        // The manager reports slots 0 to 255; the base turns them into sheet rows, so slot 5 of
        // block 2 is row 517.
        const auto base = static_cast<int32_t>(b * 256);
        // 2147483647 is the answer for a block without rows, and adding the base to it would
        // overflow.
        if (r1 != 2147483647) {
            firstRow = std::min(firstRow, r1 + base);
            lastRow = std::max(lastRow, r2 + base);
        }
        if (c1 >= 0) firstCol = std::min(firstCol, c1);
        lastCol = std::max(lastCol, c2);
    }
    if (firstCol > 16384 || lastCol > 16384 || firstRow > 1048576 || lastRow > 1048576 || lastCol < 0 ||
        lastRow < 0) {
        // Also the outcome for a sheet without cells, so all zeros can mean either that or a
        // single cell in the first row and column.
        area_ = {0, 0, 0, 0};
        return;
    }
    area_ = {firstRow, lastRow, firstCol, lastCol};
}

}  // namespace qm
