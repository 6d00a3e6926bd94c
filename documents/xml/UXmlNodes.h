#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "documents/xml/UXmlDebug.h"
#include "documents/xml/UXmlMemory.h"
#include "foundation/Exception.h"

namespace qm {

class TXmlDocument;
class TxnXmlParser;
class TxnXmlWriter;
class TxnContainerNode;

enum class TXmlElementType : uint8_t {
    Element,
    Attribute,
    Comment,
    CData,
    ConditionalSection,
    Declaration,
    Stylesheet,
    DocType,
    DtdElement,
    DtdAttList,
    DtdEntity,
    DtdNotation,
    Instruction,
    CharData,
    WhiteSpace,
    QuotedText,
    Unknown,
    EndTag,
    Error
};

const char* ElementTypeDisplayName(TXmlElementType type);

// Knows its document and sends its debug messages there.
class TxnDebugPersistent {
public:
    virtual ~TxnDebugPersistent() = default;
    virtual TXmlDocument* Document() const = 0;

protected:
    bool DebugOn() const;
    void DebugOut(TxnDebugLevel level, std::string_view text) const;
};

class TXmlNode;

class TxnStringTable;

// Memory of a document's nodes and node arrays: blocks carved into free lists by size, so a
// load makes no heap call per node, and a whole tree is freed at once. Blocks are made of
// aligned pages that start with the owning document and the pool, so a node finds both from
// its own address in constant time instead of climbing to the root. Each pool has the string
// table its nodes' Ids refer to: the document's, or one of its own for a part of the tree that
// lives and goes apart from the rest.
class TxnNodePool {
public:
    explicit TxnNodePool(TXmlDocument* owner = nullptr, TxnStringTable* strings = nullptr)
        : owner_(owner), strings_(strings) {}
    TxnNodePool(const TxnNodePool&) = delete;
    TxnNodePool& operator=(const TxnNodePool&) = delete;
    void SetOwner(TXmlDocument* owner) { owner_ = owner; }
    void SetStrings(TxnStringTable* strings) { strings_ = strings; }
    TxnStringTable& Strings() const { return *strings_; }

    static constexpr std::size_t kPageSize = 4096;
    static constexpr std::size_t kPageHeader = 2 * sizeof(void*);
    static constexpr std::size_t kMaxPooled = 256;
    // The document whose pool holds p; p must come from Allocate with size <= kMaxPooled.
    static TXmlDocument* OwnerOf(const void* p) {
        TXmlDocument* owner;
        std::memcpy(&owner, PageOf(p), sizeof owner);
        return owner;
    }
    // The pool that holds p, under the same condition.
    static TxnNodePool* PoolOf(const void* p) {
        TxnNodePool* pool;
        std::memcpy(&pool, PageOf(p) + sizeof(void*), sizeof pool);
        return pool;
    }

    void* Allocate(std::size_t size) {
        size = (size + 7) & ~std::size_t{7};
        if (size <= kMaxPooled) {
            if (void*& head = free_[size / 8]) {
                void* p = head;
                std::memcpy(&head, p, sizeof(void*));
                return p;
            }
            if (left_ >= size) {
                void* p = pos_;
                pos_ += size;
                left_ -= size;
                return p;
            }
        }
        return AllocateSlow(size);
    }
    void Free(void* p, std::size_t size) {
        size = (size + 7) & ~std::size_t{7};
        if (size > kMaxPooled) return FreeLarge(p, size);
        void*& head = free_[size / 8];
        std::memcpy(p, &head, sizeof(void*));
        head = p;
    }

    // Frees every block but the first at once, without running the destructors of what lives in them.
    void Release();
    // Whether p lies in this pool's memory.
    bool Owns(const void* p) const;
    // Bytes of the blocks held.
    std::size_t Bytes() const;

private:
    static const std::byte* PageOf(const void* p) {
        return reinterpret_cast<const std::byte*>(reinterpret_cast<uintptr_t>(p) & ~(kPageSize - 1));
    }
    void* AllocateSlow(std::size_t size);
    void FreeLarge(void* p, std::size_t size);
    // Starts the next page of the current block, or a new block.
    void NextPage();

