#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "documents/xml/UXmlDebug.h"
#include "documents/xml/UXmlMemory.h"

namespace qm {

// Stores every name and value of a document once and hands out dense 32-bit Ids,
// 1, 2, 3, ... in order of first addition; Id 0 is the empty string, never stored.
// A hash index keeps adding and finding constant-time.
class TxnStringTable : public TxnDebugComponent {
public:
    explicit TxnStringTable(TxnDebugComponent* owner = nullptr);
    ~TxnStringTable() override;

    // Inline: a load hashes every name and value it reads.
    uint32_t AddString(std::string_view text) {
        if (text.empty()) return 0;
        Settle();
        return AddHashed(text, Hash(text));
    }
    // AddString whose Id is written to *target later, in the same order as every other add.
    // The slot is fetched now, so the cache misses of many such adds overlap: a big document's
    // values are mostly new, and each probe of the large table would otherwise stall. The bytes
    // and *target must stay in place until Settle, which every call handing out or looking up
    // Ids runs first.
    void AddStringLater(std::string_view text, uint32_t* target) {
        if (text.empty()) {
            *target = 0;
            return;
        }
        const uint32_t h = Hash(text);
        if (slotCount_) __builtin_prefetch(&slots_[h & (slotCount_ - 1)]);
        pending_[pendingCount_++] = Pending{text.data(), text.size(), target, h};
        if (pendingCount_ == kPending) SettlePending();
    }
    // Hands out the Ids of the adds still waiting.
    void Settle() {
        if (pendingCount_) SettlePending();
    }
    // The Id of stored bytes, 0 when absent (nothing is added).
    uint32_t FindString(std::string_view text);
    // Empty for Id 0; a warning and empty for an unknown Id. The view lives until Clear.
    std::string_view GetString(int64_t id) {
        if (id > 0 && static_cast<uint64_t>(id) <= strings_.size())
            return strings_[static_cast<std::size_t>(id - 1)];
        return GetMissing(id);
    }
    void Clear();
    // Clear that keeps a small table's room, for a table filled again with as few strings.
    void Empty();
    std::size_t Count() {
        Settle();
        return strings_.size();
    }
    // Makes room for about this many strings without regrowing.
    void Reserve(std::size_t strings);
    // Bytes held.
    std::size_t Bytes() const {
        return sizeof(*this) + blockBytes_ + slotCount_ * sizeof(Slot) +
               strings_.capacity() * sizeof(std::string_view) + inText_.capacity() * sizeof(InText);
    }

    // A string longer than this gets a block of its own, or stays where it is (AddInText).
    static constexpr std::size_t LongString = 64 << 10;
    // AddString of a string longer than LongString that lies in a text from base on, which the
    // caller keeps (a deferred document's decoded text): the table refers to its bytes there
    // instead of copying them, and its views live as long as that text does. MoveText follows
    // the text when it moves; CopyText takes copies before it goes.
    uint32_t AddInText(std::string_view text, const char* base) {
        Settle();
        return AddHashed(text, Hash(text), base);
    }
    void MoveText(const char* base);
    void CopyText();
    bool RefersToText() const { return !inText_.empty(); }

private:
    struct Slot {
        uint32_t id;
        uint32_t hash;
    };
    static constexpr std::size_t kInitialSlots = 64;
    struct Pending {
        const char* text;
        std::size_t size;
        uint32_t* target;
        uint32_t hash;
    };
    // Enough adds in flight to cover a memory round trip, few enough to stay in the cache.
    static constexpr std::size_t kPending = 32;

    static bool SameText(std::string_view a, std::string_view b) {
        return a.size() == b.size() && XmlSameBytes(a.data(), b.data(), a.size());
    }
    static uint32_t Hash(std::string_view s) {
        const char* p = s.data();
        const std::size_t n = s.size();
        if (n > 16) return HashLong(s);
        // Most names and values: two words, one wide multiplication.
        const uint64_t a = n >= 8 ? XmlLoad64(p) : XmlLoadTail(p, n);
        const uint64_t b = n >= 8 ? XmlLoad64(p + n - 8) : 0;
        const uint64_t x = a ^ 0x9e3779b97f4a7c15ULL;
        const uint64_t y = b ^ 0xc2b2ae3d27d4eb4fULL ^ n;
        const unsigned __int128 m = static_cast<unsigned __int128>(x) * y;
        const uint64_t h = static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64) ^ x ^ (y << 1);
        return static_cast<uint32_t>(h ^ (h >> 32)) | 1;  // never 0, so a slot hash of 0 means empty
    }
    static uint32_t HashLong(std::string_view s);
    uint32_t AddHashed(std::string_view text, uint32_t h, const char* textBase = nullptr) {
        if ((strings_.size() + 1) * 2 > slotCount_) Rehash(slotCount_ ? slotCount_ * 2 : kInitialSlots);
        const std::size_t mask = slotCount_ - 1;
        std::size_t i = h & mask;
        for (; slots_[i].id; i = (i + 1) & mask) {
            if (slots_[i].hash == h && SameText(strings_[slots_[i].id - 1], text)) return slots_[i].id;
        }
        return Insert(text, h, i, textBase);
    }
    // Stores a new string in the empty slot i; one in the caller's text (textBase) is not copied.
    uint32_t Insert(std::string_view text, uint32_t hash, std::size_t i, const char* textBase);
    std::string_view GetMissing(int64_t id);
    char* Store(std::string_view text);
    char* StoreInNewBlock(std::string_view text);
    void Rehash(std::size_t slotCount);
    void SettlePending();
    // Forgets the adds still waiting and frees the stored bytes (the strings' views go with them).
    void DropTexts();

    std::vector<std::string_view> strings_;  // Id n at n - 1
    TxnBlock slotBlock_;                     // open addressing, power-of-two size
    Slot* slots_ = nullptr;
    std::size_t slotCount_ = 0;
    std::vector<TxnBlock> blocks_;
    std::size_t blockSize_ = 0;
    char* blockPos_ = nullptr;
    std::size_t blockLeft_ = 0;
    std::size_t blockBytes_ = 0;
    Pending pending_[kPending];
    std::size_t pendingCount_ = 0;
    // The strings that lie in the caller's text, by their place in it.
    struct InText {
        uint32_t id;
        std::size_t offset;
    };
    std::vector<InText> inText_;
};

}  // namespace qm
