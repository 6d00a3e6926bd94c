#include <gtest/gtest.h>

#include "foundation/UDateTime.h"
#include "foundation/UUtf8.h"

using namespace qm;

TEST(DateTime, EncodeDecodeRoundTrip) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2021, 10, 14), 44483.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
    const TDateTime v = EncodeDateTime({2020, 2, 29, 23, 59, 59, 999});
    const TDateParts p = DecodeDateTime(v);
    EXPECT_EQ(p.Year, 2020);
    EXPECT_EQ(p.Month, 2);
    EXPECT_EQ(p.Day, 29);
    EXPECT_EQ(p.Hour, 23);
    EXPECT_EQ(p.MilliSecond, 999);
    // Before the epoch the time still counts forward: -1.25 is 1899-12-29 06:00.
    const TDateParts q = DecodeDateTime(-1.25);
    EXPECT_EQ(q.Day, 29);
    EXPECT_EQ(q.Hour, 6);
    TDateTime r;
    EXPECT_FALSE(TryEncodeDate(2021, 2, 29, r));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
    EXPECT_EQ(DayOfWeek(EncodeDate(2021, 10, 14)), 5);  // a Thursday
}

TEST(DateTime, FormatPatterns) {
    const TDateTime v = EncodeDateTime({2021, 3, 4, 15, 6, 7, 42});
    TFormatSettings fs;
    fs.TimeSeparator = '.';
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss:zzz", "2021-03-04 15.06.07.042"},
        {"yy/m/d", "21/3/4"},
        {"d mmm yyyy", "4 Mar 2021"},
        {"dddd, mmmm d", "Thursday, March 4"},
        {"hh:mm", "15.06"},  // m after h is minutes
        {"h:nn am/pm", "3.06 pm"},
        {"hh AMPM", "03 PM"},
        {"'yyyy' \"mm\"", "yyyy mm"},
        // Texts longer than the pieces gathered before each append.
        {"dddd dddd dddd dddd dddd dddd, mmmm d yyyy hh:nn:ss",
         "Thursday Thursday Thursday Thursday Thursday Thursday, March 4 2021 15.06.07"},
        {"d '--------------------------------------------------------------------------' yyyy",
         "4 -------------------------------------------------------------------------- 2021"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, v, fs), c.expected) << c.pattern;
}

TEST(DateTime, FormatPatternsWithNestedFormatsAndOddRuns) {
    const TDateTime pm = EncodeDateTime({2021, 3, 4, 15, 6, 7, 42});
    const TDateTime am = EncodeDateTime({2021, 3, 4, 0, 6, 7, 0});
    TFormatSettings fs;
    fs.TimeSeparator = '.';
    struct Case {
        const char* pattern;
        const char* pm;
        const char* am;
    } cases[] = {
        {"c", "3/4/2021 3.06.07 PM", "3/4/2021 12.06.07 AM"},
        {"t", "3.06 PM", "12.06 AM"},
        {"tt", "3.06.07 PM", "12.06.07 AM"},
        {"ddddd", "3/4/2021", "3/4/2021"},
        {"dddddd", "Thursday, March 4, 2021", "Thursday, March 4, 2021"},
        {"dd/mm/yy c", "04/03/21 3/4/2021 3.06.07 PM", "04/03/21 3/4/2021 12.06.07 AM"},
        {"h:mm a/p", "3.06 p", "12.06 a"},
        {"hh:mm A/P", "03.06 P", "12.06 A"},
        {"am/pmh", "pm3", "am12"},
        {"AMPMx", "PMx", "AMx"},
        {"'open", "open", "open"},
        {"\"q\"m", "q3", "q3"},
        // "m" is minutes right after the hour, across blanks and separators but not letters.
        {"h m", "15 6", "0 6"},
        {"h/m", "15/6", "0/6"},
        {"hhxm", "15x3", "00x3"},
        {"yyyym", "20213", "20213"},
        {"mmmmm", "March", "March"},
        {"hhh", "1515", "000"},
        {"nnn", "066", "066"},
        {"sss", "077", "077"},
        {"zz", "42", "0"},
        {"zzzz", "04242", "0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.pattern, pm, fs), c.pm) << c.pattern;
        EXPECT_EQ(FormatDateTime(c.pattern, am, fs), c.am) << c.pattern;
    }
    // A pattern used again follows the settings of the call.
    fs.DateSeparator = '-';
    EXPECT_EQ(FormatDateTime("c", pm, fs), "3-4-2021 3.06.07 PM");
    fs.TimeSeparator = ':';
    EXPECT_EQ(FormatDateTime("c", pm, fs), "3-4-2021 3:06:07 PM");
}

TEST(Utf8, CountsAndCuts) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    EXPECT_EQ(UUtf8::Length(s), 5u);
    EXPECT_EQ(UUtf8::Left(s, 2), "a\xC3\xA9");
    EXPECT_EQ(UUtf8::Right(s, 2), "\xF0\x9F\x98\x80z");
    EXPECT_EQ(UUtf8::Mid(s, 2, 1), "\xE2\x82\xAC");
    EXPECT_TRUE(UUtf8::IsValid(s));
    EXPECT_FALSE(UUtf8::IsValid("\xC0\xAF"));              // overlong
    EXPECT_FALSE(UUtf8::IsValid("\xED\xA0\x80"));          // surrogate
    EXPECT_EQ(UUtf8::CompletePrefix(s.substr(0, 5)), 3u);  // inside €
    EXPECT_EQ(UUtf8::CompletePrefix(s.substr(0, 6)), 6u);
    std::size_t pos = 0;
    EXPECT_EQ(UUtf8::Decode("\xFF", pos), U'\xFFFD');
    EXPECT_EQ(UUtf8::Encode(0x20AC), "\xE2\x82\xAC");
}

