#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "excel/xlsx/package/xgdPBase.h"

// The element framework of the SpreadsheetML parts (workbook, sheets, styles, shared strings,
// comments, tables). One class per schema type, generated from the tables beside this file;
// reading and writing run on each class's descriptor: its attributes in write order with their
// kind, default and write rule, and its children with their multiplicity and write style.
namespace qm::xlsx {

class TXGDBase;
class TXGDDocBase;
class TXGDReader;
class TCT_Col;

// ---- enumerations ----

// One enumeration: its value texts in ordinal order.
struct TXgdEnumDesc {
    std::string_view Name;
    const std::string_view* Texts;
    uint8_t Count;
};

// The ordinal of a value text, compared without case; notFound for any other text.
uint8_t XgdFindEnum(const TXgdEnumDesc& e, std::string_view text, uint8_t notFound);

// An enumeration field: an ordinal of its value list, or Unset for an absent attribute. An
// ordinal outside the list is refused, so only the list's texts can ever be written.
class TXgdEnumValue {
public:
    static constexpr uint8_t Unset = 255;

    uint8_t Ordinal() const { return value_; }
    bool IsSet() const { return value_ != Unset; }
    void SetUnset() { value_ = Unset; }
    // Raises "Enumeration ordinal <n> out of range" beyond the list.
    void SetOrdinal(uint8_t ordinal, uint8_t count);

protected:
    friend class TXGDBase;
    explicit TXgdEnumValue(uint8_t value) : value_(value) {}
    uint8_t value_;
};

template <typename E>
class TXgdEnum : public TXgdEnumValue {
public:
    explicit TXgdEnum(uint8_t value) : TXgdEnumValue(value) {}
    TXgdEnum& operator=(E value) {
        SetOrdinal(static_cast<uint8_t>(value), XgdEnumCount(E{}));
        return *this;
    }
    operator E() const { return static_cast<E>(value_); }
    bool operator==(E value) const { return value_ == static_cast<uint8_t>(value); }
};

// ---- single values between an element and the workbook model ----
// The generated ToModel and ToElement copy each field with XgdCopy: these take the kinds both
// sides share; the component adds those of the model's own types (areas, cells).

template <typename T>
void XgdCopy(const T& source, T& target) {
    target = source;
}

// A number into a field of another width or sign, as the model keeps it.
template <typename S, typename T>
    requires(std::is_arithmetic_v<S> && std::is_arithmetic_v<T> && !std::is_same_v<S, T>)
void XgdCopy(const S& source, T& target) {
    target = static_cast<T>(source);
}

// An enumeration that is not set leaves the model's default. The model keeps an ordinal, or an
// enumeration of its own in the same order.
template <typename E, typename M>
    requires(std::is_same_v<M, uint8_t> || std::is_enum_v<M>)
void XgdCopy(const TXgdEnum<E>& source, M& target) {
    if (source.IsSet()) target = static_cast<M>(source.Ordinal());
}

// A model ordinal: 255 (not set) and ordinals the list does not have leave the attribute out.
template <typename M, typename E>
    requires(std::is_same_v<M, uint8_t> || std::is_enum_v<M>)
void XgdCopy(const M& source, TXgdEnum<E>& target) {
    const auto ordinal = static_cast<uint8_t>(source);
    if (ordinal == TXgdEnumValue::Unset || ordinal >= XgdEnumCount(E{}))
        target.SetUnset();
    else
        target = static_cast<E>(ordinal);
}

// An enumeration whose absence the model keeps as one of its values (unset= in the tables): the
// attribute left out reads as that value, and that value is written as no attribute.
template <typename E, typename M>
    requires(std::is_same_v<M, uint8_t> || std::is_enum_v<M>)
void XgdCopyUnset(const TXgdEnum<E>& source, M& target, int unset) {
    target = static_cast<M>(source.IsSet() ? source.Ordinal() : unset);
}

template <typename M, typename E>
    requires(std::is_same_v<M, uint8_t> || std::is_enum_v<M>)
void XgdCopyUnset(const M& source, TXgdEnum<E>& target, int unset) {
    if (static_cast<int>(source) == unset)
        target.SetUnset();
    else
        XgdCopy(source, target);
}

// One bit of a model's field of flags (&<bit> in the tables).
template <typename T>
    requires std::is_integral_v<T>
bool XgdBit(T bits, unsigned bit) {
    return (static_cast<unsigned>(bits) & bit) != 0;
}

template <typename T>
    requires std::is_integral_v<T>
void XgdCopyBit(bool source, T& bits, unsigned bit) {
    const unsigned value = source ? static_cast<unsigned>(bits) | bit : static_cast<unsigned>(bits) & ~bit;
    bits = static_cast<T>(value);
}

// A hexadecimal ARGB colour that a model keeps as the 32 bits of a signed integer.
inline void XgdCopyArgb(const int64_t& source, int32_t& target) {
    target = static_cast<int32_t>(static_cast<uint32_t>(source));
}

inline void XgdCopyArgb(const int32_t& source, int64_t& target) {
    target = static_cast<int64_t>(static_cast<uint32_t>(source));
}

// ---- descriptors ----

enum class TXgdAttrKind : uint8_t {
    String,
    Integer,
    Double,
    Boolean,
    LooseBoolean,  // true unless "false", "0" or "f"
    Enumeration,
    Hex,
    List,
};

enum class TXgdAttrRule : uint8_t {
    Differs,         // counted and written when not the default
    WithAttributes,  // counted when not the default, written whenever the element's attributes are
    Required,        // always counted and written
};

struct TXgdAttrDesc {
    std::string_view Name;
    TXgdAttrKind Kind;
    TXgdAttrRule Rule;
    uint8_t Width;              // hexadecimal: at least this many digits
    const TXgdEnumDesc* Enum;   // enumeration: its values
    uint8_t Unknown;            // enumeration: the ordinal of a text that names no value
    int64_t IntDefault;         // integer, boolean, enumeration and hexadecimal defaults
    int64_t IntAbsent;          // integer: the value that is not written (mostly the default)
    double DoubleDefault;
    std::string_view ListDefault;  // list: the items a new element holds
    void* (*Field)(TXGDBase&);  // std::string, int32_t, double, bool, TXgdEnumValue, int64_t, TStringXgdList
};

enum class TXgdChildKind : uint8_t {
    Single,  // one object, created with the parent
    List,    // a TXGDListBase of items
    Text,    // the text content, in a std::string
    Texts,   // one item of a TStringXgdList per occurrence
    Stream,  // one reusable object handed to the parent's events
};

enum TXgdChildOption : uint16_t {
    coReset = 1,        // cleared and preset at each start tag
    coAlways = 2,       // written even when it has nothing to write
    coFull = 4,         // begin and end tag even without children
    coSpace = 8,        // xml:space="preserve" for a text with white space at either end
    coItemAttrs = 16,   // a list writes every item's attributes
    coPlusOne = 32,     // a list counts one for every item besides
    coCountEvent = 64,  // a stream counts one when its write event is set
    coCountOne = 128,   // a stream always counts one
    coClearAfter = 256, // a stream clears its item after the read event
    coNoClear = 512,    // a stream leaves its item as the write event left it
    coSkipEmpty = 1024, // a stream skips an item with nothing to write
    coProbe = 2048,     // a stream counts what its write event answers when asked without an item
};

struct TXgdChildDesc {
    std::string_view Tag;
    TXgdChildKind Kind;
    uint16_t Options;
    void* (*Field)(TXGDBase&);  // TXGDBase, TXGDListBase, std::string or TStringXgdList
    // Streams: the read event with the item, when set.
    void (*FireRead)(TXGDBase& parent);
    // Streams: the write event (without the item when probing); -1 when it is not set, else
    // whether an item follows.
    int (*FireWrite)(TXGDBase& parent, bool probe);
    // Streams: whether the write event is set.
    bool (*HasWrite)(TXGDBase& parent);
};

enum TXgdClassOption : uint16_t {
    ocMinOne = 1,   // counts at least one attribute, so its attributes are always written
    ocContent = 2,  // keeps its own text content
    ocStream = 4,   // has a streamed child
};

struct TXgdClassDesc {
    std::string_view Name;
    std::span<const TXgdAttrDesc> Attributes;
    std::span<const TXgdChildDesc> Children;
    int32_t (*FindAttribute)(std::string_view name);  // index, -1 when unknown
    int32_t (*FindChild)(std::string_view tag);       // index, -1 when unknown
    uint16_t Options;
    std::unique_ptr<TXGDBase> (*Create)(TXGDDocBase* document);
};

// ---- documents ----

// The base of the documents: the reporter of unknown names, the column events that every cols
// element of the document shares, and the namespaces the part's root binds.
class TXGDDocBase : public qm::TXGDDocBase {
public:
    static constexpr std::string_view MainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    static constexpr std::string_view StrictMainNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    static constexpr std::string_view RelNamespace =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    static constexpr std::string_view StrictRelNamespace = "http://purl.oclc.org/ooxml/officeDocument/relationships";

