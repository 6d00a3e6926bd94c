#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSMMU.h"
#include "excel/model/XssUtils.h"

// All cells and row attributes of one worksheet, in the block memory below.
namespace qm {

class TXssDataSST;
class TXssDataStyleSheet;

// Storage codes (low 5 bits of a cell's type byte); 0x40 marks a style field,
// 0x80 a variable-length (formula) cell.
enum TXLSStorageCode : std::uint8_t {
    xscBlank = 1,
    xscInt8 = 2,
    xscInt16 = 3,
    xscInt32 = 4,
    xscCents = 5,       // value x 100 as int32
    xscTenThousands = 6,  // value x 10000 as int32
    xscSingle = 7,      // read, never written
    xscDouble = 8,
    xscString16 = 9,    // shared-string index, uint16
    xscString32 = 10,   // shared-string index, uint32
    xscBoolean = 11,
    xscError = 12,
    xscFloatFormula = 20,
    xscStringFormula = 21,
    xscBooleanFormula = 22,
    xscErrorFormula = 23
};
inline constexpr std::uint8_t XLS_STYLE_BIT = 0x40;
inline constexpr std::uint8_t XLS_VAR_BIT = 0x80;

enum TXLSCellFormulaType : std::uint8_t {
    xcftNormal,
    xcftArray,
    xcftDataTable,
    xcftArrayChild,
    xcftArrayChild97,
    xcftDataTableChild
};

// The row record at the head of every row vector.
struct __attribute__((packed)) TXLSRowRecord {
    // Flags bits.
    static constexpr std::uint8_t Hidden = 1, CustomHeight = 2, Collapsed = 4, ThickTop = 8, ThickBottom = 16,
                                  Phonetic = 32;
    std::uint8_t Flags;
    std::uint16_t Style;   // cell format of the row, 0 = none
    std::uint8_t OutlineLevel;
    std::uint16_t Height;  // twips; 0xFFFF = none of its own
};
static_assert(sizeof(TXLSRowRecord) == XLS_ROW_RECORD_SIZE);

// One cell as a reader hands it on without storing it: what the store would keep of it, its type
// (formula types for formula cells), its format and its value.
struct TXLSReadCell {
    int32_t Col = 0;
    int32_t Row = 0;
    TXLSCellType Type = xctBlank;
    int32_t Style = 0;
    double Number = 0;
    bool Boolean = false;
    TXssCellError Error = errUnknown;
    std::string_view Text;
};

// A found cell: its full type byte and the address of its data (for a
// formula cell, of its 32-bit length).
struct TXLSCellItem {
    std::uint8_t Type = 0;
    std::uint8_t* Data = nullptr;
};

// The working record through which a formula cell is assembled and unpacked.
class TXLSFormulaHelper {
public:
    TXLSFormulaHelper() { Clear(); }

    void Clear();

    void SetAsFloat(double value);
    void SetAsString(const std::string& value);
    void SetAsBoolean(bool value);
    // "Invalid error value" for 0.
    void SetAsError(TXssCellError value);
    double GetAsFloat() const;
    const std::string& GetAsString() const { return StringResult; }
    bool GetAsBoolean() const;
    TXssCellError GetAsError() const;
    std::string GetAsErrorText() const;

    // Borrowed tokens; the caller sets PtgsSize.
    void SetPtgs(const std::uint8_t* ptgs);
    void SetPtgsCopy(const std::uint8_t* ptgs, int32_t size);
    // 0xFF and n bytes of BIFF8 tokens.
    void SetBiffPtgs(const std::uint8_t* ptgs, int32_t n);
    // 0xFE, the 16-bit extra size, n token bytes and the extra bytes.
    void SetBiffPtgsEx(const std::uint8_t* ptgs, int32_t n, const std::uint8_t* extra, int32_t extraSize);
    bool HasPtgs() const { return PtgsSize > 0; }
    const std::uint8_t* Ptgs() const { return ptgs_; }

    void SetRefText(std::string_view text);
    void SetRefArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    std::string GetRefText() const;
    void SetTableRef1Text(std::string_view text);
    void SetTableRef2Text(std::string_view text);
    void SetTableRef1(int32_t col, int32_t row);
    void SetTableRef2(int32_t col, int32_t row);
    std::string GetTableRef1Text() const;
    std::string GetTableRef2Text() const;

