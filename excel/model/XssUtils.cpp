/*
 * Converts the workbook model's shared values between numeric and text forms and back: colours to
 * Windows RGB, 0-based cells and areas to A1 texts, doubles to decimal text, error values, and
 * date serials. Reference parsing is layered: one splitter cuts a text from its end, a cell parser
 * turns the parts into numbers, and the area parsers try cells first, then whole columns, then
 * whole rows. Float text takes two steps, digits with an exponent first and then their layout, so
 * callers can learn that 15 digits are not enough before anything is appended. The functions share
 * only constant tables. Most failures come back as false, and several parsers write their outputs
 * before the final range check.
 */
#include "excel/model/XssUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/UMathUtil.h"

namespace qm {

// Values are already in 0x00BBGGRR order, so 0x0000FF at index 2 is red. Indexes 8..15 repeat
// 0..7.
const TXssPalette DefaultPalette = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
    0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080,
    0xFF9999, 0x663399, 0xCCFFFF, 0xFFFFCC, 0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC,
    0x800000, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080, 0x808000, 0xFF0000,
    0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0x99CCFF,
    0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696,
    0x663300, 0x669933, 0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333,
    0x0F000000, 0x0F000000,
};

namespace {
// Swaps the outer two bytes and keeps the middle one: 0x1F497D becomes 0x7D491F. Applying it twice
// gives the input back, so it serves both directions.
constexpr std::uint32_t Bgr(std::uint32_t rrggbb) {
    return ((rrggbb & 0xFF) << 16) | (rrggbb & 0xFF00) | ((rrggbb >> 16) & 0xFF);
}
}  // namespace

// Indexed directly by TXssClrSchemeColor, so the order must follow that enum, light before dark in
// the first four slots.
const std::array<std::uint32_t, 13> DefaultThemeColors = {
    Bgr(0xFFFFFF), Bgr(0x000000), Bgr(0xEEECE1), Bgr(0x1F497D), Bgr(0x4F81BD), Bgr(0xC0504D), Bgr(0x9BBB59),
    Bgr(0x8064A2), Bgr(0x4BACC6), Bgr(0xF79646), Bgr(0x0000FF), Bgr(0x800080), Bgr(0x7F7F7F),
};

namespace XssUtils {

namespace {

// The position of a text is the numeric value of its TXssCellError. Lookups in both directions
// rely on this, so the table and the enum must change together.
constexpr std::string_view kErrorTexts[] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!",       "#REF!",
                                            "#NAME?",        "#NUM!",  "#N/A",    "#GETTING_DATA"};

// Halves to even, as the colour and tint arithmetic is defined.
int32_t RoundEven(double v) {
    // nearbyint follows the current floating-point rounding mode; halves go to even under the
    // default one, so 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(v));
}

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Letters as a base-26 number with digits 1..26; capped so a long run cannot overflow.
int32_t LettersToNumber(std::string_view letters) {
    // "XFD" gives 24, then 24*26+6 = 630, then 630*26+4 = 16384, one more than its 0-based column.
    // The cap lies far above XLS_MAXCOL, so a capped value still fails the callers' range checks.
    int64_t n = 0;
    for (const char c : letters) {
        n = n * 26 + (c - 'A' + 1);
        if (n > 100000000) n = 100000000;
    }
    return static_cast<int32_t>(n);
}

// Expects digits only; the callers check that. Fails on an empty text or a number above 0x7FFFFFFF
// and then leaves value alone. Testing after each digit keeps the 64-bit sum from overflowing on
// long input.
bool DigitsToNumber(std::string_view digits, int32_t& value) {
    if (digits.empty()) return false;
    int64_t n = 0;
    for (const char c : digits) {
        n = n * 10 + (c - '0');
        if (n > 0x7FFFFFFF) return false;
    }
    value = static_cast<int32_t>(n);
    return true;
}

// Splits "$AB$12" into its parts. False when the shape is wrong; `digits`
// may be empty.
bool SplitRef(std::string_view text, std::string_view& letters, std::string_view& digits, bool& colAbs,
              bool& rowAbs) {
    // Works backwards, because the row digits, the row's "$", the letters and the column's "$" can
    // each be recognised from the right without looking ahead.
    std::size_t end = text.size();
    std::size_t d = end;
    while (d > 0 && IsDigit(text[d - 1])) --d;
    digits = text.substr(d, end - d);
    end = d;
    rowAbs = end > 0 && text[end - 1] == '$';
    if (rowAbs) --end;
    std::size_t l = end;
    while (l > 0 && IsUpper(text[l - 1])) --l;
    // At least one upper-case letter is required, so "12" and "a1" both fail here.
    if (l == end) return false;
    letters = text.substr(l, end - l);
    colAbs = l > 0 && text[l - 1] == '$';
    if (colAbs) --l;
    // Anything left in front means a wrong shape, such as "1A1" or a sheet prefix.
    return l == 0;
}

// The markers are cleared first and set only once both parts have parsed. col and row are written
// before the range check, so they can hold out-of-range values when the result is false; "A0"
// leaves row at -1.
bool ParseRef(std::string_view text, int32_t& col, int32_t& row, bool& colAbs, bool& rowAbs, bool raiseOnNoRow) {
    colAbs = false;
    rowAbs = false;
    if (text.empty()) return false;
    std::string_view letters, digits;
    bool ca = false, ra = false;
    if (!SplitRef(text, letters, digits, ca, ra)) return false;
    int32_t number = 0;
    // Reached only when the shape is right but the row is missing, as in "A" or "$A$". Without
    // raiseOnNoRow the same text fails quietly on the next line.
    if (digits.empty() && raiseOnNoRow) number = UMathUtil::StrToInt(digits);  // raises EConvertError
    if (!DigitsToNumber(digits, number)) return false;
    colAbs = ca;
    rowAbs = ra;
    col = LettersToNumber(letters) - 1;
    row = number - 1;
    return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW;
}

}  // namespace

