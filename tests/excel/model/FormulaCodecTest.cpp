/*
 * Checks the formula codec in both directions, text to token bytes and back, together with the
 * edits made directly on those bytes. Book joins a manager, four sheets, two names, one external
 * link and a fake table to a handler, and most tests push text or hand-written bytes through it.
 * Token bytes are compared literally, so these tests pin the stored layout as well as the meaning.
 * Tests that expect a failure compare the exception message or the last error code. One test
 * changes process-wide number settings and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "excel/base/XLSUtils.h"
#include "excel/model/BIFF_Names.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XLSFormula.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "foundation/UUtf8.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;
using qm::test::Bytes;
using qm::test::Cat;
using qm::test::NumPtg;

namespace {

// Tables of a fake workbook component: Table1 on the first sheet, A1:C5 with a header row and
// columns Col1, Col 2, Total.
class FakeTables : public TXLSFormulaTables {
public:
    FakeTables() {
        table_.Index = 0;
        table_.Sheet = 0;
        table_.Name = "Table1";
        // The order is first row, last row, first column, last column, so this is rows 0 to 4 and
        // columns 0 to 2.
        table_.Area = {0, 4, 0, 2};
        table_.Columns = {"Col1", "Col 2", "Total"};
    }
    // The output argument is written on a hit and left untouched on a miss, as in the two lookups
    // below.
    bool FindTable(std::string_view name, TFormulaTable& table) const override {
        if (!UUtf8::SameTextAscii(name, table_.Name)) return false;
        table = table_;
        return true;
    }
    bool TableAt(int32_t sheet, int32_t col, int32_t row, TFormulaTable& table) const override {
        // These bounds repeat the area set in the constructor; change both together, or a cell
        // inside the table stops resolving a bare bracket such as [Col1].
        if (sheet != 0 || col < 0 || col > 2 || row < 0 || row > 4) return false;
        table = table_;
        return true;
    }
    bool TableByIndex(int32_t index, TFormulaTable& table) const override {
        if (index != 0) return false;
        table = table_;
        return true;
    }

private:
    TFormulaTable table_;
};

// Member order matters. The manager receives pointers to the factory and the error manager, and
// the handler is built from the manager, so the members they depend on must be declared first. In
// return they are destroyed last.
struct Book {
    TXLSDefaultClassFactory factory;
    TXLSErrorManager errors;
    TXssManager manager;
    FakeTables tables;
    TXLSFormulaHandler handler;

    // The comma expression runs CreateMembers before the handler's constructor receives the
    // manager; a plain argument would hand over a manager whose members had not been created yet.
    explicit Book(const TFormatSettings& settings = TFormatSettings::Default())
        : manager(&factory, &errors, settings), handler((manager.CreateMembers(), manager)) {
        // The positions are part of the expected bytes: Sheet1 is 0, My Sheet 1, Sheet3 2 and
        // O'Brien 3. The blank and the apostrophe force quoting and quote doubling in decoded
        // text.
        for (const char* name : {"Sheet1", "My Sheet", "Sheet3", "O'Brien"}) manager.Worksheets().Add(-1)->Name = name;
        manager.Workbook().DefinedNames->AddName("Rate", -1);
        // Local belongs to sheet 1, so the tests reach it as 'My Sheet'!Local. It is the second
        // name added and encodes as index 1, while the global Rate is index 0.
        manager.Workbook().DefinedNames->AddName("Local", 1);
        // The first link is written [1] in numbered form, although its stored index is 0.
        manager.XLinks().Links.push_back({"Book2.xlsx", {"Data", "My Data"}});
        handler.SetTables(&tables);
    }

    // The cell given by 1 and 2 lies inside Table1 when the sheet is 0, which lets a bare bracket
    // find its table. Exceptions pass through to the caller, so tests can wrap this in What.
    Bytes Encode(std::string_view text, int32_t sheet = 0) {
        Bytes ptgs;
        handler.EncodeFormulaAt(text, ptgs, sheet, 1, 2, true);
        return ptgs;
    }
    std::string Decode(const Bytes& ptgs, bool linkNumbers = false,
                       const TFormulaSeparators& seps = TFormulaSeparators::File()) {
        // The null first argument means decoding has no cells to consult, so a token that needs
        // them raises an error.
        return handler.DecodeFormula(nullptr, 0, ptgs.data(), static_cast<int32_t>(ptgs.size()), linkNumbers, seps);
    }
    std::string RoundTrip(std::string_view text, bool linkNumbers = false) {
        return Decode(Encode(text), linkNumbers);
    }
};

// The ids of the tokens, blanks included.
std::vector<int> Ids(Bytes ptgs) {
    // The walker steps over the operands of a token, so operand bytes that happen to look like ids
    // are not collected.
    std::vector<int> ids;
    TXLSIteratePtgs walker(ptgs.data(), static_cast<int32_t>(ptgs.size()));
    while (walker.Next()) ids.push_back(*walker.Current());
    return ids;
}



}  // namespace

TEST(FormulaEncoder, TokenOrder) {
    Book book;
    // Tokens are in postfix order, which shows precedence. In 1+2*3 the 0x05 comes before 0x03, so
    // the product is formed first. 2^3^2 groups from the left, and -2^2 puts 0x13 right after the
    // first 2, so the sign binds tighter than the power. In 1=2<3, 0x09 joins 2 and 3 before 0x0B
    // compares the result with 1.
    struct Case {
        const char* text;
        // Blanks are tokens too. In "1 + 2" the first 0xA0 is the blank before the 2 and the
        // second is the blank before the plus, because a blank is stored just ahead of the token
        // it precedes in the text. An omitted argument takes a 0xF1 placeholder, so the argument
        // count stays right. 2147483647 still fits the 32-bit integer token, while 4294967296
        // falls back to 0x1F.
        std::vector<int> ids;
    } cases[] = {
        {"1+2*3", {0x89, 0x89, 0x89, 0x05, 0x03}},
        {"2^3^2", {0x89, 0x89, 0x07, 0x89, 0x07}},
        {"-2^2", {0x89, 0x13, 0x89, 0x07}},
        {"1=2<3", {0x89, 0x89, 0x89, 0x09, 0x0B}},
        {"SUM(1,2)", {0x89, 0x89, 0x82}},
        {"SIN(1)", {0x89, 0x81}},
        {"IF(,1,2)", {0xF1, 0x89, 0x89, 0x82}},
        {"IF(1,,2)", {0x89, 0xF1, 0x89, 0x82}},
        {"IF(1,2,)", {0x89, 0x89, 0xF1, 0x82}},
        {"MYFUNC(1,2)", {0x89, 0x89, 0xF2}},
        {"(A1:B2,C3)", {0x86, 0x84, 0x10, 0x15}},
        {"(A1,B1)+SUM(1,2)", {0x84, 0x84, 0x10, 0x15, 0x89, 0x89, 0x82, 0x03}},
        {"{1,2;3,4}", {0x89, 0x89, 0x89, 0x89, 0x80}},
        {"2.5", {0x1F}},
        {"2147483647", {0x89}},
        {"-2147483647", {0x89, 0x13}},
        {"4294967296", {0x1F}},
        {"NONAME+1", {0x1C, 0x89, 0x03}},
        {"1 + 2", {0x89, 0xA0, 0x89, 0xA0, 0x03}},
        {"Sheet3!A1:B2", {0xA6}},
        {"Sheet1:Sheet3!A1", {0xA3}},
        {"[Book2.xlsx]Data!A1", {0xA4}},
        {"'[1]My Data'!A1:B2", {0xA8}},
        {"Table1[[#Headers],[Col 2]]", {0xBE, 0xBD, 0xBC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Ids(book.Encode(c.text)), c.ids) << c.text;
    }
}

TEST(FormulaEncoder, FieldsAndErrors) {
    Book book;
    // Integers are four bytes, low byte first. The function token carries the argument count 2 and
    // then the two-byte function id 4.
    EXPECT_EQ(book.Encode("SUM(1,2)"), (Bytes{0x89, 1, 0, 0, 0, 0x89, 2, 0, 0, 0, 0x82, 2, 4, 0}));
    EXPECT_EQ(book.Encode("SUM()"), (Bytes{0x82, 0, 4, 0}));
    // A blank between the parentheses is not an argument, so the count is 0. The name follows as a
    // 16-bit length of 6 and two bytes per character.
    EXPECT_EQ(book.Encode("MYFUNC( )"), (Bytes{0xF2, 0, 6, 0, 'M', 0, 'Y', 0, 'F', 0, 'U', 0, 'N', 0, 'C', 0}));
    EXPECT_EQ(book.Encode("{}"), (Bytes{0x80, 0, 0, 0, 0, 0, 0}));
    const Bytes array = book.Encode("{1,2;3,4}");
    // The elements come first as ordinary tokens, and the array token closes them with its two
    // dimensions, here 2 and 2.
    EXPECT_EQ(Bytes(array.end() - 7, array.end()), (Bytes{0x80, 2, 0, 2, 0, 0, 0}));
    // Whole columns are stored as an area from row 0 to row 0xFFFFF, which is 1048575, the last
    // row of the grid.
    EXPECT_EQ(book.Encode("A:C"), (Bytes{0x86, 0, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0, 0, 0, 2, 0}));
    // The top bit of the 16-bit column marks it as absolute, so $C is 0x8002, stored as 2, 0x80.
    EXPECT_EQ(book.Encode("$A:$C"), (Bytes{0x86, 0, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0, 0, 0x80, 2, 0x80}));
    EXPECT_EQ(book.Encode("$A2"), (Bytes{0x84, 1, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(book.Encode("Rate"), (Bytes{0x83, 0, 0}));
    EXPECT_EQ(book.Encode("'My Sheet'!Local"), (Bytes{0x83, 1, 0}));
    EXPECT_EQ(book.Encode("Sheet1!#REF!"), (Bytes{0xB0, 0, 0, 0, 0, 0, 0, 4}));
    // The expected codes all differ, so a value left in LastError by the previous case cannot
    // satisfy the next one.
    for (const auto& [text, code] : {std::make_pair("(1,2)", 4018), std::make_pair("{1,2;3}", 4022),
                                     std::make_pair("Nowhere!A1", 4016), std::make_pair("[Other.xlsx]Data!A1", 4012),
                                     std::make_pair("Table9[Col1]", 4024), std::make_pair("Table1[Nope]", 4025),
                                     std::make_pair("Table1[#Nope]", 4026),
                                     std::make_pair("Table1[[Col1],[#Data]]", 4030)}) {
        EXPECT_NE(What([&] { book.Encode(text); }), "") << text;
        EXPECT_EQ(book.errors.LastError, code) << text;
    }
    // The book has one link, so number 2 is out of range and gives the same code as an unknown
    // file name.
    EXPECT_EQ(What([&] { book.Encode("[2]Data!A1"); }), "E4012: Invalid workbook name");
    EXPECT_EQ(What([&] { book.Encode("Sheet1:Sheet3!Rate"); }), "Unknown name reference");
    // A bare bracket is the table that holds the formula's cell.
    EXPECT_EQ(Ids(book.Encode("[Col1]")), (std::vector<int>{0xBD, 0xBC}));
    Bytes ptgs;
    // Text that is empty or only blanks and line breaks returns 0 instead of raising an error.
    EXPECT_EQ(book.handler.EncodeFormula("", ptgs, 0), 0);
    EXPECT_EQ(book.handler.EncodeFormula(" \r\n ", ptgs, 0), 0);
}

TEST(FormulaDecoder, Texts) {
    Book book;
    // With a comma as decimal sign, arguments are parted by semicolons and array columns by
    // backslashes; otherwise 1,5 could be read as two values.
    const TFormulaSeparators display{',', ';', '\\', ';'};
    struct Case {
        Bytes ptgs;
        std::string text;
    } cases[] = {
        {{0x89, 1, 0, 0, 0, 0x89, 2, 0, 0, 0, 0xA0, 1, 0x03}, "1 +2"},
        {{0x89, 1, 0, 0, 0, 0xA0, 2, 0x89, 2, 0, 0, 0, 0x03}, "1+  2"},
        {{0x81, 19, 0}, "PI()"},
        {{0x84, 1, 0, 0, 0, 0, 0x80}, "$A2"},
        {{0x84, 1, 0, 0, 0x80, 0, 0}, "A$2"},
        {{0x83, 0xFF, 0xFF}, "#NAME?"},
        {{0x8A, 3, 0, 'a', 0, '"', 0, 'b', 0}, "\"a\"\"b\""},
        {{0xA2, 0, 0, 0, 0, 0, 0, 1}, "'My Sheet'!A1"},
        {{0xA2, 0, 0, 0, 0, 0, 0, 3}, "'O''Brien'!A1"},
        {{0xA4, 0, 0, 0, 0x80, 0, 0x80, 0, 0, 0}, "[Book2.xlsx]Data!$A$1"},
        {{0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "'[Book2.xlsx]My Data'!A1"},
        {{0xB2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, "#REF!"},
        {Cat({NumPtg(0.1), NumPtg(1e20), {0x05}}), "0.1*1E+20"},
        {{}, "???"},
    };
    for (const Case& c : cases) EXPECT_EQ(book.Decode(c.ptgs), c.text);
    // With link numbers on, the stored link index 0 is written as [1] in place of the file name.
    EXPECT_EQ(book.Decode({0xA4, 0, 0, 0, 0x80, 0, 0x80, 0, 0, 0}, true), "[1]Data!$A$1");
    const Bytes array = book.Encode("{1,2;3,4}");
    EXPECT_EQ(book.Decode(array), "{1,2;3,4}");
    EXPECT_EQ(book.Decode(array, false, display), "{1\\2;3\\4}");
    EXPECT_EQ(book.Decode(book.Encode("SUM(1.5,2)"), false, display), "SUM(1,5;2)");
    EXPECT_EQ(book.Decode({0x80, 0, 0, 0, 0, 0, 0}), "{}");
    // These cover an operator with no operands, an illegal id, an id the decoder does not know, a
    // token cut short, an unknown function id and a token that needs cells. The cut-off reference
    // is reported as unknown, not read past its end.
    for (const auto& [ptgs, message] :
         {std::make_pair(Bytes{0x03}, "Empty decode stack"), std::make_pair(Bytes{0x00}, "Illegal ptgs 00"),
          std::make_pair(Bytes{0xA1}, "Unknown Ptg \"A1\""), std::make_pair(Bytes{0x84, 0, 0}, "Unknown Ptg \"84\""),
          std::make_pair(Bytes{0x81, 53, 0}, "Unknown function id \"53\""),
          std::make_pair(Bytes{0xB8, 0, 0, 0, 0, 0, 0}, "Decode formula with ACells = Nil")}) {
        EXPECT_EQ(What([&] { book.Decode(ptgs); }), message);
    }
    // The 257 integers have no operator to combine them, so each stays on the decode stack until
    // its limit is exceeded.
    Bytes deep;
    for (int i = 0; i < 257; ++i) deep.insert(deep.end(), {0x89, 1, 0, 0, 0});
    EXPECT_EQ(What([&] { book.Decode(deep); }), "Out of decode stack");
}

TEST(FormulaRoundTrip, TextToTokensToText) {
    // The comparison is exact, so entries must already be in the form the decoder writes,
    // including blanks, quoting, number format and letter case.
    const char* corpus[] = {
        "1+2*3", "(1+2)*3", "-2^2", "2^3^2", "1=2<3", "A1<>B1", "A1>=B1", "SUM(A1:B2,C3)", "SUM()", "PI()",
        "IF(A1>0,\"yes\",\"no\")", "IF(,1,2)", "IF(1,,2)", "MID(A1,2,3)", "MYFUNC(1,2)", "_xlfn.CONCAT(A1,B1)",
        "1 + 2", "SUM(A1, B1)", "  A1", "Sheet1!A1", "'My Sheet'!$A$1:B2", "Sheet1:Sheet3!A1", "'O''Brien'!A1",
        "SUM(Sheet1:Sheet3!A1:B2)", "[Book2.xlsx]Data!$A$1", "'[Book2.xlsx]My Data'!A1:$B$2", "Rate*2",
        "'My Sheet'!Local", "{1,2;3,4}", "{-1,\"a\";TRUE,#N/A}", "\"a\"\"b\"", "#N/A", "#REF!+1", "50%", "(A1,B1)",
        "A1:B2 B1:C3", "A:C", "$A:$C", "$1:$3", "1.5", "0.1", "1E+20", "TRUE", "FALSE", "A1&\"x\"", "-A1",
        "ROUND(A1,2)", "Table1[Col1]", "Table1[[#Headers],[Col 2]]", "Table1[[Col1]:[Total]]", "Table1[]",
        "SUM(Table1[Total])", "INDEX(A1:C3,2,2):C3", "TRUE()",
    };
    // English, then German process settings with a comma locale for LC_NUMERIC where one is installed: file text
    // stays the same.
    const TFormatSettings savedSettings = FormatSettings();
    // The name is copied because the string returned by setlocale may be overwritten by a later
    // call.
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    for (bool german : {false, true}) {
        TFormatSettings settings = savedSettings;
        if (german) {
            settings.DecimalSeparator = ',';
            settings.ThousandSeparator = '.';
            settings.ListSeparator = ';';
            SetFormatSettings(settings);
            for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
                // The first installed locale is enough. If none is installed, LC_NUMERIC stays as
                // it was and the pass still tests the changed format settings.
                if (std::setlocale(LC_NUMERIC, name)) break;
            }
        }
        // The book is created inside the loop, after the settings change, so its manager is built
        // with the settings of this pass.
        Book book(settings);
        for (const char* text : corpus) EXPECT_EQ(book.RoundTrip(text), text) << (german ? "german" : "english");
        EXPECT_EQ(book.RoundTrip("[1]Data!A1", true), "[1]Data!A1");
    }
    // Both settings are process-wide and would affect later tests. EXPECT_EQ does not leave the
    // function on a mismatch, so a failed comparison still reaches this restore.
    SetFormatSettings(savedSettings);
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
}

TEST(FormulaRoundTrip, DisplaySeparatorsReadAndWrite) {
    Book book;
    const TFormulaSeparators german{',', ';', '\\', ';'};
    book.handler.SetDisplaySeparators(german);
    Bytes ptgs;
    // Here 1,5 is a single number, so SUM gets two arguments, 1.5 and the array. The final false
    // selects the display separators, where Book passes true for file text.
    ASSERT_GT(book.handler.EncodeFormulaAt("SUM(1,5;{1\\2;3\\4})", ptgs, 0, -1, -1, false), 0);
    EXPECT_EQ(book.Decode(ptgs), "SUM(1.5,{1,2;3,4})");
    EXPECT_EQ(book.Decode(ptgs, false, german), "SUM(1,5;{1\\2;3\\4})");
}

TEST(FormulaWalker, ShiftsAndSheetRefs) {
    Book book;
    // The shift applies to the relative parts. $A1 moved by one column and one row becomes $A2,
    // while $A1 moved one column left stays put. If one corner of an area leaves the grid, the
    // whole area becomes #REF!. The reference with a sheet prefix keeps its address.
    struct Shift {
        const char* text;
        int32_t col, row;
        const char* result;
    } shifts[] = {{"A1", 1, 1, "B2"},       {"$A1", 1, 1, "$A2"}, {"$A$1", 1, 1, "$A$1"}, {"A1", -1, 0, "#REF!"},
                  {"$A1", -1, 0, "$A1"},    {"A1:B2", 1, 0, "B1:C2"}, {"A1:B2", 0, -1, "#REF!"},
                  {"SUM(A1,\"x\",B2)", 2, 3, "SUM(C4,\"x\",D5)"}, {"Sheet3!A1", 5, 5, "Sheet3!A1"}};
    for (const Shift& s : shifts) {
        Bytes ptgs = book.Encode(s.text);
        XLSFormula::OffsetRelativeRefs(ptgs.data(), static_cast<int32_t>(ptgs.size()), s.col, s.row);
        EXPECT_EQ(book.Decode(ptgs), s.result) << s.text;
    }
    // BIFF form: each column keeps its own flags; the BIFF8 grid bounds the result.
    Bytes biff{0xFF, 0x25, 0, 0, 1, 0, 0x00, 0x80, 0x01, 0xC0};
    // After the 0xFF marker the flags work the other way round: a set bit means relative, 0x8000
    // for the row and 0x4000 for the column. The first column, 0x8000, is therefore fixed at $A,
    // while 0xC001 moves from B to C.
    XLSFormula::OffsetRelativeRefs(biff.data(), static_cast<int32_t>(biff.size()), 1, 0);
    EXPECT_EQ(book.Decode(biff), "$A1:C2");
    Bytes low{0xFF, 0x44, 0xFF, 0xFF, 0x00, 0xC0};
    XLSFormula::OffsetRelativeRefs(low.data(), static_cast<int32_t>(low.size()), 0, 1);
    // Row 65535 plus 1 is past the BIFF8 grid, so the id at index 1, after the marker, turns from
    // 0x44 into 0x4A.
    EXPECT_EQ(low[1], 0x4A);
    Bytes wide{0xFF, 0x24, 0, 0, 0xFF, 0x40};
    XLSFormula::OffsetRelativeRefs(wide.data(), static_cast<int32_t>(wide.size()), 1, 0);
    // Column 255 plus 1 leaves the 256-column grid, so 0x24 becomes 0x2A in the same way.
    EXPECT_EQ(wide[1], 0x2A);

    // The array is taken by value because AdjustSheetRefs edits in place; the shared samples below
    // stay unchanged. A negative count removes sheets starting at first, and a positive count
    // inserts them.
    auto adjust = [](Bytes ptgs, int32_t first, int32_t count) {
        XLSFormula::AdjustSheetRefs(ptgs.data(), static_cast<int32_t>(ptgs.size()), first, count);
        return ptgs;
    };
    const Bytes ref{0xA2, 0, 0, 0, 0, 0, 0};
    auto on = [&](std::uint8_t sheet) {
        Bytes b = ref;
        b.push_back(sheet);
        return b;
    };
    // With sheet 1 removed, sheet 0 stays, a reference to sheet 1 becomes the 0xB0 error token of
    // the same length, and sheet 2 moves down to 1.
    EXPECT_EQ(adjust(on(0), 1, -1), on(0));
    EXPECT_EQ(adjust(on(1), 1, -1), (Bytes{0xB0, 0, 0, 0, 0, 0, 0, 4}));
    EXPECT_EQ(adjust(on(2), 1, -1), on(1));
    EXPECT_EQ(adjust(on(1), 1, 1), on(2));
    const Bytes span{0xA3, 0, 0, 0, 0, 0, 0, 0, 2};
    // A span loses a sheet at either end without becoming an error: 0 to 2 turns into 0 to 1
    // whether the last or the first sheet goes. It becomes 0xB1 when its sole sheet is removed.
    EXPECT_EQ(adjust(span, 2, -1), (Bytes{0xA3, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(adjust(span, 0, -1), (Bytes{0xA3, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(adjust(Bytes{0xA3, 0, 0, 0, 0, 0, 0, 1, 1}, 1, -1), (Bytes{0xB1, 0, 0, 0, 0, 0, 0, 4, 4}));
}

TEST(FormulaWalker, FormsAndDamagedArrays) {
    // 0xFE with 10 bytes of extra data: the walk ends before them.
    Bytes extra{0xFE, 10, 0, 0x1E, 1, 0, 0x0F, 0x17, 1, 1, 'a', 0};
    extra.insert(extra.end(), 10, 0xEE);
    TXLSIteratePtgs walker(extra.data(), static_cast<int32_t>(extra.size()));
    std::vector<std::ptrdiff_t> at;
    while (walker.Next()) at.push_back(walker.Current() - extra.data());
    // The token sizes give the offsets: a 3-byte header, a 3-byte integer, a single-byte operator
    // and a string that ends at byte 12, where the extra data begins.
    EXPECT_EQ(at, (std::vector<std::ptrdiff_t>{0, 3, 6, 7}));
    // Two cases claim more data than they hold: 0xFE announces 9 extra bytes with one byte left,
    // and the string announces 5 characters but has one.
    for (const auto& [bytes, message] :
         {std::make_pair(Bytes{0x00}, "Illegal ptgs"), std::make_pair(Bytes{0x84, 0, 0}, "Unknown ptgs 84"),
          std::make_pair(Bytes{0x01, 0, 0, 0, 0}, "Unknown ptgs 01"),
          std::make_pair(Bytes{0xFE, 9, 0, 0x03}, "Unknown ptgs FE"), std::make_pair(Bytes{0xFF, 0x84}, "Unknown ptgs 84"),
          std::make_pair(Bytes{0xFF, 0x17, 5, 1, 'a'}, "Unknown ptgs 17")}) {
        // The editor needs writable bytes, and the loop variable is const.
        Bytes copy = bytes;
        EXPECT_EQ(What([&] { XLSFormula::OffsetRelativeRefs(copy.data(), static_cast<int32_t>(copy.size()), 1, 1); }),
                  message);
    }
}

TEST(FormulaWalker, NameTokensToArea) {
    Book book;
    TNameArea area;
    // The result is 2 for an area, 1 for a single cell and 0 when the tokens are not a plain
    // reference. The length 14 is the id, two four-byte rows, two two-byte columns and the sheet
    // byte.
    EXPECT_EQ(XLSEncodeFmla::NameTokensToArea(nullptr, book.Encode("Sheet3!$A$1:$B$4").data(), 14, area), 2);
    EXPECT_EQ(area.Sheet, 2);
    // The area keeps the absolute flags, so the row must be masked before comparing, and the
    // column still shows 0x8000 on top of 1.
    EXPECT_EQ(area.Row2 & 0xFFFFF, 3);
    EXPECT_EQ(area.Col2, 0x8001);
    EXPECT_EQ(XLSEncodeFmla::NameTokensToArea(nullptr, book.Encode("'My Sheet'!B3").data(), 8, area), 1);
    EXPECT_EQ(area.Sheet, 1);
    EXPECT_EQ(area.Col1, 1);
    const Bytes sum = book.Encode("SUM(A1)");
    EXPECT_EQ(XLSEncodeFmla::NameTokensToArea(nullptr, sum.data(), static_cast<int32_t>(sum.size()), area), 0);
    TExternalNames names;
    // Called for the entry it adds, which the tokens below refer to by index 0 and which resolves
    // to sheet 2. Index 9 has no entry and gives 0.
    names.GetInternalExtSheet(2, 4);
    const Bytes biff{0xFF, 0x3B, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0};
    EXPECT_EQ(XLSEncodeFmla::NameTokensToArea(&names, biff.data(), static_cast<int32_t>(biff.size()), area), 2);
    EXPECT_EQ(area.Sheet, 2);
    EXPECT_EQ(area.Row2, 3);
    const Bytes unknown{0xFF, 0x3A, 9, 0, 0, 0, 0, 0};
    EXPECT_EQ(XLSEncodeFmla::NameTokensToArea(&names, unknown.data(), 8, area), 0);
}

TEST(FormulaHandler, UserFunctionEventPassesThrough) {
    Book book;
    int calls = 0;
    book.handler.SetUserFunctionEvent([&] { ++calls; });
    // The returned callable is invoked directly, so the count shows that the getter hands back
    // what was set, with no formula involved.
    book.handler.GetUserFunctionEvent()();
    EXPECT_EQ(calls, 1);
}

// The handler's reference style reaches the tokenizer; an R1C1 reference never encodes into a
// token array silently.
TEST(FormulaHandler, ReferenceStyle) {
    Book book;
    EXPECT_EQ(book.handler.GetReferenceStyle(), xrsA1);
    book.handler.SetReferenceStyle(xrsR1C1);
    const auto list = book.handler.TokenizeFormula("SUM(R[-1]C:R1C2)");
    // A null list must stop the test here, since the loop below dereferences it.
    ASSERT_TRUE(list);
    std::vector<int> kinds;
    for (int32_t i = 0; i < list->Count(); ++i) kinds.push_back(list->Items(i).Kind);
    EXPECT_EQ(kinds, (std::vector<int>{53, 50, 49, 3, 51, 49, 8}));
    EXPECT_EQ(What([&] { book.Encode("R1C1+1"); }), "E4014: Invalid R1C1 reference");
    // Names stay names in either style.
    EXPECT_EQ(book.Encode("Rate"), (Bytes{0x83, 0, 0}));
    // The style can be switched on a live handler, and A1 encoding then gives the same bytes as
    // before.
    book.handler.SetReferenceStyle(xrsA1);
    EXPECT_EQ(book.Encode("$A2"), (Bytes{0x84, 1, 0, 0, 0, 0, 0x80}));
}