    TXmlDocument* owner_;
    TxnStringTable* strings_;
    void* free_[kMaxPooled / 8 + 1] = {};
    struct TSizedBlock {
        TxnBlock block;
        std::size_t size;
    };
    std::vector<TSizedBlock> blocks_;
    std::size_t blockSize_ = 0;
    std::byte* blockEnd_ = nullptr;
    std::byte* pos_ = nullptr;
    std::size_t left_ = 0;                              // in the current page
    std::unordered_map<void*, TSizedBlock> large_;      // arrays above kMaxPooled
    TxnBlockSource source_;                             // the blocks of a huge page and more
};

struct TxnChildIndex {
    std::vector<int32_t> containers;
    std::vector<int32_t> attributes;
};

// Frees a node into the pool of its document.
struct TxnNodeDeleter {
    void operator()(TXmlNode* node) const;
};

template <class T>
using TXmlNodePtrOf = std::unique_ptr<T, TxnNodeDeleter>;
using TXmlNodePtr = TXmlNodePtrOf<TXmlNode>;
// Typed values of the accessors. A colour is a 32-bit RGB value; pens and brushes are the plain
// settings a drawing keeps, stored as child elements.
struct TXmlColor {
    uint32_t Rgb = 0;
    bool operator==(const TXmlColor&) const = default;
};
struct TXmlPen {
    TXmlColor Color{0x000000};
    int32_t Mode = 4;
    int32_t Style = 0;
    int32_t Width = 1;
    bool operator==(const TXmlPen&) const = default;
};
struct TXmlBrush {
    TXmlColor Color{0xFFFFFF};
    int32_t Style = 0;
    std::string Bitmap;  // opaque image bytes; cleared when the brush's element is missing
    bool operator==(const TXmlBrush&) const = default;
};
// Days since 1899-12-30, the fraction being the time of day.
using TXmlDateTime = double;

// A list of borrowed nodes, filled by the collecting operations.
using TxnNodeRefs = std::vector<TXmlNode*>;

TxnNodePool& NodePoolOf(TXmlDocument& document);

// A new node of class T in the document's memory. Raises "XML owner is not assigned" without a document.
template <class T>
TXmlNodePtrOf<T> NewNode(TXmlDocument* document);

// An ordered list that owns its nodes. A single node is kept in the list itself, which spares
// most elements (one text node each) an array.
class TxnNodeList {
public:
    TxnNodeList() = default;
    ~TxnNodeList();
    TxnNodeList(const TxnNodeList&) = delete;
    TxnNodeList& operator=(const TxnNodeList&) = delete;

    int32_t Count() const { return count_; }
    // nil outside the list.
    TXmlNode* GetItems(int64_t index) const {
        return index >= 0 && index < count_ ? Items()[index] : nullptr;
    }
    TXmlNode* FindFirstOfType(TXmlElementType type) const;
    int32_t IndexOf(const TXmlNode* node) const;
    void Add(TXmlNodePtr&& node) {
        Adopted(*node);
        if (count_ == capacity_) Grow(*node);
        Items()[count_++] = node.release();
    }
    void Insert(int32_t index, TXmlNodePtr node);
    TXmlNodePtr Extract(int32_t index);
    void Exchange(int32_t index1, int32_t index2) { std::swap(Items()[index1], Items()[index2]); }
    void Delete(int32_t index) { Extract(index).reset(); }
    void Clear();
    // Forgets the nodes without freeing them: for a tree whose memory is released at once.
    void Abandon() {
        single_ = nullptr;
        count_ = 0;
        capacity_ = 1;
    }
    // Gives back spare room when the list holds far fewer nodes than it could.
    void Pack() {
        if (capacity_ > 4 && capacity_ / 4 >= count_) Shrink();
    }
    TXmlNode* const* begin() const { return Items(); }
    TXmlNode* const* end() const { return Items() + count_; }

private:
    TXmlNode** Items() { return capacity_ > 1 ? items_ : &single_; }
    TXmlNode* const* Items() const { return capacity_ > 1 ? items_ : &single_; }
    // An array's slot before items_ holds the pool it came from, taken from the first node added.
    void Grow(const TXmlNode& node) { Reallocate(capacity_ == 1 ? 4 : capacity_ * 2, &node); }
    void Reallocate(int32_t capacity, const TXmlNode* node);
    void Shrink();
    static void Adopted(const TXmlNode& node);
    static void KeepDestructorsOf(const TXmlNode& node);
    TxnNodePool* Pool() const;

    union {
        TXmlNode** items_;            // capacity_ > 1
        TXmlNode* single_ = nullptr;  // capacity_ == 1
    };
    int32_t count_ = 0;
    int32_t capacity_ = 1;
};

// A node of the document tree. Names and values are UTF-8 ids into the document's string table.
class TXmlNode : public TxnDebugPersistent {
public:
    // Raises "XML owner is not assigned" without a document.
    explicit TXmlNode(TXmlDocument* document) : up_(reinterpret_cast<uintptr_t>(document) | 1) {
        if (!document) throw Exception("XML owner is not assigned");
    }
    ~TXmlNode() override = default;
    TXmlNode(const TXmlNode&) = delete;
    TXmlNode& operator=(const TXmlNode&) = delete;

