#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "documents/xml/UXmlMemory.h"

namespace qm {

class TXmlDocument;
class TXmlNode;
class TxnContainerNode;
class TxnNodePool;
struct TxnRecordMemory;
class TxnXmlParser;

// What a large document keeps of the elements of its long lists: their places in its decoded
// text, which the load parsed whole once to check it. Such an element is parsed again when asked
// for, into memory of its own with a string table of its own, and the newest ones are kept. A
// container holding places lists them in document order among real nodes (its attributes and
// texts, and elements too large to parse again, whose own lists hold places in turn). An edit,
// or a caller that keeps many nodes, first turns the whole tree into ordinary nodes.
class TxnDeferredTree {
public:
    // An element parsed again stays valid while fewer than KeptElements others have been parsed
    // since, and at least while fewer than KeptAtLeast have, however large they are.
    static constexpr std::size_t KeptElements = 256;
    static constexpr std::size_t KeptAtLeast = 16;
    static constexpr std::size_t KeptBytes = std::size_t{32} << 20;
    // An element asked for is parsed with the places that follow it in its list, into one memory
    // with one string table, up to this many or until the memory holds BatchBytes: a list read
    // in order asks for them next, and their names are looked up once.
    static constexpr std::size_t BatchElements = 32;
    static constexpr std::size_t BatchBytes = std::size_t{64} << 10;

    // Parses again with the setting the load had.
    TxnDeferredTree(TXmlDocument& document, bool keepWhiteSpace);
    ~TxnDeferredTree();
    TxnDeferredTree(const TxnDeferredTree&) = delete;
    TxnDeferredTree& operator=(const TxnDeferredTree&) = delete;

    // One entry of a list: a node's address, or a place in the text (low bit set) with the Id of
    // its element's name in the document's string table, when that Id is small (0 otherwise):
    // asking for the names of a long list then reads none of the text.
    using TEntry = uint64_t;
    static constexpr int NameBits = 16;
    static constexpr uint64_t LastPlace = (uint64_t{1} << (63 - NameBits)) - 1;
    static TEntry PlaceEntry(uint64_t position, uint32_t nameId = 0) {
        const uint64_t name = nameId < (1u << NameBits) ? nameId : 0;
        return position << (NameBits + 1) | name << 1 | 1;
    }
    static TEntry NodeEntry(const TXmlNode* node) { return reinterpret_cast<uintptr_t>(node); }
    static bool IsPlace(TEntry entry) { return entry & 1; }
    static uint64_t PlaceOf(TEntry entry) { return entry >> (NameBits + 1); }
    static uint32_t NameIdOf(TEntry entry) { return static_cast<uint32_t>(entry >> 1) & ((1u << NameBits) - 1); }
    static TXmlNode* NodeOf(TEntry entry) { return reinterpret_cast<TXmlNode*>(static_cast<uintptr_t>(entry)); }

    // The list of a container that the parser marks as holding places.
    std::vector<TEntry>& NewList(TxnContainerNode& container);
    std::vector<TEntry>& ListOf(const TxnContainerNode& container);
    // Frees the real nodes of a container's list and forgets it: the container is being freed.
    void DropList(const TxnContainerNode& container);

    // The decoded text, taken over once the load has read all of it.
    void SetText(TxnTextBuffer text, std::size_t size);
    std::string_view Text() const { return {text_.Data(), textSize_}; }
    // The name of the element of a place, as parsing reads it.
    std::string_view NameOf(TEntry entry) const;
    // The element of the place at index of parent's list, whose name starts at position: kept
    // from before or parsed now.
    TXmlNode* ElementAt(const TxnContainerNode& parent, uint64_t position, std::size_t index);

    // Lists of places remain.
    bool Lazy() const { return !lists_.empty(); }
    // Parsing on the tree's behalf: the changes made then are the parser's own.
    bool Busy() const { return busy_; }
    void SetBusy(bool busy) { busy_ = busy; }
    // Every list becomes an ordinary node list, the elements kept from before among them.
    void BuildWholeTree();
    // Forgets the document's records (child indexes, attribute value nodes) of the nodes in
    // memory that is about to be freed.
    void ForgetNodesIn(const TxnRecordMemory& memory);
    // Bytes held: the text, the lists and the elements kept.
    std::size_t Bytes() const;

private:
    // Parses the element at position into pool's memory (whose string table comes with it).
    TXmlNode* Parse(const TxnContainerNode& parent, uint64_t position, TxnNodePool& pool);
    // The same with a parser of the text into that memory, which parses the next one after it.
    TXmlNode* ParseWith(TxnXmlParser& parser, const TxnContainerNode& parent, uint64_t position);
    std::unique_ptr<TxnRecordMemory> NewMemory();
    void Evict();

    TXmlDocument& document_;
    bool keepWhiteSpace_;
    bool busy_ = false;
    TxnTextBuffer text_;
    std::size_t textSize_ = 0;
    std::unordered_map<const TxnContainerNode*, std::vector<TEntry>> lists_;
    // The last list asked for: a reader asks for one list again and again.
    const TxnContainerNode* lastContainer_ = nullptr;
    std::vector<TEntry>* lastList_ = nullptr;
    std::deque<std::unique_ptr<TxnRecordMemory>> recent_;  // oldest first
    std::unordered_map<uint64_t, TXmlNode*> byPosition_;
    std::size_t recentElements_ = 0;
    std::size_t recentBytes_ = 0;
    std::vector<std::unique_ptr<TxnRecordMemory>> spare_;
    // Memory of elements that a whole tree took over: it lives as long as the tree.
    std::vector<std::unique_ptr<TxnRecordMemory>> kept_;
};

}  // namespace qm
