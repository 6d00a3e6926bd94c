/*
 * Formats numbers with Excel format masks and compares the text, and in one test the section
 * colour, with tables of expected values. Check takes one mask object through a whole table,
 * setting the format before each value, so state left over from one row would surface in a later
 * one. German supplies other settings, which shows what comes from them and what from the mask.
 */
#include <gtest/gtest.h>

#include "excel/model/XLSMask.h"
#include "foundation/Exception.h"

using namespace qm;

namespace {

// Serial dates count in days, so 1.5 of these formatted as mm:ss.0 give 00:01.5.
constexpr double kSecond = 1.0 / 86400;

struct Case {
    const char* format;
    double value;
    const char* text;
};

void Check(const TFormatSettings& settings, const Case* cases, std::size_t n) {
    TExcelMask mask(settings);
    for (std::size_t i = 0; i < n; ++i) {
        mask.SetMask(cases[i].format);
        EXPECT_EQ(mask.FormatNumber(cases[i].value), cases[i].text)
            << cases[i].format << " of " << cases[i].value;
    }
}

// Month names are indexed from zero, so index 2 is March; names not replaced here keep their
// defaults.
TFormatSettings German() {
    TFormatSettings s;
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '.';
    s.DateSeparator = '.';
    s.ShortMonthNames[2] = "Mrz";
    return s;
}

}  // namespace

TEST(XLSMask, Numbers) {
    // The second section gets the value without its sign: -5 under 0;(0) gives (5), while an empty
    // second section hands it back to the first, sign included. A trailing comma divides by 1000,
    // so 23456 becomes 23.456 and prints as 23.5. The double nearest 2.675 lies slightly below it,
    // so 2.68 needs rounding on the decimal digits.
    const Case cases[] = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"0;(0)", -5, "(5)"},
        {"0;(0)", 0, "0"},
        {"0;;0", -5, "-5"},
        {"0%", 0.5, "50%"},
        {"0.0%", 0.1234, "12.3%"},
        {"0.0,", 23456, "23.5"},
        {"#,##0,", 1234567, "1,235"},
        {"0,", 1234567890, "1234568"},  // a trailing comma scales only
        {"0.00", 2.675, "2.68"},        // half away from zero on the shown decimal
        {"0.00", 0.125, "0.13"},
        {"0.000", -0.0001, "0.000"},    // rounds to zero: no sign
        {"0", -0.4, "0"},
        {"#,##0", 0, "0"},
        {"#", 0, ""},
        {"#.00", 0.5, ".50"},
        {".00", 12.5, "12.50"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.25, "1.25"},
        {"0.??", 1.5, "1.5 "},
        {"0000", 42, "0042"},
        {"0,000", 12, "0,012"},
        {"000-00-0000", 123456789, "123-45-6789"},
        {"$#,##0.00", -5, "-$5.00"},
        {"0.00\"kg\"", 1.5, "1.50kg"},
        {"\\$0", 3, "$3"},
        {"0_);(0)", 3, "3 "},
        {"[$\xE2\x82\xAC-407] #,##0.00", 1234.5, "\xE2\x82\xAC 1,234.50"},
        {"[$kr-414] 0", 7, "kr 7"},
        {"[>100]0", 5, "5"},            // conditions are not evaluated
        {"General", 1234.5, "1234.5"},
        {"@", 1234.5, "1234.5"},
        {"general;-General", -5, "-5"},
        {"General\" kg\"", 5, "5 kg"},
        {"0.00;-0.00;0.00", 0, "0.00"},  // a zero section shows its placeholders
        {"0;-0;\"zero\"", 0, "zero"},
        {"\"fixed\"", 123, "fixed"},
        {"[Red]", 7, "7"},
        {"0\\", 5, "5"},               // a backslash with nothing after it
        {"0\\;0;\"n\"", 5, "0;5"},   // an escaped ";" splits nothing
    };
    Check(TFormatSettings::Default(), cases, std::size(cases));
}

TEST(XLSMask, ExponentsAndFractions) {
    const Case cases[] = {
        {"0.00E+00", 98765.432, "9.88E+04"},
        {"0.00E+00", -98765.432, "-9.88E+04"},
        {"0.0E+0", 98765, "9.9E+4"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E-00", 1234, "1.23E03"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", 99999, "1.00E+05"},
        {"##0.0E+0", 12345, "12.3E+3"},
        {"00.0E+0", 98765, "98.8E+3"},
        {"# ?/?", 1.5, "1 1/2"},
        {"# ?/?", 0.5, " 1/2"},
        {"# ?/?", 2, "2    "},
        {"# ?/?", 0, "0    "},
        {"# ?/?", -1.25, "-1 1/4"},
        {"# ?" "?/??", 3.14159265, "3 14/99"},
        {"?/?", 1.5, "3/2"},
        {"# ?/8", 1.3, "1 2/8"},
        {"# ?/?", 1.96, "2    "},
        // Numerators beyond 64 bits: the whole number's digits.
        {"?/?", 1e20, "100000000000000000000/1"},
        {"?/8", 2e18, "16000000000000000000/8"},
    };
    Check(TFormatSettings::Default(), cases, std::size(cases));
}

