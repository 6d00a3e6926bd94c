#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../../formats/RunQuillmoor.h"
#include "ExcelSourceFixture.h"
#include "app/UConvertSessionCmdHandler.h"
#include "database/UColumnConverter.h"
#include "database/UQuillmoorClassInit.h"
#include "database/USqlCreator.h"
#include "database/UTableStruct.h"
#include "excel/component/UExcelReader.h"
#include "excel/book/XLSBook.h"
#include "excel/component/UNativeExcelObject.h"
#include "excel/book/XLSSheetData.h"
#include "foundation/UReadAheadDataReader.h"
#include "session/UConvertItem.h"
#include "session/UGridDataConverter.h"
#include "tests/formats/ui/LoadPageKit.h"

namespace qm {
namespace {

// Cell formats: 0 General, 1 a date (14), 2 a date and time (22), 3 a time (20), 4 "0.00",
// 5 a format of its own that says "General".
const char* const kStyles =
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"General\"/></numFmts>"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"22\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"20\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";

// The inside of a <c> element after its reference: attributes, then its children.
struct TCell {
    const char* Attributes;
    const char* Children;
    bool General;  // a number in the General format: offered as a number
};

const TCell kCells[] = {
    {"", "<v>1</v>", true},
    {"", "<v>-5</v>", true},
    {"", "<v>0</v>", true},
    {"", "<v>-0</v>", true},
    {"", "<v>7</v>", true},  // refused by the table's check: the batch is run again row by row
    {"", "<v>9007199254740993</v>", true},
    {"", "<v>123456789012345678</v>", true},
    {"", "<v>-999999999999999999</v>", true},
    {"", "<v>1.5E+18</v>", true},
    {"", "<v>9.2233720368547758E+18</v>", true},
    {"", "<v>0.1</v>", true},
    {"", "<v>3.14159</v>", true},
    {"", "<v>-7.25</v>", true},
    {"", "<v>0.30000000000000004</v>", true},
    {"", "<v>1E-300</v>", true},
    {"", "<v>0.0001</v>", true},
    {"", "<v>-0.00001234</v>", true},
    {"", "<v>123456789012345.67</v>", true},
    {"", "<v>999999999999999.9</v>", true},
    {"", "<v>1E+300</v>", true},
    {" s=\"5\"", "<v>42.5</v>", true},
    {" s=\"4\"", "<v>2.345</v>", false},
    {" s=\"1\"", "<v>45292</v>", false},
    {" s=\"2\"", "<v>45292.75</v>", false},
    {" s=\"3\"", "<v>0.5</v>", false},
    {" s=\"1\"", "<v>1</v>", false},
    {" s=\"1\"", "<v>59</v>", false},
    {" s=\"1\"", "<v>60</v>", false},
    {" s=\"1\"", "<v>61</v>", false},
    {" t=\"b\"", "<v>1</v>", false},
    {" t=\"e\"", "<v>#DIV/0!</v>", false},
    {"", "<f>1+1</f><v>2</v>", true},
    {"", "<f>1/3</f><v>0.33333333333333331</v>", true},
    {" t=\"str\"", "<f>\"7\"</f><v>7</v>", false},
    {" t=\"inlineStr\"", "<is><t>12</t></is>", false},
    {" t=\"inlineStr\"", "<is><t>twelve</t></is>", false},
};

// A header ID, R, I, N, D, T and one row per cell: its number as ID, the cell in every other
// column. The real column comes first, so that a row the integer column refuses has set its real
// as a number already.
std::string Workbook(const TTempDir& dir, const std::string& name, bool date1904) {
    const char* names[] = {"ID", "R", "I", "N", "D", "T"};
    std::string data = "<row r=\"1\">";
    for (int c = 0; c < 6; ++c)
        data += "<c r=\"" + test::ColumnLetters(c) + "1\" t=\"inlineStr\"><is><t>" + names[c] + "</t></is></c>";
    data += "</row>";
    int row = 2;
    for (const TCell& cell : kCells) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(row - 1) + "</v></c>";
        for (int c = 1; c < 6; ++c)
            data += "<c r=\"" + test::ColumnLetters(c) + r + "\"" + cell.Attributes + ">" + cell.Children + "</c>";
        data += "</row>";
        ++row;
    }
    test::TXlsxParts parts;
    parts.Styles = kStyles;
    if (date1904) parts.WorkbookPr = "<workbookPr date1904=\"1\"/>";
    parts.Sheets = {{"Data", test::SheetXml(data)}};
    return parts.Write(dir, name);
}

// The plain numbers of the table, and a date, written by our own BIFF8 writer.
std::string XlsWorkbook(const TTempDir& dir) {
    TXLSBook book;
    book.SetVersion(xvExcel97);
    TXLSWorksheet& sheet = *book.Items(0);
    sheet.SetName("Data");
    const char* names[] = {"ID", "R", "I", "N", "D", "T"};
    for (int c = 0; c < 6; ++c) sheet.SetAsString(c, 0, names[c]);
    TXssDataStyleSheet& styles = book.Model().StyleSheet();
    auto date = std::make_unique<TXssXF>();
    date->Assign(*styles.XFs.GetDefaultXF());
    date->SetNumFmt(styles.NumFmts.GetItems(14));
    TXssXF* dateXF = styles.XFs.GetItems(styles.XFs.AddXF(std::move(date)));
    int row = 1;
    for (const TCell& cell : kCells) {
        const std::string children = cell.Children;
        const bool plain = !*cell.Attributes && children.starts_with("<v>");
        if (!plain && std::string(cell.Attributes) != " s=\"1\"") continue;
        const double number = std::strtod(children.c_str() + 3, nullptr);
        sheet.SetAsFloat(0, row, row);
        for (int c = 1; c < 6; ++c) {
            sheet.SetAsFloat(c, row, number);
            if (plain) continue;
            sheet.Cell.Select(c, row);
            sheet.Cell.Format = dateXF;
            sheet.Cell.ApplyFormat();
        }
        ++row;
    }
    const std::string path = dir.Path("cells.xls");
    book.WriteFile(path);
    return path;
}

// The reader offers a number exactly where the text it gives is the General text of that
// number, with and without reading ahead; the number's text is that very text.
TEST(TypedNumbers, TheReaderOffersGeneralNumbersWithTheirOwnText) {
    TTempDir dir;
    const std::string file = Workbook(dir, "cells.xlsx", false);
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read directly");
        TExcelReader excel(std::make_unique<TNativeExcelObject>());
        static_cast<TNativeExcelObject*>(excel.ExcelObject)->Streamed = true;
        excel.FileName = file;
        excel.SetSheetName("Data");
        excel.SetHasHeader(true);
        TReadAheadDataReader readAhead(&excel);
        TDataReader& reader = ahead ? static_cast<TDataReader&>(readAhead) : excel;
        reader.Open();
        ASSERT_EQ(reader.GetRowCount(), static_cast<std::int64_t>(std::size(kCells)));
        reader.GotoIndex(1);
        std::size_t at = 0;
        while (reader.HasNext()) {
            ASSERT_LT(at, std::size(kCells));
            const TCell& cell = kCells[at];
            SCOPED_TRACE(cell.Children);
            for (int c = 1; c < 6; ++c) {
                TDataReader::TTypedNumber number;
                const bool offered = reader.TypedNumber(c, number);
                EXPECT_EQ(offered, cell.General);
                if (offered) {
                    std::string text;
                    number.AppendText(text);
                    std::string scratch;
                    EXPECT_EQ(text, reader.FilteredValueView(c, scratch));
                    double back = 0;
                    ASSERT_TRUE(TExcelReader::ReadRawNumber(number.Raw, back));
                    EXPECT_EQ(std::memcmp(&back, &number.Value, sizeof back), 0);
                }
            }
            reader.Next();
            ++at;
        }
        EXPECT_EQ(at, std::size(kCells));
        reader.Close();
    }
}

