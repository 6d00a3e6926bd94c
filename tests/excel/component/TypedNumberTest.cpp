#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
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
#include "excel/model/XLSMask.h"
#include "foundation/UFormatSettings.h"
#include "foundation/UReadAheadDataReader.h"
#include "session/UConvertItem.h"
#include "session/UGridDataConverter.h"
#include "tests/excel/xls/XlsFixture.h"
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

// A sheet "Data" with a header of the names and one row per cell: its number as the first column,
// the cell (its attributes, '>' and its children) in every other column.
std::string CellsWorkbook(const TTempDir& dir, const std::string& name, bool date1904, const char* styles,
                          const std::vector<std::string>& names, const std::vector<std::string>& cells) {
    const int columns = static_cast<int>(names.size());
    std::string data = "<row r=\"1\">";
    for (int c = 0; c < columns; ++c)
        data += "<c r=\"" + test::ColumnLetters(c) + "1\" t=\"inlineStr\"><is><t>" +
                names[static_cast<std::size_t>(c)] + "</t></is></c>";
    data += "</row>";
    int row = 2;
    for (const std::string& cell : cells) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(row - 1) + "</v></c>";
        for (int c = 1; c < columns; ++c) data += "<c r=\"" + test::ColumnLetters(c) + r + "\"" + cell + "</c>";
        data += "</row>";
        ++row;
    }
    test::TXlsxParts parts;
    parts.Styles = styles;
    if (date1904) parts.WorkbookPr = "<workbookPr date1904=\"1\"/>";
    parts.Sheets = {{"Data", test::SheetXml(data)}};
    return parts.Write(dir, name);
}