    TXmlNode* Parent() const { return up_ & 1 ? nullptr : reinterpret_cast<TXmlNode*>(up_); }
    // A pooled node reads it from its memory page: a pointer less in each of a big document's
    // millions of nodes. Others (parts of a pooled node, or made on the heap) ask their parents.
    TXmlDocument* Document() const final {
        if (poolUnits_) return TxnNodePool::OwnerOf(this);
        const TXmlNode* n = this;
        while (!(n->up_ & 1)) n = reinterpret_cast<const TXmlNode*>(n->up_);
        return reinterpret_cast<TXmlDocument*>(n->up_ & ~uintptr_t{1});
    }
    // Where the parser began the node, in bytes of the decoded text; 0 for a node not parsed.
    int64_t SourcePosition() const {
        return static_cast<int64_t>(uint64_t{positionHigh_} << 32 | positionLow_);
    }
    void SetSourcePosition(int64_t position) {
        Edit();
        StorePosition(position);
    }
    // The same as the parser sets it, without the check for an edit. Kept in 48 bits: 256 TiB,
    // far beyond any document held in memory.
    void StorePosition(int64_t position) {
        constexpr uint64_t kLargest = (uint64_t{1} << 48) - 1;
        const uint64_t p = position < 0 ? 0 : std::min(static_cast<uint64_t>(position), kLargest);
        positionLow_ = static_cast<uint32_t>(p);
        positionHigh_ = static_cast<uint16_t>(p >> 32);
    }
    // The memory the node lives in, and the string table its Ids refer to.
    TxnNodePool& HomePool() const;
    TxnStringTable& Strings() const;

    virtual TXmlElementType ElementType() const { return TXmlElementType::Unknown; }
    const char* ElementTypeName() const { return ElementTypeDisplayName(ElementType()); }
    virtual TxnContainerNode* AsContainer() { return nullptr; }
    const TxnContainerNode* AsContainer() const { return const_cast<TXmlNode*>(this)->AsContainer(); }

    // The name without copying; valid until the document is loaded again or cleared.
    virtual std::string_view NameView() const { return {}; }
    std::string GetNameUtf8() const { return std::string(NameView()); }
    // The name as program text: malformed UTF-8 sequences are dropped.
    std::string GetNameText() const;
    virtual std::string GetValueUtf8() const { return {}; }
    std::string GetValueText() const;
    // GetValueText without a copy where the stored text is already the value (no entity, clean
    // UTF-8, nothing to trim or turn into CR LF); otherwise the value is put in scratch. The view
    // lives as long as the node's text or the scratch.
    std::string_view GetValueTextView(std::string& scratch) const;
    virtual void SetNameUtf8(std::string_view name);
    virtual void SetValueUtf8(std::string_view value);

    // Navigation; non-containers answer 0, nil or -1.
    int32_t SubNodeCount() const;
    TXmlNode* GetNodes(int64_t index) const;
    int32_t DirectNodeCount() const;
    int32_t SubContainerCount() const;
    TXmlNode* GetContainers(int64_t index) const;
    int32_t AttributeNodeCount() const;
    TXmlNode* GetAttributes(int64_t index) const;
    std::string GetAttributeName(int64_t index) const;
    // Names compare without regard to case, except in HasAttribute.
    TXmlNode* GetAttributeByName(std::string_view name) const;
    std::string GetAttributeValueByName(std::string_view name) const;
    bool HasAttribute(std::string_view name) const;
    TXmlNode* NodeByName(std::string_view name) const;
    int32_t NodeIndexByName(std::string_view name) const;
    int32_t AttributeIndexByName(std::string_view name) const;
    TXmlNode* FindFirstOfType(TXmlElementType type) const;
    // Empties the list and adds the node's direct sub-nodes of that name; nothing when either is nil.
    static void CollectChildrenByName(TXmlNode* node, std::string_view name, TxnNodeRefs* list);
    // The type and name of a sub-node without building it: a large document keeps the elements
    // of its long lists as their places in its text and builds each when GetNodes asks for it.
    // Unknown and empty outside the list.
    TXmlElementType SubNodeType(int64_t index) const;
    std::string_view SubNodeName(int64_t index) const;
    // The indexes of the sub-nodes CollectChildrenByName lists, in order, without building them.
    void CollectChildIndexesByName(std::string_view name, std::vector<int32_t>& indexes) const;
    // Depth-first search of the descendants by name, or by full path when the pattern starts with "/".
    TXmlNode* FindNode(std::string_view nameOrPath) const;
    void FindNodes(std::string_view nameOrPath, TxnNodeRefs& list) const;
    int32_t TreeDepth() const;
    std::string FullPath() const;
    bool IsEmptyLeaf() const;

    std::string_view GetString(int64_t id) const;
    uint32_t AddString(std::string_view text) const;

