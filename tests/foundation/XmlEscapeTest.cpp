/*
 * Checks the XML escaping rules that are chosen at compile time, and the small lookups used when
 * reading XML back. Check takes one rule set and sends each case through the three ways of using
 * it, so they cannot drift apart. The reading tests cover character references, the predefined
 * entities and the characters allowed in names, where 0 stands for a rejected reference or entity.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/UXmlEscape.h"

using namespace qm;

namespace {

using TUnfit = TXmlEscapeRules::TUnfit;

struct TCase {
    std::string in;
    std::string out;
};

// Every case through Append, Escaped and IsPlain of one set of rules.
template <TXmlEscapeRules R>
void Check(const char* rules, const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
        // The text already in the buffer must survive, as Append adds to it and does not replace
        // it.
        std::string out = "=";
        UXmlEscape::Append<R>(out, c.in);
        EXPECT_EQ(out, "=" + c.out) << rules;
        EXPECT_EQ(UXmlEscape::Escaped<R>(c.in), c.out) << rules;
        // IsPlain must be true exactly when escaping would change nothing, so the expected value
        // comes from the case itself.
        EXPECT_EQ(UXmlEscape::IsPlain<R>(c.in), c.in == c.out) << rules << ": " << c.in;
    }
}

// The three workbook sets differ just in whitespace: this one leaves it raw, the attribute set
// writes tab, LF and CR as references, and the last turns CR into _x000D_.
constexpr TXmlEscapeRules kWorkbook{.Unfit = TUnfit::HexEscape, .CheckUtf8 = true, .ProtectLiteral = true};
constexpr TXmlEscapeRules kWorkbookAttribute{
    .WhitespaceRefs = true, .Unfit = TUnfit::HexEscape, .CheckUtf8 = true, .ProtectLiteral = true};
constexpr TXmlEscapeRules kWorkbookCR{
    .HexEscapeCR = true, .Unfit = TUnfit::HexEscape, .CheckUtf8 = true, .ProtectLiteral = true};

}  // namespace

TEST(XmlEscape, EachWriterKindGetsItsBytes) {
    // The default rules replace the five markup characters and pass control and malformed bytes
    // through.
    Check<TXmlEscapeRules{}>("tree", {{"a\"&'<>b", "a&quot;&amp;&apos;&lt;&gt;b"},
                                      {std::string("\x01\xFF\r", 3), std::string("\x01\xFF\r", 3)}});
    Check<TXmlEscapeRules{.Apostrophe = false}>("html", {{"'\"<", "'&quot;&lt;"}});
    // Malformed UTF-8 is replaced byte by byte: the surrogate ED A0 80 gives three marks. U+FFFE
    // and U+FFFF are well formed but not allowed, so they give one mark each.
    Check<TXmlEscapeRules{.Unfit = TUnfit::Replace, .CheckUtf8 = true}>(
        "flat XML", {{std::string("a\x01\tb\x1F", 5), "a\xEF\xBF\xBD\tb\xEF\xBF\xBD"},
                     {"\xC3(\xED\xA0\x80\xC3\xA9", "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9"},
                     {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"}});
    // "]]>" would end the section early, so it is split over two sections. A lone "]>" and the
    // markup characters stay as they are.
    Check<TXmlEscapeRules{.CData = true, .Unfit = TUnfit::Replace}>("CDATA", {{"a]]>b]>c&<", "a]]]]><![CDATA[>b]>c&<"}});
    Check<TXmlEscapeRules{.Unfit = TUnfit::HexEscape}>("hex controls",
                                                       {{std::string("\x01\x1F\n", 3), "_x0001__x001F_\n"}});
    // A literal "_x0041_" would be read back as "A", so its first underscore is escaped as
    // _x005F_. "_x004G_" and "_x00" are not complete escapes and need nothing.
    Check<kWorkbook>("workbook text", {{"\xEF\xBF\xBE\xF0\x9F\x98\x80", "_xFFFE_\xF0\x9F\x98\x80"},
                                       {"_x0041_ _x004G_ _x00", "_x005F_x0041_ _x004G_ _x00"},
                                       {"a\tb\nc\rd", "a\tb\nc\rd"}});
    // A parser turns raw tabs and line breaks in an attribute into spaces; references survive.
    Check<kWorkbookAttribute>("workbook attribute", {{"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"}});
    Check<kWorkbookCR>("workbook text keeping CR", {{"a\r\nb", "a_x000D_\nb"}});
}

TEST(XmlEscape, ReadingSideNamesAndReferences) {
    struct Reference {
        const char* body;
        char32_t cp;
    } references[] = {
        {"#65", U'A'},       {"#x41", U'A'},       {"#x0041", U'A'},  {"#xe9", 0xE9},     {"#X41", 0},
        {"#", 0},            {"#x", 0},            {"#0", 0},         {"#xD800", 0},      {"#x10FFFF", 0x10FFFF},
        {"#x110000", 0},     {"#99999999999", 0},  {"#-1", 0},        {"#+65", 0},        {"#6 5", 0},
        {"amp", 0},
    };
    // The "x" must be lower case. Zero, surrogates, values above 0x10FFFF, signs and blanks are
    // rejected, as is a number too large for 32 bits.
    for (const auto& r : references) EXPECT_EQ(UXmlEscape::CharReference(r.body), r.cp) << r.body;
    for (const auto& [name, c] : std::vector<std::pair<std::string, char>>{
             {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}, {"AMP", 0}, {"nbsp", 0}, {"", 0}})
        EXPECT_EQ(UXmlEscape::PredefinedEntity(name), c) << name;
    for (char32_t c : {U'A', U'_', U':', char32_t{0xC0}, char32_t{0x10000}}) EXPECT_TRUE(UXmlEscape::IsNameStartChar(c));
    // Digits, "-", "." and 0xB7 may continue a name, as the next list shows, but not start one.
    for (char32_t c : {U'1', U'-', U'.', char32_t{0xB7}, char32_t{0xD7}, char32_t{0xF0000}})
        EXPECT_FALSE(UXmlEscape::IsNameStartChar(c)) << std::hex << unsigned(c);
    for (char32_t c : {U'1', U'-', U'.', char32_t{0xB7}, char32_t{0x300}, char32_t{0x2040}}) EXPECT_TRUE(UXmlEscape::IsNameChar(c));
    for (char32_t c : {U' ', U'/', char32_t{0xD7}, char32_t{0x37E}}) EXPECT_FALSE(UXmlEscape::IsNameChar(c));
}