// A header ID, R, I, N, D, T and one row per cell: its number as ID, the cell in every other
// column. The real column comes first, so that a row the integer column refuses has set its real
// as a number already.
std::string Workbook(const TTempDir& dir, const std::string& name, bool date1904) {
    std::vector<std::string> cells;
    for (const TCell& cell : kCells) cells.push_back(std::string(cell.Attributes) + ">" + cell.Children);
    return CellsWorkbook(dir, name, date1904, kStyles, {"ID", "R", "I", "N", "D", "T"}, cells);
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

// The event road's reader of the sheet "Data", its first row the header, read ahead or not; open.
struct TSheetReader {
    TSheetReader(const std::string& file, bool ahead)
        : Reader(ahead ? static_cast<TDataReader&>(ReadAhead) : static_cast<TDataReader&>(Excel)) {
        static_cast<TNativeExcelObject*>(Excel.ExcelObject)->Streamed = true;
        Excel.FileName = file;
        Excel.SetSheetName("Data");
        Excel.SetHasHeader(true);
        Reader.Open();
    }
    TExcelReader Excel{std::make_unique<TNativeExcelObject>()};
    TReadAheadDataReader ReadAhead{&Excel};
    TDataReader& Reader;
};

// The reader offers a number exactly where the text it gives is the General text of that
// number, with and without reading ahead; the number's text is that very text.
TEST(TypedNumbers, TheReaderOffersGeneralNumbersWithTheirOwnText) {
    TTempDir dir;
    const std::string file = Workbook(dir, "cells.xlsx", false);
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read directly");
        TSheetReader sheet(file, ahead);
        TDataReader& reader = sheet.Reader;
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
    model.SetFieldNames({"I", "R", "N", "M"});
    model.FieldTypes = {{"I", ftLargeint}, {"R", ftFloat}, {"N", ftFMTBcd}, {"M", ftFMTBcd}};
    // SQLite keeps a decimal of a numeric column as a number: it takes numbers too.
    model.FieldDBTypes.SetValue("M", "NUMERIC(12,2)");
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
    EXPECT_TRUE(typed.TakesNumber(3));
    const double numbers[] = {0.0, -0.0, 1, -5, 9007199254740993.0, 123456789012345678.0, 999999999999999999.0,
                              1e18, 1.5e18, 9.2233720368547758e18, 0.1, -7.25, 0.30000000000000004, 1e-300,
                              5e-324, 0.0001, 0.0000999, -0.00001234, 123456789012345.67, 999999999999999.9,
                              1e15 + 0.5, 1e300, 1.0 / 3, std::numeric_limits<double>::max()};
    for (const double number : numbers) {
        std::string general;
        TXLSWorksheet::AppendGeneralText(general, number, '.');
        for (const std::size_t column : {0, 1, 3}) {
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

// The rows a load of the workbook into the table leaves, its bad file, the row errors of its log
// and its total: three runs, with all values as texts, then with numbers and dates handed over as
// such, read ahead and not.
std::vector<std::string> LoadThreeWays(const TConvertApp& app, const TTempDir& dir, const std::string& file,
                                       const std::string& createTable, const std::string& select) {
    const std::string bad = dir.Path(std::filesystem::path(file).stem().string() + "_bad.csv");
    struct TRun {
        bool Typed;
        TConvertItem::TReadAhead Ahead;
    };
    std::vector<std::string> results;
    for (const TRun run : {TRun{false, TConvertItem::TReadAhead::Always}, TRun{true, TConvertItem::TReadAhead::Always},
                           TRun{true, TConvertItem::TReadAhead::Never}}) {
        test::TSqliteTarget target(createTable);
        std::filesystem::remove(bad);
        TGridDataConverter::TypedNumbers = run.Typed;
        TConvertItem::ReadAheadMode = run.Ahead;
        const std::string session = dir.Write(
            "cells.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                         "SourceFile=" + file + "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n");
        TConvertSessionCmdHandler handler(*app.SessionObjectFactory);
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
        results.push_back(SqliteRows(target.Dir.Path("target.db"), select) + "-- bad file\n" +
                          (std::filesystem::exists(bad) ? TTempDir::Read(bad) : std::string()) + "-- errors\n" +
                          errors + "-- total " + std::to_string(handler.TotalRecords));
    }
    return results;
}

// The rows a load leaves, its bad file and its messages: with numbers as numbers (read ahead and
// not) and all as texts alike, into integer, real, decimal, date and text columns.
TEST(TypedNumbers, ALoadLeavesTheRowsTheTextsLeave) {
    const auto app = TConvertApp::Create<test::TProductTestApp>();
    for (const int kind : {0, 1, 2}) {
        TTempDir dir;
        const std::string file = kind == 2 ? XlsWorkbook(dir) : Workbook(dir, "cells.xlsx", kind == 1);
        const std::vector<std::string> results = LoadThreeWays(
            *app, dir, file,
            "create table T (ID integer, I integer check (I is null or I <> 7), R real, N numeric, D date, "
            "T varchar(60));",
            "select ID, I, typeof(I), printf('%!.17g', R), typeof(R), N, typeof(N), D, T from T order by ID");
        SCOPED_TRACE(file + (kind == 1 ? " 1904" : ""));
        // The text road's own result shows the cases: some rows loaded, some refused.
        EXPECT_NE(results[0].find("1|1|integer|1.0|real|1|integer"), std::string::npos) << results[0];
        EXPECT_NE(results[0].find("'0.1' is not a valid integer value"), std::string::npos) << results[0];
        EXPECT_NE(results[0].find("\"7\""), std::string::npos) << results[0];
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(results[2], results[0]);
    }
}

// Date formats of the dates table: 1 "yyyy-mm-dd", 2 "yyyy-mm-dd hh:mm:ss", 3 the built-in short
// date (14), 4 the built-in date and time (22), 5 seconds with fractions, 6 "dd/mm/yyyy", 7 the
// date separator and no seconds, 8 "YYYY-MM-DD", 9 a time alone, 10 "yyyy-mm-dd hh:mm:ss" with its
// section for negatives.
const char* const kDateStyles =
    "<numFmts count=\"8\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"yyyy-mm-dd hh:mm:ss.000\"/>"
    "<numFmt numFmtId=\"167\" formatCode=\"dd/mm/yyyy\"/>"
    "<numFmt numFmtId=\"168\" formatCode=\"yyyy/mm/dd hh:mm\"/>"
    "<numFmt numFmtId=\"169\" formatCode=\"YYYY-MM-DD\"/>"
    "<numFmt numFmtId=\"170\" formatCode=\"hh:mm:ss\"/>"
    "<numFmt numFmtId=\"171\" formatCode=\"yyyy-mm-dd hh:mm:ss;@\"/></numFmts>"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"11\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"165\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/><xf numFmtId=\"22\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"166\" applyNumberFormat=\"1\"/><xf numFmtId=\"167\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"168\" applyNumberFormat=\"1\"/><xf numFmtId=\"169\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"170\" applyNumberFormat=\"1\"/><xf numFmtId=\"171\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";

// Serials: dates, times of day that round to the second and to the next day, the first and last
// days of the four-digit years and beyond, the days of the 1900 leap-year bug, a time alone,
// negatives, and some for the 1904 count.
const char* const kSerials[] = {
    "61", "45292", "45292.75", "45292.573599537037", "45292.999994212963", "45292.99999421",
    "45292.0000057870", "45292.5000001", "0.5", "0", "1", "59", "60", "-1", "-700000", "2958465",
    "2958465.999994", "2958465.99999999", "2958466", "1E+7", "36526.000011574074", "73050.5",
    "-1401", "-1462.25", "1E-320"};

// A header ID, D, S, T and one row per date format and serial, the cell in every other column;
// then a text, a boolean and a formula's number in date formats.
std::string DatesWorkbook(const TTempDir& dir, const std::string& name, bool date1904) {
    std::vector<std::string> cells;
    for (int style = 0; style <= 10; ++style)
        for (const char* serial : kSerials)
            cells.push_back(" s=\"" + std::to_string(style) + "\"><v>" + serial + "</v>");
    cells.push_back(" s=\"1\" t=\"inlineStr\"><is><t>2024-01-05</t></is>");
    cells.push_back(" s=\"2\" t=\"b\"><v>1</v>");
    cells.push_back(" s=\"2\"><f>45292+0.25</f><v>45292.25</v>");
    return CellsWorkbook(dir, name, date1904, kDateStyles, {"ID", "D", "S", "T"}, cells);
}

// The text of a date handed over as such is the text its format shows: across the years, at the
// half seconds, and at both ends of the range.
TEST(TypedNumbers, ADateHasTheTextItsFormatShows) {
    TExcelMask date, dateTime;
    date.SetMask("yyyy-mm-dd");
    dateTime.SetMask("yyyy-mm-dd hh:mm:ss");
    std::vector<double> serials;
    for (const char* serial : kSerials) serials.push_back(std::strtod(serial, nullptr));
    std::uint64_t state = 42;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double day = 61 + static_cast<double>(state >> 33) / static_cast<double>(1ULL << 31) * 2958405;
        // Whole days, whole and half seconds, and any fraction.
        const double seconds = static_cast<double>((state >> 7) % (86400 * 2)) / 2;
        serials.push_back(i % 3 == 0 ? std::floor(day) : i % 3 == 1 ? std::floor(day) + seconds / 86400 : day);
    }
    serials.insert(serials.end(), {61, 60.999999, 2958465.9999942, 2958465.9999943, 45292.5 / 86400 + 45292});
    std::size_t offered = 0;
    for (const double serial : serials) {
        if (!TExcelObject::IsIsoDateSerial(serial)) continue;
        ++offered;
        for (const bool withTime : {false, true}) {
            std::string text;
            TExcelObject::AppendIsoDateText(text, serial, withTime);
            ASSERT_EQ(text, (withTime ? dateTime : date).FormatNumber(serial)) << std::setprecision(17) << serial;
        }
    }
    EXPECT_GT(offered, serials.size() * 9 / 10);
    EXPECT_FALSE(TExcelObject::IsIsoDateSerial(60));
    EXPECT_FALSE(TExcelObject::IsIsoDateSerial(2958465.99999999));
    EXPECT_FALSE(TExcelObject::IsIsoDateSerial(-1));

    // The reader offers the dates of those two formats (and of "YYYY-MM-DD") and no other, with
    // the text it gives for the cell, read ahead or not.
    TTempDir dir;
    for (const bool date1904 : {false, true}) {
        const std::string file = DatesWorkbook(dir, "dates.xlsx", date1904);
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(ahead ? "read ahead" : "read directly") + (date1904 ? " 1904" : ""));
            TSheetReader sheet(file, ahead);
            TDataReader& reader = sheet.Reader;
            reader.GotoIndex(1);
            std::size_t row = 0, dates = 0;
            while (reader.HasNext()) {
                // The last rows: a text, a boolean and a formula's number in the formats 1, 2, 2.
                const std::size_t formats = 11 * std::size(kSerials);
                const std::size_t style = row < formats ? row / std::size(kSerials) : row == formats ? 1 : 2;
                TDataReader::TTypedNumber value;
                if (reader.TypedNumber(1, value) && value.Kind != TDataReader::TTypedKind::Number) {
                    ++dates;
                    EXPECT_TRUE(style == 1 || style == 2 || style == 8) << row;
                    EXPECT_EQ(value.Kind == TDataReader::TTypedKind::DateTime, style == 2) << row;
                    std::string text, scratch;
                    value.AppendText(text);
                    EXPECT_EQ(text, reader.FilteredValueView(1, scratch)) << row;
                }
                reader.Next();
                ++row;
            }
            EXPECT_GE(dates, std::size(kSerials));
            reader.Close();
        }
    }
}

// The dates of a load: handed over as dates, they leave the rows, the bad file, the messages and
// the totals their texts leave, in date, date-time and text columns, whatever the
// workbook's date system, the writer of the workbook and the session's date and time forms.
TEST(TypedNumbers, DatesLeaveTheRowsTheirTextsLeave) {
    const auto app = TConvertApp::Create<test::TProductTestApp>();
    TTempDir dir;
    std::vector<std::string> files = {DatesWorkbook(dir, "ours.xlsx", false), DatesWorkbook(dir, "ours1904.xlsx", true)};
    // openpyxl writes its dates with formats of its own unless told which.
    const std::string theirs = dir.Path("openpyxl.xlsx");
    ASSERT_EQ(test::Python("import sys, datetime, openpyxl\n"
                           "b = openpyxl.Workbook(); s = b.active; s.title = 'Data'\n"
                           "s.append(['ID', 'D', 'S', 'T'])\n"
                           "values = [datetime.datetime(2024, 1, 5, 13, 45, 59), datetime.datetime(1900, 3, 1),\n"
                           "          datetime.datetime(9999, 12, 31, 23, 59, 59, 999999), datetime.date(2024, 2, 29),\n"
                           "          datetime.datetime(2024, 1, 5, 23, 59, 59, 500000), datetime.time(12, 30)]\n"
                           "formats = [None, 'yyyy-mm-dd', 'yyyy-mm-dd hh:mm:ss', 'yyyy-mm-dd h:mm']\n"
                           "n = 0\n"
                           "for v in values:\n"
                           "    for f in formats:\n"
                           "        n += 1; s.append([n, v, v, v])\n"
                           "        if f:\n"
                           "            for c in s[n + 1][1:]: c.number_format = f\n"
                           "b.save(sys.argv[1]); print('ok')\n",
                           theirs),
              "ok\n");
    files.push_back(theirs);
    TFormatSettings iso = TFormatSettings::Default();
    iso.ShortDateFormat = "yyyy-MM-dd";
    iso.LongTimeFormat = "HH:mm:ss";
    iso.DateSeparator = '-';
    TFormatSettings dotted = TFormatSettings::Default();
    dotted.ShortDateFormat = "dd.MM.yyyy";
    dotted.LongTimeFormat = "HH.mm.ss";
    dotted.DateSeparator = '.';
    dotted.TimeSeparator = '.';
    dotted.DecimalSeparator = ',';
    const TFormatSettings saved = FormatSettings();
    for (const TFormatSettings& settings : {TFormatSettings::Default(), iso, dotted}) {
        SetFormatSettings(settings);
        for (const std::string& file : files) {
            SCOPED_TRACE(file + " " + settings.ShortDateFormat);
            const std::vector<std::string> results = LoadThreeWays(
                *app, dir, file,
                "create table T (ID integer, D date check (D is null or D <> '2024-01-01'), S datetime, "
                "T varchar(60));",
                "select ID, D, typeof(D), S, T from T order by ID");
            // The text road's own result shows the cases: dates stored, a row refused.
            EXPECT_NE(results[0].find("2024-01-0"), std::string::npos) << results[0];
            EXPECT_EQ(results[1], results[0]);
            EXPECT_EQ(results[2], results[0]);
        }
    }
    SetFormatSettings(saved);
}

// An unload hands the numbers of number columns to the workbook as numbers: every road (a new
// .xls and .xlsx, streamed, and an .xls updated through the model; read ahead and not) writes the
// cells the texts write, with '.' and with ',' as the decimal separator. Around 2^53, at the ends
// of the integers, zeros, tiny, huge and infinite floats, a float in an integer column, NULLs,
// empty and other texts in number columns.
TEST(TypedNumbers, AnUnloadWritesTheCellsTheTextsWrite) {
    const auto app = TConvertApp::Create<test::TProductTestApp>();
    test::TSqliteTarget db(
        "create table U (ID integer, I integer, R real, N numeric(12,2), F float, D date, T varchar(20));");
    db.Execute(
        "insert into U values"
        " (1, 9007199254740991, -0.0, 12, 0.1, '2024-02-29', 'a'),"
        " (2, 9007199254740992, 1e-300, 12.5, 1.0 / 3, '1899-12-30', ''),"
        " (3, 9007199254740993, 0.1, null, -7.25, null, null),"
        " (4, -9007199254740993, 0.1 + 0.2, '', 5e-324, '', 'x'),"
        " (5, 9223372036854775807, 1e300, 'abc', 9e999, 'not a date', '12'),"
        " (6, -9223372036854775808, 1234567890123456789.0, 99999999999999.99, -9e999, null, null),"
        " (7, 999999999999999, 1e15, 1e15, 999999999999999.9, null, null),"
        " (8, 1000000000000000, 123456789012345680.0, -0.0, 1e16, null, null),"
        " (9, null, 9007199254740993.0, 2.5, 1e21, null, null),"
        " (10, '', 5e-324, '7', 123456.0, null, null),"
        " (11, 'x7', -123.456, 1e-5, 1e15 + 0.5, null, null),"
        " (12, 2.5, 1e16, -0.5, 0, null, null),"
        " (13, 0, 1e21, 1e300, -0.0, null, null),"
        " (14, -5, 123456.0, 123456789012345678, 2e53, null, null);");
    TTempDir dir;
    // Every cell of every sheet as the reader we did not write finds it: its type and value.
    const std::string cellsScript =
        "import sys\n"
        "p = sys.argv[1]\n"
        "if p.endswith('.xls'):\n"
        "  import xlrd\n"
        "  for s in xlrd.open_workbook(p).sheets():\n"
        "    print(s.name)\n"
        "    for r in range(s.nrows):\n"
        "      print(repr([(x.ctype, x.value) for x in s.row(r)]))\n"
        "else:\n"
        "  import openpyxl\n"
        "  for s in openpyxl.load_workbook(p).worksheets:\n"
        "    print(s.title)\n"
        "    for r in s.iter_rows(values_only=True): print(repr([(type(v).__name__, v) for v in r]))\n";
    const TFormatSettings saved = FormatSettings();
    TFormatSettings comma = TFormatSettings::Default();
    comma.DecimalSeparator = ',';
    comma.ThousandSeparator = '.';
    for (const TFormatSettings& settings : {TFormatSettings::Default(), comma}) {
        SetFormatSettings(settings);
        for (const std::string ext : {"xls", "xlsx"}) {
            struct TRun {
                bool Typed;
                TConvertItem::TReadAhead Ahead;
            };
            std::vector<std::string> cells, bytes;
            for (const TRun run : {TRun{false, TConvertItem::TReadAhead::Auto}, TRun{true, TConvertItem::TReadAhead::Auto},
                                   TRun{true, TConvertItem::TReadAhead::Never}}) {
                TGridDataConverter::TypedNumbers = run.Typed;
                TConvertItem::ReadAheadMode = run.Ahead;
                const std::string file = dir.Path("u." + ext);
                std::filesystem::remove(file);
                std::filesystem::remove(file + ".bak");
                // A new workbook (streamed), then the same rows into a copy of it (the model).
                for (const bool replace : {true, false}) {
                    const std::string session = dir.Write(
                        "u.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Excel\r\n"
                                 "SourceTable=U\r\nDestFile=" + file + "\r\nSheetName=" + (replace ? "New" : "Old") +
                                 "\r\nSaveType=Replace\r\nReplaceExistFile=" + (replace ? "-1" : "0") + "\r\n");
                    TConvertSessionCmdHandler handler(*app->SessionObjectFactory);
                    handler.Run(session, dir.Path("run.log"));
                    EXPECT_EQ(handler.TotalRecords, 14);
                    if (replace) bytes.push_back(TTempDir::Read(file));
                }
                TGridDataConverter::TypedNumbers = true;
                TConvertItem::ReadAheadMode = TConvertItem::TReadAhead::Auto;
                cells.push_back(test::Python(cellsScript, file));
            }
            SCOPED_TRACE(ext + " with '" + settings.DecimalSeparator + "'");
            // The texts' own result shows the cases: an integer beyond 2^53 and an infinity stay
            // texts, a float of an integer column has the locale's text.
            const std::string& texts = cells[0];
            EXPECT_NE(texts.find("9007199254740993'"), std::string::npos) << texts;
            EXPECT_NE(texts.find("'INF'"), std::string::npos) << texts;
            EXPECT_NE(texts.find(settings.DecimalSeparator == ',' ? "'2,5'" : "2.5"), std::string::npos) << texts;
            EXPECT_NE(texts.find("1e-300"), std::string::npos) << texts;
            EXPECT_EQ(cells[1], texts);
            EXPECT_EQ(cells[2], texts);
            // The .xls written anew: the same bytes.
            if (ext == "xls") {
                EXPECT_EQ(bytes[1], bytes[0]);
                EXPECT_EQ(bytes[2], bytes[0]);
            }
        }
    }
    SetFormatSettings(saved);
}

}  // namespace
}  // namespace qm