// ---- colours ----

std::uint32_t XssColorToRGB(const TXssColor& color, const TXssPalette& palette) {
    // Computes the colour afresh and does not read Resolved. Automatic and unassigned colours, and
    // indexes beyond their table, give 0.
    switch (color.ColorType) {
        case xcctIndexed: return color.Index < palette.size() ? palette[color.Index] : 0;
        case xcctRGB: return Bgr(color.ARGB & 0xFFFFFF);
        case xcctTheme: {
            if (color.Index >= DefaultThemeColors.size()) return 0;
            const std::uint32_t c = DefaultThemeColors[color.Index];
            // An untinted slot skips the HLS round trip, whose integer arithmetic is lossy:
            // 0x0000FF would come back as 0x0101FD.
            if (color.Tint == 0) return c;
            int32_t h = 0, l = 0, s = 0;
            RGBToHLS(c, h, l, s);
            // The tint changes luminance only; hue and saturation go back as they were.
            if (color.Tint > 0) {
                l = TintLighter(l, color.Tint);
            } else {
                l = TintDarker(l, color.Tint);
            }
            return HLSToRGB(h, l, s);
        }
        default: return 0;
    }
}

// Index, Tint and ARGB keep their former values. Comparison and hashing look at none of them for
// an automatic colour.
void MakeXssColorAuto(TXssColor& color, std::uint32_t value) {
    color.ColorType = xcctAuto;
    color.Resolved = value;
}

void MakeXssColorIndexed(TXssColor& color, int32_t index, const TXssPalette& palette) {
    color.ColorType = xcctIndexed;
    color.Tint = 0;
    if (index >= 0 && index <= xcAutomatic) {
        color.Index = static_cast<std::uint8_t>(index);
        color.Resolved = palette[static_cast<std::size_t>(index)];
    } else {
        color.Index = xcAutomatic;
        // This differs from the default palette's entry 64, so Resolved can tell a replaced index
        // from a real xcAutomatic, though XssColorEqual treats the two as equal.
        color.Resolved = 0xF0000000;
    }
}

void MakeXssColorRGB(TXssColor& color, std::uint32_t argb) {
    color.ColorType = xcctRGB;
    color.ARGB = argb;
    color.Resolved = argb;
    color.Tint = 0;
}

