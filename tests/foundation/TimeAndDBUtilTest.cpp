/*
 * Checks the time formatting helpers of UTimeUtil and the database naming, typing and text helpers
 * of UDBUtil. Most tests are tables whose rows run through one or more functions, with the input
 * streamed into the failure message. Dates are built from fixed parts, so results do not depend on
 * the clock. No database is opened: connections appear just as text or as a callback that is
 * counted.
 */
#include <gtest/gtest.h>

#include "foundation/UDBUtil.h"
#include "foundation/UTimeUtil.h"

using namespace qm;

// Without milliseconds the seconds are rounded after the minutes have been split off, so nothing
// carries over: 59600 ms shows as 60 seconds in minute 00. Hours do not wrap into days, hence
// 400:00:00.
TEST(TimeUtil, ElapsedAndRemaining) {
    struct Case {
        std::int64_t ms;
        const char* plain;
        const char* withMs;
    } cases[] = {
        {3723004, "01:02:03", "01:02:03.004"},
        {59600, "00:00:60", "00:00:59.600"},  // rounded seconds may show 60
        {2500, "00:00:02", "00:00:02.500"},   // halves go to the even neighbour
        {3500, "00:00:04", "00:00:03.500"},
        {0, "00:00:00", "00:00:00.000"},
        {400LL * 3600000, "400:00:00", "400:00:00.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTimeUtil::FormatElapsed(c.ms, false), c.plain) << c.ms;
        EXPECT_EQ(UTimeUtil::FormatElapsed(c.ms, true), c.withMs) << c.ms;
    }
    // 25 of 100 took 30, so the other 75 need 30 * 75 / 25 = 90. With nothing done yet, or a total
    // of zero, there is no rate to work from and the answer is 0.
    EXPECT_DOUBLE_EQ(UTimeUtil::EstimateRemaining(30, 25, 100), 90);
    EXPECT_EQ(UTimeUtil::EstimateRemaining(30, 0, 100), 0);
    EXPECT_EQ(UTimeUtil::EstimateRemaining(30, 5, 0), 0);
}

// Each placeholder owns both of its hash signs, so neighbours stand as "##". Letter case is
// ignored, "mm" is the month and "mi" the minute, and unknown names such as "#yy#" stay in the
// text with their signs.
TEST(TimeUtil, DatePlaceholders) {
    const TDateTime when = EncodeDateTime({2024, 3, 7, 9, 5, 2, 0});
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"out_#yyyy##mm##dd#.csv", "out_20240307.csv"},
        {"#YYYY#-#Mm#-#DD# #hh#.#MI#.#ss#", "2024-03-07 09.05.02"},
        {"#yyyy#/#yyyy#", "2024/2024"},
        {"no placeholder", "no placeholder"},
        {"#yy# #x#", "#yy# #x#"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTimeUtil::ExpandDatePlaceholders(c.text, when), c.expected) << c.text;
}

TEST(TimeUtil, FixedFormats) {
    // Just the call that is given these settings uses the dot; the others keep the colon.
    TFormatSettings dots;
    dots.TimeSeparator = '.';
    const TDateTime when = EncodeDateTime({2021, 10, 14, 9, 5, 3, 42});
    EXPECT_EQ(UTimeUtil::FormatDate(when), "2021-10-14");
    EXPECT_EQ(UTimeUtil::FormatTime(when), "09:05:03");
    EXPECT_EQ(UTimeUtil::FormatDateTime(when), "2021-10-14 09:05:03");
    EXPECT_EQ(UTimeUtil::FormatDateTime(when, dots), "2021-10-14 09.05.03");

    UTimeUtil::TSQLTimeStampOffset ts;
    // Assigning through the base reference fills the date, time and fraction and leaves the zone
    // fields to be set below.
    static_cast<UTimeUtil::TSQLTimeStamp&>(ts) = UTimeUtil::DateTimeToSQLTimeStamp(when);
    EXPECT_EQ(UTimeUtil::FormatSqlTimeStamp(ts), "2021-10-14 09:05:03.042");  // the fraction keeps its width
    // The hour carries the sign and the minute stays positive: -5 and 30 give "-05:30".
    ts.TimeZoneHour = -5;
    ts.TimeZoneMinute = 30;
    EXPECT_EQ(UTimeUtil::FormatSqlTimeStampOffset(ts), "2021-10-14 09:05:03.042 -05:30");
    // FractionDigits sets the width that Fractions is padded to: 5 at nine digits is .000000005.
    ts.Fractions = 5;
    ts.FractionDigits = 9;
    EXPECT_EQ(UTimeUtil::FormatSqlTimeStamp(ts), "2021-10-14 09:05:03.000000005");
}

