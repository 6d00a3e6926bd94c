#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The value types every unit of the workbook model shares: file versions,
// cell types, error values, colours, areas and A1 reference texts.
namespace qm {

// Sheet limits: columns A..XFD, rows 1..1048576 (0-based in the model).
inline constexpr int32_t XLS_MAXCOL = 16383;
inline constexpr int32_t XLS_MAXROW = 1048575;

enum TExcelVersion : std::uint8_t {
    xvNone,
    xvExcelUnknown,
    xvExcel21,
    xvExcel30,
    xvExcel40,
    xvExcel50,
    xvExcel97,
    xvExcel2007
};

// The four formula types name the type of the cached result.
enum TXLSCellType : std::uint8_t {
    xctNone,
    xctBlank,
    xctBoolean,
    xctError,
    xctString,
    xctFloat,
    xctFloatFormula,
    xctStringFormula,
    xctBooleanFormula,
    xctErrorFormula
};

enum TXssCellError : std::uint8_t {
    errUnknown,
    errNull,
    errDiv0,
    errValue,
    errRef,
    errName,
    errNum,
    errNA,
    errGettingData
};

// Palette indexes.
enum TXssIndexColor : std::uint8_t {
    xc0, xc1, xc2, xc3, xc4, xc5, xc6, xc7,
    xcBlack, xcWhite, xcRed, xcBrightGreen, xcBlue, xcYellow, xcPink, xcTurquoise,
    xcDarkRed, xcGreen, xcDarkBlue, xcBrownGreen, xcViolet, xcBlueGreen, xcGray25, xcGray50,
    xc24, xc25, xc26, xc27, xc28, xc29, xc30, xc31,
    xc32, xc33, xc34, xc35, xc36, xc37, xc38, xc39,
    xcSky, xcPaleTurquois, xcPaleGreen, xcLightYellow, xcPaleSky, xcRose, xcLilac, xcLightBrown,
    xcDarkSky, xcDarkTurquois, xcGrass, xcGold, xcLightOrange, xcOrange, xcDarkBlueGray, xcGray40,
    xcDarkGreenGray, xcEmerald, xcDarkGreen, xcOlive, xcBrown, xcCherry, xcIndigo, xcGray80,
    xcAutomatic
};

// Theme colour slots; light before dark in the first four.
enum TXssClrSchemeColor : std::uint8_t {
    cscLt1, cscDk1, cscLt2, cscDk2,
    cscAccent1, cscAccent2, cscAccent3, cscAccent4, cscAccent5, cscAccent6,
    cscHLink, cscFolHLink, cscExtList
};

enum TXssColorType : std::uint8_t { xcctAuto, xcctIndexed, xcctRGB, xcctTheme, xcctUnassigned };

// A colour as fonts, fills and borders hold it.
struct TXssColor {
    std::uint32_t Resolved = 0;  // Windows colour 0x00BBGGRR, last resolved or given
    double Tint = 0;             // -1..1, theme colours only
    TXssColorType ColorType = xcctAuto;
    std::uint8_t Index = 0;      // palette index (indexed) or theme slot (theme)
    std::uint32_t ARGB = 0;      // 0xAARRGGBB (RGB)
};

// Windows colour values (0x00BBGGRR) of the palette indexes 0..64, plus a 66th.
using TXssPalette = std::array<std::uint32_t, 66>;
extern const TXssPalette DefaultPalette;
// The default OOXML theme, one Windows colour per theme slot.
extern const std::array<std::uint32_t, 13> DefaultThemeColors;

// An area; rows before columns. Unassigned: all -1.
struct TXLSCellAreaRec {
    int32_t Row1 = -1;
    int32_t Row2 = -1;
    int32_t Col1 = -1;
    int32_t Col2 = -1;
    bool operator==(const TXLSCellAreaRec&) const = default;
};

// The boolean texts of formulas and files.
inline constexpr std::string_view XssTrueText = "TRUE";
inline constexpr std::string_view XssFalseText = "FALSE";

namespace XssUtils {

// ---- colours ----
std::uint32_t XssColorToRGB(const TXssColor& color, const TXssPalette& palette);
void MakeXssColorAuto(TXssColor& color, std::uint32_t value);
// Index 0..64 resolves through the palette; any other index becomes
// xcAutomatic with the value 0xF0000000.
void MakeXssColorIndexed(TXssColor& color, int32_t index, const TXssPalette& palette);
void MakeXssColorRGB(TXssColor& color, std::uint32_t argb);
void MakeXssColorTheme(TXssColor& color, TXssClrSchemeColor slot, double tint);
// Two unassigned colours (a colour a file leaves out) are equal, so that a fill or border
// without colours is found again in its list.
bool XssColorEqual(const TXssColor& a, const TXssColor& b);
int32_t XssColorHash(const TXssColor& color);
// Hue, luminance and saturation all on a 0..255 scale.
void RGBToHLS(std::uint32_t rgb, int32_t& hue, int32_t& luminance, int32_t& saturation);
std::uint32_t HLSToRGB(int32_t hue, int32_t luminance, int32_t saturation);
std::uint8_t TintLighter(int32_t luminance, double tint);
std::uint8_t TintDarker(int32_t luminance, double tint);

// ---- areas ----
void ClearArea(TXLSCellAreaRec& area);
TXLSCellAreaRec SetAreaToCell(int32_t col, int32_t row);
TXLSCellAreaRec SetArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
bool AreaIsAssigned(const TXLSCellAreaRec& area);
bool ColRowIsValid(int32_t col, int32_t row);
bool AreaIsValid(int32_t col1, int32_t row1, int32_t col2, int32_t row2);

// ---- A1 texts ----
std::string ColToRefStr(int32_t col);
std::string ColRowToRefStr(int32_t col, int32_t row);
std::string ColRowToRefStrAbs(int32_t col, int32_t row, bool colAbs, bool rowAbs);
std::string ColRowsToRefStr(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
std::string ColRowsToRefStrAbs(int32_t col1, int32_t row1, int32_t col2, int32_t row2, bool col1Abs,
                               bool row1Abs, bool col2Abs, bool row2Abs);
// Bit 15 of a column and bit 31 of a row mark "$".
std::string PackedAreaToRefStr(std::uint32_t col1, std::uint32_t row1, std::uint32_t col2, std::uint32_t row2);
// "" when unassigned, "A1" for one cell (or no last cell), else "A1:B2".
std::string AreaToRefStr(const TXLSCellAreaRec& area);
// A1, $A1, A$1, $A$1. The outputs are written even when the range check fails.
bool RefStrToColRow(std::string_view text, int32_t& col, int32_t& row);
// As above, reporting the markers; a text without row digits raises EConvertError.
bool RefStrToColRowAbs(std::string_view text, int32_t& col, int32_t& row, bool& colAbs, bool& rowAbs);
bool ColStrToCol(std::string_view text, int32_t& col);
bool RowStrToRow(std::string_view text, int32_t& row);
// Optional sheet prefix ("Sheet1!"), one cell, A1:B2, whole columns A:C, whole rows 1:3.
bool AreaStrToColRows(std::string_view text, int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2);
bool AreaStrToColRowsAbs(std::string_view text, int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2,
                         bool& col1Abs, bool& row1Abs, bool& col2Abs, bool& row2Abs);
void RefStrToArea(TXLSCellAreaRec& area, std::string_view text);

// |value| to 15 significant digits: Digits[0..Count) without trailing zeros
// (none for 0), the value being D0.D1D2... x 10^Exponent.
struct TDecimalDigits {
    char Digits[16];
    int32_t Count = 0;
    int32_t Exponent = 0;
};
void DecimalDigits(double value, TDecimalDigits& out);
// Up to 15 significant digits, as the general float text: "0.1", "1E+15".
std::string FloatToText(double value, char decimalSeparator = '.');
void AppendFloatText(std::string& out, double value, char decimalSeparator);
// AppendFloatText when its text reads back as the value (NaN and infinities too); false, with
// nothing appended, when the value needs more than 15 digits.
bool AppendExactFloatText(std::string& out, double value, char decimalSeparator);

// ---- serial dates ----
// A cell's serial number and the date-time (days from 1899-12-30) it stands for, in the 1900 or
// the 1904 date system. The 1900 system counts 1900-01-01 as 1 and has a 29 February 1900
// (serial 60) that never was, so before 1900-03-01 a serial is one day less than the date-time;
// serial 0 is 1899-12-31. Every reading and writing of a date serial goes through these two.
// A serial below 0 continues the count backwards, as writers that take serial 0 for 1899-12-31
// write the dates before 1900 (xlwt: 0001-01-01 is -693594), its fraction the time of day.
// false for serial 60 and for serials before 0001-01-01.
bool SerialToDateTime(double serial, bool date1904, double& dateTime);
// false for a date-time that has no serial (before 1899-12-31, or before 1904-01-01).
bool DateTimeToSerial(double dateTime, bool date1904, double& serial);

// ---- error values and tokens ----
TXssCellError ErrorStrToCellError(std::string_view text);
std::string_view CellErrorToErrorStr(int32_t error);
// Value- and array-class token ids fold to their reference-class id.
std::uint8_t FoldPtgClass(std::uint8_t ptg);

}  // namespace XssUtils

}  // namespace qm
