#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <limits>
#include <random>
#include <string>

#include "TestUtil.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UColumnConverter.h"
#include "foundation/Exception.h"
#include "database/USqlCreator.h"
#include "database/UTableStruct.h"

using namespace qm;

namespace {

// Table S.T of a kind with a text column A, a date column B (YYYY-MM-DD) and
// a number column C.
class SqlCreatorTest : public ::testing::Test {
protected:
    void Make(const std::string& kind, const TStringList& fields = {"A", "B", "C"}) {
        RegisterDatabaseClasses();
        model.SetDBType(kind);
        model.Schema = "S";
        model.TableName = "T";
        model.SetFieldNames(fields);
        model.FieldTypes = {{"A", ftString}, {"B", ftDate}, {"C", ftFloat}, {"F", ftBoolean}, {"D", ftFMTBcd},
                             {"E", ftFMTBcd}, {"I", ftLargeint}};
        model.DateFormats.SetValue("B", "YYYY-MM-DD");
        creator.SetTableStruct(&model);
        creator.Prepare();
        converter.Prepare(creator);
    }
    // The values part of the insert, split for literals.
    TLiteralRow ValuesRow() {
        const std::string insert = creator.GetInsertSql();
        return creator.SplitRow(insert.substr(insert.find("values")));
    }
    void Fill(TLiteralRow& row, std::size_t column, const std::string& value) {
        bool whole = false;
        std::string literal = converter.Literal(column, value, whole);
        row.Fill(column, std::move(literal), whole);
    }
    std::string Filled(std::size_t column, const std::string& value) {
        TLiteralRow row = ValuesRow();
        Fill(row, column, value);
        return row.Text();
    }

    TTableStruct model;
    TSqlCreator creator;
    TColumnConverter converter;
};

}  // namespace

TEST_F(SqlCreatorTest, OracleStatements) {
    Make("Oracle");
    EXPECT_EQ(creator.GetInsertSql(),
              "insert into \"S\".\"T\" (\"A\",\"B\",\"C\") \r\n"
              "  values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0) ");
    model.UpdateKey = "c";  // the key compares without case
    EXPECT_EQ(creator.GetUpdateSql(),
              "update \"S\".\"T\" set \"A\"=:p_A_0,\"B\"=to_date(:p_B_0,'YYYY-MM-DD')\r\n"
              "where \"C\"=:p_C_0 ");
    EXPECT_EQ(creator.GetDeleteSql(), "delete from \"S\".\"T\"");
    EXPECT_EQ(creator.GetTruncateSql(), "truncate table \"S\".\"T\"");
    EXPECT_TRUE(creator.IsDateField("b"));
    EXPECT_TRUE(creator.IsNumericField("C"));
    EXPECT_FALSE(creator.HasLobFields());
}

// A parameter slot is filled row after row in place: whatever it held before,
// it ends as the value the converter gives afresh, and a text refused leaves
// the raise as it was.
TEST_F(SqlCreatorTest, ValuesIntoAReusedSlotAreFreshValues) {
    Make("Sqlite");
    const std::pair<std::size_t, const char*> cells[] = {
        {0, "a text longer than the short-string buffer"}, {2, "12.5"}, {0, "short"}, {1, "2020-01-31"},
        {0, "null"}, {0, ""}, {2, ""}, {1, ""}, {2, "(42)"}, {1, "1899-12-31"}, {0, "x"}, {2, "-0.001"}};
    TValue slot = TValue::Text("left from the last batch");
    for (const auto& [column, text] : cells) {
        converter.ValueInto(column, text, slot);
        EXPECT_EQ(slot, converter.Value(column, text)) << column << " " << text;
    }
    EXPECT_THROW(converter.ValueInto(2, "abc", slot), Exception);
    EXPECT_THROW(converter.Value(2, "abc"), Exception);
}

