/*
 * Reading turns the XML reader's events into moves through a tree of element objects, and writing
 * walks the same tree back out. At a start tag the reader pushes the current element, asks it
 * through ChildForTag which object takes the tag, makes that one current and hands it the
 * attributes; the end tag pops back. Writing is steered by the Flags bits, so the contents must be
 * counted before anything is written, as Save does. Namespace declarations live on a second stack
 * that is trimmed together with the element stack.
 */
#include "excel/xlsx/package/xgdPBase.h"

#include <string>
#include <unordered_set>

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

// Staying on the same element still costs a stack level, so the matching end tag pops back to this
// object.
TXGDBase* TXGDBase::ChildForTag(TXGDReader&) {
    return this;
}

TXGDBase* TXGDBase::Matched(TXGDReader& reader, TXGDBase* child) {
    // Without text in the tag the field keeps its value rather than being emptied.
    if (std::string* content = child->ContentField(); content && reader.HasText()) *content = reader.GetText();
    // Assigning xfRead drops the count bits but makes Assigned() true even for an empty element,
    // until SetCounts recomputes them.
    if (child != this) child->Flags = xfRead;
    return child;
}

TXGDBase* TXGDBase::UnknownElement(TXGDReader& reader) {
    reader.Errors.ReportUnknown(1, reader.GetQualifiedTag(), 0);
    return this;
}

void TXGDBase::UnknownAttribute(std::string_view name) {
    Document->Errors.ReportUnknown(0, name, 0);
}

int32_t TXGDBase::SetCounts(int32_t attributes, int32_t texts, int32_t children) {
    // Clearing everything drops xfRead too, so an element that was read but holds nothing is no
    // longer Assigned. Counts of 2, 0 and 1 give Flags 3 and return 3.
    Flags = 0;
    if (attributes > 0) Flags |= xfAttributes;
    if (texts > 0) Flags |= xfText;
    if (children > 0) Flags |= xfChildren;
    return attributes + texts + children;
}

void TXGDBase::WriteTag(TXgdWriteXML& writer, std::string_view name, TXGDBase& element) {
    if (element.Flags & xfChildren) {
        writer.BeginTag(name);
        element.WriteChildren(writer);
        writer.EndTag();
    } else {
        writer.WriteSimpleTag(name);
    }
}

void TXGDBase::WriteElement(TXgdWriteXML& writer, std::string_view name, TXGDBase& child) {
    if (!child.Assigned()) return;
    // Attributes and text are handed to the writer before the tag that carries them, so they must
    // precede WriteTag.
    if (child.AttributeKinds > 0) child.WriteAttributes(writer);
    if (std::string* content = child.ContentField()) writer.Text = *content;
    WriteTag(writer, name, child);
}

// There is no Assigned test here: an item with Flags 0 still gives an empty element, which keeps
// the number and positions of the list's items.
void TXGDBase::WriteItem(TXgdWriteXML& writer, std::string_view name, TXGDBase& item) {
    if (item.Flags & xfAttributes) item.WriteAttributes(writer);
    if (item.Flags & xfText)
        if (std::string* content = item.ContentField()) writer.Text = *content;
    WriteTag(writer, name, item);
}

TXGDBase* TXGDRootBase::ChildForTag(TXGDReader& reader) {
    // Kept as text to be written back raw: names that are not XML names and repeated names
    // would make the part unreadable, so they are reported instead. The names kept so far are
    // looked up in a set, so a tag with many attributes costs no more than its length.
    const int32_t count = reader.Attributes.GetCount();
    if (count == 0) return RootChildForTag(reader);
    std::unordered_set<std::string> kept;
    // The list may hold attributes from an earlier load, so their names count as taken as well.
    for (int32_t k = 0; k < RootAttributes.GetCount(); ++k) {
        const std::string& item = RootAttributes.GetItems(k);
        // The name is the text before '='; an item without one is taken whole.
        kept.insert(item.substr(0, item.find('=')));
    }
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = reader.Attributes.GetName(i);
        if (!XgdIsXmlName(name) || !kept.insert(name).second)
            reader.Errors.ReportUnknown(0, name, 0);
        else
            RootAttributes.Add(reader.Attributes.GetNameValueText(i));
    }
    return RootChildForTag(reader);
}

