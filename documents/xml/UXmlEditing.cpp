/*
 * Changes the node tree: adding, removing, swapping, clearing and deep copying nodes. Most public
 * TXmlNode methods call Edit() before they touch anything, then get the child list through
 * Container() or AsContainer() and leave the list work to TxnContainerNode. A container keeps
 * three things in step: nodes_, directNodeCount_ and valueIndex_, the place of the value node in
 * that list, or -1. Copying is a recursion between CopyContentFrom, which copies one node's own
 * data, and CopyNodesFrom, which makes the children and calls CopyContentFrom on each.
 */
#include <string>

#include "documents/xml/UXmlDocument.h"
#include "foundation/Exception.h"

namespace qm {

namespace {

constexpr const char* kCannotAdd = "cannot add node to this type of element";
constexpr const char* kCannotManipulate = "cannot manipulate nodes in this type of element";

// Takes 64 bits so that NodeExchange can report an index that does not fit the list's 32-bit ones.
[[noreturn]] void OutOfBounds(int64_t index) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// ---- containers

void TxnContainerNode::ClearNodes() {
    nodes_.Clear();
    directNodeCount_ = 0;
    valueIndex_ = -1;
    Changed();
}

// Both indexes are checked before anything moves, so a bad one leaves the list as it was. With the
// value at 0, Exchange(0, 2) moves valueIndex_ to 2; two separate tests instead of the else would
// move it straight back.
void TxnContainerNode::Exchange(int32_t index1, int32_t index2) {
    if (index1 < 0 || index1 >= nodes_.Count()) OutOfBounds(index1);
    if (index2 < 0 || index2 >= nodes_.Count()) OutOfBounds(index2);
    nodes_.Exchange(index1, index2);
    // The value stays with its node.
    if (valueIndex_ == index1)
        valueIndex_ = index2;
    else if (valueIndex_ == index2)
        valueIndex_ = index1;
    Changed();
}

// Appends copies to nodes_ but takes the count and value index over from the source, so the list
// must be empty at the start; CopyContentFrom clears it first.
void TxnContainerNode::CopyNodesFrom(const TxnContainerNode& source) {
    TXmlDocument* doc = Document();
    for (int32_t i = 0; i < source.NodeCount(); ++i) {
        const TXmlNode* from = source.NodeAt(i);
        TXmlNodePtr copy = NewXmlNode(from->ElementType(), doc);
        // A kind of node that cannot be made is left out, so the copy may end up shorter than the
        // source.
        if (!copy) continue;
        copy->CopyContentFrom(*from);
        SetParentOf(*copy, this);
        nodes_.Add(std::move(copy));
    }
    // Limits both figures to the nodes really copied: 3 direct nodes in the source but only 2
    // copies give 2, and a value index past the end becomes -1.
    directNodeCount_ = std::min(source.directNodeCount_, nodes_.Count());
    valueIndex_ = source.valueIndex_ < nodes_.Count() ? source.valueIndex_ : -1;
    Changed();
}

// ---- attributes

void TxnAttribute::SetStoredValue(std::string_view stored, char quote) {
    // An attribute whose value node exists (held_) keeps its value there; otherwise a string id
    // and the quote character in small_ are enough. Writing to the wrong place would leave the old
    // value in force.
    Edit();
    if (held_) {
        ValueNode().SetCoreValue(stored);
        ValueNode().SetQuoteChar(quote);
    } else {
        valueId_ = AddString(stored);
        small_ = static_cast<uint8_t>(quote);
    }
}

// ---- node editing

void TXmlNode::NodeInsert(int64_t index, TXmlNodePtr node) {
    if (!node) return;
    Edit();
    TxnContainerNode& c = Container(kCannotAdd);
    // Nodes and their strings live in the pool and string table of one document, so a node cannot
    // move to another.
    if (node->Document() != Document()) throw Exception("XML node belongs to another document");
    // Clamped while still 64 bits wide, then narrowed: with 3 children, -5 inserts at 0 and 10
    // appends at 3.
    c.Insert(static_cast<int32_t>(std::clamp<int64_t>(index, 0, c.nodes_.Count())), std::move(node));
}

// Frees the node, so the caller's pointer is dead afterwards. A node that is not a direct child is
// left alone.
void TXmlNode::NodeRemove(TXmlNode* node) {
    Edit();
    TxnContainerNode& c = Container(kCannotManipulate);
    const int32_t index = c.nodes_.IndexOf(node);
    if (index >= 0) c.ExtractAt(index).reset();
}

void TXmlNode::NodeExchange(int64_t index1, int64_t index2) {
    Edit();
    TxnContainerNode& c = Container(kCannotManipulate);
    // Without this check the cast could turn 4294967296 into 0 and swap the wrong node; smaller
    // errors are caught by Exchange.
    if (index1 < INT32_MIN || index1 > INT32_MAX) OutOfBounds(index1);
    if (index2 < INT32_MIN || index2 > INT32_MAX) OutOfBounds(index2);
    c.Exchange(static_cast<int32_t>(index1), static_cast<int32_t>(index2));
}

void TXmlNode::NodesClear() {
    Edit();
    Container(kCannotManipulate).ClearNodes();
}

// Unlike NodesClear, skips nodes that are not containers, which lets CopyContentFrom call it on
// any kind.
void TXmlNode::Clear() {
    Edit();
    if (TxnContainerNode* c = AsContainer()) c->ClearNodes();
}

TXmlNode* TXmlNode::NodeNew(std::string_view name) {
    return NodeNewAtIndex(-1, name);
}

TXmlNode* TXmlNode::NodeNewAtIndex(int64_t index, std::string_view name) {
    Edit();
    TxnContainerNode& c = Container(kCannotAdd);
    // The new child is of the same kind as this node; null comes back when that kind cannot be
    // made.
    TXmlNodePtr node = NewXmlNode(ElementType(), Document());
    if (!node) return nullptr;
    node->SetNameUtf8(name);
    TXmlNode* added = node.get();
    // NodeInsert would clamp -1 to 0 and put the node in front, so a negative index goes to Add
    // instead.
    if (index < 0)
        c.Add(std::move(node));
    else
        NodeInsert(index, std::move(node));
    return added;
}

TXmlNode* TXmlNode::NodeFindOrCreate(std::string_view name) {
    if (TXmlNode* found = NodeByName(name)) return found;
    return NodeNew(name);
}

void TXmlNode::WriteNamedValue(std::string_view name, std::string_view value) {
    if (TXmlNode* node = NodeFindOrCreate(name)) node->SetValueUtf8(value);
}

void TXmlNode::DeleteEmptyNodes() {
    Edit();
    TxnContainerNode* c = AsContainer();
    if (!c) return;
    // Runs backwards so that a removal does not shift the nodes still to be visited. Children are
    // emptied first, so a node left bare by that goes in the same pass; the node called on stays.
    for (int32_t i = c->nodes_.Count() - 1; i >= 0; --i) {
        TXmlNode* n = c->nodes_.GetItems(i);
        n->DeleteEmptyNodes();
        if (n->IsEmptyLeaf()) c->ExtractAt(i).reset();
    }
}

// Asks for attribute 0 each time, because every removal moves the next one up.
void TXmlNode::AttributesClear() {
    while (TXmlNode* a = GetAttributes(0)) NodeRemove(a);
}

// Does not look for an attribute of the same name; SetAttributeValueByName does that first.
TXmlNode* TXmlNode::AttributeAdd(std::string_view name, std::string_view value) {
    Edit();
    TxnContainerNode& c = Container(kCannotAdd);
    auto attribute = NewNode<TxnAttribute>(Document());
    attribute->SetNameUtf8(name);
    attribute->SetValueUtf8(value);
    TXmlNode* added = attribute.get();
    c.Add(std::move(attribute));
    return added;
}

void TXmlNode::AttributeDelete(int64_t index) {
    if (TXmlNode* a = GetAttributes(index)) NodeRemove(a);
}

void TXmlNode::SetAttributeValueByName(std::string_view name, std::string_view value) {
    if (TXmlNode* a = GetAttributeByName(name))
        a->SetValueUtf8(value);
    else
        AttributeAdd(name, value);
}

void TXmlNode::CopyFrom(const TXmlNode& source) {
    if (&source == this) return;
    Edit();
    // A source inside this node would be freed by the clear below: copy it aside first.
    for (const TXmlNode* p = source.Parent(); p; p = p->Parent()) {
        if (p != this) continue;
        TXmlNodePtr aside = NewXmlNode(source.ElementType(), Document());
        if (!aside) return;
        aside->CopyContentFrom(source);
        // The copy stands outside this node, so the inner call finds no such ancestor and copies
        // directly.
        CopyFrom(*aside);
        return;
    }
    CopyContentFrom(source);
}

// Replaces the content with whatever both kinds have in common: an element or attribute takes the
// name of any source, while closing style, quotes and children need a match on both sides.
void TXmlNode::CopyContentFrom(const TXmlNode& source) {
    Clear();
    SetSourcePosition(source.SourcePosition());
    if (auto* element = dynamic_cast<TxnElement*>(this)) {
        element->SetNameUtf8(source.NameView());
        if (const auto* from = dynamic_cast<const TxnElement*>(&source))
            element->SetClosingStyle(from->GetClosingStyle());
    }
    if (auto* docType = dynamic_cast<TxnDocType*>(this)) {
        if (const auto* from = dynamic_cast<const TxnDocType*>(&source)) {
            docType->ExternalId().CopyContentFrom(from->ExternalId());
            docType->SystemLiteral().CopyContentFrom(from->SystemLiteral());
            docType->PublicLiteral().CopyContentFrom(from->PublicLiteral());
        }
    }
    if (auto* attribute = dynamic_cast<TxnAttribute*>(this)) {
        attribute->SetNameUtf8(source.NameView());
        // Passes the text and not its id, since an id means something only in its own document's
        // string table.
        if (const auto* from = dynamic_cast<const TxnAttribute*>(&source))
            attribute->SetStoredValue(from->StoredValue(), from->QuoteChar());
    }
    if (auto* text = dynamic_cast<TxnCharData*>(this)) {
        if (const auto* from = dynamic_cast<const TxnCharData*>(&source)) text->SetCoreValue(from->GetCoreValue());
        auto* quoted = dynamic_cast<TxnQuotedText*>(this);
        const auto* quotedFrom = dynamic_cast<const TxnQuotedText*>(&source);
        if (quoted && quotedFrom) quoted->SetQuoteChar(quotedFrom->QuoteChar());
    }
    if (TxnContainerNode* c = AsContainer()) {
        if (const TxnContainerNode* from = source.AsContainer()) c->CopyNodesFrom(*from);
    }
}

}  // namespace qm