// Special characters become one underscore each, line breaks vanish and a slash ends the name, so
// "per/cent" keeps just "per". What remains is cut to 26 characters before "_0" is added; in the
// long row that is thirteen letters and thirteen underscores.
TEST(DBUtil, ParamNames) {
    struct Case {
        std::string column;
        std::string expected;
    } cases[] = {
        {"Order Date (US$)", "p_Order_Date__US___0"},
        {"a.b-c:d\"e\\f?g|h`i~j!k@l#m$n%o^p&q*r(s)t[u]v<w>x'y", "p_a_b_c_d_e_f_g_h_i_j_k_l_m__0"},
        {"two\r\nlines", "p_twolines_0"},
        {"per/cent", "p_per_0"},
        {std::string(40, 'c'), "p_" + std::string(26, 'c') + "_0"},
        {"\xC3\xA9t\xC3\xA9", "p_\xC3\xA9t\xC3\xA9_0"},
    };
    for (const auto& c : cases) EXPECT_EQ(UDBUtil::MakeParamName(c.column), c.expected) << c.column;
    // 2 for "p_", 26 for the name and 2 for "_0".
    EXPECT_EQ(UDBUtil::MakeParamName(std::string(40, 'c')).size(), 30u);
}

TEST(DBUtil, KindsAndClassNames) {
    struct Case {
        const char* in;
        const char* display;
        const char* fromProvider;
    } cases[] = {
        {"MsSql", "SQL Server", "MsSql"},         {"Mysql", "MySQL", "Mysql"},
        {"Postgres", "PostgreSQL", "Postgres"},   {"Sqlite", "SQLite", "Sqlite"},
        {"Oracle", "Oracle", "Oracle"},           {"SQL Server", "SQL Server", "MsSql"},
        {"PostgreSQL", "PostgreSQL", "Postgres"}, {"dBF", "dBF", "DBF"},
    };
    // Each input goes through both lookups, so display names and kind names are accepted alike.
    // For "dBF" the display text stays as given while the kind becomes "DBF".
    for (const auto& c : cases) {
        EXPECT_EQ(UDBUtil::GetDBDisplayName(c.in), c.display) << c.in;
        EXPECT_EQ(UDBUtil::ProviderToDBKind(c.in), c.fromProvider) << c.in;
    }
    EXPECT_EQ(UDBUtil::PrefixToDBKind("Ora"), "Oracle");
    EXPECT_EQ(UDBUtil::PrefixToDBKind("PG"), "Postgres");
    // Prefixes match by exact case; an unknown one comes back unchanged.
    EXPECT_EQ(UDBUtil::PrefixToDBKind("ora"), "ora");
    EXPECT_EQ(UDBUtil::BuildDBClassName("Oracle", "DBHelper"), "UOracleDBHelper.TOracleDBHelper");
    // The name is first mapped to its kind, so "MySQL" yields "Mysql" in both the unit part and
    // the class part.
    EXPECT_EQ(UDBUtil::BuildDBClassName("MySQL", "Reader"), "UMysqlReader.TMysqlReader");
}