// The converter binds a number as it binds the General text of it, or declines it.
TEST(TypedNumbers, TheConverterBindsANumberAsItsText) {
    RegisterDatabaseClasses();
    TTableStruct model;
    model.SetDBType("Sqlite");
    model.TableName = "T";
    model.SetFieldNames({"I", "R", "N"});
    model.FieldTypes = {{"I", ftLargeint}, {"R", ftFloat}, {"N", ftFMTBcd}};
    TSqlCreator creator;
    creator.SetTableStruct(&model);
    creator.Prepare();
    TColumnConverter typed;
    TColumnConverter text;
    typed.Prepare(creator);
    text.Prepare(creator);
    EXPECT_TRUE(typed.TakesNumber(0));
    EXPECT_TRUE(typed.TakesNumber(1));
    EXPECT_FALSE(typed.TakesNumber(2));
    const double numbers[] = {0.0, -0.0, 1, -5, 9007199254740993.0, 123456789012345678.0, 999999999999999999.0,
                              1e18, 1.5e18, 9.2233720368547758e18, 0.1, -7.25, 0.30000000000000004, 1e-300,
                              5e-324, 0.0001, 0.0000999, -0.00001234, 123456789012345.67, 999999999999999.9,
                              1e15 + 0.5, 1e300, 1.0 / 3, std::numeric_limits<double>::max()};
    for (const double number : numbers) {
        std::string general;
        TXLSWorksheet::AppendGeneralText(general, number, '.');
        for (std::size_t column = 0; column < 2; ++column) {
            SCOPED_TRACE(general + " column " + std::to_string(column));
            TValue value = TValue::Text("left from the last row");
            if (!typed.NumberInto(column, number, value)) continue;
            TValue expected;
            ASSERT_NO_THROW(expected = text.Value(column, general));
            EXPECT_EQ(value, expected);
            if (expected.Kind() == TValueKind::Float) {
                const double a = value.AsFloat(), b = expected.AsFloat();
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);  // a negative zero too
            }
        }
    }
}