    // Editing. Containers only; others raise.
    int32_t NodeAdd(TXmlNodePtr node);
    TXmlNodePtr NodeExtract(TXmlNode* node);
    void NodeDelete(int64_t index);
    int32_t NodeIndexOf(const TXmlNode* node) const;
    // Removes this node from its parent (or the document's root list) and frees it.
    void Delete();
    // Inserts at the index (clamped to the list); the attribute block keeps its length.
    void NodeInsert(int64_t index, TXmlNodePtr node);
    // Deletes the node when it is in the list.
    void NodeRemove(TXmlNode* node);
    void NodeExchange(int64_t index1, int64_t index2);
    // Frees every sub-node; the attribute block and the value go with them.
    void NodesClear();
    // NodesClear for a container; nothing for the others.
    void Clear();
    // A new node of this node's class, named, added as NodeAdd adds; nil for a class without nodes.
    TXmlNode* NodeNew(std::string_view name);
    TXmlNode* NodeNewAtIndex(int64_t index, std::string_view name);
    // NodeByName, or else NodeNew.
    TXmlNode* NodeFindOrCreate(std::string_view name);
    // The value of NodeFindOrCreate(name).
    void WriteNamedValue(std::string_view name, std::string_view value);
    // From the last sub-node to the first: cleans it, then deletes it when it is an empty leaf.
    void DeleteEmptyNodes();
    void AttributesClear();
    TXmlNode* AttributeAdd(std::string_view name, std::string_view value);
    // Deletes the index-th attribute; nothing when there is none.
    void AttributeDelete(int64_t index);
    // Sets the first attribute of that name (without regard to case) or adds one.
    void SetAttributeValueByName(std::string_view name, std::string_view value);
    // Typed values. The readers without default raise EConvertError on bad text; floats read
    // with "." (the defaulted readers first turn "," into "."), integers also as "$" hex.
    bool ValueAsBool() const;
    double ValueAsFloat() const;
    TXmlDateTime ValueAsDateTime() const;
    int32_t ValueAsInteger() const;
    int64_t ValueAsInt64() const;
    bool ValueAsBoolDef(bool def) const;
    double ValueAsFloatDef(double def) const;
    TXmlDateTime ValueAsDateTimeDef(TXmlDateTime def) const;
    int32_t ValueAsIntegerDef(int32_t def) const;
    int64_t ValueAsInt64Def(int64_t def) const;
    void SetValueAsBool(bool value);
    void SetValueAsFloat(double value);
    void SetValueAsDate(TXmlDateTime value);
    // splitSecondDigits 0 to 3: the digits of the milliseconds written.
    void SetValueAsTime(TXmlDateTime value, int32_t splitSecondDigits = 0);
    void SetValueAsDateTime(TXmlDateTime value, int32_t splitSecondDigits = 0);
    void SetValueAsInteger(int32_t value);
    void SetValueAsInt64(int64_t value);
    // The named attribute's value converted; the default when it is missing or does not
    // convert (the text readers: when it is empty).
    bool ReadAttributeBool(std::string_view name, bool def = false) const;
    int32_t ReadAttributeInteger(std::string_view name, int32_t def = 0) const;
    int64_t ReadAttributeInt64(std::string_view name, int64_t def = 0) const;
    double ReadAttributeFloat(std::string_view name, double def = 0) const;
    std::string ReadAttributeString(std::string_view name, std::string_view def = {}) const;
    std::u16string ReadAttributeUnicodeString(std::string_view name, std::u16string_view def = {}) const;
    // In the document's code page (Windows-1252 when it has none).
    std::string ReadAttributeAnsiString(std::string_view name, std::string_view def = {}) const;
    TXmlDateTime ReadAttributeDateTime(std::string_view name, TXmlDateTime def = 0) const;
    // The first sub-node of that name (without regard to case) read with the default; the
    // default when there is none. The text readers give an empty value as it is.
    bool ReadBool(std::string_view name, bool def = false) const;
    TXmlDateTime ReadDateTime(std::string_view name, TXmlDateTime def = 0) const;
    double ReadFloat(std::string_view name, double def = 0) const;
    int32_t ReadInteger(std::string_view name, int32_t def = 0) const;
    int64_t ReadInt64(std::string_view name, int64_t def = 0) const;
    TXmlColor ReadColor(std::string_view name, TXmlColor def = {}) const;
    std::string ReadString(std::string_view name, std::string_view def = {}) const;
    std::u16string ReadUnicodeString(std::string_view name, std::u16string_view def = {}) const;
    std::string ReadAnsiString(std::string_view name, std::string_view def = {}) const;
    void ReadPen(std::string_view name, TXmlPen& pen) const;
    void ReadBrush(std::string_view name, TXmlBrush& brush) const;
    // Set or add the attribute, or the named sub-node's value, unless WriteDefaultValues is off
    // and the value equals the default.
    void WriteAttributeInteger(std::string_view name, int32_t value, int32_t def = 0);
    void WriteAttributeInt64(std::string_view name, int64_t value, int64_t def = 0);
    void WriteAttributeFloat(std::string_view name, double value, double def = 0);
    void WriteAttributeString(std::string_view name, std::string_view value, std::string_view def = {});
    void WriteAttributeUnicodeString(std::string_view name, std::u16string_view value, std::u16string_view def = {});
    void WriteAttributeAnsiString(std::string_view name, std::string_view value, std::string_view def = {});
    void WriteAttributeDateTime(std::string_view name, TXmlDateTime value, TXmlDateTime def = 0);
    void WriteAttributeBool(std::string_view name, bool value, bool def = false);
    void WriteBool(std::string_view name, bool value, bool def = false);
    void WriteDateTime(std::string_view name, TXmlDateTime value, TXmlDateTime def = 0);
    void WriteFloat(std::string_view name, double value, double def = 0);
    void WriteHex(std::string_view name, uint32_t value, int32_t digits, uint32_t def = 0);
    void WriteInteger(std::string_view name, int32_t value, int32_t def = 0);
    void WriteInt64(std::string_view name, int64_t value, int64_t def = 0);
    void WriteString(std::string_view name, std::string_view value, std::string_view def = {});
    void WriteUnicodeString(std::string_view name, std::u16string_view value, std::u16string_view def = {});
    void WriteAnsiString(std::string_view name, std::string_view value, std::string_view def = {});
    void WriteColor(std::string_view name, TXmlColor value, TXmlColor def = {});
    void WritePen(std::string_view name, const TXmlPen& pen);
    void WriteBrush(std::string_view name, const TXmlBrush& brush);
    // Binary data in the value: blanks are ignored. BufferLength raises "error while
    // calculating streamlength" unless the length is a multiple of 4; BufferRead raises
    // "missing data in binary stream" when the value holds fewer bytes than asked for.
    int64_t BufferLength() const;
    void BufferRead(void* buffer, int64_t count) const;
    void BufferReadHex(void* buffer, int64_t count) const;
    // Base64; in the readable layout a line end and the indent before every 76 characters.
    void BufferWrite(const void* buffer, int64_t count);

