// The workbook component reading .xlsx packages made from literal parts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "excel/book/XLSBook.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/xlsx/XLSReadXLSX.h"
#include "tests/excel/component/XlsxFixture.h"
#include "tests/foundation/ThreadCount.h"

namespace qm {
namespace {

using test::SheetXml;
using test::TXlsxParts;

// Pins the settings that formatted texts depend on, so that the expected strings do not change
// with the machine's locale. Number format 14 is the short date, which is why serial 45000 shows
// as 2023-03-15 in the tests below.
TFormatSettings Pinned() {
    TFormatSettings fs;
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.DecimalSeparator = '.';
    return fs;
}

// Reads the parts as a package, after checking that a reader we did not write opens it too.
struct TRead {
    // Members are destroyed in reverse order, so the folder outlives the book that was read from
    // it.
    TTempDir dir;
    TXLSBook book{Pinned()};
    std::string path;

    // Pass false for a package that openpyxl would refuse or that it need not see. The check uses
    // EXPECT, so our own reader still runs after openpyxl fails and both results show up in one
    // run.
    explicit TRead(const TXlsxParts& parts, bool openpyxl = true) {
        path = parts.Write(dir, "book.xlsx");
        if (openpyxl) {
            const std::string seen = test::Openpyxl(path);
            EXPECT_EQ(seen.find("Traceback"), std::string::npos) << seen;
        }
        // Has to be set before ReadFile, so that the warnings of the read are collected in the
        // list that Warned and the tests go through.
        book.GetErrors().SaveToList = true;
        book.ReadFile(path);
    }
    TXLSWorksheet& Sheet(int32_t i = 0) { return *book.Items(i); }
    // Tells whether at least one message has the code; tests that need the count go through the
    // messages themselves. The cast lets a const method call GetErrors, and the list is only read.
    bool Warned(int32_t code) const {
        for (const auto& m : const_cast<TXLSBook&>(book).GetErrors().Messages()) {
            if (m.Code == code) return true;
        }
        return false;
    }
};

// The s attribute of a cell is an index into cellXfs: 0 is General, 1 the short date (format 14)
// and 2 the custom format 164, a percentage with two decimals. The tests rely on this order. The
// two fills are the ones spreadsheet programs expect in the first two places.
const char* const kStyles =
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00%\"/></numFmts>"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
    "patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>";

// Covers one cell of each basic type, read back as shown text, stored text, formula and variant.
// The accessors take the column first and then the row, both from zero, so (1, 1) is B2 and (5, 1)
// is F2.
TEST(XlsxRead, GridCellsGiveTheirFormattedTexts) {
    TXlsxParts parts;
    parts.Styles = kStyles;
    parts.SharedStrings = "<si><t>Name</t></si>";
    parts.Sheets.push_back(
        {"Sheet1", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                            "<row r=\"2\"><c r=\"B2\" s=\"1\"><v>45000</v></c><c r=\"C2\"><f>B2+1</f><v>45001</v></c>"
                            "<c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"e\"><v>#DIV/0!</v></c>"
                            "<c r=\"F2\" s=\"2\"><v>0.125</v></c></row>")});
    TRead r(parts);
    TXLSWorksheet& s = r.Sheet();
    EXPECT_EQ(s.AsFmtString(0, 0), "Name");
    EXPECT_EQ(s.AsFmtString(1, 1), "2023-03-15");
    // C2 has no s attribute and so falls to style 0: its date serial shows as a plain number
    // although B2, to which its formula refers, is formatted as a date.
    EXPECT_EQ(s.AsFmtString(2, 1), "45001");
    EXPECT_EQ(s.AsFmtString(3, 1), "TRUE");
    EXPECT_EQ(s.AsFmtString(4, 1), "#DIV/0!");
    EXPECT_EQ(s.AsFmtString(5, 1), "12.50%");
    // The same cell as above without its format: the stored number and not the date.
    EXPECT_EQ(s.AsString(1, 1), "45000");
    EXPECT_EQ(s.AsFormula(2, 1), "B2+1");
    // A cell that does not exist gives the integer 0 as a variant, not a null or an empty text.
    const TValue empty = s.AsVariant(7, 7);
    ASSERT_EQ(empty.Kind(), TValueKind::Integer);
    EXPECT_EQ(empty.AsInteger(), 0);
    EXPECT_EQ(s.AsVariant(3, 1).AsBoolean(), true);
    EXPECT_EQ(s.AsVariant(5, 1).AsFloat(), 0.125);
}

// In a shared formula only the master carries the text, and each child names the group by si. The
// groups here are 0 and 2, so the reader may not assume that the numbers run without gaps.
TEST(XlsxRead, SharedAndArrayFormulasRowsAndColumns) {
    TXlsxParts parts;
    parts.Sheets.push_back(
        {"S", SheetXml("<row r=\"1\" ht=\"15\" customHeight=\"1\">"
                       "<c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>2</v></c>"
                       "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"2\">B1+1</f><v>2</v></c></row>"
                       "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
                       "<c r=\"C2\"><f t=\"shared\" si=\"2\"/><v>3</v></c></row>"
                       "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>",
                       "<cols><col min=\"2\" max=\"4\" width=\"12\" customWidth=\"1\"/></cols>")});
    parts.Sheets.push_back(
        {"T", SheetXml("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:B2\">{1,2;3,4}</f><v>1</v></c>"
                       "<c r=\"B1\"><v>2</v></c></row><row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row>")});
    TRead r(parts);
    TXLSWorksheet& s = r.Sheet(0);
    // The master's relative references move by the distance from master to child: A3 lies two rows
    // below A1, so B1*2 becomes B3*2.
    EXPECT_EQ(s.AsFormula(0, 2), "B3*2");
    EXPECT_EQ(s.AsFormula(0, 1), "B2*2");
    EXPECT_EQ(s.AsFormula(2, 1), "B2+1");
    EXPECT_EQ(s.AsString(0, 2), "6");
    ASSERT_NE(s.Cells.FindRowRecord(0), nullptr);
    // Heights are held in twentieths of a point: 15 points give 300. Row 2 states no height, and
    // its record holds 0xFFFF instead.
    EXPECT_EQ(s.Cells.FindRowRecord(0)->Height, 300);
    EXPECT_EQ(s.Cells.FindRowRecord(1)->Height, 0xFFFF);
    // The file counts columns from 1 and the model from 0, so min 2 and max 4 become 1 and 3. The
    // range stays one record and is not split into three.
    ASSERT_EQ(s.Sheet.Columns.Count(), 1);
    EXPECT_EQ(s.Sheet.Columns.GetItems(0)->min, 1);
    EXPECT_EQ(s.Sheet.Columns.GetItems(0)->max, 3);

    TXLSWorksheet& t = r.Sheet(1);
    TXLSCellMMU& cells = t.Cells;
    // B1, A2 and B2, as column and row pairs. They have no f element in the file; they belong to
    // the array formula because its ref A1:B2 covers them.
    for (auto [col, row] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
        TXLSCellItem item;
        ASSERT_TRUE(cells.FindCell(col, row, item));
        // Fills the shared formula helper for this cell, so it must come before the checks of the
        // helper, which would otherwise see the state of another cell.
        cells.LoadFormula(item);
        EXPECT_EQ(cells.FormulaHelper().FormulaType, xcftArrayChild) << col << "," << row;
        EXPECT_EQ(cells.FormulaHelper().AnchorCol, 0);
        EXPECT_EQ(cells.FormulaHelper().AnchorRow, 0);
    }
    // A child of an array formula still keeps the value stored in its own cell.
    EXPECT_EQ(t.AsString(1, 1), "4");
}

// A table of odd packages, each with a function that fills the parts and one that checks what was
// read. Every case must end in a readable book, with a warning where something was replaced or
// left out, and not in an exception.
TEST(XlsxRead, SoundBehaviourInsteadOfFailure) {
    struct TCase {
        const char* name;
        std::function<void(TXlsxParts&)> make;
        std::function<void(TRead&)> check;
        // Files that a strict reader refuses are not shown to openpyxl.
        bool hostile = false;
    };
    const std::vector<TCase> cases = {
        {"escape in a shared string",
         [](TXlsxParts& p) {
             // _x005F_ stands for an underscore, so the second string is the literal text _x0041_
             // and must not be decoded a second time into the letter A. Shared and inline strings
             // follow the same rule.
             p.SharedStrings = "<si><t>a_x000D_b</t></si><si><t>_x005F_x0041_</t></si>";
             p.Sheets.push_back({"S", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                               "<c r=\"B1\" t=\"s\"><v>1</v></c>"
                                               "<c r=\"C1\" t=\"inlineStr\"><is><t>x_x0009_y</t></is></c></row>")});
         },
         [](TRead& r) {
             EXPECT_EQ(r.Sheet().AsString(0, 0), "a\rb");
             EXPECT_EQ(r.Sheet().AsString(1, 0), "_x0041_");
             EXPECT_EQ(r.Sheet().AsFmtString(2, 0), "x\ty");
         }},
        {"a run font the styles part lacks",
         [](TXlsxParts& p) {
             p.Styles = kStyles;
             // The second run asks for a bold 13 point font, while the styles part has a single 11
             // point one. The missing font must not cost the text of the run.
             p.SharedStrings = "<si><r><t>plain </t></r><r><rPr><b/><sz val=\"13\"/><rFont val=\"Ghost\"/></rPr>"
                               "<t>bold</t></r></si>";
             p.Sheets.push_back({"S", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")});
         },
         [](TRead& r) { EXPECT_EQ(r.Sheet().AsString(0, 0), "plain bold"); }},
        {"date cells",
         [](TXlsxParts& p) {
             p.Styles = kStyles;
             // Cells of type d hold an ISO text that becomes a serial: 2024-02-29 is day 45351,
             // and noon adds 0.5. C1 shows that the same holds for the stored result of a formula.
             p.Sheets.push_back({"S", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-02-29</v></c>"
                                               "<c r=\"B1\" t=\"d\" s=\"1\"><v>2024-02-29T12:00:00</v></c>"
                                               "<c r=\"C1\" t=\"d\"><f>A1</f><v>2024-02-29</v></c></row>")});
         },
         [](TRead& r) {
             EXPECT_EQ(r.Sheet().AsVariant(0, 0).AsFloat(), 45351);
             EXPECT_EQ(r.Sheet().AsVariant(1, 0).AsFloat(), 45351.5);
             EXPECT_EQ(r.Sheet().AsFmtString(1, 0), "2024-02-29");
             EXPECT_EQ(r.Sheet().AsVariant(2, 0).AsFloat(), 45351);
         }},
        {"formula cells of every type, calculated or not",
         [](TXlsxParts& p) {
             p.SharedStrings = "<si><t>shared</t></si>";
             p.Sheets.push_back(
                 {"S", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><f>\"x\"</f><v>0</v></c>"
                                "<c r=\"B1\" t=\"inlineStr\"><f>\"y\"</f><is><t>inline</t></is></c>"
                                "<c r=\"C1\" t=\"str\"><f>\"\"</f><v></v></c></row>"
                                "<row r=\"2\"><c r=\"A2\"><f>1+1</f><v></v></c><c r=\"B2\" t=\"b\"><f>TRUE()</f></c>"
                                "<c r=\"C2\" t=\"e\"><f>1/0</f><v></v></c><c r=\"D2\"><f>2+2</f><v>4</v></c></row>")});
         },
         [](TRead& r) {
             EXPECT_EQ(r.Sheet().AsString(0, 0) + "|" + r.Sheet().AsString(1, 0), "shared|inline");
             // Never calculated: empty, with one warning for the sheet.
             for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(r.Sheet().AsFmtString(c, 1), "") << c;
             // D2 stands in the same row with a stored result, so the empty texts before it come
             // from the missing values and not from the row being dropped.
             EXPECT_EQ(r.Sheet().AsFmtString(3, 1), "4");
             EXPECT_TRUE(r.Warned(6110));
             int32_t warnings = 0;
             // Adds one for each message with the code. Three cells lack a result, yet the sum
             // must be 1.
             for (const auto& m : r.book.GetErrors().Messages()) warnings += m.Code == 6110;
             EXPECT_EQ(warnings, 1);
         }},
        {"the 1904 date system",
         [](TXlsxParts& p) {
             // Day 0 is 1904-01-01 in this system, so the ISO date 1904-01-02 must become 1.
             // Counted in the 1900 system it would be 1463.
             p.Styles = kStyles;
             p.WorkbookPr = "<workbookPr date1904=\"1\"/>";
             p.Sheets.push_back({"S", SheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c>"
                                               "<c r=\"B1\" s=\"1\" t=\"d\"><v>1904-01-02</v></c></row>")});
         },
         [](TRead& r) {
             EXPECT_EQ(r.Sheet().AsFmtString(0, 0), "1904-01-01");
             EXPECT_EQ(r.Sheet().AsVariant(1, 0).AsFloat(), 1);
         }},
        {"cells and rows without r",
         [](TXlsxParts& p) {
             // Without r a cell follows the previous one and a row follows the previous row. The
             // cell after B3 is therefore C3, and the row after row 3 is row 4, where the column
             // starts again at A.
             p.Sheets.push_back({"S", SheetXml("<row><c><v>1</v></c><c><v>2</v></c></row>"
                                               "<row r=\"3\"><c r=\"B3\"><v>3</v></c><c><v>4</v></c></row>"
                                               "<row><c><v>5</v></c></row>")});
         },
         [](TRead& r) {
             EXPECT_EQ(r.Sheet().AsString(0, 0), "1");
             EXPECT_EQ(r.Sheet().AsString(1, 0), "2");
             EXPECT_EQ(r.Sheet().AsString(1, 2), "3");
             EXPECT_EQ(r.Sheet().AsString(2, 2), "4");
             EXPECT_EQ(r.Sheet().AsString(0, 3), "5");
         }},
        {"a defined name that does not compile",
         [](TXlsxParts& p) {
             // The broken name keeps its source text and its place in the list, so the good one
             // after it is still item 1.
             p.DefinedNames = "<definedName name=\"Broken\">SUM(</definedName>"
                              "<definedName name=\"Good\">S!$A$1</definedName>";
             p.Sheets.push_back({"S", SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")});
         },
         [](TRead& r) {
             EXPECT_TRUE(r.Warned(6102));
             EXPECT_EQ(r.book.Names().Items(0)->GetContent(), "SUM(");
             EXPECT_EQ(r.book.Names().Items(1)->GetContent(), "S!$A$1");
         }},
        {"a shared child whose master is missing",
         [](TXlsxParts& p) {
             // No master exists for this index, so the cell keeps its value without a formula. The
             // index is also far too large to serve as the size of a list.
             p.Sheets.push_back(
                 {"S", SheetXml("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"2000000000\"/><v>7</v></c></row>")});
         },
         [](TRead& r) { EXPECT_EQ(r.Sheet().AsString(0, 0), "7"); }},
        {"a styles part with one fill and ids out of range",
         [](TXlsxParts& p) {
             // The second cell format points to a font, a fill and a number format that do not
             // exist, and B1 uses style 77 of a list of two. Both cells must still show their
             // numbers in a plain format.
             p.Styles = "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
                        "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                        "<xf numFmtId=\"300\" fontId=\"9\" fillId=\"5\" borderId=\"0\"/></cellXfs>";
             p.Sheets.push_back({"S", SheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1.5</v></c>"
                                               "<c r=\"B1\" s=\"77\"><v>2</v></c></row>")});
         },
         [](TRead& r) {
             EXPECT_TRUE(r.Warned(6101));
             EXPECT_EQ(r.Sheet().AsFmtString(0, 0), "1.5");
             EXPECT_EQ(r.Sheet().AsFmtString(1, 0), "2");
         },
         true},
        {"values that are not what their type says",
         [](TXlsxParts& p) {
             // XFD is the last column, so XFE1 lies one past the end and is left out with warning
             // 6104. C1 comes after it in the file and still has to land in its own place. A1
             // keeps its text although its type says number.
             p.Sheets.push_back({"S", SheetXml("<row r=\"1\"><c r=\"A1\"><v>abc</v></c>"
                                               "<c r=\"B1\" t=\"inlineStr\"><is><r><t>one </t></r><r><t>two</t></r></is></c>"
                                               "<c r=\"XFE1\"><v>1</v></c><c r=\"C1\" t=\"b\"><v>T</v></c></row>")});
         },
         [](TRead& r) {
             EXPECT_EQ(r.Sheet().AsString(0, 0), "abc");
             EXPECT_TRUE(r.Warned(6105));
             EXPECT_EQ(r.Sheet().AsString(1, 0), "one two");
             EXPECT_TRUE(r.Warned(6104));
             EXPECT_EQ(r.Sheet().AsString(2, 0), "TRUE");
         },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own parts, folder and book, so warnings of one case cannot satisfy
        // the check of another.
        TXlsxParts parts;
        c.make(parts);
        TRead r(parts, !c.hostile);
        c.check(r);
    }
}

TEST(XlsxRead, NumberTextsAndCellReferencesReadExactly) {
    // Each text gives the double that a correctly rounding parse gives, to the last bit.
    const std::vector<std::string> numbers = {
        "29257.17", "0.1", "0.7365", "-0", "-12.5", "007", "123456789012345", "999999999999999.9",
        "1234567890123456", "0.000000000000001", "37543.04241898148", "0.30000000000000004", "1e5",
        "+3.5", " 7 ", "1.", ".5", "4503599627370497", "9007199254740993", "2.2250738585072014e-308"};
    std::string rows;
    // Text i goes into column A of row i + 1, so the 20 texts fill rows 1 to 20 and do not meet
    // the reference cells from row 30 on. The cell that names F1 goes to row 1 but to another
    // column.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\"><v>" + numbers[i] + "</v></c></row>";
    // References: plain, lowercase, absolute, a leading zero, the last column and row, one past.
    rows += "<row r=\"30\"><c r=\"B30\"><v>1</v></c><c r=\"c30\"><v>2</v></c><c r=\"$D$30\"><v>3</v></c>"
            "<c r=\"E030\"><v>4</v></c><c r=\"XFD30\"><v>5</v></c><c r=\"XFE30\"><v>6</v></c>"
            "<c r=\"AAAA30\"><v>7</v></c><c r=\"F1\"><v>8</v></c></row>"
            "<row r=\"1048576\"><c r=\"A1048576\"><v>9</v></c><c r=\"B1048577\"><v>10</v></c></row>"
            "<row r=\"1048577\"><c><v>11</v></c></row><row><c r=\"A0\"><v>12</v></c><c r=\"A-1\"><v>13</v></c></row>";
    TXlsxParts parts;
    parts.Sheets.push_back({"S", SheetXml(rows)});
    // openpyxl is left out because the references below are invalid on purpose.
    TRead r(parts, false);
    TXLSWorksheet& s = r.Sheet();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::string text = numbers[i];
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        // The expected value is the C library's parse of the text without its outer blanks.
        // 9007199254740993 has no exact double and must round to 9007199254740992 in both.
        const double expected = std::strtod(text.c_str(), nullptr);
        const double got = s.AsVariant(0, static_cast<int32_t>(i)).AsFloat();
        // Compares the bytes, because == would take -0 and 0 as equal and miss a lost sign.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << numbers[i] << ": " << got;
    }
    // The load's text of a General number: whole numbers as their digits, others as shown when
    // that reads back exactly, else every digit they need.
    const std::pair<std::size_t, const char*> loaded[] = {
        {0, "29257.17"}, {3, "0"}, {4, "-12.5"}, {5, "7"}, {6, "123456789012345"}, {7, "999999999999999.9"},
        {8, "1234567890123456"}, {9, "1E-15"}, {11, "0.30000000000000004"}, {12, "100000"}, {17, "4503599627370497"}};
    // The numbers on the left are indexes into the list above: index 5, the text 007, loads as 7,
    // and index 12, the text 1e5, as 100000.
    for (const auto& [row, text] : loaded) EXPECT_EQ(s.AsLoadString(0, static_cast<int32_t>(row)), text) << row;
    // Positions are column and row from zero, so {16383, 29} is XFD30. The last cell of row 30
    // names F1 and is found at {5, 0}: the reference wins over the row element around it. The
    // lowercase c30 leaves C30 empty.
    const std::vector<std::pair<std::pair<int32_t, int32_t>, std::string>> at = {
        {{1, 29}, "1"}, {{2, 29}, ""}, {{3, 29}, "3"}, {{4, 29}, "4"}, {{16383, 29}, "5"}, {{5, 0}, "8"}, {{0, 1048575}, "9"}};
    for (const auto& [pos, text] : at) EXPECT_EQ(s.AsString(pos.first, pos.second), text) << pos.first << "," << pos.second;
    // c30, XFE30, AAAA30, B1048577 and the cells of rows 0, -1 and 1048577 are skipped, in one
    // warning that counts them.
    std::vector<std::string> outside;
    for (const auto& m : r.book.GetErrors().Messages())
        if (m.Code == 6104) outside.push_back(m.Text);
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_NE(outside[0].find("7 cells of sheet \"S\", the first cell c30"), std::string::npos) << outside[0];
}

