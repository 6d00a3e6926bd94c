#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/xlsx/package/xgdPLists.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/package/xgdPXML.h"

namespace qm {

// The bases of the generated element classes: one class per element type of a part's schema,
// reading itself from the events of the XML reader and writing itself through the XML writer.
// Names are dispatched on their byte sum, and a hit is confirmed by the name itself.

class TXGDDocBase;
class TXGDReader;

class TXGDBase {
public:
    // Flags bits.
    static constexpr uint8_t xfChildren = 1;    // has child elements to write
    static constexpr uint8_t xfAttributes = 2;  // has attributes to write
    static constexpr uint8_t xfText = 4;        // has text to write
    static constexpr uint8_t xfRead = 8;        // was met when reading

    TXGDBase(TXGDDocBase* document, int32_t childKinds, int32_t attributeKinds)
        : Document(document), ChildKinds(childKinds), AttributeKinds(attributeKinds) {}
    virtual ~TXGDBase() = default;
    TXGDBase(const TXGDBase&) = delete;
    TXGDBase& operator=(const TXGDBase&) = delete;

    TXGDDocBase* Document;
    int32_t ChildKinds;
    int32_t AttributeKinds;
    uint8_t Flags = 0;

    // Recomputes Flags bits 0-2; the number of attributes, texts and child items to write.
    virtual int32_t CountContent() { return 1; }
    // The object that receives a child start tag; the element itself for a name it does not know.
    virtual TXGDBase* ChildForTag(TXGDReader& reader);
    virtual void ReadAttributes(const TXgdXMLAttributeList& attributes) { (void)attributes; }
    virtual void ChildClosed() {}
    virtual void WriteAttributes(TXgdWriteXML& writer) { (void)writer; }
    virtual void WriteChildren(TXgdWriteXML& writer) { (void)writer; }
    // The element text of a class that has one.
    virtual std::string* ContentField() { return nullptr; }

    bool Assigned() const { return Flags != 0; }

    // A child that occurs at most once, written when it is Assigned.
    static void WriteElement(TXgdWriteXML& writer, std::string_view name, TXGDBase& child);
    // An item of a list, written whatever it holds.
    static void WriteItem(TXgdWriteXML& writer, std::string_view name, TXGDBase& item);

protected:
    // Begin tag, children and end tag, or an element without children.
    static void WriteTag(TXgdWriteXML& writer, std::string_view name, TXGDBase& element);
    // The child the tag dispatched to: marked read, given the tag's text when it has a text.
    TXGDBase* Matched(TXGDReader& reader, TXGDBase* child);
    // Reports the tag as an unknown element and keeps this element current.
    TXGDBase* UnknownElement(TXGDReader& reader);
    void UnknownAttribute(std::string_view name);
    // Counts an attribute that is present.
    static int32_t Present(const std::string& s) { return s.empty() ? 0 : 1; }
    static int32_t Present(uint16_t enumeration) { return enumeration == 255 ? 0 : 1; }
    // The flag bits of the counts; returns their total.
    int32_t SetCounts(int32_t attributes, int32_t texts, int32_t children);
};

// Owns the objects of a repeated child element.
class TXGDBaseObjectList {
public:
    explicit TXGDBaseObjectList(TXGDDocBase* document) : Document(document) {}
    virtual ~TXGDBaseObjectList() = default;
    TXGDDocBase* Document;
    bool HasContent = false;
};

template <typename T>
class TXGDObjectList : public TXGDBaseObjectList {
public:
    using TXGDBaseObjectList::TXGDBaseObjectList;