// Resolved keeps its former value; XssColorToRGB works out the colour from slot and tint.
void MakeXssColorTheme(TXssColor& color, TXssClrSchemeColor slot, double tint) {
    color.ColorType = xcctTheme;
    color.Index = slot;
    color.Tint = tint;
}

// Compares only the fields that carry meaning for the colour type; Resolved takes no part.
bool XssColorEqual(const TXssColor& a, const TXssColor& b) {
    if (a.ColorType != b.ColorType) return false;
    switch (a.ColorType) {
        case xcctAuto: return true;
        case xcctIndexed: return a.Index == b.Index;
        case xcctRGB: return a.ARGB == b.ARGB;
        // The tolerance absorbs small differences in stored tints: 0.4 and 0.40005 count as equal.
        case xcctTheme: return a.Index == b.Index && std::fabs(a.Tint - b.Tint) <= 0.0001;
        case xcctUnassigned: return true;
        default: return true;
    }
}

// Sums the type and the fields that matter for it. Theme slot 4 with tint 0.4 gives 3 + 4 + 4000 =
// 4007. The sum is unsigned, so large ARGB values and negative tints wrap instead of overflowing.
int32_t XssColorHash(const TXssColor& color) {
    std::uint32_t h = color.ColorType;
    switch (color.ColorType) {
        case xcctAuto: h += 1; break;
        case xcctIndexed: h += color.Index; break;
        case xcctRGB: h += color.ARGB; break;
        case xcctTheme: h += color.Index + static_cast<std::uint32_t>(RoundEven(color.Tint * 10000)); break;
        default: break;
    }
    return static_cast<int32_t>(h);
}

// Takes 0x00BBGGRR, so red is the low byte.
void RGBToHLS(std::uint32_t rgb, int32_t& hue, int32_t& luminance, int32_t& saturation) {
    const int32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    luminance = (mx + mn) >> 1;
    // Greys have no hue, and returning here keeps the divisions by d below from dividing by zero.
    if (mx == mn) {
        hue = 0;
        saturation = 0;
        return;
    }
    const int32_t d = mx - mn;
    saturation = luminance < 128 ? (d * 256) / (mx + mn) : (d * 256) / (512 - mx - mn);
    // A fully saturated colour reaches 256: pure red has d = 255 and mx + mn = 255, giving
    // 255*256/255.
    if (saturation > 255) saturation = 255;
    int32_t h;
    // Each sixth of the colour circle spans 256 steps, so red starts at 0, green at 512 and blue
    // at 1024; dividing by 6 brings them to 0, 85 and 170.
    if (r == mx) {
        h = ((g - b) * 256) / d;
    } else if (g == mx) {
        h = ((b - r) * 256) / d + 512;
    } else {
        h = ((r - g) * 256) / d + 1024;
    }
    // The cast wraps negative hues round the circle. Magenta gives -256, then -42, which becomes
    // 214.
    hue = static_cast<std::uint8_t>(h / 6);
}

std::uint32_t HLSToRGB(int32_t hue, int32_t luminance, int32_t saturation) {
    if (saturation == 0) {
        const std::uint32_t v = static_cast<std::uint32_t>(luminance) & 0xFF;
        return v | (v << 8) | (v << 16);
    }
    const int32_t l = luminance, s = saturation;
    // m2 is the highest and m1 the lowest channel level; they lie evenly about the luminance.
    const int32_t m2 = l < 128 ? (l * (s + 256)) / 256 : l + s - (l * s) / 256;
    const int32_t m1 = 2 * l - m2;
    const int32_t k = (m2 - m1) * 6;
    // Gives one channel's level from its position on the 256-step circle: rising over the first
    // sixth, at m2 up to the half, falling over the next sixth, then at m1.
    auto channel = [&](int32_t h) -> std::uint32_t {
        if (h < 0) h += 256;
        if (h > 256) h -= 256;
        int32_t v;
        if (h < 43) {
            v = m1 + (k * h) / 256;
        } else if (h < 128) {
            v = m2;
        } else if (h < 171) {
            v = m1 + (k * (170 - h)) / 256;
        } else {
            v = m1;
        }
        // Integer division can push m2 to 256, as with luminance and saturation both 255;
        // unclamped, it would spill into the neighbouring channel's byte.
        if (v > 255) v = 255;
        if (v < 0) v = 0;
        return static_cast<std::uint32_t>(v);
    };
    // Red and blue sit a third of the circle, 85 steps, to either side of green.
    return channel(hue + 85) | (channel(hue) << 8) | (channel(hue - 85) << 16);
}