void TXGDRootBase::Write(TXgdWriteXML& writer) {
    writer.AddRawAttributes(RootAttributes.GetText());
    WriteChildren(writer);
}

void TXGDRootBase::Save(TXgdWriteXML& writer, TStream& stream) {
    writer.BeginDocument(stream);
    // WriteElement skips a child whose Flags are 0, so counting has to come before Write.
    CountContent();
    Write(writer);
    writer.Flush();
}

void TXGDReader::Reset() {
    TXgdReadXML::Reset();
    current_ = root_;
    stack_.clear();
    bindings_.clear();
}

int64_t TXGDReader::Parse(TStream& stream) {
    // A parse that raised leaves its open elements and bindings behind; they are dropped here
    // before the next one starts.
    current_ = root_;
    stack_.clear();
    bindings_.clear();
    return TXgdReadXML::Parse(stream);
}

std::string_view TXGDReader::NamespaceOf(std::string_view prefix) const {
    // Searching from the newest binding lets an inner declaration of a prefix hide an outer one.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        if (it->Prefix == prefix) return it->Namespace;
    }
    return {};
}

std::string_view TXGDReader::TagIn(std::string_view ns) const {
    if (!HasPrefix() || NamespaceOf(GetPrefix()) == ns) return GetLocalTag();
    return GetQualifiedTag();
}

void TXGDReader::Declare() {
    for (int32_t i = 0; i < Attributes.GetCount(); ++i) {
        const std::string_view name = Attributes.NameView(i);
        // Accepts "xmlns" alone, stored with an empty prefix, and "xmlns:r", stored as "r"; a name
        // such as "xmlnsx" is passed over.
        if (!name.starts_with("xmlns") || (name.size() > 5 && name[5] != ':')) continue;
        bindings_.push_back({std::string(name.substr(name.size() > 5 ? 6 : 5)),
                             std::string(Attributes.ValueView(i)), stack_.size()});
    }
}

// Neither declarations nor attributes are read here; the level opened is closed by OnEndTag like
// any other.
void TXGDReader::Enter(TXGDBase* element) {
    if (stack_.size() >= MaxDepth) throw Exception("XML nesting deeper than 1000 levels");
    stack_.push_back(current_);
    current_ = element;
}

void TXGDReader::OnBeginTag() {
    // Tested before the push, so the 1000th level is accepted and the 1001st raises.
    if (stack_.size() >= MaxDepth) throw Exception("XML nesting deeper than 1000 levels");
    stack_.push_back(current_);
    // A tag's own declarations bind its name already.
    if (Attributes.GetCount() > 0) Declare();
    current_ = current_->ChildForTag(*this);
    if (Attributes.GetCount() > 0) current_->ReadAttributes(Attributes);
}

void TXGDReader::OnEndTag() {
    if (stack_.empty()) throw EListError(-1);
    // The parent becomes current first, so ChildClosed reaches the parent and not the element just
    // closed. Bindings made by the document element have Depth 1 and go when the stack falls to 0.
    current_ = stack_.back();
    stack_.pop_back();
    while (!bindings_.empty() && bindings_.back().Depth > stack_.size()) bindings_.pop_back();
    current_->ChildClosed();
}

TXGDEnumNames::TXGDEnumNames(std::initializer_list<std::pair<std::string_view, uint16_t>> names) {
    // Of names that differ only in case, emplace keeps the first.
    for (const auto& [name, ordinal] : names) names_.emplace(UUtf8::AsciiLower(name), ordinal);
}

uint16_t TXGDEnumNames::Find(std::string_view prefix, std::string_view text, uint16_t notFound) const {
    // Prefix "st" and text "Solid" look up "stsolid". With the default notFound, a miss looks the
    // same as ordinal 0.
    const auto it = names_.find(UUtf8::AsciiLower(std::string(prefix) + std::string(text)));
    return it == names_.end() ? notFound : it->second;
}

}  // namespace qm