    std::function<void(TCT_Col&)> OnReadCol;
    std::function<void(TCT_Col&, bool&)> OnWriteCol;

    // A prefix that the open elements bind to the main namespace reads like no prefix at all.
    bool IsMainPrefix(std::string_view prefix) const;
    // A prefix bound to the relationships namespace ("r" also when nothing binds it).
    bool IsRelPrefix(std::string_view prefix) const;

protected:
    // The reader whose open elements bind the prefixes.
    const qm::TXGDReader* scope_ = nullptr;
};

// ---- elements ----

class TXGDListBase;

class TXGDBase : public qm::TXGDBase {
public:
    TXGDBase(TXGDDocBase* document, const TXgdClassDesc& desc);

    const TXgdClassDesc& Desc() const { return *desc_; }
    TXGDDocBase& Doc() const { return *static_cast<TXGDDocBase*>(Document); }

    // Sets the write flags afresh and returns the number of things to write.
    int32_t CountToWrite() { return CountContent(); }
    int32_t CountContent() override;
    TXGDBase* ChildForTag(qm::TXGDReader& reader) override;
    void ReadAttributes(const TXgdXMLAttributeList& attributes) override;
    void ChildClosed() override;
    void WriteAttributes(TXgdWriteXML& writer) override;
    void WriteChildren(TXgdWriteXML& writer) override;
    // Flags none, attributes back to their defaults, children cleared, lists emptied; events stay.
    virtual void Clear();
    // Clear for an item that was read since its last clear: children that were not met since
    // their last clear are still clear and are skipped. Only where nothing but reading changed
    // the item since it was cleared (the streams' clear after a read event and at a start tag).
    void ClearRead();
    // What a start tag of a reset child sets after the clear (a bare "b" means bold).
    virtual void Preset() {}

