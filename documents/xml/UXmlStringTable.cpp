/*
 * Interns strings: equal texts share one Id, which indexes a list of views onto bytes held in
 * blocks or in the caller's text. An add probes the hash slots and, when it finds no match, ends
 * in Insert, which stores the bytes, appends the view and fills the slot. Slots hold only Ids and
 * hashes, so bytes can move without touching the index. Adds may also wait in a small queue, which
 * has to be settled before its texts or targets go away.
 */
#include "documents/xml/UXmlStringTable.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/Exception.h"

namespace qm {

namespace {

// Each step can be undone, so different inputs stay different until the result is cut to 32 bits.
// The shifts bring high bits down to where the slot mask looks.
uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

uint32_t TxnStringTable::HashLong(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ (n * 0x2545f4914f6cdd1dULL);
    // A text of 20 bytes takes two rounds here and leaves 4 bytes for the tail.
    while (n >= 8) {
        h = (h ^ XmlLoad64(p)) * 0x100000001b3ULL;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    h = Mix(h ^ XmlLoadTail(p, n));
    return static_cast<uint32_t>(h) | 1;
}

TxnStringTable::TxnStringTable(TxnDebugComponent* owner) : TxnDebugComponent(owner) {}

TxnStringTable::~TxnStringTable() = default;

char* TxnStringTable::Store(std::string_view text) {
    const std::size_t n = text.size();
    if (n > blockLeft_) return StoreInNewBlock(text);
    char* at = blockPos_;
    // Short texts are copied as two overlapping words, without a library call.
    if (n <= 16 && n >= 8) {
        // For 11 bytes the words cover 0 to 7 and 3 to 10; writing the overlap twice does no harm.
        const uint64_t a = XmlLoad64(text.data()), b = XmlLoad64(text.data() + n - 8);
        std::memcpy(at, &a, 8);
        std::memcpy(at + n - 8, &b, 8);
    } else if (n < 8 && n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, text.data(), 4);
        std::memcpy(&b, text.data() + n - 4, 4);
        std::memcpy(at, &a, 4);
        std::memcpy(at + n - 4, &b, 4);
    } else {
        std::memcpy(at, text.data(), n);
    }
    blockPos_ += n;
    blockLeft_ -= n;
    return at;
}

char* TxnStringTable::StoreInNewBlock(std::string_view text) {
    if (text.size() > LongString) {
        // A long string gets a block of its own; the current block stays in use.
        blocks_.push_back(AllocateBlock(text.size()));
        blockBytes_ += text.size();
        auto* at = reinterpret_cast<char*>(blocks_.back().get());
        std::memcpy(at, text.data(), text.size());
        return at;
    }
    blockSize_ = NextBlockSize(blockSize_, 4096);
    // The text may be longer than the next block of the doubling.
    const std::size_t size = std::max(blockSize_, text.size());
    blocks_.push_back(AllocateBlock(size, false, true));
    blockBytes_ += size;
    blockPos_ = reinterpret_cast<char*>(blocks_.back().get());
    blockLeft_ = size;
    // The new block holds at least the text's size, so this call goes no deeper. What was left of
    // the block before stays unused.
    return Store(text);
}

void TxnStringTable::Rehash(std::size_t slotCount) {
    TxnBlock block = AllocateBlock(slotCount * sizeof(Slot), true, true);
    auto* slots = reinterpret_cast<Slot*>(block.get());
    const std::size_t mask = slotCount - 1;
    for (std::size_t k = 0; k < slotCount_; ++k) {
        const Slot& s = slots_[k];
        if (!s.id) continue;
        // The stored hash places the entry again without reading its string. Entries are already
        // distinct, so the probe looks only for a free slot.
        std::size_t i = s.hash & mask;
        while (slots[i].id) i = (i + 1) & mask;
        slots[i] = s;
    }
    slotBlock_ = std::move(block);
    slots_ = slots;
    slotCount_ = slotCount;
}

void TxnStringTable::Reserve(std::size_t strings) {
    Settle();
    // Slots stay at least twice the strings, the same limit AddHashed keeps: 1000 strings need
    // 2048 slots.
    std::size_t slots = kInitialSlots;
    while (slots < strings * 2) slots *= 2;
    if (slots > slotCount_) Rehash(slots);
    strings_.reserve(strings);
}

void TxnStringTable::SettlePending() {
    // Taken first: an add that raises must not leave entries to settle again.
    const std::size_t count = std::exchange(pendingCount_, 0);
    // Going in queue order gives the Ids that immediate adds would have given. A text queued twice
    // gets one Id, as the second probe finds the first one's slot.
    for (std::size_t k = 0; k < count; ++k) {
        const Pending& p = pending_[k];
        *p.target = AddHashed({p.text, p.size}, p.hash);
    }
}

uint32_t TxnStringTable::FindString(std::string_view text) {
    Settle();
    if (text.empty() || !slotCount_) return 0;
    const uint32_t h = Hash(text);
    const std::size_t mask = slotCount_ - 1;
    // At most half the slots are in use, so the probe is sure to meet an empty one and stop.
    for (std::size_t i = h & mask; slots_[i].id; i = (i + 1) & mask) {
        if (slots_[i].hash == h && SameText(strings_[slots_[i].id - 1], text)) return slots_[i].id;
    }
    return 0;
}

// The slot i must come from a probe made after the last Rehash. It is filled last, so an exception
// while storing leaves no slot pointing at a missing string.
uint32_t TxnStringTable::Insert(std::string_view text, uint32_t hash, std::size_t i, const char* textBase) {
    if (strings_.size() >= UINT32_MAX - 1) throw Exception("string table full");
    if (textBase) inText_.reserve(inText_.size() + 1);  // no string left unlisted when it raises
    strings_.emplace_back(textBase ? text.data() : Store(text), text.size());
    const auto id = static_cast<uint32_t>(strings_.size());
    if (textBase) inText_.push_back(InText{id, static_cast<std::size_t>(text.data() - textBase)});
    slots_[i] = Slot{id, hash};
    return id;
}

void TxnStringTable::MoveText(const char* base) {
    for (const InText& s : inText_) strings_[s.id - 1] = {base + s.offset, strings_[s.id - 1].size()};
}

void TxnStringTable::CopyText() {
    for (const InText& s : inText_) {
        // The old text must still be readable here. Ids and hashes stay valid because only the
        // view changes.
        std::string_view& text = strings_[s.id - 1];
        text = {Store(text), text.size()};
    }
    inText_ = {};
}

void TxnStringTable::Empty() {
    constexpr std::size_t kKeptSlots = 4096;
    if (slotCount_ > kKeptSlots || strings_.capacity() > kKeptSlots || inText_.capacity() > 0) return Clear();
    strings_.clear();
    // A slot left over would lead a probe to an Id whose string is gone.
    if (slots_) std::memset(static_cast<void*>(slots_), 0, slotCount_ * sizeof(Slot));
    DropTexts();
}

std::string_view TxnStringTable::GetMissing(int64_t id) {
    if (id > 0 && HasDebugHandler()) DebugOut(TxnDebugLevel::Warning, "string ID not found");
    return {};
}

void TxnStringTable::Clear() {
    strings_ = {};
    slotBlock_.reset();
    slots_ = nullptr;
    slotCount_ = 0;
    inText_ = {};
    DropTexts();
}

void TxnStringTable::DropTexts() {
    // Targets of waiting adds are never written after this, so they may already be gone.
    pendingCount_ = 0;
    blocks_.clear();
    blockBytes_ = 0;
    blockSize_ = 0;
    blockPos_ = nullptr;
    // With no room left, the next text to be stored starts a new block instead of writing into
    // freed memory.
    blockLeft_ = 0;
}

}  // namespace qm