TEST(DBUtil, FieldTypesAndNullTexts) {
    for (TFieldType t :
         {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint, ftShortint})
        EXPECT_TRUE(UDBUtil::IsNumericFieldType(t)) << FieldTypeName(t);
    // Pins the edge of the numeric set: adding one of these types to the helper would fail here.
    for (TFieldType t : {ftFMTBcd, ftLongWord, ftByte, ftExtended, ftSingle, ftString})
        EXPECT_FALSE(UDBUtil::IsNumericFieldType(t)) << FieldTypeName(t);
    EXPECT_TRUE(UDBUtil::IsBlobFieldType(ftOraBlob));
    EXPECT_FALSE(UDBUtil::IsBlobFieldType(ftBytes));
    EXPECT_TRUE(UDBUtil::IsClobFieldType(ftWideMemo));
    EXPECT_TRUE(UDBUtil::IsLobFieldType(ftGraphic));
    EXPECT_TRUE(UDBUtil::IsDateTimeFieldType(ftTimeStampOffset));
    EXPECT_FALSE(UDBUtil::IsDateTimeFieldType(ftOraTimeStamp));
    // Needs lower case and a length in parentheses.
    EXPECT_TRUE(UDBUtil::IsSizedVarcharType("varchar(20)"));
    EXPECT_FALSE(UDBUtil::IsSizedVarcharType("VARCHAR(20)"));
    EXPECT_FALSE(UDBUtil::IsSizedVarcharType("varchar"));

    // The texts are compared exactly: "NULL" is not a null word and a single blank is not an empty
    // number. Null dates follow the same column as null numbers.
    struct Case {
        const char* text;
        bool nullWord, nullNumber;
    } cases[] = {{"null", true, false}, {"(null)", true, false}, {"NULL", false, false},
                 {"", false, true},     {"-", false, true},      {"--", false, true},
                 {"n/a", false, true},  {"0", false, false},     {" ", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(UDBUtil::IsNullWord(c.text), c.nullWord) << c.text;
        EXPECT_EQ(UDBUtil::IsNullNumberText(c.text), c.nullNumber) << c.text;
        EXPECT_EQ(UDBUtil::IsNullDateText(c.text), c.nullNumber) << c.text;
    }
}

TEST(DBUtil, FieldTextsAndConnections) {
    // One moment goes through several field types, so the type alone decides which parts are
    // shown.
    const TValue when = TValue::DateTime(EncodeDateTime({2021, 10, 14, 9, 5, 3, 42}));
    EXPECT_EQ(UDBUtil::FieldValueToText(ftDate, when), "2021-10-14");
    EXPECT_EQ(UDBUtil::FieldValueToText(ftTime, when), "09:05:03");
    EXPECT_EQ(UDBUtil::FieldValueToText(ftDateTime, when), "2021-10-14 09:05:03");
    EXPECT_EQ(UDBUtil::FieldValueToText(ftTimeStamp, when), "2021-10-14 09:05:03.042");
    // The last two arguments are the zone's hour and minute; a positive zone is written without a
    // plus sign.
    EXPECT_EQ(UDBUtil::FieldValueToText(ftTimeStampOffset, when, 2, 0), "2021-10-14 09:05:03.042 02:00");
    EXPECT_EQ(UDBUtil::FieldValueToText(ftDate, TValue::Null()), "");
    EXPECT_EQ(UDBUtil::FieldValueToText(ftInteger, TValue::Integer(42)), "42");

    // An empty part takes its separator with it: without a user there is no "@", and without a
    // host the port is dropped too.
    EXPECT_EQ(UDBUtil::GetConnectionText("", "dbhost", 1521, ""), "dbhost:1521");
    EXPECT_EQ(UDBUtil::GetConnectionText("scott", "dbhost", 1521, "orcl"), "scott@dbhost:1521:orcl");
    EXPECT_EQ(UDBUtil::GetConnectionText("scott", "", 0, "orcl"), "scott@orcl");
    EXPECT_EQ(UDBUtil::GetConnectionText("", "", 0, ""), "");
    // Counts the callback runs: once for "DBF", and not at all for "Oracle", where the result is
    // false.
    int reopened = 0;
    EXPECT_TRUE(UDBUtil::ReopenDbfConnection("DBF", [&] { ++reopened; }));
    EXPECT_FALSE(UDBUtil::ReopenDbfConnection("Oracle", [&] { ++reopened; }));
    EXPECT_EQ(reopened, 1);
}