    struct TRefArea {
        std::uint16_t Col1 = 0;
        int32_t Row1 = 0;
        std::uint16_t Col2 = 0;
        int32_t Row2 = 0;
    };
    struct TTableRef {
        std::uint16_t Col = 0xFFFF;  // 0xFFFF = none
        int32_t Row = 0;
    };

    int32_t Col = -1;
    int32_t Row = -1;
    int32_t AnchorCol = 0;  // the anchor of a child formula
    int32_t AnchorRow = 0;
    int32_t Style = 64;
    std::string FormulaText;
    bool Is8Bit = false;
    int32_t PtgsSize = -1;
    TXLSCellType CellType = xctNone;
    TXLSCellFormulaType FormulaType = xcftNormal;
    TRefArea RefArea;
    bool HasRefArea = false;
    double Result = 0;  // the number, or the boolean / error in its low byte
    std::string StringResult;
    TTableRef TableRef1;
    TTableRef TableRef2;
    bool IsTable = false;
    bool AlwaysCalc = false;  // set by readers, not kept in the cell
    std::uint8_t TableOptions = 0;

private:
    const std::uint8_t* ptgs_ = nullptr;
    std::vector<std::uint8_t> owned_;
};

class TXLSCellMMU {
public:
    TXLSCellMMU(int32_t sheetIndex, TXssDataSST& sst, TXssDataStyleSheet& styleSheet);
    ~TXLSCellMMU();
    TXLSCellMMU(const TXLSCellMMU&) = delete;
    TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

    // ---- finding and reading ----
    // The addresses handed out (cell data, row records) stay valid until the
    // next store or change, which may move the memory under them.
    bool FindCell(int32_t col, int32_t row, TXLSCellItem& item);
    TXLSCellItem FindCellRef(int32_t col, int32_t row);
    // "Invalid XLate code" for a code that stores no cell.
    static TXLSCellType CellType(std::uint8_t type);
    static int32_t GetStyle(const TXLSCellItem& item);
    static bool GetBoolean(const TXLSCellItem& item);
    static TXssCellError GetError(const TXLSCellItem& item);
    static double GetFloat(const TXLSCellItem& item);
    std::string GetString(const TXLSCellItem& item) const;
    static int32_t GetStringIndex(const TXLSCellItem& item);
    static bool GetFormulaBoolean(const TXLSCellItem& item);
    static TXssCellError GetFormulaError(const TXLSCellItem& item);
    static double GetFormulaFloat(const TXLSCellItem& item);
    static std::string GetFormulaString(const TXLSCellItem& item);
    static std::string GetFormulaText(const TXLSCellItem& item);
    static const std::uint8_t* GetFormulaPtgs(const TXLSCellItem& item, int32_t& size);
    static bool IsFormulaCompiled(const TXLSCellItem& item);
    // Address of the value: behind the length and option byte of a formula, and the style.
    static std::uint8_t* CellValuePtr(const TXLSCellItem& item);
    TXLSRowRecord* FindRowRecord(int32_t row);

    // ---- storing: the Add operations count nothing of the cell they replace ----
    void AddBlank(int32_t col, int32_t row, int32_t style);
    void AddBoolean(int32_t col, int32_t row, int32_t style, bool value);
    void AddError(int32_t col, int32_t row, int32_t style, TXssCellError value);
    void AddFloat(int32_t col, int32_t row, int32_t style, double value);
    void AddString(int32_t col, int32_t row, int32_t style, std::string_view text);
    void AddStringIndex(int32_t col, int32_t row, int32_t style, int32_t index);
    TXLSRowRecord* AddRow(int32_t row, int32_t style);

    // ---- changing: these give back what the replaced cell held ----
    void SetAsFloat(int32_t col, int32_t row, double value, int32_t style);
    void SetAsString(int32_t col, int32_t row, std::string_view text, int32_t style);
    void SetCellStyle(int32_t col, int32_t row, const TXLSCellItem& item, int32_t style);
    TXLSCellItem SetFormulaPtgs(int32_t col, int32_t row, const TXLSCellItem& item, const std::uint8_t* ptgs,
                                int32_t size);
    void SetFormulaFloatResult(const TXLSCellItem& item, int32_t col, int32_t row, double value);
    void SetFormulaStringResult(const TXLSCellItem& item, int32_t col, int32_t row, const std::string& text);

