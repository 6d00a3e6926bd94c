/*
 * Checks how dates in text are recognised, translated and parsed. The detector maps a value to a
 * format name, the locale translator turns local month and AM/PM texts into ones the parser knows,
 * and the parser uses a format to normalise a value or turn it into a TDateTime. Column detection
 * then picks one format from sample rows. German settings are passed in by hand, so the results do
 * not depend on the locales installed on the machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "foundation/Exception.h"
#include "foundation/UDateFormatDetector.h"
#include "foundation/UDateFormatParser.h"
#include "foundation/UDateLocaleTranslator.h"
#include "tests/foundation/DateFormatSamples.h"

using namespace qm;

namespace {

// Month names are written as UTF-8 bytes. A hex escape takes in all hex digits that follow it, so
// a letter from a to f right after one would need the literal split.
TFormatSettings German() {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.TimeAMString = "vorm.";
    fs.TimePMString = "nachm.";
    fs.ShortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                          "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
    fs.LongMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                         "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
    return fs;
}

// Writes milliseconds too, so that a lost or rounded fraction shows in the comparison.
std::string Text(TDateTime v) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v);
}

}  // namespace

// One sample per rule, each resolving to its own rule: a rule that an earlier
// one shadows, or a broken pattern, shows up here.
TEST(DateFormatDetector, EveryRuleHasASampleOfItsOwn) {
    TDateFormatDetector detector;
    std::set<std::string> covered;
    for (const auto& [value, format] : DateFormatSamples()) {
        EXPECT_EQ(detector.Detect(value), format) << value;
        covered.insert(format);
    }
    // Every rule of the table has its sample.
    for (const TDateFormatEntry& e : TDateFormatDetector::Formats())
        EXPECT_TRUE(covered.count(e.Format)) << e.Format;
    // Adding a rule means raising this number, adding a sample, and raising the count of display
    // choices in ColumnDetection, which is one higher.
    EXPECT_EQ(TDateFormatDetector::Formats().size(), 85u);
}

TEST(DateFormatDetector, PrecedenceAndOddInput) {
    const std::pair<const char*, const char*> cases[] = {
        {"01/02/2021", "mm/dd/yyyy"},  // month first wins
        {"13/02/2021", "dd/mm/yyyy"},
        {"2021-10-14", "yyyy-mm-dd"},
        {"2021-10-14 08:30:00", "yyyy-mm-dd hh24:mi:ss"},
        {"20211014", "yyyymmdd"},
        {"211014", "yymmdd"},
        {"7", "Excel Date"},
        {"12345", "Excel Date"},
        {"123456", "Cannot Detect"},  // six digits that are no yymmdd
        {"isodate(\"2021-10-14T08:30:00Z\")", "ISODate"},
        {"2021-10-14t08:30:00.123z", "yyyy-mm-ddThh24:mi:ss.fffZ"},  // case does not matter
        {"\"2021-10-14\"", "yyyy-mm-dd"},
        {"'2021-10-14'", "yyyy-mm-dd"},
        {"\"2021-10-14", "Cannot Detect"},  // an unclosed quote stays
        {"  2021-10-14\t", "yyyy-mm-dd"},
        {"", "Cannot Detect"},
        {"N/A", "Cannot Detect"},
        {"\"\"", "Cannot Detect"},
        {"hello world", "Cannot Detect"},
        {"2021-13-14", "Cannot Detect"},
        {"\xFF\xFE 2021", "Cannot Detect"},  // invalid UTF-8 is no error
    };
    // One detector serves both rounds, or the cache would start empty again. 01/02/2021 and
    // 13/02/2021 look alike but need different formats, so a cached shape must not settle the
    // answer on its own.
    TDateFormatDetector detector;
    for (int round = 0; round < 2; ++round)  // the second round runs from the shape cache
        for (const auto& [value, format] : cases) EXPECT_EQ(detector.Detect(value), format) << value;
}

TEST(DateLocaleTranslator, LocalNamesFromInjectedSettings) {
    const TDateLocaleTranslator de(German());
    // The result is the English short name in lower case, whatever the local spelling was.
    EXPECT_EQ(de.ReplaceLocalMonths("14 Okt 2021"), "14 oct 2021");
    EXPECT_EQ(de.MonthNamesToNumbers("14 Okt 2021"), "14 10 2021");
    // The number has no leading zero: March becomes 3, not 03.
    EXPECT_EQ(de.MonthNamesToNumbers("3 M\xC3\xA4r 2021"), "3 3 2021");
    EXPECT_TRUE(de.HasLocalMonth("14 Okt 2021"));
    EXPECT_FALSE(de.HasLocalMonth("14 okt 2021"));  // case-sensitive
    EXPECT_TRUE(de.HasLocalAMPM("08:30 nachm."));
    EXPECT_EQ(de.ReplaceLocalAMPM("08:30 nachm."), "08:30 PM");

    TFormatSettings none;
    none.TimeAMString = none.TimePMString = "";
    const TDateLocaleTranslator empty(none);
    EXPECT_FALSE(empty.HasLocalAMPM("08:30 PM"));  // an empty local text never counts
    // Without settings the English names apply. They match in any case, as "DEC" shows, while the
    // local names above must match exactly.
    const TDateLocaleTranslator en;
    EXPECT_EQ(en.MonthNamesToNumbers("Oct 14, 2021"), "10 14, 2021");
    EXPECT_EQ(en.MonthNamesToNumbers("DEC-05"), "12-05");
}

namespace {

// Counts the hooks, to show which ones a value reaches.
class TSpyParser : public TDateFormatParser {
public:
    int Rewrites = 0, Finishes = 0;

protected:
    // Formats added here are the ones whose values go to RewriteValue(); FinishValue() is reached
    // without being registered.
    void RegisterRewriteFormats() override { AddRewriteFormat("yyyy.mm.dd"); }
    void RewriteValue() override { ++Rewrites; }
    void FinishValue() override { ++Finishes; }
};

}  // namespace

TEST(DateFormatParser, NormalizeValueReachesTheHooksOfItsFormat) {
    TSpyParser spy;
    EXPECT_EQ(spy.NormalizeValue("", "detect per record"), "");
    EXPECT_EQ(spy.Finishes, 0);  // an empty value reaches no hook
    // Detection gives yyyy.mm.dd, which is registered, so both hooks run. The words asking for
    // detection are matched without regard to case.
    spy.NormalizeValue("2021.10.14", "Detect Per Record");
    EXPECT_EQ(spy.Rewrites, 1);
    // Detected as yyyy-mm-dd, which is not registered: this value adds to Finishes alone.
    spy.NormalizeValue("2021-10-14", "detect per record");
    spy.NormalizeValue("2021-10-14", "yyyy.mm.dd");  // the chosen format decides, not the value
    EXPECT_EQ(spy.Rewrites, 2);
    EXPECT_EQ(spy.Finishes, 3);
}

TEST(DateFormatParser, NormalizeSpreadsheetSerials) {
    struct Case {
        const char* value;
        const char* format;
        const char* expected;
    } cases[] = {
        {"44483", "Excel Date", "2021-10-14"},      {"44483.5", "Excel DateTime", "2021-10-14 12:00:00"},
        {"0.5", "Excel Time", "12:00:00"},          {"0.25", "detect per record", "06:00:00"},
        {"2021-10-14", "yyyy-mm-dd", "2021-10-14"},  // the base parser rewrites nothing else
    };
    TDateFormatParser parser;
    // A serial counts days from 1899-12-30 and its fraction is the part of the day: 44483 is
    // 2021-10-14, .5 is noon and 0.25 is 6 hours. A value below 1 is detected as a time and gets
    // no date.
    for (const auto& c : cases) EXPECT_EQ(parser.NormalizeValue(c.value, c.format), c.expected) << c.value;

    // A decimal comma reads too, and the point that spreadsheets write.
    TDateFormatParser de(German());
    EXPECT_EQ(de.NormalizeValue("0,5", "Excel Time"), "12:00:00");
    // The point is the thousand separator in these settings, yet it is read as a decimal point
    // here, not dropped to make 05.
    EXPECT_EQ(de.NormalizeValue("0.5", "Excel Time"), "12:00:00");
    EXPECT_THROW(parser.NormalizeValue("soon", "Excel Date"), EConvertError);
}

TEST(DateFormatParser, ParseDateTime) {
    struct Case {
        const char* value;
        const char* format;
        const char* expected;
    } cases[] = {
        {"10/14/2021 08:05:09 PM", "mm/dd/yyyy hh:mi:ss AM", "2021-10-14 20:05:09.000"},
        {"10/14/2021 12:30:00 PM", "mm/dd/yyyy hh:mi:ss AM", "2021-10-14 12:30:00.000"},
        {"10/14/2021 12:30:00 AM", "mm/dd/yyyy hh:mi:ss AM", "2021-10-14 00:30:00.000"},
        {"2021-10-14 08:05:09.987654", "yyyy-mm-dd hh24:mi:ss.ffffff", "2021-10-14 08:05:09.987"},
        {"2021-10-14 08:05:09.98", "yyyy-mm-dd hh24:mi:ss.ff",
         "2021-10-14 08:05:09.980"},  // a fraction, not a year
        {"2021-10-14 08:05:09.5", "yyyy-mm-dd hh24:mi:ss.f", "2021-10-14 08:05:09.500"},
        {"19991231", "yyyymmdd", "1999-12-31 00:00:00.000"},  // the century stays
        {"199912", "yyyymm", "1999-12-01 00:00:00.000"},
        {"211014", "yymmdd", "2021-10-14 00:00:00.000"},
        {"14 Oct 2021", "dd mon yyyy", "2021-10-14 00:00:00.000"},
        {"14 october 2021", "dd mon yyyy", "2021-10-14 00:00:00.000"},
        {"Thu Oct 14 08:30:00 +0200 2021", "dy mon dd hh24:mi:ss TZR yyyy", "2021-10-14 08:30:00.000"},
        {"2021-10-14T08:30:00.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ", "2021-10-14 08:30:00.123"},
        {"ISODate(\"2021-10-14T08:30:00.123Z\")", "ISODate", "2021-10-14 08:30:00.123"},
        {"08:30:00", "hh24:mi:ss", "1900-01-01 08:30:00.000"},
        {"44483.25", "Excel DateTime", "2021-10-14 06:00:00.000"},
        {"2021-10-14 08:30:00", "YYYY-MM-DD HH24:MI:SS", "2021-10-14 08:30:00.000"},  // a database format
        {" \"2021-10-14\" ", "yyyy-mm-dd", "2021-10-14 00:00:00.000"},
    };
    TDateFormatParser parser;
    // Digits past the milliseconds are cut, not rounded: .987654 gives 987. A short fraction is
    // filled on the right, so .98 is 980. Hour 12 PM stays 12 and 12 AM becomes 0. An offset or Z
    // is read but does not shift the time, so 08:30 +0200 stays 08:30. A time without a date falls
    // on 1900-01-01, and a month without a day on the 1st.
    for (const auto& c : cases)
        EXPECT_EQ(Text(parser.ParseDateTime(c.value, c.format)), c.expected) << c.value;

    TDateFormatParser de(German());
    // The one format "mon" takes both the short and the full local month name.
    EXPECT_EQ(Text(de.ParseDateTime("14 Okt 2021", "dd mon yyyy")), "2021-10-14 00:00:00.000");
    EXPECT_EQ(Text(de.ParseDateTime("14 Oktober 2021", "dd mon yyyy")), "2021-10-14 00:00:00.000");
    EXPECT_EQ(Text(de.ParseDateTime("10/14/2021 08:05:09 nachm.", "mm/dd/yyyy hh:mi:ss AM")),
              "2021-10-14 20:05:09.000");
    EXPECT_EQ(Text(de.ParseDateTime("10/14/2021 12:30:00 vorm.", "mm/dd/yyyy hh:mi:ss AM")),
              "2021-10-14 00:30:00.000");
}

TEST(DateFormatParser, ParseDateTimeRejectsWhatIsNoDate) {
    struct Case {
        const char* value;
        const char* format;
        const char* message;
    } cases[] = {
        {"hello", "yyyy-mm-dd", "'hello' is not a valid date and time"},
        {"2021-10-14", "no such format", "'2021-10-14' is not a valid date and time"},
        {"14 Foo 2021", "dd mon yyyy", "Invalid argument to date encode"},
        {"2021-02-30", "yyyy-mm-dd", "Invalid argument to date encode"},
        {"2021-10-14 24:30:00", "yyyy-mm-dd hh24:mi:ss", "Invalid argument to time encode"},
        {"ISODate(2021)", "ISODate", "'ISODate(2021)' is not a valid date and time"},
    };
    TDateFormatParser parser;
    // Two kinds of failure differ in their message. A value that does not fit the format, or a
    // format that is unknown, is reported with the value itself. A value that fits but holds an
    // impossible part, such as February 30 or hour 24, is reported by the date or time encoding.
    for (const auto& c : cases) {
        try {
            parser.ParseDateTime(c.value, c.format);
            ADD_FAILURE() << c.value;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.value;
        }
    }
}

TEST(DateFormatParser, ColumnDetection) {
    TDateFormatParser parser;
    const std::string fallback = parser.GetDefaultDBFormat();
    EXPECT_EQ(fallback, "yyyy-mm-dd hh24:mi:ss");
    // For the database format "N/A" in either case counts as blank, so nothing is left to detect
    // and the default is returned.
    const TSampleRows blanks{{"1", ""}, {"2", "N/A"}, {"3", "n/a"}};
    EXPECT_EQ(parser.DetectColumnDBFormat(blanks, 1), fallback);
    EXPECT_EQ(parser.DetectColumnFormat(blanks, 1), "Cannot Detect");  // "N/A" counts here
    // The empty value in the last row is passed over, so the row before it decides, although the
    // first row has another format.
    const TSampleRows dates{{"x", "2021-10-14"}, {"y", "10/14/2021"}, {"z", ""}};
    EXPECT_EQ(parser.DetectColumnDBFormat(dates, 1), "mm/dd/yyyy");  // the last value decides
    EXPECT_EQ(parser.DetectColumnFormat(dates, 1), "mm/dd/yyyy");
    // A last value that cannot be detected is not passed over: the result is the default, not the
    // format of the row above.
    const TSampleRows lastUnknown{{"2021-10-14"}, {"hello"}};
    EXPECT_EQ(parser.DetectColumnDBFormat(lastUnknown, 0), fallback);
    // The capitals tell the cases apart: "CANNOT DETECT" means there was no value to look at, from
    // a blank column or an index past the row's end, while "Cannot Detect" is the detector's
    // answer for a value it looked at.
    EXPECT_EQ(parser.DetectColumnFormat(TSampleRows{{"", ""}}, 1), "CANNOT DETECT");
    EXPECT_EQ(parser.DetectColumnFormat(dates, 5), "CANNOT DETECT");
    EXPECT_EQ(parser.DetectColumnDBFormat({}, 0), fallback);
    EXPECT_EQ(parser.DetectDBFormat("hello"), fallback);

    const TStringList& choices = parser.FormatDisplayList();
    // The 85 formats of the detector's table plus "Auto Detect" in front. The test stops on
    // another count, as the entries are indexed next.
    ASSERT_EQ(choices.Count(), 86u);
    EXPECT_EQ(choices[0], "Auto Detect");
    EXPECT_EQ(choices[1], "dd/mon/yyyy:hh24:mi:ss TZR");
}
