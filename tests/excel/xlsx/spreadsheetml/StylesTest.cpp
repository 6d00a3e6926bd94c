/*
 * Reads style sheet markup into a document, inspects the resulting objects and compares the saved
 * text with the exact text expected. Table entries pair a fragment with its check and its output,
 * and the loop gives each one a new document, so entries can't influence each other. The check
 * runs between loading and saving, which means a check that changed an object would change the
 * output too. A second test fills the objects by code instead of reading them. The expected texts
 * record the writer's rules: which defaults are dropped, which attributes appear regardless, and
 * in which order children come.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/excel/xlsx/spreadsheetml/SmlTestUtil.h"

namespace qm::xlsx {
namespace {

using namespace smltest;

// One round trip. An empty `written` means that nothing in the sheet is worth writing, so not even
// the styleSheet tag is expected.
struct TStyleCase {
    const char* name;
    const char* content;  // inside styleSheet
    // May be null when the written text says enough. Otherwise it receives the loaded sheet before
    // that sheet is saved.
    std::function<void(TCT_Stylesheet&)> check;
    const char* written;  // the whole part without declaration and line ends
};

// Built on the first call and kept from then on, so the loop can hold references into it. Some
// outputs differ from their input on purpose. Two bare font tags vanish while count="2" stays, but
// a bare border, rgbColor or numFmt is kept. The colour "00AB" reads as 0xAB and comes back with
// six digits as "0000AB", whereas "FF00FF00" keeps its eight. A numFmt inside a dxf gains an empty
// formatCode.
const std::vector<TStyleCase>& StyleCases() {
    static const std::vector<TStyleCase> cases = {
        {"bare xf writes its five ids", "<cellXfs><xf/></cellXfs>",
         [](TCT_Stylesheet& s) { EXPECT_EQ(s.cellXfs.xf.Count(), 1); },
         "<styleSheet><cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />"
         "</cellXfs></styleSheet>"},
        {"Normal cell style keeps name and xfId",
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>",
         [](TCT_Stylesheet& s) { EXPECT_EQ(s.cellStyles.cellStyle.GetItems(0)->name, "Normal"); },
         "<styleSheet><cellStyles count=\"1\" ><cellStyle name=\"Normal\" xfId=\"0\" /></cellStyles></styleSheet>"},
        {"bare border makes borders written", "<borders><border/></borders>",
         [](TCT_Stylesheet& s) { EXPECT_TRUE(s.borders.border.GetItems(0)->outline); },
         "<styleSheet><borders><border/></borders></styleSheet>"},
        {"bare b and u", "<fonts><font><b/><u/></font></fonts>",
         [](TCT_Stylesheet& s) {
             // A tag without val means on: b becomes true and u becomes single, and both go out
             // again as bare tags.
             TCT_Font& f = *s.fonts.font.GetItems(0);
             EXPECT_TRUE(f.b.val);
             EXPECT_EQ(f.u.val, stuvSingle);
         },
         "<styleSheet><fonts><font><b/><u/></font></fonts></styleSheet>"},
        {"b off and u none write nothing", "<fonts><font><b val=\"0\"/><u val=\"none\"/></font></fonts>",
         [](TCT_Stylesheet& s) {
             // WasRead records that the tag was there, apart from its value. An off b and a none
             // underline leave the font with nothing to write, and the enclosing elements
             // disappear with it.
             TCT_Font& f = *s.fonts.font.GetItems(0);
             EXPECT_FALSE(f.b.val);
             EXPECT_TRUE(f.b.WasRead());
             EXPECT_EQ(f.u.val, stuvNone);
         },
         ""},
        {"underline alone is kept", "<fonts><font><u/></font></fonts>", nullptr,
         "<styleSheet><fonts><font><u/></font></fonts></styleSheet>"},
        {"double underline and loose bold", "<fonts><font><i val=\"yes\"/><u val=\"double\"/></font></fonts>",
         [](TCT_Stylesheet& s) { EXPECT_TRUE(s.fonts.font.GetItems(0)->i.val); },
         "<styleSheet><fonts><font><i/><u val=\"double\" /></font></fonts></styleSheet>"},
        {"a later font property wins", "<fonts><font><sz val=\"9\"/><color rgb=\"FF0000\"/><sz val=\"11\"/></font></fonts>",
         [](TCT_Stylesheet& s) { EXPECT_EQ(s.fonts.font.GetItems(0)->sz.val, 11.0); },
         "<styleSheet><fonts><font><color rgb=\"FF0000\" /><sz val=\"11\" /></font></fonts></styleSheet>"},
        {"protection hidden only", "<cellXfs><xf><protection hidden=\"1\"/></xf></cellXfs>",
         [](TCT_Stylesheet& s) {
             // The input doesn't mention locked, which reads as true by default, so hidden is the
             // one attribute written back.
             TCT_CellProtection& p = s.cellXfs.xf.GetItems(0)->protection;
             EXPECT_TRUE(p.locked);
             EXPECT_TRUE(p.hidden);
         },
         "<styleSheet><cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" >"
         "<protection hidden=\"1\" /></xf></cellXfs></styleSheet>"},
        {"unknown horizontal alignment reads as general", "<cellXfs><xf applyAlignment=\"1\"><alignment horizontal=\"foo\"/></xf></cellXfs>",
         [](TCT_Stylesheet& s) { EXPECT_EQ(s.cellXfs.xf.GetItems(0)->alignment.horizontal, sthaGeneral); },
         "<styleSheet><cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
         "applyAlignment=\"1\" ><alignment horizontal=\"general\" /></xf></cellXfs></styleSheet>"},
        {"alignment without attributes stays unset", "<cellXfs><xf fontId=\"1\"><alignment/></xf></cellXfs>",
         [](TCT_Stylesheet& s) { EXPECT_FALSE(s.cellXfs.xf.GetItems(0)->alignment.vertical.IsSet()); },
         "<styleSheet><cellXfs><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />"
         "</cellXfs></styleSheet>"},
        {"fonts count kept behind a prefixed attribute", "<fonts x14ac:knownFonts=\"1\" count=\"2\"><font/><font/></fonts>",
         [](TCT_Stylesheet& s) { EXPECT_EQ(s.fonts.count, 2); },
         "<styleSheet><fonts count=\"2\" /></styleSheet>"},
        {"number format id 0 with a code", "<numFmts><numFmt formatCode=\"0.0%\"/><numFmt/></numFmts>", nullptr,
         "<styleSheet><numFmts><numFmt numFmtId=\"0\" formatCode=\"0.0%\" /><numFmt/></numFmts></styleSheet>"},
        {"border side with style and colour", "<borders><border outline=\"0\"><left style=\"thin\"><color indexed=\"0\"/></left>"
         "<right style=\"none\"/></border></borders>", nullptr,
         "<styleSheet><borders><border outline=\"0\" ><left style=\"thin\" ><color indexed=\"0\" /></left>"
         "</border></borders></styleSheet>"},
        {"gradient fill defaults", "<fills><fill><gradientFill type=\"linear\"><stop position=\"0\"><color theme=\"1\"/></stop>"
         "</gradientFill></fill></fills>", nullptr,
         "<styleSheet><fills><fill><gradientFill><stop position=\"0\" ><color theme=\"1\" /></stop></gradientFill>"
         "</fill></fills></styleSheet>"},
        {"two pattern fills read into one", "<fills><fill><patternFill patternType=\"solid\"/><patternFill>"
         "<fgColor rgb=\"FFFFFFFF\"/></patternFill></fill></fills>",
         [](TCT_Stylesheet& s) {
             // The second patternFill tag lands in the same object without resetting it:
             // patternType stems from the first tag, fgColor from the second.
             TCT_PatternFill& p = s.fills.fill.GetItems(0)->patternFill;
             EXPECT_EQ(p.patternType, stptSolid);
             EXPECT_EQ(p.fgColor.rgb, 0xFFFFFFFF);
         },
         "<styleSheet><fills><fill><patternFill patternType=\"solid\" ><fgColor rgb=\"FFFFFFFF\" /></patternFill>"
         "</fill></fills></styleSheet>"},
        {"differential format with underline only", "<dxfs count=\"1\"><dxf><font><u/></font><numFmt numFmtId=\"3\"/></dxf></dxfs>",
         nullptr,
         "<styleSheet><dxfs count=\"1\" ><dxf><font><u/></font><numFmt numFmtId=\"3\" formatCode=\"\" /></dxf></dxfs>"
         "</styleSheet>"},
        {"palette", "<colors><indexedColors><rgbColor rgb=\"FF00FF00\"/><rgbColor/></indexedColors>"
         "<mruColors><color rgb=\"00AB\"/></mruColors></colors>", nullptr,
         "<styleSheet><colors><indexedColors><rgbColor rgb=\"FF00FF00\" /><rgbColor/></indexedColors><mruColors>"
         "<color rgb=\"0000AB\" /></mruColors></colors></styleSheet>"},
    };
    return cases;
}

// A mismatch doesn't stop the loop, and SCOPED_TRACE adds the case name to the failure message.
TEST(SmlStyles, ReadAndWrittenBack) {
    for (const TStyleCase& c : StyleCases()) {
        SCOPED_TRACE(c.name);
        TXGDDocXLSX doc;
        const auto reports = Load(doc, std::string("<styleSheet>") + c.content + "</styleSheet>");
        // An empty std::function tests as false here; calling it would throw.
        if (c.check) c.check(doc.GetStyleSheet());
        EXPECT_EQ(Body<TCT_Stylesheet>(doc), c.written);
        // The case name steers this check. The case with "prefixed" in its name carries
        // x14ac:knownFonts, and its reports are not looked at, so renaming a case can change what
        // is tested. The streamed message is evaluated on failure alone, so front() isn't reached
        // with an empty list.
        if (std::string(c.name).find("prefixed") == std::string::npos) {
            EXPECT_TRUE(reports.empty()) << reports.front();
        }
    }
}

TEST(SmlStyles, WriterFilledStyleSheet) {
    TXGDDocXLSX doc;
    TCT_Stylesheet& ss = doc.GetStyleSheet();
    // The count is set by hand and written as given. cellXfs gets an entry but no count, and its
    // tag comes out without one.
    ss.fonts.count = 1;
    TCT_Font* font = ss.fonts.font.Add();
    font->name.val = "Calibri";
    // Set before family but written after it: the output order belongs to the writer, not to the
    // order of the assignments.
    font->sz.val = 11;
    font->family.val = 2;
    font->scheme.val = stfsMinor;
    ss.cellXfs.xf.Add()->applyFont = true;
    // Declarations on the root tag come from this list. The expected text has a line feed between
    // the declaration and the closing bracket.
    doc.Root.Namespaces.AddNameValue("xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    EXPECT_EQ(Body<TCT_Stylesheet>(doc),
              "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" \n>"
              "<fonts count=\"1\" ><font><name val=\"Calibri\" /><family val=\"2\" /><sz val=\"11\" />"
              "<scheme val=\"minor\" /></font></fonts><cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
              "borderId=\"0\" xfId=\"0\" applyFont=\"1\" /></cellXfs></styleSheet>");
    // Cleared for the next part, the root has nothing left to write.
    doc.Root.Clear();
    EXPECT_EQ(Saved<TCT_Stylesheet>(doc), kDeclaration);
}

}  // namespace
}  // namespace qm::xlsx
