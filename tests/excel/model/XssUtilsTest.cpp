/*
 * Calls the helpers for cell references, areas, colours, error texts and number texts directly and
 * compares their results. Columns and rows count from zero in the values, while row numbers in the
 * text start at one. Outputs are often preset, which shows whether a rejected text wrote anything.
 * The closing test reduces doubles to 15 significant digits and compares FoundDigits, the code
 * under test, with RoundedDigits, which relies on snprintf.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "excel/model/XssUtils.h"
#include "foundation/Exception.h"

using namespace qm;
using namespace qm::XssUtils;

TEST(XssUtils, ColumnLettersAndCellTexts) {
    // Letters run from A to Z, then AA to ZZ, with no zero digit: 26 + 676 columns end at 701, so
    // 702 is AAA.
    struct Case {
        int32_t col;
        const char* text;
    } cols[] = {{0, "A1"}, {25, "Z1"}, {26, "AA1"}, {701, "ZZ1"}, {702, "AAA1"}, {16383, "XFD1"}};
    for (const Case& c : cols) {
        EXPECT_EQ(ColRowToRefStr(c.col, 0), c.text);
        int32_t col = -1, row = -1;
        EXPECT_TRUE(RefStrToColRow(c.text, col, row)) << c.text;
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(row, 0);
    }
    EXPECT_EQ(ColRowToRefStr(16383, 1048575), "XFD1048576");
    EXPECT_EQ(ColRowToRefStrAbs(0, 0, true, true), "$A$1");
    EXPECT_EQ(ColRowToRefStrAbs(0, 0, false, true), "A$1");
    EXPECT_EQ(ColRowsToRefStrAbs(0, 0, 1, 1, true, false, false, true), "$A1:B$2");
    // The top bit of a packed column or row marks it absolute: 0x8000 is column 0 with a dollar
    // and 0x80000004 is row 4 with one, printed as $A and $5.
    EXPECT_EQ(PackedAreaToRefStr(0x8000, 0, 2, 0x80000004u), "$A1:C$5");
}

TEST(XssUtils, ParsesReferences) {
    struct Case {
        const char* text;
        bool ok;
        int32_t col, row;
    } cases[] = {
        {"XFD1048576", true, 16383, 1048575},
        {"XFE1", false, 16384, 0},     // out of range, yet written
        {"A1048577", false, 0, 1048576},
        {"A0", false, 0, -1},
        {"a1", false, -9, -9},         // lower case is no reference
        {"", false, -9, -9},
        {"1A", false, -9, -9},
        {"A$$1", false, -9, -9},
        {"B", false, -9, -9},
    };
    for (const Case& c : cases) {
        // A -9 that survives shows that malformed text leaves the outputs alone, while a
        // well-formed reference outside the grid is stored although the call returns false.
        // Callers must therefore go by the return value.
        int32_t col = -9, row = -9;
        EXPECT_EQ(RefStrToColRow(c.text, col, row), c.ok) << c.text;
        EXPECT_EQ(col, c.col) << c.text;
        EXPECT_EQ(row, c.row) << c.text;
    }
    struct AbsCase {
        const char* text;
        bool colAbs, rowAbs;
    } abs[] = {{"$B$3", true, true}, {"B$3", false, true}, {"$B3", true, false}, {"B3", false, false}};
    for (const AbsCase& c : abs) {
        int32_t col = 0, row = 0;
        // Preset to the opposite of what is expected, so a flag the call does not write fails the
        // check.
        bool ca = !c.colAbs, ra = !c.rowAbs;
        EXPECT_TRUE(RefStrToColRowAbs(c.text, col, row, ca, ra));
        EXPECT_EQ(col, 1);
        EXPECT_EQ(row, 2);
        EXPECT_EQ(ca, c.colAbs) << c.text;
        EXPECT_EQ(ra, c.rowAbs) << c.text;
        EXPECT_TRUE(RefStrToColRow(c.text, col, row));
    }
    int32_t col = 0, row = 0;
    bool ca = false, ra = false;
    // A dollar with no row number behind it raises an exception instead of returning false.
    EXPECT_THROW(RefStrToColRowAbs("$B$", col, row, ca, ra), EConvertError);
}

TEST(XssUtils, ParsesAreas) {
    struct Case {
        const char* text;
        bool ok;
        int32_t c1, r1, c2, r2;
    } cases[] = {
        {"Sheet1!A1:C3", true, 0, 0, 2, 2},
        {"A:C", true, 0, 0, 2, 1048575},
        {"$A:$C", true, 0, 0, 2, 1048575},
        {"2:4", true, 0, 1, 16383, 3},
        {"B2", true, 1, 1, 1, 1},
        {"C:A", false, -9, -9, -9, -9},
        {"4:2", false, -9, -9, -9, -9},
        {"A1:ZZZZ1", false, 0, 0, -9, -9},
    };
    for (const Case& c : cases) {
        int32_t c1 = -9, r1 = -9, c2 = -9, r2 = -9;
        EXPECT_EQ(AreaStrToColRows(c.text, c1, r1, c2, r2), c.ok) << c.text;
        // The outputs of a rejected area are not compared, so the coordinates given for such rows
        // in the table have no effect.
        if (!c.ok) continue;
        EXPECT_EQ(c1, c.c1) << c.text;
        EXPECT_EQ(r1, c.r1) << c.text;
        EXPECT_EQ(c2, c.c2) << c.text;
        EXPECT_EQ(r2, c.r2) << c.text;
    }
    int32_t c1, r1, c2, r2;
    bool a1, b1, a2, b2;
    EXPECT_TRUE(AreaStrToColRowsAbs("$A$1:B2", c1, r1, c2, r2, a1, b1, a2, b2));
    EXPECT_TRUE(a1 && b1 && !a2 && !b2);
    EXPECT_FALSE(AreaStrToColRowsAbs("A1", c1, r1, c2, r2, a1, b1, a2, b2));

    TXLSCellAreaRec area;
    RefStrToArea(area, "B2:C5");
    // The record lists first and last row, then first and last column: rows 2 to 5 are 1, 4 and
    // columns B to C are 1, 2.
    EXPECT_EQ(area, (TXLSCellAreaRec{1, 4, 1, 2}));
    RefStrToArea(area, "D4");
    EXPECT_EQ(area, SetAreaToCell(3, 3));
    RefStrToArea(area, "");
    EXPECT_FALSE(AreaIsAssigned(area));

    EXPECT_EQ(AreaToRefStr(TXLSCellAreaRec{0, -1, 0, -1}), "A1");
    EXPECT_EQ(AreaToRefStr(TXLSCellAreaRec{-1, 3, 0, 3}), "");
    EXPECT_EQ(AreaToRefStr(SetArea(0, 0, 1, 1)), "A1:B2");
    EXPECT_TRUE(AreaIsValid(0, 0, 16383, 1048575));
    EXPECT_FALSE(ColRowIsValid(0, -1));
}

TEST(XssUtils, ColoursResolveThroughTheirPalette) {
    TXssColor c;
    MakeXssColorIndexed(c, 65, DefaultPalette);
    EXPECT_EQ(c.Index, 64);
    EXPECT_EQ(c.Resolved, 0xF0000000u);
    MakeXssColorIndexed(c, xcRed, DefaultPalette);
    EXPECT_EQ(XssColorToRGB(c, DefaultPalette), 0x0000FFu);
    TXssPalette mine = DefaultPalette;
    mine[xcRed] = 0x123456;
    // The index is looked up in the palette passed now, not in the one given when the colour was
    // made, so one colour object yields two results.
    EXPECT_EQ(XssColorToRGB(c, mine), 0x123456u);

    TXssColor rgb;
    MakeXssColorRGB(rgb, 0xFF112233);
    EXPECT_EQ(rgb.Resolved, 0xFF112233u);
    // Resolved keeps the red-first order and its top byte, while XssColorToRGB drops that byte and
    // returns blue first: 112233 becomes 332211.
    EXPECT_EQ(XssColorToRGB(rgb, DefaultPalette), 0x332211u);

    TXssColor theme;
    MakeXssColorTheme(theme, cscAccent1, 0);
    EXPECT_EQ(XssColorToRGB(theme, DefaultPalette), 0xBD814Fu);  // 4F81BD as 0x00BBGGRR
    theme.Tint = 0.5;
    const std::uint32_t lighter = XssColorToRGB(theme, DefaultPalette);
    int32_t h0, l0, s0, h1, l1, s1;
    RGBToHLS(0xBD814F, h0, l0, s0);
    RGBToHLS(lighter, h1, l1, s1);
    EXPECT_GT(l1, l0);
    EXPECT_NEAR(h1, h0, 2);
    theme.Tint = -0.25;
    RGBToHLS(XssColorToRGB(theme, DefaultPalette), h1, l1, s1);
    EXPECT_LT(l1, l0);
    EXPECT_EQ(HLSToRGB(0, 128, 0), 0x808080u);

    TXssColor u1, u2;
    u1.ColorType = u2.ColorType = xcctUnassigned;
    // Absent is absent: neither automatic nor white.
    EXPECT_TRUE(XssColorEqual(u1, u2));
    EXPECT_EQ(XssColorHash(u1), XssColorHash(u2));
    TXssColor white;
    MakeXssColorRGB(white, 0xFFFFFFFF);
    EXPECT_FALSE(XssColorEqual(u1, TXssColor{}));
    EXPECT_FALSE(XssColorEqual(u1, white));
    TXssColor t1 = theme, t2 = theme;
    t2.Tint += 0.00005;
    EXPECT_TRUE(XssColorEqual(t1, t2));
    // Equality tolerates a tiny tint difference, so the hash must not depend on the exact tint, or
    // equal colours could land in different buckets of a hash table.
    EXPECT_EQ(XssColorHash(t1), XssColorHash(t2));
    TXssColor a1, a2;
    EXPECT_TRUE(XssColorEqual(a1, a2));
    EXPECT_FALSE(XssColorEqual(a1, rgb));
}

TEST(XssUtils, ErrorTextsAndTokenClasses) {
    EXPECT_EQ(ErrorStrToCellError("#N/A"), errNA);
    EXPECT_EQ(ErrorStrToCellError("#n/a"), errUnknown);
    EXPECT_EQ(ErrorStrToCellError("#DIV/0!"), errDiv0);
    EXPECT_EQ(CellErrorToErrorStr(errGettingData), "#GETTING_DATA");
    EXPECT_EQ(CellErrorToErrorStr(9), "_ERROR_ERROR_");
    // The low five bits of both 0x44 and 0x64 are 0x04, and with 0x20 set they become 0x24. 0x17
    // lies below the range from 0x20 to 0x7F and 0x85 above it, so both stay as they are.
    EXPECT_EQ(FoldPtgClass(0x44), 0x24);
    EXPECT_EQ(FoldPtgClass(0x64), 0x24);
    EXPECT_EQ(FoldPtgClass(0x24), 0x24);
    EXPECT_EQ(FoldPtgClass(0x17), 0x17);
    EXPECT_EQ(FoldPtgClass(0x85), 0x85);
}

TEST(XssUtils, GeneralFloatText) {
    // Fifteen significant digits hide the error of 0.1 + 0.2. Plain notation still covers 0.0001,
    // while 0.00001 and 1e15 take an exponent of at least two digits.
    struct Case {
        double v;
        const char* text;
    } cases[] = {{0, "0"},         {1234.5, "1234.5"}, {-0.25, "-0.25"},      {0.1 + 0.2, "0.3"},
                 {1e15, "1E+15"},  {0.0001, "0.0001"}, {0.00001, "1E-05"},    {123456789012345678.0, "1.23456789012346E+17"},
                 {1.0 / 3, "0.333333333333333"}};
    for (const Case& c : cases) EXPECT_EQ(FloatToText(c.v), c.text) << c.v;
    EXPECT_EQ(FloatToText(2.5, ','), "2,5");
}

// The digits of a value rounded to 15 significant digits, as printf rounds them: what
// DecimalDigits must give whichever way it finds them.
std::string RoundedDigits(double value) {
    // The empty text matches what FoundDigits returns for a Count of 0.
    if (value == 0 || !std::isfinite(value)) return "";
    char buf[40];
    // One digit before the point and 14 after it make 15, and the sign is dropped. 1234.5 prints
    // as 1.23450000000000e+03 and ends as 12345e3.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits + "e" + std::to_string(std::atoi(p + 1));
}

std::string FoundDigits(double value) {
    TDecimalDigits d;
    DecimalDigits(value, d);
    // The exact text is the general text whenever that reads back as the value.
    std::string exact;
    const std::string text = FloatToText(value);
    // For 0.1 + 0.2 the general text 0.3 reads back as another double, so the call must return
    // false and append nothing.
    if (AppendExactFloatText(exact, value, '.')) {
        EXPECT_EQ(exact, text) << value;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    } else {
        EXPECT_TRUE(exact.empty()) << value;
        EXPECT_NE(std::strtod(text.c_str(), nullptr), value) << text;
    }
    if (d.Count == 0) return "";
    return std::string(d.Digits, static_cast<std::size_t>(d.Count)) + "e" + std::to_string(d.Exponent);
}

// Digits and general texts of doubles of every kind, subnormal ones too, against printf's
// rounding; the exact text wherever the general text reads back as the value.
TEST(XssUtils, DecimalDigitsAreTheFifteenDigitRounding) {
    // Edge values for the rounding: 999999999999999.5 carries through its whole length to a single
    // 1 with exponent 15, and 5e-324 is the smallest subnormal double.
    const double cases[] = {1,
                            -0.0,
                            0.1,
                            0.1 + 0.2,
                            1.0 / 3,
                            2.0 / 3,
                            12345.67,
                            99999.99,
                            999999999999999.0,
                            999999999999999.4,
                            999999999999999.5,
                            9999999999999995.0,
                            1e15,
                            1e15 + 1,
                            1e16,
                            1e23,
                            9007199254740992.0,
                            9007199254740993.0,
                            123456789012345678.0,
                            0.30000000000000004,
                            5e-324,
                            2.2250738585072014e-308,
                            1.7976931348623157e308,
                            45000.999999999993,
                            0.000123456789012345,
                            0.1234567890123455,
                            43831.5,
                            43831.99998842592,
                            4.9406564584124654e-324,
                            -4.8231588969738003e-311,
                            1e-310};
    for (const double v : cases) EXPECT_EQ(FoundDigits(v), RoundedDigits(v)) << v;
    // Random bit patterns, decimals of a few places, serial dates with times and integers of
    // every size: every one as the printf rounding gives it.
    std::mt19937_64 random(63);
    // The fixed seed repeats the same values on each run, so a failing one can be found again.
    for (int i = 0; i < 200000; ++i) {
        double v = 0;
        switch (i % 4) {
            case 0: {
                const std::uint64_t bits = random();
                std::memcpy(&v, &bits, sizeof v);
                break;
            }
            case 1: v = static_cast<double>(random() % 10000000) / 100.0; break;
            // Serial days from 36526, which is 1 January 2000, to just below 45526, in steps of 9
            // seconds.
            case 2: v = 36526 + static_cast<double>(random() % 86400000) / 86400000.0 * 9000; break;
            // The random shift varies the bit length; without it nearly all values would have 19
            // or 20 digits.
            default: v = static_cast<double>(random() >> (random() % 64)); break;
        }
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(FoundDigits(v), RoundedDigits(v)) << v;
    }
}