    bool IsAssigned() const { return Flags != 0; }
    bool WasRead() const { return (Flags & xfRead) != 0; }

    // The attribute of the descriptor's index: whether it counts, its text as written, and
    // setting it from text as reading does.
    bool AttributeCounts(int32_t index);
    std::string AttributeText(int32_t index);
    void SetAttributeText(int32_t index, std::string_view text);

    // The element under a tag as a parent writes a single child: nothing when it is not assigned.
    // Options: coAlways, coFull.
    static void WriteSingle(TXgdWriteXML& writer, std::string_view tag, TXGDBase& child, uint16_t options = 0);
    // As a list writes an item: attributes only when they count.
    static void WriteItem(TXgdWriteXML& writer, std::string_view tag, TXGDBase& item, bool attributes = false);

protected:
    // The children and attributes that the generic operations handle, for the hand-written ones.
    void CountAttributes(int32_t& count);
    int32_t CountChild(const TXgdChildDesc& child);
    void WriteChild(TXgdWriteXML& writer, const TXgdChildDesc& child);
    TXGDBase* MatchChild(TXGDReader& reader, const TXgdChildDesc& child);
    // The index of the child that a tag names (a prefix bound to the main namespace read as
    // none), or -1 after the tag was reported as unknown.
    int32_t FindChildOf(TXGDReader& reader);
    TXGDBase* ReportUnknownTag(TXGDReader& reader);
    void SetAttribute(const TXgdAttrDesc& attr, std::string_view text);
    void ResetAttribute(const TXgdAttrDesc& attr);
    bool Differs(const TXgdAttrDesc& attr);
    // What Clear (read false) and ClearRead (read true) do; a hand-written one starts with
    // BeginReset and resets its single children through ResetSingle.
    virtual void Reset(bool read);
    void BeginReset() {
        Flags = 0;
        cleared_ = true;
    }
    // A single child, or a stream's item that is cleared after its read event: when reading,
    // one still clear since its last clear is skipped.
    static void ResetSingle(TXGDBase& child, bool read) {
        if (!read || !child.cleared_)
            child.Clear();
        else if (child.Flags != 0)
            child.ClearRead();
    }

private:
    const TXgdClassDesc* desc_;
    bool cleared_ = false;  // cleared once since it was made
};

// The owning list of a repeated child.
class TXGDListBase : public qm::TXGDBaseObjectList {
public:
    using qm::TXGDBaseObjectList::TXGDBaseObjectList;

