#include <gtest/gtest.h>

#include <string>

#include "documents/xml/UXmlDocument.h"
#include "foundation/Exception.h"
#include "tests/documents/xml/XmlTestUtil.h"

namespace qm {
namespace {

using xmltest::TLoggedDocument;

TEST(XmlEditing, CopyFromAnotherDocument) {
    TLoggedDocument from;
    from.Load(R"(<!DOCTYPE r SYSTEM "r.dtd"><r a='1' b="x &amp; y"><e>t &lt; u</e><![CDATA[c]]><f/><!--n--></r>)");
    TLoggedDocument to;
    to.Load("<other><old/></other>");
    TXmlNode* target = to.doc.FirstRootElement();
    target->CopyFrom(*from.doc.FirstRootElement());
    EXPECT_EQ(to.doc.WriteToUtf8(), R"(<r a='1' b="x &amp; y"><e>t &lt; u</e><![CDATA[c]]><f/><!--n--></r>)");
    EXPECT_EQ(target->GetValueUtf8(), "c");
    EXPECT_EQ(target->FindNode("e")->Document(), &to.doc);
    // The source is untouched and the copies are independent of it.
    from.doc.FirstRootElement()->FindNode("e")->SetValueUtf8("changed");
    EXPECT_EQ(target->FindNode("e")->GetValueUtf8(), "t < u");
    // A DOCTYPE copies its external identifier and literals.
    TxnNodeList& roots = to.doc.RootNodes();
    TXmlNodePtr docType = NewXmlNode(TXmlElementType::DocType, &to.doc);
    docType->CopyFrom(*from.doc.RootNodes().GetItems(0));
    roots.Insert(0, std::move(docType));
    EXPECT_EQ(to.doc.WriteToUtf8().substr(0, 28), R"(<!DOCTYPE r SYSTEM "r.dtd" >)");
    // Copying a node's own descendant over it keeps the descendant's content.
    target->CopyFrom(*target->FindNode("e"));
    EXPECT_EQ(target->GetNameUtf8(), "e");
    EXPECT_EQ(target->GetValueUtf8(), "t < u");
}

TEST(XmlEditing, BuildingAndCleaningATree) {
    TXmlDocument doc;
    doc.New();
    TXmlNode* r = doc.FirstRootElement();
    r->SetNameUtf8("r");
    TXmlNode* a = r->NodeFindOrCreate("a");
    EXPECT_EQ(r->NodeFindOrCreate("A"), a);  // found without regard to case
    r->WriteNamedValue("b", "2");
    r->NodeNew("empty")->NodeNew("inner");
    r->NodeNewAtIndex(0, "first");
    r->SetAttributeValueByName("Id", "1");
    r->SetAttributeValueByName("ID", "2");  // the same attribute
    r->AttributeAdd("gone", "");
    EXPECT_EQ(r->AttributeNodeCount(), 2);
    EXPECT_EQ(doc.WriteToUtf8(),
              R"(<?xml version="1.0" encoding="UTF-8"?><r Id="2" gone=""><first/><a/><b>2</b><empty><inner/></empty></r>)");
    // Empty leaves go, from the inside out; an element with a value stays.
    r->DeleteEmptyNodes();
    EXPECT_EQ(doc.WriteToUtf8(), R"(<?xml version="1.0" encoding="UTF-8"?><r Id="2"><b>2</b></r>)");
    r->AttributesClear();
    r->SetValueUtf8("v");
    r->NodeNew("c");
    EXPECT_EQ(r->GetValueUtf8(), "v");
    r->NodeExchange(0, 2);  // the value follows its node
    EXPECT_EQ(r->GetValueUtf8(), "v");
    EXPECT_EQ(doc.WriteToUtf8(), R"(<?xml version="1.0" encoding="UTF-8"?><r><c/><b>2</b>v</r>)");
    r->NodeRemove(r->FindNode("b"));
    r->NodeRemove(nullptr);
    EXPECT_EQ(r->SubNodeCount(), 2);
    EXPECT_THROW(r->NodeExchange(0, 5), Exception);
    r->NodesClear();
    EXPECT_EQ(r->SubNodeCount(), 0);
    EXPECT_EQ(r->GetValueUtf8(), "");
    // Nodes without sub-nodes refuse the editing operations.
    TXmlNode* version = doc.RootNodes().GetItems(0)->GetAttributes(0);
    try {
        version->NodeNew("x");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "cannot add node to this type of element");
    }
    try {
        version->NodesClear();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "cannot manipulate nodes in this type of element");
    }
}

}  // namespace
}  // namespace qm