    // Clears this node and copies the source's names, texts and sub-nodes into it, through this
    // node's document; the source may belong to another document, or lie inside this node.
    void CopyFrom(const TXmlNode& source);

    // Reads the node's own syntax; answers the node, or the node whose end tag ended it.
    virtual TXmlNode* ParseStream(TxnXmlParser& parser);
    // Writes the node in the document's output layout.
    virtual void WriteStream(TxnXmlWriter& writer) const;
    // IndentText once per level in the readable layout; empty when compact.
    std::string GetIndentUtf8() const;
    // LF or CR LF by LineEndStyle in the readable layout; empty when compact.
    std::string GetLineEndUtf8() const;
    // LF or CR LF by LineEndStyle, in either layout.
    std::string GetLineFeedUtf8() const;

protected:
    friend class TxnContainerNode;
    friend class TXmlDocument;
    friend struct TxnNodeDeleter;
    friend class TxnNodeList;
    friend class TxnXmlParser;
    friend class TxnDeferredTree;
    template <class T>
    friend TXmlNodePtrOf<T> NewNodeIn(TxnNodePool& pool, TXmlDocument* document);
    TxnContainerNode& Container(const char* message);
    // Before a change: a document that reads parts of its tree on demand builds all of it first,
    // so that the change lasts.
    void Edit() const;

    // CopyFrom for a source known to lie outside this node.
    void CopyContentFrom(const TXmlNode& source);
    static void SetParentOf(TXmlNode& child, TXmlNode* parent) {
        child.up_ =
            parent ? reinterpret_cast<uintptr_t>(parent) : reinterpret_cast<uintptr_t>(child.Document()) | 1;
    }