using test::ThreadCount;

TEST(XlsxRead, AFailureInTheMiddleOfALargeSheetStopsItsReading) {
    // Large enough to be inflated on a second thread; nesting too deep halfway through.
    std::string rows;
    for (int i = 1; i <= 30000; ++i)
        rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i) + "</v></c></row>";
    // Keeps the test honest: if the rows ever shrank below 1 MiB, the sheet might be read without
    // the second thread and the thread count below would prove nothing.
    ASSERT_GT(rows.size(), 1u << 20);
    std::string deep;
    for (int i = 0; i < 1200; ++i) deep += "<a>";
    // The search from the middle finds the start of a row, so the XML is well formed up to there
    // and the reading fails at the nesting. The 1200 open tags pass the limit of 1000 before the
    // missing end tags matter.
    rows.insert(rows.find("<row", rows.size() / 2), deep);
    TXlsxParts parts;
    parts.Sheets.push_back({"S", SheetXml(rows)});
    TTempDir dir;
    const std::string path = parts.Write(dir, "deep.xlsx");
    // Taken after the package is written and just before the read, so that the comparison covers
    // the read alone.
    const int before = ThreadCount();
    TXLSBook book{Pinned()};
    std::string error;
    try {
        book.ReadFile(path);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("XML nesting deeper than 1000 levels"), std::string::npos) << error;
    // The book is still alive here, so a helper thread must have ended through the failed read and
    // not through the book's destructor.
    EXPECT_EQ(test::SettledThreadCount(before), before);
}

