#include "excel/model/XssDataSST.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "excel/package/XLSUtils.h"
#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

std::uint32_t HashText(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t k;
        std::memcpy(&k, p, 8);
        h = (h ^ k) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    std::uint64_t k = 0;
    if (n > 0 && s.size() >= 8) {
        // The last eight bytes, shifted so that the tail lands where a copy of it would.
        std::memcpy(&k, p + n - 8, 8);
        k >>= 8 * (8 - n);
    } else {
        std::memcpy(&k, p, n);
    }
    h = (h ^ k) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::size_t RunsOffset(std::uint32_t len) {
    const std::size_t end = sizeof(TXLSString) + len;
    return (end + alignof(TXssFontRun) - 1) / alignof(TXssFontRun) * alignof(TXssFontRun);
}

[[noreturn]] void OutOfRange() {
    throw Exception("Index out of range");
}

}  // namespace

TXssDataSST::TXssDataSST(TXssDataStyleSheet& styleSheet) : styleSheet_(styleSheet) {}

TXssDataSST::~TXssDataSST() = default;

// ---- entries ----

std::size_t TXssDataSST::EntrySize(const TXLSString* e) {
    const std::size_t size = e->RunCount ? RunsOffset(e->Len) + e->RunCount * sizeof(TXssFontRun)
                                         : sizeof(TXLSString) + e->Len;
    return (size + 7) & ~std::size_t{7};
}

void* TXssDataSST::Allocate(std::size_t bytes) {
    arenaBytes_ += bytes;
    if (!chunks_.empty()) {
        TChunk& c = chunks_.back();
        if (c.Used + bytes <= c.Size) {
            void* p = c.Data + c.Used;
            c.Used += bytes;
            return p;
        }
    }
    const std::size_t size = chunks_.empty() ? 65536 : std::min<std::size_t>(chunks_.back().Size * 2, 4u << 20);
    TChunk chunk(std::max(size, bytes));
    chunk.Used = bytes;
    void* p = chunk.Data;
    if (bytes > size / 4 && !chunks_.empty()) {
        // A big text gets a chunk of its own; the others go on filling the last one.
        chunks_.insert(chunks_.end() - 1, std::move(chunk));
    } else {
        chunks_.push_back(std::move(chunk));
    }
    return p;
}

void TXssDataSST::Compact() {
    std::vector<TChunk> old;
    old.swap(chunks_);
    arenaBytes_ = wasted_ = 0;
    for (TXLSString*& e : entries_) {
        if (!e) continue;
        const std::size_t size = EntrySize(e);
        void* p = Allocate(size);
        std::memcpy(p, e, size);
        e = static_cast<TXLSString*>(p);
    }
}

TXLSString* TXssDataSST::NewEntry(std::string_view text, const TXssFontRun* runs, std::uint32_t runCount) {
    if (text.size() > 0xFFFFFFF0u) throw Exception("SST: text too long");
    const auto len = static_cast<std::uint32_t>(text.size());
    const std::size_t size = runCount ? RunsOffset(len) + runCount * sizeof(TXssFontRun) : sizeof(TXLSString) + len;
    void* memory = Allocate((size + 7) & ~std::size_t{7});
    auto* e = new (memory) TXLSString;
    e->Len = len;
    e->Options = XLSUtils::IsEightBitString(text) ? 0 : TXLSString::Wide;
    if (len) std::memcpy(e + 1, text.data(), len);
    if (runCount) {
        e->Options |= TXLSString::Rich;
        e->RunCount = runCount;
        auto* target = reinterpret_cast<TXssFontRun*>(static_cast<char*>(memory) + RunsOffset(len));
        for (std::uint32_t i = 0; i < runCount; ++i) new (target + i) TXssFontRun(runs[i]);
    }
    return e;
}

void TXssDataSST::FreeEntry(TXLSString* entry) {
    wasted_ += EntrySize(entry);
}

int32_t TXssDataSST::Append(TXLSString* entry) {
    entries_.push_back(entry);
    count_ = static_cast<int32_t>(entries_.size());
    return count_ - 1;
}