// Shrinks the distance to 255 by the tint: luminance 0 with tint 0.5 gives 127.5, rounded to 128.
// A tint outside 0..1 can leave the byte range.
std::uint8_t TintLighter(int32_t luminance, double tint) {
    return static_cast<std::uint8_t>(RoundEven(luminance * (1 - tint) - (1 - tint) * 255 + 255));
}

// Expects a tint of -1..0 and scales towards black: 200 with -0.25 gives 150.
std::uint8_t TintDarker(int32_t luminance, double tint) {
    return static_cast<std::uint8_t>(RoundEven(luminance * (1 + tint)));
}

// ---- areas ----

void ClearArea(TXLSCellAreaRec& area) {
    area = TXLSCellAreaRec{};
}

TXLSCellAreaRec SetAreaToCell(int32_t col, int32_t row) {
    return TXLSCellAreaRec{row, row, col, col};
}

// The parameters put columns first but the record puts rows first, so the initialiser must keep
// the order Row1, Row2, Col1, Col2.
TXLSCellAreaRec SetArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    return TXLSCellAreaRec{row1, row2, col1, col2};
}

// Looks at the first cell only; an area without a last cell still counts as assigned, and
// AreaToRefStr prints it as one cell.
bool AreaIsAssigned(const TXLSCellAreaRec& area) {
    return area.Row1 >= 0 && area.Col1 >= 0;
}

bool ColRowIsValid(int32_t col, int32_t row) {
    return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW;
}

// Checks each corner on its own; it does not require the first to come before the second.
bool AreaIsValid(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    return ColRowIsValid(col1, row1) && ColRowIsValid(col2, row2);
}

// ---- A1 texts ----

std::string ColToRefStr(int32_t col) {
    // Expects a column of 0 or more. One letter covers 0..25, two cover 26..701 and three start at
    // 702, since a column letter has no zero digit.
    std::string s;
    if (col < 26) {
        s += static_cast<char>('A' + col);
    } else if (col < 702) {
        s += static_cast<char>('A' - 1 + col / 26);
        s += static_cast<char>('A' + col % 26);
    } else {
        // For 16383 the remainder is 15681, so q1 = 23, r = 133 and q2 = 5, which gives "XFD".
        const int32_t q1 = (col - 702) / 676;
        const int32_t r = col - 702 - 676 * q1;
        const int32_t q2 = r / 26;
        s += static_cast<char>('A' + q1);
        s += static_cast<char>('A' + q2);
        s += static_cast<char>('A' + r - 26 * q2);
    }
    return s;
}

std::string ColRowToRefStr(int32_t col, int32_t row) {
    return ColToRefStr(col) + std::to_string(row + 1);
}

std::string ColRowToRefStrAbs(int32_t col, int32_t row, bool colAbs, bool rowAbs) {
    std::string s = colAbs ? "$" : "";
    s += ColToRefStr(col);
    if (rowAbs) s += '$';
    return s + std::to_string(row + 1);
}

std::string ColRowsToRefStr(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    return ColRowToRefStr(col1, row1) + ":" + ColRowToRefStr(col2, row2);
}

std::string ColRowsToRefStrAbs(int32_t col1, int32_t row1, int32_t col2, int32_t row2, bool col1Abs, bool row1Abs,
                               bool col2Abs, bool row2Abs) {
    return ColRowToRefStrAbs(col1, row1, col1Abs, row1Abs) + ":" + ColRowToRefStrAbs(col2, row2, col2Abs, row2Abs);
}

