/*
 * Runs formula texts through TXLSTokenizer and compares token kinds, payloads and error codes with
 * literals. Most tests go through the Tokenize helper, which builds a new tokenizer for the call,
 * collects its errors and returns them beside the token list. Two tests drive a tokenizer
 * directly, with an error manager that raises, to check the exceptions. The R1C1 tests also write
 * the tokens back as text, so a wrong number in a token shows up as a different formula.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/base/XLSUtils.h"
#include "excel/model/XLSTokenizer.h"

using namespace qm;

namespace {

// What one call to Tokenize produced. The list is null when the text holds no tokens, and kinds is
// then empty; the error codes are copied out because the error manager ends with the helper.
struct Result {
    std::vector<int> kinds;
    std::vector<int32_t> errors;
    std::unique_ptr<TXLSTokenList> list;
};

Result Tokenize(std::string_view text, const TFormulaSeparators* local = nullptr, TXLSRefStyle style = xrsA1) {
    TXLSErrorManager errors;
    // With this set, a faulty text returns its codes; otherwise the manager raises and no Result
    // would come back.
    errors.SaveToList = true;
    TXLSTokenizer tokenizer(&errors);
    tokenizer.SetReferenceStyle(style);
    // A null pointer leaves the tokenizer's own separators in force. Local ones are given together
    // with switching the standard ones off, since both settings decide how a comma or semicolon is
    // read.
    if (local != nullptr) {
        tokenizer.SetSeparators(*local);
        tokenizer.SetStandardSeparators(false);
    }
    tokenizer.SetText(text);
    Result r;
    r.list = tokenizer.Tokenize();
    if (r.list) {
        for (int32_t i = 0; i < r.list->Count(); ++i) r.kinds.push_back(r.list->Items(i).Kind);
    }
    for (const auto& m : errors.Messages()) r.errors.push_back(m.Code);
    return r;
}

}  // namespace

TEST(FormulaTokenizer, KindsOfTexts) {
    // Kinds are the numeric token kinds. A function token takes its opening parenthesis with it,
    // so "SUM(1,2)" starts with 53 and has no 7, while "(1)" starts with 7. Leading blanks give a
    // 1, trailing blanks nothing, and a blank between two references a 43. A cell outside the grid
    // turns into one name token: XFD1 is 44, 46 but XFE1 is 52.
    struct Case {
        const char* text;
        std::vector<int> kinds;
        std::vector<int32_t> errors;
    } cases[] = {
        {"  A1", {1, 44, 46}, {}},
        {"A1  ", {44, 46}, {}},
        {"A1 B1", {44, 46, 43, 44, 46}, {}},
        {"SUM(A1, B1)", {53, 44, 46, 2, 1, 44, 46, 8}, {}},
        {"SUM(1,2)", {53, 26, 2, 26, 8}, {}},
        {"(1)", {7, 26, 8}, {}},
        {"MY.FUNC(1)", {53, 26, 8}, {}},
        {"\xC3\x84" "BC(1)", {52, 7, 26, 8}, {}},
        {"XFD1", {44, 46}, {}},
        {"XFE1", {52}, {}},
        {"AAAA1", {52}, {}},
        {"A1048576", {44, 46}, {}},
        {"A1048577", {52}, {}},
        {"A1B", {52}, {}},
        {"$10:$20", {47, 3, 47}, {}},
        {"A:C", {44, 3, 44}, {}},
        {"$A:$C", {45, 3, 45}, {}},
        {"0:5", {26, 42, 26}, {4010}},
        {"-1", {32, 26}, {}},
        {"1-1", {26, 31, 26}, {}},
        {"1--1", {26, 31, 32, 26}, {}},
        {"1 + 2", {26, 1, 30, 1, 26}, {}},
        {"50%", {26, 41}, {}},
        {"{1,2;3,4}", {24, 26, 2, 26, 4, 26, 2, 26, 25}, {}},
        {"{-1,2}", {24, 32, 26, 2, 26, 25}, {}},
        {"{}", {24, 25}, {}},
        {"\"a\"\"b\"", {23}, {}},
        {"\"abc", {23}, {4004}},
        {"#N/A", {19}, {}},
        {"#REF!+1", {16, 30, 26}, {}},
        {"TRUE", {21}, {}},
        {"TRUEVALUE", {52}, {}},
        {"'My Sheet'!A1", {54, 6, 44, 46}, {}},
        {"'O''Brien'!A1", {54, 6, 44, 46}, {}},
        {"Sheet1:Sheet3!A1", {54, 3, 54, 6, 44, 46}, {}},
        {"[Book1]Sheet1!A1", {55, 54, 6, 44, 46}, {}},
        {"'[Book1]My Sheet'!$A$1", {55, 54, 6, 45, 47}, {}},
        {"Sheet1!#REF!", {54, 6, 16}, {}},
        {"A1:B2", {44, 46, 3, 44, 46}, {}},
        {"Table1[[#Headers],[Col1]]", {56, 58, 2, 57, 10}, {}},
        {"Table1[Sales Amount]", {56, 57, 10}, {}},
        {"Table1[]", {56, 10}, {}},
        {"_xlfn.CONCAT(A1)", {53, 44, 46, 8}, {}},
        {"1.5E+3", {26}, {}},
        {"1E", {}, {4002}},
        {"SUM(1", {53, 26}, {4007, 4006}},
    };
    // Errors are compared for the good texts too, so an unexpected one fails the case. Tokens read
    // before an error stay in the list: "SUM(1" keeps 53 and 26 beside its two codes.
    for (const Case& c : cases) {
        const Result r = Tokenize(c.text);
        EXPECT_EQ(r.kinds, c.kinds) << c.text;
        EXPECT_EQ(r.errors, c.errors) << c.text;
    }
}

TEST(FormulaTokenizer, Payloads) {
    Result r = Tokenize("\"a\"\"b\"&'O''Brien'!$B$3+1.5");
    // Stops the test on a mismatch, because the lines below index into the list by these
    // positions.
    ASSERT_EQ(r.kinds, (std::vector<int>{23, 34, 54, 6, 45, 47, 30, 26}));
    EXPECT_EQ(r.list->Items(0).Str, "a\"b");
    EXPECT_EQ(r.list->Items(2).Str, "O'Brien");
    // A1 references are held from zero: column B is 1 and row 3 is 2.
    EXPECT_EQ(r.list->Items(4).Int, 1);
    EXPECT_EQ(r.list->Items(5).Int, 2);
    EXPECT_EQ(r.list->Items(7).Number, 1.5);
    // Inside a table reference an apostrophe escapes the next character, so Col'#1 is held as
    // Col#1. The # that opens [#This Row] is not part of the token's text.
    r = Tokenize("Table1[[#This Row],[Col'#1]]");
    EXPECT_EQ(r.list->Items(1).Str, "This Row");
    EXPECT_EQ(r.list->Items(3).Str, "Col#1");
}

TEST(FormulaTokenizer, ErrorsAndEmptyTexts) {
    EXPECT_EQ(Tokenize("").list, nullptr);
    EXPECT_EQ(Tokenize(" \r\n\t").list, nullptr);
    TXLSErrorManager errors;
    // One tokenizer serves all the texts, so SetText must also give a fresh start after a text
    // that ended in an exception.
    TXLSTokenizer tokenizer(&errors);
    for (const auto& [text, code, what] :
         {std::make_tuple("#FOO+1", 4001, "Unknown error constant \"#FOO\""),
          std::make_tuple("#FOO", 4001, "Unknown error constant \"\""), std::make_tuple("{1,-2}", 4005, ""),
          std::make_tuple("'Sheet1", 4013, "Missing \"'\""), std::make_tuple("1+", 4006, "")}) {
        tokenizer.SetText(text);
        try {
            tokenizer.Tokenize();
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_EQ(errors.LastError, code) << text;
            // An empty expected text means that the code alone is checked.
            if (*what) {
                EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
            }
        }
    }
}

TEST(FormulaTokenizer, LocalSeparators) {
    // The semicolon has two roles here: between arguments it gives kind 2, and between the rows of
    // an array kind 4, where the backslash separates the columns. The comma is the decimal sign,
    // so "1,5" is 1.5.
    const TFormulaSeparators german{',', ';', '\\', ';'};
    Result r = Tokenize("SUM(1,5;2)", &german);
    ASSERT_EQ(r.kinds, (std::vector<int>{53, 26, 2, 26, 8}));
    EXPECT_EQ(r.list->Items(1).Number, 1.5);
    EXPECT_EQ(Tokenize("{1\\2;3\\4}", &german).kinds, (std::vector<int>{24, 26, 2, 26, 4, 26, 2, 26, 25}));
    EXPECT_EQ(Tokenize("SUM(A1;Sheet2!B1)", &german).kinds, (std::vector<int>{53, 44, 46, 2, 54, 6, 44, 46, 8}));
}

namespace {

// The text of a token list in R1C1 style, as the tokens hold it.
std::string R1C1Text(const TXLSTokenList& list) {
    std::string text;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TXLSToken& t = list.Items(i);
        switch (t.Kind) {
            case xtkR1C1Row: text += "R[" + std::to_string(t.Int) + "]"; break;
            // Zero marks a row or column written without a number, so "RC" comes back bare. Other
            // numbers are held as written, R1 as 1, unlike the zero-based A1 tokens.
            case xtkR1C1RowAbs: text += "R" + (t.Int != 0 ? std::to_string(t.Int) : ""); break;
            case xtkR1C1Col: text += "C[" + std::to_string(t.Int) + "]"; break;
            case xtkR1C1ColAbs: text += "C" + (t.Int != 0 ? std::to_string(t.Int) : ""); break;
            case xtkRefColon: case xtkRange: text += ":"; break;
            case xtkSheet: text += t.Str; break;
            case xtkSheetBang: text += "!"; break;
            case xtkFunction: text += t.Str + "("; break;
            case xtkCloseParen: text += ")"; break;
            case xtkListSep: text += ","; break;
            case xtkAdd: text += "+"; break;
            case xtkUminus: text += "-"; break;
            // The cast drops decimals, so cases that go through here need whole numbers.
            case xtkNumber: text += std::to_string(static_cast<int>(t.Number)); break;
            case xtkName: text += t.Str; break;
            // A kind without a case of its own leaves a "?" and its number, which makes the
            // comparison fail and names the kind.
            default: text += "?" + std::to_string(t.Kind);
        }
    }
    return text;
}

Result TokenizeR1C1(std::string_view text) { return Tokenize(text, nullptr, xrsR1C1); }

}  // namespace

// R1C1 texts: the parts' kinds and numbers, and the text again from the tokens.
TEST(FormulaTokenizer, R1C1References) {
    struct Case {
        const char* text;
        std::vector<int> kinds;
    };
    // Bracketed offsets give 50 for rows and 48 for columns; plain or missing numbers give 51 and
    // 49. Text that merely starts like a reference, such as R2D2 or C2x, must stay a single name,
    // 52.
    const Case cases[] = {
        {"R1C1", {51, 49}},
        {"R[-1]C[2]", {50, 48}},
        {"R[+3]C", {50, 49}},
        {"RC[-4]", {51, 48}},
        {"R2", {51}},
        {"C7", {49}},
        {"R1C1:R2C3", {51, 49, 3, 51, 49}},
        {"R1:R3", {51, 3, 51}},
        {"SUM(R[-2]C:R[-1]C,5)", {53, 50, 49, 3, 50, 49, 2, 26, 8}},
        {"Sheet1!R1C2+RC", {54, 6, 51, 49, 30, 51, 49}},
        {"-C1", {32, 49}},
        {"Rate+R2D2+C2x", {52, 30, 52, 30, 52}},
    };
    for (const Case& c : cases) {
        const Result r = TokenizeR1C1(c.text);
        EXPECT_TRUE(r.errors.empty()) << c.text;
        EXPECT_EQ(r.kinds, c.kinds) << c.text;
        ASSERT_TRUE(r.list) << c.text;
        std::string again = R1C1Text(*r.list);
        // "R[+3]" comes back without its plus sign.
        EXPECT_EQ(again, std::string(c.text) == "R[+3]C" ? "R[3]C" : c.text);
    }
    EXPECT_EQ(TokenizeR1C1("R[-1]C[2]").list->Items(0).Int, -1);
    EXPECT_EQ(TokenizeR1C1("R[-1]C[2]").list->Items(1).Int, 2);
    // A1 texts are names in R1C1 style, and R1C1 texts names in A1 style.
    EXPECT_EQ(TokenizeR1C1("A1").kinds, (std::vector<int>{52}));
    EXPECT_EQ(Tokenize("R1C1").kinds, (std::vector<int>{52}));
    // The last text has an offset too large for 32 bits. It must be reported like the malformed
    // ones and not wrap round.
    for (const char* bad : {"R[1C1", "R[x]C1", "RC[]", "R[-]C", "R[12345678901]C"}) {
        EXPECT_EQ(TokenizeR1C1(bad).errors.front(), 4014) << bad;
    }
    // The error manager raises when it does not collect.
    TXLSErrorManager raising;
    TXLSTokenizer tokenizer(&raising);
    tokenizer.SetReferenceStyle(xrsR1C1);
    tokenizer.SetText("SUM(R[1C)");
    try {
        tokenizer.Tokenize();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // The raised message puts "E" and the code before the text, where the collecting manager
        // keeps the code in a field.
        EXPECT_EQ(std::string(e.what()), "E4014: Invalid R1C1 reference");
    }
}
