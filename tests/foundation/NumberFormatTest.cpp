/*
 * Checks how number texts from an import are recognised and rewritten, along with the helpers for
 * replacing text, parsing floats and integers, and keeping import settings. One road asks
 * GetNumberFormat for a kind and hands it to ConvertNumber; the other calls ReadNumber for value
 * after value, with a TNumberConvention that carries what earlier texts showed. The import
 * settings are static, so what a test loads or sets stays for the rest of the process, and a
 * default-built parser takes its configured separator from them. The other parsers here get both
 * separators passed in and do not depend on that state.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "TempDir.h"
#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UMathUtil.h"
#include "foundation/UNumberFormatParser.h"
#include "foundation/USystemUtil.h"

using namespace qm;

// Bound text carries the system separator, while SQL text has a point whatever the system uses:
// "12.5" with ',' becomes "12,5" for DB and stays "12.5" for SQL. The system separator also
// settles a lone comma before three digits: "9,876" means 9.876 under ',' but 9876 under '.'.
TEST(NumberFormatParser, ClassifyAndRewrite) {
    struct Case {
        const char* text;
        char system, configured;  // decimal separators
        TNumberFormat kind;
        const char* db;   // for a bound parameter
        const char* sql;  // for SQL text
    } cases[] = {
        {"9.876,54", '.', '.', nfNethedland, "9876.54", "9876.54"},
        {"9.876,54", ',', '.', nfNethedland, "9.876,54", "9876.54"},
        {"12,5-", '.', '.', nfNethedland, "-12.5", "-12.5"},
        {"0,125", '.', '.', nfNethedland, "0.125", "0.125"},
        {"9,876", ',', '.', nfNethedland, "9,876", "9.876"},
        {"9,876", '.', '.', nfNormal, "9876", "9876"},
        {"7,654,321", '.', '.', nfNormal, "7654321", "7654321"},
        {"1,5", '.', ',', nfNethedland, "1.5", "1.5"},
        {"12.5", ',', '.', nfNormal, "12,5", "12.5"},
        {"1,234.5", ';', '.', nfNormal, "1234;5", "1234.5"},  // the comma groups thousands
        {"1,234.56", '.', '.', nfNormal, "1234.56", "1234.56"},
        {"Yes", '.', '.', nfBoolean, "1", "1"},
        {" FALSE ", '.', '.', nfBoolean, "0", "0"},
        {"\xE6\x98\xAF", '.', '.', nfBoolean, "1", "1"},
        {"\xE5\x90\xA6", '.', '.', nfBoolean, "0", "0"},
        {"1F", '.', '.', nfHex, "31", "31"},
        {"FFFFFFFFFFFFFFFFFF", '.', '.', nfHex, "4722366482869645213695", "4722366482869645213695"},
        {"1f", '.', '.', nfNormal, "1f", "1f"},     // hexadecimal digits are capitals
        {"1E5", '.', '.', nfNormal, "1E5", "1E5"},  // a number first, never hex
        {"987", '.', '.', nfNormal, "987", "987"},
        {"US$12.50", '.', '.', nfDollar, "12.50", "12.50"},
        {"$7", '.', '.', nfDollar, "7", "7"},
        {"NumberLong(42)", '.', '.', nfNumberLong, "42", "42"},
        {"NumberInt(7)", '.', '.', nfNumberInt, "7", "7"},
        {"'12.5'", '.', '.', nfNormal, "12.5", "12.5"},
        {"\" 3 \"", '.', '.', nfNormal, "3", "3"},
    };
    // ConvertNumber gets the expected kind, not the one just found, so a wrong classification
    // fails on its own line and does not spread to the two conversions.
    for (const auto& c : cases) {
        const TNumberFormatParser parser(c.system, c.configured);
        EXPECT_EQ(parser.GetNumberFormat(c.text), c.kind) << c.text;
        EXPECT_EQ(parser.ConvertNumber(c.text, c.kind, "DB"), c.db) << c.text;
        EXPECT_EQ(parser.ConvertNumber(c.text, c.kind, "SQL"), c.sql) << c.text;
    }
}

// A column takes its kind from its first value; later values of another form
// keep their text instead of becoming empty or 0.
TEST(NumberFormatParser, ValuesOfAnotherFormInAClassifiedColumn) {
    const TNumberFormatParser parser('.', '.');
    EXPECT_EQ(parser.ConvertNumber("42", nfNumberLong, "SQL"), "42");
    EXPECT_EQ(parser.ConvertNumber("12.50", nfDollar, "SQL"), "12.50");
    EXPECT_EQ(parser.ConvertNumber("maybe", nfBoolean, "SQL"), "maybe");
    // Hex is the exception to keeping the text: a digit outside 0-F raises.
    EXPECT_THROW(parser.ConvertNumber("12G", nfHex, "SQL"), EConvertError);
    EXPECT_STREQ(NumberFormatName(nfNethedland), "nfNethedland");
}

TEST(NumberFormatParser, HelperUnits) {
    using StrUtilsEx::FastStringReplace;
    // Both flags make all three letters match, so three times "bb" gives six letters. Without
    // rfReplaceAll only the first match goes, and without rfIgnoreCase the capital stays.
    EXPECT_EQ(FastStringReplace("aAa", "a", "bb", StrUtilsEx::rfReplaceAll | StrUtilsEx::rfIgnoreCase),
              "bbbbbb");
    EXPECT_EQ(FastStringReplace("aAa", "a", "bb", StrUtilsEx::rfIgnoreCase), "bbAa");
    EXPECT_EQ(FastStringReplace("aAa", "a", "b", StrUtilsEx::rfReplaceAll), "bAb");
    EXPECT_EQ(FastStringReplace("aaaa", "aa", "x", StrUtilsEx::rfReplaceAll), "xx");  // no overlaps
    EXPECT_EQ(FastStringReplace("", "a", "b", StrUtilsEx::rfReplaceAll), "");
    // An empty pattern matches nowhere and returns the text unchanged.
    EXPECT_EQ(FastStringReplace("abc", "", "x", StrUtilsEx::rfReplaceAll), "abc");

    EXPECT_TRUE(UMathUtil::IsHexText("1F"));
    EXPECT_FALSE(UMathUtil::IsHexText("123"));  // needs a letter
    EXPECT_FALSE(UMathUtil::IsHexText(""));
    EXPECT_FALSE(UMathUtil::IsHexText("1G"));
    double d;
    // Blanks around the number are accepted; a separator other than the given one, or an exponent
    // without digits, is not.
    EXPECT_TRUE(UMathUtil::TryTextToFloat(" -1.5e3 ", '.', d));
    EXPECT_EQ(d, -1500);
    EXPECT_TRUE(UMathUtil::TryTextToFloat("1,5", ',', d));
    EXPECT_FALSE(UMathUtil::TryTextToFloat("1,5", '.', d));
    EXPECT_FALSE(UMathUtil::TryTextToFloat("1e", '.', d));
    EXPECT_FALSE(UMathUtil::TryTextToFloat(".", '.', d));
    // A sign, another separator and an exponent together; too large is infinite.
    EXPECT_TRUE(UMathUtil::TryTextToFloat("+1,5", ',', d));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(UMathUtil::TryTextToFloat("-2,25E1", ',', d));
    EXPECT_EQ(d, -22.5);
    EXPECT_TRUE(UMathUtil::TryTextToFloat("+.5", '.', d));
    EXPECT_EQ(d, 0.5);
    // Overflow still counts as success, so a caller that needs a finite value has to check for
    // infinity itself.
    EXPECT_TRUE(UMathUtil::TryTextToFloat("-1e999", '.', d));
    EXPECT_EQ(d, -std::numeric_limits<double>::infinity());
    // Too small to hold is zero, not infinity; its sign stays.
    EXPECT_TRUE(UMathUtil::TryTextToFloat("-1e-400", '.', d));
    EXPECT_EQ(d, 0.0);
    // -0.0 compares equal to 0.0, so only signbit can show that the minus was kept.
    EXPECT_TRUE(std::signbit(d));
    EXPECT_TRUE(UMathUtil::TryTextToFloat("1,5e-999", ',', d));
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(UMathUtil::TryTextToFloat("+-1", '.', d));
    EXPECT_FALSE(UMathUtil::TryTextToFloat("1.5.", '.', d));
    std::int32_t i;
    // One more than the largest 32-bit value, 2147483647: it is refused, not wrapped round to a
    // negative number.
    EXPECT_FALSE(UMathUtil::TryTextToInt32("2147483648", i));
    EXPECT_FALSE(UMathUtil::TryTextToInt32("+-1", i));
}

TEST(DBImportSettings, LoadAndSaveConfigIni) {
    const TTempDir dir;
    const std::filesystem::path home = dir.Path("home");
    std::filesystem::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // Asked only after XDG_CONFIG_HOME points into the temporary folder, so that the settings of
    // the user running the tests are neither read nor overwritten.
    const std::string file = TDBImportSettings::ConfigFileName();
    EXPECT_EQ(file, (home / "Quillmoor" / "config.ini").string());

    // A missing file is no error: the separator falls back to the system's and the field type to
    // empty.
    TDBImportSettings::Load();  // no config.ini
    EXPECT_EQ(TDBImportSettings::DecimalSeparator(), USystemUtil::GetDefaultDecimalSeparator());
    EXPECT_EQ(TDBImportSettings::DefaultFieldType(), "");

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it. The CRLF line ends must not become part of the values, as the
    // exact comparison with "VARCHAR2(200)" shows.
    std::ofstream(file) << "[DBImport]\r\nDefaultFieldType=VARCHAR2(200)\r\nDecimalSeparator=,;\r\n";
    TDBImportSettings::Load();
    EXPECT_EQ(TDBImportSettings::DecimalSeparator(), ',');  // only the first character counts
    EXPECT_EQ(TDBImportSettings::DefaultFieldType(), "VARCHAR2(200)");
    EXPECT_EQ(TNumberFormatParser().ConfiguredDecimalSeparator, ',');

    TDBImportSettings::SetDecimalSeparator('.');
    TDBImportSettings::SetDefaultFieldType("CLOB");
    TDBImportSettings::Save();
    // Clearing the value in memory after Save means that "CLOB" below can only have come back from
    // the file.
    TDBImportSettings::SetDefaultFieldType("");
    TDBImportSettings::Load();
    EXPECT_EQ(TDBImportSettings::DecimalSeparator(), '.');
    EXPECT_EQ(TDBImportSettings::DefaultFieldType(), "CLOB");
}

// Each text read by itself, one column's values after another: the convention a value shows
// settles what an ambiguous one means, and what contradicts it is refused.
TEST(NumberFormatParser, ReadNumberByItsOwnText) {
    // With '.' configured, "1,234" is read as 1234 and settles the comma as a thousands mark, so
    // "1,5" is then refused; with ',' configured the same two give 1.234 and 1.5. After "2,5" the
    // text "1.5" still passes, but "1.234", which could be grouped or decimal, is refused. Hex
    // works alike: after "1F" the text "10" could be ten or sixteen, so it is refused.
    const struct {
        std::vector<const char*> texts;
        char configured;
        const char* read;  // the texts read, "|" between them, "!" for a refusal
    } cases[] = {
        {{"2,5", "1.5", "10.25"}, '.', "2.5|1.5|10.25"},
        {{"1,234", "1,5"}, '.', "1234|!"},
        {{"1,234", "1,5"}, ',', "1.234|1.5"},
        {{"2,5", "1.234", "1,234"}, '.', "2.5|!|1.234"},
        {{"1.234,5", "12,5-", "9.876.543"}, '.', "1234.5|-12.5|9876543"},
        {{"1,234.5", "7,654,321", "+3"}, '.', "1234.5|7654321|3"},
        {{"1,23,456", "1e5", " '4' "}, '.', "1,23,456|1e5|4"},
        {{"Yes", "\xE5\x90\xA6", "US$1,234.50", "$7", "NumberLong(42)"}, '.', "1|0|1234.50|7|42"},
        {{"1F", "FF", "10"}, '.', "31|255|!"},
        {{"10", "1F"}, '.', "10|!"},
        {{"", "-", "abc"}, '.', "|-|abc"},
    };
    for (const auto& c : cases) {
        const TNumberFormatParser parser('.', c.configured);
        // One convention per case, handed on from text to text: the result depends on the order of
        // the values, and sharing it between cases would let one column settle another.
        TNumberConvention convention;
        std::string read;
        for (const char* text : c.texts) {
            // The pointer comparison covers a first text that reads as empty: in the last case
            // read is still "" when "-" comes, yet the "|" is needed to give "|-|abc".
            if (!read.empty() || text != c.texts.front()) read += '|';
            try {
                read += parser.ReadNumber(text, convention, "V");
            } catch (const EConvertError& e) {
                // The third argument of ReadNumber names the column, and the refusal has to repeat
                // it.
                EXPECT_NE(std::string(e.what()).find("in the column V"), std::string::npos) << e.what();
                read += '!';
            }
        }
        EXPECT_EQ(read, c.read) << c.texts.front();
    }
}

// The short road takes plain decimals whose digits and power of ten are exact, and gives what
// from_chars gives, bit for bit; the rest is left to the general conversion.
TEST(MathUtil, ExactPlainDecimalOnlyWhereItIsExact) {
    // A double holds whole numbers exactly up to 2^53 = 9007199254740992, so the next one is
    // refused. Powers of ten are exact up to 10^22, which is why one more decimal place turns the
    // tiny value from taken to refused. Leading zeros do not count as digits, and
    // "90071992547409.92" passes because its digits without the point are just 2^53.
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"0", true}, {"-0", true}, {"12.50", true}, {"-37543.04241898148", true}, {"0.1", true},
        {"9007199254740992", true}, {"9007199254740993", false}, {"90071992547409.92", true},
        {"000000000000000000000001.5", true}, {"0.0000000000000000000001", true},
        {"0.00000000000000000000001", false}, {"1.2345678901234567890123", false},
        {"", false}, {"-", false}, {".5", false}, {"5.", false}, {"+5", false}, {"1e5", false},
        {"1,5", false}, {" 1", false}, {"1.2.3", false}, {"--1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 7;
        const bool taken = UMathUtil::ExactPlainDecimal(c.text, value);
        EXPECT_EQ(taken, c.taken);
        // A refused text promises nothing about value, so there is nothing more to compare.
        if (!taken) continue;
        const std::string_view text(c.text);
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        // Comparing bits and not values makes "-0" count: 0.0 == -0.0 would hide a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected));
    }
}