const TXssFontRun* TXssDataSST::GetFontRuns(const TXLSString* entry) {
    if (!entry || !entry->IsRich()) return nullptr;
    return reinterpret_cast<const TXssFontRun*>(reinterpret_cast<const char*>(entry) + RunsOffset(entry->Len));
}

int32_t TXssDataSST::FontRunCount(const TXLSString* entry) {
    return entry && entry->IsRich() ? static_cast<int32_t>(entry->RunCount) : 0;
}

TXLSString* TXssDataSST::GetItems(int32_t index) const {
    if (index < 0 || index >= count_) OutOfRange();
    TXLSString* e = entries_[static_cast<std::size_t>(index)];
    if (e && e->Options != 0 && e->Options != TXLSString::Wide && e->Options != TXLSString::Rich &&
        e->Options != (TXLSString::Rich | TXLSString::Wide)) {
        throw Exception("SST: Unhandled string type.");
    }
    return e;
}

std::string_view TXssDataSST::GetItemView(int32_t index) const {
    const TXLSString* e = GetItems(index);
    if (!e) throw Exception("SST String is Nil");
    return e->Text();
}

std::string TXssDataSST::GetItemText(int32_t index) const {
    return std::string(GetItemView(index));
}

// ---- adding and releasing ----

std::string TXssDataSST::EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 12);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '_' && i + 1 < text.size() && text[i + 1] == 'x') {
            // Four UTF-16 units of any kind, then "_".
            std::size_t j = i + 2;
            int units = 0;
            while (units < 4 && j < text.size()) units += UUtf8::Decode(text, j) >= 0x10000 ? 2 : 1;
            if (units == 4 && j < text.size() && text[j] == '_') {
                out += "_x005F";
                out.append(text, i, j + 1 - i);
                i = j + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

int32_t TXssDataSST::Find(std::string_view text, TXLSString*& entry) {
    if (!hashBuilt_) BuildHash();
    std::string_view key = text;
    if (!escapeOff_ && key.find("_x") != std::string_view::npos) {
        scratch_ = EscapeText(text);
        key = scratch_;
    }
    const std::uint32_t hash = HashText(key);
    std::size_t empty = 0;
    if (const TSlot* found = HashFind(key, hash, empty)) {
        const int32_t index = static_cast<int32_t>(found->Plus1) - 1;
        entry = entries_[static_cast<std::size_t>(index)];
        return index;
    }
    TXLSString* e = NewEntry(key, nullptr, 0);
    int32_t index = -1;
    if (freed_ > 0) {
        for (int32_t i = freeHint_; i < count_; ++i) {
            if (!entries_[static_cast<std::size_t>(i)]) {
                index = i;
                break;
            }
        }
        --freed_;
    }
    if (index >= 0) {
        entries_[static_cast<std::size_t>(index)] = e;
        freeHint_ = index + 1;
    } else {
        index = Append(e);
    }
    if (empty != SIZE_MAX && (hashed_ + 1) * 2 <= slots_.size()) {
        // The probe that missed ended where the text belongs.
        slots_[empty] = TSlot{hash, static_cast<std::uint32_t>(index) + 1};
        ++hashed_;
    } else {
        HashInsert(index, hash);
    }
    entry = e;
    return index;
}

int32_t TXssDataSST::AddString(std::string_view text) {
    TXLSString* entry = nullptr;
    return Find(text, entry);
}

int32_t TXssDataSST::AddStringRef(std::string_view text) {
    TXLSString* entry = nullptr;
    const int32_t index = Find(text, entry);
    ++entry->RefCount;
    return index;
}

void TXssDataSST::AddRef(int32_t index) {
    TXLSString* e = GetItems(index);
    if (!e) throw Exception("SST String is Nil");
    ++e->RefCount;
}

void TXssDataSST::Release(int32_t index) {
    TXLSString* e = GetItems(index);
    if (!e || --e->RefCount > 0) return;
    if (e->IsRich()) {
        styleSheet_.XFEditor->ReleaseFontRunList(GetFontRuns(e), FontRunCount(e));
    } else {
        HashRemove(index);
    }
    FreeEntry(e);
    entries_[static_cast<std::size_t>(index)] = nullptr;
    if (index == count_ - 1) {
        entries_.pop_back();
        count_ = static_cast<int32_t>(entries_.size());
    } else {
        ++freed_;
        if (index < freeHint_) freeHint_ = index;
    }
    // Once half the bytes are freed ones, the live entries move together.
    if (wasted_ > (1u << 20) && wasted_ * 2 > arenaBytes_) Compact();
}

int32_t TXssDataSST::AddRichString(std::string_view text, const TXssFontRuns& runs) {
    return Append(NewEntry(text, runs.data(), static_cast<std::uint32_t>(runs.size())));
}

int32_t TXssDataSST::AppendString(std::string_view text) {
    return Append(NewEntry(text, nullptr, 0));
}

int32_t TXssDataSST::AppendString8(int32_t count, const std::uint8_t* bytes) {
    return AppendString(XLSUtils::Latin1ToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count < 0 ? 0 : count))));
}