TEST(XLSMask, DatesAndTimes) {
    // Serial 60 is 29 February 1900, a day the calendar never had, so earlier weekdays are one
    // off: serial 1 is Sunday, not Monday. Bracketed units count total time, making 1.25 days 30
    // hours. Seconds that are not shown are cut off (0.99 is 23:45:36, shown as 23:45), while
    // shown seconds are rounded, so 0.99999999 reaches midnight.
    const Case cases[] = {
        {"yyyy-mm-dd", 43831, "2020-01-01"},
        {"yyyy-mm-dd hh:mm:ss", 43831.5, "2020-01-01 12:00:00"},
        {"d-mmm-yy", 43831, "1-Jan-20"},
        {"dddd, mmmm d, yyyy", 43831, "Wednesday, January 1, 2020"},
        {"ddd mmmmm", 43831, "Wed J"},
        {"m/d/yy", 43891, "3/1/20"},
        {"yyyy-mm-dd", 1, "1900-01-01"},
        {"yyyy-mm-dd", 59, "1900-02-28"},
        {"yyyy-mm-dd", 60, "1900-02-29"},
        {"yyyy-mm-dd", 61, "1900-03-01"},
        {"yyyy-mm-dd dddd", 0, "1899-12-31 Saturday"},
        {"dddd", 1, "Sunday"},
        {"mm:ss.0", 1.5 * kSecond, "00:01.5"},
        {"hh:mm:ss.000", 0.5 + 1.25 * kSecond, "12:00:01.250"},
        {"[h]:mm:ss", 1.25, "30:00:00"},
        {"[h]:mm", 0.99, "23:45"},
        {"[mm]:ss", 1.0 / 24, "60:00"},
        {"[ss]", 1.0 / 48, "1800"},
        {"h:mm AM/PM", 0.5, "12:00 PM"},
        {"h:mm AM/PM", 0, "12:00 AM"},
        {"h:mm:ss am/pm", 0.75, "6:00:00 pm"},
        {"h:mm a/p", 0.25, "6:00 a"},
        {"hh:mm A/P", 0.8, "07:12 P"},
        {"hh:mm:ss", 0.99999999, "00:00:00"},  // rounds to midnight
        {"hh:mm:ss", 0.600694444444444, "14:25:00"},
        {"h:mm:SS", 0.5 + 59 * kSecond, "12:00:59"},
        {"mm", 43831.75, "01"},                // a month: no hour before it
        {"h:mm", 43831.75, "18:00"},
    };
    Check(TFormatSettings::Default(), cases, std::size(cases));
}

TEST(XLSMask, SettingsChangeSeparatorsAndNames) {
    // Comma, point and slash in a format are roles, filled with the separators of the settings.
    // 43895 is 5 March 2020 and so reaches the replaced month name.
    const Case cases[] = {
        {"#,##0.00", 1234.5, "1.234,50"},
        {"mm/dd/yyyy", 43831, "01.01.2020"},
        {"d mmm", 43895, "5 Mrz"},
        {"mm:ss.0", 1.5 * kSecond, "00:01,5"},
        {"General", 2.5, "2,5"},
    };
    Check(German(), cases, std::size(cases));
}

TEST(XLSMask, SectionColours) {
    // Colours hold blue in the high byte and red in the low one. A zero under [GREEN]0;;[Yellow]0
    // takes the third section and its yellow. A section without a colour gives 0, and so does
    // [Color10].
    struct ColourCase {
        const char* format;
        double value;
        int32_t colour;
        const char* text;
    } cases[] = {
        {"[Red]0", 5, 0x0000FF, "5"},
        {"[Red]0;[Blue]-0", 5, 0x0000FF, "5"},
        {"[Red]0;[Blue]-0", -5, 0xFF0000, "-5"},
        {"0;[Red]-0", 5, 0, "5"},
        {"0;[Red]-0", -5, 0x0000FF, "-5"},
        {"[Cyan]0", 1, 0xFFFF00, "1"},
        {"[Magenta]0", 1, 0xFF00FF, "1"},
        {"[GREEN]0;;[Yellow]0", 0, 0x00FFFF, "0"},
        {"[Color10]0", 1, 0, "1"},
    };
    TExcelMask mask;
    for (const ColourCase& c : cases) {
        mask.SetMask(c.format);
        EXPECT_EQ(mask.FormatNumber(c.value), c.text) << c.format;
        EXPECT_EQ(mask.ResultColor(), c.colour) << c.format << " of " << c.value;
    }
}

TEST(XLSMask, LengthLimitAndNoMask) {
    TExcelMask mask;
    EXPECT_EQ(mask.FormatNumber(1.5), "1.5");
    mask.SetMask("0.00");
    EXPECT_NO_THROW(mask.SetMask(std::string(255, '0')));
    try {
        mask.SetMask(std::string(256, '0'));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Format string more than 255 characthers");
    }
    // Counted in UTF-16 units: 128 euro signs are 128 units, not 384 bytes.
    std::string euros;
    for (int i = 0; i < 128; ++i) euros += "\xE2\x82\xAC";
    // With its two quotes and the 0 the format has 131 units, though 387 bytes.
    EXPECT_NO_THROW(mask.SetMask("\"" + euros + "\"0"));
    // Three empty number sections do not blank the value; it falls back to its general text.
    mask.SetMask(";;;@");
    EXPECT_EQ(mask.FormatNumber(-2), "-2");
}
