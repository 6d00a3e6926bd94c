/*
 * Tests how shared strings and cell comments pass through events one at a time, and how runs,
 * colours and phonetic runs look in XML. On loading, the document hands each item to a read
 * handler, which copies what it needs. On saving, it asks a write handler for item after item
 * until a call leaves its flag unset. The first test plays the strings it collected into a second
 * document, so reading and writing are checked against each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/excel/xlsx/spreadsheetml/SmlTestUtil.h"

namespace qm::xlsx {
namespace {

using namespace smltest;

// What a reader takes from one string item before the item is reused.
struct TStringSeen {
    std::string text;
    std::vector<std::string> runs;
    // Runs parallel to runs: entry i says whether run i is bold.
    std::vector<bool> bold;
    // Only the texts are kept, not the sb and eb positions, so the copy written later has both at
    // 0.
    std::vector<std::string> phonetic;
};

TEST(SmlSharedStrings, StreamedStringsReadAndWritten) {
    TXGDDocXLSX doc;
    std::vector<TStringSeen> seen;
    doc.GetSst().OnReadString = [&](TCT_Rst& si) {
        TStringSeen s{si.Text, {}, {}, {}};
        for (int32_t i = 0; i < si.r.Count(); ++i) {
            s.runs.push_back(si.r.GetItems(i)->Text);
            s.bold.push_back(si.r.GetItems(i)->rPr.b.val);
        }
        for (int32_t i = 0; i < si.rPh.Count(); ++i) s.phonetic.push_back(si.rPh.GetItems(i)->Text);
        seen.push_back(s);
    };
    const auto reports = Load(doc,
                              "<sst xmlns=\"urn:m\" count=\"3\" uniqueCount=\"3\"><si><t>plain</t></si>"
                              "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>ab</t></r><r><t>cd</t></r>"
                              "<rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>"
                              "<si><t xml:space=\"preserve\"> lead</t></si></sst>");
    // The namespace on the root is reported here, but xml:space on a t element is not.
    EXPECT_EQ(reports, std::vector<std::string>{"Row 0: Unknown Attribute \"xmlns\""});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "plain");
    EXPECT_TRUE(seen[0].runs.empty());
    EXPECT_EQ(seen[1].runs, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(seen[1].bold, (std::vector<bool>{true, false}));
    EXPECT_EQ(seen[1].phonetic, std::vector<std::string>{"x"});
    EXPECT_EQ(seen[2].text, " lead");
    EXPECT_EQ(doc.GetSst().count, 3);

    TXGDDocXLSX out;
    std::size_t next = 0;
    out.GetSst().uniqueCount = 3;
    // Returning without touching the flag ends the list. The item arrives empty on each call: runs
    // are only added here, yet the third string is written without those of the second.
    out.GetSst().OnWriteString = [&](TCT_Rst& si, bool& more) {
        if (next == seen.size()) return;
        const TStringSeen& s = seen[next++];
        si.Text = s.text;
        for (std::size_t i = 0; i < s.runs.size(); ++i) {
            TCT_RElt* run = si.r.Add();
            run->Text = s.runs[i];
            run->rPr.b.val = s.bold[i];
        }
        for (const std::string& p : s.phonetic) si.rPh.Add()->Text = p;
        more = true;
    };
    // The second string has runs but no text of its own and still gets an empty t element. The run
    // that is not bold has no rPr at all. The blank before "lead" brings xml:space back, although
    // the handler never sets it.
    EXPECT_EQ(Body<TCT_Sst>(out),
              "<sst uniqueCount=\"3\" ><si><t>plain</t></si><si><t/><r><rPr><b/></rPr><t>ab</t></r><r><t>cd</t></r>"
              "<rPh sb=\"0\" eb=\"0\" ><t>x</t></rPh></si><si><t xml:space=\"preserve\" > lead</t></si></sst>");

    // A write event that stops at once writes no string item.
    TXGDDocXLSX none;
    none.GetSst().OnWriteString = [](TCT_Rst&, bool&) {};
    EXPECT_EQ(Body<TCT_Sst>(none), "<sst></sst>");
}

TEST(SmlSharedStrings, RunPropertiesAndColours) {
    TXGDDocBase doc;
    TCT_RElt run(&doc);
    ReadFragment(doc, run,
                 "<r><rPr><u/><color rgb=\"FF0000\"/><rFont val=\"Arial\"/><rFont val=\"Calibri\"/></rPr><t>a&amp;b</t></r>");
    // An underline element without a value means a single underline, and it is written bare again
    // below. Of two rFont elements the later one wins.
    EXPECT_EQ(run.rPr.u.val, stuvSingle);
    EXPECT_EQ(run.rPr.color.rgb, 0xFF0000);
    EXPECT_EQ(run.rPr.rFont.val, "Calibri");
    EXPECT_EQ(run.Text, "a&b");

    TCT_RElt underlined(&doc);
    underlined.rPr.u.val = stuvSingle;
    underlined.Text = "u";
    EXPECT_EQ(WriteFragment(underlined, "r"), "<r>\r<rPr>\r<u/>\r</rPr>\r<t>u</t>\r</r>\r");

    TCT_Color c(&doc);
    c.rgb = 0x00FF00;
    // A colour without a top byte is padded to six digits, so 0x00FF00 keeps its leading zeros;
    // one with a top byte gets eight.
    EXPECT_EQ(WriteFragment(c, "color"), "<color rgb=\"00FF00\" />\r");
    c.rgb = 0x80FF0000;
    EXPECT_EQ(WriteFragment(c, "color"), "<color rgb=\"80FF0000\" />\r");
    // The value -1 stands for no colour, so rgb disappears from the output. For indexed, 0 is a
    // real value and is written.
    c.rgb = -1;
    c.indexed = 0;
    c.tint = -0.25;
    EXPECT_EQ(WriteFragment(c, "color"), "<color indexed=\"0\" tint=\"-0.25\" />\r");

    TCT_PhoneticRun ph(&doc);
    ph.Text = "k";
    // Both positions are written even at 0.
    EXPECT_EQ(WriteFragment(ph, "rPh"), "<rPh sb=\"0\" eb=\"0\" >\r<t>k</t>\r</rPh>\r");
}

TEST(SmlSharedStrings, PreserveOnlyForBlanksAtEitherEnd) {
    TXGDDocBase doc;
    TCT_Rst si(&doc);
    // Blanks inside the text do not matter; a space, tab or line break at either end does. The
    // final "ab" follows a text that needed the attribute, which shows that nothing carries over
    // in the reused item.
    for (const auto& [text, preserve] : std::vector<std::pair<std::string, bool>>{
             {"a b", false}, {" a", true}, {"a\n", true}, {"\ta", true}, {"ab", false}}) {
        si.Text = text;
        const std::string xml = WriteFragment(si, "si");
        EXPECT_EQ(xml.find("xml:space=\"preserve\"") != std::string::npos, preserve) << xml;
    }
}

TEST(SmlComments, StreamedCommentsReadAndWritten) {
    TXGDDocXLSX doc;
    struct TSeen {
        std::string ref;
        int32_t author;
        std::string text;
    };
    std::vector<TSeen> seen;
    doc.GetComments().commentList.OnReadComment = [&](TCT_Comment& c) {
        // A comment holds either a plain text or runs, so both are joined: the first gives "" +
        // "Ann:" + " hi", which is "Ann: hi".
        std::string text = c.text.Text;
        for (int32_t i = 0; i < c.text.r.Count(); ++i) text += c.text.r.GetItems(i)->Text;
        seen.push_back({c.ref, c.authorId, text});
    };
    Load(doc,
         "<comments><authors><author>Ann</author><author>Bob &amp; Co</author></authors><commentList>"
         "<comment ref=\"A1\" authorId=\"0\"><text><r><rPr><b/></rPr><t>Ann:</t></r><r><t> hi</t></r></text></comment>"
         "<comment ref=\"B2\" authorId=\"1\"><text><t>two</t></text></comment>"
         "<comment ref=\"C3\" authorId=\"1\"/></commentList></comments>");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].ref, "A1");
    EXPECT_EQ(seen[0].text, "Ann: hi");
    EXPECT_EQ(seen[1].author, 1);
    EXPECT_EQ(seen[1].text, "two");
    EXPECT_EQ(seen[2].ref, "C3");
    // The third comment has no text element. The empty result also shows that "two" from the
    // comment before it was cleared.
    EXPECT_EQ(seen[2].text, "");
    TCT_Authors& authors = doc.GetComments().authors;
    ASSERT_EQ(authors.author.GetCount(), 2);
    // The authorId of a comment is a zero-based index into this list, which keeps the order of the
    // file.
    EXPECT_EQ(authors.author.GetItems(1), "Bob & Co");

    TXGDDocXLSX out;
    TCT_Comments& comments = out.GetComments();
    comments.authors.author.Add("Ann");
    std::size_t next = 0;
    comments.commentList.OnWriteComment = [&](TCT_Comment& c, bool& more) {
        // The handler is called three times: the first call fills A1, the second asks to go on
        // with an empty comment, and the third returns with the flag unset and ends the list.
        if (next == 2) return;
        if (next++ == 1) {
            more = true;  // nothing set: skipped
            return;
        }
        c.ref = "A1";
        c.text.Text = "x<y";
        more = true;
    };
    // The authorId was never set and is still written, as 0.
    EXPECT_EQ(Body<TCT_Comments>(out),
              "<comments><authors><author>Ann</author></authors><commentList><comment ref=\"A1\" authorId=\"0\" >"
              "<text><t>x&lt;y</t></text></comment></commentList></comments>");

    // Without comments the list is still written with both tags.
    TXGDDocXLSX empty;
    empty.GetComments().authors.author.Add("Ann");
    empty.GetComments().commentList.OnWriteComment = [](TCT_Comment&, bool&) {};
    EXPECT_EQ(Body<TCT_Comments>(empty),
              "<comments><authors><author>Ann</author></authors><commentList></commentList></comments>");
}

}  // namespace
}  // namespace qm::xlsx
