/*
 * These tests fix how values are turned into XML text and back: floats, integers, booleans, dates
 * and attribute texts. Most of them check a conversion in both directions, and then what bad input
 * does, which differs by function: a default value or 0, a false result that leaves the output
 * variable alone, or an exception. The float test runs under a comma locale, because XML numbers
 * must not change with the user's settings. The last test covers the error reporter and the
 * clean-up of line breaks in attributes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "excel/xlsx/package/xgdPUtils.h"
#include "foundation/UFormatSettings.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"

namespace qm {
namespace {

using namespace xgdPUtils;
using pkgtest::ErrorOf;

// "," as the decimal separator in the program's settings and, where the machine has such a
// locale, in the C library's LC_NUMERIC, for the length of a test.
class TCommaLocale {
public:
    // The settings are saved before anything is changed, so the destructor can put back exactly
    // what was there.
    TCommaLocale() : saved_(FormatSettings()) {
        TFormatSettings fs = saved_;
        fs.DecimalSeparator = ',';
        fs.ThousandSeparator = '.';
        SetFormatSettings(fs);
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        // Copied into a string, because the text setlocale returns may be overwritten by the next
        // call to it.
        savedNumeric_ = old ? old : "C";
        // Locale names differ between machines, so the first one installed wins. A failed
        // setlocale returns null and leaves the current locale as it was.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name)) {
                numeric_ = true;
                break;
            }
    }
    // Both settings are process-wide, so they must be restored however the test ends, or later
    // tests would run with a comma.
    ~TCommaLocale() {
        SetFormatSettings(saved_);
        std::setlocale(LC_NUMERIC, savedNumeric_.c_str());
    }
    bool NumericSet() const { return numeric_; }

private:
    TFormatSettings saved_;
    std::string savedNumeric_;
    bool numeric_ = false;
};

TEST(XmlConversion, FloatsIgnoreTheLocale) {
    TCommaLocale comma;
    if (!comma.NumericSet()) std::printf("(no comma locale on this machine: LC_NUMERIC stays C)\n");
    EXPECT_EQ(XmlStrToFloat("1.5"), 1.5);
    // A comma is not a decimal point in XML, so the text is refused and gives 0, even while the
    // program's own settings use one.
    EXPECT_EQ(XmlStrToFloat("1,5"), 0);
    EXPECT_EQ(XmlFloatToStr(1.5), "1.5");
    // The 7 shows that a failed Try call does not touch its output.
    double x = 7;
    EXPECT_FALSE(TryXmlStrToFloat("abc", x));
    EXPECT_EQ(x, 7);
    EXPECT_TRUE(TryXmlStrToFloat(" -2.5E3 ", x));
    EXPECT_EQ(x, -2500);
    // The C library's strtod would accept several of these, such as "inf", "nan" and "0x10". Only
    // the exact spellings INF and NaN are taken here, and a number too large for a double gives 0,
    // not infinity.
    for (const char* bad : {"", "1.5x", "inf", "nan", "0x10", "1e999", "--1"}) EXPECT_EQ(XmlStrToFloat(bad), 0) << bad;
    EXPECT_TRUE(std::isinf(XmlStrToFloat("INF")));
    EXPECT_TRUE(std::isnan(XmlStrToFloat("NaN")));

    // The sum is not exactly 0.3, and all 17 digits are needed to read the same double back.
    const double sum = 0.1 + 0.2;
    EXPECT_EQ(XmlFloatToStr(sum), "0.30000000000000004");
    EXPECT_EQ(XmlStrToFloat(XmlFloatToStr(sum)), sum);
    struct TCase {
        double value;
        const char* text;
    };
    // These rows mark where the notation changes: 0.00001 is still written out but 1e-6 takes an
    // exponent, and 15 digits are written out but 1e15 is not. Negative zero loses its sign.
    const TCase cases[] = {
        {0, "0"},         {-0.0, "0"},         {1, "1"},         {-1.25, "-1.25"},     {100, "100"},
        {0.00001, "0.00001"}, {0.000012, "0.000012"}, {1e-6, "1E-6"}, {1.5e-7, "1.5E-7"}, {1e15, "1E15"},
        {123456789012345.0, "123456789012345"}, {1.5e300, "1.5E300"}, {HUGE_VAL, "INF"}, {-HUGE_VAL, "-INF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlFloatToStr(c.value), c.text);
        EXPECT_EQ(XmlStrToFloat(c.text), c.value) << c.text;
    }
    // Exact comparison is intended, and the values include the smallest and largest positive
    // doubles.
    for (double v : {1.0 / 3, 2.0 / 3 * 1e20, 5e-324, 1.7976931348623157e308, 123.456})
        EXPECT_EQ(XmlStrToFloat(XmlFloatToStr(v)), v) << XmlFloatToStr(v);
}

TEST(XmlConversion, IntegersBooleansAndTexts) {
    // A leading # means hexadecimal: FF0000 is 255 * 65536 = 16711680. Eight digits fill all 32
    // bits, so FFFFFFFF comes back as -1.
    EXPECT_EQ(XmlStrToIntDef("#FF0000", 0), 16711680);
    EXPECT_EQ(XmlStrToIntDef("#FFFFFFFF", 0), -1);
    EXPECT_EQ(XmlStrToIntDef("abc", 7), 7);
    EXPECT_EQ(XmlStrToIntDef("-12", 7), -12);
    // One more than the largest 32-bit signed value, so the default is returned, not a wrapped
    // number.
    EXPECT_EQ(XmlStrToIntDef("2147483648", 7), 7);
    int32_t i = 5;
    EXPECT_FALSE(TryXmlStrToInt("1.5", i));
    EXPECT_TRUE(TryXmlStrToLongword("2147483647", i));
    EXPECT_FALSE(TryXmlStrToLongword("4294967295", i));
    EXPECT_EQ(XmlIntToStr(-42), "-42");
    EXPECT_EQ(XmlIntToHex6(255), "0000FF");
    // The digit count is a minimum: -1 needs eight digits and gets them, while 10 is padded to
    // four.
    EXPECT_EQ(XmlIntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(XmlIntToHex(10, 4), "000A");

    for (const char* t : {"TRUE", "1", "t", "True"}) EXPECT_TRUE(XmlStrToBool(t)) << t;
    for (const char* f : {"false", "0", "F"}) EXPECT_FALSE(XmlStrToBool(f)) << f;
    EXPECT_EQ(ErrorOf([] { XmlStrToBool("yes"); }), "Invalid boolean value \"yes\"");
    bool b = true;
    // TryXmlStrToBool accepts less than XmlStrToBool, which reads "0" as false above. Here "0"
    // fails and b keeps its value.
    EXPECT_FALSE(TryXmlStrToBool("0", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(TryXmlStrToBool("FALSE", b));
    EXPECT_FALSE(b);
    EXPECT_EQ(XmlBoolToStr(true), "1");

    EXPECT_EQ(CPos(':', "x:row"), 2);
    EXPECT_EQ(CPos(':', ""), -1);
    EXPECT_EQ(CRPos('/', "a/b/c"), 4);
    EXPECT_EQ(StripNamespacePrefix("x:row"), "row");
    EXPECT_EQ(StripNamespacePrefix("row"), "row");
    std::string s = "a b c";
    EXPECT_EQ(SplitAtChar(' ', s), "a");
    EXPECT_EQ(s, "b c");
    s = "abc";
    EXPECT_EQ(SplitAtChar(' ', s), "abc");
    EXPECT_EQ(s, "");
}

TEST(XmlConversion, DateTimesInW3cdtf) {
    // The 750 milliseconds are cut off, not rounded up, so the text says 09 and reads back as 9
    // seconds flat.
    const TDateTime d = EncodeDate(2020, 1, 1) + EncodeTime(13, 5, 9, 750);
    EXPECT_EQ(XmlDateTimeToStr(d), "2020-01-01T13:05:09Z");
    EXPECT_EQ(XmlStrToDateTime("2020-01-01T13:05:09Z"), EncodeDate(2020, 1, 1) + EncodeTime(13, 5, 9, 0));
    struct TCase {
        const char* text;
        int y, mo, dd, h, mi, s, ms;
    };
    // Offsets are applied to reach UTC: 01:30 at +02:00 is 23:30 the day before, and 22:00 at
    // -03:30 is 01:30 the day after. Missing days and times fall back to the first and to
    // midnight, and 24:00 rolls into the next day.
    const TCase cases[] = {
        {"2000-01-01T12:00:00Z", 2000, 1, 1, 12, 0, 0, 0},
        {"2020-02-29T23:59:59.5Z", 2020, 2, 29, 23, 59, 59, 500},
        {"2020-01-01T01:30:00+02:00", 2019, 12, 31, 23, 30, 0, 0},
        {"2020-01-01T22:00:00-03:30", 2020, 1, 2, 1, 30, 0, 0},
        {"2020-06-15", 2020, 6, 15, 0, 0, 0, 0},
        {"2020-06", 2020, 6, 1, 0, 0, 0, 0},
        {"1899-12-29T12:00:00", 1899, 12, 29, 12, 0, 0, 0},
        {"2020-01-01T24:00:00Z", 2020, 1, 2, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TDateParts p = DecodeDateTime(XmlStrToDateTime(c.text));
        EXPECT_EQ((std::vector<int>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond}),
                  (std::vector<int>{c.y, c.mo, c.dd, c.h, c.mi, c.s, c.ms}))
            << c.text;
    }
    // Anything malformed gives 0, including impossible dates, a time without seconds, an
    // incomplete offset and trailing text.
    for (const char* bad : {"", "2020-13-01", "2020-02-30", "2020-01-01T25:00:00Z", "01/02/2020", "2020-01-01T10",
                            "2020-01-01T10:00:00+2", "2020-01-01 junk"})
        EXPECT_EQ(XmlStrToDateTime(bad), 0) << bad;
    TDateTime out = 0;
    EXPECT_EQ(ErrorOf([&] { TryXmlStrToDateTime("2020-01-01", out); }), "Not implemented: TryXmlStrToDateTime");
}

TEST(XmlConversion, ReportUnknownAndNormalize) {
    TXgdPErrors errors;
    int calls = 0;
    errors.SetOnError([&](TXgdPErrors& e) {
        ++calls;
        EXPECT_EQ(&e, &errors);
    });
    // The first argument chooses the wording, 1 for an element and 0 for an attribute, and the
    // last is the row. Each report replaces Text and calls the handler once.
    errors.ReportUnknown(1, "foo", 0);
    EXPECT_EQ(errors.Text, "Row 0: Unknown Element \"foo\"");
    errors.ReportUnknown(0, "x:bar", 3);
    EXPECT_EQ(errors.Text, "Row 3: Unknown Attribute \"x:bar\"");
    EXPECT_EQ(calls, 2);

    // A tab vanishes without leaving a blank, and breaks at either end go too. Between letters a
    // CR and LF pair in either order becomes one blank, while two CRs become two.
    EXPECT_EQ(NormalizeAttrValue("\r\na\tb\r\nc\n"), "ab c");
    EXPECT_EQ(NormalizeAttrValue("a\n\rb\r\rc"), "a b  c");
}

}  // namespace
}  // namespace qm
