#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// The formula token set of the model and BIFF8, the two function tables and the token sizes
// the walker steps by.
namespace qm {

// ---- token ids of the model form (BIFF8 operators share their ids) ----
enum TXssPtg : std::uint8_t {
    PtgAdd = 0x03, PtgSub, PtgMul, PtgDiv, PtgPower, PtgConcat, PtgLt, PtgLe, PtgEq, PtgGe, PtgGt, PtgNe,
    xptgIsect = 0x0F, PtgUnion = 0x10, PtgRange, PtgUplus, PtgUminus, PtgPercent, PtgParen,
    PtgErr = 0x1C, PtgBool = 0x1D, PtgNum = 0x1F,
    xptgArray = 0x80, xptgFunc, xptgFuncVar, xptgName, xptgRef, xptgArea = 0x86, xptgRefErr, xptgAreaErr, xptgInt,
    xptgStr,
    xptgSpace = 0xA0, xptgClose, xptgRef3d, xptgRef3dSpan, xptgRefX, xptgRefXSpan, xptgArea3d, xptgArea3dSpan,
    xptgAreaX, xptgAreaXSpan,
    xptgRefErr3d = 0xB0, xptgRefErr3dSpan, xptgAreaErr3d, xptgAreaErr3dSpan,
    xptgArrayChild = 0xB8, xptgArrayChild97, xptgTable, xptgTableChild, xptgTableRef, xptgTableColumn,
    xptgTableSpecial,
    xptgListSep = 0xF0, xptgMissArg, xptgUserFunc,
    xptgBiffExtra = 0xFE, xptgBiff = 0xFF
};

// ---- BIFF8 operand token ids (reference class; +0x20 value, +0x40 array) ----
enum TBiffPtg : std::uint8_t {
    PtgExp = 0x01, PtgTbl = 0x02, PtgStr = 0x17, PtgExtend = 0x18, PtgAttr = 0x19, PtgMissArg = 0x16,
    PtgInt = 0x1E,
    PtgArray = 0x20, PtgFunc, PtgFuncVar, PtgName, PtgRef, PtgArea, PtgMemArea, PtgMemErr, PtgMemNoMem,
    PtgMemFunc, PtgRefErr, PtgAreaErr, PtgRefN, PtgAreaN,
    PtgNameX = 0x39, PtgRef3d, PtgArea3d, PtgRefErr3d, PtgAreaErr3d
};

// One function of the model list; MaxArgs 254 means no fixed maximum.
struct TXssFuncData {
    int32_t Id;
    int32_t MinArgs;
    int32_t MaxArgs;
    const char* Name;
};

// One function of the BIFF8 table; MaxArgs 99 means no fixed maximum; 255-255 marks a number
// the BIFF encoder refuses. Classes: 0x20 reference, 0x40 value, 0x60 array, 0 none given.
struct TExcelFunctions {
    std::uint8_t MinArgs;
    std::uint8_t MaxArgs;
    const char* Name;
    std::uint8_t Classes[6];
};

inline constexpr int32_t ModelFunctionCount = 328;
inline constexpr int32_t ModelFunctionIds = 874;  // ids 0..873
inline constexpr int32_t BiffFunctionCount = 381;
extern const TXssFuncData ModelFunctions[ModelFunctionCount];
extern const TExcelFunctions ExcelFunctions[BiffFunctionCount];

// The model function list by id and by name.
class TXLSExcelFuncNames {
public:
    TXLSExcelFuncNames();
    // True when the function's counts are equal; `Unknown function id "<id>"` for an id without one.
    bool HasFixedArgs(int32_t id) const;
    // The id of a name, ignoring case; -1 when absent.
    int32_t IndexOf(std::string_view name) const;
    // "" for an id without a function.
    std::string_view Name(int32_t id) const;
    // nullptr for an id without a function.
    const TXssFuncData* Data(int32_t id) const;
    int32_t Count() const { return ModelFunctionIds; }

private:
    std::array<const TXssFuncData*, ModelFunctionIds> byId_{};
    std::unordered_map<std::string, int32_t> byName_;
};

// The one list of the process, built on first use and only read afterwards.
const TXLSExcelFuncNames& ExcelFuncNames();

// The separators of formula text. Text in files always uses File(); locale separators are for
// display text a caller asks for.
struct TFormulaSeparators {
    char Decimal = '.';    // in numbers: 1.5
    char List = ',';       // between function arguments and union operands
    char ArrayCol = ',';   // between the columns of an array constant
    char ArrayRow = ';';   // between its rows
    static TFormulaSeparators File() { return {}; }
    bool operator==(const TFormulaSeparators&) const = default;
};

// Little-endian fields of token arrays, and a token id as two hex digits ("1E").
namespace PtgBytes {
inline std::uint32_t U16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
inline std::uint32_t U32(const std::uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
inline void Set16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Set32(std::uint8_t* p, std::uint32_t v) {
    Set16(p, v & 0xFFFF);
    Set16(p + 2, v >> 16);
}
std::string Hex2(int32_t id);
}  // namespace PtgBytes

// A number as formula text: the shortest text that reads back to the same double ("0.1",
// "1E+20"), with the given decimal separator; "#NUM!" for a value that is no finite number.
std::string FormulaNumberText(double value, char decimalSeparator = '.');

// UTF-16 code units (little-endian bytes, or 8-bit characters that widen to the same code) as
// UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16BytesToUtf8(const std::uint8_t* bytes, std::size_t count, bool wide);

// Token sizes (id byte included) by token id; -1 where the walker must size a token itself or
// refuse it.
extern const std::array<int32_t, 256> PtgSizes;

}  // namespace qm