std::string PackedAreaToRefStr(std::uint32_t col1, std::uint32_t row1, std::uint32_t col2, std::uint32_t row2) {
    // The marker bits must be masked off before formatting: column 0x8001 with row 0x80000004
    // gives "$B$5".
    auto cell = [](std::uint32_t col, std::uint32_t row) {
        return ColRowToRefStrAbs(static_cast<int32_t>(col & 0x7FFF), static_cast<int32_t>(row & 0x7FFFFFFF),
                                 (col & 0x8000) != 0, (row & 0x80000000u) != 0);
    };
    return cell(col1, row1) + ":" + cell(col2, row2);
}

std::string AreaToRefStr(const TXLSCellAreaRec& area) {
    if (area.Col1 < 0 || area.Row1 < 0) return "";
    if (area.Col2 < 0 || area.Row2 < 0 || (area.Col1 == area.Col2 && area.Row1 == area.Row2)) {
        return ColRowToRefStr(area.Col1, area.Row1);
    }
    return ColRowsToRefStr(area.Col1, area.Row1, area.Col2, area.Row2);
}

bool RefStrToColRow(std::string_view text, int32_t& col, int32_t& row) {
    bool colAbs = false, rowAbs = false;
    return ParseRef(text, col, row, colAbs, rowAbs, false);
}

// An empty text or a wrong shape still gives false; only a missing row number raises.
bool RefStrToColRowAbs(std::string_view text, int32_t& col, int32_t& row, bool& colAbs, bool& rowAbs) {
    return ParseRef(text, col, row, colAbs, rowAbs, true);
}

bool ColStrToCol(std::string_view text, int32_t& col) {
    if (!text.empty() && text[0] == '$') text.remove_prefix(1);
    if (text.empty()) return false;
    for (const char c : text) {
        if (!IsUpper(c)) return false;
    }
    // Written before the limit check, so col can be too large when the result is false.
    col = LettersToNumber(text) - 1;
    return col <= XLS_MAXCOL;
}

bool RowStrToRow(std::string_view text, int32_t& row) {
    if (!text.empty() && text[0] == '$') text.remove_prefix(1);
    for (const char c : text) {
        if (!IsDigit(c)) return false;
    }
    int32_t n = 0;
    if (!DigitsToNumber(text, n)) return false;
    row = n - 1;
    // n is still 1-based here, hence the limit of XLS_MAXROW + 1; "0" fails with row already set
    // to -1.
    return n >= 1 && n <= XLS_MAXROW + 1;
}

bool AreaStrToColRows(std::string_view text, int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
    // A "!" in first place is not removed, so "!A1" fails as a reference.
    if (const std::size_t bang = text.find('!'); bang != std::string_view::npos && bang > 0) {
        text.remove_prefix(bang + 1);
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        const bool ok = RefStrToColRow(text, col1, row1);
        col2 = col1;
        row2 = row1;
        return ok;
    }
    const std::string_view first = text.substr(0, colon), second = text.substr(colon + 1);
    // A failed attempt may already have written some outputs, so they mean nothing unless the
    // function returns true.
    if (RefStrToColRow(first, col1, row1) && RefStrToColRow(second, col2, row2)) return true;
    int32_t a = 0, b = 0;
    // Parsing into a and b keeps the outputs untouched until both ends are valid. "A:C" gives
    // columns 0..2 and every row. A reversed "C:A" is refused, whereas reversed cell corners above
    // are accepted as given.
    if (ColStrToCol(first, a) && ColStrToCol(second, b) && b >= a) {
        col1 = a, col2 = b, row1 = 0, row2 = XLS_MAXROW;
        return true;
    }
    if (RowStrToRow(first, a) && RowStrToRow(second, b) && b >= a) {
        row1 = a, row2 = b, col1 = 0, col2 = XLS_MAXCOL;
        return true;
    }
    return false;
}

bool AreaStrToColRowsAbs(std::string_view text, int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2,
                         bool& col1Abs, bool& row1Abs, bool& col2Abs, bool& row2Abs) {
    // Takes no sheet prefix and needs a colon. Whole columns such as "A:C" raise instead of
    // returning false, because each end goes through RefStrToColRowAbs.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    return RefStrToColRowAbs(text.substr(0, colon), col1, row1, col1Abs, row1Abs) &&
           RefStrToColRowAbs(text.substr(colon + 1), col2, row2, col2Abs, row2Abs);
}