    virtual TXGDBase* AddItem() = 0;
    virtual TXGDBase* Item(int32_t index) const = 0;
    virtual int32_t Count() const = 0;
    virtual void Clear() = 0;

    // The sum over the items (plus one per item when plusOne); records whether it is above 0.
    int32_t CountToWrite(bool plusOne = false);
    // Every item, also one with nothing to write.
    void Write(TXgdWriteXML& writer, std::string_view tag, bool attributes = false);
};

template <typename T>
class TXGDList : public TXGDListBase {
public:
    using TXGDListBase::TXGDListBase;

    T* Add() {
        items_.push_back(std::make_unique<T>(static_cast<TXGDDocBase*>(Document)));
        return items_.back().get();
    }
    // Raises "List index out of bounds (<i>)".
    T* GetItems(int32_t index) const {
        if (index < 0 || index >= Count()) throw EListError(index);
        return items_[static_cast<std::size_t>(index)].get();
    }

    TXGDBase* AddItem() override { return Add(); }
    TXGDBase* Item(int32_t index) const override { return GetItems(index); }
    int32_t Count() const override { return static_cast<int32_t>(items_.size()); }
    void Clear() override { items_.clear(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// ---- reading ----

// Drives the elements from the parser. A text-only child takes the element's whole character
// content: the text after its start tag, CDATA included, and the text after each comment in it.
class TXGDReader : public qm::TXGDReader {
public:
    TXGDReader(TXgdPErrors& errors, TXGDBase& root) : qm::TXGDReader(errors, root) {}

    void OnBeginTag() override;
    void OnEndTag() override;
    void OnComment() override;

    // The text of the current start tag into target, which takes the rest of the element's text.
    void CaptureText(std::string& target);
    void CaptureText(TStringXgdList& target);
    // The rest of the current element's text goes on into target, which holds what came before.
    void ContinueText(std::string& target) {
        target_ = &target;
        targetList_ = nullptr;
    }

private:
    std::string* target_ = nullptr;
    TStringXgdList* targetList_ = nullptr;
};

// ---- the root holder ----

// Holds the root elements of a kind of part; the part's root tag chooses the one that reads it,
// and a save writes one of them.
class TXGDRootHolder : public TXGDBase {
public:
    using TXGDBase::TXGDBase;

    // The root tag's attributes as written (namespace declarations and any other).
    TStringXgdList Namespaces;
    // The class of the root that a save writes.
    const TXgdClassDesc* WriteClass = nullptr;

    TXGDBase* ChildForTag(qm::TXGDReader& reader) override;
    int32_t CountContent() override;
    void WriteChildren(TXgdWriteXML& writer) override;
    void Clear() override;
};

// All generated classes, for tests that walk every attribute.
std::span<const TXgdClassDesc* const> XgdAllClasses();

}  // namespace qm::xlsx
