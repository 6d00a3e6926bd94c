/*
 * Runs the SQLite provider end to end through TUniConnection and TUniQuery, then checks the field
 * conversions on their own, without a database. The SqliteTest cases share a fixture that supplies
 * the connection, a folder and short helpers for running SQL, and each builds the tables it needs.
 * Values go in as bound parameters and come back as typed fields, so one round trip covers
 * binding, column typing and conversion. The plain TEST cases compare parsing and printing with
 * fixed tables or with printf. The format settings changed by the last case stay in force until it
 * restores them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DacTestSupport.h"
#include "foundation/Exception.h"
#include "foundation/UFormatSettings.h"
#include "services/dac/UUniMetaData.h"
#include "services/dac/sqlite/USqliteProvider.h"

using namespace qm;


TEST_F(SqliteTest, ConnectCreatesTheFileInWalMode) {
    EXPECT_FALSE(std::filesystem::exists(connection.Database));
    connection.Connect();
    EXPECT_TRUE(connection.Connected());
    EXPECT_TRUE(std::filesystem::exists(connection.Database));
    EXPECT_EQ(Scalar("pragma journal_mode"), "wal");
    // The journal mode is stored in the file, but synchronous belongs to the session, so each new
    // connection has to set it again.
    EXPECT_EQ(Scalar("pragma synchronous"), "1");  // NORMAL
    EXPECT_FALSE(connection.ServerVersion().empty());
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());
}

// Walks through three failures at different stages: the file cannot be opened, its content is
// wrong, and the provider is unknown. The message must arrive unchanged, since callers see nothing
// else of the cause.
TEST_F(SqliteTest, ConnectFailuresCarryTheProvidersMessage) {
    connection.Database = (dir / "missing" / "folder" / "x.db").string();
    EXPECT_EQ(ErrorOf([&] { connection.Connect(); }), "unable to open database file");
    EXPECT_FALSE(connection.Connected());
    // SQLite creates a missing file but not missing folders, and Connect must not create them on
    // its behalf.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // SQLite does not read a file when it opens it, so a bad header shows up only once a statement
    // needs the database. The error therefore proves that Connect itself gets as far as reading
    // the file.
    std::filesystem::path notDb = dir / "text.db";
    std::FILE* f = std::fopen(notDb.c_str(), "w");
    std::fputs("this is no database, only some text that is long enough to be read as a header", f);
    std::fclose(f);
    connection.Database = notDb.string();
    EXPECT_EQ(ErrorOf([&] { connection.Connect(); }), "file is not a database");

    // Database still names the text file, so getting this message instead of the previous one
    // shows that the provider is looked up before the file is touched.
    connection.ProviderName = "Access";
    EXPECT_EQ(ErrorOf([&] { connection.Connect(); }), "Unknown provider: Access");
}

TEST_F(SqliteTest, ParametersBindEveryValueKindAndFieldsReadThemBack) {
    // SQLite would store nearly any value in any of these columns; the declared types matter here
    // because the field types checked below follow from them.
    Exec(
        "create table t (i integer, r real, s varchar(20), d datetime, b blob, f boolean, dd date, c "
        "char(5), n "
        "numeric(10,2), txt text)");
    TUniQuery ins(&connection);
    ins.SetSQL("insert into t values (:i, :r, :s, :d, :b, :f, :dd, :c, :n, :txt)");
    ASSERT_EQ(ins.Params().Count(), 10u);
    ins.ParamByName("I").SetValue(TValue::Integer(9007199254740993));
    ins.ParamByName("r").SetValue(TValue::Float(1.5));
    ins.ParamByName("s").SetValue(TValue::Text("Zoë"));
    ins.ParamByName("d").SetValue(TValue::DateTime(EncodeDateTime({2024, 2, 29, 13, 45, 10, 250})));
    // The leading zero byte would end the value at once if it were handled as a C string, and 255
    // is not valid UTF-8.
    ins.ParamByName("b").SetValue(TValue::Bytes({0, 1, 255}));
    ins.ParamByName("f").SetValue(TValue::Boolean(true));
    ins.ParamByName("dd").SetValue(TValue::Text("2023-01-31"));
    ins.ParamByName("c").SetValue(TValue::Text("ab   "));
    // Numeric affinity makes SQLite turn this text into the number 12.25 on insert, which is why
    // it reads back as a float.
    ins.ParamByName("n").SetValue(TValue::Text("12.25"));
    ins.ParamByName("txt").SetValue(TValue::Null());
    ins.Execute();
    EXPECT_EQ(ins.RowsAffected(), 1);

    TUniQuery q(&connection);
    // The expression has no declared type, unlike the plain columns, so its field type cannot come
    // from the table; it is expected as ftLargeint while i itself is ftInteger.
    q.SetSQL("select i, r, s, d, b, f, dd, c, n, txt, i + 1 as expr from t");
    q.Open();
    ASSERT_TRUE(q.Active());
    ASSERT_FALSE(q.Eof());
    const std::vector<std::pair<const char*, TFieldType>> types = {
        {"i", ftInteger}, {"r", ftFloat},    {"s", ftString},     {"d", ftDateTime},
        {"b", ftBlob},    {"f", ftBoolean},  {"dd", ftDate},      {"c", ftString},
        {"n", ftFloat},   {"txt", ftString}, {"expr", ftLargeint}};
    ASSERT_EQ(q.FieldCount(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(q.Fields(i).Name, types[i].first);
        EXPECT_EQ(q.Fields(i).DataType, types[i].second) << types[i].first;
    }
    // The size is the length in varchar(20), and the lookup by "S" finds the column named s.
    EXPECT_EQ(q.FieldByName("S").Size, 20);
    EXPECT_EQ(q.FieldByName("i").AsInteger(), 9007199254740993);
    EXPECT_EQ(q.FieldByName("r").AsFloat(), 1.5);
    EXPECT_EQ(q.FieldByName("s").AsString(), "Zoë");
    EXPECT_EQ(q.FieldByName("d").Value, TValue::DateTime(EncodeDateTime({2024, 2, 29, 13, 45, 10, 250})));
    EXPECT_EQ(q.FieldByName("b").AsBytes(), (TBytes{0, 1, 255}));
    EXPECT_EQ(q.FieldByName("f").Value, TValue::Boolean(true));
    EXPECT_EQ(q.FieldByName("dd").AsDateTime(), EncodeDate(2023, 1, 31));
    EXPECT_EQ(q.FieldByName("n").AsFloat(), 12.25);
    EXPECT_TRUE(q.FieldByName("txt").IsNull());
    EXPECT_EQ(q.FieldByName("expr").AsInteger(), 9007199254740994);
    EXPECT_EQ(ErrorOf([&] { q.FieldByName("nope"); }), "Field 'nope' not found");
    EXPECT_EQ(ErrorOf([&] { q.ParamByName("nope"); }), "Parameter 'nope' not found");
    // The table holds one row, so a single step moves past the end.
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// Follows one query object through repeated opens with changed settings and parameters. Open is
// called each time without closing first, and must start again from the first row with the current
// values.
TEST_F(SqliteTest, ReadingCountingAndMovingThroughRows) {
    Exec("create table t (id integer, c text)");
    Exec("insert into t values (1, 'a'), (2, 'b'), (3, null)");
    TUniQuery q(&connection);
    // Anything appended to this text on the same line would vanish into the comment. The counts
    // below have to come out right in spite of it.
    q.SetSQL("select id, c from t where id >= :low -- trailing comment");
    q.ParamByName("low").SetValue(TValue::Integer(1));

    // A bidirectional query keeps its rows.
    q.Open();
    // All three rows are counted while the cursor is still on the first.
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.RecNo(), 1);
    q.Next();
    q.Next();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 3);
    q.Prior();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 2);
    q.First();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 1);

    // A unidirectional query counts the rows read so far, or asks the database.
    q.UniDirectional = true;
    q.Open();
    q.Next();
    // Opening reads row 1 and Next reads row 2, so the count is 2 although the table has three
    // matching rows. Earlier rows are not kept, which is why First has to throw.
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_THROW(q.First(), Exception);
    // With this set, the full count is there right after Open, before the remaining rows have been
    // read.
    q.QueryRecCount = true;
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    // The count must use the bound parameter too: with low = 3 only the row with id 3 is left.
    q.ParamByName("low").SetValue(TValue::Integer(3));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);

    // An empty result keeps its fields.
    q.ParamByName("low").SetValue(TValue::Integer(9));
    // No id reaches 9, so there is no row to derive the fields from; they have to come from the
    // statement's own columns.
    q.Open();
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldCount(), 2u);
    EXPECT_EQ(q.RecordCount(), 0);
}

TEST_F(SqliteTest, RowsAffectedCountsOnlyTheLastStatement) {
    Exec("create table t (a int)");
    TUniQuery q(&connection);
    q.SetSQL("insert into t values (1), (2), (3)");
    q.Execute();
    EXPECT_EQ(q.RowsAffected(), 3);
    // The insert left 1, 2 and 3, and only 2 and 3 are above 1.
    q.SetSQL("update t set a = a + 1 where a > 1");
    q.Execute();
    EXPECT_EQ(q.RowsAffected(), 2);
    // sqlite3_changes keeps its last value, here 2, after a statement that is no insert, update or
    // delete. The 0 expected below therefore cannot be that number passed on as it stands.
    q.SetSQL("create table u (b int)");
    q.Execute();
    EXPECT_EQ(q.RowsAffected(), 0);
    EXPECT_FALSE(q.IsQuery());
}

// A query points to a connection it does not own, and either may go first. Disconnecting closes
// and unprepares the query but leaves its SQL usable, while destroying the connection must also
// clear the query's pointer.
TEST_F(SqliteTest, QueriesSurviveTheirConnection) {
    Exec("create table t (a int)");
    auto query = std::make_unique<TUniQuery>(&connection);
    query->SetSQL("select a from t");
    query->Open();
    EXPECT_TRUE(query->Prepared());
    connection.Disconnect();
    EXPECT_FALSE(query->Active());
    EXPECT_FALSE(query->Prepared());
    query->Open();  // connects again
    EXPECT_TRUE(connection.Connected());
    {
        TUniConnection other;
        other.ProviderName = "SQLite";
        other.Database = connection.Database;
        // The query moves to a connection that dies at the end of this block while the query is
        // still open on it. Without the detaching checked below, the next Open would follow a
        // dangling pointer.
        query->SetConnection(&other);
        query->Open();
    }
    EXPECT_EQ(query->Connection(), nullptr);
    EXPECT_EQ(ErrorOf([&] { query->Open(); }), "Connection is not defined");
}

// The mapping ignores letter case and a length or precision in brackets, and a name it does not
// know becomes ftString. INTEGER and BIGINT give different field types although SQLite stores both
// alike.
TEST(SqliteFieldTypes, DeclaredTypesMapToFieldTypes) {
    const std::vector<std::pair<const char*, TFieldType>> cases = {{"INTEGER", ftInteger},
                                                                   {"int", ftInteger},
                                                                   {"BIGINT", ftLargeint},
                                                                   {"smallint", ftSmallint},
                                                                   {"TINYINT", ftSmallint},
                                                                   {"BOOLEAN", ftBoolean},
                                                                   {"VARCHAR(40)", ftString},
                                                                   {"NVARCHAR2(10)", ftString},
                                                                   {"TEXT", ftString},
                                                                   {"CLOB", ftMemo},
                                                                   {"BLOB", ftBlob},
                                                                   {"REAL", ftFloat},
                                                                   {"DOUBLE PRECISION", ftFloat},
                                                                   {"NUMERIC(10,2)", ftFloat},
                                                                   {"DECIMAL", ftFloat},
                                                                   {"DATE", ftDate},
                                                                   {"TIME", ftTime},
                                                                   {"DATETIME", ftDateTime},
                                                                   {"TIMESTAMP", ftTimeStamp},
                                                                   {"whatever", ftString}};
    for (const auto& [decl, type] : cases) EXPECT_EQ(SqliteFieldType(decl), type) << decl;
}

// The plain forms a database keeps take a digit-by-digit road; every text must read
// as the general one reads it.
TEST(Field, IsoDateTextsReadAlikeOnEveryRoad) {
    struct Case {
        const char* text;
        bool valid;
        TDateParts parts;
    };
    // The refused texts aim at the digit test: '/' and ':' are the characters just before '0' and
    // just after '9', so a range off by one would let them in, and "+024" would pass a general
    // integer parser. The others are dates or times that do not exist, such as February 29th of
    // 2023.
    const Case cases[] = {
        {"2024-03-05", true, {2024, 3, 5, 0, 0, 0, 0}},
        {"2024-03-05 07:08:09", true, {2024, 3, 5, 7, 8, 9, 0}},
        {"2024-03-05T23:59:59", true, {2024, 3, 5, 23, 59, 59, 0}},
        {" 2024-03-05 07:08:09 ", true, {2024, 3, 5, 7, 8, 9, 0}},
        {"2024-03-05 07:08", true, {2024, 3, 5, 7, 8, 0, 0}},
        {"2024-03-05 07:08:09.25", true, {2024, 3, 5, 7, 8, 9, 250}},
        {"1899-12-29 12:00:00", true, {1899, 12, 29, 12, 0, 0, 0}},
        {"2024-02-29", true, {2024, 2, 29, 0, 0, 0, 0}},
        {"2023-02-29", false, {}},
        {"2024-13-01", false, {}},
        {"0000-01-01", false, {}},
        {"2024-03-05 24:00:00", false, {}},
        {"2024-03-05 07:60:00", false, {}},
        {"2024-03-05 07:08:60", false, {}},
        {"2024-03-05x07:08:09", false, {}},
        {"2024/03/05", false, {}},
        {"2024-3a-05", false, {}},
        {"2024-03-05 07:08:0a", false, {}},
        {"+024-03-05", false, {}},
        {"2024-03-/5", false, {}},
        {"2024-03-05 07:0/:09", false, {}},
        {"2024-03-05 07:08:09:", false, {}},
    };
    for (const Case& c : cases) {
        TDateTime value = -1;
        EXPECT_EQ(TryParseDateTimeText(c.text, value), c.valid) << c.text;
        // The result is compared only for accepted texts; what a refused one leaves in value is
        // not laid down here.
        if (c.valid) {
            EXPECT_EQ(value, EncodeDateTime(c.parts)) << c.text;
        }
    }
}

// Floats print as "%.15g" does; the common road starts from their shortest digits.
TEST(Field, FloatsPrintAsPrintfsFifteenDigits) {
    // The fixed seed gives the same numbers in every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    // Includes both sides of the points where "%.15g" changes notation: 1e14 prints in full but
    // 1e15 as 1e+15, and 1e-4 prints as 0.0001 but 1e-5 as 1e-05. The shortest digits of 0.1 + 0.2
    // are 0.30000000000000004, which must be rounded to 0.3.
    std::vector<double> values = {0.0, -0.0, 1.0, 0.1, 0.3, 100.0, 1e15, 1e14, 999999999999999.0,
                                  9999999999999999.0, 1e-4, 1e-5, 0.000123456789012345, 1.5e300, -2.5e-300,
                                  std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min(), 2.2250738585072009e-308,
                                  0.1 + 0.2, 123456789012345678.0, 0.999999999999999944,
                                  // Exact halves at the 15th digit: printf rounds them to even.
                                  1.000030517578125, 1.000091552734375, -7.000030517578125};
    for (int i = 0; i < 100000; ++i) {
        // Random bit patterns reach every exponent, including subnormal numbers; NaN and the
        // infinities are left out.
        const std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
        // k runs from -1000000000 to 999999999, so the division by 100 gives amounts with two
        // decimals, up to ten million either way.
        const auto k = static_cast<std::int64_t>(random() % 2000000000) - 1000000000;
        values.push_back(static_cast<double>(k) / 100);
        values.push_back(static_cast<double>(k) / 10000);
        values.push_back(static_cast<double>(k) * 1e-12);
        // The shift leaves 53 bits, as many as a double's mantissa holds, so the conversion is
        // exact before scaling by a power of two from -100 to 99.
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 200) - 100));
        // Sixteen digits ending in 5: halfway between two fifteen-digit texts, give or take the binary's error.
        const std::string halfway = std::to_string(100000000000000 + random() % 900000000000000) + "5e" +
                                    std::to_string(static_cast<int>(random() % 60) - 40);
        // The nearest double usually lies a little above or below the decimal tie, and printf
        // rounds by that exact binary value, not by the digits written here.
        values.push_back(std::strtod(halfway.c_str(), nullptr));
    }
    for (const double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", v);
        std::string text;
        TField::AppendText(ftFloat, TValue::Float(v), text);
        // Stops at the first difference instead of reporting thousands, and prints the value in
        // hexadecimal so that no bit of it is lost.
        ASSERT_EQ(text, expected) << std::hexfloat << v;
    }
}

TEST(Field, TextAndConversionsFollowTheFormatSettings) {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    SetFormatSettings(fs);
    const TDateTime day = EncodeDate(2024, 3, 5);
    // A TDateTime counts days, with the time of day as the fraction, so adding the two gives
    // 07:08:09 on that day.
    const TDateTime moment = day + EncodeTime(7, 8, 9, 0);
    struct Case {
        TFieldType type;
        TValue value;
        const char* text;
    };
    // The same moment prints differently by field type: ftDate drops the time, ftTime the date,
    // and ftDateTime leaves the time out when it is midnight. Floats are cut to fifteen digits
    // before the separator is replaced, so 0.1 + 0.2 gives "0,3". A null gives an empty text.
    const Case cases[] = {
        {ftFloat, TValue::Float(0.1 + 0.2), "0,3"},
        {ftFloat, TValue::Float(-1.5e20), "-1,5e+20"},
        {ftFloat, TValue::Float(1e-5), "1e-05"},
        {ftFloat, TValue::Float(123456789012345678.0), "1,23456789012346e+17"},
        {ftFloat, TValue::Float(100.0), "100"},
        {ftLargeint, TValue::Integer(-42), "-42"},
        {ftBoolean, TValue::Boolean(true), "True"},
        {ftDateTime, TValue::DateTime(day), "05.03.2024"},
        {ftDateTime, TValue::DateTime(moment), "05.03.2024 07:08:09"},
        {ftDate, TValue::DateTime(moment), "05.03.2024"},
        {ftTime, TValue::DateTime(moment), "07:08:09"},
        {ftString, TValue::Text("a b"), "a b"},
        {ftString, TValue(), ""},
    };
    for (const Case& c : cases) {
        TField f("f", c.type);
        f.Value = c.value;
        EXPECT_EQ(f.AsString(), c.text) << c.text;
    }
    // The settings outlive this test; others, such as the comparison with printf, expect a decimal
    // point.
    SetFormatSettings(TFormatSettings::Default());

    TField f("f", ftString);
    // Blanks around a number are ignored, but the whole text must be one: "12a" further down is
    // refused, not read as 12.
    f.Value = TValue::Text(" 12 ");
    EXPECT_EQ(f.AsInteger(), 12);
    EXPECT_EQ(f.AsFloat(), 12.0);
    f.Value = TValue::Text("2024-03-05T07:08:09.5");
    EXPECT_EQ(f.AsDateTime(), EncodeDateTime({2024, 3, 5, 7, 8, 9, 500}));
    f.Value = TValue::Text("12a");
    EXPECT_EQ(ErrorOf([&] { f.AsInteger(); }), "'12a' is not a valid integer value");
    EXPECT_EQ(ErrorOf([&] { f.AsDateTime(); }), "'12a' is not a valid date and time");
    f.Value = TValue::Text("2023-02-29");
    EXPECT_THROW(f.AsDateTime(), Exception);
    // This form does not depend on the format settings. The time is left out at midnight and the
    // milliseconds when they are zero; the year is padded to four digits and the milliseconds to
    // three.
    EXPECT_EQ(DateTimeToIsoText(EncodeDateTime({2024, 3, 5, 0, 0, 0, 0})), "2024-03-05");
    EXPECT_EQ(DateTimeToIsoText(EncodeDateTime({2024, 3, 5, 7, 8, 9, 0})), "2024-03-05 07:08:09");
    EXPECT_EQ(DateTimeToIsoText(EncodeDateTime({987, 3, 5, 7, 8, 9, 12})), "0987-03-05 07:08:09.012");
}