void RefStrToArea(TXLSCellAreaRec& area, std::string_view text) {
    if (text.empty()) {
        ClearArea(area);
    } else if (text.find(':') != std::string_view::npos) {
        AreaStrToColRows(text, area.Col1, area.Row1, area.Col2, area.Row2);
    } else {
        RefStrToColRow(text, area.Col1, area.Row1);
        area.Col2 = area.Col1;
        area.Row2 = area.Row1;
    }
}

// ---- float text ----

namespace {

// The digits and exponent of to_chars' scientific form "d[.ddd]e+XX"; false when there are more than 15.
bool ScientificDigits(const char* p, const char* end, TDecimalDigits& out) {
    int32_t n = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') continue;
        // Refuses a sixteenth digit; Count and Exponent are then not set, so the caller must fill
        // out again.
        if (n == 15) return false;
        out.Digits[n++] = *p;
    }
    int32_t exponent = 0;
    bool negative = false;
    if (p < end) {
        ++p;
        negative = *p == '-';
        ++p;
        while (p < end) exponent = exponent * 10 + (*p++ - '0');
    }
    while (n > 0 && out.Digits[n - 1] == '0') --n;
    // Fixed-precision output pads with zeros, so 1.00000000000000e-01 ends up as the single digit
    // 1 with exponent -1.
    out.Count = n;
    out.Exponent = negative ? -exponent : exponent;
    return true;
}

// DecimalDigits; true when they read back as the value.
bool ExactDecimalDigits(double value, TDecimalDigits& out) {
    out.Count = 0;
    out.Exponent = 0;
    // Zero and non-finite values both leave Count at 0, so callers must handle NaN and infinities
    // themselves.
    if (value == 0 || !std::isfinite(value)) return true;
    char buf[32];
    // The shortest digits that read back as a normal value are its 15-digit rounding when there
    // are 15 or fewer: the value lies within half a unit of its last bit of them, far less than
    // half a unit of the 15th digit. Finding them is much cheaper than rounding to a precision.
    // A subnormal value has fewer bits, so its shortest digits can be fewer than its rounding's.
    const double magnitude = std::fabs(value);
    const bool normal = magnitude >= std::numeric_limits<double>::min();
    if (normal) {
        const auto shortest = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
        if (ScientificDigits(buf, shortest.ptr, out)) return true;
    }
    // Precision 14 means one digit before the point and 14 after, so the 15-digit limit cannot be
    // exceeded here. 0.1 + 0.2 needs 17 digits and is rounded to 0.3.
    const auto rounded = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    ScientificDigits(buf, rounded.ptr, out);
    // A normal value then needs more digits than 15 to read back as itself.
    if (normal) return false;
    // For a subnormal value only reading the rounded text back tells whether it is exact. The sign
    // plays no part, as both sides are magnitudes.
    double back = 0;
    std::from_chars(buf, rounded.ptr, back);
    return back == magnitude;
}

// The general text of finite digits of a value of the given sign.
void AppendDigitsText(std::string& out, bool negative, const TDecimalDigits& d, char decimalSeparator) {
    if (negative) out += '-';
    if (d.Count == 0) {
        out += '0';
        return;
    }
    const int32_t e = d.Exponent;
    // Fixed notation covers exponents -4..14: 0.0001 stays as it is, while 0.00001 becomes "1E-05"
    // and 10^15 becomes "1E+15".
    if (e < -4 || e >= 15) {
        out += d.Digits[0];
        if (d.Count > 1) {
            out += decimalSeparator;
            out.append(d.Digits + 1, static_cast<std::size_t>(d.Count - 1));
        }
        out += 'E';
        out += e < 0 ? '-' : '+';
        const int32_t a = e < 0 ? -e : e;
        if (a < 10) out += '0';
        out += std::to_string(a);
        return;
    }
    if (e < 0) {
        out += '0';
        out += decimalSeparator;
        // With digits 125 and exponent -3 this adds two zeros, giving "0.00125".
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out.append(d.Digits, static_cast<std::size_t>(d.Count));
        return;
    }
    // Puts back zeros that were stripped from the digits: 12 with exponent 3 gives "1200".
    for (int32_t i = 0; i <= e; ++i) out += i < d.Count ? d.Digits[i] : '0';
    if (d.Count > e + 1) {
        out += decimalSeparator;
        out.append(d.Digits + e + 1, static_cast<std::size_t>(d.Count - e - 1));
    }
}

}  // namespace