    T* Add() {
        items_.push_back(std::make_unique<T>(Document));
        return items_.back().get();
    }
    // Raises "List index out of bounds (<i>)".
    T* Items(int32_t index) const {
        if (index < 0 || index >= Count()) throw EListError(index);
        return items_[static_cast<std::size_t>(index)].get();
    }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Clear() { items_.clear(); }
    int32_t CountContent() {
        int32_t sum = 0;
        for (auto& item : items_) sum += item->CountContent();
        HasContent = sum > 0;
        return sum;
    }
    void Write(TXgdWriteXML& writer, std::string_view tag) {
        for (auto& item : items_) TXGDBase::WriteItem(writer, tag, *item);
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// The holder of a part's top-level elements; keeps the document element's attributes (its
// namespace declarations) as ready-made text.
class TXGDRootBase : public TXGDBase {
public:
    using TXGDBase::TXGDBase;
    TStringXgdList RootAttributes;

    // Appends the current tag's attributes to RootAttributes, then dispatches.
    TXGDBase* ChildForTag(TXGDReader& reader) final;
    // RootAttributes, then the top-level elements.
    void Write(TXgdWriteXML& writer);
    // The whole part: the declaration, then what the objects hold.
    void Save(TXgdWriteXML& writer, TStream& stream);

protected:
    virtual TXGDBase* RootChildForTag(TXGDReader& reader) = 0;
};

// Drives the element objects from the reader's events.
class TXGDReader : public TXgdReadXML {
public:
    static constexpr std::size_t MaxDepth = 1000;

    TXGDReader(TXgdPErrors& errors, TXGDBase& root) : Errors(errors), root_(&root), current_(&root) {}
    TXgdPErrors& Errors;

    void Reset() override;
    // Starts at the root. Raises the reader's errors, "XML nesting deeper than 1000 levels" and,
    // for an end tag with no open element, "List index out of bounds (-1)".
    int64_t Parse(TStream& stream) override;
    void OnBeginTag() override;
    void OnEndTag() override;
    // The element that receives the next child tag, and the number of elements open around it.
    TXGDBase* Current() const { return current_; }
    // Opens element inside the current one, as a start tag that dispatched to it would, for a
    // reader of content that took the tag and hands the rest of the element back.
    void Enter(TXGDBase* element);
    std::size_t Depth() const { return stack_.size(); }

    // The namespace that the open elements bind the prefix to ("" for the default namespace);
    // empty when none does.
    std::string_view NamespaceOf(std::string_view prefix) const;
    // The current tag's local name when it has no prefix or one bound to ns; otherwise its
    // qualified name, which names nothing of ns.
    std::string_view TagIn(std::string_view ns) const;

private:
    // A namespace declaration of an open element; depth is the stack's size inside it.
    struct TBinding {
        std::string Prefix;
        std::string Namespace;
        std::size_t Depth;
    };
    // The declarations among the current start tag's attributes.
    void Declare();

    TXGDBase* root_;
    TXGDBase* current_;
    std::vector<TXGDBase*> stack_;
    std::vector<TBinding> bindings_;
};

// A generated document: its reporter of unknown names.
class TXGDDocBase {
public:
    virtual ~TXGDDocBase() = default;
    TXgdPErrors Errors;
};

// A document read and written through the root holder TRoot of its unit.
template <typename TRoot>
class TXGDDoc : public TXGDDocBase {
public:
    TXGDDoc() : Root(this), Reader(Errors, Root) {}

    TRoot Root;
    TXGDReader Reader;
    TXgdWriteXML Writer;

    // Adds what the part holds to the objects (they are not cleared first); the bytes read.
    int64_t LoadFromStream(TStream& stream) { return Reader.Parse(stream); }
    void SaveToStream(TStream& stream) { Root.Save(Writer, stream); }
};

// A case-insensitive table of enumeration names (prefix + value name) and their ordinals.
class TXGDEnumNames {
public:
    TXGDEnumNames(std::initializer_list<std::pair<std::string_view, uint16_t>> names);
    // Ordinal of prefix + text; notFound when it is not registered.
    uint16_t Find(std::string_view prefix, std::string_view text, uint16_t notFound = 0) const;

private:
    std::unordered_map<std::string, uint16_t> names_;
};

}  // namespace qm