// In a direct read the cells go to the handler and are not kept in the sheet. The mode and the
// handler have to be set before ReadFile.
TEST(XlsxRead, DirectReadHandsOutValuedCellsOnly) {
    TXlsxParts parts;
    parts.SharedStrings = "<si><t>txt</t></si>";
    parts.Sheets.push_back(
        {"Data", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"0\"/>"
                          "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"0\">A1&amp;\"x\"</f><v>txtx</v></c></row>"
                          "<row r=\"2\"><c r=\"A2\"><f t=\"array\" ref=\"A2:B2\">{1,2}</f><v>1</v></c>"
                          "<c r=\"B2\"><v>2</v></c><c r=\"C2\" t=\"str\"><f t=\"shared\" si=\"0\"/><v>x</v></c>"
                          "<c r=\"D2\" t=\"str\"><v>a_x000D_b_x005F_x0041_</v></c></row>")});
    TTempDir dir;
    const std::string path = parts.Write(dir, "direct.xlsx");
    TXLSBook book(Pinned());
    book.SetDirectRead(true);
    std::vector<std::string> seen;
    // Text cells and formulas with a text result give their text; other cells give a number, cut
    // to an integer to keep the expected strings short. The formula follows the bar and is empty
    // for a plain cell.
    book.SetOnReadCell([&](TXLSEventCell& c) {
        std::string v = c.GetCellType() == xctString || c.GetCellType() == xctStringFormula
                            ? c.GetAsString()
                            : std::to_string(static_cast<int>(c.GetAsFloat()));
        seen.push_back(c.SheetName + "!" + XssUtils::ColRowToRefStr(c.Col, c.Row) + "=" + v + "|" + c.GetFormula());
    });
    book.ReadFile(path);
    // B1, which has a style but no value, does not arrive, and neither do A2 and B2, the cells of
    // the array formula. C2 has its shared formula already moved down one row, from A1 to A2, and
    // escapes are decoded before the handler sees the text.
    EXPECT_EQ(seen, (std::vector<std::string>{"Data!A1=txt|", "Data!C1=txtx|A1&\"x\"", "Data!C2=x|A2&\"x\"",
                                                "Data!D2=a\rb_x0041_|"}));
    // The cells were handed out and not stored as well.
    EXPECT_TRUE(book.Items(0)->IsEmpty());
}

