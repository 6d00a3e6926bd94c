/*
 * Checks the two-way conversion between Excel formula text and the binary token stream of BIFF
 * workbooks. Hand-written token bytes go through the decoder, and formula texts go through the
 * encoder, whose bytes are compared with expected ones or fed back into the decoder. The decoder
 * marks broken input inside its text, while shared formula conversion raises, and the encoder
 * reports to an error handler or raises when none is set. The last test runs both directions
 * through one handler whose sheet and name tables must persist between calls, because the tokens
 * hold indexes into those tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "excel/model/BIFF_DecodeFormula.h"
#include "excel/model/BIFF_FormulaHandler.h"
#include "foundation/UUtf8.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;
using qm::test::Bytes;
using qm::test::Cat;
using qm::test::NumPtg;

namespace {



// The zeros after the size include the base column and row, so relative tokens would be resolved
// as seen from A1. Tests that need another base cell call DecodeFormula directly.
std::string Decode(const Bytes& bytes, const TBIFFReferenceTextEvent& refs = {},
                   const TFormulaSeparators& seps = TFormulaSeparators::File()) {
    return BIFF_DecodeFormula::DecodeFormula(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0, 0, refs, seps);
}

// Builds a string token with flag 1, which means two bytes per character. The character count is a
// single byte, so the text may hold at most 255 characters, and the zero high byte is right for
// ASCII alone.
Bytes Utf16Str(const std::string& ascii) {
    Bytes out{0x17, static_cast<std::uint8_t>(ascii.size()), 0x01};
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

}  // namespace

TEST(BiffFormulaDecoder, TokensToText) {
    const Bytes longString = Utf16Str(std::string(200, 'x'));
    // In a reference token the row word comes first, then a column word whose top bits say what is
    // relative: 0x80 for the row, 0x40 for the column. So column word 0x4001 with row 1 gives B$2:
    // the column is relative, and the row bit is clear and earns the dollar sign. Tokens are in
    // postfix order, and an operator that finds no operand gives marker text instead of an
    // exception.
    struct Case {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{0x1E, 1, 0, 0x1E, 2, 0, 0x03}, "1+2"},
        {{0x03}, "<Val missing>"},
        {{}, "[ERROR]"},
        {{0x44, 0, 0, 0x00, 0xC0}, "A1"},
        {{0x24, 0, 0, 0x00, 0x00}, "$A$1"},
        {{0x24, 1, 0, 0x01, 0x40}, "B$2"},
        {{0x65, 0, 0, 2, 0, 0x00, 0xC0, 0x01, 0x80}, "A1:$B3"},
        {{0x25, 0, 0, 2, 0, 0x00, 0xC0, 0x00, 0xC0, 0x19, 0x10, 0, 0}, "SUM(A1:A3)"},
        {{0x1E, 1, 0, 0x41, 15, 0}, "SIN(1)"},
        {{0x42, 0, 4, 0}, "SUM()"},
        {{0x1E, 1, 0, 0x42, 1, 54, 0}, "HALT(1)"},
        {Cat({longString, {0x1E, 7, 0, 0x08}}), "\"" + std::string(200, 'x') + "\"&7"},
        {{0x17, 3, 0, 'a', '"', 'b'}, "\"a\"\"b\""},
        {{0x1C, 0x17, 0x1E, 1, 0, 0x03}, "#REF!+1"},
        {{0x1D, 1, 0x1D, 0, 0x0B}, "TRUE=FALSE"},
        {Cat({NumPtg(2.5), NumPtg(0.1), {0x05}}), "2.5*0.1"},
        {Cat({NumPtg(1e20), {0x14, 0x13}}), "-1E+20%"},
        {{0x1E, 1, 0, 0x15, 0x16, 0x03}, "(1)+"},
        // Truncated and unknown tokens end the text with a marker.
        {{0x1E, 1, 0, 0x24, 0, 0}, "Unknown ptg[24]"},
        {{0x1E, 1, 0, 0x01, 0, 0, 0, 0}, "Unknown ptg[01]"},
        {{0x17, 10, 1, 'a', 0}, "Unknown ptg[17]"},
        {{0x18, 0x55}, "Unknown eptg[55]"},
        {{0x00, 0x1E, 1, 0}, "[ERROR]"},
        {{0x21, 0x00, 0x02}, "Unknown ptg[21]"},
        // A memory token is stepped over, its sub-expression decoded.
        {{0x26, 0, 0, 0, 0, 5, 0, 0x24, 0, 0, 0, 0xC0}, "A1"},
    };
    // The expected text is printed with a failure to identify the row, and EXPECT lets the
    // remaining rows run.
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.text) << c.text;
}

TEST(BiffFormulaDecoder, FunctionWithoutOperandsRaises) {
    // A function with a fixed argument count takes its operands from those already decoded. Here
    // there are none, and this raises, unlike the operator with missing operands in the table
    // above, which yields text.
    EXPECT_EQ(What([] { Decode({0x41, 15, 0}); }), "Function arguments missing");
}

TEST(BiffFormulaDecoder, ArrayConstantsUseTheSeparatorSet) {
    // 0xFE header with the extra data: 2 columns, 2 rows, values row after row.
    Bytes extra{1, 1, 0};
    // Each number takes nine bytes: the tag 0x01 and the raw double. Copying the memory of the
    // double gives the file's byte order on a little-endian machine.
    for (double v : {1.0, 2.0, 3.0}) {
        extra.push_back(0x01);
        std::uint8_t raw[8];
        std::memcpy(raw, &v, 8);
        extra.insert(extra.end(), raw, raw + 8);
    }
    // A string value is the tag 0x02, a 16-bit length, a flag byte for narrow characters and the
    // characters themselves. The quote inside it must come out doubled.
    extra.insert(extra.end(), {0x02, 2, 0, 0x00, 'a', '"'});
    // The 0xFE header carries the size of the extra data as 16 bits: 3 + 3 * 9 + 6 = 36 bytes
    // here, which fits the low byte. The array token with its seven unused bytes stands between
    // the header and the values.
    Bytes bytes{0xFE, static_cast<std::uint8_t>(extra.size()), 0, 0x60, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    EXPECT_EQ(Decode(bytes), "{1,2;3,\"a\"\"\"}");
    // The third separator goes between columns and the fourth between rows, as the backslash and
    // the semicolon in the result show.
    TFormulaSeparators display{',', ';', '\\', ';'};
    EXPECT_EQ(Decode(bytes, {}, display), "{1\\2;3\\\"a\"\"\"}");
    // Extra data that is cut short, or a header that promises more than there is.
    Bytes cut(bytes.begin(), bytes.end() - 3);
    // The header is lowered along with the data, from 36 to 33, so it stays consistent and the
    // fault shows up while the last string is read. The marker therefore names the array token
    // 0x60, not the header.
    cut[1] = static_cast<std::uint8_t>(extra.size() - 3);
    EXPECT_EQ(Decode(cut), "Unknown ptg[60]");
    // The header promises 64 bytes where three follow, so it is rejected itself and the integer
    // token after it is not decoded.
    EXPECT_EQ(Decode({0xFE, 0x40, 0, 0x1E, 1, 0}), "Unknown ptg[FE]");
    EXPECT_EQ(Decode({0x20, 0, 0, 0, 0, 0, 0, 0}), "Unknown ptg[20]");
}

TEST(BiffFormulaDecoder, ReferencesGoThroughTheCallback) {
    std::vector<std::string> asked;
    // Answers by kind and logs each question. A negative name index with kind 2 asks for a sheet
    // prefix, which must include its exclamation mark, since the decoder appends the cell directly
    // after it.
    const TBIFFReferenceTextEvent refs = [&](std::string& text, int32_t kind, int32_t index, int32_t name, int32_t,
                                             int32_t) {
        asked.push_back(std::to_string(kind) + "/" + std::to_string(index) + "/" + std::to_string(name));
        text = kind == 0 ? "Rate" : kind == 2 && name < 0 ? "'My Sheet'!" : "MYFUNC";
    };
    EXPECT_EQ(Decode({0x43, 1, 0, 0, 0}, refs), "Rate");
    EXPECT_EQ(Decode({0x5A, 2, 0, 4, 0, 0x01, 0xC0}, refs), "'My Sheet'!B5");
    EXPECT_EQ(Decode({0x3B, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0}, refs), "'My Sheet'!$A$1:$B$2");
    // The error form of a sheet reference still asks for the prefix; its row and column bytes are
    // ignored and #REF! is written in their place.
    EXPECT_EQ(Decode({0x3C, 2, 0, 4, 0, 0x01, 0xC0}, refs), "'My Sheet'!#REF!");
    // A call by name (number 255): the external name is the first operand.
    EXPECT_EQ(Decode({0x39, 3, 0, 2, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0x00}, refs), "MYFUNC(1)");
    // The log pins the arguments as well as the order: a plain name passes -1 as its sheet index,
    // and a sheet reference passes -1 as its name index. Both indexes arrive as stored in the
    // token, without an offset being taken off.
    EXPECT_EQ(asked, (std::vector<std::string>{"0/-1/1", "2/2/-1", "2/2/-1", "2/2/-1", "2/3/2"}));
    // With no callback the decoder puts a placeholder where the name or sheet would be and carries
    // on with the rest of the token.
    EXPECT_EQ(Decode({0x43, 1, 0, 0, 0}), "[EXTERNNAME]");
    EXPECT_EQ(Decode({0x3A, 2, 0, 4, 0, 0x01, 0xC0}), "[ExternSheet]B5");
}

TEST(BiffFormulaDecoder, RelativeTokensUseTheBaseCell) {
    // PtgRefN row -1, column +1 (relative), seen from C11.
    const Bytes refN{0x2C, 0xFF, 0xFF, 0x01, 0xC0};
    // Row word 0xFFFF is -1, so base row 10 gives row index 9, shown as 10. Base column 2 plus 1
    // gives index 3, which is D.
    EXPECT_EQ(BIFF_DecodeFormula::DecodeFormula(refN.data(), 5, 0, 2, 10, {}), "D10");
    // Column 255 is the last one, so one further right leaves the grid. The whole reference
    // becomes #REF! instead of wrapping round to column A.
    EXPECT_EQ(BIFF_DecodeFormula::DecodeFormula(refN.data(), 5, 0, 255, 10, {}), "#REF!");
}

TEST(BiffSharedFormula, RelativeTokensBecomeAbsoluteForTheCell) {
    // Mixes tokens to rewrite with tokens to step over. The last attribute token has a variable
    // length: its count of 1 is followed by two words, and a wrong step there would make the walk
    // read jump offsets as tokens.
    Bytes tokens{0x2C, 0xFF, 0xFF, 0x01, 0xC0,                      // RefN: row -1, column +1
                 0x4D, 0, 0, 2, 0, 0x00, 0x40, 0x05, 0x00,          // AreaN: rows 0..2 absolute, col +0 / F
                 0x1E, 1, 0, 0x03, 0x17, 2, 1, 'a', 0, 'b', 0,      // a wide string is stepped over
                 0x19, 0x04, 1, 0, 4, 0, 8, 0, 0x03};
    // The tokens are rewritten in place, which works because the relative and absolute forms have
    // the same length. The first argument selects the BIFF8 layout, and the last two are the
    // cell's column and row.
    BIFF_DecodeFormula::ConvertSharedFormula(true, tokens.data(), static_cast<int32_t>(tokens.size()), 2, 10);
    // Token 0x2C becomes 0x24, row 10 - 1 = 9 and column 2 + 1 = 3. The relative flags 0xC0 stay,
    // so the cell is still shown without dollar signs.
    EXPECT_EQ((Bytes(tokens.begin(), tokens.begin() + 5)), (Bytes{0x24, 9, 0, 0x03, 0xC0}));
    // An offset is applied just where its relative bit is set: the first column goes from 0 to 2,
    // while both rows and the absolute column 5 keep their values.
    EXPECT_EQ((Bytes(tokens.begin() + 5, tokens.begin() + 14)), (Bytes{0x45, 0, 0, 2, 0, 0x02, 0x40, 0x05, 0x00}));
    // A column that leaves the grid turns the token into its error form.
    Bytes left{0x2C, 0, 0, 0xFD, 0xC0};
    // The column byte is a signed offset: 0xFD is -3, and from column 0 that falls left of the
    // grid.
    BIFF_DecodeFormula::ConvertSharedFormula(true, left.data(), 5, 2, 0);
    EXPECT_EQ(left[0], 0x2A);
    // BIFF5: 14-bit row with the flags, 8-bit column.
    Bytes biff5{0x4C, 0xFF, 0xFF, 0x01};
    // The low 14 bits of 0xFFFF are -1, giving row 9, and the top two bits are the flags, kept as
    // 0xC0 in the high byte. The column byte is 1 + 2 = 3.
    BIFF_DecodeFormula::ConvertSharedFormula(false, biff5.data(), 4, 2, 10);
    EXPECT_EQ(biff5, (Bytes{0x44, 9, 0xC0, 3}));
    // Conversion raises where the decoder would write a marker. The cases are an unknown token, a
    // reference lacking its column word, and a string that claims 200 characters but holds one.
    for (const auto& [bytes, message] : {std::make_pair(Bytes{0x01, 0, 0, 0, 0}, "Unknown ptg[01] in Shared Formula"),
                                         std::make_pair(Bytes{0x2C, 0, 0}, "Unknown ptg[2C] in Shared Formula"),
                                         std::make_pair(Bytes{0x17, 200, 0, 'a'}, "Unknown ptg[17] in Shared Formula")}) {
        // Conversion writes into its input, and the table entries are const, so each case works on
        // a copy.
        Bytes copy = bytes;
        EXPECT_EQ(What([&] {
                      BIFF_DecodeFormula::ConvertSharedFormula(true, copy.data(), static_cast<int32_t>(copy.size()), 0, 0);
                  }),
                  message);
    }
}

namespace {

// Result of one encoder run. An error of 0 means success; after a failure the bytes are empty and
// the message holds the reported text.
struct Encoded {
    Bytes bytes;
    int32_t error = 0;
    std::string message;
};

// The class value sets the token class of a bare reference: 0x40 turns A1 into 0x44, and 0x20 into
// 0x24. A caller passes its own encoder when it needs to ask for ExtraSize afterwards. The error
// handler refers to the local result, so it serves this call alone.
Encoded EncodeBiff(std::string_view text, int32_t cls = 0x40, TEncodeFormula* with = nullptr) {
    TEncodeFormula own;
    TEncodeFormula& encoder = with != nullptr ? *with : own;
    Encoded out;
    encoder.OnError = [&](TEncodeFormula&, int32_t error, const std::string& message) {
        out.error = error;
        out.message = message;
    };
    // An index of -1 means the name is unknown. IW1 can be a name because IV is the last column;
    // its index 4 is stored in the token as 5, counted from one.
    encoder.OnLookupName = [](std::string_view name, int32_t& index) { index = name == "IW1" ? 4 : -1; };
    std::uint8_t buffer[1024];
    // The returned length covers the tokens and any array values after them.
    const int32_t n = encoder.Encode(text, cls, buffer, sizeof buffer);
    out.bytes.assign(buffer, buffer + n);
    return out;
}

}  // namespace

TEST(BiffFormulaEncoder, TextToTokens) {
    // Several rows pin a choice of form. 70000 exceeds the 16-bit integer token and becomes a
    // double; an omitted argument is written as 0x16 and still counted; a minus sign binds tighter
    // than the power operator. Spaces are stored before the token they precede, so in "1 + 2" the
    // one before the plus sign comes after operand 2. Whole columns and rows become areas over the
    // full grid, up to row 0xFFFF or column 0xFF.
    struct Case {
        const char* text;
        int32_t cls;
        Bytes bytes;
    } cases[] = {
        {"1+2", 0, {0x1E, 1, 0, 0x1E, 2, 0, 0x03}},
        {"70000", 0, NumPtg(70000)},
        {"1.5", 0, NumPtg(1.5)},
        {"1E+20", 0, NumPtg(1e20)},
        {"A1", 0x40, {0x44, 0, 0, 0x00, 0xC0}},
        {"$a$1", 0x20, {0x24, 0, 0, 0x00, 0x00}},
        {"IV65536", 0x40, {0x44, 0xFF, 0xFF, 0xFF, 0xC0}},
        {"SUM(A1:B2)", 0, {0x25, 0, 0, 1, 0, 0x00, 0xC0, 0x01, 0xC0, 0x42, 1, 4, 0}},
        {"SIN(1)", 0, {0x1E, 1, 0, 0x41, 15, 0}},
        {"IF(1,,2)", 0, {0x1E, 1, 0, 0x16, 0x1E, 2, 0, 0x42, 3, 1, 0}},
        {"SUM()+1", 0, {0x42, 0, 4, 0, 0x1E, 1, 0, 0x03}},
        {"50%%", 0, {0x1E, 50, 0, 0x14, 0x14}},
        {"50%+1", 0, {0x1E, 50, 0, 0x14, 0x1E, 1, 0, 0x03}},
        {"-2^2", 0, {0x1E, 2, 0, 0x13, 0x1E, 2, 0, 0x07}},
        {"1 + 2", 0, {0x1E, 1, 0, 0x19, 0x40, 0, 1, 0x1E, 2, 0, 0x19, 0x40, 0, 1, 0x03}},
        {"(1)", 0, {0x1E, 1, 0, 0x15}},
        {"#REF!+1", 0, {0x1C, 0x17, 0x1E, 1, 0, 0x03}},
        {"\"a\"\"b\"", 0, {0x17, 3, 1, 'a', 0, '"', 0, 'b', 0}},
        {"\"\"", 0, {0x17, 0, 0}},
        {"TRUE", 0, {0x1D, 1}},
        {"IW1", 0x40, {0x43, 5, 0, 0, 0}},
        {"A:C", 0x20, {0x25, 0, 0, 0xFF, 0xFF, 0x00, 0x40, 0x02, 0x40}},
        {"$1:$3", 0x20, {0x25, 0, 0, 2, 0, 0x00, 0x00, 0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        const Encoded e = EncodeBiff(c.text, c.cls);
        EXPECT_EQ(e.bytes, c.bytes) << c.text;
        EXPECT_EQ(e.error, 0) << c.text << " " << e.message;
    }
}

TEST(BiffFormulaEncoder, Errors) {
    // Error numbers are part of the encoder's contract, so each kind of mistake is tied to its
    // own. The sheet in the last row is unknown because EncodeBiff sets no sheet lookup.
    for (const auto& [text, error] :
         {std::make_pair("SIN(1,2)", 17), std::make_pair("NOPE(1)", 4), std::make_pair("A65537", 7),
          std::make_pair("\"abc", 5), std::make_pair("1 2", 2), std::make_pair("(1", 11),
          std::make_pair("SUM(1", 3), std::make_pair("1x", 12), std::make_pair("Nowhere!A1", 15)}) {
        EXPECT_EQ(EncodeBiff(text).error, error) << text;
    }
    const Encoded sin = EncodeBiff("SIN(1,2)");
    EXPECT_EQ(sin.message, "Error in formula SIN(1,2)\rWrong number of arguments for function SIN");
    EXPECT_TRUE(sin.bytes.empty());
    // The string token counts characters in one byte, so 255 are accepted and 256 are refused.
    EXPECT_EQ(EncodeBiff("\"" + std::string(256, 'x') + "\"").error, 6);
    EXPECT_EQ(EncodeBiff("\"" + std::string(255, 'x') + "\"").error, 0);
    EXPECT_EQ(EncodeBiff("  ").error, 18);
    // This encoder has no OnError handler, so errors arrive as exceptions. The buffer limit is
    // checked too: "1+2" needs seven bytes and gets four.
    TEncodeFormula raising;
    std::uint8_t small[4];
    EXPECT_EQ(What([&] { raising.Encode("{1,2}", 0, small, sizeof small); }), "Formula buffer overflow.");
    EXPECT_EQ(What([&] { raising.Encode("1+2", 0, small, sizeof small); }), "Formula buffer overflow.");
    std::uint8_t large[64];
    EXPECT_EQ(What([&] { raising.Encode("SIN(1,2)", 0, large, sizeof large); }),
              "Error in formula SIN(1,2)\rWrong number of arguments for function SIN");
    EXPECT_EQ(What([&] { raising.Encode(".5", 0, small, sizeof small); }), "Illegal use of decimal separator");
}

// An array constant is a PtgArray token with its values after all tokens (the extra data): in
// the 0xFE form that keeps their size, the decoder gives the text back.
TEST(BiffFormulaEncoder, ArrayConstantsCarryTheirValuesAsExtraData) {
    for (const std::string text : {"SUM({1,2,3})", "{1,2;3,\"a\"\"b\"}", "{TRUE,#N/A;-1.5,\"\"}+{7}"}) {
        TEncodeFormula encoder;
        const Encoded e = EncodeBiff(text, 0x40, &encoder);
        ASSERT_EQ(e.error, 0) << text << " " << e.message;
        const int32_t extra = encoder.ExtraSize();
        ASSERT_GT(extra, 0) << text;
        // Adds the size header, low byte first, that the decoder needs to find where the tokens
        // end and the array values begin.
        Bytes held{0xFE, static_cast<std::uint8_t>(extra), static_cast<std::uint8_t>(extra >> 8)};
        held.insert(held.end(), e.bytes.begin(), e.bytes.end());
        EXPECT_EQ(Decode(held), text);
    }
    // Array constants must be rectangular, hold constants and be closed: a short row, a bare name
    // and a missing brace give the same error.
    EXPECT_EQ(EncodeBiff("{1,2;3}").error, 1);
    EXPECT_EQ(EncodeBiff("{1,x}").error, 1);
    EXPECT_EQ(EncodeBiff("SUM({1,2)").error, 1);
}

TEST(BiffFormulaHandler, SheetsAndNamesThroughTheTables) {
    TFormulaHandler handler;
    const std::vector<std::string> sheets{"Sheet1", "My Sheet", "Data"};
    // An unknown sheet is reported as index -1 with count 0; for a match, the count is the number
    // of sheets in the workbook.
    handler.SheetLookup = [&](std::string_view name, int32_t& index, int32_t& count) {
        index = -1;
        count = 0;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            if (UUtf8::SameTextAscii(sheets[i], name)) {
                index = static_cast<int32_t>(i);
                count = static_cast<int32_t>(sheets.size());
            }
        }
    };
    handler.SheetNameLookup = [&](int32_t kind, int32_t index) {
        return kind == 0 && index >= 0 && index < 3 ? sheets[static_cast<std::size_t>(index)] : std::string();
    };
    std::uint8_t buffer[256];
    int32_t n = handler.EncodeFromText("Data!B2+'My Sheet'!A1", 0x40, buffer, sizeof buffer);
    // Two sheet references of seven bytes each and one byte for the plus sign.
    ASSERT_EQ(n, 15);
    TExternalNames& names = handler.ExternalNames();
    ASSERT_EQ(names.SupBooks.Count(), 1);
    EXPECT_TRUE(names.SupBooks.Items(0)->IsInternal());
    // Entries are added in order of first use, so Data, sheet 2, comes before My Sheet, sheet 1.
    // Each entry holds the book index and the first and last sheet.
    EXPECT_EQ(names.ExtSheets.Items(0), (TXTI{0, 2, 2}));
    EXPECT_EQ(names.ExtSheets.Items(1), (TXTI{0, 1, 1}));
    EXPECT_EQ(handler.DecodeToText(buffer, n), "Data!B2+'My Sheet'!A1");
    // An unknown sheet leaves the tables as they were and reports the encoder's error.
    EXPECT_NE(What([&] { handler.EncodeFromText("Nowhere!A1", 0x40, buffer, sizeof buffer); }), "");
    EXPECT_EQ(names.ExtSheets.Count(), 2);
    handler.InternalNames().Add("Rate");
    n = handler.EncodeFromText("Rate*2", 0x40, buffer, sizeof buffer);
    EXPECT_EQ(handler.DecodeToText(buffer, n), "Rate*2");
    // A deleted sheet.
    n = handler.EncodeFromText("Data!A1", 0x40, buffer, sizeof buffer);
    // The encoded bytes do not change, and the test's own list still contains Data. The #REF! in
    // the next result therefore comes from the handler's table entry, which deletion has marked.
    handler.SheetDeleted(2);
    EXPECT_EQ(handler.DecodeToText(buffer, n), "#REF!!A1");
    handler.Clear();
    // The reference taken before Clear is still used here: the tables are emptied in place.
    EXPECT_EQ(names.ExtSheets.Count(), 0);
    EXPECT_EQ(handler.InternalNames().Count(), 0);
}
