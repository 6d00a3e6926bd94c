/*
 * Feeds small XML documents to the event-driven reader and compares its callbacks with one
 * expected line of text. A subclass of the reader turns each callback into a short string, and a
 * helper parses a document, joins the strings and appends the message of an exception, so that
 * success and failure go through the same comparison. The helper can also hand the document over
 * in small pieces, which must not change the result. Later tests use subclasses of their own for
 * names and hashes, for stopping early and for exceptions thrown by a handler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/package/xgdPXML.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"

namespace qm {
namespace {

using pkgtest::ErrorOf;
using pkgtest::TTrickleStream;

// Writes every event as one short line: "<a x=1>" with "{text}", "</a>", "!comment", "?pi".
class TEventLog : public TXgdReadXML {
public:
    std::vector<std::string> events;

    void OnBeginTag() override {
        std::string e = "<" + std::string(GetQualifiedTag());
        for (int32_t i = 0; i < Attributes.GetCount(); ++i)
            e += " " + Attributes.GetName(i) + "=" + Attributes.GetValue(i);
        e += ">";
        // The text belongs to the begin event: the reader has read up to the next tag by the time
        // it calls OnBeginTag. That is why the line end in "<a/>\r\n<b/>" is logged with <a>,
        // before </a>.
        if (HasText()) e += "{" + std::string(GetText()) + "}";
        events.push_back(e);
    }
    void OnEndTag() override { events.push_back("</" + std::string(GetQualifiedTag()) + ">"); }
    void OnComment() override { events.push_back("!" + std::string(GetComment())); }
    void OnProcessingInstruction() override {
        // The base handler runs first, so an exception from it leaves no "?" entry in the log.
        TXgdReadXML::OnProcessingInstruction();
        events.push_back("?" + std::string(GetQualifiedTag()));
    }

    std::string Joined() const {
        std::string all;
        for (const auto& e : events) all += (all.empty() ? "" : " ") + e;
        return all;
    }
};

// The events of a document, or "error: <message>".
std::string Events(std::string_view xml, int64_t piece = 0, bool relaxed = false) {
    // The log lives outside the guarded parse, so events delivered before an exception still
    // appear in front of the error.
    TEventLog log;
    std::string error;
    const auto parse = [&](TStream& stream) { relaxed ? log.ParseRelaxed(stream) : log.Parse(stream); };
    // A piece of 0 gives the whole document through a plain byte stream.
    if (piece > 0) {
        TTrickleStream stream(xml, piece);
        error = ErrorOf([&] { parse(stream); });
    } else {
        pkgtest::TBytesStream stream(xml);
        error = ErrorOf([&] { parse(stream); });
    }
    // The blank goes in only when something was logged: a tag cut off after <a> gives "<a> error:
    // ...", a refused encoding just "error: ...".
    return error.empty() ? log.Joined() : log.Joined() + (log.events.empty() ? "" : " ") + "error: " + error;
}

struct TReaderCase {
    const char* name;
    std::string xml;
    std::string events;
};

// Strict parsing, case by case. Some incomplete input passes without an error: "<a" gives no event
// at all, and "<a>tail" gives its text although </a> is missing.
TEST(XmlReader, EventsOfDocuments) {
    // In "line ends", a\r\r\nb becomes a, LF, LF, b: the lone CR is one line end and CR LF the
    // next. Literals are split after bytes such as \xFF because a hex escape takes in the hex
    // digits that follow, and "b" is one.
    const std::vector<TReaderCase> cases = {
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "?xml <a> </a>"},
        {"declaration without encoding", "<?xml version=\"1.0\"?>\r\n<a/>", "?xml <a> </a>"},
        {"utf-16 refused", "<?xml version=\"1.0\" encoding=\"utf-16\"?><a/>",
         "error: Unsupported encoding of xml: \"utf-16\". Must be utf-8"},
        {"byte-order mark", "\xEF\xBB\xBF<a/>", "<a> </a>"},
        {"two attributes, both quotes", "<a x=\"1\" y='2'/>", "<a x=1 y=2> </a>"},
        {"blanks around '=' record nothing", "<a x = \"1\"></a>", "<a> </a>"},
        {"cell with value", "<c r=\"A1\"><v>1</v></c>", "<c r=A1> <v>{1} </v> </c>"},
        {"prefix", "<x:row><v/></x:row>", "<x:row> <v> </v> </x:row>"},
        {"entities", "<t>a &lt; b &amp; c &gt; &quot;d&apos;</t>", "<t>{a < b & c > \"d'} </t>"},
        {"numeric references", "<t>&#65;&#xE9;&#10;&#x1F600;</t>", "<t>{A\xC3\xA9\n\xF0\x9F\x98\x80} </t>"},
        {"unknown and broken references stay", "<t>&tg; &#0; &#xD800; a & b &amp</t>",
         "<t>{&tg; &#0; &#xD800; a & b &amp} </t>"},
        {"attribute value entities and UTF-8", "<a v=\"caf\xC3\xA9 &lt;&#33;\"/>",
         "<a v=caf\xC3\xA9 <!> </a>"},
        {"'>' and '/>' inside values and text", "<a v=\"1/>2\">x/>y</a>", "<a v=1/>2>{x/>y} </a>"},
        {"comment", "<a><!-- x > y --></a>", "<a> ! x > y  </a>"},
        {"CDATA is text", "<t><![CDATA[a<b]]></t>", "<t>{a<b} </t>"},
        {"CDATA among text", "<t>x<![CDATA[<&amp;>]]>&amp;y</t>", "<t>{x<&amp;>&y} </t>"},
        {"CDATA between tags is skipped", "<a></a><![CDATA[<b/>]]><c/>", "<a> </a> <c> </c>"},
        // Line ends read as XML reads them: CR LF and a lone CR as LF, a CR of a reference kept.
        {"text after an empty element", "<a/>\r\n<b/>", "<a>{\n} </a> <b> </b>"},
        {"line ends", "<a x='1\r\n2\r3'>a\r\r\nb&#13;&#10;c<![CDATA[\r\n]]>\r</a>",
         "<a x=1\n2\n3>{a\n\nb\r\nc\n\n} </a>"},
        {"no text between empty elements", "<a/><b/>", "<a> </a> <b> </b>"},
        {"doctype skipped", "<!DOCTYPE a [<!ENTITY x \"y>\">]><a/>", "<a> </a>"},
        {"invalid UTF-8 becomes U+FFFD",
         "<t>a\xFF"
         "b</t>",
         "<t>{a\xEF\xBF\xBD"
         "b} </t>"},
        {"invalid UTF-8 in two values of a tag",
         "<a x=\"a\xFF\" y=\"\xFE"
         "b\" z=\"c\"/>",
         "<a x=a\xEF\xBF\xBD y=\xEF\xBF\xBD"
         "b z=c> </a>"},
        {"not XML", "hello", "error: Syntax error in XML: can not find \"<\""},
        {"tag cut off", "<a><b x=\"1", "<a> error: Unexcpected end of file in XML"},
        {"comment cut off", "<a/><!-- x", "<a> </a> error: Unexcpected end of file in XML"},
        {"too short", "<a", ""},
        {"text at the end", "<a>tail", "<a>{tail}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Events(c.xml), c.events) << c.name;
        // Read a byte, then a few at a time: every construct meets a buffer boundary.
        EXPECT_EQ(Events(c.xml, 1), c.events) << c.name << " (bytewise)";
        EXPECT_EQ(Events(c.xml, 3), c.events) << c.name << " (3 bytes)";
    }
}

// Where the relaxed parse differs from the strict one, and where it does not.
TEST(XmlReader, RelaxedParseAgainstStrict) {
    struct TCase {
        const char* name;
        std::string xml;
        std::string strict;
        std::string relaxed;
    };
    // In strict mode, attributes with blanks around '=' or without quotes are dropped silently,
    // not reported. The relaxed mode keeps them at a price: a TAB stays in the attribute name, a
    // comment can end at an inner '>', and leading line ends are cut from a text, so that one made
    // of line ends alone counts as no text.
    const std::vector<TCase> cases = {
        {"TAB does not start an attribute", "<a\tx=\"1\"/>", "<a x=1> </a>", "<a \tx=1> </a>"},
        {"blanks around '='", "<a x = \"1\" y\r\n=\r\n'2'></a>", "<a> </a>", "<a x=1 y=2> </a>"},
        {"unquoted values", "<a x=1 y=two>t</a>", "<a>{t} </a>", "<a x=1 y=two>{t} </a>"},
        {"'/' after a value", "<a x=\"1\"/><b y=2/>", "<a x=1> </a> <b> </b>", "<a x=1> </a> <b y=2> </b>"},
        {"name without value", "<a checked x='1'/>", "<a x=1> </a>", "<a x=1> </a>"},
        {"'<!' ends at the first '>'", "<a/><!DOCTYPE a [<!ENTITY x \"y\">]><b/>", "<a> </a> <b> </b>",
         "<a> </a> <b> </b>"},
        {"comment ends at the first '>' not after '-'", "<a><!-- x > y --></a>", "<a> ! x > y  </a>",
         "<a> ! x  </a>"},
        {"comment ends at '-->'", "<a><!-- a-b -->t</a>", "<a> ! a-b  </a>", "<a> ! a-b  </a>"},
        {"leading line ends of texts", "<a>\r\n x</a><b>\n\r</b>", "<a>{\n x} </a> <b>{\n\n} </b>",
         "<a>{ x} </a> <b> </b>"},
        {"the same document", "<?xml version=\"1.0\"?><c r=\"A1\"><v>1</v></c>",
         "?xml <c r=A1> <v>{1} </v> </c>", "?xml <c r=A1> <v>{1} </v> </c>"},
        {"tag cut off", "<a><b x=1", "<a> error: Unexcpected end of file in XML",
         "<a> error: Unexcpected end of file in XML"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Events(c.xml), c.strict) << c.name;
        // Only the relaxed parse is repeated in pieces here; EventsOfDocuments does that for the
        // strict one.
        for (int64_t piece : {0, 1, 3}) EXPECT_EQ(Events(c.xml, piece, true), c.relaxed) << c.name << " " << piece;
    }
    // The reader goes back to strict parsing afterwards.
    TEventLog log;
    // Two streams with the same bytes, one for each parse. The log is not emptied in between, so
    // Joined shows both runs, and the missing x=1 in the second proves the strict mode.
    pkgtest::TBytesStream relaxed("<a x=1/>"), strict("<a x=1/>");
    log.ParseRelaxed(relaxed);
    log.Parse(strict);
    EXPECT_EQ(log.Joined(), "<a x=1> </a> <a> </a>");
}

TEST(XmlReader, NamesAndHashes) {
    // Each entry of seen is prefix|local name|sum|RS hash|flags. The flags start with p or - for
    // the prefix and go on with c, v and =row where those checks hold.
    struct TNames : TXgdReadXML {
        std::vector<std::string> seen;
        void OnBeginTag() override {
            seen.push_back(std::string(GetPrefix()) + "|" + std::string(GetLocalTag()) + "|" +
                           std::to_string(GetTagHashSum()) + "|" + std::to_string(GetTagHashRS()) + "|" +
                           (HasPrefix() ? "p" : "-") + (TagStartsWithC() ? "c" : "") +
                           (TagStartsWithV() ? "v" : "") + (TagEquals("row") ? "=row" : ""));
        }
    } r;
    pkgtest::TBytesStream s("<x:row><v/><c/></x:row>");
    r.Parse(s);
    // The sum takes in the prefix and the colon: 120 + 58 + 114 + 111 + 119 = 522. TagEquals, in
    // contrast, matches the local name, as the =row of x:row shows.
    const int32_t rowSum = 'x' + ':' + 'r' + 'o' + 'w';
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_EQ(r.seen[0], "x|row|" + std::to_string(rowSum) + "|" + std::to_string(xgdPUtils::StrHashRS("x:row")) +
                             "|p=row");
    // For these one-letter names both hashes are simply the character code.
    EXPECT_EQ(r.seen[1], "|v|118|118|-v");
    EXPECT_EQ(r.seen[2], "|c|99|99|-c");

    EXPECT_EQ(xgdPUtils::StrHashSum("Relationship"), 1266);
    EXPECT_EQ(xgdPUtils::StrHashSum("Relationships"), 1381);
    EXPECT_EQ(xgdPUtils::StrHashSum("Id"), 173);
    EXPECT_EQ(xgdPUtils::StrHashSum("Type"), 418);
    // Compared as unsigned, because the constant has its top bit set and does not fit a signed
    // 32-bit value.
    EXPECT_EQ(static_cast<uint32_t>(xgdPUtils::StrHashRS("Properties")), 0xDF9CD057u);
    EXPECT_EQ(xgdPUtils::StrHashSum(""), 0);
    // Beyond ASCII the sum runs over the UTF-16LE bytes: U+00E9 is E9 00, U+20AC is AC 20.
    EXPECT_EQ(xgdPUtils::StrHashSum("\xC3\xA9\xE2\x82\xAC"), 0xE9 + 0xAC + 0x20);
}

TEST(XmlReader, ManyAttributesAndLongTexts) {
    std::string tag = "<a";
    for (int i = 0; i < 300; ++i) tag += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    tag += "/>";
    TEventLog log;
    pkgtest::TBytesStream s(tag);
    log.Parse(s);
    // The attributes of the last tag can still be read after Parse has returned.
    ASSERT_EQ(log.Attributes.GetCount(), 300);
    EXPECT_EQ(log.Attributes.GetName(299), "n299");
    EXPECT_EQ(log.Attributes.GetValue(299), "299");

    // A text and an attribute longer than the buffer grow it.
    const std::string text(200000, 'x');
    const std::string value(100000, 'v');
    TEventLog big;
    pkgtest::TBytesStream doc("<a v=\"" + value + "\"><t>" + text + "</t></a>");
    EXPECT_EQ(big.Parse(doc), doc.GetSize());
    // Two begin and two end events: the long text comes whole with its tag, not split over several
    // events.
    ASSERT_EQ(big.events.size(), 4u);
    EXPECT_EQ(big.events[0], "<a v=" + value + ">");
    EXPECT_EQ(big.events[1], "<t>{" + text + "}");
}

TEST(XmlReader, LargeDocumentAcrossManyBuffers) {
    // Rows of cells spread over many 64 KiB buffers, read at once and in odd pieces.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sheetData>";
    for (int r = 1; r <= 3000; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 5; ++c)
            xml += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r) + "\" t=\"s\"><v>" +
                   std::to_string(r * 10 + c) + "&amp;</v></c>";
        xml += "</row>\r\n";
    }
    xml += "</sheetData>";
    const std::string all = Events(xml);
    // Neither 4093 nor 7 divides 64 KiB, so the ends of the pieces drift against the ends of the
    // buffers and cut the markup at changing places.
    EXPECT_EQ(Events(xml, 4093), all);
    EXPECT_EQ(Events(xml, 7), all);
    // The comparisons above only show that the three runs agree; this checks the content itself.
    // The last cell has r = 3000 and c = 4, hence column E and 3000 * 10 + 4 = 30004, followed by
    // the decoded &amp;.
    EXPECT_NE(all.find("<c r=E3000 t=s> <v>{30004&} </v> </c>"), std::string::npos);
    EXPECT_EQ(all.find("error"), std::string::npos);
}

// The second begin event, that of <b/>, sets Stop, and <c/> and <d/> are then not reported. Stop
// stays set after Parse returns until Reset clears it.
TEST(XmlReader, StopEndsTheParseAndResetClearsIt) {
    struct TStopper : TXgdReadXML {
        int begins = 0;
        void OnBeginTag() override {
            if (++begins == 2) Stop = true;
        }
    } r;
    pkgtest::TBytesStream s("<a><b/><c/><d/></a>");
    r.Parse(s);
    EXPECT_EQ(r.begins, 2);
    EXPECT_TRUE(r.Stop);
    r.Reset();
    EXPECT_FALSE(r.Stop);
    // The stream has been read from, so it must go back to its start. The counter belongs to the
    // handler, and Reset does not clear it.
    s.SetPosition(0);
    r.begins = 0;
    r.Parse(s);
    EXPECT_EQ(r.begins, 2);
}

TEST(XmlReader, HandlerExceptionsPassThroughAndTheReaderIsReusable) {
    struct TThrower : TXgdReadXML {
        bool raise = true;
        int begins = 0;
        void OnBeginTag() override {
            ++begins;
            if (raise) throw std::runtime_error("handler");
        }
    } r;
    std::string xml = "<a>" + std::string(100000, 'x') + "</a>";
    pkgtest::TBytesStream s(xml);
    // The exception leaves Parse before the document is finished; the next Parse starts anew
    // without a call to Reset.
    EXPECT_EQ(ErrorOf([&] { r.Parse(s); }), "handler");
    r.raise = false;
    pkgtest::TBytesStream again("<a/><b/>");
    EXPECT_EQ(r.Parse(again), 8);
    // One begin event comes from the failed parse and two from the second document.
    EXPECT_EQ(r.begins, 3);
}

}  // namespace
}  // namespace qm