// An exact decimal is bound as its own digits; a text that is no number, or one beyond the
// range of a double, is refused.
TEST_F(SqlCreatorTest, ExactDecimalsKeepEveryDigit) {
    Make("Sqlite", {"A", "D"});
    ASSERT_EQ(converter.Road(1), TColumnRoad::Decimal);
    const std::pair<const char*, const char*> kept[] = {
        {"-12.50", "-12.50"}, {"007", "007"}, {" 4.25 ", "4.25"}, {"(7.5)", "7.5"}, {"1e3", "1e3"},
        {"123456789012345678901234567890.000000000000000000001",
         "123456789012345678901234567890.000000000000000000001"}};
    for (const auto& [text, digits] : kept) EXPECT_EQ(converter.Value(1, text), TValue::Text(digits)) << text;
    const std::string huge = "1" + std::string(400, '0');
    for (const std::string& bad : {std::string("1.2.3"), std::string("."), std::string("12-3"), std::string("abc"),
                                  std::string("1e400"), huge})
        EXPECT_THROW(converter.Value(1, bad), Exception) << bad;
}

// Each value is read by its own text; what a column's earlier values settled decides only a
// text that could be read two ways, and one that it makes ambiguous is refused.
TEST_F(SqlCreatorTest, NumbersFollowTheFormatOfTheirColumn) {
    Make("Sqlite", {"E", "I"});
    EXPECT_EQ(converter.Value(0, "1.234,50"), TValue::Text("1234.50"));
    EXPECT_THROW(converter.Value(0, "1.234"), Exception);
    EXPECT_EQ(converter.Value(0, "-7"), TValue::Text("-7"));
    EXPECT_EQ(converter.Value(0, "2,5"), TValue::Text("2.5"));
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const std::pair<const char*, std::int64_t> integers[] = {
        {"42", 42}, {"+5", 5}, {" 17 ", 17}, {"-0", 0}, {"(3)", 3}, {"-9223372036854775808", least}};
    for (const auto& [text, n] : integers) EXPECT_EQ(converter.Value(1, text), TValue::Integer(n)) << text;
    EXPECT_EQ(converter.Value(1, "N/A"), TValue());
    for (const char* bad : {"9223372036854775808", "1-2", "4.5", "x"})
        EXPECT_THROW(converter.Value(1, bad), Exception) << bad;
}

// Once a column has learnt the usual format, its plain numbers take a short
// road: it must give what the general one gives, and leave the rest to it.
TEST_F(SqlCreatorTest, PlainNumbersGiveWhatTheGeneralRoadGives) {
    Make("Sqlite", {"I", "D", "C"});
    ASSERT_EQ(converter.Value(0, "1"), TValue::Integer(1));
    ASSERT_EQ(converter.Value(1, "1.5"), TValue::Text("1.5"));
    ASSERT_EQ(converter.Value(2, "1.5"), TValue::Float(1.5));
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::pair<const char*, std::int64_t> integers[] = {
        {"0", 0}, {"-0", 0}, {"007", 7}, {"-42", -42}, {"999999999999999999", 999999999999999999},
        {"-999999999999999999", -999999999999999999}, {"9223372036854775807", most}, {"+8", 8}, {" 9 ", 9}};
    for (const auto& [text, n] : integers) EXPECT_EQ(converter.Value(0, text), TValue::Integer(n)) << text;
    for (const char* none : {"", "-", "--", "null"}) EXPECT_EQ(converter.Value(0, none), TValue()) << none;
    // A minus at the end is the Netherlands form of a negative number.
    EXPECT_EQ(converter.Value(0, "1-"), TValue::Integer(-1));
    for (const char* bad : {"-1-", "12a", "9223372036854775808"})
        EXPECT_THROW(converter.Value(0, bad), Exception) << bad;
    for (const char* digits : {"0.5", "-0.25", "12", "-7", "0012.500"})
        EXPECT_EQ(converter.Value(1, digits), TValue::Text(digits)) << digits;
    EXPECT_THROW(converter.Value(1, "1.2.3"), Exception);
    const std::pair<const char*, double> floats[] = {{"0.1", 0.1}, {"-2.5", -2.5}, {"3", 3.0},
                                                     {"123456789.125", 123456789.125}};
    for (const auto& [text, d] : floats) EXPECT_EQ(converter.Value(2, text), TValue::Float(d)) << text;
    // Plain decimals of a float column read to the very double the general conversion reads,
    // bit for bit, at the edges of the short road and over many random ones.
    std::vector<std::string> decimals = {"0",      "-0",   "-0.0",  "0.000", "999999999999999",
                                         "9999999999999999", "1234567890123456", "0.1234567890123456789012",
                                         "1.2345678901234567890123", "9007199254740993", "0.30000000000000004",
                                         "000000000000000000000001.5", "123456789012345.6"};
    std::mt19937_64 random(78);
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        text += std::to_string(random() % (std::uint64_t{1} << (random() % 60)));
        if (random() % 4) {
            std::string fraction = std::to_string(random());
            fraction.resize(random() % 25 + 1, '0');
            text += "." + fraction;
        }
        decimals.push_back(text);
    }
    for (const std::string& text : decimals) {
        double expected = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), expected).ptr != text.data() + text.size())
            continue;
        const TValue value = converter.Value(2, text);
        ASSERT_EQ(value.Kind(), TValueKind::Float) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value.AsFloat()), std::bit_cast<std::uint64_t>(expected)) << text;
    }
    // An exact decimal too long for a double's range is refused, however plain.
    EXPECT_EQ(converter.Value(1, std::string(308, '9')), TValue::Text(std::string(308, '9')));
    EXPECT_THROW(converter.Value(1, std::string(309, '9')), Exception);
    EXPECT_THROW(converter.Value(2, std::string(309, '9')), Exception);
    // A slot that held another kind ends as the number.
    TValue slot = TValue::Text("left from the last batch");
    converter.ValueInto(0, "12", slot);
    EXPECT_EQ(slot, TValue::Integer(12));
    converter.ValueInto(2, "0.5", slot);
    EXPECT_EQ(slot, TValue::Float(0.5));
}