TEST(DateTime, LocaleShortDateKeepsTheCentury) {
    // The C locale writes "%m/%d/%y"; a date written in it must still tell 1999 from 2099.
    const TFormatSettings fs = TFormatSettings::FromLocale("C");
    EXPECT_EQ(fs.ShortDateFormat, "mm/dd/yyyy");
    EXPECT_EQ(FormatDateTime(fs.ShortDateFormat, EncodeDate(1999, 12, 31), fs), "12/31/1999");
}

// The locale's decimal separator alone, read from the numeric category, is the one the whole
// settings give; a locale that is not installed gives the defaults.
TEST(DateTime, LocaleDecimalSeparatorAgreesWithTheSettings) {
    for (const char* name : {"", "C", "POSIX", "C.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "no_SUCH.LOCALE"}) {
        const TFormatSettings fs = TFormatSettings::FromLocale(name);
        EXPECT_EQ(TFormatSettings::LocaleDecimalSeparator(name), fs.DecimalSeparator) << name;
    }
    const TFormatSettings missing = TFormatSettings::FromLocale("no_SUCH.LOCALE");
    EXPECT_EQ(missing.ShortDateFormat, TFormatSettings::Default().ShortDateFormat);
    EXPECT_EQ(missing.LongMonthNames, TFormatSettings::Default().LongMonthNames);
    // The C locale's own names and formats still come through the categories read.
    const TFormatSettings c = TFormatSettings::FromLocale("C");
    EXPECT_EQ(c.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(c.ShortDayNames[0], "Sun");
}

// What a pattern writes reads back as the same date and time; a text of another form, a date
// that does not exist, or a pattern that drops part of the date reads as nothing.
TEST(DateTime, ScanReadsWhatThePatternWrote) {
    TFormatSettings dotted;
    dotted.DateSeparator = '.';
    const TFormatSettings c = TFormatSettings::FromLocale("C");
    const TDateTime values[] = {
        EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31), EncodeDateTime({2024, 2, 29, 0, 5, 9, 0}),
        EncodeDateTime({1899, 12, 29, 12, 0, 0, 0}), EncodeDateTime({2021, 3, 4, 23, 59, 59, 7})};
    const struct {
        const char* pattern;
        const TFormatSettings* fs;
    } patterns[] = {{"mm/dd/yyyy hh:nn:ss.zzz", &c},
                    {"dd/mm/yyyy h:nn:ss.z AMPM", &dotted},
                    {"c", &dotted},
                    {"yyyy-mm-dd\"T\"hh:nn:ss:zzz am/pm", &c},
                    {"d mmmm yyyy hh:nn:ss.zzz", &c}};
    for (const auto& p : patterns)
        for (const TDateTime v : values) {
            const std::string text = FormatDateTime(p.pattern, v, *p.fs);
            TDateTime back = -1e9;
            EXPECT_TRUE(TryScanDateTime(text, p.pattern, back, *p.fs)) << p.pattern << " | " << text;
            // Read back whole: the same text again (a pattern without milliseconds, as "c",
            // holds none to read).
            EXPECT_EQ(FormatDateTime(p.pattern, back, *p.fs), text) << p.pattern;
        }
    const struct {
        const char* text;
        const char* pattern;
    } refused[] = {
        {"02/30/2024", "mm/dd/yyyy"},
        {"12/31/1999 ", "mm/dd/yyyy"},
        {"1999-12-31", "mm/dd/yyyy"},
        {"12/31/99", "mm/dd/yy"},
        {"13/01/2024", "mm/dd/yyyy"},
        {"12/31/1999 24:00:00", "mm/dd/yyyy hh:nn:ss"},
        {"Fri 12/31/1999", "ddd mm/dd/yyyy"},
        {"1/2/999", "m/d/yyyy"},
        {"13:00 PM", "h:nn AMPM"},
    };
    TDateTime ignored;
    for (const auto& r : refused) EXPECT_FALSE(TryScanDateTime(r.text, r.pattern, ignored, c)) << r.text;
}
