/*
 * Stores texts at fixed positions with use counts and finds equal plain texts by content. Records
 * sit in chunks that do not move; the bytes sit in the record itself, in a shared arena or in a
 * string taken over from the caller. Adding with a search goes through Find, which builds an
 * open-addressed table of tags and slots on first use; the appending methods bypass it. Releasing
 * the last use takes a plain text out of the table before its record is marked freed, and may
 * compact the arena, so text views can go stale while positions stay.
 */
#include "excel/model/XssDataSST.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "excel/base/XLSUtils.h"
#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull, kUnderscores = 0x5F5F5F5F5F5F5F5Full;

// True when a byte of the word is '_'.
bool HasUnderscore(std::uint64_t k) {
    // An underscore byte becomes 0 here, and subtracting 1 from it sets its top bit. A borrow may
    // flag a byte above it too, which does not matter for a yes or no answer.
    const std::uint64_t t = k ^ kUnderscores;
    return ((t - kOnes) & ~t & (kOnes << 7)) != 0;
}

// The text's hash; `underscore` tells whether the text holds a '_', and `ascii`
// whether every byte is below 128, so that neither the escaping check nor the
// 8-bit check of a new text costs a second pass.
std::uint32_t HashText(std::string_view s, bool& underscore, bool& ascii) {
    // The length is part of the seed because short tails are padded with zeros: "a" and "a" plus a
    // zero byte give the same word k.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
    bool seen = false;
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t k;
        std::memcpy(&k, p, 8);
        seen |= HasUnderscore(k);
        high |= k;
        h = (h ^ k) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    std::uint64_t k = 0;
    // With 11 bytes, n is 3 here: bytes 3 to 10 are loaded and the shift by 40 bits drops bytes 3
    // to 7, which the loop has already hashed. Reading backwards is only possible when the text
    // has at least 8 bytes.
    if (n > 0 && s.size() >= 8) {
        // The last eight bytes, shifted so that the tail lands where a copy of it would.
        std::memcpy(&k, p + n - 8, 8);
        k >>= 8 * (8 - n);
    } else {
        std::memcpy(&k, p, n);
    }
    // The zero bytes above a short tail are no underscores.
    seen |= HasUnderscore(k);
    underscore = seen;
    // A byte of 128 or more leaves its top bit in the OR of all the words, so one test covers the
    // whole text.
    ascii = ((high | k) & (kOnes << 7)) == 0;
    h = (h ^ k) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint32_t HashText(std::string_view s) {
    bool underscore = false, ascii = false;
    return HashText(s, underscore, ascii);
}

// Equal bytes of one length; short texts, the common case, without a call.
bool SameBytes(const char* a, const char* b, std::size_t n) {
    auto load8 = [](const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    auto load4 = [](const char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n >= 8) {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        // Two loads that may overlap cover 8 to 16 bytes: for n = 11 they compare bytes 0 to 7 and
        // 3 to 10. The 4 to 7 byte case below works the same way.
        return ((load8(a) ^ load8(b)) | (load8(a + n - 8) ^ load8(b + n - 8))) == 0;
    }
    if (n >= 4) return ((load4(a) ^ load4(b)) | (load4(a + n - 4) ^ load4(b + n - 4))) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool SameText(const TXLSString* entry, std::string_view text) {
    return entry->Len == text.size() && SameBytes(entry->Bytes(), text.data(), text.size());
}

// Where the runs start behind a rich entry's text.
std::size_t RunsOffset(std::uint32_t len) {
    // Rounds the length up to the alignment of a run; with an alignment of 4, a text of 5 bytes
    // has its runs at offset 8.
    return (std::size_t{len} + alignof(TXssFontRun) - 1) / alignof(TXssFontRun) * alignof(TXssFontRun);
}

[[noreturn]] void OutOfRange() {
    throw Exception("Index out of range");
}

}  // namespace

TXssDataSST::TXssDataSST(TXssDataStyleSheet& styleSheet) : styleSheet_(styleSheet) {}

TXssDataSST::~TXssDataSST() {
    // The owned strings are reachable only through their records, so they go first.
    FreeOwned();
    FreeRecords();
}

// ---- entries ----

std::size_t TXssDataSST::OutsideSize(const TXLSString* e) {
    // Inline and owned texts take nothing from the arena, so they count neither as waste nor as
    // something to move.
    if (e->IsInline() || e->Owned) return 0;
    const std::size_t size = e->IsRich() ? RunsOffset(e->Len) + e->RunCount * sizeof(TXssFontRun) : e->Len;
    // Must round exactly as SetEntry does, or wasted_ and arenaBytes_ would drift apart.
    return (size + 7) & ~std::size_t{7};
}

// Hands out the next bytes of the last chunk. Nothing is given back singly: FreeEntry only adds to
// wasted_, and the space returns with Compact or Clear. Callers pass multiples of 8, which keeps
// the offsets aligned for the font runs.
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
    // Chunks start at 64 KiB and double up to 4 MiB, before the adjustment for huge pages; a
    // larger request still gets a chunk that holds it.
    std::size_t size = chunks_.empty() ? 65536 : std::min<std::size_t>(chunks_.back().Size * 2, 4u << 20);
    if (size >= ULargeMemory::HugeFrom) size = std::max(size, ULargeMemory::HugePage);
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

// Copies the live arena texts into fresh chunks and drops the old ones on return. Release calls it
// once more than 1 MiB, and more than half of arenaBytes_, is wasted. Only the pointer in each
// record changes, so records and positions stay valid, but views of the bytes and runs do not.
void TXssDataSST::Compact() {
    std::vector<TChunk> old;
    old.swap(chunks_);
    arenaBytes_ = wasted_ = 0;
    for (int32_t i = 0; i < count_; ++i) {
        TXLSString* e = Record(i);
        // Freed has to be tested first: FreeEntry clears Owned, so a freed record that had its own
        // string would otherwise look like an arena text.
        const std::size_t size = e->Freed ? 0 : OutsideSize(e);
        if (size == 0) continue;
        void* p = Allocate(size);
        std::memcpy(p, e->Bytes(), size);
        std::memcpy(e->Body, &p, sizeof p);
    }
}

TXLSString* TXssDataSST::AppendRecord() {
    if (count_ == 0x7FFFFFFF) throw Exception("SST: too many texts");
    const auto i = static_cast<std::uint32_t>(count_);
    // True for the first record of a chunk: index 0, then kFirstChunk and each further multiple of
    // kChunk after it.
    if (i == 0 || (i >= kFirstChunk && ((i - kFirstChunk) & (kChunk - 1)) == 0)) {
        const std::size_t chunk = records_.size();
        // The count can shrink and reach the same boundary again, so a chunk is allocated only if
        // the table does not hold it yet.
        if (i == 0 ? chunk == 0 : chunk == 1 + ((i - kFirstChunk) >> kChunkBits)) {
            // Reserving first means push_back cannot fail and leak the block just allocated.
            records_.reserve(chunk + 1);
            records_.push_back(static_cast<TXLSString*>(ULargeMemory::Allocate(RecordChunkBytes(chunk))));
        }
    }
    TXLSString* e = Record(count_++);
    e->Freed = true;  // until it is filled
    return e;
}

// Runs no destructors, so strings owned by records must already be gone. Each block is freed with
// the size it was allocated with.
void TXssDataSST::FreeRecords() {
    for (std::size_t c = 0; c < records_.size(); ++c) ULargeMemory::Free(records_[c], RecordChunkBytes(c));
    records_.clear();
}

// Fills a new or freed record. The length check and the allocation come before the record is
// touched, so a failure there leaves it marked Freed. A false `ascii` only means not known to be
// ASCII, and the text is then checked.
void TXssDataSST::SetEntry(TXLSString* e, std::string_view text, const TXssFontRun* runs, std::uint32_t runCount,
                           bool ascii) {
    if (text.size() > 0xFFFFFFF0u) throw Exception("SST: text too long");
    const auto len = static_cast<std::uint32_t>(text.size());
    char* bytes = nullptr;
    // A rich text goes to the arena however short it is, because its runs are stored right behind
    // its bytes.
    if (runCount || len > TXLSString::InlineBytes) {
        const std::size_t size = runCount ? RunsOffset(len) + runCount * sizeof(TXssFontRun) : len;
        bytes = static_cast<char*>(Allocate((size + 7) & ~std::size_t{7}));
    }
    // Starts the record afresh, so that Freed and the options of a former text do not linger.
    new (e) TXLSString;
    e->Len = len;
    e->Options = ascii || XLSUtils::IsEightBitString(text) ? 0 : TXLSString::Wide;
    if (bytes) {
        std::memcpy(e->Body, &bytes, sizeof bytes);
    } else {
        bytes = e->Body;
    }
    if (len) std::memcpy(bytes, text.data(), len);
    if (runCount) {
        e->Options |= TXLSString::Rich;
        e->RunCount = runCount;
        auto* target = reinterpret_cast<TXssFontRun*>(bytes + RunsOffset(len));
        for (std::uint32_t i = 0; i < runCount; ++i) new (target + i) TXssFontRun(runs[i]);
    }
}

void TXssDataSST::FreeEntry(TXLSString* entry) {
    // Measured while Owned is still set; afterwards an owned text would be counted as arena waste.
    wasted_ += OutsideSize(entry);
    if (entry->Owned) {
        std::unique_ptr<std::string>(OwnedText(entry)).reset();
        entry->Owned = false;
    }
    entry->Freed = true;
}

void TXssDataSST::FreeOwned() {
    for (int32_t i = 0; i < count_; ++i) {
        TXLSString* e = Record(i);
        if (!e->Freed && e->Owned) FreeEntry(e);
    }
}

// Adds a record at the end without searching for an equal text or entering it in the table; Find
// does both itself. If filling fails, the count is taken back and the next append uses the same
// record.
int32_t TXssDataSST::Append(std::string_view text, const TXssFontRun* runs, std::uint32_t runCount, bool ascii) {
    TXLSString* e = AppendRecord();
    try {
        SetEntry(e, text, runs, runCount, ascii);
    } catch (...) {
        --count_;
        throw;
    }
    return count_ - 1;
}

const TXssFontRun* TXssDataSST::GetFontRuns(const TXLSString* entry) {
    if (!entry || !entry->IsRich()) return nullptr;
    return reinterpret_cast<const TXssFontRun*>(entry->Bytes() + RunsOffset(entry->Len));
}

int32_t TXssDataSST::FontRunCount(const TXLSString* entry) {
    return entry && entry->IsRich() ? static_cast<int32_t>(entry->RunCount) : 0;
}

// Has three outcomes: an exception for a position outside the list, nullptr for a freed record,
// and otherwise the entry.
TXLSString* TXssDataSST::GetItems(int32_t index) const {
    if (index < 0 || index >= count_) OutOfRange();
    TXLSString* e = Record(index);
    if (e->Freed) return nullptr;
    if (e->Options != 0 && e->Options != TXLSString::Wide && e->Options != TXLSString::Rich &&
        e->Options != (TXLSString::Rich | TXLSString::Wide)) {
        throw Exception("SST: Unhandled string type.");
    }
    return e;
}

std::string_view TXssDataSST::GetItemView(int32_t index) const {
    const TXLSString* e = GetItems(index);
    if (!e) throw Exception("SST String is Nil");
    // The view points into the entry's storage and holds until the entry is freed or Compact moves
    // its bytes.
    return e->Text();
}

std::string TXssDataSST::GetItemText(int32_t index) const {
    return std::string(GetItemView(index));
}

// ---- adding and releasing ----

std::string TXssDataSST::EscapeText(std::string_view text) {
    std::string out;
    // Each escape adds six bytes, so the spare 12 cover two of them before the string has to grow.
    out.reserve(text.size() + 12);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '_' && i + 1 < text.size() && text[i + 1] == 'x') {
            // Four UTF-16 units of any kind, then "_".
            std::size_t j = i + 2;
            int units = 0;
            while (units < 4 && j < text.size()) units += UUtf8::Decode(text, j) >= 0x10000 ? 2 : 1;
            // A character beyond U+FFFF counts as two units, so the count can jump from 3 to 5;
            // that is no match and the text stays as it is.
            if (units == 4 && j < text.size() && text[j] == '_') {
                // Only the underscore that opens it is escaped; the closing one may open the next.
                out += "_x005F";
                out.append(text, i, j - i);
                // Continues at the closing underscore, so "_x0041_x0042_" becomes
                // "_x005F_x0041_x005F_x0042_".
                i = j;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Returns the position of an equal plain text or stores a new one, in the first freed record if
// there is one and at the end otherwise. The use count is left to the caller.
int32_t TXssDataSST::Find(std::string_view text, TXLSString*& entry) {
    if (!hashBuilt_) BuildHash();
    std::string_view key = text;
    bool underscore = false, ascii = false;
    std::uint32_t hash = HashText(key, underscore, ascii);
    // Escaping inserts ASCII characters only, so the `ascii` flag of the original text still holds
    // for the escaped key; the hash does not and is taken again.
    if (underscore && !escapeOff_ && key.find("_x") != std::string_view::npos) {
        scratch_ = EscapeText(text);
        key = scratch_;
        hash = HashText(key);
    }
    // A new text writes its slot last: ask for the line now, while the entry is built.
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)], 1);
    std::size_t empty = 0;
    if (const TSlot* found = HashFind(key, hash, empty)) {
        const int32_t index = static_cast<int32_t>(found->Plus1) - 1;
        entry = Record(index);
        return index;
    }
    int32_t index = -1;
    if (freed_ > 0) {
        // No freed record lies below freeHint_, so the scan can start there.
        for (int32_t i = freeHint_; i < count_; ++i) {
            if (Record(i)->Freed) {
                index = i;
                break;
            }
        }
    }
    TXLSString* e = nullptr;
    if (index >= 0) {
        e = Record(index);
        SetEntry(e, key, nullptr, 0, ascii);
        // Counted only after SetEntry has succeeded; if it throws, the record is still free.
        --freed_;
        freeHint_ = index + 1;
    } else {
        index = Append(key, nullptr, 0, ascii);
        e = Record(index);
    }
    // Growing the table would change the positions and make `empty` stale, so a crowded table goes
    // through HashInsert, which probes again.
    if (empty != SIZE_MAX && !Crowded(hashed_ + 1)) {
        // The probe that missed ended where the text belongs.
        DeferSlot(empty, hash, index);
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
    // Runs and text are both read from the entry, so this has to happen before FreeEntry.
    if (e->IsRich()) {
        styleSheet_.XFEditor->ReleaseFontRunList(GetFontRuns(e), FontRunCount(e));
    } else {
        HashRemove(index);
    }
    FreeEntry(e);
    // The last record simply falls off the end. One in the middle keeps its position as a gap for
    // Find to fill, since the positions of later texts must not change.
    if (index == count_ - 1) {
        --count_;
    } else {
        ++freed_;
        if (index < freeHint_) freeHint_ = index;
    }
    // Once half the bytes are freed ones, the live entries move together.
    if (wasted_ > (1u << 20) && wasted_ * 2 > arenaBytes_) Compact();
}

int32_t TXssDataSST::AddRichString(std::string_view text, const TXssFontRuns& runs) {
    // Rich texts are not searched for, so two equal ones get separate entries.
    return Append(text, runs.data(), static_cast<std::uint32_t>(runs.size()));
}

int32_t TXssDataSST::AppendString(std::string_view text) {
    return Append(text, nullptr, 0);
}

int32_t TXssDataSST::TakeString(std::string&& text) {
    // A short text is copied and the caller's string is left untouched; from OwnFrom bytes on, the
    // string itself is kept instead of a copy.
    if (text.size() < OwnFrom) return AppendString(text);
    if (text.size() > 0xFFFFFFF0u) throw Exception("SST: text too long");
    const bool eightBit = XLSUtils::IsEightBitString(text);
    // The unique_ptr holds the string while AppendRecord can still throw; it is released only when
    // the record is ready to take over.
    auto owned = std::make_unique<std::string>(std::move(text));
    TXLSString* e = AppendRecord();
    new (e) TXLSString;
    e->Len = static_cast<std::uint32_t>(owned->size());
    e->Options = eightBit ? 0 : TXLSString::Wide;
    e->Owned = true;
    const char* bytes = owned->data();
    std::string* holder = owned.release();
    // Body holds two pointers: first the bytes, in the same place as for an arena text, then the
    // string object to delete. The string must not be modified, or the first pointer could go
    // stale.
    std::memcpy(e->Body, &bytes, sizeof bytes);
    std::memcpy(e->Body + sizeof bytes, &holder, sizeof holder);
    return count_ - 1;
}

int32_t TXssDataSST::AppendString8(int32_t count, const std::uint8_t* bytes) {
    const std::string_view latin1(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count < 0 ? 0 : count));
    // ASCII is its own UTF-8: no copy made to convert.
    if (latin1.size() < OwnFrom && XLSUtils::IsAscii(latin1)) return Append(latin1, nullptr, 0, true);
    // Bytes from 128 up take two bytes in UTF-8, so the result can be longer than the input. Long
    // ASCII texts also come here, to be kept as an owned string.
    return TakeString(XLSUtils::Latin1ToUtf8(latin1));
}

int32_t TXssDataSST::AppendString16(int32_t count, const char16_t* chars) {
    return TakeString(XLSUtils::Utf16ToUtf8(std::u16string_view(chars, static_cast<std::size_t>(count < 0 ? 0 : count))));
}

void TXssDataSST::Clear() {
    FreeOwned();
    for (int32_t i = 0; i < count_; ++i) {
        const TXLSString* e = Record(i);
        // The style sheet gets the runs back while records and chunks still exist. Owned texts are
        // already marked freed by now, and they are never rich.
        if (!e->Freed && e->IsRich()) styleSheet_.XFEditor->ReleaseFontRunList(GetFontRuns(e), FontRunCount(e));
    }
    FreeRecords();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<TChunk>().swap(chunks_);
    arenaBytes_ = wasted_ = 0;
    count_ = freed_ = freeHint_ = 0;
    decltype(slots_)().swap(slots_);
    tags_.Reset(0);
    deferredCount_ = 0;
    hashed_ = 0;
    hashBuilt_ = false;
}

// ---- the index ----

void TXssDataSST::TTags::Reset(std::size_t size) {
    if (Data) {
        // Size decides which allocator the block came from, so this test must match the one used
        // when allocating.
        if (Size >= ULargeMemory::HugePage) {
            ULargeMemory::Free(Data, Size);
        } else {
            std::free(Data);
        }
    }
    // Reset before allocating, so that a failed allocation leaves an empty table and no dangling
    // pointer.
    Data = nullptr;
    Size = 0;
    if (size == 0) return;
    void* memory = size >= ULargeMemory::HugePage ? ULargeMemory::Allocate(size) : std::malloc(size);
    if (memory == nullptr) throw std::bad_alloc();
    Data = static_cast<std::uint8_t*>(memory);
    Size = size;
    std::memset(Data, 0, size);
}

void TXssDataSST::BuildHash() {
    // The size must stay a power of two, because positions are taken with a mask of size - 1.
    std::size_t size = 1024;
    while (Crowded(static_cast<std::size_t>(count_), size)) size *= 2;
    slots_.assign(size, TSlot{});
    tags_.Reset(size);
    deferredCount_ = 0;
    hashed_ = 0;
    for (int32_t i = 0; i < count_; ++i) {
        const TXLSString* e = Record(i);
        // Freed and rich entries stay out. Of equal texts appended earlier, the one with the
        // highest position ends up in the table.
        if (!e->Freed && !e->IsRich()) HashInsert(i, HashText(e->Text()));
    }
    hashBuilt_ = true;
}

// Returns the slot of an equal text, or nullptr with `empty` set to the position where the text
// belongs, or to SIZE_MAX if there are no slots. The loop ends only at an empty tag, so the table
// must never be full.
const TXssDataSST::TSlot* TXssDataSST::HashFind(std::string_view text, std::uint32_t hash, std::size_t& empty) const {
    empty = SIZE_MAX;
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    // Repeats the tag in all eight bytes, 0xAB becoming 0xABABABABABABABAB, so that the XOR below
    // yields a zero byte for each equal tag. Tag 0 marks an empty place.
    const std::uint64_t tags = Tag(hash) * kOnes;
    // Eight tags a step: the first empty one and the equal ones before it come out of
    // two word operations, so the usual probe takes no branch that depends on its length.
    for (std::size_t i = hash & mask;; i = (i + kGroup) & mask) {
        std::uint64_t group = 0;
        if (i + kGroup <= tags_.Size) {
            std::memcpy(&group, tags_.Data + i, kGroup);
        } else {
            // The group wraps around the end of the table.
            for (std::size_t k = 0; k < kGroup; ++k) group |= std::uint64_t{tags_[(i + k) & mask]} << (8 * k);
        }
        // The lowest flagged byte of each mask is exact; those above it may not be, and
        // an equal tag is only a candidate anyway.
        const std::uint64_t zeros = (group - kOnes) & ~group & (kOnes << 7);
        const std::uint64_t same = group ^ tags;
        std::uint64_t equal = (same - kOnes) & ~same & (kOnes << 7);
        // If byte 2 is the first empty one, the lowest flag is bit 23 and the mask is 0x7FFFFF,
        // which keeps only the flags of bytes 0 and 1.
        if (zeros) equal &= (zeros & -zeros) - 1;  // candidates before the first empty tag
        for (; equal; equal &= equal - 1) {
            const std::size_t at = (i + static_cast<std::size_t>(__builtin_ctzll(equal)) / 8) & mask;
            // Slots may still be waiting to be written, so they are flushed before slots_ is read;
            // probes that meet no equal tag skip this.
            if (deferredCount_) WriteDeferred();
            const TSlot& slot = slots_[at];
            if (slot.Plus1 && slot.Hash == hash && SameText(Record(static_cast<int32_t>(slot.Plus1 - 1)), text)) {
                return &slot;
            }
        }
        // Insertion takes the first empty place of a chain, so a text not met before this one is
        // not in the table.
        if (zeros) {
            empty = (i + static_cast<std::size_t>(__builtin_ctzll(zeros)) / 8) & mask;
            return nullptr;
        }
    }
}

void TXssDataSST::HashGrow() {
    // Pending slots refer to positions in the old table and must land there before it is copied.
    WriteDeferred();
    decltype(slots_) old;
    old.swap(slots_);
    const std::size_t size = old.empty() ? 1024 : old.size() * 2;
    slots_.assign(size, TSlot{});
    tags_.Reset(size);
    const std::size_t mask = size - 1;
    for (const TSlot& slot : old) {
        if (!slot.Plus1) continue;
        // The stored hash gives the new place without reading any text. The keys already differ,
        // so no comparison is needed and hashed_ stays the same.
        std::size_t i = slot.Hash & mask;
        while (tags_[i]) i = (i + 1) & mask;
        slots_[i] = slot;
        SetTag(i, Tag(slot.Hash));
    }
}

void TXssDataSST::HashInsert(int32_t index, std::uint32_t hash) {
    // Growing comes before the place is computed, since that depends on the table size.
    if (Crowded(hashed_ + 1)) HashGrow();
    WriteDeferred();
    const TXLSString* e = Record(index);
    const std::size_t mask = slots_.size() - 1;
    const std::uint8_t tag = Tag(hash);
    std::size_t i = hash & mask;
    for (; tags_[i]; i = (i + 1) & mask) {
        if (tags_[i] == tag && slots_[i].Hash == hash &&
            SameText(Record(static_cast<int32_t>(slots_[i].Plus1 - 1)), e->Text())) {
            PutSlot(i, hash, index);  // the later of two equal texts is the one found
            return;
        }
    }
    PutSlot(i, hash, index);
    ++hashed_;
}

void TXssDataSST::HashRemove(int32_t index) {
    if (slots_.empty()) return;
    WriteDeferred();
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t hash = HashText(Record(index)->Text());
    const std::uint8_t tag = Tag(hash);
    std::size_t i = hash & mask;
    const auto plus1 = static_cast<std::uint32_t>(index) + 1;
    // Looks for this very position and not for an equal text, so a twin's slot is never removed by
    // mistake.
    for (; tags_[i] != tag || slots_[i].Plus1 != plus1; i = (i + 1) & mask) {
        if (!tags_[i]) return;  // appended unhashed, or a twin holds the key
    }
    // Backward-shift deletion keeps every probe chain unbroken.
    for (std::size_t j = i;;) {
        j = (j + 1) & mask;
        if (!tags_[j]) break;
        const std::size_t home = slots_[j].Hash & mask;
        // An entry may fill the hole at i only if its home is not between i (exclusive) and j
        // (inclusive), going round the end. With i = 5 and j = 7, a home of 5 moves, but a home of
        // 6 stays, as a probe from 6 would never look at 5. The second form handles a j that has
        // wrapped past the end.
        const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            slots_[i] = slots_[j];
            SetTag(i, tags_[j]);
            i = j;
        }
    }
    // The hole left by the last move becomes the new end of the chain, so both its slot and its
    // tag are cleared.
    slots_[i] = TSlot{};
    SetTag(i, 0);
    --hashed_;
}

}  // namespace qm
