/*
 * Reads XML into a tree of nodes that can be searched, changed, copied and written back. During a
 * parse a stack of borrowed node pointers tracks the open elements: a start tag adds a child to
 * the top node and pushes it, and an end tag pops it. Below the document element sits an
 * artificial root that owns the top-level nodes and is itself never written. Nodes own their
 * children and attributes, so the tree outlives the stack, which is emptied when a parse ends or
 * fails.
 */
#include "excel/xlsx/package/xgdPSimpleDOM.h"

#include "excel/base/XLSUtils.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "foundation/Exception.h"
#include "foundation/UMathUtil.h"

namespace qm {

namespace {

[[noreturn]] void OutOfBounds(int64_t index) {
    throw EListError(index);
}

// Without the characters at or below the blank at either end.
std::string_view TrimControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

void SaveNode(const TXgdDOMNode& node, TXgdWriteXML& writer) {
    // Attributes go to the writer before the tag is opened, because they belong to the next tag
    // written.
    for (int32_t i = 0; i < node.Attributes.GetCount(); ++i) {
        const TXgdDOMAttribute& a = node.Attributes.GetItems(i);
        writer.AddAttribute(a.Name, a.Value);
    }
    // Text is written only for a node without children; with children, the recursion supplies the
    // content between the tags.
    if (node.GetCount() == 0) {
        writer.Text = node.Text;
        writer.WriteSimpleTag(node.Name);
        return;
    }
    writer.BeginTag(node.Name);
    for (int32_t i = 0; i < node.GetCount(); ++i) SaveNode(*node.GetItems(i), writer);
    writer.EndTag();
}

}  // namespace

// ---- attributes ----

TXgdDOMAttribute& TXgdDOMAttributes::Add(std::string_view name, std::string_view value) {
    auto a = std::make_unique<TXgdDOMAttribute>();
    a->Name = name;
    a->Value = value;
    // Each attribute is its own heap object, so the returned reference stays valid when the vector
    // grows. Names are not checked for repeats here; Find returns the first match.
    items_.push_back(std::move(a));
    return *items_.back();
}

TXgdDOMAttribute& TXgdDOMAttributes::AddInt(std::string_view name, int64_t value) {
    return Add(name, xgdPUtils::XmlIntToStr(value));
}

void TXgdDOMAttributes::Assign(const TXgdDOMAttributes& other) {
    // Clearing first would empty the source if it were this same object.
    if (&other == this) return;
    items_.clear();
    for (const auto& a : other.items_) Add(a->Name, a->Value);
}

TXgdDOMAttribute& TXgdDOMAttributes::GetItems(int32_t index) const {
    if (index < 0 || index >= GetCount()) OutOfBounds(index);
    return *items_[static_cast<std::size_t>(index)];
}

TXgdDOMAttribute* TXgdDOMAttributes::Find(std::string_view name) const {
    for (const auto& a : items_)
        if (a->Name == name) return a.get();
    return nullptr;
}

std::string TXgdDOMAttributes::GetValue(std::string_view name) const {
    const TXgdDOMAttribute* a = Find(name);
    return a ? a->Value : std::string();
}

int32_t TXgdDOMAttributes::GetIntValue(std::string_view name, int32_t def) const {
    const TXgdDOMAttribute* a = Find(name);
    if (!a) return def;
    int32_t value = 0;
    // def covers only a missing attribute: with def 5, an attribute holding "abc" gives 0, not 5.
    return UMathUtil::TryTextToInt32(a->Value, value) ? value : 0;
}

void TXgdDOMAttributes::SetIntValue(std::string_view name, int64_t value) {
    // An existing attribute is changed in place and keeps its position; a new one goes to the end.
    if (TXgdDOMAttribute* a = Find(name))
        a->Value = xgdPUtils::XmlIntToStr(value);
    else
        AddInt(name, value);
}

// ---- nodes ----

std::unique_ptr<TXgdDOMNode> TXgdDOMNode::CreateNode(TXgdDOMNode* parent) const {
    return std::make_unique<TXgdDOMNode>(parent);
}

TXgdDOMNode* TXgdDOMNode::AddChild(std::string_view name) {
    std::unique_ptr<TXgdDOMNode> child = CreateNode(this);
    child->Name = name;
    children_.push_back(std::move(child));
    // The vector moves only the owning pointers, so node addresses, including those on the parse
    // stack, survive later additions.
    return children_.back().get();
}

int32_t TXgdDOMNode::AddNode(std::unique_ptr<TXgdDOMNode> node) {
    // The node now belongs to this one, whatever parent it had before; the result is its index.
    node->Parent = this;
    children_.push_back(std::move(node));
    return GetCount() - 1;
}

const std::unique_ptr<TXgdDOMNode>& TXgdDOMNode::ChildAt(int32_t index) const {
    if (index < 0 || index >= GetCount()) OutOfBounds(index);
    return children_[static_cast<std::size_t>(index)];
}

TXgdDOMNode* TXgdDOMNode::GetItems(int32_t index) const {
    return ChildAt(index).get();
}

std::unique_ptr<TXgdDOMNode> TXgdDOMNode::Extract(int32_t index) {
    // Called only for its range check, which raises before anything is moved.
    ChildAt(index);
    auto node = std::move(children_[static_cast<std::size_t>(index)]);
    children_.erase(children_.begin() + index);
    // Ownership passes to the caller. The node's Parent is not changed here; AddNode sets it when
    // the node is put elsewhere.
    return node;
}

std::unique_ptr<TXgdDOMNode> TXgdDOMNode::Clone() const {
    // The copy is created with the source's Parent but is not among that parent's children until
    // the caller adds it. Copied descendants get their new parents through AddNode.
    std::unique_ptr<TXgdDOMNode> copy = CreateNode(Parent);
    copy->Name = Name;
    copy->Text = Text;
    copy->Attributes.Assign(Attributes);
    for (const auto& child : children_) copy->AddNode(child->Clone());
    return copy;
}

// Follows one name per level and commits to the first child that matches. With two "a" children of
// which only the second holds "b", "a/b" is not found. The error names the part of the path still
// unresolved: "a/b/c" failing at "b" reports "b/c".
TXgdDOMNode* TXgdDOMNode::FindPath(std::string_view path, bool raiseIfMissing) const {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    for (const auto& child : children_) {
        if (child->Name != name) continue;
        if (slash == std::string_view::npos) return child.get();
        return child->FindPath(path.substr(slash + 1), raiseIfMissing);
    }
    if (raiseIfMissing) throw Exception("XML error: Can not find expected node \"" + std::string(path) + "\"");
    return nullptr;
}

// ---- the tree ----

TXgdDOMNode& TXgdSimpleDOM::Root() {
    // The root is made on first use, so a tree that was never loaded can still be reset, filled or
    // saved.
    if (!root_) {
        root_ = CreateNode();
        root_->Name = "__ROOT__";
    }
    return *root_;
}

void TXgdSimpleDOM::Reset() {
    TXgdReadXML::Reset();
    stack_.clear();
    Root().Clear();
}

int64_t TXgdSimpleDOM::Parse(TStream& stream) {
    return ParseTree(stream, false);
}

int64_t TXgdSimpleDOM::ParseRelaxed(TStream& stream) {
    return ParseTree(stream, true);
}

int64_t TXgdSimpleDOM::ParseTree(TStream& stream, bool relaxed) {
    Reset();
    // With the root at the bottom of the stack, the document element is added as its child like
    // any other node.
    stack_.push_back(&Root());
    try {
        const int64_t consumed = relaxed ? TXgdReadXML::ParseRelaxed(stream) : TXgdReadXML::Parse(stream);
        stack_.clear();
        return consumed;
    } catch (...) {
        // Nodes read before the failure stay in the tree; only the stack of open elements is
        // dropped before the error goes on to the caller.
        stack_.clear();
        throw;
    }
}

void TXgdSimpleDOM::LoadFromString(std::string_view text) {
    TPointerMemoryStream stream;
    stream.AssignMemory(text.data(), static_cast<int64_t>(text.size()));
    Parse(stream);
}

void TXgdSimpleDOM::Assign(const TXgdSimpleDOM& source) {
    Reset();
    // A source whose root was never created has nothing to copy, and this tree is left empty.
    if (!source.root_) return;
    for (int32_t i = 0; i < source.root_->GetCount(); ++i) Root().AddNode(source.root_->GetItems(i)->Clone());
}

void TXgdSimpleDOM::SaveToStream(TStream& stream) {
    TXgdWriteXML writer;
    // The tree holds what was read, escapes included: an id such as _x0000_t202 stays as it is.
    writer.KeepLiteralEscapes = true;
    writer.BeginDocument(stream);
    // Only the first top-level node is written, as an XML document has a single document element;
    // an empty tree writes no element.
    if (Root().GetCount() > 0) SaveNode(*Root().GetItems(0), writer);
    writer.Flush();
}

void TXgdSimpleDOM::OnBeginTag() {
    // The stack is empty outside ParseTree, so a tag arriving then has no node to join.
    if (stack_.empty()) OutOfBounds(-1);
    // The root takes one place on the stack, hence > rather than >=: the element at level MaxDepth
    // still passes and the next one raises.
    if (stack_.size() > MaxDepth) throw Exception("XML nesting deeper than 1000 levels");
    TXgdDOMNode* node = stack_.back()->AddChild(GetQualifiedTag());
    // The text after an empty-element tag is not its content.
    if (HasText() && !IsEmptyTag()) node->Text = TrimControls(GetText());
    // A repeated attribute name would make the part unreadable when it is written back: the
    // first one counts, as for the readers that accept such a tag at all.
    const int32_t count = Attributes.GetCount();
    // Up to 16 attributes, searching those already added takes at most 120 name comparisons and
    // needs no set.
    if (count <= 16) {
        for (int32_t i = 0; i < count; ++i)
            if (!node->Attributes.Find(Attributes.NameView(i)))
                node->AddAttribute(Attributes.NameView(i), xgdPUtils::NormalizeAttrValue(Attributes.ValueView(i)));
    } else {
        // A set, so that a tag with thousands of attributes is not quadratic.
        seenNames_.clear();
        // insert reports false for a name already seen in this tag, so the first value stands here
        // as well.
        for (int32_t i = 0; i < count; ++i)
            if (seenNames_.insert(Attributes.NameView(i)).second)
                node->AddAttribute(Attributes.NameView(i), xgdPUtils::NormalizeAttrValue(Attributes.ValueView(i)));
    }
    stack_.push_back(node);
}

void TXgdSimpleDOM::OnEndTag() {
    // The root stays until the parse ends: an end tag with no open element is a stray one.
    if (stack_.size() <= 1) OutOfBounds(-1);
    // Only the borrowed pointer goes; the finished node remains owned by its parent.
    stack_.pop_back();
}

}  // namespace qm