int32_t TXssDataSST::AppendString16(int32_t count, const char16_t* chars) {
    return AppendString(XLSUtils::Utf16ToUtf8(std::u16string_view(chars, static_cast<std::size_t>(count < 0 ? 0 : count))));
}

void TXssDataSST::Clear() {
    for (TXLSString* e : entries_) {
        if (e && e->IsRich()) styleSheet_.XFEditor->ReleaseFontRunList(GetFontRuns(e), FontRunCount(e));
    }
    decltype(entries_)().swap(entries_);
    std::vector<TChunk>().swap(chunks_);
    arenaBytes_ = wasted_ = 0;
    count_ = freed_ = freeHint_ = 0;
    decltype(slots_)().swap(slots_);
    hashed_ = 0;
    hashBuilt_ = false;
}

// ---- the index ----

void TXssDataSST::BuildHash() {
    std::size_t size = 1024;
    while (size < static_cast<std::size_t>(count_) * 2) size *= 2;
    slots_.assign(size, TSlot{});
    hashed_ = 0;
    for (int32_t i = 0; i < count_; ++i) {
        const TXLSString* e = entries_[static_cast<std::size_t>(i)];
        if (e && !e->IsRich()) HashInsert(i, HashText(e->Text()));
    }
    hashBuilt_ = true;
}

const TXssDataSST::TSlot* TXssDataSST::HashFind(std::string_view text, std::uint32_t hash, std::size_t& empty) const {
    empty = SIZE_MAX;
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& slot = slots_[i];
        if (!slot.Plus1) {
            empty = i;
            return nullptr;
        }
        if (slot.Hash == hash && entries_[slot.Plus1 - 1]->Text() == text) return &slot;
    }
}

void TXssDataSST::HashGrow() {
    decltype(slots_) old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, TSlot{});
    const std::size_t mask = slots_.size() - 1;
    for (const TSlot& slot : old) {
        if (!slot.Plus1) continue;
        std::size_t i = slot.Hash & mask;
        while (slots_[i].Plus1) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void TXssDataSST::HashInsert(int32_t index, std::uint32_t hash) {
    if ((hashed_ + 1) * 2 > slots_.size()) HashGrow();
    TXLSString* e = entries_[static_cast<std::size_t>(index)];
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i].Plus1; i = (i + 1) & mask) {
        if (slots_[i].Hash == hash && entries_[slots_[i].Plus1 - 1]->Text() == e->Text()) {
            slots_[i] = TSlot{hash, static_cast<std::uint32_t>(index) + 1};  // the later of two equal texts is the one found
            return;
        }
    }
    slots_[i] = TSlot{hash, static_cast<std::uint32_t>(index) + 1};
    ++hashed_;
}

void TXssDataSST::HashRemove(int32_t index) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t hash = HashText(entries_[static_cast<std::size_t>(index)]->Text());
    std::size_t i = hash & mask;
    const auto plus1 = static_cast<std::uint32_t>(index) + 1;
    for (; slots_[i].Plus1 != plus1; i = (i + 1) & mask) {
        if (!slots_[i].Plus1) return;  // appended unhashed, or a twin holds the key
    }
    // Backward-shift deletion keeps every probe chain unbroken.
    for (std::size_t j = i;;) {
        j = (j + 1) & mask;
        if (!slots_[j].Plus1) break;
        const std::size_t home = slots_[j].Hash & mask;
        const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = TSlot{};
    --hashed_;
}

}  // namespace qm