TEST(XlsxRead, EscapesDecode) {
    EXPECT_EQ(TXLSReadXLSX::DecodeEscapes("_x000D_"), "\r");
    EXPECT_EQ(TXLSReadXLSX::DecodeEscapes("_x005F_x0041_"), "_x0041_");
    // Two escapes that form a surrogate pair join into one character: D83D and DE00 give U+1F600,
    // which is four bytes in UTF-8. Converted one by one they would give invalid UTF-8.
    EXPECT_EQ(TXLSReadXLSX::DecodeEscapes("_xD83D__xDE00_"), "\xF0\x9F\x98\x80");
    // Text that only resembles an escape stays as it is: G is not a hexadecimal digit, and _x41
    // has two digits instead of four and no closing underscore.
    EXPECT_EQ(TXLSReadXLSX::DecodeEscapes("_x00G1_ _x41"), "_x00G1_ _x41");
}

// A shared string index that is not a number fails the read, naming the cell; it never reads
// as the first string.
TEST(XlsxRead, ASharedStringIndexThatIsNoNumberFailsNamingTheCell) {
    TXlsxParts parts;
    parts.SharedStrings = "<si><t>first</t></si>";
    parts.Sheets.push_back({"S", SheetXml("<row r=\"3\"><c r=\"B3\" t=\"s\"><v>x1</v></c></row>")});
    TTempDir dir;
    TXLSBook book{Pinned()};
    // Stays empty if the read does not throw, and then the search for the message below fails, so
    // a silent success is caught too.
    std::string error;
    try {
        book.ReadFile(parts.Write(dir, "bad.xlsx"));
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Shared string index \"x1\" is not a number in cell B3 of sheet \"S\""), std::string::npos)
        << error;
}