TEST_F(SqlCreatorTest, WriteModeChoosesTheStatement) {
    Make("Oracle");
    model.UpdateKey = "A";
    const std::pair<const char*, const char*> modes[] = {{"UPSERT", "MERGE INTO"},
                                                         {"Update", "update "},
                                                         {"Append", "insert into"},
                                                         {"replace", "insert into"},
                                                         {"", "insert into"}};
    for (const auto& [mode, start] : modes) {
        model.WriteMode = mode;
        EXPECT_EQ(creator.GetSql().rfind(start, 0), 0u) << mode;
    }
}

TEST_F(SqlCreatorTest, UpdateWithoutItsKeyIsRefused) {
    Make("Oracle");
    for (const char* key : {"", "D"}) {
        model.UpdateKey = key;
        EXPECT_EQ(MessageOf([&] { creator.GetUpdateSql(); }),
                  std::string("The update key ") + key + " is not one of the written fields");
        EXPECT_EQ(MessageOf([&] { creator.GetUpsertSql(); }),
                  std::string("The update key ") + key + " is not one of the written fields");
    }
}

TEST_F(SqlCreatorTest, ParameterNames) {
    Make("Oracle", {"a b", "a-b", "a.b", "x;y)", "B"});
    EXPECT_EQ(creator.ParamNames,
              (TStringList{"p_a_b_0", "p_a_b_0_001", "p_a_b_0_001_001", "p_x_y__0", "p_B_0"}));
    // SQL Server's template names each value after its field.
    Make("MsSql");
    EXPECT_EQ(creator.GetTemplateInsertSql(), "insert into [S].[T] ([A],[B],[C]) \r\n  values (:A,:B,:C) ");
}