// Drops the exactness result; callers here accept a value rounded to 15 digits.
void DecimalDigits(double value, TDecimalDigits& out) {
    ExactDecimalDigits(value, out);
}

void AppendFloatText(std::string& out, double value, char decimalSeparator) {
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
        return;
    }
    TDecimalDigits d;
    DecimalDigits(value, d);
    // Negative zero compares as not below 0, so it prints as "0".
    AppendDigitsText(out, value < 0, d, decimalSeparator);
}

bool AppendExactFloatText(std::string& out, double value, char decimalSeparator) {
    if (!std::isfinite(value)) {
        AppendFloatText(out, value, decimalSeparator);
        return true;
    }
    TDecimalDigits d;
    // Must come before any append, so that out is unchanged when the result is false.
    if (!ExactDecimalDigits(value, d)) return false;
    AppendDigitsText(out, value < 0, d, decimalSeparator);
    return true;
}

std::string FloatToText(double value, char decimalSeparator) {
    std::string s;
    AppendFloatText(s, value, decimalSeparator);
    return s;
}

// ---- error values and tokens ----

TXssCellError ErrorStrToCellError(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kErrorTexts); ++i) {
        if (kErrorTexts[i] == text) return static_cast<TXssCellError>(i);
    }
    return errUnknown;
}

// Takes a plain integer, so values outside the enum are possible and give the first text. The view
// refers to constant data and stays valid.
std::string_view CellErrorToErrorStr(int32_t error) {
    if (error < 0 || error > errGettingData) return kErrorTexts[0];
    return kErrorTexts[error];
}

std::uint8_t FoldPtgClass(std::uint8_t ptg) {
    if (ptg >= 0x80) return ptg;
    // Setting bit 0x20 before masking makes both higher ranges meet: 0x44 and 0x64 become 0x24.
    // Ids below 0x40 pass unchanged, as do those from 0x80 up.
    if (ptg >= 0x40) ptg |= 0x20;
    return ptg & 0x3F;
}

// ---- serial dates ----

namespace {
// Days between the 1900 and the 1904 date systems.
constexpr double kDays1904 = 1462;
constexpr double kFirstDay = -693593;  // 0001-01-01
}  // namespace

bool SerialToDateTime(double serial, bool date1904, double& dateTime) {
    if (!std::isfinite(serial)) return false;
    if (date1904) {
        dateTime = serial + kDays1904;
    } else if (serial >= 61) {
        dateTime = serial;
    } else if (serial < 60) {
        dateTime = serial + 1;
    } else {
        return false;
    }
    if (dateTime < 0) {
        // A date-time before 1899-12-30 keeps its day in the integer and the time of day as the
        // fraction's magnitude.
        const double day = std::floor(dateTime);
        if (day < kFirstDay) return false;
        // Serial -1.25 gives -0.25 at first; the day is -1 and the time 0.75, so the result is
        // -1.75, 18:00 on 1899-12-29.
        dateTime = day - (dateTime - day);
    }
    return true;
}

bool DateTimeToSerial(double dateTime, bool date1904, double& serial) {
    if (date1904) {
        serial = dateTime - kDays1904;
        return serial >= 0;
    }
    // Written as a negation so that NaN is refused too.
    if (!(dateTime >= 1)) return false;
    // Reverses the shift in SerialToDateTime: 60 gives 59 and 61 stays 61, so serial 60 is never
    // produced.
    serial = dateTime >= 61 ? dateTime : dateTime - 1;
    return true;
}

}  // namespace XssUtils

}  // namespace qm
