/*
 * Each test feeds a short XML text to a document and checks what the load leaves behind: the tree,
 * the detected encoding, the log lines or the exception. Most go through TLoggedDocument, whose
 * Logged finds messages; the event tests use a bare TXmlDocument with callbacks set before the
 * load. Parser options are set on the document before Load, while LineEndStyle also acts on a tree
 * that is already loaded. Several inputs are sized to the parser's chunk reads, so changing their
 * lengths can leave a test passing without testing anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "documents/xml/UXmlDocument.h"
#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "tests/documents/xml/XmlTestUtil.h"

namespace qm {
namespace {

using xmltest::TLoggedDocument;
using xmltest::Utf16Le;

TEST(XmlParser, AStopOfTheThreadsWorkEndsTheParseBetweenChunks) {
    // The stop flag is looked at between chunks, so the text has to span several. At 2 MiB it is
    // well beyond the largest chunk of 256 KiB.
    std::string text = "<rows>";
    while (text.size() < (2 << 20)) text += "<row><id>1</id><name>a</name></row>";
    text += "</rows>";
    std::atomic<bool> stop{false};
    // The scope holds the address of stop and is declared after it, so it is destroyed first and
    // never points at a dead flag.
    const UCancel::TScope scope(&stop);
    TLoggedDocument loaded;
    loaded.Load(text);
    EXPECT_NE(loaded.doc.FirstRootElement(), nullptr);
    stop = true;
    TLoggedDocument stopped;
    EXPECT_THROW(stopped.Load(text), EAbort);
}

TEST(XmlParser, TinyInputsLoadAsEmptyDocuments) {
    // Even the well-formed four-byte <a/> is refused as too short. The next test adds a single
    // newline, and the same element loads.
    for (const std::string input : {"", "<a/>", "ab"}) {
        TLoggedDocument d;
        d.Load(input);
        EXPECT_EQ(d.doc.RootNodes().Count(), 0) << input;
        EXPECT_EQ(d.doc.FirstRootElement(), nullptr);
        EXPECT_TRUE(d.Logged("stream terminated prematurely at pos " + std::to_string(input.size())));
    }
}

TEST(XmlParser, FiveByteElementLoadsAsUtf8) {
    TLoggedDocument d;
    d.Load("<a/>\n");
    ASSERT_NE(d.doc.FirstRootElement(), nullptr);
    EXPECT_EQ(d.doc.FirstRootElement()->GetNameUtf8(), "a");
    EXPECT_EQ(static_cast<TxnElement*>(d.doc.FirstRootElement())->GetClosingStyle(), 2);
    EXPECT_TRUE(d.Logged("unknown encoding"));
    // Nothing in the input names an encoding, so the parser logs that and falls back to UTF-8.
    EXPECT_EQ(d.doc.Encoding, TXmlStreamEncoding::Utf8);
}

TEST(XmlParser, ByteOrderMarkIsDroppedAndPositionsStartAfterIt) {
    TLoggedDocument d;
    d.Load("\xEF\xBB\xBF<r a=\"1\">x</r>");
    TXmlNode* r = d.doc.FirstRootElement();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetNameUtf8(), "r");
    // The position counts from the end of the mark. With the mark's three bytes included it would
    // be 4.
    EXPECT_EQ(r->SourcePosition(), 1);
    EXPECT_EQ(r->GetAttributeValueByName("a"), "1");
    EXPECT_EQ(r->GetValueUtf8(), "x");
    EXPECT_EQ(d.doc.ByteOrderMark.length, 3);
    EXPECT_TRUE(d.Logged("BOM with encoding utf-8"));
    // Positions are kept in 48 bits, with the node's other small fields beside them.
    auto* a = static_cast<TxnAttribute*>(r->GetAttributes(0));
    // Out-of-range positions are clamped, not wrapped: 2^50 becomes 2^48 - 1 and -5 becomes 0. The
    // value 2^32 + 7 shows that more than 32 bits survive, and the checks on document, quote
    // character and value show that no neighbouring field is overwritten.
    for (const auto& [set, got] :
         std::vector<std::pair<int64_t, int64_t>>{{0, 0},
                                                  {(int64_t{1} << 32) + 7, (int64_t{1} << 32) + 7},
                                                  {(int64_t{1} << 48) - 1, (int64_t{1} << 48) - 1},
                                                  {int64_t{1} << 50, (int64_t{1} << 48) - 1},
                                                  {-5, 0}}) {
        a->SetSourcePosition(set);
        EXPECT_EQ(a->SourcePosition(), got) << set;
        EXPECT_EQ(a->Document(), &d.doc);
        EXPECT_EQ(a->QuoteChar(), '"');
        EXPECT_EQ(a->GetValueUtf8(), "1");
    }
}

std::string Utf16Be(std::string_view utf8) {
    std::string le = Utf16Le(utf8);
    // Only the two bytes inside each unit change places. The units keep their order, so a
    // surrogate pair still has its high half first.
    for (std::size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
    return le;
}

TEST(XmlParser, EncodingsDecodeToUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string value;
        TXmlStreamEncoding encoding;
        int32_t codePage;
    };
    // CodePage follows the declaration, not just the detected encoding: UTF-16 with a declaration
    // reports 1200, while the big-endian text without one reports 0. In the euro case the space
    // after \x80 also ends the hex escape, which would otherwise swallow the 5.
    const std::vector<Case> cases = {
        {"latin-1 declared in upper case", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>",
         "café", TXmlStreamEncoding::Ansi, 28591},
        {"windows-1252 euro", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80 5</r>", "€ 5",
         TXmlStreamEncoding::Ansi, 1252},
        {"blank line before the declaration", "\n<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><r>\xE9</r>",
         "é", TXmlStreamEncoding::Ansi, 28591},
        {"utf-16le with mark",
         "\xFF\xFE" + Utf16Le("<?xml version=\"1.0\" encoding=\"utf-16\"?><r>Grüße 😀</r>"), "Grüße 😀",
         TXmlStreamEncoding::Utf16, 1200},
        {"utf-16le without mark", Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>ä</r>"), "ä",
         TXmlStreamEncoding::Utf16, 1200},
        {"utf-16be with mark, no declaration", "\xFE\xFF" + Utf16Be("<r>€ ä</r>"), "€ ä",
         TXmlStreamEncoding::UnicodeFFFE, 0},
        {"declaration without encoding is utf-8", "<?xml version=\"1.0\"?><r>é</r>", "é",
         TXmlStreamEncoding::Utf8, 65001},
    };
    for (const Case& c : cases) {
        TLoggedDocument d;
        d.Load(c.bytes);
        // ASSERT leaves the whole test, so the cases after a failing one are not run. It is needed
        // because the next line dereferences the root.
        ASSERT_NE(d.doc.FirstRootElement(), nullptr) << c.what;
        EXPECT_EQ(d.doc.FirstRootElement()->GetValueUtf8(), c.value) << c.what;
        EXPECT_EQ(d.doc.Encoding, c.encoding) << c.what;
        EXPECT_EQ(d.doc.CodePage, c.codePage) << c.what;
    }
}

TEST(XmlParser, UndecodableEncodingsGiveAnEmptyDocument) {
    TLoggedDocument d;
    // The length 16 is given because the text contains zero bytes, and a plain C string would end
    // at the first one. It is the four-byte mark followed by three characters of four bytes each.
    d.Load(std::string("\x00\x00\xFE\xFF\x00\x00\x00<\x00\x00\x00r\x00\x00\x00>", 16));
    EXPECT_EQ(d.doc.FirstRootElement(), nullptr);
    EXPECT_TRUE(d.Logged("unsupported encoding (utf-32BE)"));
}

// For single-byte input a declaration without an encoding means UTF-8. Here the text was already
// recognised as UTF-16, and switching to UTF-8 after the declaration would garble the rest.
TEST(XmlParser, AUtf16DeclarationWithoutEncodingKeepsTheDetectedEncoding) {
    const std::vector<std::pair<std::string, TXmlStreamEncoding>> cases = {
        {"\xFF\xFE" + Utf16Le("<?xml version=\"1.0\"?><r a=\"ö\">ä 😀</r>"), TXmlStreamEncoding::Utf16},
        {Utf16Le("<?xml version=\"1.0\"?><r a=\"ö\">ä 😀</r>"), TXmlStreamEncoding::Utf16},
        {"\xFE\xFF" + Utf16Be("<?xml version=\"1.0\"?><r a=\"ö\">ä 😀</r>"), TXmlStreamEncoding::UnicodeFFFE},
    };
    for (const auto& [bytes, encoding] : cases) {
        TLoggedDocument d;
        d.Load(bytes);
        ASSERT_NE(d.doc.FirstRootElement(), nullptr);
        EXPECT_EQ(d.doc.FirstRootElement()->GetNameUtf8(), "r");
        EXPECT_EQ(d.doc.FirstRootElement()->GetValueUtf8(), "ä 😀");
        EXPECT_EQ(d.doc.FirstRootElement()->GetAttributeValueByName("a"), "ö");
        EXPECT_EQ(d.doc.Encoding, encoding);
    }
}

TEST(XmlParser, LineEndsAreNormalised) {
    TLoggedDocument d;
    d.Load("<r>a\r\nb\nc\rd</r>");
    // CR LF and a lone LF both read back as CR LF under the default style, while a lone CR is left
    // alone. Line ends are produced when the value is read, so changing LineEndStyle below works
    // without a new load.
    EXPECT_EQ(d.doc.FirstRootElement()->GetValueUtf8(), "a\r\nb\r\nc\rd");
    d.doc.LineEndStyle = 0;
    EXPECT_EQ(d.doc.FirstRootElement()->GetValueUtf8(), "a\nb\nc\rd");
}

TEST(XmlParser, TextValuesResolveEntitiesExceptInCData) {
    struct Case {
        std::string xml;
        std::string value;
    };
    // A reference that cannot be resolved stays in the text as written: an unknown name, bad hex
    // digits, zero, or 0x110000, which is one past the last Unicode code point. With mixed content
    // the value is the first text only, so x<b/>y gives x.
    const std::vector<Case> cases = {
        {"<r>  Tom &amp; Jerry  </r>", "Tom & Jerry"},
        {"<r>&#65;&#x42;&#xE9;&#233;</r>", "ABéé"},
        {"<r>&foo; &#xZZ; &#0; &#x110000; a & b;</r>", "&foo; &#xZZ; &#0; &#x110000; a & b;"},
        {"<r>&lt;&gt;&apos;&quot;</r>", "<>'\""},
        {"<r><![CDATA[&lt;b&gt; <x> &#65;]]></r>", "&lt;b&gt; <x> &#65;"},
        {"<r>x<b/>y</r>", "x"},
        {"<r><b/>t</r>", "t"},
        {"<r></r>", ""},
    };
    for (const Case& c : cases) {
        TLoggedDocument d;
        d.Load(c.xml);
        ASSERT_NE(d.doc.FirstRootElement(), nullptr) << c.xml;
        EXPECT_EQ(d.doc.FirstRootElement()->GetValueUtf8(), c.value) << c.xml;
    }
    TLoggedDocument a;
    a.Load("<r a=\"&lt;&#65;&quot;\" b='x'/>");
    TXmlNode* r = a.doc.FirstRootElement();
    EXPECT_EQ(r->GetAttributeValueByName("a"), "<A\"");
    EXPECT_EQ(static_cast<TxnAttribute*>(r->GetAttributeByName("b"))->ValueNode().QuoteChar(), '\'');

    TLoggedDocument keep;
    keep.doc.KeepWhiteSpace = true;
    keep.Load("<r>  Tom  </r>");
    EXPECT_EQ(keep.doc.FirstRootElement()->GetValueUtf8(), "  Tom  ");
}

TEST(XmlParser, MismatchedEndTagClosesTheCurrentElement) {
    TLoggedDocument d;
    d.Load("<a>\n<b>t</c></a>");
    TXmlNode* a = d.doc.FirstRootElement();
    ASSERT_EQ(a->SubContainerCount(), 1);
    EXPECT_EQ(a->GetContainers(0)->GetNameUtf8(), "b");
    EXPECT_EQ(a->GetContainers(0)->GetValueUtf8(), "t");
    EXPECT_TRUE(d.Logged("begin and end tag mismatch: \"b\" and \"c\" at line 1 (pos 12)"));

    // Lines keep counting across the chunks the parser has already let go of.
    std::string many = "<a>";
    // About 25,000 bytes of rows pass the chunk ends at 256, 4352 and 12544. The 8 added to the
    // position below is the length of <b>t</c>.
    for (int i = 0; i < 5000; ++i) many += "<x/>\n";
    TLoggedDocument far;
    far.Load(many + "<b>t</c></a>");
    EXPECT_TRUE(far.Logged("\"b\" and \"c\" at line 5000 (pos " + std::to_string(many.size() + 8) + ")"));
}

TEST(XmlParser, EndTagRepairMovesUnclosedElementsOut) {
    TLoggedDocument d;
    d.doc.RepairEndTags = true;
    // Here </a> matches the parent of the open b. Closing b is enough, and it stays inside a.
    d.Load("<r><a><b>t</a></r>");
    TXmlNode* r = d.doc.FirstRootElement();
    ASSERT_EQ(r->SubContainerCount(), 1);
    TXmlNode* a = r->GetContainers(0);
    ASSERT_EQ(a->SubContainerCount(), 1);
    EXPECT_EQ(a->GetContainers(0)->GetValueUtf8(), "t");
    EXPECT_TRUE(d.Logged("parent0 = \"a\", this endtag = \"a\": maybe \"b\" should be closed"));

    TLoggedDocument g;
    g.doc.RepairEndTags = true;
    // Now </g> matches the grandparent of b, so b is taken out of a and becomes its sibling under
    // g. That leaves a with no sub-nodes at all.
    g.Load("<r><g><a><b>t</g></r>");
    TXmlNode* gn = g.doc.FirstRootElement()->GetContainers(0);
    ASSERT_EQ(gn->SubContainerCount(), 2);
    EXPECT_EQ(gn->GetContainers(0)->GetNameUtf8(), "a");
    EXPECT_EQ(gn->GetContainers(0)->SubNodeCount(), 0);
    EXPECT_EQ(gn->GetContainers(1)->GetNameUtf8(), "b");
    EXPECT_EQ(gn->GetContainers(1)->Parent(), gn);
    EXPECT_TRUE(g.Logged("parent1 = \"g\", this endtag = \"g\": maybe \"b\" should be closed"));
    EXPECT_TRUE(g.Logged("moving node \"b\" from parent \"a\" to grandparent \"g\""));
}

TEST(XmlParser, UnquotedAttributeValueIsLost) {
    TLoggedDocument d;
    // The 1 is consumed where a quote was expected, so a gets no value. Reading goes on from
    // there, and the next name runs up to the following equals sign, which makes it "2 b".
    d.Load("<r a=12 b=\"3\"/>");
    TXmlNode* r = d.doc.FirstRootElement();
    ASSERT_EQ(r->AttributeNodeCount(), 2);
    EXPECT_EQ(r->GetAttributeName(0), "a");
    EXPECT_EQ(r->GetAttributes(0)->GetValueUtf8(), "");
    EXPECT_EQ(r->GetAttributeName(1), "2 b");
    EXPECT_EQ(r->GetAttributes(1)->GetValueUtf8(), "3");
    EXPECT_TRUE(d.Logged("quote char expected at pos"));
}

TEST(XmlParser, DocTypesAndTheirDeclarations) {
    TLoggedDocument d;
    d.Load("<!DOCTYPE note SYSTEM \"Note.dtd\"><note/>");
    auto* dt = static_cast<TxnDocType*>(d.doc.RootNodes().FindFirstOfType(TXmlElementType::DocType));
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(dt->GetNameUtf8(), "note");
    EXPECT_EQ(dt->ExternalId().GetCoreValue(), "SYSTEM");
    EXPECT_EQ(dt->SystemLiteral().GetCoreValue(), "Note.dtd");
    EXPECT_EQ(d.doc.FirstRootElement()->GetNameUtf8(), "note");

    TLoggedDocument lower;
    lower.Load("<!doctype html><html>x</html>");
    EXPECT_EQ(lower.doc.FirstRootElement()->GetValueUtf8(), "x");

    TLoggedDocument subset;
    // The reference %p; produces no node, so the entity declaration directly follows the element
    // declaration. Its value keeps the quotes, as the check on node 1 shows.
    subset.Load("<!DOCTYPE r [\n <!ELEMENT r (#PCDATA)>\n %p; <!ENTITY e \"v\"> <!-- c -->\n]>\n<r>x</r>");
    TXmlNode* st = subset.doc.RootNodes().FindFirstOfType(TXmlElementType::DocType);
    ASSERT_EQ(st->SubNodeCount(), 3);
    EXPECT_EQ(st->GetNodes(0)->ElementType(), TXmlElementType::DtdElement);
    EXPECT_EQ(st->GetNodes(1)->ElementType(), TXmlElementType::DtdEntity);
    EXPECT_EQ(st->GetNodes(1)->GetValueUtf8(), "\"v\"");
    EXPECT_EQ(subset.doc.FirstRootElement()->GetValueUtf8(), "x");

    TLoggedDocument bad;
    try {
        bad.Load("<!DOCTYPE r [ <!ELEMENT r ANY?> ]><r/>");
        // FAIL returns from the test instead of throwing, so the catch below cannot hide it.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // rfind with start 0 compares only the beginning of the message, which leaves the stream
        // position after it free to change.
        EXPECT_EQ(std::string(e.what()).rfind("illegal end tag (\"?\") at line 0 (streampos ", 0), 0u)
            << e.what();
    }
}

TEST(XmlParser, RootLevelNodes) {
    TLoggedDocument d;
    d.doc.DropCommentsOnParse = true;
    // The option removes the comment at root level but not the one inside r, so three root nodes
    // remain: the text, the processing instruction and r.
    d.Load("hello <?pi x?><!-- a --><r><!-- b --></r>");
    ASSERT_EQ(d.doc.RootNodes().Count(), 3);
    EXPECT_EQ(d.doc.RootNodes().GetItems(0)->GetValueUtf8(), "hello");
    EXPECT_EQ(d.doc.RootNodes().GetItems(1)->GetValueUtf8(), "pi x");
    EXPECT_EQ(d.doc.FirstRootElement()->FindFirstOfType(TXmlElementType::Comment)->GetValueUtf8(), " b ");
    EXPECT_TRUE(d.Logged("option DropCommentsOnParse is true, deleting comment"));

    TLoggedDocument noRoot;
    noRoot.Load("<?xml version=\"1.0\"?><!-- only -->");
    EXPECT_EQ(noRoot.doc.FirstRootElement(), nullptr);
    // The one container is the declaration. A comment does not count as a container, and a
    // declaration does not count as a root element.
    EXPECT_EQ(noRoot.doc.RootContainerCount(), 1);
}

TEST(XmlParser, TruncatedAndDeepInputEndSafely) {
    TLoggedDocument d;
    // Elements still open when the input ends stay in the tree with the text read so far.
    d.Load("<r><a>text");
    TXmlNode* a = d.doc.FirstRootElement()->GetContainers(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetValueUtf8(), "text");
    EXPECT_TRUE(d.Logged("stream terminated prematurely"));

    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<a>";
        for (int i = 0; i < depth; ++i) s += "</a>";
        return s;
    };
    TLoggedDocument ok;
    ok.Load(nested(TXmlDocument::MaxDepth));
    TxnNodeRefs all;
    ok.doc.FirstRootElement()->FindNodes("a", all);
    // FindNodes does not report the node it starts from, so the outermost a is missing from the
    // count.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(TXmlDocument::MaxDepth - 1));
    // One level too many and 200,000 levels must give the same error, since parsing ends at the
    // first element beyond the limit.
    for (int depth : {TXmlDocument::MaxDepth + 1, 200000}) {
        TLoggedDocument deep;
        try {
            deep.Load(nested(depth));
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("element nesting deeper than 1000 levels at line 0", 0),
                      0u);
        }
    }
}

TEST(XmlParser, ChunkBoundariesSplitNothing) {
    // The stream is read in a first chunk of 256 bytes, then in chunks from 4 KiB doubling to 256 KiB.
    std::vector<std::size_t> boundaries{256};
    // This yields 256, 4352, 12544, 28928, 61696, 127232, 258304 and 520448. The limit of 590000
    // keeps every boundary inside the text, which grows to at least 600000 bytes.
    for (std::size_t size = 4096; boundaries.back() + size < 590000;
         size = std::min<std::size_t>(size * 2, 256 * 1024))
        boundaries.push_back(boundaries.back() + size);
    // Decoded from Latin-1, and UTF-8 taken as it stands.
    for (const auto& [encoding, e] : {std::pair{"iso-8859-1", "\xE9"}, std::pair{"utf-8", "é"}}) {
        SCOPED_TRACE(encoding);
        std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><rows>";
        std::vector<std::string> expected;
        for (int i = 0; xml.size() < 600000; ++i) {
            std::string value = "v" + std::to_string(i) + " caf" + e;
            std::string row = "<row>" + value;
            for (std::size_t b : boundaries) {
                // Put a CR LF pair across each boundary.
                if (xml.size() + row.size() < b - 1 && xml.size() + row.size() + 40 > b - 1) {
                    // The padding makes the row end at offset b - 1, so the CR added below is the
                    // last byte of one chunk and the LF the first of the next: offsets 255 and 256
                    // for the first boundary. The window of 40 bytes is wider than an unpadded
                    // row, so no row can step over it.
                    row += std::string(b - 1 - xml.size() - row.size(), 'p');
                    value = row.substr(5);
                }
            }
            xml += row + "\r\nx</row>\r\n";
            expected.push_back(value);
        }
        xml += "</rows>";
        // Proves that the padding worked. Without it, a change to the row format could quietly
        // move the pairs away from the boundaries.
        for (std::size_t b : boundaries) ASSERT_EQ(xml.substr(b - 1, 2), "\r\n");

        TLoggedDocument d;
        d.doc.LineEndStyle = 0;
        d.Load(xml);
        TXmlNode* rows = d.doc.FirstRootElement();
        ASSERT_EQ(rows->SubContainerCount(), static_cast<int32_t>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            std::string value = expected[i];
            // The expected values hold the source bytes, so the Latin-1 byte is turned into UTF-8
            // here. In the UTF-8 pass é is C3 A9, nothing matches and the value stays as it is.
            for (std::size_t p = 0; p < value.size(); ++p)
                if (value[p] == '\xE9') value.replace(p, 1, "é");
            ASSERT_EQ(rows->GetContainers(static_cast<int64_t>(i))->GetValueUtf8(), value + "\nx") << i;
        }
    }

    // A surrogate pair split by the first chunk's end (the mark takes 2 of its 256 bytes).
    const std::string text = std::string(123, 'a') + "😀";
    // The mark takes 2 bytes, <r> takes 6 and the 123 letters take 246. The high surrogate
    // therefore fills bytes 254 and 255, and the low one starts the second chunk.
    const std::string utf16 = "\xFF\xFE" + Utf16Le("<r>" + text + "</r>");
    ASSERT_EQ(utf16.substr(254, 2), Utf16Le("😀").substr(0, 2));
    TLoggedDocument s;
    s.Load(utf16);
    EXPECT_EQ(s.doc.FirstRootElement()->GetValueUtf8(), text);
}

// Ids of values are handed out in batches; they must still follow the text, across the
// buffer's moves, and a handler or an error must see every value read so far.
TEST(XmlParser, StringIdsFollowTheTextOrder) {
    std::string xml = "<r>";
    std::vector<std::string> order{"r"};
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        xml += "<e" + n + " a=\"x" + n + "\">t" + n + "</e" + n + ">";
        order.insert(order.end(), {"e" + n, "a", "x" + n, "t" + n});
    }
    // Equal strings share one id, so a is listed once. The order starts r, e0, a, and erasing from
    // the fourth entry on keeps that first a.
    order.erase(std::remove(order.begin() + 3, order.end(), "a"), order.end());
    TLoggedDocument d;
    d.Load(xml + "</r>");
    TxnStringTable& table = d.doc.StringTable();
    ASSERT_EQ(table.Count(), order.size());
    for (std::size_t id = 1; id <= order.size(); ++id) ASSERT_EQ(table.GetString(id), order[id - 1]) << id;
    TXmlNode* last = d.doc.FirstRootElement()->GetContainers(19999);
    EXPECT_EQ(last->GetValueUtf8(), "t19999");
    EXPECT_EQ(last->GetAttributeValueByName("a"), "x19999");

    TXmlDocument events;
    std::vector<std::string> values;
    events.OnNodeParsed = [&](TXmlDocument&, TXmlNode* n) { values.push_back(n->GetValueUtf8()); };
    TxnStringStream stream("<r><b c=\"1\">t</b></r>");
    events.LoadFromStream(stream);
    // A node is reported once its content is complete: first the attribute, then the text, then b,
    // whose value is that text, and last r, which has no text of its own.
    EXPECT_EQ(values, (std::vector<std::string>{"1", "t", "t", ""}));

    std::string deep = "<r v=\"kept\">text";
    // The nesting error strikes after the attribute and text of r were read, and both must still
    // be readable from the partial tree.
    for (int i = 0; i <= TXmlDocument::MaxDepth; ++i) deep += "<a>";
    TLoggedDocument failed;
    EXPECT_THROW(failed.Load(deep), Exception);
    EXPECT_EQ(failed.doc.FirstRootElement()->GetAttributeValueByName("v"), "kept");
    EXPECT_EQ(failed.doc.FirstRootElement()->GetValueUtf8(), "text");
}

TEST(XmlParser, EventsFireForEachNode) {
    TXmlDocument doc;
    std::vector<std::string> created;
    int parsed = 0;
    std::vector<int64_t> progress;
    doc.OnNodeCreated = [&](TXmlDocument&, TXmlNode* n) { created.push_back(n->GetNameUtf8()); };
    doc.OnNodeParsed = [&](TXmlDocument&, TXmlNode*) { ++parsed; };
    doc.OnStreamProgress = [&](TXmlDocument&, int64_t p) { progress.push_back(p); };
    TxnStringStream stream("<r a=\"1\"><b>t</b><!--c--></r>");
    doc.LoadFromStream(stream);
    // The attribute is announced before its name has been read, while elements already have
    // theirs.
    EXPECT_EQ(created, (std::vector<std::string>{"r", "", "b", "CharData", "Comment"}));
    EXPECT_EQ(parsed, 5);
    // 17 is the offset just after </b> and 29 the one just after </r>. The end of the load reports
    // 29 once more.
    EXPECT_EQ(progress, (std::vector<int64_t>{17, 29, 29}));
}

TEST(XmlParser, LoadFromFileReportsAMissingFile) {
    TXmlDocument doc;
    // A new document starts with one root element. That it is still there shows the file is opened
    // before the old tree is dropped.
    EXPECT_THROW(doc.LoadFromFile("/nonexistent/dir/file.xml"), EInOutError);
    EXPECT_NE(doc.FirstRootElement(), nullptr);  // the document is as it was
}

}  // namespace
}  // namespace qm
