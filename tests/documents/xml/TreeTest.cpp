/*
 * Checks the node tree after loading and while it is edited: lookup by name, index and path,
 * ownership, values and their escaped form, and the memory blocks behind the nodes. Sub-nodes
 * share one list with the attributes in front, so node indexes include attributes while container
 * indexes do not. Nodes are owned by their parent or by a TXmlNodePtr, and plain pointers only
 * borrow them. Lookups mostly answer a bad index with null, while forbidden edits throw, and
 * ErrorOf turns those into text to compare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "documents/xml/UXmlDocument.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/Exception.h"
#include "tests/documents/xml/XmlTestUtil.h"

namespace qm {
namespace {

using xmltest::TLoggedDocument;

template <class F>
std::string ErrorOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        // Only Exception and its subclasses are turned into text. Anything else leaves the
        // function and fails the test.
        return e.what();
    }
    return "no exception";
}

TEST(XmlTree, NewDocuments) {
    TXmlDocument doc;
    ASSERT_EQ(doc.RootNodes().Count(), 1);
    EXPECT_EQ(doc.FirstRootElement(), doc.RootNodes().GetItems(0));
    EXPECT_EQ(doc.FirstRootElement()->GetNameUtf8(), "");
    EXPECT_TRUE(doc.FirstRootElement()->IsEmptyLeaf());

    TXmlDocument withDeclaration(true, true);
    TXmlNode* declaration = withDeclaration.GetRootContainers(0);
    ASSERT_EQ(declaration->ElementType(), TXmlElementType::Declaration);
    EXPECT_EQ(declaration->GetNameUtf8(), "xml");
    EXPECT_EQ(declaration->GetAttributeName(0), "version");
    EXPECT_EQ(declaration->GetAttributeValueByName("encoding"), "UTF-8");
    EXPECT_EQ(withDeclaration.RootContainerCount(), 2);
    // The two containers are the declaration and the root element, so 2 is the first index past
    // the end and gives null instead of an error.
    EXPECT_EQ(withDeclaration.GetRootContainers(2), nullptr);
    EXPECT_EQ(withDeclaration.GetRootContainers(-1), nullptr);
    EXPECT_EQ(ErrorOf([] { NewNode<TxnElement>(nullptr); }), "XML owner is not assigned");
}

TEST(XmlTree, AttributesAndNamesCompareWithoutCase) {
    TLoggedDocument d;
    d.Load("<a id=\"1\" ID=\"2\" Über=\"3\"><b/>t<B/></a>");
    TXmlNode* a = d.doc.FirstRootElement();
    EXPECT_EQ(a->AttributeNodeCount(), 3);
    EXPECT_EQ(a->DirectNodeCount(), 3);
    EXPECT_EQ(a->GetAttributeValueByName("id"), "1");
    // Lookup by name ignores case and takes the first match, so the second attribute, ID, cannot
    // be reached this way.
    EXPECT_EQ(a->GetAttributeValueByName("ID"), "1");
    EXPECT_EQ(a->GetAttributeValueByName("über"), "3");
    EXPECT_EQ(a->GetAttributeValueByName("missing"), "");
    // HasAttribute, unlike the lookups above, compares case exactly: id and ID exist, Id does not.
    EXPECT_FALSE(a->HasAttribute("Id"));
    EXPECT_TRUE(a->HasAttribute("ID"));
    EXPECT_EQ(a->GetAttributeName(1), "ID");
    EXPECT_EQ(a->GetAttributes(3), nullptr);
    EXPECT_EQ(a->GetAttributeName(3), "");
    EXPECT_EQ(a->AttributeIndexByName("über"), 2);
    EXPECT_EQ(a->AttributeIndexByName("b"), -1);
    // The three attributes take indexes 0 to 2, so the first element, <b/>, is node 3. It is found
    // before <B/>, because case is ignored.
    EXPECT_EQ(a->NodeIndexByName("B"), 3);
    EXPECT_EQ(a->NodeByName("chardata")->GetValueUtf8(), "t");
    EXPECT_EQ(a->SubContainerCount(), 2);
    EXPECT_EQ(a->GetContainers(2), nullptr);
    EXPECT_EQ(a->GetNodes(-1), nullptr);
    EXPECT_EQ(a->GetNodes(a->SubNodeCount()), nullptr);

    TxnNodeRefs list{a};
    // The list already holds a, and a size of 2 afterwards shows that old entries are cleared
    // first. The null calls further down leave it untouched.
    TXmlNode::CollectChildrenByName(a, "b", &list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->GetNameUtf8(), "B");
    TXmlNode::CollectChildrenByName(a, "b", nullptr);
    TXmlNode::CollectChildrenByName(nullptr, "b", &list);
    EXPECT_EQ(list.size(), 2u);

    // Nodes without sub-nodes answer nothing.
    TXmlNode* text = a->NodeByName("CharData");
    EXPECT_EQ(text->SubNodeCount(), 0);
    EXPECT_EQ(text->GetContainers(0), nullptr);
    EXPECT_EQ(text->FindFirstOfType(TXmlElementType::Element), nullptr);
    EXPECT_EQ(text->NodeIndexByName("x"), -1);
}

TEST(XmlTree, LongListsAreIndexedAndStayRightAfterEdits) {
    std::string xml = "<r a=\"1\">";
    for (int i = 0; i < 600; ++i) xml += "<row n=\"" + std::to_string(i) + "\"/>";
    xml += "<footer/></r>";
    TLoggedDocument d;
    d.Load(xml);
    TXmlNode* r = d.doc.FirstRootElement();
    // Looking up by index before editing matters: the edits below must then correct whatever the
    // list has remembered about its positions.
    ASSERT_EQ(r->SubContainerCount(), 601);
    EXPECT_EQ(r->GetContainers(600)->GetNameUtf8(), "footer");
    EXPECT_EQ(r->GetContainers(599)->GetAttributeValueByName("n"), "599");
    EXPECT_EQ(r->GetContainers(601), nullptr);
    EXPECT_EQ(r->AttributeNodeCount(), 1);
    TxnNodeRefs rows;
    TXmlNode::CollectChildrenByName(r, "ROW", &rows);
    EXPECT_EQ(rows.size(), 600u);

    // Node 0 is the attribute of r, so node 1 is the first row.
    r->NodeDelete(1);
    EXPECT_EQ(r->SubContainerCount(), 600);
    EXPECT_EQ(r->GetContainers(0)->GetAttributeValueByName("n"), "1");
    auto attribute = NewNode<TxnAttribute>(&d.doc);
    attribute->SetNameUtf8("b");
    attribute->SetValueUtf8("x\"y");
    // The new attribute goes right behind the existing one, not to the end of the list. Every row
    // moves up one node index, while the container indexes stay the same.
    EXPECT_EQ(r->NodeAdd(std::move(attribute)), 1);
    EXPECT_EQ(r->AttributeNodeCount(), 2);
    EXPECT_EQ(r->GetAttributeValueByName("B"), "x\"y");
    EXPECT_EQ(r->GetContainers(0)->GetAttributeValueByName("n"), "1");
    TXmlNode* footer = r->GetContainers(599);
    // Extracting hands ownership to the caller, so the footer is freed with extracted unless it is
    // added again.
    TXmlNodePtr extracted = r->NodeExtract(footer);
    EXPECT_EQ(extracted.get(), footer);
    EXPECT_EQ(footer->Parent(), nullptr);
    EXPECT_EQ(r->SubContainerCount(), 599);
    EXPECT_EQ(r->NodeAdd(nullptr), -1);
}

// The value node is made on demand; before and after, the attribute and its node agree.
TEST(XmlTree, AttributeValueNodeHoldsTheValue) {
    TLoggedDocument d;
    d.Load("<r a='x &amp; y' b=\"2\" c=\"3\"/>");
    TXmlNode* r = d.doc.FirstRootElement();
    auto* a = static_cast<TxnAttribute*>(r->GetAttributeByName("a"));
    TxnQuotedText& value = a->ValueNode();
    EXPECT_EQ(&value, &a->ValueNode());
    EXPECT_EQ(value.Parent(), a);
    EXPECT_EQ(value.QuoteChar(), '\'');
    // The core value is the text as it stands in the XML, with its entities. GetValueUtf8 gives
    // the resolved form.
    EXPECT_EQ(value.GetCoreValue(), "x &amp; y");
    value.SetValueUtf8("<new>");
    EXPECT_EQ(a->GetValueUtf8(), "<new>");
    a->SetValueUtf8("again");
    EXPECT_EQ(value.GetValueUtf8(), "again");

    auto* b = static_cast<TxnAttribute*>(r->GetAttributeByName("b"));
    b->SetValueUtf8("\"q\"");
    // Setting a value escapes the quotes, so the stored text can still be written between double
    // quotes.
    EXPECT_EQ(b->ValueNode().GetCoreValue(), "&quot;q&quot;");
    EXPECT_EQ(b->ValueNode().QuoteChar(), '"');
    // Freeing an attribute frees its value node; loading again drops the rest (ASan checks).
    r->NodeDelete(r->AttributeIndexByName("b"));
    EXPECT_EQ(r->GetAttributeValueByName("c"), "3");
    static_cast<TxnAttribute*>(r->GetAttributeByName("c"))->ValueNode();
    d.Load("<r a=\"1\"/>");
    EXPECT_EQ(d.doc.FirstRootElement()->GetAttributeValueByName("a"), "1");
}

TEST(XmlTree, SearchesPathsAndDepth) {
    TLoggedDocument d;
    d.Load("<r><a><c>1</c></a><b><C>2</C></b></r>");
    TXmlNode* r = d.doc.FirstRootElement();
    TXmlNode* c = r->FindNode("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetValueUtf8(), "1");
    EXPECT_EQ(c->FullPath(), "/r/a/c");
    EXPECT_EQ(c->TreeDepth(), 2);
    EXPECT_EQ(r->TreeDepth(), 0);
    // A path with slashes starts at the root and names every level, which reaches the second C.
    // The bare name above takes the first match in document order.
    EXPECT_EQ(r->FindNode("/R/B/c")->GetValueUtf8(), "2");
    EXPECT_EQ(r->FindNode("r"), nullptr);  // the node itself is not searched
    TxnNodeRefs all;
    r->FindNodes("C", all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->GetValueUtf8(), "2");
}

// A node finds its document from the memory page it lives in: it must be right on every page of
// a large tree (its later blocks are huge pages, prepared on another thread), for nodes detached
// from it, and after the tree is dropped, with a block still being prepared, and loaded again.
TEST(XmlTree, EveryNodeKnowsItsDocument) {
    constexpr int kElements = 40000;
    std::string text = "<r>";
    for (int i = 0; i < kElements; ++i) text += "<e a=\"" + std::to_string(i) + "\">t</e>";
    text += "</r>";
    TLoggedDocument one, two;
    // The second pass loads over the first tree, so its nodes are placed after the old blocks were
    // dropped.
    for (int pass = 0; pass < 2; ++pass) {
        one.Load(text);
        two.Load("<other/>");
        TXmlNode* r = one.doc.FirstRootElement();
        ASSERT_EQ(r->SubContainerCount(), kElements);
        for (int i = 0; i < r->SubNodeCount(); ++i) {
            const TXmlNode* e = r->GetNodes(i);
            ASSERT_EQ(e->Document(), &one.doc) << i;
            ASSERT_EQ(e->GetNodes(0)->Document(), &one.doc) << i;
        }
        EXPECT_EQ(r->GetContainers(kElements - 1)->GetAttributeValueByName("a"),
                  std::to_string(kElements - 1));
        EXPECT_EQ(two.doc.FirstRootElement()->Document(), &two.doc);
        // The detached node lives only until the end of the pass and is gone before the next Load
        // replaces its tree.
        TXmlNodePtr detached = r->NodeExtract(r->GetContainers(1500));
        EXPECT_EQ(detached->Document(), &one.doc);
        EXPECT_EQ(detached->FullPath(), "/e");
        // The following element has moved into index 1500 and has its full path, while the
        // detached one has lost the /r part.
        EXPECT_EQ(r->GetContainers(1500)->FullPath(), "/r/e");
    }
}

// Big blocks come aligned to a huge page, of the size asked for even when another was prepared.
TEST(XmlTree, BlockSourceGivesWholeAlignedBlocks) {
    TxnBlockSource source;
    // The second number tells the source which size to prepare next. The second request matches
    // what was prepared; the third asks for one page when two were prepared, and the fourth for
    // three when one was.
    for (const auto& [size, next] :
         std::vector<std::pair<std::size_t, std::size_t>>{{kHugePageSize, 2 * kHugePageSize},
                                                          {2 * kHugePageSize, 2 * kHugePageSize},
                                                          {kHugePageSize, kHugePageSize},
                                                          {3 * kHugePageSize, kHugePageSize}}) {
        TxnBlock block = source.Take(size, next);
        ASSERT_TRUE(block);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % kHugePageSize, 0u) << size;
        std::memset(block.get(), 1, size);  // the sanitizer checks the block's whole length
    }
    source.Drop();
    // The first Drop may still find a block in preparation. The second finds nothing left and must
    // do no harm.
    source.Drop();
}

// The view of a value gives what GetValueText gives, for every kind of node and setting; plain
// texts are not copied.
TEST(XmlTree, ValueViewsGiveTheValueText) {
    const std::string text =
        "<r a=\"plain\" b=\"x &amp; y\" c=\"bad \xC3 byte\" d=\"\" e=\"K\xC3\xB8\">"
        "<t>  padded  </t><n>one\ntwo</n><m>x &lt; y</m><c><![CDATA[ raw & ]]></c><!--note-->"
        "<mixed>a<i/>b</mixed><empty/><k>\xC3</k><w> </w>tail</r>";
    for (const bool keep : {false, true}) {
        for (const uint8_t lineEnds : {uint8_t{0}, uint8_t{1}}) {
            TLoggedDocument d;
            d.doc.KeepWhiteSpace = keep;
            d.Load(text);
            d.doc.LineEndStyle = lineEnds;
            // The list grows while it is walked: each node appends its sub-nodes, until the whole
            // tree is in it. The loop uses indexes because appending can move the vector's
            // storage.
            std::vector<const TXmlNode*> nodes{d.doc.FirstRootElement()};
            for (std::size_t i = 0; i < nodes.size(); ++i)
                for (int k = 0; k < nodes[i]->SubNodeCount(); ++k) nodes.push_back(nodes[i]->GetNodes(k));
            ASSERT_GT(nodes.size(), 20u);
            for (const TXmlNode* n : nodes) {
                // A value that has to be changed is built in scratch and the view may point into
                // it, so scratch must outlive the view.
                std::string scratch;
                EXPECT_EQ(n->GetValueTextView(scratch), n->GetValueText())
                    << n->ElementTypeName() << " " << n->GetNameText() << " keep " << keep << " ends "
                    << int{lineEnds};
            }
            std::string scratch;
            EXPECT_EQ(d.doc.FirstRootElement()->GetAttributes(0)->GetValueTextView(scratch), "plain");
            EXPECT_EQ(d.doc.FirstRootElement()->NodeByName("t")->GetValueTextView(scratch),
                      keep ? "  padded  " : "padded");
            // Trimming only narrows the view, so even the padded text leaves scratch unused.
            EXPECT_TRUE(scratch.empty());
        }
    }
}

TEST(XmlTree, EditingAndValues) {
    TLoggedDocument d;
    d.Load("<r><!--c--><a x=\"1\"/></r>");
    TXmlNode* r = d.doc.FirstRootElement();
    TXmlNode* comment = r->FindFirstOfType(TXmlElementType::Comment);
    TXmlNode* a = r->FindNode("a");

    EXPECT_EQ(ErrorOf([&] { comment->NodeAdd(NewNode<TxnElement>(&d.doc)); }),
              "cannot add node to this type of element");
    EXPECT_EQ(ErrorOf([&] { comment->NodeExtract(a); }), "cannot manipulate nodes in this type of element");
    EXPECT_EQ(ErrorOf([&] { d.doc.GetRootContainers(0)->NodeDelete(5); }), "List index out of bounds (5)");
    TXmlDocument other;
    EXPECT_EQ(ErrorOf([&] { a->NodeAdd(NewNode<TxnElement>(&other)); }),
              "XML node belongs to another document");
    // With a taken out, only the comment is left, so a returns at index 1. The pointer stays valid
    // because the node itself is passed back, not copied.
    EXPECT_EQ(r->NodeAdd(r->NodeExtract(a)), 1);  // a detached node still knows its document
    EXPECT_EQ(a->Document(), &d.doc);
    comment->SetNameUtf8("hint text");
    // Naming a comment does not throw but logs the text, whereas a declaration refuses both a name
    // and a value.
    EXPECT_TRUE(d.Logged("hint text"));
    auto declaration = NewNode<TxnDeclaration>(&d.doc);
    EXPECT_EQ(ErrorOf([&] { declaration->SetNameUtf8("x"); }), "cannot set name on this type of element");
    EXPECT_EQ(ErrorOf([&] { declaration->SetValueUtf8("x"); }), "cannot set value on this type of element");

    a->SetValueUtf8("one\r\ntwo & <three>");
    EXPECT_EQ(a->GetValueUtf8(), "one\r\ntwo & <three>");
    EXPECT_EQ(a->GetNodes(1)->ElementType(), TXmlElementType::CharData);
    // The text is stored with entities and plain LF, and CR LF comes back only when the value is
    // read.
    EXPECT_EQ(static_cast<TxnCharData*>(a->GetNodes(1))->GetCoreValue(), "one\ntwo &amp; &lt;three&gt;");
    auto attribute = NewNode<TxnAttribute>(&d.doc);
    attribute->SetNameUtf8("y");
    a->NodeAdd(std::move(attribute));
    // The new attribute is placed before the text, so the text moves from index 1 to 2 and the
    // element's value index has to move with it.
    EXPECT_EQ(static_cast<TxnElement*>(a)->ValueIndex(), 2);
    EXPECT_EQ(a->GetValueUtf8(), "one\r\ntwo & <three>");
    a->SetValueUtf8("");
    EXPECT_EQ(a->GetValueUtf8(), "");
    // The text node is gone and the attributes x and y remain. They are enough to keep a from
    // counting as an empty leaf.
    EXPECT_EQ(a->SubNodeCount(), 2);
    EXPECT_FALSE(a->IsEmptyLeaf());

    // Delete removes the node from its parent and frees it, so comment must not be used after this
    // line.
    comment->Delete();
    EXPECT_EQ(r->SubNodeCount(), 1);
    d.doc.FirstRootElement()->Delete();
    EXPECT_EQ(d.doc.FirstRootElement(), nullptr);
}

TEST(XmlTree, TextsAreCleanUtf8) {
    TLoggedDocument d;
    d.Load("<r n=\"\xC3(x\">😀 \xFF ok</r>");
    TXmlNode* r = d.doc.FirstRootElement();
    EXPECT_EQ(r->GetValueText(), "😀  ok");
    // Only the broken lead byte is dropped. The bracket after it is not a continuation byte and
    // stays.
    EXPECT_EQ(r->GetAttributeByName("n")->GetValueText(), "(x");
    EXPECT_EQ(UCharsetUtil::Utf16ToUtf8(UCharsetUtil::Utf8ToUtf16("a€😀", true)), "a€😀");
    EXPECT_EQ(UCharsetUtil::Utf8ToUtf16("😀", true).size(), 2u);
    EXPECT_EQ(XmlEscape("a\"&'<>b"), "a&quot;&amp;&apos;&lt;&gt;b");
    // Trimming removes control characters such as \x01 as well as spaces, tabs and line ends, but
    // only at the two ends.
    EXPECT_EQ(TrimBlanksUtf8("\t\r\n x y \x01"), "x y");
    EXPECT_EQ(CodePageByName("WINDOWS-1252", 0), 1252);
    EXPECT_EQ(CodePageByName("BCON V4", 0), 709);
    EXPECT_EQ(CodePageByName("iso-2022-jp", 0), 50220);
    EXPECT_EQ(CodePageByName("", 7), 7);
    EXPECT_EQ(EncodingByName("unicodeFFFE"), TXmlStreamEncoding::UnicodeFFFE);
    // An unknown encoding name falls back to UTF-8, while CodePageByName returns the default its
    // caller passes in.
    EXPECT_EQ(EncodingByName("nonsense"), TXmlStreamEncoding::Utf8);
    EXPECT_EQ(AnsiToUtf8("a\xE9\x80", 1252), "aé€");
}

}  // namespace
}  // namespace qm
