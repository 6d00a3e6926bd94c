/*
 * Keeps long element lists as places in the decoded text and parses an element only when it is
 * asked for. A request looks among the elements already parsed, else parses a batch into one
 * memory block, which joins a queue whose oldest blocks are evicted. Blocks and their position
 * index must change together, and the document's records of a block's nodes must go before its
 * memory does. Building the whole tree replaces the places by nodes, for good, and hands the
 * parsed blocks over to it.
 */
#include "documents/xml/UXmlDeferred.h"

#include <utility>

#include "documents/xml/UXmlDocument.h"
#include "documents/xml/UXmlParser.h"
#include "foundation/Exception.h"

namespace qm {

// Elements parsed again together and what they need: their nodes, and the string table of their Ids.
struct TxnRecordMemory {
    explicit TxnRecordMemory(TXmlDocument& document)
        : strings(document.StringTable().Owner()), pool(&document, &strings) {}
    // Declared before the pool, which is given its address, so it is built first and destroyed
    // last.
    TxnStringTable strings;
    TxnNodePool pool;
    std::vector<uint64_t> positions;  // of the elements, the one asked for first
    std::size_t bytes = 0;
};

namespace {

// Marks the tree busy for as long as it parses.
class TBusy {
public:
    // The earlier value is put back at the end, so a nested guard does not clear the flag for the
    // outer one.
    explicit TBusy(bool& busy) : busy_(busy), was_(busy) { busy = true; }
    ~TBusy() { busy_ = was_; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    bool& busy_;
    bool was_;
};

}  // namespace

TxnDeferredTree::TxnDeferredTree(TXmlDocument& document, bool keepWhiteSpace)
    : document_(document), keepWhiteSpace_(keepWhiteSpace) {}

TxnDeferredTree::~TxnDeferredTree() {
    // The document's records of nodes in this memory go first; the nodes themselves need no destructor.
    for (const auto& memory : recent_) ForgetNodesIn(*memory);
    for (const auto& memory : kept_) ForgetNodesIn(*memory);
}

std::vector<TxnDeferredTree::TEntry>& TxnDeferredTree::NewList(TxnContainerNode& container) {
    container.deferred_ = true;
    lastContainer_ = &container;
    // The remembered pointer survives later insertions, because an unordered_map does not move its
    // values when it grows.
    return *(lastList_ = &lists_[&container]);
}

std::vector<TxnDeferredTree::TEntry>& TxnDeferredTree::ListOf(const TxnContainerNode& container) {
    if (lastContainer_ != &container) {
        // Throws std::out_of_range for a container that has no list.
        lastList_ = &lists_.at(&container);
        lastContainer_ = &container;
    }
    return *lastList_;
}

void TxnDeferredTree::DropList(const TxnContainerNode& container) {
    const auto it = lists_.find(&container);
    if (it == lists_.end()) return;
    // The list leaves the map before its nodes are freed: a node can be a container with a list of
    // its own, and dropping that one changes the same map.
    const std::vector<TEntry> list = std::move(it->second);
    lists_.erase(it);
    lastContainer_ = nullptr;
    lastList_ = nullptr;
    for (const TEntry entry : list)
        if (!IsPlace(entry)) TXmlNodePtr(NodeOf(entry)).reset();
}

void TxnDeferredTree::SetText(TxnTextBuffer text, std::size_t size) {
    text_ = std::move(text);
    textSize_ = size;
}

std::string_view TxnDeferredTree::NameOf(TEntry entry) const {
    // Id 0 means the entry carries no name, which is then read from the text at its place.
    if (const uint32_t id = NameIdOf(entry)) return document_.StringTable().GetString(id);
    return XmlElementNameAt(Text(), PlaceOf(entry));
}

std::unique_ptr<TxnRecordMemory> TxnDeferredTree::NewMemory() {
    if (spare_.empty()) return std::make_unique<TxnRecordMemory>(document_);
    std::unique_ptr<TxnRecordMemory> memory = std::move(spare_.back());
    spare_.pop_back();
    return memory;
}

TXmlNode* TxnDeferredTree::ElementAt(const TxnContainerNode& parent, uint64_t position, std::size_t index) {
    if (const auto it = byPosition_.find(position); it != byPosition_.end()) return it->second;
    std::unique_ptr<TxnRecordMemory> memory = NewMemory();
    TBusy busy(busy_);
    TxnXmlParser parser(Text(), position, document_, memory->pool, keepWhiteSpace_);
    TXmlNode* const element = ParseWith(parser, parent, position);
    memory->positions.push_back(position);
    byPosition_.emplace(position, element);
    const std::vector<TEntry>& list = ListOf(parent);
    // Goes on with the entries after the requested one. For index 10 in a long list of places, the
    // batch covers 10 to 41, 32 elements, unless the byte limit ends it sooner.
    for (std::size_t i = index + 1; i < list.size() && memory->positions.size() < BatchElements &&
                                    memory->pool.Bytes() + memory->strings.Bytes() < BatchBytes;
         ++i) {
        // A real node or an element already parsed ends the batch, so a position never has two
        // nodes.
        if (!IsPlace(list[i]) || byPosition_.count(PlaceOf(list[i]))) break;
        TXmlNode* next;
        try {
            next = ParseWith(parser, parent, PlaceOf(list[i]));
        } catch (const std::exception&) {
            break;  // it fails again when asked for
        }
        memory->positions.push_back(PlaceOf(list[i]));
        byPosition_.emplace(PlaceOf(list[i]), next);
    }
    // The size is stored so that eviction subtracts exactly what was added here.
    memory->bytes = memory->pool.Bytes() + memory->strings.Bytes();
    recentBytes_ += memory->bytes;
    recentElements_ += memory->positions.size();
    recent_.push_back(std::move(memory));
    // The block just added cannot go: with no newer elements behind it, the eviction loop stops.
    // The returned element is therefore still valid.
    Evict();
    return element;
}

// For a single element that goes into a pool of the caller's choice; building the whole tree uses
// it with the document's own pool.
TXmlNode* TxnDeferredTree::Parse(const TxnContainerNode& parent, uint64_t position, TxnNodePool& pool) {
    TBusy busy(busy_);
    TxnXmlParser parser(Text(), position, document_, pool, keepWhiteSpace_);
    return ParseWith(parser, parent, position);
}

TXmlNode* TxnDeferredTree::ParseWith(TxnXmlParser& parser, const TxnContainerNode& parent, uint64_t position) {
    parser.MoveTo(position);
    auto element = parser.Create<TxnElement>();
    const TXmlNode* answer = element->ParseStream(parser);
    parser.SettleIds();
    // The load parsed the same text the same way and found the element whole.
    if (answer != element.get()) throw Exception("XML element at " + std::to_string(position) + " no longer parses");
    // Only the element learns its parent. The parent's list keeps the place entry, so the element
    // can be dropped and parsed again later.
    TXmlNode::SetParentOf(*element, const_cast<TxnContainerNode*>(&parent));
    return element.release();
}

void TxnDeferredTree::Evict() {
    // The oldest memory goes once the newer ones hold enough elements on their own: every one
    // of its elements then has as many parsed after it.
    while (!recent_.empty()) {
        // Elements parsed after the oldest block. With nine blocks of 32 this is 256 and the
        // oldest goes; with eight it is 224 and the block stays, unless the total exceeds
        // KeptBytes, when 16 newer elements are enough.
        const std::size_t newer = recentElements_ - recent_.front()->positions.size();
        if (newer < KeptElements && (recentBytes_ <= KeptBytes || newer < KeptAtLeast)) break;
        std::unique_ptr<TxnRecordMemory> memory = std::move(recent_.front());
        recent_.pop_front();
        for (const uint64_t position : memory->positions) byPosition_.erase(position);
        recentElements_ -= memory->positions.size();
        recentBytes_ -= memory->bytes;
        // Must come before the release: ownership is tested against the pool's memory, and the
        // emptied block is used again, so a leftover record could match a different node at the
        // same address.
        ForgetNodesIn(*memory);
        memory->pool.Release();
        memory->strings.Empty();
        memory->positions.clear();
        // A few stay for the next elements, which then allocate little.
        if (spare_.size() < 4) spare_.push_back(std::move(memory));
    }
}

void TxnDeferredTree::ForgetNodesIn(const TxnRecordMemory& memory) {
    // Both maps are keyed by node and scanned in full, so the cost follows the size of the
    // document's records, not of the block.
    auto& indexes = document_.ChildIndexes();
    for (auto it = indexes.begin(); it != indexes.end();)
        it = memory.pool.Owns(it->first) ? indexes.erase(it) : std::next(it);
    auto& values = document_.ValueNodes();
    for (auto it = values.begin(); it != values.end();)
        it = memory.pool.Owns(it->first) ? values.erase(it) : std::next(it);
}

void TxnDeferredTree::BuildWholeTree() {
    if (lists_.empty()) return;
    TBusy busy(busy_);
    for (auto& [key, list] : lists_) {
        auto& container = const_cast<TxnContainerNode&>(*key);
        for (const TEntry entry : list) {
            TXmlNode* node = NodeOf(entry);
            if (IsPlace(entry)) {
                // An element kept from before stays the same node, so callers holding it keep it.
                const auto it = byPosition_.find(PlaceOf(entry));
                node = it != byPosition_.end() ? it->second
                                               : Parse(container, PlaceOf(entry), document_.NodePool());
            }
            // Nodes are added in list order, which keeps document order between parsed elements
            // and the real nodes around them.
            container.nodes_.Add(TXmlNodePtr(node));
        }
        container.deferred_ = false;
    }
    lists_.clear();
    lastContainer_ = nullptr;
    lastList_ = nullptr;
    // These blocks hold nodes that are now part of the tree, so they move out of reach of
    // eviction. The position index and the counters start again from nothing.
    for (auto& memory : recent_) kept_.push_back(std::move(memory));
    recent_.clear();
    byPosition_.clear();
    recentElements_ = 0;
    recentBytes_ = 0;
    spare_.clear();
    // The long values that the document's string table keeps in the text keep it.
    if (!document_.StringTable().RefersToText()) {
        text_ = TxnTextBuffer();
        textSize_ = 0;
    }
}

std::size_t TxnDeferredTree::Bytes() const {
    std::size_t bytes = sizeof(*this) + text_.Capacity() + recentBytes_;
    // Each list counts with its full capacity plus a flat eight pointers for its map entry.
    for (const auto& [container, list] : lists_) bytes += list.capacity() * sizeof(TEntry) + 8 * sizeof(void*);
    for (const auto& memory : kept_) bytes += memory->pool.Bytes() + memory->strings.Bytes();
    return bytes;
}

}  // namespace qm
