/*
 * Tests how field types, date formats and numeric fields are guessed from sample rows, along with
 * helpers for names and lists. The samples are written by column, and FromColumns turns them into
 * the rows the code expects, where field i belongs to cell i. One TTableStruct offers three ways
 * to read them: for field types, for writing a file, and for a load, which fills in only the
 * formats marked for detection. The date format parsers must be registered before a struct uses
 * them.
 */
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "database/UDataStructUtil.h"
#include "database/UDataTypeUtil.h"
#include "database/UDateFormatParserFactory.h"
#include "database/UTableStruct.h"
#include "foundation/Exception.h"

using namespace qm;

namespace {

// Sample rows from columns: column i of the result holds cols[i].
TSampleRows FromColumns(const std::vector<std::vector<std::string>>& cols) {
    // The first column sets the number of rows, so there must be at least one column and none may
    // be shorter than the first: col[r] is not checked.
    TSampleRows rows(cols[0].size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (const auto& col : cols) rows[r].push_back(col[r]);
    return rows;
}

}  // namespace

TEST(DataTypeUtil, ColumnTests) {
    const std::string longText(256, 'x');
    const TSampleRows rows = FromColumns({
        {"12", "", "N/A"},             // 0: integer
        {"", "n/a", ""},               // 1: nothing present
        {"1.5", "20", ""},             // 2: float, not integer
        {"1,5", "2", ""},              // 3: float with a decimal comma only
        {"2021-10-14", longText, ""},  // 4: long text
        {"3000000000", "1", ""},       // 5: beyond 32 bits
        {" 7 ", "-1e3", ""},           // 6: numbers with blanks and exponent
    });
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    struct Case {
        // Signed, so that -1 can be tried: an index outside the row answers false and does not
        // raise.
        std::ptrdiff_t column;
        // Blank and N/A cells are passed over, and a column with nothing else is false in every
        // test. 3000000000 is above 2147483647, so column 5 is numeric but not integer. In column
        // 4 a single cell of 256 characters is enough for long text.
        bool numeric, integer, floatDot, floatComma, longText;
    } cases[] = {
        {0, true, true, true, true, false},      {1, false, false, false, false, false},
        {2, true, false, true, false, false},    {3, false, false, false, true, false},
        {4, false, false, false, false, true},   {5, true, false, true, true, false},
        {6, true, false, true, true, false},     {7, false, false, false, false, false},  // beyond the row
        {-1, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UDataTypeUtil::IsNumericColumn(rows, c.column), c.numeric) << c.column;
        EXPECT_EQ(UDataTypeUtil::IsIntegerColumn(rows, c.column), c.integer) << c.column;
        EXPECT_EQ(UDataTypeUtil::IsFloatColumn(rows, c.column, TFormatSettings()), c.floatDot) << c.column;
        EXPECT_EQ(UDataTypeUtil::IsFloatColumn(rows, c.column, comma), c.floatComma) << c.column;
        EXPECT_EQ(UDataTypeUtil::IsLongTextColumn(rows, c.column), c.longText) << c.column;
    }
    // With no rows at all the answer is false as well.
    EXPECT_FALSE(UDataTypeUtil::IsNumericColumn({}, 0));
}

TEST(TableStruct, GuessesFieldTypesFromSamples) {
    RegisterDateFormatParsers();
    const std::string longText(300, 'y');
    // Note becomes a memo because of one long cell, though its other cells are dates. Period and
    // Serial could be read as dates but stay integers, and a column without values falls back to
    // string.
    const TSampleRows rows = FromColumns({
        {"12", "", "N/A"},                                                 // Id
        {"1.5", "20", "3"},                                                // Price
        {"2021-10-14", longText, "2021-10-15"},                            // Note
        {"202110", "202111", "202112"},                                    // Period (yyyymm)
        {"2021-10-14 08:30:00", "", "2021-10-15 09:00:00"},                // Created
        {"2021-10-14 08:30:00.123456", "", "2021-10-14 08:30:01.000001"},  // Stamp
        {"hello", "", "world"},                                            // Name
        {"44483", "44484", ""},                                            // Serial (Excel Date)
        {"", "N/A", ""},                                                   // Empty
    });
    struct Case {
        const char* kind;
        std::vector<std::string> expected;
    } cases[] = {
        {"",
         {"ftInteger", "ftFloat", "ftMemo", "ftInteger", "ftDateTime", "ftTimeStamp", "ftString", "ftInteger",
          "ftString"}},
        // Oracle writes fractions as "FF6": still a timestamp.
        {"Oracle",
         {"ftInteger", "ftFloat", "ftMemo", "ftInteger", "ftDateTime", "ftTimeStamp", "ftString", "ftInteger",
          "ftString"}},
    };
    for (const auto& c : cases) {
        TTableStruct table;
        table.SetDBType(c.kind);
        table.SetFieldNames({"Id", "Price", "Note", "Period", "Created", "Stamp", "Name", "Serial", "Empty"});
        table.ReadSourceSampleForFieldTypes(rows);
        const TStringList types = table.GetFieldTypeList();
        ASSERT_EQ(types.Count(), c.expected.size());
        // Each entry of the list is a name=type pair in the order of the fields.
        for (std::size_t i = 0; i < types.Count(); ++i)
            EXPECT_EQ(types.ValueFromIndex(i), c.expected[i]) << c.kind << " " << types.Names(i);
        EXPECT_TRUE(table.IsDateTimeField("Stamp"));
        EXPECT_FALSE(table.IsDateTimeField("Id"));
    }
}

TEST(TableStruct, SamplesForFilesAndLoads) {
    RegisterDateFormatParsers();
    const TSampleRows rows = FromColumns({
        {"14/10/2021", "15/10/2021"},  // Day
        {"202110", "202111"},          // Period
        {"7", "8.5"},                  // Amount
        {"a", "b"},                    // Text
        {"44483", ""},                 // Serial
    });
    TTableStruct table;
    table.SetDBType("Oracle");
    table.SetFieldNames({"Day", "Period", "Amount", "Text", "Serial"});
    // Left over from an earlier read; reading for a file must drop it, as Amount holds plain
    // numbers.
    table.DateFormats.SetValue("Amount", "stale");
    table.ReadSourceSampleForToFile(rows);
    // 14 cannot be a month, so the day comes first. Period is listed as numeric here and gets no
    // date format, unlike in the load below.
    EXPECT_EQ(table.DateFormats.Text(), "Day=DD/MM/YYYY\r\n");
    EXPECT_EQ(table.NumericFields.CommaText(), "Period,Amount,Serial");

    // A load detects only the formats that ask for it, in database form.
    table.DateFormats.Clear();
    // The marker is matched in any case: "Auto Detect" here and "auto detect" for Period both
    // count.
    table.DateFormats.SetValue("Day", "Auto Detect");
    table.DateFormats.SetValue("Text", "yyyy-mm-dd");
    table.DateFormats.SetValue("Period", "auto detect");
    EXPECT_TRUE(table.HasAutoDetectDateFormat());
    table.ReadSourceSample(rows);
    EXPECT_EQ(table.DateFormats.Values("Day"), "DD/MM/YYYY");
    // A format that was set by hand stays, even though the cells "a" and "b" do not fit it.
    EXPECT_EQ(table.DateFormats.Values("Text"), "yyyy-mm-dd");
    EXPECT_EQ(table.DateFormats.Values("Period"), "YYYYMM");
    EXPECT_FALSE(table.HasAutoDetectDateFormat());
}

TEST(TableStruct, FieldsBeyondTheSampleFailWithTheirPlace) {
    // Two cells for three fields: C has index 2, while the last valid index is 2 - 1 = 1, as the
    // messages spell out.
    const TSampleRows rows{{"1", "2"}};
    TTableStruct table;
    table.SetFieldNames({"A", "B", "C"});
    EXPECT_EQ(MessageOf([&] { table.ReadSourceSampleForFieldTypes(rows); }),
              "Column Count should not > 2\r\n TTableStruct.ReadSourceSampleForFieldTypes, FieldName: C "
              "FieldIndex: 2 >  Source Column Count: 2 - 1");
    EXPECT_EQ(table.FieldTypes.at("A"), ftInteger);  // earlier fields are done
    EXPECT_EQ(MessageOf([&] { table.ReadSourceSampleForToFile(rows); }),
              "Column Count should not > 2\r\n TTableStruct.ReadSourceSampleForToFile, FieldName: C "
              "FieldIndex: 2 >  Source Column Count: 2 - 1");
    // A load looks for a format only where asked, so C is marked to make it reach for the absent
    // cell.
    table.DateFormats.SetValue("C", "auto detect");
    EXPECT_EQ(MessageOf([&] { table.ReadSourceSample(rows); }),
              "TTableStruct.ReadSourceSample, FieldName: C FieldIndex: 2 >  Source Column Count: 2 - 1");
    // An unknown field raises an error and is not reported as "no date".
    EXPECT_EQ(MessageOf([&] { table.IsDateTimeField("Missing"); }), "Item not found");
}

TEST(TableStruct, KindParserAndClear) {
    RegisterDateFormatParsers();
    TTableStruct table;
    EXPECT_EQ(table.WriteMode, "");
    // Before a kind is set the struct works with the general parser.
    EXPECT_STREQ(table.DateFormatParser().ClassName(), "TDateFormatParser");
    table.SetDBType("Oracle");
    // Kept only to compare addresses; do not use it once the kind has changed, since another
    // parser then takes its place.
    TDateFormatParser* parser = &table.DateFormatParser();
    EXPECT_STREQ(parser->ClassName(), "TOracleDateFormatParser");
    table.SetDBType("Oracle");
    EXPECT_EQ(&table.DateFormatParser(), parser);  // the same kind keeps its parser
    table.SetDBType("MsSql");
    EXPECT_STREQ(table.DateFormatParser().ClassName(), "TMsSqlDateFormatParser");
    table.Schema = "S";
    table.TableName = "T";
    table.UpdateKey = "Id";
    table.FieldNames.Add("Id");
    table.FieldTypes["Id"] = ftInteger;
    table.Clear();
    // Clear does not return the struct to its first state: the write mode was empty when new and
    // is "Replace" now, and the kind of database stays.
    EXPECT_EQ(table.WriteMode, "Replace");
    EXPECT_TRUE(table.Schema.empty() && table.TableName.empty() && table.UpdateKey.empty());
    EXPECT_TRUE(table.FieldNames.Empty() && table.FieldTypes.empty());
    EXPECT_EQ(table.DBType(), "MsSql");
    EXPECT_THROW(table.SetDBType("Nothing"), Exception);
    EXPECT_EQ(table.DBType(), "MsSql");  // a failed change keeps the kind and its parser
}

TEST(DataStructUtil, MakeUniqueName) {
    const std::string name30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_007";
    ASSERT_EQ(name30.size(), 30u);
    struct Case {
        std::string name;
        // The width counts the underscore too: 4 means "_" and three digits, so 26 characters are
        // kept under a limit of 30.
        int maxLength, width;
        // The counter goes up only when the name has no room left: ..._007 at 30 characters
        // becomes ..._008, but the short p_Name_0_001 gets a second suffix. In the last case 4
        // characters and the suffix would make 8, over the limit of 6, so 2 are kept.
        std::string expected;
    } cases[] = {
        {name30, 30, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_008"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 30, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_001"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ_999", 30, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_1000"},  // not cut
        {"p_Name_0", 30, 4, "p_Name_0_001"},
        {"p_Name_0_001", 30, 4, "p_Name_0_001_001"},
        {"\xC3\x9F\xC3\x9F\xC3\x9F\xC3\x9F", 6, 4, "\xC3\x9F\xC3\x9F_001"},  // cut by characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(UDataStructUtil::MakeUniqueName(c.name, c.maxLength, c.width), c.expected) << c.name;
}

TEST(DataStructUtil, ListHelpers) {
    TStringList list{"a", "B", "a", "b"};
    EXPECT_EQ(UDataStructUtil::LastIndexOf("a", list), 2);
    EXPECT_EQ(UDataStructUtil::LastIndexOf("A", list), -1);  // case counts
    // Blank entries at the end count as empty and go too; the empty one in the middle stays, so
    // "y" keeps its position.
    TStringList tail{"x", "", "y", " ", ""};
    UDataStructUtil::TrimTrailingEmpty(tail);
    EXPECT_EQ(tail.CommaText(), "x,,y");
    // The outer quotes go and a doubled quote inside becomes one.
    TStringList quoted{"\"a\"\"b\"", "c", "\"d\""};
    UDataStructUtil::DequoteAll(quoted, '"');
    EXPECT_EQ(quoted[0], "a\"b");
    EXPECT_EQ(quoted[2], "d");
}