TEST_F(SqlCreatorTest, FillLiteralOracle) {
    Make("Oracle", {"A", "B", "C", "F"});
    model.NullIfValues.SetValue("A", "none");
    creator.Prepare();
    converter.Prepare(creator);
    struct Case {
        std::size_t column;
        const char* value;
        const char* row;
    };
    const Case cases[] = {
        {0, "O'Neil", "values ('O''Neil',to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0,:p_F_0) "},
        {0, "null", "values (null,to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0,:p_F_0) "},
        {0, "NULL", "values ('NULL',to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0,:p_F_0) "},
        {0, "NONE", "values (null,to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0,:p_F_0) "},  // the NULL-if text
        {0, "a'&b", "values ('a&b',to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0,:p_F_0) "},
        {1, "2024-03-05", "values (:p_A_0,to_date('2024-03-05','YYYY-MM-DD'),:p_C_0,:p_F_0) "},
        {1, "", "values (:p_A_0,null,:p_C_0,:p_F_0) "},
        {1, "1900-01-01", "values (:p_A_0,to_date('1900-01-01','YYYY-MM-DD'),:p_C_0,:p_F_0) "},
        {1, "n/a", "values (:p_A_0,null,:p_C_0,:p_F_0) "},
        {1, "SysDate", "values (:p_A_0,sysdate,:p_C_0,:p_F_0) "},
        {2, "N/A", "values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),null,:p_F_0) "},
        {2, "nan", "values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),null,:p_F_0) "},
        {2, "(12.5)", "values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),12.5,:p_F_0) "},
        {2, "-3e2", "values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),-3e2,:p_F_0) "},
        {3, "", "values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0,null) "},
        {3, "7", "values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0,7) "},
    };
    for (const Case& c : cases) {
        converter.Prepare(creator);  // each column's number format is learnt from its first value
        EXPECT_EQ(Filled(c.column, c.value), c.row) << c.column << " " << c.value;
    }
}

TEST_F(SqlCreatorTest, FillLiteralNeverRescansFilledText) {
    Make("Oracle");
    TLiteralRow row = ValuesRow();
    // A text that looks like another column's placeholder stays text.
    Fill(row, 0, ":p_C_0");
    Fill(row, 2, "5");
    Fill(row, 1, "2024-01-02");
    EXPECT_EQ(row.Text(), "values (':p_C_0',to_date('2024-01-02','YYYY-MM-DD'),5) ");
    row.Reset();
    EXPECT_EQ(row.Text(), "values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0) ");

    // :p_a_b_0 is a whole placeholder, never the start of :p_a_b_0_001.
    Make("Oracle", {"a b", "a-b"});
    TLiteralRow names = ValuesRow();
    Fill(names, 0, "x");
    EXPECT_EQ(names.Text(), "values ('x',:p_a_b_0_001) ");
    Fill(names, 1, "y");
    EXPECT_EQ(names.Text(), "values ('x','y') ");
}

TEST_F(SqlCreatorTest, NumbersAreCheckedBeforeTheyEnterSql) {
    Make("Oracle");
    for (const char* bad : {"1;drop table t", "12abc", "1 2", "0x"}) {
        converter.Prepare(creator);
        EXPECT_EQ(MessageOf([&] { Filled(2, bad); }),
                  std::string("'") + bad + "' is not a valid number for the field C")
            << bad;
    }
    Make("Oracle", {"F"});
    EXPECT_EQ(MessageOf([&] { Filled(0, "abc"); }), "'abc' is not a valid integer value");
}

TEST_F(SqlCreatorTest, OtherKinds) {
    Make("Postgres", {"F", "A"});
    EXPECT_EQ(Filled(0, "true"), "values (True,:p_A_0) ");
    Make("Mysql");
    EXPECT_EQ(Filled(0, "a\\'b"), "values ('a\\\\\\'b',str_to_date(:p_B_0,'YYYY-MM-DD'),:p_C_0) ");
    // Without a text-to-date function the date is a plain parameter.
    Make("Sqlite");
    EXPECT_EQ(creator.GetInsertSql(),
              "insert into [S].[T] ([A],[B],[C]) \r\n  values (:p_A_0,:p_B_0,:p_C_0) ");
    EXPECT_EQ(Filled(1, ""), "values (:p_A_0,null,:p_C_0) ");
}

TEST_F(SqlCreatorTest, DateFormatStaysInsideItsQuotes) {
    Make("Oracle");
    model.DateFormats.SetValue("B", "YYYY') || 'x");
    creator.Prepare();
    EXPECT_EQ(creator.ParamExpressions[1], "to_date(:p_B_0,'YYYY'') || ''X')");
}