    uintptr_t up_;  // the parent, or the document with the low bit set when there is none
    // The small fields fill one word: a document holds millions of nodes.
    uint32_t positionLow_ = 0;
    uint16_t positionHigh_ = 0;
    // 8-byte units taken from a pool; 0 when allocated otherwise.
    uint8_t poolUnits_ : 6 = 0;
    // A container whose sub-nodes the document keeps, some only as their places in its text.
    bool deferred_ : 1 = false;
    // The document holds more for this node: a container's child index, an attribute's value node.
    bool held_ : 1 = false;
    // Small fields of the subclasses, kept here where they cost no room.
    uint8_t small_ = 0;  // quoted text: the quote; element: the closing style
};

// A node made outside the document's pool must be freed one by one with its tree.
inline void TxnNodeList::Adopted(const TXmlNode& node) {
    if (!node.poolUnits_) KeepDestructorsOf(node);
}

// Text: stored in its source form, read with entity references resolved.
class TxnCharData : public TXmlNode {
public:
    using TXmlNode::TXmlNode;
    TXmlElementType ElementType() const override { return TXmlElementType::CharData; }
    std::string_view NameView() const override { return "CharData"; }
    std::string GetValueUtf8() const override;
    void SetNameUtf8(std::string_view name) override;
    // Stores the text escaped, so it reads back as given.
    void SetValueUtf8(std::string_view value) override;
    std::string_view GetCoreValue() const { return GetString(valueId_); }
    void SetCoreValue(std::string_view value) {
        Edit();
        valueId_ = AddString(value);
    }
    // The same with the Id the value has in the document's string table.
    void SetCoreId(uint32_t id) {
        Edit();
        valueId_ = id;
    }
    // The value as read by the parser, which may write its Id a little later.
    void ParseCoreValue(TxnXmlParser& parser, std::string_view text);
    // The same, written now.
    void StoreCoreValue(TxnXmlParser& parser, std::string_view text);
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;

protected:
    friend class TxnAttribute;
    uint32_t valueId_ = 0;
};

class TxnWhiteSpace : public TxnCharData {
public:
    using TxnCharData::TxnCharData;
    TXmlElementType ElementType() const override { return TXmlElementType::WhiteSpace; }
    std::string_view NameView() const override { return "WhiteSpace"; }
};

class TxnQuotedText : public TxnCharData {
public:
    explicit TxnQuotedText(TXmlDocument* document) : TxnCharData(document) { small_ = '"'; }
    TXmlElementType ElementType() const override { return TXmlElementType::QuotedText; }
    std::string_view NameView() const override { return "QuotedText"; }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
    // The quotes around the text; a byte that was no quote (a token of a DTD declaration) once.
    std::string WrittenForm() const;
    // The byte that opened the value.
    char QuoteChar() const { return static_cast<char>(small_); }
    void SetQuoteChar(char c) {
        Edit();
        small_ = static_cast<uint8_t>(c);
    }
};

class TxnComment : public TxnCharData {
public:
    using TxnCharData::TxnCharData;
    TXmlElementType ElementType() const override { return TXmlElementType::Comment; }
    std::string_view NameView() const override { return "Comment"; }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
};

// CDATA: its text is its value, without entity handling.
class TxnCData : public TxnComment {
public:
    using TxnComment::TxnComment;
    TXmlElementType ElementType() const override { return TXmlElementType::CData; }
    std::string_view NameView() const override { return "CData"; }
    std::string GetValueUtf8() const override { return std::string(GetCoreValue()); }
    void SetValueUtf8(std::string_view value) override { SetCoreValue(value); }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
};

class TxnConditionalSection : public TxnComment {
public:
    using TxnComment::TxnComment;
};

class TxnInstruction : public TxnCharData {
public:
    using TxnCharData::TxnCharData;
    TXmlElementType ElementType() const override { return TXmlElementType::Instruction; }
    std::string_view NameView() const override { return "PI"; }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
};

class TxnStyleSheet : public TxnInstruction {
public:
    using TxnInstruction::TxnInstruction;
    TXmlElementType ElementType() const override { return TXmlElementType::Stylesheet; }
    std::string_view NameView() const override { return "xml-stylesheet"; }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
};

// Keeps its value's Id and quote itself; the value node is made only when asked for, since
// documents hold millions of attributes and hardly any caller wants the node.
class TxnAttribute : public TXmlNode {
public:
    explicit TxnAttribute(TXmlDocument* document) : TXmlNode(document) { small_ = '"'; }
    ~TxnAttribute() override;
    TXmlElementType ElementType() const override { return TXmlElementType::Attribute; }
    std::string_view NameView() const override { return GetString(nameId_); }
    std::string GetValueUtf8() const override;
    void SetNameUtf8(std::string_view name) override {
        Edit();
        nameId_ = AddString(name);
    }
    void SetValueUtf8(std::string_view value) override;
    uint32_t NameId() const { return nameId_; }
    // A TxnQuotedText whose Parent is this attribute; from then on it holds the value.
    TxnQuotedText& ValueNode();
    // The stored (escaped) value and its quote, as another attribute has them.
    void SetStoredValue(std::string_view stored, char quote);
    const TxnQuotedText& ValueNode() const { return const_cast<TxnAttribute*>(this)->ValueNode(); }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
    // The value as stored (escaped) and its quote.
    std::string_view StoredValue() const;
    char QuoteChar() const;
    // ParseStream without the virtual call, for the attribute loop.
    void ParseNameAndValue(TxnXmlParser& parser);

private:
    uint32_t nameId_ = 0;
    uint32_t valueId_ = 0;  // small_ holds the quote; both unused once held_ is set
};

// A node with sub-nodes: its list starts with the attribute block.
class TxnContainerNode : public TXmlNode {
public:
    explicit TxnContainerNode(TXmlDocument* document) : TXmlNode(document) {}
    ~TxnContainerNode() override;
    TxnContainerNode* AsContainer() override { return this; }

