/*
 * Implements the nodes of an XML tree: their memory, child lists, lookups by name, type or path,
 * and the reading and writing of values. Nodes are cut from a pool's pages and give their memory
 * back through TxnNodeDeleter. A container holds its children either as nodes in nodes_ or, while
 * deferred_ is set, as a list of entries kept by the document, where an entry is a node or the
 * place of an element still to be built. Lookups serve both forms; edits call Edit first and then
 * work mostly on nodes_. Values are stored escaped and resolved when read. Rarely needed data,
 * such as child indexes and attribute value nodes, sits in tables of the document keyed by node
 * address, with held_ telling whether an entry exists.
 */
#include "documents/xml/UXmlNodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "documents/xml/UXmlDocument.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/Exception.h"
#include "foundation/UStringList.h"
#include "foundation/UUtf8.h"
#include "foundation/UXmlEscape.h"

namespace qm {

namespace {

// Below this many sub-nodes a walk is cheaper than an index.
constexpr int32_t kIndexThreshold = 16;

// These two types form the leading block of a container's children, whose length is
// directNodeCount_; Add and AddDeferred put other types behind it.
bool IsAttributeOrWhiteSpace(TXmlElementType t) {
    return t == TXmlElementType::Attribute || t == TXmlElementType::WhiteSpace;
}

// Cleans text for the program: valid UTF-8 passes unchanged, malformed sequences are dropped.
std::string CleanUtf8(std::string s) {
    // The cheap ASCII test comes first, so the validity check runs only for text with high bytes
    // and the round trip through UTF-16 only for malformed text.
    if (XmlIsAscii(s.data(), s.size()) || UUtf8::IsValid(s)) return s;
    return UCharsetUtil::Utf16ToUtf8(UCharsetUtil::Utf8ToUtf16(s, true));
}

}  // namespace

// The enum's numeric value is the position in the table, so the names must stay in the order of
// TXmlElementType. A value past the end gives an empty string.
const char* ElementTypeDisplayName(TXmlElementType type) {
    static const char* const names[] = {
        "Element",     "Attribute",   "Comment",     "CData",      "ConditionalSection",
        "Declaration", "Stylesheet",  "DocType",     "DtdElement", "DtdAttList",
        "DtdEntity",   "DtdNotation", "Instruction", "CharData",   "WhiteSpace",
        "QuotedText",  "Unknown",     "EndTag",      "Error"};
    const auto i = static_cast<std::size_t>(type);
    return i < std::size(names) ? names[i] : "";
}

// ---- text helpers

std::string XmlResolveEntities(std::string_view s) {
    // Copies runs between ampersands whole and looks at each reference once, so resolved text is
    // not resolved again: "&amp;lt;" becomes "&lt;" and stays so. Text without an ampersand is
    // returned as it is.
    std::size_t amp = s.find('&');
    if (amp == std::string_view::npos) return std::string(s);
    std::string out(s.substr(0, amp));
    out.reserve(s.size());
    std::size_t i = amp;
    while (i < s.size()) {
        if (s[i] != '&') {
            const std::size_t next = s.find('&', i);
            const std::size_t end = next == std::string_view::npos ? s.size() : next;
            out.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t j = i + 1;
        while (j < s.size() && s[j] != ';' && s[j] != '&') ++j;
        // An ampersand with no semicolon before the next ampersand or the end is plain text. In
        // "&a&lt;" the scan from the first one stops at the second, so "&" is kept, "a" is copied
        // as a run and only "&lt;" is resolved.
        if (j >= s.size() || s[j] == '&') {
            out += '&';
            ++i;
            continue;
        }
        // The name lies between the ampersand and the semicolon: for "&lt;" at i = 0, j is 3 and
        // the name has 2 bytes. Zero from either lookup means no match, and an unknown reference
        // is copied with both its delimiters, so nothing is lost.
        const std::string_view name = s.substr(i + 1, j - i - 1);
        if (const char single = UXmlEscape::PredefinedEntity(name))
            out += single;
        else if (const char32_t cp = UXmlEscape::CharReference(name))
            UUtf8::Append(out, cp);
        else
            out.append(s.substr(i, j - i + 1));
        i = j + 1;
    }
    return out;
}

// The counterpart of XmlResolveEntities: setters store what this gives and getters resolve it
// again.
std::string XmlEscape(std::string_view s) {
    return UXmlEscape::Escaped<TXmlEscapeRules{}>(s);
}

// Equal bytes settle the common case before the comparison without regard to case.
bool XmlSameName(std::string_view a, std::string_view b) {
    return a == b || SameText(a, b);
}

// ---- debug output

bool TxnDebugPersistent::DebugOn() const {
    // A node may have no document, and then debugging counts as off.
    const TXmlDocument* document = Document();
    return document && document->HasDebugHandler();
}

void TxnDebugPersistent::DebugOut(TxnDebugLevel level, std::string_view text) const {
    if (TXmlDocument* document = Document()) document->DebugOut(level, text);
}

// ---- node memory

// Millions of these make a big document: an attribute is four words, a text node too.
static_assert(sizeof(TxnAttribute) <= 4 * sizeof(void*) && sizeof(TxnCharData) <= 4 * sizeof(void*));

// Moves to a fresh page, taking it from the current block, from the block kept by Release, or from
// a new block, in that order. Every page begins with a header that names the owner and this pool,
// because the deleter has only a node's address from which to find the pool.
void TxnNodePool::NextPage() {
    // left_ counts to the end of the page and blockEnd_ to the end of the block. On the last page
    // the two distances are equal and a new block is needed; with two pages in the block and 100
    // bytes left on the first, the distance is a page plus 100, so pos_ moves on by 100.
    if (pos_ && blockEnd_ - pos_ > static_cast<std::ptrdiff_t>(left_)) {
        // The rest of the current page is left unused; the next one of the block starts.
        pos_ += left_;
    } else if (!pos_ && !blocks_.empty()) {
        // The first block, kept by Release for the next tree.
        pos_ = blocks_.front().block.get();
        // The kept block is the first one allocated and so exactly one page long, whatever size
        // later blocks had reached.
        blockEnd_ = pos_ + kPageSize;
    } else {
        // Sizes double from one page up to 4 MiB, so a small document stays small and a big one
        // needs few allocations.
        blockSize_ = NextBlockSize(blockSize_, kPageSize);
        if (blockSize_ >= kHugePageSize) {
            // The second argument is the size the next call will compute, so the block prepared in
            // the background fits when it is asked for; a block of another size would be thrown
            // away by Take.
            blocks_.push_back({source_.Take(blockSize_, NextBlockSize(blockSize_, kPageSize)), blockSize_});
        } else {
            // Pages must be aligned for their headers to be found. A doubled page size is a
            // multiple of the alignment, as aligned_alloc wants, and free releases such memory, so
            // TxnBlock can own it.
            void* p = std::aligned_alloc(kPageSize, blockSize_);
            if (!p) throw std::bad_alloc();
            blocks_.push_back({TxnBlock(static_cast<std::byte*>(p)), blockSize_});
        }
        pos_ = blocks_.back().block.get();
        blockEnd_ = pos_ + blockSize_;
    }
    TxnNodePool* self = this;
    std::memcpy(pos_, &owner_, sizeof owner_);
    std::memcpy(pos_ + sizeof owner_, &self, sizeof self);
    pos_ += kPageHeader;
    left_ = kPageSize - kPageHeader;
}

// Requests above kMaxPooled get a block of their own; others start a new page. No check follows
// NextPage, so kMaxPooled must not exceed a page less its header.
void* TxnNodePool::AllocateSlow(std::size_t size) {
    if (size > kMaxPooled) {
        TxnBlock block = AllocateBlock(size);
        // The address is taken before the block is moved into the map, where it becomes the key by
        // which FreeLarge finds it.
        void* p = block.get();
        large_.emplace(p, TSizedBlock{std::move(block), size});
        return p;
    }
    NextPage();
    void* p = pos_;
    pos_ += size;
    left_ -= size;
    return p;
}

// Erasing the entry frees the block it owns; the entry was made with its size, so the argument is
// not needed.
void TxnNodePool::FreeLarge(void* p, std::size_t) {
    large_.erase(p);
}

// Gives the memory back without running any node's destructor, so nodes that need theirs run must
// be destroyed before. The free lists are emptied first because they point into the blocks that
// go.
void TxnNodePool::Release() {
    std::fill(std::begin(free_), std::end(free_), nullptr);
    // The first block (one page) stays: a document is often built, dropped and loaded again.
    if (blocks_.size() > 1) blocks_.resize(1);
    large_.clear();
    source_.Drop();
    // The next growth doubles from the kept page, or starts over when no block exists.
    blockSize_ = blocks_.empty() ? 0 : kPageSize;
    blockEnd_ = nullptr;
    // A null pos_ together with a kept block is what tells NextPage to start that block again.
    pos_ = nullptr;
    left_ = 0;
}

// Walks every block, pooled and large, so the cost grows with their number. An address in an
// unused part of a block counts as owned too.
bool TxnNodePool::Owns(const void* p) const {
    const auto* b = static_cast<const std::byte*>(p);
    for (const TSizedBlock& block : blocks_)
        if (b >= block.block.get() && b < block.block.get() + block.size) return true;
    for (const auto& [at, block] : large_)
        if (b >= block.block.get() && b < block.block.get() + block.size) return true;
    return false;
}

// Whole blocks are counted, filled or not; a block still being prepared by source_ is not
// included.
std::size_t TxnNodePool::Bytes() const {
    std::size_t bytes = sizeof(*this);
    for (const TSizedBlock& block : blocks_) bytes += block.size;
    for (const auto& [at, block] : large_) bytes += block.size;
    return bytes;
}

TxnNodePool& NodePoolOf(TXmlDocument& document) {
    return document.NodePool();
}

// poolUnits_ is the node's size in units of 8 bytes, so 4 stands for 32 bytes, and 0 marks a node
// from the ordinary heap.
void TxnNodeDeleter::operator()(TXmlNode* node) const {
    if (!node) return;
    const std::size_t size = std::size_t{node->poolUnits_} * 8;
    if (!size) {
        std::default_delete<TXmlNode>()(node);
        return;
    }
    // The size and the pool are read while the node is alive; after the destructor call its fields
    // may not be used, and Free needs both.
    TxnNodePool* pool = TxnNodePool::PoolOf(node);
    node->~TXmlNode();
    pool->Free(node, size);
}

// ---- node list

TxnNodePool* TxnNodeList::Pool() const {
    // A list's block has one slot more than its capacity, and the slot before the first item holds
    // the pool the block came from. This may only be called while capacity_ is above 1, as a
    // single item is held without a block.
    TxnNodePool* pool;
    std::memcpy(&pool, items_ - 1, sizeof pool);
    return pool;
}

// The nodes are freed before the array that points to them; a list of capacity 1 has no array to
// give back.
TxnNodeList::~TxnNodeList() {
    Clear();
    if (capacity_ > 1)
        Pool()->Free(items_ - 1, (static_cast<std::size_t>(capacity_) + 1) * sizeof(TXmlNode*));
}

// Moves the items to room for capacity pointers, which must not be less than count_. A block stays
// with the pool it came from; node supplies a pool only for the first block, so it may be null
// when a block exists or the new capacity is 1.
void TxnNodeList::Reallocate(int32_t capacity, const TXmlNode* node) {
    // The upper bound leaves room to double a capacity and to add the pool's slot without
    // overflowing.
    if (capacity < 1 || capacity >= INT32_MAX / 2) throw Exception("too many XML nodes in one list");
    TXmlNode** old = Items();
    TxnNodePool* pool = capacity_ > 1 ? Pool() : capacity > 1 ? &node->HomePool() : nullptr;
    if (capacity == 1) {
        // The remaining pointer is read out before its block is freed, then kept in the list
        // itself.
        TXmlNode* only = count_ ? old[0] : nullptr;
        if (capacity_ > 1) pool->Free(old - 1, (static_cast<std::size_t>(capacity_) + 1) * sizeof(TXmlNode*));
        single_ = only;
        capacity_ = 1;
        return;
    }
    auto** block =
        static_cast<TXmlNode**>(pool->Allocate((static_cast<std::size_t>(capacity) + 1) * sizeof(TXmlNode*)));
    std::memcpy(block, &pool, sizeof pool);
    for (int32_t i = 0; i < count_; ++i) block[i + 1] = old[i];
    if (capacity_ > 1) pool->Free(old - 1, (static_cast<std::size_t>(capacity_) + 1) * sizeof(TXmlNode*));
    // items_ changes only after the old items are copied and the old block is freed, since both
    // steps still rely on the former state.
    items_ = block + 1;
    capacity_ = capacity;
}

void TxnNodeList::KeepDestructorsOf(const TXmlNode& node) {
    node.Document()->KeepNodeDestructors();
}

void TxnNodeList::Insert(int32_t index, TXmlNodePtr node) {
    Adopted(*node);
    // Growing comes before Items is called, as it moves the array. The node is released to the
    // list only afterwards, so if growing throws, the node is still owned by the parameter and is
    // freed.
    if (count_ == capacity_) Grow(*node);
    TXmlNode** items = Items();
    // An index outside the list is clamped, so a large one appends. With 3 items and index 1, the
    // 2 pointers from slot 1 on move up by one.
    const int32_t at = std::clamp(index, 0, count_);
    std::memmove(items + at + 1, items + at, static_cast<std::size_t>(count_ - at) * sizeof(TXmlNode*));
    items[at] = node.release();
    ++count_;
}

// Hands ownership to the caller and closes the gap. Unlike Insert it does not clamp: an index
// outside the list throws before anything changes.
TXmlNodePtr TxnNodeList::Extract(int32_t index) {
    if (index < 0 || index >= count_)
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    TXmlNode** items = Items();
    TXmlNodePtr node(items[index]);
    std::memmove(items + index, items + index + 1,
                 static_cast<std::size_t>(count_ - index - 1) * sizeof(TXmlNode*));
    --count_;
    return node;
}

// Picks the smallest power of two that holds the items: 5 items give 8, while 0 or 1 give 1 and
// return to the form without a block. No node is needed, as a list that still wants a block
// already has one with a known pool.
void TxnNodeList::Shrink() {
    int32_t capacity = 1;
    while (capacity < count_) capacity *= 2;
    Reallocate(capacity, nullptr);
}

void TxnNodeList::Clear() {
    // Nodes go one by one, so a node freed here never sees a half-cleared list of its own.
    while (count_ > 0) TXmlNodePtr(Items()[--count_]).reset();
}

TXmlNode* TxnNodeList::FindFirstOfType(TXmlElementType type) const {
    for (TXmlNode* n : *this)
        if (n->ElementType() == type) return n;
    return nullptr;
}

// Searches from the end, so a node added lately is found soon; a node not in the list gives -1.
int32_t TxnNodeList::IndexOf(const TXmlNode* node) const {
    TXmlNode* const* items = Items();
    for (int32_t i = count_; i-- > 0;)
        if (items[i] == node) return i;
    return -1;
}

// ---- node

std::string TXmlNode::GetNameText() const {
    return CleanUtf8(std::string(NameView()));
}

std::string TXmlNode::GetValueText() const {
    return CleanUtf8(GetValueUtf8());
}

// Gives the text of GetValueText, without a copy where the stored bytes already are that text. The
// view points into stored text or into scratch, so the caller must keep scratch alive and
// unchanged while using it. An element without a value node gives an empty view.
std::string_view TXmlNode::GetValueTextView(std::string& scratch) const {
    std::string_view stored;
    bool plain = false;
    if (ElementType() == TXmlElementType::Attribute) {
        stored = static_cast<const TxnAttribute*>(this)->StoredValue();
        plain = true;
    } else if (ElementType() == TXmlElementType::CharData) {
        stored = static_cast<const TxnCharData*>(this)->GetCoreValue();
        plain = true;
    } else if (ElementType() == TXmlElementType::Element) {
        // As TxnElement::GetValueUtf8 reads its value node.
        const auto& element = static_cast<const TxnElement&>(*this);
        const TXmlNode* value = element.NodeAt(element.ValueIndex());
        if (!value) return {};
        if (value->ElementType() == TXmlElementType::CharData) {
            const TXmlDocument& doc = *Document();
            stored = static_cast<const TxnCharData*>(value)->GetCoreValue();
            if (!doc.KeepWhiteSpace) stored = TrimBlanksUtf8(stored);
            // Line end style 1 puts a carriage return before each line feed, so stored text with a
            // line feed differs from the value and cannot be returned directly.
            plain = doc.LineEndStyle != 1 || stored.find('\n') == std::string_view::npos;
        }
    }
    // An ampersand may start a reference that has to be resolved: "a&amp;b" takes the slow way,
    // "ab" is returned from where it is stored.
    if (plain && stored.find('&') == std::string_view::npos &&
        (XmlIsAscii(stored.data(), stored.size()) || UUtf8::IsValid(stored)))
        return stored;
    scratch = GetValueText();
    return scratch;
}

void TXmlNode::SetNameUtf8(std::string_view) {
    throw Exception("cannot set name on this type of element");
}

void TXmlNode::SetValueUtf8(std::string_view) {
    throw Exception("cannot set value on this type of element");
}

TXmlNode* TXmlNode::ParseStream(TxnXmlParser&) {
    return this;
}

// A node made outside a pool has no page header to read, so it falls back on its document's pool.
TxnNodePool& TXmlNode::HomePool() const {
    return poolUnits_ ? *TxnNodePool::PoolOf(this) : Document()->NodePool();
}

// A string Id has a meaning only in the table of the pool the node lives in, so an Id must be
// looked up through a node of the same pool.
TxnStringTable& TXmlNode::Strings() const {
    return HomePool().Strings();
}

std::string_view TXmlNode::GetString(int64_t id) const {
    return Strings().GetString(id);
}

uint32_t TXmlNode::AddString(std::string_view text) const {
    return Strings().AddString(text);
}

TxnContainerNode& TXmlNode::Container(const char* message) {
    TxnContainerNode* c = AsContainer();
    if (!c) throw Exception(message);
    return *c;
}

int32_t TXmlNode::SubNodeCount() const {
    const TxnContainerNode* c = AsContainer();
    return c ? c->NodeCount() : 0;
}

TXmlNode* TXmlNode::GetNodes(int64_t index) const {
    const TxnContainerNode* c = AsContainer();
    return c ? c->NodeAt(index) : nullptr;
}

// Answers from the list entry, so asking for the type of a deferred element does not build it. An
// index out of range, or a node that holds no children, gives Unknown.
TXmlElementType TXmlNode::SubNodeType(int64_t index) const {
    const TxnContainerNode* c = AsContainer();
    if (!c || index < 0 || index >= c->NodeCount()) return TXmlElementType::Unknown;
    return c->TypeAt(static_cast<int32_t>(index));
}

std::string_view TXmlNode::SubNodeName(int64_t index) const {
    const TxnContainerNode* c = AsContainer();
    if (!c || index < 0 || index >= c->NodeCount()) return {};
    return c->NameAt(static_cast<int32_t>(index));
}

int32_t TXmlNode::DirectNodeCount() const {
    const TxnContainerNode* c = AsContainer();
    return c ? c->directNodeCount_ : 0;
}

// The index and the walk must count alike: both start behind the leading block. The walk clamps
// directNodeCount_, which may be negative, to 0.
int32_t TXmlNode::SubContainerCount() const {
    const TxnContainerNode* c = AsContainer();
    if (!c) return 0;
    if (const auto* index = c->Index()) return static_cast<int32_t>(index->containers.size());
    int32_t count = 0;
    for (int32_t i = std::max(c->directNodeCount_, 0); i < c->NodeCount(); ++i)
        if (c->ContainerAt(i)) ++count;
    return count;
}

TXmlNode* TXmlNode::GetContainers(int64_t index) const {
    const TxnContainerNode* c = AsContainer();
    if (!c || index < 0) return nullptr;
    if (const auto* idx = c->Index()) {
        if (static_cast<uint64_t>(index) >= idx->containers.size()) return nullptr;
        return c->NodeAt(idx->containers[static_cast<std::size_t>(index)]);
    }
    for (int32_t i = std::max(c->directNodeCount_, 0); i < c->NodeCount(); ++i) {
        // The decrement runs only for containers, as the left test must hold first. For index 1
        // the first container lowers it to 0 and the second is returned.
        if (c->ContainerAt(i) && index-- == 0) return c->NodeAt(i);
    }
    return nullptr;
}

// Counts attributes among all children, not just in the leading block, which may also hold white
// space.
int32_t TXmlNode::AttributeNodeCount() const {
    const TxnContainerNode* c = AsContainer();
    if (!c) return 0;
    if (const auto* index = c->Index()) return static_cast<int32_t>(index->attributes.size());
    int32_t count = 0;
    for (int32_t i = 0; i < c->NodeCount(); ++i)
        if (c->TypeAt(i) == TXmlElementType::Attribute) ++count;
    return count;
}

TXmlNode* TXmlNode::GetAttributes(int64_t index) const {
    const TxnContainerNode* c = AsContainer();
    if (!c || index < 0) return nullptr;
    if (const auto* idx = c->Index()) {
        if (static_cast<uint64_t>(index) >= idx->attributes.size()) return nullptr;
        return c->NodeAt(idx->attributes[static_cast<std::size_t>(index)]);
    }
    for (int32_t i = 0; i < c->NodeCount(); ++i)
        if (c->TypeAt(i) == TXmlElementType::Attribute && index-- == 0) return c->NodeAt(i);
    return nullptr;
}

std::string TXmlNode::GetAttributeName(int64_t index) const {
    const TXmlNode* a = GetAttributes(index);
    return a ? a->GetNameUtf8() : std::string();
}

// The first attribute whose name matches without regard to case wins.
TXmlNode* TXmlNode::GetAttributeByName(std::string_view name) const {
    const TxnContainerNode* c = AsContainer();
    if (!c) return nullptr;
    for (int32_t i = 0; i < c->NodeCount(); ++i)
        if (c->TypeAt(i) == TXmlElementType::Attribute && XmlSameName(c->NameAt(i), name)) return c->NodeAt(i);
    return nullptr;
}

std::string TXmlNode::GetAttributeValueByName(std::string_view name) const {
    const TXmlNode* a = GetAttributeByName(name);
    return a ? a->GetValueUtf8() : std::string();
}

// Compares bytes exactly, unlike GetAttributeByName: with an attribute "ID", asking for "id" gives
// false here but finds the node there.
bool TXmlNode::HasAttribute(std::string_view name) const {
    const TxnContainerNode* c = AsContainer();
    if (!c) return false;
    for (int32_t i = 0; i < c->NodeCount(); ++i)
        if (c->TypeAt(i) == TXmlElementType::Attribute && c->NameAt(i) == name) return true;
    return false;
}

TXmlNode* TXmlNode::NodeByName(std::string_view name) const {
    // A name that is not found gives index -1, for which the result is null.
    return GetNodes(NodeIndexByName(name));
}

// Children of every type are compared, so an attribute is found before an element of the same name
// that follows it.
int32_t TXmlNode::NodeIndexByName(std::string_view name) const {
    const TxnContainerNode* c = AsContainer();
    if (!c) return -1;
    for (int32_t i = 0; i < c->NodeCount(); ++i)
        if (XmlSameName(c->NameAt(i), name)) return i;
    return -1;
}

// Looks only through the leading block and does not check types; the index returned counts among
// all children.
int32_t TXmlNode::AttributeIndexByName(std::string_view name) const {
    const TxnContainerNode* c = AsContainer();
    if (!c) return -1;
    const int32_t end = std::min(c->directNodeCount_, c->NodeCount());
    for (int32_t i = 0; i < end; ++i)
        if (XmlSameName(c->NameAt(i), name)) return i;
    return -1;
}

TXmlNode* TXmlNode::FindFirstOfType(TXmlElementType type) const {
    const TxnContainerNode* c = AsContainer();
    if (!c) return nullptr;
    for (int32_t i = 0; i < c->NodeCount(); ++i)
        if (c->TypeAt(i) == type) return c->NodeAt(i);
    return nullptr;
}

void TXmlNode::CollectChildIndexesByName(std::string_view name, std::vector<int32_t>& indexes) const {
    indexes.clear();
    const TxnContainerNode* c = AsContainer();
    if (!c) return;
    if (!c->deferred_) {
        // Names repeat: an equal string-table Id settles most comparisons without case folding.
        // Ids compare only within one table: nodes parsed apart from the rest have tables of their own.
        const TxnStringTable* table = nullptr;
        uint32_t id = 0, lastMiss = 0;
        for (int32_t i = 0; i < c->nodes_.Count(); ++i) {
            const TXmlNode* n = c->nodes_.GetItems(i);
            uint32_t nameId = 0;
            if (n->ElementType() == TXmlElementType::Element) {
                // At a change of table both remembered Ids lose their meaning, so the wanted name
                // is looked up anew and the last miss is forgotten.
                if (TxnStringTable* own = &n->Strings(); own != table) {
                    table = own;
                    id = own->FindString(name);
                    lastMiss = 0;
                }
                nameId = static_cast<const TxnElement&>(*n).NameId();
            }
            // Equal Ids are a match and an Id that just missed is skipped, but two different Ids
            // may still differ only in case, so they need the full comparison. Looking for "item"
            // among "Item", "row", "row": the first matches by comparison, the second misses, the
            // third is skipped by its Id. Id 0 stands for no Id.
            if (nameId && nameId == id) {
                indexes.push_back(i);
            } else if (nameId && nameId == lastMiss) {
                continue;
            } else if (XmlSameName(n->NameView(), name)) {
                indexes.push_back(i);
            } else if (nameId) {
                lastMiss = nameId;
            }
        }
        return;
    }
    // Places repeat their names too: the last name that missed is skipped by its bytes.
    std::string_view lastMiss;
    for (int32_t i = 0; i < c->NodeCount(); ++i) {
        const std::string_view n = c->NameAt(i);
        if (!lastMiss.empty() && n == lastMiss) continue;
        if (XmlSameName(n, name))
            indexes.push_back(i);
        else if (c->TypeAt(i) == TXmlElementType::Element)
            lastMiss = n;
    }
}

void TXmlNode::CollectChildrenByName(TXmlNode* node, std::string_view name, TxnNodeRefs* list) {
    if (!node || !list) return;
    list->clear();
    if (!node->AsContainer()) return;
    // The nodes listed must stay: a list of places becomes one of nodes first.
    if (node->AsContainer()->deferred_) node->Document()->BuildWholeTree();
    std::vector<int32_t> indexes;
    node->CollectChildIndexesByName(name, indexes);
    list->reserve(indexes.size());
    for (const int32_t i : indexes) list->push_back(node->GetNodes(i));
}

namespace {

// Depth-first, pre-order over the descendants of root (root itself excluded), by name or, for a
// pattern that starts with "/", by full path; with firstOnly the walk ends at the first match.
void CollectMatches(const TXmlNode& root, std::string_view pattern, bool firstOnly, TxnNodeRefs& list) {
    const bool byPath = !pattern.empty() && pattern[0] == '/';
    // An explicit stack of each node and the position of its next child replaces recursion, so a
    // deeply nested document does not use up the call stack.
    std::vector<std::pair<const TXmlNode*, int32_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        // The position is advanced before the child is pushed, because emplace_back may move the
        // stack and leave the references node and next dangling. A null child marks the end of the
        // list.
        TXmlNode* child = node->GetNodes(next++);
        if (!child) {
            stack.pop_back();
            continue;
        }
        // The string from FullPath lives until the whole condition has been evaluated, so the view
        // into it holds during the comparison. Paths are compared without regard to case too.
        if (XmlSameName(byPath ? std::string_view(child->FullPath()) : child->NameView(), pattern)) {
            list.push_back(child);
            if (firstOnly) return;
        }
        stack.emplace_back(child, 0);
    }
}

}  // namespace

// Stops at the first match in document order and, unlike FindNodes, does not ask for the whole
// tree to be built beforehand.
TXmlNode* TXmlNode::FindNode(std::string_view pattern) const {
    TxnNodeRefs found;
    CollectMatches(*this, pattern, true, found);
    return found.empty() ? nullptr : found.front();
}

void TXmlNode::FindNodes(std::string_view pattern, TxnNodeRefs& list) const {
    list.clear();
    // The nodes listed must stay.
    Document()->BuildWholeTree();
    CollectMatches(*this, pattern, false, list);
}

int32_t TXmlNode::TreeDepth() const {
    int32_t depth = 0;
    for (const TXmlNode* p = Parent(); p; p = p->Parent()) ++depth;
    return depth;
}

std::string TXmlNode::FullPath() const {
    // Sized first and filled from the back: one allocation however deep the node sits.
    std::size_t size = 0;
    for (const TXmlNode* n = this; n; n = n->Parent()) size += 1 + n->NameView().size();
    // The string starts as slashes and only names are written over it. For "b" under a root "a"
    // the size is 4: "b" goes to position 3, "a" to position 1, and the slashes at 2 and 0 remain,
    // giving "/a/b".
    std::string path(size, '/');
    std::size_t end = size;
    for (const TXmlNode* n = this; n; n = n->Parent()) {
        const std::string_view name = n->NameView();
        end -= name.size();
        if (!name.empty()) std::memcpy(path.data() + end, name.data(), name.size());
        --end;
    }
    return path;
}

// Attributes are sub-nodes as well, so an element with an attribute but no content is not an empty
// leaf.
bool TXmlNode::IsEmptyLeaf() const {
    return SubNodeCount() == 0 && GetValueUtf8().empty();
}

// Takes ownership and returns the node's index, or -1 for null. If an exception is thrown, the
// node is freed with the parameter.
int32_t TXmlNode::NodeAdd(TXmlNodePtr node) {
    if (!node) return -1;
    Edit();
    TxnContainerNode& c = Container("cannot add node to this type of element");
    // A node knows its document through its parents: its names and memory belong to the one it was made in.
    if (node->Document() != Document()) throw Exception("XML node belongs to another document");
    return c.Add(std::move(node));
}

// Edit must come first, because the search and the removal use nodes_ and have no branch for a
// deferred list. The caller becomes the owner; a node that is not a child gives null.
TXmlNodePtr TXmlNode::NodeExtract(TXmlNode* node) {
    Edit();
    TxnContainerNode& c = Container("cannot manipulate nodes in this type of element");
    const int32_t index = c.nodes_.IndexOf(node);
    return index < 0 ? nullptr : c.ExtractAt(index);
}

void TXmlNode::NodeDelete(int64_t index) {
    Edit();
    TxnContainerNode& c = Container("cannot manipulate nodes in this type of element");
    // A bad index throws here, whereas NodeExtract answers null for a stranger; Delete therefore
    // throws if its parent does not list it.
    if (index < 0 || index >= c.nodes_.Count())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    c.ExtractAt(static_cast<int32_t>(index)).reset();
}

int32_t TXmlNode::NodeIndexOf(const TXmlNode* node) const {
    const TxnContainerNode* c = AsContainer();
    if (!c || !node) return -1;
    if (!c->deferred_) return c->nodes_.IndexOf(node);
    // An element built from a place is found by the place, which is where its name starts.
    for (int32_t i = c->NodeCount(); i-- > 0;) {
        // Comparing by place finds an element without building any of its siblings; an entry that
        // holds a node is compared by address.
        const TxnDeferredTree::TEntry entry = c->DeferredList()[static_cast<std::size_t>(i)];
        if (TxnDeferredTree::IsPlace(entry) ? node->Parent() == c &&
                                                  TxnDeferredTree::PlaceOf(entry) ==
                                                      static_cast<uint64_t>(node->SourcePosition()) &&
                                                  node->ElementType() == TXmlElementType::Element
                                            : TxnDeferredTree::NodeOf(entry) == node)
            return i;
    }
    return -1;
}

void TXmlNode::Edit() const {
    Document()->BeforeEdit();
}

void TXmlNode::Delete() {
    Edit();
    if (TXmlNode* parent = Parent()) {
        // This destroys the node whose method is running, so nothing may use its members
        // afterwards.
        parent->NodeDelete(parent->NodeIndexOf(this));
        return;
    }
    // A node without a parent is looked for among the document's roots; if it is not there either,
    // nothing happens.
    TxnNodeList& roots = Document()->RootNodes();
    const int32_t index = roots.IndexOf(this);
    if (index >= 0) roots.Delete(index);
}

// ---- character data

std::string TxnCharData::GetValueUtf8() const {
    return XmlResolveEntities(GetCoreValue());
}

void TxnCharData::SetNameUtf8(std::string_view name) {
    // Character data has no name to set: instead of throwing as the base class does, it reports
    // the attempt as a hint when debugging is on.
    if (!name.empty() && DebugOn()) DebugOut(TxnDebugLevel::Hint, name);
}

void TxnCharData::SetValueUtf8(std::string_view value) {
    Edit();
    SetCoreValue(XmlEscape(value));
}

// ---- attributes

TxnAttribute::~TxnAttribute() {
    // The table is keyed by the attribute's address, so the entry must go before that address can
    // be used again. held_ spares the lookup for attributes that have no value node.
    if (held_) Document()->ValueNodes().erase(this);
}

// Makes the value node on first use and keeps it in a table of the document, so that an ordinary
// attribute needs no room for it. The reference stays owned by that table.
TxnQuotedText& TxnAttribute::ValueNode() {
    auto& nodes = Document()->ValueNodes();
    if (held_) return *nodes.at(this);
    // Beside the attribute, whose value Id it takes over.
    auto node = NewNodeIn<TxnQuotedText>(HomePool(), Document());
    // The node was made in the attribute's own pool, so the copied value Id refers to the same
    // string table.
    node->small_ = small_;
    node->valueId_ = valueId_;
    SetParentOf(*node, this);
    TxnQuotedText& value = *(nodes[this] = std::move(node));
    held_ = true;
    return value;
}

std::string TxnAttribute::GetValueUtf8() const {
    // Once a value node exists it holds the current value; SetValueUtf8 then writes only to it and
    // leaves valueId_ behind.
    return held_ ? ValueNode().GetValueUtf8() : XmlResolveEntities(GetString(valueId_));
}

void TxnAttribute::SetValueUtf8(std::string_view value) {
    Edit();
    if (held_)
        ValueNode().SetValueUtf8(value);
    else
        valueId_ = AddString(XmlEscape(value));
}

// ---- containers

TxnContainerNode::~TxnContainerNode() {
    Changed();
    // The list of entries belongs to the document's deferred tree, not to this node, so it has to
    // be dropped explicitly.
    if (deferred_) Document()->DeferredTree()->DropList(*this);
}

std::vector<TxnDeferredTree::TEntry>& TxnContainerNode::DeferredList() const {
    return Document()->DeferredTree()->ListOf(*this);
}

int32_t TxnContainerNode::DeferredCount() const {
    return static_cast<int32_t>(DeferredList().size());
}

// An entry that is a place is turned into its element here, through the deferred tree; one that
// holds a node is returned directly. An index out of range gives null.
TXmlNode* TxnContainerNode::DeferredAt(int64_t index) const {
    const auto& list = DeferredList();
    if (index < 0 || static_cast<uint64_t>(index) >= list.size()) return nullptr;
    const TxnDeferredTree::TEntry entry = list[static_cast<std::size_t>(index)];
    if (!TxnDeferredTree::IsPlace(entry)) return TxnDeferredTree::NodeOf(entry);
    return Document()->DeferredTree()->ElementAt(*this, TxnDeferredTree::PlaceOf(entry),
                                                 static_cast<std::size_t>(index));
}

TXmlElementType TxnContainerNode::DeferredTypeAt(int32_t index) const {
    const TxnDeferredTree::TEntry entry = DeferredList()[static_cast<std::size_t>(index)];
    // A place stands for an element, so type, name and container state can be told without
    // building it. These three helpers do not check the index; callers must.
    return TxnDeferredTree::IsPlace(entry) ? TXmlElementType::Element
                                           : TxnDeferredTree::NodeOf(entry)->ElementType();
}

std::string_view TxnContainerNode::DeferredNameAt(int32_t index) const {
    const TxnDeferredTree::TEntry entry = DeferredList()[static_cast<std::size_t>(index)];
    return TxnDeferredTree::IsPlace(entry) ? Document()->DeferredTree()->NameOf(entry)
                                           : TxnDeferredTree::NodeOf(entry)->NameView();
}

bool TxnContainerNode::DeferredContainerAt(int32_t index) const {
    const TxnDeferredTree::TEntry entry = DeferredList()[static_cast<std::size_t>(index)];
    return TxnDeferredTree::IsPlace(entry) || TxnDeferredTree::NodeOf(entry)->AsContainer();
}

// Follows the placing rules of Add on a list of entries; the two must stay alike, or the order of
// children would depend on whether the list is deferred.
int32_t TxnContainerNode::AddDeferred(TXmlNodePtr node) {
    auto& list = DeferredList();
    if (list.size() >= INT32_MAX / 2) throw Exception("too many XML nodes in one list");
    SetParentOf(*node, this);
    const auto count = static_cast<int32_t>(list.size());
    // From here on the entry holds the node as a plain pointer, so its type is read back through
    // the entry.
    const TxnDeferredTree::TEntry entry = TxnDeferredTree::NodeEntry(node.release());
    int32_t index = count;
    if (IsAttributeOrWhiteSpace(TxnDeferredTree::NodeOf(entry)->ElementType())) {
        if (directNodeCount_ < count) {
            index = std::clamp(directNodeCount_, 0, count);
            list.insert(list.begin() + index, entry);
            ++directNodeCount_;
            if (valueIndex_ >= index) ++valueIndex_;
            Changed();
            return index;
        }
        directNodeCount_ = count + 1;
    }
    list.push_back(entry);
    Changed();
    return index;
}

// Clearing held_ together with the entry makes the next call of Index build a new one.
void TxnContainerNode::DropIndex() {
    Document()->ChildIndexes().erase(this);
    held_ = false;
}

// Attributes and white space join the end of the leading block, others go to the end of the list.
// With two attributes, a text as value and directNodeCount_ 2, a third attribute lands at index 2,
// directNodeCount_ becomes 3 and valueIndex_ moves from 2 to 3.
int32_t TxnContainerNode::Add(TXmlNodePtr node) {
    if (deferred_) return AddDeferred(std::move(node));
    SetParentOf(*node, this);
    int32_t index;
    const bool attributeBlock = IsAttributeOrWhiteSpace(node->ElementType());
    if (attributeBlock && directNodeCount_ < nodes_.Count()) {
        index = std::clamp(directNodeCount_, 0, nodes_.Count());
        nodes_.Insert(index, std::move(node));
        ++directNodeCount_;
        if (valueIndex_ >= index) ++valueIndex_;  // keep pointing at the same value node
    } else {
        // Nothing stands behind the leading block yet, so the node is appended and the block then
        // covers the whole list; the 1 counts the node about to be added.
        if (attributeBlock) directNodeCount_ = nodes_.Count() + 1;
        nodes_.Add(std::move(node));
        index = nodes_.Count() - 1;
    }
    Changed();
    return index;
}

// Keeps valueIndex_ on its node but leaves directNodeCount_ alone, so it suits nodes placed behind
// the leading block, as SetValueUtf8 does.
void TxnContainerNode::Insert(int32_t index, TXmlNodePtr node) {
    SetParentOf(*node, this);
    index = std::clamp(index, 0, nodes_.Count());
    nodes_.Insert(index, std::move(node));
    if (valueIndex_ >= index) ++valueIndex_;
    Changed();
}

// Removes the child and corrects both positions: with directNodeCount_ 2 and valueIndex_ 2, taking
// out index 0 leaves both at 1. Taking out the value node itself sets valueIndex_ to -1. The
// parent is cleared because the node now belongs to the caller.
TXmlNodePtr TxnContainerNode::ExtractAt(int32_t index) {
    TXmlNodePtr node = nodes_.Extract(index);
    SetParentOf(*node, nullptr);
    if (index < directNodeCount_) --directNodeCount_;
    if (valueIndex_ == index)
        valueIndex_ = -1;
    else if (valueIndex_ > index)
        --valueIndex_;
    Changed();
    return node;
}

// Positions of containers and attributes, built at the first request and kept in the document's
// table. Below 16 children it returns null and callers walk the list. Whatever changes the
// children must call Changed, or the stored positions would be out of date.
const TxnChildIndex* TxnContainerNode::Index() const {
    if (NodeCount() < kIndexThreshold) return nullptr;
    auto& indexes = Document()->ChildIndexes();
    if (held_) return &indexes.at(this);
    TxnChildIndex index;
    for (int32_t i = 0; i < NodeCount(); ++i) {
        // The same conditions as in the walks of SubContainerCount and AttributeNodeCount, so
        // answers do not change when a list reaches the threshold.
        if (i >= directNodeCount_ && ContainerAt(i)) index.containers.push_back(i);
        if (TypeAt(i) == TXmlElementType::Attribute) index.attributes.push_back(i);
    }
    const_cast<TxnContainerNode*>(this)->held_ = true;
    return &(indexes[this] = std::move(index));
}

// ---- elements

std::string TxnElement::GetValueUtf8() const {
    if (valueIndex_ < 0 || valueIndex_ >= NodeCount()) return {};
    std::string value = NodeAt(valueIndex_)->GetValueUtf8();
    const TXmlDocument& doc = *Document();
    // Trimming happens after references are resolved, so a blank written as a reference at either
    // end is removed as well.
    if (!doc.KeepWhiteSpace) {
        const std::string_view t = TrimBlanksUtf8(value);
        if (t.size() != value.size()) value = std::string(t);
    }
    // "a\nb" grows from 3 bytes to 4 as "a\r\nb"; the 16 spare bytes cover texts of a few lines
    // without another allocation.
    if (doc.LineEndStyle == 1 && value.find('\n') != std::string::npos) {
        std::string out;
        out.reserve(value.size() + 16);
        for (char c : value) {
            if (c == '\n') out += '\r';
            out += c;
        }
        value = std::move(out);
    }
    return value;
}

void TxnElement::SetValueUtf8(std::string_view value) {
    Edit();
    std::string v;
    v.reserve(value.size());
    // Drops the carriage return of each CR LF pair, so "a\r\nb" is stored as "a\nb"; a carriage
    // return on its own stays. This undoes what line end style 1 adds on reading.
    for (std::size_t i = 0; i < value.size(); ++i)
        if (!(value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')) v += value[i];
    const bool hasValueNode = valueIndex_ >= 0 && valueIndex_ < nodes_.Count();
    // An empty value removes the value node instead of storing an empty text.
    if (v.empty()) {
        if (hasValueNode) ExtractAt(valueIndex_).reset();
        valueIndex_ = -1;
    } else if (hasValueNode) {
        nodes_.GetItems(valueIndex_)->SetValueUtf8(v);
    } else {
        auto node = NewNode<TxnCharData>(Document());
        node->SetValueUtf8(v);
        // A new value node goes right behind the attributes. valueIndex_ is set after Insert,
        // which might otherwise shift it.
        const int32_t at = std::clamp(directNodeCount_, 0, nodes_.Count());
        Insert(at, std::move(node));
        valueIndex_ = at;
    }
}

TxnDocType::TxnDocType(TXmlDocument* document)
    : TxnElement(document), externalId_(document), systemLiteral_(document), publicLiteral_(document) {
    // The three literals are members, not children in the list, so their parent must be set by
    // hand for them to be tied to the tree.
    SetParentOf(externalId_, this);
    SetParentOf(systemLiteral_, this);
    SetParentOf(publicLiteral_, this);
}

// Joins the parts as written, without resolving references. Quoted texts are tested first to get
// their written form; children that are neither quoted text nor character data add nothing.
std::string TxnDtdElement::GetValueUtf8() const {
    std::string value;
    for (TXmlNode* n : nodes_) {
        if (n->ElementType() == TXmlElementType::QuotedText)
            value += static_cast<const TxnQuotedText&>(*n).WrittenForm();
        else if (const auto* text = dynamic_cast<const TxnCharData*>(n))
            value.append(text->GetCoreValue());
    }
    return value;
}

TXmlNodePtr NewXmlNode(TXmlElementType type, TXmlDocument* document) {
    // Never allocates from: a node without a document is refused first.
    static TxnNodePool none;
    return NewXmlNodeIn(type, document ? document->NodePool() : none, document);
}

// A type without a case, such as Unknown, gives null, so callers must check the result. A new node
// type needs its case here and its name in ElementTypeDisplayName.
TXmlNodePtr NewXmlNodeIn(TXmlElementType type, TxnNodePool& pool, TXmlDocument* document) {
    using T = TXmlElementType;
    switch (type) {
        case T::Element: return NewNodeIn<TxnElement>(pool, document);
        case T::Attribute: return NewNodeIn<TxnAttribute>(pool, document);
        case T::Comment: return NewNodeIn<TxnComment>(pool, document);
        case T::CData: return NewNodeIn<TxnCData>(pool, document);
        case T::ConditionalSection: return NewNodeIn<TxnConditionalSection>(pool, document);
        case T::Declaration: return NewNodeIn<TxnDeclaration>(pool, document);
        case T::Stylesheet: return NewNodeIn<TxnStyleSheet>(pool, document);
        case T::DocType: return NewNodeIn<TxnDocType>(pool, document);
        case T::DtdElement: return NewNodeIn<TxnDtdElement>(pool, document);
        case T::DtdAttList: return NewNodeIn<TxnDtdAttList>(pool, document);
        case T::DtdEntity: return NewNodeIn<TxnDtdEntity>(pool, document);
        case T::DtdNotation: return NewNodeIn<TxnDtdNotation>(pool, document);
        case T::Instruction: return NewNodeIn<TxnInstruction>(pool, document);
        case T::CharData: return NewNodeIn<TxnCharData>(pool, document);
        case T::WhiteSpace: return NewNodeIn<TxnWhiteSpace>(pool, document);
        case T::QuotedText: return NewNodeIn<TxnQuotedText>(pool, document);
        default: return nullptr;
    }
}

}  // namespace qm