// The rows a load leaves, its bad file and its messages: with numbers as numbers (read ahead and
// not) and all as texts alike, into integer, real, decimal, date and text columns.
TEST(TypedNumbers, ALoadLeavesTheRowsTheTextsLeave) {
    const auto app = TConvertApp::Create<test::TProductTestApp>();
    for (const int kind : {0, 1, 2}) {
        TTempDir dir;
        const std::string file = kind == 2 ? XlsWorkbook(dir) : Workbook(dir, "cells.xlsx", kind == 1);
        const std::string bad = dir.Path("cells_bad.csv");
        struct TRun {
            bool Typed;
            TConvertItem::TReadAhead Ahead;
        };
        std::vector<std::string> results;
        for (const TRun run : {TRun{false, TConvertItem::TReadAhead::Auto}, TRun{true, TConvertItem::TReadAhead::Auto},
                               TRun{true, TConvertItem::TReadAhead::Never}}) {
            test::TSqliteTarget target(
                "create table T (ID integer, I integer check (I is null or I <> 7), R real, N numeric, D date, "
                "T varchar(60));");
            std::filesystem::remove(bad);
            TGridDataConverter::TypedNumbers = run.Typed;
            TConvertItem::ReadAheadMode = run.Ahead;
            const std::string session = dir.Write(
                "cells.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                             "SourceFile=" + file + "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n");
            TConvertSessionCmdHandler handler(*app->SessionObjectFactory);
            const std::string log = dir.Path("run.log");
            std::filesystem::remove(log);
            handler.Run(session, log);
            TGridDataConverter::TypedNumbers = true;
            TConvertItem::ReadAheadMode = TConvertItem::TReadAhead::Auto;
            // The row errors of the log, without the time each line starts with.
            std::string errors;
            const std::string text = TTempDir::Read(log);
            for (std::size_t from = 0; from < text.size();) {
                std::size_t end = text.find('\n', from);
                if (end == std::string::npos) end = text.size();
                const std::string line = text.substr(from, end - from);
                if (line.find("column") != std::string::npos || line.find("Write error") != std::string::npos)
                    errors += line.substr(line.find("] ") == std::string::npos ? 0 : line.find("] ") + 2) + "\n";
                from = end + 1;
            }
            results.push_back(
                SqliteRows(target.Dir.Path("target.db"),
                           "select ID, I, typeof(I), printf('%!.17g', R), typeof(R), N, typeof(N), D, T from T "
                           "order by ID") +
                "-- bad file\n" + (std::filesystem::exists(bad) ? TTempDir::Read(bad) : std::string()) +
                "-- errors\n" + errors + "-- total " + std::to_string(handler.TotalRecords));
        }
        SCOPED_TRACE(file + (kind == 1 ? " 1904" : ""));
        // The text road's own result shows the cases: some rows loaded, some refused.
        EXPECT_NE(results[0].find("1|1|integer|1.0|real|1|integer"), std::string::npos) << results[0];
        EXPECT_NE(results[0].find("'0.1' is not a valid integer value"), std::string::npos) << results[0];
        EXPECT_NE(results[0].find("\"7\""), std::string::npos) << results[0];
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(results[2], results[0]);
    }
}

}  // namespace
}  // namespace qm