// The serials show the gap at the end of February 1900: the 28th is 59 and 1 March is 61. A time
// is a fraction of a day, so 06:00 adds 0.25, and a time without a date gives the fraction alone.
// 29 February 2023 is refused because that year has no such day.
TEST(XlsxRead, IsoDates) {
    struct TCase {
        const char* text;
        bool ok;
        double serial;
    };
    // Before 1900-03-01 a serial is one day less than the date: the 1900 system counts a
    // 29 February 1900. Dates before 1899-12-31 have no serial.
    for (const TCase& c : {TCase{"2024-02-29", true, 45351}, TCase{"1900-03-01", true, 61},
                           TCase{"1900-02-28", true, 59}, TCase{"1900-01-01", true, 1}, TCase{"1899-12-31", true, 0},
                           TCase{"1899-12-30", false, 0}, TCase{"0001-01-01", false, 0},
                           TCase{"2024-02-29T06:00:00Z", true, 45351.25}, TCase{"T12:00", true, 0.5},
                           TCase{"2023-02-29", false, 0}, TCase{"yesterday", false, 0}, TCase{"", false, 0}}) {
        double serial = 0;
        EXPECT_EQ(TXLSReadXLSX::ISO8601ToSerial(c.text, false, serial), c.ok) << c.text;
        // For a refused text only the return value counts; what is left in serial is not checked.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(serial, c.serial) << c.text;
        }
    }
}

}  // namespace
}  // namespace qm
