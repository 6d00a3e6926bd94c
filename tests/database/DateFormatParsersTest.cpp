/*
 * Checks how the date format parser of each database kind turns a generic mask such as "yyyy-mm-dd
 * hh24:mi:ss" into its own mask, builds the text around a date parameter, and rewrites values into
 * a form that database reads. The tests for one kind build its parser directly and run tables of
 * cases through shared helpers, which report a failing row and go on with the next. Tests that
 * span the kinds call RegisterDateFormatParsers before they create parsers by name. The closing
 * tests cross several locale settings with a large list of texts to pin down what happens when a
 * column has no chosen format.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestUtil.h"
#include "database/UAccessDateFormatParser.h"
#include "database/UDB2DateFormatParser.h"
#include "database/UDateFormatParserFactory.h"
#include "database/UMsSqlDateFormatParser.h"
#include "database/UMysqlDateFormatParser.h"
#include "database/UOracleDateFormatParser.h"
#include "database/UPostgresDateFormatParser.h"
#include "database/USqliteDateFormatParser.h"
#include "foundation/UStringUtil.h"
#include "tests/foundation/DateFormatSamples.h"

using namespace qm;

namespace {

// The format stands before the value here, while NormalizeValue takes the value first. Both are
// plain strings, so a swapped pair would still compile.
struct TRewriteCase {
    const char* format;  // generic format the value is normalised by
    const char* value;
    const char* expected;
};

// EXPECT_EQ does not stop the loop, so one run shows each failing row. The failure is reported at
// this helper's line, which is why the format and value are streamed as well: they are what
// identifies the row.
void ExpectNormalized(TDateFormatParser& parser, const std::vector<TRewriteCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(parser.NormalizeValue(c.value, c.format), c.expected) << c.format << " | " << c.value;
}

// Two helpers share this row type: for ExpectMasks the expected text comes from TranslateFormat,
// for ExpectParams from GetDateParamFormat. The two can differ for one format, as when Postgres
// keeps "TZR" in the mask but drops it for the parameter.
struct TMaskCase {
    const char* format;
    const char* expected;
};

void ExpectMasks(TDateFormatParser& parser, const std::vector<TMaskCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(parser.TranslateFormat(c.format), c.expected) << c.format;
}

// The text around a date parameter of a DATE-TIME column.
void ExpectParams(TDateFormatParser& parser, const std::vector<TMaskCase>& cases) {
    // The column type is fixed to ftDateTime, so a kind whose answer depends on the type needs a
    // table of its own, as the Oracle test has.
    for (const auto& c : cases)
        EXPECT_EQ(parser.GetDateParamFormat(c.format, ftDateTime), c.expected) << c.format;
}

}  // namespace

TEST(OracleDateFormatParser, Masks) {
    TOracleDateFormatParser oracle;
    // The number of f letters becomes the digit of FF: "fff" gives FF3 and "ffffff" gives FF6. A
    // literal T or Z has to be quoted inside an Oracle mask, and TZR is spelled out as TZH:TZM.
    // Texts that are no mask, such as "Cannot Detect", are merely put in upper case.
    ExpectMasks(oracle, {
                            {"yyyy-mm-dd hh24:mi:ss", "YYYY-MM-DD HH24:MI:SS"},
                            {"yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.FF6"},
                            {"mon dd yyyy hh:mi:ss:fffAM", "MON DD YYYY HH:MI:SS:FF3AM"},
                            {"yyyy-mm-ddThh24:mi:ss", "YYYY-MM-DD\"T\"HH24:MI:SS"},
                            {"yyyy-mm-dd\"T\"hh24:mi:ss", "YYYY-MM-DD\"T\"HH24:MI:SS"},  // quoted once only
                            {"yyyy-mm-ddThh24:mi:ss.fffZ", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3\"Z\""},
                            {"yyyy-mm-dd hh24:mi:ssTZR", "YYYY-MM-DD HH24:MI:SSTZH:TZM"},
                            {"Excel DateTime", "EXCEL DATETIME"},
                            {"Cannot Detect", "CANNOT DETECT"},
                        });
}

// The answer has two shapes. If the column type can hold what the format carries, it is a bare
// mask; otherwise it is a whole SQL expression around ParamName that reads the value in full,
// prints it without the surplus part and reads it again as the column's type.
TEST(OracleDateFormatParser, ParameterExpressions) {
    // The single quotes belong to these constants because they are pasted into SQL calls as
    // literals. Rows that expect a bare mask therefore write it out without quotes.
    const std::string dt = "'YYYY-MM-DD HH24:MI:SS'";
    const std::string ts = "'YYYY-MM-DD HH24:MI:SS.FF6'";
    const std::string zoned = "'YYYY-MM-DD HH24:MI:SS.FF7 TZH:TZM'";
    struct Case {
        const char* format;
        // The same format gives different results by type: "yyyy-mm-dd hh24:mi:ss.ffffff" stays a
        // mask for ftTimeStamp, but for ftDateTime it goes through TO_TIMESTAMP, to_char and
        // TO_DATE to lose its fraction.
        TFieldType type;
        // A std::string, unlike the pointers in the other tables, because rows join literals with
        // the constants above and the joined text needs an owner.
        std::string expected;
    } cases[] = {
        // A DATE column drops the fraction through a timestamp.
        {"yyyy-mm-dd hh24:mi:ss.ffffff", ftDateTime,
         "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS.FF6')," + dt + ")," + dt + ")"},
        {"yyyy-mm-dd hh24:mi:ss.ffffff", ftTimeStamp, "YYYY-MM-DD HH24:MI:SS.FF6"},
        {"yyyy-mm-dd hh24:mi:ss", ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
        {"YYYY-MM-DD HH24:MI:SS", ftDate, "YYYY-MM-DD HH24:MI:SS"},  // a database format stays
        {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", ftTimeStampOffset, "YYYY-MM-DD HH24:MI:SS.FF7 TZH:TZM"},
        {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", ftTimeStamp,
         "TO_TIMESTAMP(to_char(TO_TIMESTAMP_TZ(ParamName," + zoned + ")," + ts + ")," + ts + ")"},
        {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", ftDateTime,
         "TO_DATE(to_char(TO_TIMESTAMP_TZ(ParamName," + zoned + ")," + dt + ")," + dt + ")"},
        {"ISODate", ftDateTime,
         "TO_DATE(to_char(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM')," + dt + ")," +
             dt + ")"},
        {"EXCEL DATETIME", ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
        {"EXCEL DATE", ftDate, "YYYY-MM-DD"},
        {"EXCEL TIME", ftTime, "HH24:MI:SS"},
        // A stored format cannot end the SQL literal it is written into.
        {"yyyy'mm ss.ff", ftDateTime,
         "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'YYYY''MM SS.FF2')," + dt + ")," + dt + ")"},
    };
    TOracleDateFormatParser oracle;
    // Several rows share a format and differ by type alone; the message prints the format, so the
    // expected text in the failure tells which of them it was.
    for (const auto& c : cases)
        EXPECT_EQ(oracle.GetDateParamFormat(c.format, c.type), c.expected) << c.format;
}

TEST(OracleDateFormatParser, Values) {
    TOracleDateFormatParser oracle;
    // Fractions are cut to six digits, not rounded: .1234567 becomes .123456, where rounding would
    // give .123457. The zone after the fraction survives. An Excel serial day is turned into a
    // date, so 44483 gives 2021-10-14, and the ISODate("...") wrapper is taken off.
    ExpectNormalized(
        oracle,
        {
            {"yyyy-mm-dd hh24:mi:ss.fffffff", "2021-10-14 08:30:00.1234567", "2021-10-14 08:30:00.123456"},
            {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2021-10-14 08:30:00.1234567 +02:00",
             "2021-10-14 08:30:00.123456 +02:00"},
            {"YYYY-MM-DD HH24:MI:SS.FF7", "2021-10-14 08:30:00.1234567",
             "2021-10-14 08:30:00.123456"},  // by the generic format of the mask
            {"detect per record", "2021-10-14 08:30:00.1234567", "2021-10-14 08:30:00.123456"},
            {"ISODate", "ISODate(\"2021-10-14T08:30:00.123Z\")", "2021-10-14T08:30:00.123Z"},
            {"Excel Date", "44483", "2021-10-14"},
            {"yyyy-mm-dd", "2021-10-14", "2021-10-14"},
        });

    TFormatSettings de;
    // The month names count from zero, so index 9 is October. The other names keep their defaults.
    de.ShortMonthNames[9] = "Okt";
    TOracleDateFormatParser german(de);
    // A month name from the parser's own settings comes out as the lower-case English one, so the
    // stored text does not depend on the locale of the source.
    EXPECT_EQ(german.NormalizeValue("14 Okt 2021", "dd mon yyyy"), "14 oct 2021");
}

// SYSDATE has no fixed result to compare with, so the produced text is parsed back and held
// against the clock. The empty format and "detect per record" both give the form with whole
// seconds.
TEST(OracleDateFormatParser, SysdateBecomesTheCurrentTime) {
    TOracleDateFormatParser oracle;
    struct Case {
        const char* chosen;
        const char* readBack;  // the generic format the result has
    } cases[] = {
        {"yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi:ss"},
        {"", "yyyy-mm-dd hh24:mi:ss"},
        {"detect per record", "yyyy-mm-dd hh24:mi:ss"},
        {"YYYY-MM-DD HH24:MI:SS.FF6", "yyyy-mm-dd hh24:mi:ss.ffffff"},
    };
    for (const auto& c : cases) {
        // Taken before the call, yet the value read back can still be the earlier one because it
        // has whole seconds: at 08:30:00.9 the text says 08:30:00. Hence the absolute difference
        // below. TDateTime counts days, so times 86400 gives seconds, with five allowed.
        const TDateTime before = Now();
        const std::string value = oracle.NormalizeValue("SYSDATE", c.chosen);
        const TDateTime read = oracle.ParseDateTime(value, c.readBack);
        EXPECT_LE(std::fabs(read - before) * 86400, 5) << c.chosen << " -> " << value;
    }
    // The date, the blank and the time take 10 + 1 + 8 = 19 characters, so the rest is the
    // fraction, filled with six zeros. substr throws if the text is shorter than that.
    EXPECT_EQ(oracle.NormalizeValue("SYSDATE", "YYYY-MM-DD HH24:MI:SS.FF6").substr(19), ".000000");
}

TEST(AccessDateFormatParser, RewriteRules) {
    TAccessDateFormatParser access;
    // Here hh24 becomes hh and fff becomes nnn, while the minutes stay "mi".
    EXPECT_EQ(access.TranslateFormat("yyyy-mm-dd hh24:mi:ss.fff"), "yyyy-mm-dd hh:mi:ss.nnn");
    // The numeric rules go by digit counts: "20201231" is split 4-2-2, but "2020123" and "1/2/21"
    // do not fit and stay as they are. Dates with a two-digit year end up year first, so 14/10/21
    // becomes 21-10-14. Fractions and zones are dropped without shifting the time. The double
    // blank in "oct 14  2021" and the trailing blank after "14/oct/2021 08:30:00" are part of the
    // expected text; tidying them breaks the comparison.
    ExpectNormalized(
        access,
        {
            {"yyyy.mm.dd", "2021.10.14", "2021-10-14"},
            {"dd.mm.yyyy", "14.10.2021", "14-10-2021"},
            {"yyyymmdd", "20201231", "2020-12-31"},
            {"yyyymmdd", "2020123", "2020123"},  // seven digits stay
            {"yyyymm", "202110", "2021-10-01"},
            {"yymmdd", "211014", "21-10-14"},
            {"dd/mm/yy", "14/10/21", "21-10-14"},
            {"dd.mm.yy", "14.10.21", "21-10-14"},
            {"dd-mm-yy", "14-10-21", "21-10-14"},
            {"dd/mm/yy", "1/2/21", "1/2/21"},
            {"yy.mm.dd", "21.10.14", "21-10-14"},
            {"yy/mm/dd", "21/10/14", "21-10-14"},
            {"dd mon yy", "05 Jan 21", "21 jan 05"},
            {"mon dd, yy", "Jan 05, 21", "21 jan 05"},
            {"yyyy-mm-ddThh24:mi:ss.fff", "2021-10-14T08:30:00.123", "2021-10-14 08:30:00"},
            {"mm.dd.yyyy hh24.mi.ss", "10.14.2021 08.30.00", "10/14/2021 08:30:00"},
            {"dd.mm.yyyy hh24:mi:ss", "14.10.2021 08:30:00", "2021-10-14 08:30:00"},
            {"dd.mm.yyyy. hh24:mi:ss", "14.10.2021. 08:30:00", "2021-10-14 08:30:00"},
            {"yyyymmdd hh24:mi:ss", "20211014 08:30:00", "2021-10-14 08:30:00"},
            {"yyyy_mm_dd_hh24:mi:ss", "2021_10_14_08:30:00", "2021-10-14 08:30:00"},
            {"yyyy_mm_dd hh24:mi:ss", "2021_10_14 08:30:00", "2021-10-14 08:30:00"},
            {"yyyy_mm_dd hh24_mi_ss", "2021_10_14 08_30_00", "2021-10-14 08:30:00"},
            {"yyyy-mm-dd-hh24.mi.ss.ffffff", "2021-10-14-08.30.00.123456", "2021-10-14 08.30.00"},
            // the fraction is cut by the rule; the seconds stay
            {"yyyy-mm-dd hh24.mi.ss.ff", "2021-10-14 08.30.00.12", "2021-10-14 08.30.00"},
            {"yyyy.mm.dd hh24:mi:ss.fff", "2021.10.14 08:30:00.500", "2021-10-14 08:30:00"},
            {"yyyymmddhh24miss", "20211014083000", "2021-10-14 08:30:00"},
            {"dd.mm.yyyy.", "14.10.2021.", "2021-10-14"},
            {"yyyy:mm:dd", "2021:10:14", "2021-10-14"},
            {"yyyy:mm:dd hh24:mi:ss", "2021:10:14 08:30:00", "2021-10-14 08:30:00"},
            {"yyyy:mm:dd hh24:mi:ssTZR", "2021:10:14 08:30:00+02:00", "2021-10-14 08:30:00"},
            {"dy mon dd hh24:mi:ss TZR yyyy", "Thu Oct 14 08:30:00 +0200 2021", "oct 14  2021 08:30:00"},
            {"dd/mon/yyyy:hh24:mi:ss TZR", "14/Oct/2021:08:30:00 +0200", "14/oct/2021 08:30:00 "},
            {"yyyy-mm-dd hh24:mi:ss UTC", "2021-10-14 08:30:00 UTC", "2021-10-14 08:30:00"},
            // not rewritten: only the finishing steps
            {"yyyy-mm-ddThh24:mi:ssZ", "2021-10-14T08:30:00Z", "2021-10-14 08:30:00"},
            {"dd-mon-yy", "14-OCT-21", "14-OCT-21"},  // a T of a month name stays
        });
}

TEST(MsSqlDateFormatParser, RewriteRules) {
    TMsSqlDateFormatParser mssql;
    EXPECT_EQ(mssql.TranslateFormat("yyyy-mm-dd hh24:mi:ss.fff"), "yyyy-mm-dd hh:mi:ss.nnn");
    // The target order depends on the input. Numeric dates with a two-digit year and no time
    // become month-day-year with the century added, so yy.mm.dd "21.10.14" gives 10-14-2021; with
    // a time they become year first, so "14-10-21 08:30" gives 2021-10-14 08:30. An AM or PM in
    // front of the time moves behind it. Separators matter too: "1/2/2021" is turned round,
    // "1-2-2021" is not. Runs of blanks and trailing blanks in the expected texts are intended.
    ExpectNormalized(
        mssql,
        {
            {"dd/mm/yyyy", "14/10/2021", "2021-10-14"},
            {"dd/mm/yyyy", "1/2/2021", "2021-2-1"},  // one-digit parts keep their place
            {"dd.mm.yyyy", "14.10.2021", "2021-10-14"},
            {"dd-mm-yyyy", "14-10-2021", "2021-10-14"},
            {"dd-mm-yyyy", "1-2-2021", "1-2-2021"},
            {"dd.mm.yyyy.", "14.10.2021.", "2021-10-14"},
            {"yy.mm.dd", "21.10.14", "10-14-2021"},
            {"yy/mm/dd", "21/10/14", "10-14-2021"},
            {"dd/mm/yy", "31/12/20", "12-31-2020"},
            {"dd.mm.yy", "31.12.20", "12-31-2020"},
            {"dd-mm-yy", "31-12-20", "12-31-2020"},
            {"mm/dd/yy", "12/31/20", "12-31-2020"},
            {"mm-dd-yy", "12-31-20", "12-31-2020"},
            {"mm.dd.yyyy hh24.mi.ss", "10.14.2021 08.30.00", "10/14/2021 08:30:00"},
            {"dd.mm.yyyy hh24:mi:ss", "14.10.2021 08:30:00", "2021-10-14 08:30:00"},
            {"dd.mm.yyyy. hh24:mi:ss", "14.10.2021. 08:30:00", "2021-10-14 08:30:00"},
            {"dd/mm/yyyy hh24.mi", "14/10/2021 08.30", "2021-10-14 08:30"},
            {"dd-mm-yy hh24:mi", "14-10-21 08:30", "2021-10-14 08:30"},
            {"yyyy_mm_dd_hh24:mi:ss", "2021_10_14_08:30:00", "2021-10-14 08:30:00"},
            {"yyyy_mm_dd hh24:mi:ss", "2021_10_14 08:30:00", "2021-10-14 08:30:00"},
            {"yyyy mm dd hh24:mi:ss", "2021 10 14 08:30:00", "2021-10-14 08:30:00"},
            {"yyyy_mm_dd hh24_mi_ss", "2021_10_14 08_30_00", "2021-10-14 08:30:00"},
            {"yyyymmddhh24miss", "20211014083000", "2021-10-14 08:30:00"},
            {"yyyymm", "202110", "2021-10-01"},
            {"yyyy-mm", "2021-10", "2021-10-01"},
            {"yyyy:mm:dd", "2021:10:14", "2021-10-14"},
            {"yyyy:mm:dd hh24:mi:ss", "2021:10:14 08:30:00", "2021-10-14 08:30:00"},
            {"yyyy:mm:dd hh24:mi:ssTZR", "2021:10:14 08:30:00+02:00", "2021-10-14 08:30:00"},
            {"yyyy-mm-dd-hh24.mi.ss.ffffff", "2021-10-14-08.30.00.123456", "2021-10-14 08:30:00.123456"},
            {"yyyy/mm/dd AM hh:mi:ss", "2021/10/14 PM 08:30:00", "2021/10/14   08:30:00 PM"},
            {"dd/mm/yyyy hh:mi:ss AM", "14/10/2021 08:30:00 PM", "2021-10-14 08:30:00 PM"},
            {"mm/dd/yy hh:mi AM", "10/14/21 08:30 PM", "2021-10-14 08:30 PM"},
            {"mm/dd/yy hh:mi:ss AM", "10/14/21 08:30:00 PM", "2021-10-14 08:30:00 PM"},
            {"mm/dd/yy hh24:mi:ss", "10/14/21 20:30:00", "2021-10-14 20:30:00"},
            {"dd mon yy", "05 jan 21", "2021-1-05"},  // 2021-jan-05, then the month number
            {"dd-mon-yy", "05-JAN-21", "2021-1-05"},
            {"dd mon yyyy", "14 Oct 2021", "2021-10-14"},
            {"dd mon yyyy hh24:mi:ss:fff", "14 Oct 2021 08:30:00:123", "2021-10-14 08:30:00:123"},
            {"dy, dd mon yyyy", "Thu, 14 Oct 2021", "2021-10-14"},
            {"dy, dd mon yyyy hh24:mi:ss TZR", "Thu, 14 Oct 2021 08:30:00 +0200", "2021-10-14 08:30:00"},
            {"dy mon dd yyyy hh24:mi:ss GMTTZR", "Thu Oct 14 2021 08:30:00 GMT+0200", "2021-10-14 08:30:00"},
            {"dy mon dd hh24:mi:ss TZR yyyy", "Thu Oct 14 08:30:00 +0200 2021", "2021-10-14 08:30:00"},
            {"dd/mon/yyyy:hh24:mi:ss TZR", "14/Oct/2021:08:30:00 +0200", "14/10/2021 08:30:00 "},
            {"yyyy-mm-dd hh24:mi:ss UTC", "2021-10-14 08:30:00 UTC", "2021-10-14 08:30:00 "},
        });
}

TEST(MysqlDateFormatParser, MasksAndValues) {
    TMysqlDateFormatParser mysql;
    // Letter case carries meaning in these masks: %Y is the four-digit year and %y the two-digit
    // one, %H the 24-hour clock and %h the 12-hour one. A fraction becomes %f whatever its length.
    ExpectMasks(mysql, {
                           {"yyyy-mm-dd hh24:mi:ss", "%Y-%m-%d %H:%i:%s"},
                           {"yyyy-mm-dd hh24:mi:ss.ffffff", "%Y-%m-%d %H:%i:%s.%f"},
                           {"mon dd yyyy hh:miAM", "%M %d %Y %h:%i%p"},
                           {"dy, dd mon yy", "%w, %d %M %y"},
                       });
    // The parameter mask has to fit the value after NormalizeValue, not the original one. So the
    // weekday and the zone are missing here just as they are cut from the values below, and an AM
    // before the time moves to the end: "%h:%i:%s %p" reads "08:30:00 AM".
    ExpectParams(mysql, {
                            {"Excel DateTime", "%Y-%m-%d %H:%i:%s"},
                            {"Excel Date", "%Y-%m-%d"},
                            {"Excel Time", "%H:%i:%s"},
                            {"yyyy-mm-dd AM hh:mi:ss", "%Y-%m-%d %h:%i:%s %p"},
                            {"dy, dd mon yyyy hh24:mi:ss TZR", "%d %M %Y %H:%i:%s"},
                            {"dy mon dd hh24:mi:ss TZR yyyy", "%M %d %H:%i:%s %Y"},
                            {"ISODate", "%Y-%m-%dT%H:%i:%s.%f"},
                        });
    // The zone goes even where the fraction is short enough to stay, as in .123+02:00. The T
    // between date and time is kept, matching the T in the ISODate parameter mask above.
    ExpectNormalized(
        mysql,
        {
            {"yyyy-mm-dd hh24:mi:ss.fffffff", "2021-10-14 08:30:00.1234567", "2021-10-14 08:30:00.123456"},
            {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2021-10-14 08:30:00.1234567 +02:00",
             "2021-10-14 08:30:00.123456"},
            {"yyyy/mm/dd AM hh:mi:ss", "2021/10/14 PM 08:30:00", "2021/10/14 08:30:00 PM"},
            {"yyyy-mm-dd AM hh:mi:ss", "2021-10-14 AM 08:30:00", "2021-10-14 08:30:00 AM"},
            {"dy mon dd hh24:mi:ss TZR yyyy", "Thu Oct 14 08:30:00 +0200 2021", "oct 14 08:30:00 2021"},
            {"dy, dd mon yyyy", "Thu, 14 Oct 2021", "14 oct 2021"},
            {"yyyy-mm-ddThh24:mi:ss.fffTZR", "2021-10-14T08:30:00.123+02:00", "2021-10-14T08:30:00.123"},
        });
}

TEST(PostgresDateFormatParser, MasksAndValues) {
    TPostgresDateFormatParser postgres;
    // The fraction length picks the unit: three f letters give MS, six give US. The zone is still
    // in this mask and is taken out for the parameter alone.
    ExpectMasks(postgres, {
                              {"yyyy-mm-dd hh24:mi:ss.fff", "YYYY-MM-DD HH24:MI:SS.MS"},
                              {"yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.US"},
                              {"yyyy-mm-ddThh24:mi:ss", "YYYY-MM-DD\"T\"HH24:MI:SS"},
                              {"yyyy-mm-dd hh24:mi:ssTZR", "YYYY-MM-DD HH24:MI:SSTZR"},
                              {"Excel DateTime", "EXCEL DATETIME"},
                          });
    // Unlike the Mysql parser, this one keeps the weekday: DY stays in the mask as "Thu" stays in
    // the value. Mask and value have to lose the same parts, or the database could not read one by
    // the other.
    ExpectParams(postgres, {
                               {"yyyy-mm-dd hh24:mi:ssTZR", "YYYY-MM-DD HH24:MI:SS"},
                               {"dy, dd mon yyyy hh24:mi:ss TZR", "DY, DD MON YYYY HH24:MI:SS"},
                               {"EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS"},
                               {"EXCEL TIME", "HH24:MI:SS"},
                           });
    // The offset is removed and the clock time is left alone: 08:30:00+02:00 becomes 08:30:00, not
    // 06:30:00. A rewritten month name turns lower case, while the weekday keeps its spelling.
    ExpectNormalized(
        postgres,
        {
            {"yyyy-mm-dd hh24:mi:ssTZR", "2021-10-14 08:30:00+02:00", "2021-10-14 08:30:00"},
            // the zone before the year goes, the year stays
            {"dy mon dd hh24:mi:ss TZR yyyy", "Thu Oct 14 08:30:00 +0200 2021", "Thu oct 14 08:30:00 2021"},
            {"ISODate", "ISODate(\"2021-10-14T08:30:00.123+02:00\")", "2021-10-14T08:30:00.123"},
            {"yyyy-mm-ddThh24:mi:ss", "2021-10-14T08:30:00", "2021-10-14T08:30:00"},
        });
}

TEST(DB2DateFormatParser, MasksAndValues) {
    TDB2DateFormatParser db2;
    ExpectMasks(db2, {
                         {"yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.FF6"},
                         {"dd mon yyyy", "DD MON YYYY"},
                     });
    // The T, the Z and the zone vanish from the mask, as they do from the values below. The
    // fraction keeps its full length, so seven f letters give FF7, where the Oracle parser cuts
    // the value to six digits.
    ExpectParams(db2, {
                          {"yyyy-mm-ddThh24:mi:ssZ", "YYYY-MM-DD HH24:MI:SS"},
                          {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "YYYY-MM-DD HH24:MI:SS.FF7"},
                          {"Excel DateTime", "YYYY-MM-DD HH24:MI:SS"},
                          {"Excel Date", "YYYY-MM-DD"},
                          {"dy mon dd hh24:mi:ss TZR yyyy", "DY MON DD HH24:MI:SS YYYY"},
                      });
    // The month is put in lower case in the row whose zone is cut, but "14 OCT 2021" comes back
    // untouched, so letter case alone is not evened out.
    ExpectNormalized(db2, {
                              {"yyyy-mm-ddThh24:mi:ssZ", "2021-10-14T08:30:00Z", "2021-10-14 08:30:00"},
                              {"ISODate", "ISODate(\"2021-10-14T08:30:00.123Z\")", "2021-10-14 08:30:00.123"},
                              {"dd mon yyyy", "14 OCT 2021", "14 OCT 2021"},
                              {"dy mon dd hh24:mi:ss TZR yyyy", "Thu Oct 14 08:30:00 +0200 2021",
                               "Thu oct 14 08:30:00 2021"},
                          });
}

TEST(SqliteDateFormatParser, ValuesRebuiltAsIsoText) {
    TSqliteDateFormatParser sqlite;
    // The value is read by its format and printed again with padded parts, so "1/2/2021" gives
    // 2021-01-02 and 08:30 PM gives 20:30. Nothing is added that the source lacked: no seconds
    // after 20:30, and .98 keeps two digits. A value that cannot be read comes back as it was,
    // less the blanks around it; the ISODate wrapper around a bare date is such a case.
    ExpectNormalized(
        sqlite,
        {
            {"mm/dd/yy hh:mi AM", "10/14/21 08:30 PM", "2021-10-14 20:30"},
            {"mm/dd/yy hh:mi AM", "10/14/21 12:05 PM", "2021-10-14 12:05"},  // noon
            {"mm/dd/yy hh:mi AM", "10/14/21 12:05 AM", "2021-10-14 00:05"},  // midnight
            {"mm/dd/yyyy", "1/2/2021", "2021-01-02"},
            {"dd mon yyyy", "14 Oct 2021", "2021-10-14"},
            {"dd mon yyyy", "14 October 2021", "2021-10-14"},
            {"yyyy-mm-ddThh24:mi:ss.fffZ", "2021-10-14T08:30:00.123Z", "2021-10-14 08:30:00.123"},
            {"yyyy-mm-dd hh24:mi:ss.ff", "2021-10-14 08:30:00.98", "2021-10-14 08:30:00.98"},
            {"dy mon dd hh24:mi:ss TZR yyyy", "Thu Oct 14 08:30:00 +0200 2021", "2021-10-14 08:30:00"},
            {"hh24:mi:ss", "8:30:00", "08:30:00"},
            {"detect per record", " 2021-10-14 ", "2021-10-14"},
            {"yyyymmdd", "20211014", "20211014"},  // not rewritten
            {"Excel Date", "44483", "2021-10-14"},
            {"ISODate", " ISODate(\"2021-10-14\") ", "ISODate(\"2021-10-14\")"},
            {"yyyy-mm-dd", "not a date", "not a date"},
        });
}

// A column no format was chosen for: a value in the locale's own text, the form unloads write,
// is stored in SQLite's form; any other value as it stands.
TEST(SqliteDateFormatParser, TheLocalesOwnTextWithoutAChosenFormat) {
    TSqliteDateFormatParser c(TFormatSettings::FromLocale("C"));
    // An empty format means none was chosen. These settings read the month first, so 31/12/2024
    // would need a month 31 and stays, as does February 30. Text already in year-first form needs
    // no change.
    ExpectNormalized(c, {
                            {"", "01/01/0001", "0001-01-01"},
                            {"", " 12/31/9999 ", "9999-12-31"},
                            {"", "02/29/2024 13:45:07", "2024-02-29 13:45:07"},
                            {"", "2024-02-29", "2024-02-29"},
                            {"", "02/30/2024", "02/30/2024"},
                            {"", "31/12/2024", "31/12/2024"},
                            {"", "not a date", "not a date"},
                        });
    // The slashes in ShortDateFormat stand for DateSeparator, so this form is dd.mm.yyyy.
    // "02.01.2024" is read day first, and "01/02/2024" stays because its separator is a different
    // one.
    TFormatSettings dotted;
    dotted.ShortDateFormat = "dd/mm/yyyy";
    dotted.DateSeparator = '.';
    TSqliteDateFormatParser german(dotted);
    ExpectNormalized(german, {{"", "02.01.2024", "2024-01-02"}, {"", "01/02/2024", "01/02/2024"}});
}

// A column's format is stored as the kind's mask; reading a value by that
// mask must give what its own format gives, also where masks differ by case
// alone (Mysql "%y" and "%Y") or several formats share one ("%f", "MS").
TEST(DateFormatParsers, ValuesReadByTheKindsMasks) {
    RegisterDateFormatParsers();
    for (const char* kind : {"Oracle", "Access", "DB2", "MsSql", "Mysql", "Postgres", "Sqlite"}) {
        const auto parser = CreateDateFormatParser(kind);
        // The samples hold the value first and the format second, the reverse of TRewriteCase.
        for (const auto& [value, format] : DateFormatSamples()) {
            const std::string mask = parser->TranslateFormat(format);
            // The two readings are compared with each other, not with a fixed date: what matters
            // is that storing the mask in place of the format loses nothing.
            EXPECT_EQ(parser->ParseDateTime(value, mask), parser->ParseDateTime(value, format))
                << kind << " | " << format << " | " << mask;
        }
    }
    // Normalising by a shared mask takes the rewrite of the value's own format.
    TMysqlDateFormatParser mysql;
    // Both values arrive with the same mask, since %f covers fractions of differing length. Seven
    // digits are cut to six, while three stay three and are not padded, which shows that the
    // value's own form decides.
    EXPECT_EQ(mysql.NormalizeValue("2021-10-14 08:30:00.1234567", "%Y-%m-%d %H:%i:%s.%f"),
              "2021-10-14 08:30:00.123456");
    EXPECT_EQ(mysql.NormalizeValue("2021-10-14 08:30:00.123", "%Y-%m-%d %H:%i:%s.%f"),
              "2021-10-14 08:30:00.123");
}

TEST(DateFormatParsers, CreatedByKindName) {
    RegisterDateFormatParsers();
    RegisterDateFormatParsers();  // a second registration does no harm
    // "MsSql" and "SQL Server" lead to the same class, and an empty kind gives the base parser
    // instead of an error.
    const std::pair<const char*, const char*> kinds[] = {
        {"Oracle", "TOracleDateFormatParser"},
        {"Access", "TAccessDateFormatParser"},
        {"DB2", "TDB2DateFormatParser"},
        {"MsSql", "TMsSqlDateFormatParser"},
        {"SQL Server", "TMsSqlDateFormatParser"},
        {"Mysql", "TMysqlDateFormatParser"},
        {"Postgres", "TPostgresDateFormatParser"},
        {"Sqlite", "TSqliteDateFormatParser"},
        {"", "TDateFormatParser"},
    };
    // ClassName is compared by content; EXPECT_EQ on two char pointers would compare addresses.
    for (const auto& [kind, cls] : kinds)
        EXPECT_STREQ(CreateDateFormatParser(kind)->ClassName(), cls) << kind;
    // For an unknown kind the message carries the names built from it: a U prefix for the unit and
    // a T prefix for the class, with "Foo" in both.
    EXPECT_EQ(MessageOf([] { CreateDateFormatParser("Foo"); }),
              "Can not find class type: UFooDateFormatParser.TFooDateFormatParser");
}

namespace {

// Settings whose date and time forms differ in every way the scan reads them: numbers of one or
// two digits, separators, month names, a 12-hour clock, milliseconds.
std::vector<std::pair<const char*, TFormatSettings>> UnchosenSettings() {
    // Each name is the key by which the table of changed texts refers to its settings, so renaming
    // one here means renaming it in that table too.
    std::vector<std::pair<const char*, TFormatSettings>> list;
    list.emplace_back("default", TFormatSettings());
    // Differs from the defaults in needing two-digit parts and using a 24-hour clock: "1/2/2024"
    // is read by the defaults but not here, and "02/29/2024 13:45:07" the other way round.
    list.emplace_back("C", TFormatSettings::FromLocale("C"));
    TFormatSettings dotted;
    dotted.ShortDateFormat = "dd/mm/yyyy";
    dotted.DateSeparator = '.';
    // In a time form nn stands for the minutes, as mm means the month.
    dotted.LongTimeFormat = "hh:nn:ss";
    list.emplace_back("dotted", dotted);
    TFormatSettings named;
    named.ShortDateFormat = "dd-mmm-yyyy";
    // With zzz the time needs exactly three fraction digits: 13:45:07.123 is read, while 13:45:07,
    // .5 and .1234 are left as they are.
    named.LongTimeFormat = "hh:nn:ss.zzz";
    list.emplace_back("named", named);
    // Its date form already equals the stored one, so the visible change is a midnight time being
    // dropped.
    TFormatSettings iso;
    iso.ShortDateFormat = "yyyy/mm/dd";
    iso.DateSeparator = '-';
    iso.LongTimeFormat = "hh:nn:ss";
    list.emplace_back("iso", iso);
    return list;
}

// Texts of every detected form, of each settings' own forms, with times, fractions, blanks
// around them and values that name no date.
std::vector<std::string> UnchosenTexts() {
    std::vector<std::string> texts;
    // The first part of a sample is its value; the format is left out because these texts are read
    // without one.
    for (const auto& sample : DateFormatSamples()) texts.emplace_back(sample.first);
    // Near misses stand beside valid texts: February 29 in 2023 and 2024, hours 0 and 13 with AM
    // or PM, 24:00:00, a missing seconds part, fractions of one, three and four digits, and stray
    // characters before or after a date.
    for (const char* t :
         {"01/02/2024", "1/2/2024", "12/31/9999", "01/01/0001", "02/29/2024", "02/29/2023", "02/30/2024",
          "13/01/2024", "31/12/2024", "1/2/24", "02/29/2024 13:45:07", "2/29/2024 1:45:07 PM",
          "2/29/2024 12:00:00 AM", "2/29/2024 12:00:00 PM", "2/29/2024 12:00:00 pm", "2/29/2024 13:45:07 PM",
          "2/29/2024 0:45:07 AM", "2/29/2024 1:45:07", "02/29/2024 13:45", "02/29/2024 13:45:07.123",
          "02/29/2024 24:00:00", "02/29/2024 23:60:00", "02.01.2024", "2.1.2024", "02.01.2024 08:30:00",
          "31.12.2024 23:59:59", "29.02.2023", "29-Feb-2024", "29-feb-2024", "29-February-2024",
          "29-Feb-2024 13:45:07.123", "29-Feb-2024 13:45:07.5", "29-Feb-2024 13:45:07", "29-Feb-2024 13:45:07.1234",
          "2024-02-29", "2024-2-9", "2024-02-29 13:45:07", "2024-02-29 13:45:07.123", "2024-02-30",
          "2024-02-29 00:00:00", "0001-01-01 00:00:00", " 01/02/2024 ", "01/02/2024\t", "\t2024-02-29 13:45:07  ",
          "01/02/2024 ", "  ", "01/02/2024  13:45:07", "01/02/2024T13:45:07", "not a date", "N/A", "0/0/0",
          "44483", "44483.5", "-1", "01/02/2024x", "x01/02/2024", "01/02/2024 13:45:07 PMX"})
        texts.emplace_back(t);
    return texts;
}

}  // namespace

// Every text of a column without a chosen format, read in each settings' own forms: the ones
// that change, as they are stored; every other text keeps its value, trimmed.
TEST(SqliteDateFormatParser, UnchosenTextsAcrossSettings) {
    struct TChanged {
        const char* settings;
        const char* text;
        const char* stored;
    };
    // Lists just the pairs that change. A midnight time is dropped, so "2/29/2024 12:00:00 AM"
    // gives 2024-02-29, while noon keeps its 12:00:00. When a text is added to UnchosenTexts, each
    // of the settings that can read it needs a row here.
    const std::vector<TChanged> changed{
        {"default", "10/14/2021", "2021-10-14"},
        {"default", "10/14/2021 08:30:00 PM", "2021-10-14 20:30:00"},
        {"default", "01/02/2024", "2024-01-02"},
        {"default", "1/2/2024", "2024-01-02"},
        {"default", "12/31/9999", "9999-12-31"},
        {"default", "01/01/0001", "0001-01-01"},
        {"default", "02/29/2024", "2024-02-29"},
        {"default", "2/29/2024 1:45:07 PM", "2024-02-29 13:45:07"},
        {"default", "2/29/2024 12:00:00 AM", "2024-02-29"},
        {"default", "2/29/2024 12:00:00 PM", "2024-02-29 12:00:00"},
        {"default", "2/29/2024 12:00:00 pm", "2024-02-29 12:00:00"},
        {"default", " 01/02/2024 ", "2024-01-02"},
        {"default", "01/02/2024\t", "2024-01-02"},
        {"default", "01/02/2024 ", "2024-01-02"},
        {"C", "10/14/2021", "2021-10-14"},
        {"C", "01/02/2024", "2024-01-02"},
        {"C", "12/31/9999", "9999-12-31"},
        {"C", "01/01/0001", "0001-01-01"},
        {"C", "02/29/2024", "2024-02-29"},
        {"C", "02/29/2024 13:45:07", "2024-02-29 13:45:07"},
        {"C", " 01/02/2024 ", "2024-01-02"},
        {"C", "01/02/2024\t", "2024-01-02"},
        {"C", "01/02/2024 ", "2024-01-02"},
        {"dotted", "14.10.2021", "2021-10-14"},
        {"dotted", "14.10.2021 08:30:00", "2021-10-14 08:30:00"},
        {"dotted", "02.01.2024", "2024-01-02"},
        {"dotted", "02.01.2024 08:30:00", "2024-01-02 08:30:00"},
        {"dotted", "31.12.2024 23:59:59", "2024-12-31 23:59:59"},
        {"named", "29-Feb-2024", "2024-02-29"},
        {"named", "29-feb-2024", "2024-02-29"},
        {"named", "29-Feb-2024 13:45:07.123", "2024-02-29 13:45:07.123"},
        {"iso", "2024-02-29 00:00:00", "2024-02-29"},
        {"iso", "0001-01-01 00:00:00", "0001-01-01"},
    };
    // Runs each text under each of the settings, so a date in another locale's form is also
    // checked to stay unread, such as "02.01.2024" under the defaults.
    for (const auto& [name, settings] : UnchosenSettings()) {
        TSqliteDateFormatParser parser(settings);
        for (const std::string& text : UnchosenTexts()) {
            // Being left alone is the starting assumption: the text without the blanks around it,
            // which makes "  " an empty string. A matching row then replaces it.
            std::string expected = UStringUtil::Trim(text);
            // The name is a char pointer, so one side is wrapped in a string_view to compare the
            // characters and not the addresses. The text is a std::string and needs no such help.
            for (const TChanged& c : changed)
                if (name == std::string_view(c.settings) && text == c.text) expected = c.stored;
            EXPECT_EQ(parser.NormalizeValue(text, ""), expected) << name << " | " << text;
        }
    }
}