    int32_t DirectNodeCount() const { return directNodeCount_; }
    // Index in the list of the node that carries the value, -1 when none.
    int32_t ValueIndex() const { return valueIndex_; }
    // The list's length and its nodes (nil outside it). A container of a large document may
    // hold elements as their places in its text: such an element is built when asked for.
    int32_t NodeCount() const { return deferred_ ? DeferredCount() : nodes_.Count(); }
    TXmlNode* NodeAt(int64_t index) const { return deferred_ ? DeferredAt(index) : nodes_.GetItems(index); }
    // The type and the name of the node at an index of the list, without building it.
    TXmlElementType TypeAt(int32_t index) const {
        return deferred_ ? DeferredTypeAt(index) : nodes_.GetItems(index)->ElementType();
    }
    std::string_view NameAt(int32_t index) const {
        return deferred_ ? DeferredNameAt(index) : nodes_.GetItems(index)->NameView();
    }
    bool ContainerAt(int32_t index) const {
        return deferred_ ? DeferredContainerAt(index) : nodes_.GetItems(index)->AsContainer() != nullptr;
    }

    // Answers the byte that ended the list (0 at the end of the stream).
    char ParseAttributeList(TxnXmlParser& parser);
    // The blanks before an attribute, kept or hinted at as the settings ask; answers the byte after them.
    char SkipAttributeBlanks(TxnXmlParser& parser);
    char ParseQuotedTextList(TxnXmlParser& parser);
    // The attribute block as written inside a start tag.
    void WriteAttributeList(TxnXmlWriter& writer) const;
    bool HasSubContainers() const;

protected:
    friend class TXmlNode;
    friend class TxnXmlParser;
    friend class TxnDeferredTree;
    // Attributes and white space go to the end of the attribute block, others to the end.
    int32_t Add(TXmlNodePtr node);
    // Add for an attribute or white space.
    int32_t AddToAttributeBlock(TXmlNodePtr&& node) {
        // While the list holds nothing else, the block's end is the list's end.
        if (directNodeCount_ < nodes_.Count() || deferred_) return Add(std::move(node));
        SetParentOf(*node, this);
        directNodeCount_ = nodes_.Count() + 1;
        nodes_.Add(std::move(node));
        Changed();
        return nodes_.Count() - 1;
    }
    // Add for a node known to be no attribute and no white space.
    int32_t AddContent(TXmlNodePtr&& node) {
        if (deferred_) return Add(std::move(node));
        SetParentOf(*node, this);
        nodes_.Add(std::move(node));
        Changed();
        return nodes_.Count() - 1;
    }
    void Insert(int32_t index, TXmlNodePtr node);
    TXmlNodePtr ExtractAt(int32_t index);
    void ClearNodes();
    void Exchange(int32_t index1, int32_t index2);
    void CopyNodesFrom(const TxnContainerNode& source);

    // Positions of the containers behind the attribute block and of the attributes; held by
    // the document for long lists only, so most containers pay nothing for it.
    const TxnChildIndex* Index() const;
    void Changed() {
        if (held_) DropIndex();
    }
    void DropIndex();
    // The same for a container holding places; Add is the parser's only change of such a list.
    int32_t DeferredCount() const;
    TXmlNode* DeferredAt(int64_t index) const;
    TXmlElementType DeferredTypeAt(int32_t index) const;
    std::string_view DeferredNameAt(int32_t index) const;
    bool DeferredContainerAt(int32_t index) const;
    int32_t AddDeferred(TXmlNodePtr node);
    std::vector<uint64_t>& DeferredList() const;

    // First, so that it fills the tail padding of the base class.
    int32_t directNodeCount_ = 0;
    TxnNodeList nodes_;
    int32_t valueIndex_ = -1;
};

class TxnElement : public TxnContainerNode {
public:
    using TxnContainerNode::TxnContainerNode;
    TXmlElementType ElementType() const override { return TXmlElementType::Element; }
    std::string_view NameView() const override { return GetString(nameId_); }
    std::string GetValueUtf8() const override;
    void SetNameUtf8(std::string_view name) override {
        Edit();
        nameId_ = AddString(name);
    }
    void SetValueUtf8(std::string_view value) override;
    uint32_t NameId() const { return nameId_; }
    // 0 not set, 1 closed by an end tag, 2 closed by "/>".
    uint8_t GetClosingStyle() const { return small_; }
    void SetClosingStyle(uint8_t style) {
        Edit();
        small_ = style;
    }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
    // The nodes behind the attribute block, as written between the tags.
    void WriteContent(TxnXmlWriter& writer) const;

protected:
    friend class TxnXmlParser;
    virtual void ParseIntermediateData(TxnXmlParser& parser);
    // The text before the next tag: an element's intermediate data.
    void ParseText(TxnXmlParser& parser);
    TXmlNode* ParseElementList(TxnXmlParser& parser, uint32_t supportedTags);
    TXmlNode* RepairEndTag(TxnXmlParser& parser, std::string_view endTagName);