    // ---- formulas through the helper ----
    TXLSFormulaHelper& FormulaHelper() { return formula_; }
    // Stores the helper's formula at its Col and Row.
    void StoreFormulaCell();
    // Fills the helper from a stored formula cell (not Col and Row).
    void LoadFormula(const TXLSCellItem& item);

    // ---- iteration: its own position, which lookups leave alone ----
    bool BeginIterate(int32_t row);
    int32_t SetIterateRow(int32_t row);
    bool IterateNextRow();
    bool IterateNextInRow();
    bool IterateNext();
    void RestartRow() { iterCol_ = -1; }
    void LoadIteratedFormula() { LoadFormula(iterItem_); }
    const std::uint8_t* GetIteratedFormulaPtgs(int32_t& size) { return GetFormulaPtgs(iterItem_, size); }
    int32_t IterCol() const { return iterCol_; }
    int32_t IterRow() const { return iterRow_; }
    const TXLSCellItem& IterItem() const { return iterItem_; }
    TXLSRowRecord* IterRowRecord();

    // ---- the whole store ----
    // Frees every block; references and uses held by cells are not given back.
    void Clear();
    void CalcDimension();
    const TXLSCellAreaRec& Dimension() const { return area_; }
    // Taken as given, as a file's dimension record states it.
    void SetDimension(const TXLSCellAreaRec& area) { area_ = area; }
    int32_t LastRow() const;
    // Makes the row's block current; true when the row has no vector yet.
    bool SelectRow(int32_t row) {
        if ((row >> 8) != currentBlock_) return SelectBlock(row);
        return blockManager_.Block()->RowOffsets[static_cast<std::size_t>(row & 255)] < 0;
    }
    // Bytes the cells and rows take (block areas and the block array).
    int64_t MemorySize() const;
    // Number code (2..8) of a value and the integer stored for codes 2..6.
    static int32_t EncodeNumber(double value, int32_t& stored);

    // Raises what an Add of a cell at the place with the style would raise.
    void CheckCell(int32_t col, int32_t row, int32_t style) const {
        CheckPosition(col, row);
        CheckStyle(style);
    }

    const int32_t SheetIndex;
    const TXLSRowRecord DefaultRowRecord{0, 0, 0, 300};

private:
    void CheckPosition(int32_t col, int32_t row) const {
        if (static_cast<std::uint32_t>(col) > XLS_MAXCOL || static_cast<std::uint32_t>(row) > XLS_MAXROW) {
            PositionError(col, row);
        }
    }
    [[noreturn]] static void PositionError(int32_t col, int32_t row);
    void CheckStyle(int32_t style) const;
    // Stores a fixed-size cell; takes the default format's use for a new row.
    std::uint8_t* StoreFixed(int32_t col, int32_t row, std::uint8_t type);
    void StoreString(int32_t col, int32_t row, int32_t style, int32_t index);
    // A boolean or error cell: one byte behind the style.
    void StoreByte(int32_t col, int32_t row, int32_t style, std::uint8_t code, std::uint8_t value);
    void StoreNumber(int32_t col, int32_t row, int32_t style, double value);
    void Touched();
    void ReleaseStyle(int32_t style);
    void GrowBlocks(std::size_t count);
    bool SelectBlock(int32_t row);
    std::uint8_t* VectorOf(int32_t row);

    TXssDataSST& sst_;
    TXssDataStyleSheet& styleSheet_;
    TXLSMMUArena arena_;
    // Block headers are cut from an arena of their own: growing the array moves
    // pointers, not row offsets, and a big sheet's headers lie on huge pages.
    TXLSMMUArena headerArena_{16384};
    std::vector<TXLSMMUBlock*> blocks_;
    TXLSMMUBlockManager blockManager_;
    int32_t currentBlock_ = -1;
    TXLSCellAreaRec area_;
    TXLSFormulaHelper formula_;
    TXLSMMUVectorIterator lookup_;
    TXLSMMUVectorIterator iterator_;
    int32_t iterCol_ = -1;
    int32_t iterRow_ = -1;
    int32_t iterEndRow_ = -1;
    TXLSCellItem iterItem_;
};

}  // namespace qm
