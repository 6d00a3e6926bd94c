/*
 * Tests the element classes of the spreadsheet parts and the class descriptors that stand behind
 * them. The generator tests run the Python script twice, then take elements from the descriptors,
 * set attributes by index, write each element as a fragment and compare what comes out or reads
 * back. The framework tests load small XML texts into a document and look at the fields, the
 * reported messages or the bytes saved again. Each test builds its own document, but the format
 * settings are shared between tests, so the test that swaps them has to put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/UFormatSettings.h"
#include "tests/excel/xlsx/spreadsheetml/SmlTestUtil.h"

namespace qm::xlsx {
namespace {

using namespace smltest;
namespace fs = std::filesystem;

// Binary mode keeps line ends as they are, so the comparison is one of bytes. A file that cannot
// be opened gives an empty string and no error, which is why the caller also checks the size.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SmlGenerator, TwoRunsGiveTheSameBytes) {
    const fs::path dir = QM_SPREADSHEETML_DIR;
    // The table list is built once, before the runs. The order of a directory iterator is
    // unspecified, so listing the tables for each run could hand the script two different orders.
    std::string tables;
    for (const auto& entry : fs::directory_iterator(dir / "tables"))
        if (entry.path().extension() == ".txt") tables += " '" + entry.path().string() + "'";
    // The process id keeps test processes that run at the same time out of each other's output.
    const fs::path out = fs::temp_directory_path() / ("qm_sml_gen_" + std::to_string(::getpid()));
    std::vector<std::string> runs;
    for (const char* name : {"a", "b"}) {
        // The single quotes keep paths with blanks as one shell argument. The runs write to
        // different directories, so output that depended on its own location would show up as a
        // difference.
        const std::string cmd = "/usr/bin/python3 '" + (dir / "generate.py").string() + "' '" + (out / name).string() + "'" + tables;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        runs.push_back(ReadFile(out / name / "xgdParseXLSX.h") + ReadFile(out / name / "xgdParseXLSX.cpp"));
    }
    fs::remove_all(out);
    // Two missing or empty outputs would compare equal, so the size is checked as well as the
    // equality.
    EXPECT_GT(runs[0].size(), 10000u);
    EXPECT_EQ(runs[0], runs[1]);
}

// The leading blank and the =" after the name make this a match of the whole name: "count" is not
// found in uniqueCount="3", nor "id" in r:id="x".
bool Writes(const std::string& xml, std::string_view name) {
    return xml.find(" " + std::string(name) + "=\"") != std::string::npos;
}

// Checks the generator's reading, counting and writing of every attribute of every class; what
// the tables say of each class is checked by the hand-written cases of the part tests.
TEST(SmlGenerator, EveryAttributeSurvivesWriteAndRead) {
    // Their values are written by hand: a true property and a single underline go out bare, and
    // a break count is that of the breaks.
    const std::vector<std::string_view> handWritten = {"TCT_BooleanProperty", "TCT_UnderlineProperty",
                                                       "TCT_PageBreak"};
    TXGDDocBase doc;
    // Counts the attributes that went through the full round trip, so that an empty class list or
    // empty attribute lists cannot let the test pass.
    int checked = 0;
    for (const TXgdClassDesc* cls : XgdAllClasses()) {
        if (std::find(handWritten.begin(), handWritten.end(), cls->Name) != handWritten.end()) continue;
        const auto& attrs = cls->Attributes;
        // Defaults are not written; required attributes are. (A few start with a value that is
        // not their absent value: a selection's "A1", a calculation id.)
        {
            auto fresh = cls->Create(&doc);
            const std::string xml = WriteFragment(*fresh);
            for (std::size_t k = 0; k < attrs.size(); ++k) {
                // An attribute with a rule other than Differs has to appear even on a fresh
                // element. One with the rule Differs appears only if AttributeCounts says that its
                // starting value is not the absent one.
                const bool expected = attrs[k].Rule != TXgdAttrRule::Differs || fresh->AttributeCounts(static_cast<int32_t>(k));
                EXPECT_EQ(Writes(xml, attrs[k].Name), expected) << cls->Name << " " << attrs[k].Name << ": " << xml;
            }
        }
        for (std::size_t i = 0; i < attrs.size(); ++i) {
            const TXgdAttrDesc& a = attrs[i];
            auto e = cls->Create(&doc);
            e->SetAttributeText(static_cast<int32_t>(i), OtherValue(a));
            // If the chosen text did not count, the checks below would test a default that is
            // rightly left out, so the test stops here.
            ASSERT_TRUE(e->AttributeCounts(static_cast<int32_t>(i))) << cls->Name << " " << a.Name;
            const std::string xml = WriteFragment(*e);
            EXPECT_TRUE(Writes(xml, a.Name)) << cls->Name << " " << a.Name << ": " << xml;
            auto back = cls->Create(&doc);
            ReadFragment(doc, *back, xml);
            // Both sides are texts given back by an element. A spelling that changes when the text
            // is first set is therefore no mismatch; only a loss between writing and reading is.
            EXPECT_EQ(back->AttributeText(static_cast<int32_t>(i)), e->AttributeText(static_cast<int32_t>(i)))
                << cls->Name << " " << a.Name << ": " << xml;
            for (std::size_t k = 0; k < attrs.size(); ++k) {
                // Setting attribute i must not bring out a neighbour. Neighbours that are written
                // anyway, by their rule or by their starting value, are left out of this check.
                if (k != i && attrs[k].Rule == TXgdAttrRule::Differs && !e->AttributeCounts(static_cast<int32_t>(k))) {
                    EXPECT_FALSE(Writes(xml, attrs[k].Name)) << cls->Name << " " << attrs[k].Name << ": " << xml;
                }
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}

// The per-row and per-cell operations (and those of what every row and cell holds) are written
// by hand for speed; they must do what the descriptors do, for every attribute and child, also
// after the tables change.
TEST(SmlGenerator, HandWrittenRowAndCellOperationsMatchTheDescriptors) {
    TXGDDocBase doc;
    // Pairs a class name with a function that fills what its attributes do not cover. The
    // static_cast in each function relies on the element having been created from the descriptor
    // of that same name.
    struct TFill {
        std::string_view Class;
        void (*Children)(TXGDBase&);
    };
    // TCT_PhoneticPr has an empty filler, so its round -2 repeats round -1.
    const TFill fills[] = {
        {"TCT_Row", [](TXGDBase& e) { static_cast<TCT_Row&>(e).Cell.V = "1"; }},
        {"TCT_Cell",
         [](TXGDBase& e) {
             auto& c = static_cast<TCT_Cell&>(e);
             c.V = "1";
             c.f.Text = "A1+1";
             c.f.ref = "A1:B2";
             c.is.Text = " t ";
         }},
        {"TCT_CellFormula", [](TXGDBase& e) { static_cast<TCT_CellFormula&>(e).Text = "SUM(A1:A3)"; }},
        {"TCT_Rst",
         [](TXGDBase& e) {
             auto& r = static_cast<TCT_Rst&>(e);
             r.Text = "a";
             r.r.Add()->Text = "b";
             r.rPh.Add()->Text = "c";
             r.phoneticPr.fontId = 2;
         }},
        {"TCT_PhoneticPr", [](TXGDBase&) {}},
        {"TCT_ExtensionList", [](TXGDBase& e) { static_cast<TCT_ExtensionList&>(e).ext.Add()->uri = "u"; }},
    };
    // Writes the element through its own overrides or, when generic is true, through the base
    // versions: the qualified TXGDBase:: call bypasses virtual dispatch. The attributes are handed
    // over before BeginTag so that they belong to the tag it opens. Nothing is counted here; the
    // loop below calls CountContent first.
    auto written = [](TXGDBase& e, bool generic) {
        TXgdWriteXML writer;
        pkgtest::TBytesStream out;
        writer.BeginDocument(out);
        generic ? e.TXGDBase::WriteAttributes(writer) : e.WriteAttributes(writer);
        writer.BeginTag("x");
        generic ? e.TXGDBase::WriteChildren(writer) : e.WriteChildren(writer);
        writer.EndTag();
        writer.Flush();
        return std::string(out.Bytes());
    };
    for (const TFill& fill : fills) {
        const TXgdClassDesc* cls = nullptr;
        for (const TXgdClassDesc* c : XgdAllClasses())
            if (c->Name == fill.Class) cls = c;
        // A class that was renamed or dropped from the list ends the test here, before the null
        // descriptor is used.
        ASSERT_NE(cls, nullptr) << fill.Class;
        const std::string freshText = WriteFragment(*cls->Create(&doc));
        // -1: the attributes at their defaults; -2: the children filled as well.
        for (int32_t i = -2; i < static_cast<int32_t>(cls->Attributes.size()); ++i) {
            auto e = cls->Create(&doc);
            if (i >= 0) e->SetAttributeText(i, OtherValue(cls->Attributes[static_cast<std::size_t>(i)]));
            if (i == -2) fill.Children(*e);
            const std::string label = std::string(fill.Class) + " " + std::to_string(i);
            const int32_t count = e->CountContent();
            // Flags is saved between the two counts, because the base version works on the same
            // element and may set it again. The copy holds what the class's own count left behind.
            const uint8_t flags = e->Flags;
            EXPECT_EQ(count, e->TXGDBase::CountContent()) << label;
            EXPECT_EQ(flags, e->Flags) << label;
            EXPECT_EQ(written(*e, false), written(*e, true)) << label;
            // Each round clears two filled elements, one with Clear and one with ClearRead, and
            // both must end up like a fresh one.
            for (const bool read : {false, true}) {
                auto cleared = cls->Create(&doc);
                if (i >= 0) cleared->SetAttributeText(i, OtherValue(cls->Attributes[static_cast<std::size_t>(i)]));
                fill.Children(*cleared);
                // The element was filled by hand and not by a reader, so the mark of a read
                // element is set here, as THolder does it for a fragment's target.
                cleared->Flags = TXGDBase::xfRead;
                read ? cleared->ClearRead() : cleared->Clear();
                // Checked before WriteFragment, which counts the element again.
                EXPECT_EQ(cleared->Flags, 0) << label;
                EXPECT_EQ(WriteFragment(*cleared), freshText) << label << (read ? " read" : "");
                // The written text alone would not show a leftover value in an attribute that is
                // not written, so each attribute is also compared with that of a new element.
                for (std::size_t k = 0; k < cls->Attributes.size(); ++k)
                    EXPECT_EQ(cleared->AttributeText(static_cast<int32_t>(k)),
                              cls->Create(&doc)->AttributeText(static_cast<int32_t>(k)))
                        << label << " " << cls->Attributes[k].Name;
            }
        }
    }
}

TEST(SmlFramework, PartBytesEndEveryTagWithCarriageReturn) {
    TXGDDocXLSX doc;
    // A root that was neither read nor filled saves as the bare declaration, without an empty root
    // tag.
    EXPECT_EQ(Saved<TCT_Stylesheet>(doc), kDeclaration);
    Load(doc, "<styleSheet xmlns=\"urn:m\"><fonts count=\"1\"><font><b/><sz val=\"11\"/></font></fonts></styleSheet>");
    // The namespace read from the source comes back on the root, followed by a carriage return and
    // line feed before the closing bracket. Other tags with attributes have a blank there, and
    // tags without attributes have nothing.
    EXPECT_EQ(Saved<TCT_Stylesheet>(doc), kDeclaration +
                                              "<styleSheet xmlns=\"urn:m\"\r\n>\r<fonts count=\"1\" >\r<font>\r<b/>\r"
                                              "<sz val=\"11\" />\r</font>\r</fonts>\r</styleSheet>\r");
    // The other roots have nothing to write.
    EXPECT_EQ(Saved<TCT_Sst>(doc), kDeclaration);
}

TEST(SmlFramework, ConversionsOfAttributeTexts) {
    TXGDDocXLSX doc;
    // Boolean and enumeration words match in any case: "TRUE" is true and "SOLID" is solid, while
    // "yes" and an empty text are false. An integer is taken whole or not at all, so "12.5" gives
    // 0 and not 12. Words outside the enumeration, such as "foo" for a border or "Hiragana" for a
    // pattern, give the None value.
    Load(doc,
         "<styleSheet><cellXfs>"
         "<xf applyFont=\"TRUE\" applyFill=\"yes\" applyBorder=\"\" fontId=\"12.5\" numFmtId=\"x\" fillId=\" 4\"/>"
         "</cellXfs><borders><border><left style=\"MediumDashed\"/><right style=\"foo\"/></border></borders>"
         "<fills><fill><patternFill patternType=\"Hiragana\"/></fill><fill><patternFill patternType=\"SOLID\"/></fill>"
         "</fills></styleSheet>");
    TCT_Stylesheet& ss = doc.GetStyleSheet();
    TCT_Xf& xf = *ss.cellXfs.xf.GetItems(0);
    EXPECT_TRUE(xf.applyFont);
    EXPECT_FALSE(xf.applyFill);
    EXPECT_FALSE(xf.applyBorder);
    EXPECT_EQ(xf.fontId, 0);
    EXPECT_EQ(xf.numFmtId, 0);
    TCT_Border& border = *ss.borders.border.GetItems(0);
    EXPECT_EQ(border.left.style, stbsMediumDashed);
    EXPECT_EQ(border.right.style, stbsNone);
    EXPECT_EQ(ss.fills.fill.GetItems(0)->patternFill.patternType, stptNone);
    EXPECT_EQ(ss.fills.fill.GetItems(1)->patternFill.patternType, stptSolid);
}

TEST(SmlFramework, DoublesIgnoreTheDecimalSeparatorOfTheSettings) {
    const TFormatSettings saved = FormatSettings();
    TFormatSettings comma = saved;
    comma.DecimalSeparator = ',';
    comma.ThousandSeparator = '.';
    SetFormatSettings(comma);
    TXGDDocXLSX doc;
    Load(doc,
         "<styleSheet><fills><fill><gradientFill degree=\"1.5\" left=\"1,5\"/></fill></fills></styleSheet>");
    TCT_GradientFill& g = doc.GetStyleSheet().fills.fill.GetItems(0)->gradientFill;
    EXPECT_EQ(g.degree, 1.5);
    // With the comma settings obeyed, "1,5" would read as 1.5. It reads as 0 because only the
    // point is a decimal separator in the file.
    EXPECT_EQ(g.left, 0.0);
    g.right = 0.25;
    const std::string body = Body<TCT_Stylesheet>(doc);
    // Restored only after Body has run, so that writing is tested under the comma settings too.
    // The checks above are EXPECTs, which go on after a failure; an ASSERT there would return
    // early and leave the settings changed for later tests.
    SetFormatSettings(saved);
    EXPECT_NE(body.find("<gradientFill degree=\"1.5\" right=\"0.25\" />"), std::string::npos) << body;
}

TEST(SmlFramework, UnknownElementIsReportedAndItsAttributesGoToTheParent) {
    TXGDDocXLSX doc;
    const auto reports = Load(doc, "<styleSheet><cellXfs><xf><foo fontId=\"3\"/></xf></cellXfs></styleSheet>");
    EXPECT_EQ(reports, std::vector<std::string>{"Row 0: Unknown Element \"foo\""});
    EXPECT_EQ(doc.GetStyleSheet().cellXfs.xf.GetItems(0)->fontId, 3);
}

TEST(SmlFramework, PrefixesBoundToTheMainNamespaceReadLikeNone) {
    TXGDDocXLSX doc;
    const auto reports = Load(doc,
                              "<x:styleSheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                              "xmlns:y=\"urn:other\"><x:fonts><x:font><x:b/></x:font><y:font/></x:fonts>"
                              "</x:styleSheet>");
    // The y:font element keeps its prefix in the report and adds no font, hence the count of 1
    // below. The xmlns declarations on the root are not reported.
    EXPECT_EQ(reports, std::vector<std::string>{"Row 0: Unknown Element \"y:font\""});
    TCT_Fonts& fonts = doc.GetStyleSheet().fonts;
    ASSERT_EQ(fonts.font.Count(), 1);
    EXPECT_TRUE(fonts.font.GetItems(0)->b.val);

    // A root bound elsewhere reads into nothing.
    TXGDDocXLSX other;
    const auto otherReports = Load(other, "<y:styleSheet xmlns:y=\"urn:other\"><fonts><font/></fonts></y:styleSheet>");
    EXPECT_EQ(otherReports.front(), "Row 0: Unknown Element \"y:styleSheet\"");
    EXPECT_FALSE(other.GetStyleSheet().WasRead());
    EXPECT_EQ(other.GetStyleSheet().fonts.font.Count(), 0);
}

TEST(SmlFramework, TextContentTakesCdataAndSkipsComments) {
    TXGDDocXLSX doc;
    std::vector<std::string> texts;
    doc.GetSst().OnReadString = [&](TCT_Rst& si) { texts.push_back(si.Text); };
    Load(doc,
         "<sst><si><t><![CDATA[a<b]]></t></si><si><t>x<!-- note -->y<![CDATA[&]]>z</t></si>"
         "<si><t/>\n  </si></sst>");
    // The pieces around the comment are joined with the CDATA text into one string. The line break
    // and blanks after the empty t element lie outside it and do not become text.
    EXPECT_EQ(texts, (std::vector<std::string>{"a<b", "xy&z", ""}));
}

TEST(SmlFramework, OneAttributeClassFindsItsAttributeAnywhere) {
    TXGDDocXLSX doc;
    const auto reports = Load(doc,
                              "<styleSheet><fonts x14ac:knownFonts=\"1\" count=\"2\"/><extLst>"
                              "<ext xmlns:x14=\"urn:x14\" uri=\"{ABC}\"><x14:slicerStyles/></ext></extLst></styleSheet>");
    TCT_Stylesheet& ss = doc.GetStyleSheet();
    EXPECT_EQ(ss.fonts.count, 2);
    ASSERT_EQ(ss.extLst.ext.Count(), 1);
    EXPECT_EQ(ss.extLst.ext.GetItems(0)->uri, "{ABC}");
    // The attribute looked for comes second on both elements, after an unknown one that is
    // reported and passed over. The unknown child inside ext brings no report.
    EXPECT_EQ(reports, (std::vector<std::string>{"Row 0: Unknown Attribute \"x14ac:knownFonts\"",
                                                 "Row 0: Unknown Attribute \"xmlns:x14\""}));
    EXPECT_NE(Body<TCT_Stylesheet>(doc).find("<fonts count=\"2\" />"), std::string::npos);
}

TEST(SmlFramework, EnumerationsHoldOnlyTheirOwnValues) {
    TXGDDocBase doc;
    TCT_CellAlignment a(&doc);
    EXPECT_FALSE(a.horizontal.IsSet());
    a.horizontal = sthaCenter;
    EXPECT_EQ(a.horizontal, sthaCenter);
    // A value outside the enumeration raises and leaves the earlier value in place.
    EXPECT_THROW(a.horizontal = static_cast<TST_HorizontalAlignment>(8), Exception);
    EXPECT_EQ(a.horizontal, sthaCenter);
    // The last argument is what comes back when no name matches; a match in any case gives the
    // value's number.
    EXPECT_EQ(XgdFindEnum(kST_CellType, "MAX", 99), 99);
    EXPECT_EQ(XgdFindEnum(kST_CellType, "InlineSTR", 99), 6);
}

TEST(SmlFramework, ListAttributesSplitAtEveryBlank) {
    TXGDDocBase doc;
    TCT_Row row(&doc);
    // Each single blank separates, so two in a row enclose an empty item and one at either end
    // adds an empty item there. An empty text gives no items, not one empty item, and double
    // quotes hold a text with blanks together.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"1:8", {"1:8"}},
        {"A1 B2:C3", {"A1", "B2:C3"}},
        {"a  b", {"a", "", "b"}},
        {"a ", {"a", ""}},
        {" a", {"", "a"}},
        {"", {}},
        {"\"x y\" z", {"x y", "z"}},
    };
    for (const auto& [text, items] : cases) {
        // The same row serves all the cases, so setting the text has to replace the earlier items
        // and not add to them.
        row.spans.SetDelimitedText(text);
        std::vector<std::string> got;
        for (int32_t i = 0; i < row.spans.GetCount(); ++i) got.push_back(row.spans.GetItems(i));
        EXPECT_EQ(got, items) << text;
    }
}

TEST(SmlFramework, ListIndexOutOfRangeRaises) {
    TXGDDocBase doc;
    TCT_Fonts fonts(&doc);
    // With one item, 0 is the only valid index; the checks try the first index past each end.
    fonts.font.Add();
    EXPECT_NO_THROW(fonts.font.GetItems(0));
    EXPECT_THROW(fonts.font.GetItems(1), EListError);
    EXPECT_THROW(fonts.font.GetItems(-1), EListError);
}

}  // namespace
}  // namespace qm::xlsx
