/*
 * Interns strings: equal texts share one Id, and their bytes are copied once into large blocks.
 * AddString hashes the text, probes a linear open-addressing index and, on a miss, stores the
 * bytes, appends a view and fills the free slot the probe ended on. Blocks never move or shrink,
 * so views stay valid while the table grows, until Clear frees everything.
 */
#include "common/src/xml/UXmlStringTable.h"

#include <cstring>

#include "foundation/Exception.h"

namespace qm {

namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// Must be a power of two, because slot positions are taken with size - 1 as a mask; doubling in
// Grow keeps it so.
constexpr std::size_t kInitialSlots = 1024;

uint64_t Load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Spreads every input bit over the word, which matters because the mask uses just the low bits of
// the hash.
uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

uint32_t Hash(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    // The length seeds the hash because the tail is padded with zeros; without it, "a" and "a"
    // followed by a zero byte would always collide.
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ (n * 0x2545f4914f6cdd1dULL);
    while (n >= 8) {
        h = (h ^ Load64(p)) * 0x100000001b3ULL;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = Mix(h ^ tail);
    return static_cast<uint32_t>(h) | 1;  // never 0, so a slot hash of 0 means empty
}

}  // namespace

TxnStringTable::TxnStringTable(TxnDebugComponent* owner) : TxnDebugComponent(owner) {}

TxnStringTable::~TxnStringTable() = default;

char* TxnStringTable::Store(std::string_view text) {
    // With 100 bytes left, a 200-byte string starts a new 1 MiB block and the 100 bytes stay
    // unused, while one of 300,000 bytes, above the 262,144 limit, gets its own block. No
    // terminating zero is stored.
    if (text.size() > blockLeft_) {
        if (text.size() > kBlockSize / 4) {
            // A long string gets a block of its own; the current block stays in use.
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
            std::memcpy(blocks_.back().get(), text.data(), text.size());
            return blocks_.back().get();
        }
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        blockPos_ = blocks_.back().get();
        blockLeft_ = kBlockSize;
    }
    char* at = blockPos_;
    std::memcpy(at, text.data(), text.size());
    blockPos_ += text.size();
    blockLeft_ -= text.size();
    return at;
}

// Reinserts by the stored hash without comparing text, as the entries are already distinct. Ids
// don't change, only slot positions.
void TxnStringTable::Grow() {
    std::vector<Slot> old(slots_.empty() ? kInitialSlots : slots_.size() * 2, Slot{0, 0});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.id) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].id) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

uint32_t TxnStringTable::FindString(std::string_view text) const {
    if (text.empty() || slots_.empty()) return 0;
    const uint32_t h = Hash(text);
    const std::size_t mask = slots_.size() - 1;
    // At least half the slots are free, so the probe always meets an empty one and ends. The hash
    // is compared first to avoid most text comparisons.
    for (std::size_t i = h & mask; slots_[i].id; i = (i + 1) & mask) {
        if (slots_[i].hash == h && strings_[slots_[i].id - 1] == text) return slots_[i].id;
    }
    return 0;
}

uint32_t TxnStringTable::AddString(std::string_view text) {
    if (text.empty()) return 0;
    // Grows before probing, since growing would invalidate the slot index found below. With 1024
    // slots, the 513th string gives 1026 > 1024 and doubles the index, even if that text turns out
    // to be present.
    if ((strings_.size() + 1) * 2 > slots_.size()) Grow();
    const uint32_t h = Hash(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    for (; slots_[i].id; i = (i + 1) & mask) {
        if (slots_[i].hash == h && strings_[slots_[i].id - 1] == text) return slots_[i].id;
    }
    if (strings_.size() >= UINT32_MAX - 1) throw Exception("string table full");
    strings_.emplace_back(Store(text), text.size());
    const auto id = static_cast<uint32_t>(strings_.size());
    slots_[i] = Slot{id, h};
    return id;
}

std::string_view TxnStringTable::GetString(int64_t id) {
    if (id <= 0) return {};
    if (static_cast<uint64_t>(id) > strings_.size()) {
        if (HasDebugHandler()) DebugOut(TxnDebugLevel::Warning, "string ID not found");
        return {};
    }
    return strings_[static_cast<std::size_t>(id - 1)];
}

// Ids restart at 1 afterwards, so earlier Ids and views must no longer be used. With no slots
// left, FindString returns 0 and the next non-empty AddString allocates the initial index again.
void TxnStringTable::Clear() {
    strings_.clear();
    slots_.clear();
    blocks_.clear();
    blockPos_ = nullptr;
    blockLeft_ = 0;
}

}  // namespace qm