    uint32_t nameId_ = 0;
};

class TxnDeclaration : public TxnContainerNode {
public:
    using TxnContainerNode::TxnContainerNode;
    TXmlElementType ElementType() const override { return TXmlElementType::Declaration; }
    std::string_view NameView() const override { return "xml"; }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
};

class TxnDocType : public TxnElement {
public:
    explicit TxnDocType(TXmlDocument* document);
    TXmlElementType ElementType() const override { return TXmlElementType::DocType; }
    TxnCharData& ExternalId() { return externalId_; }
    TxnQuotedText& SystemLiteral() { return systemLiteral_; }
    TxnQuotedText& PublicLiteral() { return publicLiteral_; }
    const TxnCharData& ExternalId() const { return externalId_; }
    const TxnQuotedText& SystemLiteral() const { return systemLiteral_; }
    const TxnQuotedText& PublicLiteral() const { return publicLiteral_; }
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;

protected:
    void ParseIntermediateData(TxnXmlParser& parser) override;

private:
    TxnCharData externalId_;
    TxnQuotedText systemLiteral_;
    TxnQuotedText publicLiteral_;
};

// A declaration of the internal subset; its value is the written form of its parts.
class TxnDtdElement : public TxnElement {
public:
    using TxnElement::TxnElement;
    TXmlElementType ElementType() const override { return TXmlElementType::DtdElement; }
    std::string GetValueUtf8() const override;
    TXmlNode* ParseStream(TxnXmlParser& parser) override;
    void WriteStream(TxnXmlWriter& writer) const override;
};

class TxnDtdAttList : public TxnDtdElement {
public:
    using TxnDtdElement::TxnDtdElement;
    TXmlElementType ElementType() const override { return TXmlElementType::DtdAttList; }
};

class TxnDtdEntity : public TxnDtdElement {
public:
    using TxnDtdElement::TxnDtdElement;
    TXmlElementType ElementType() const override { return TXmlElementType::DtdEntity; }
};

class TxnDtdNotation : public TxnDtdElement {
public:
    using TxnDtdElement::TxnDtdElement;
    TXmlElementType ElementType() const override { return TXmlElementType::DtdNotation; }
};

// NewNode with the document's pool at hand, as the parser has it.
template <class T>
[[gnu::always_inline]] inline TXmlNodePtrOf<T> NewNodeIn(TxnNodePool& pool, TXmlDocument* document) {
    static_assert(sizeof(T) <= TxnNodePool::kMaxPooled, "a node must fit a pool page");
    if (!document) throw Exception("XML owner is not assigned");
    void* p = pool.Allocate(sizeof(T));
    T* node;
    try {
        node = ::new (p) T(document);
    } catch (...) {
        pool.Free(p, sizeof(T));
        throw;
    }
    node->poolUnits_ = (sizeof(T) + 7) / 8 & 0x3F;
    return TXmlNodePtrOf<T>(node);
}

template <class T>
TXmlNodePtrOf<T> NewNode(TXmlDocument* document) {
    if (!document) throw Exception("XML owner is not assigned");
    return NewNodeIn<T>(NodePoolOf(*document), document);
}

// A new node of the class that stands for the type; nil for types without one.
TXmlNodePtr NewXmlNode(TXmlElementType type, TXmlDocument* document);
// The same in the given pool.
TXmlNodePtr NewXmlNodeIn(TXmlElementType type, TxnNodePool& pool, TXmlDocument* document);

// Text helpers of the tree.
// The five predefined entities and numeric character references resolved; others kept.
std::string XmlResolveEntities(std::string_view text);
// The double quote, "&", "'", "<" and ">" replaced by their entities.
std::string XmlEscape(std::string_view text);
// Every byte below 33 removed from both ends.
inline std::string_view TrimBlanksUtf8(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
    return s.substr(b, e - b);
}
// The text forms of the typed accessors.
// d significant digits (1 to 9, else "significant digits out of range"); an exponent ("E" and
// the power) when allowed and the number is far from 1: 0.5 -> ".5", 0.001 -> "1E-3".
std::string XmlFloatToText(double value, int32_t significantDigits, bool exponentAllowed);
// "yyyy-mm-dd".
std::string XmlDateToText(TXmlDateTime value);
// "hh:nn:ss", "." and 1 to 3 digits of the milliseconds when asked, then "Z" or, with the local
// bias, the local zone ("+01:00").
std::string XmlTimeToText(TXmlDateTime value, int32_t splitSecondDigits, bool localBias);
std::string XmlDateTimeToText(TXmlDateTime value, int32_t splitSecondDigits, bool localBias);
// By fixed positions (year 1-4, month 6-7, day 9-10, and past 16 characters the time at 12-19
// and milliseconds at 21-23); with the local bias a zone after the seconds is turned into local
// time. Raises EConvertError.
TXmlDateTime XmlTextToDateTime(std::string_view text, bool localBias);
// Minutes to add to local time for UTC (-60 for one hour east of Greenwich).
int32_t XmlLocalTimeBias();

// Names compare without regard to case.
bool XmlSameName(std::string_view a, std::string_view b);

}  // namespace qm
