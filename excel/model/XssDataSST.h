#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ULargeMemory.h"
#include "excel/model/XssCommon.h"
#include "excel/model/XssXFEditor.h"

// The shared string table of a workbook: every text cell refers to one of its
// reference-counted entries by index; equal plain texts share one entry.
namespace qm {

class TXssDataStyleSheet;

// One entry: a 32-byte record found by its index. A plain text of up to
// InlineBytes bytes lies in the record itself, so that a lookup reads one line;
// longer texts and rich ones (text, then the font runs) lie in the table's chunks,
// except a long plain text taken over whole (Owned), which keeps its own buffer.
struct TXLSString {
    // Options bits.
    static constexpr std::uint8_t Wide = 1, Rich = 8;
    static constexpr std::uint32_t InlineBytes = 16;

    int32_t RefCount = 0;   // cells that refer to the entry
    std::uint32_t Len = 0;  // bytes of UTF-8 text
    std::uint8_t Options = 0;  // Wide: some character above 255; Rich: font runs follow
    bool Freed = false;        // a slot left by a released entry
    bool Owned = false;        // the bytes are a std::string of the entry's own
    std::uint32_t RunCount = 0;

    std::string_view Text() const { return {Bytes(), Len}; }
    // True when every character fits in 8 bits, as the writers store it.
    bool Is8Bit() const { return !(Options & Wide); }
    bool IsRich() const { return (Options & Rich) != 0; }
    bool IsInline() const { return Len <= InlineBytes && !IsRich(); }
    // The text's bytes (followed by the runs of a rich entry).
    const char* Bytes() const {
        if (IsInline()) return Body;
        const char* outside;
        std::memcpy(&outside, Body, sizeof outside);
        return outside;
    }

    // The text, or the address of the bytes kept outside (then, for an Owned entry, the
    // address of the std::string holding them).
    char Body[InlineBytes];
};
static_assert(sizeof(TXLSString) == 32);

class TXssDataSST : public TXssData {
public:
    explicit TXssDataSST(TXssDataStyleSheet& styleSheet);
    ~TXssDataSST() override;
    TXssDataSST(const TXssDataSST&) = delete;
    TXssDataSST& operator=(const TXssDataSST&) = delete;

    // The index of an equal plain entry, or of a new one (in a freed slot when
    // there is one). Takes no reference: each cell keeping the index calls AddRef.
    int32_t AddString(std::string_view text);
    // AddString and AddRef in one step, as a cell storing the text does.
    int32_t AddStringRef(std::string_view text);
    // "SST String is Nil" for a freed slot, "Index out of range" outside the table.
    void AddRef(int32_t index);
    // One reference less; the entry is freed when none is left.
    void Release(int32_t index);
    // Appended without lookup, escaping or reuse; not entered into the index.
    int32_t AddRichString(std::string_view text, const TXssFontRuns& runs);
    int32_t AppendString(std::string_view text);
    // AppendString of a text that the table may take over: one of OwnFrom bytes or more keeps
    // its buffer as an entry of its own instead of being copied (a cell of many MiB is not
    // held twice while it is read). `text` is left empty then.
    int32_t TakeString(std::string&& text);
    static constexpr std::size_t OwnFrom = 64 << 10;
    // Raw BIFF strings: Latin-1 bytes, UTF-16 units.
    int32_t AppendString8(int32_t count, const std::uint8_t* bytes);
    int32_t AppendString16(int32_t count, const char16_t* chars);

    // The entry (nullptr for a freed slot); "Index out of range" outside the
    // table. Its address holds until Clear; the address of a long text's
    // bytes until the next Release, which may pack them.
    TXLSString* GetItems(int32_t index) const;
    // The text; "SST String is Nil" for a freed slot.
    std::string GetItemText(int32_t index) const;
    std::string_view GetItemView(int32_t index) const;
    // Runs of a rich entry (positions in UTF-16 units); nullptr and 0 for plain ones.
    static const TXssFontRun* GetFontRuns(const TXLSString* entry);
    static int32_t FontRunCount(const TXLSString* entry);

    // Slots in use, freed ones between them included.
    int32_t Count() const { return count_; }
    int32_t FreedCount() const { return freed_; }
    // Indexes every live plain entry by its text.
    void BuildHash();
    void Clear();
    // OOXML escaping of "_xHHHH_" in AddString; off for the .xls versions.
    void SetEscaping(bool on) { escapeOff_ = !on; }
    bool Escaping() const { return !escapeOff_; }
    // "_x005F" in front of every "_" that starts a seven-character "_x...._".
    static std::string EscapeText(std::string_view text);

private:
    // The record of an index below count_. The first chunk holds 1024 records,
    // each later one 65536 (2 MiB, huge pages); records never move.
    TXLSString* Record(int32_t index) const {
        const auto i = static_cast<std::uint32_t>(index);
        if (i < kFirstChunk) return records_[0] + i;
        const std::uint32_t j = i - kFirstChunk;
        return records_[1 + (j >> kChunkBits)] + (j & (kChunk - 1));
    }
    static constexpr std::uint32_t kFirstChunk = 1024;
    static constexpr int kChunkBits = 16;
    static constexpr std::uint32_t kChunk = 1u << kChunkBits;
    static std::size_t RecordChunkBytes(std::size_t chunk) {
        return (chunk == 0 ? kFirstChunk : kChunk) * sizeof(TXLSString);
    }
    // A fresh record at index count_.
    TXLSString* AppendRecord();
    // Fills a record; the bytes of long and rich texts go to the chunks.
    // `ascii`: the caller saw no byte above 127, so the text needs no 8-bit check.
    void SetEntry(TXLSString* e, std::string_view text, const TXssFontRun* runs, std::uint32_t runCount,
                  bool ascii = false);
    int32_t Append(std::string_view text, const TXssFontRun* runs, std::uint32_t runCount, bool ascii = false);
    void FreeEntry(TXLSString* entry);
    // The std::string an Owned entry keeps its bytes in.
    static std::string* OwnedText(const TXLSString* entry) {
        std::string* text;
        std::memcpy(&text, entry->Body + sizeof(char*), sizeof text);
        return text;
    }
    // Lets the buffers of the live Owned entries go.
    void FreeOwned();
    // Bytes an entry keeps outside its record; 0 for inline texts.
    static std::size_t OutsideSize(const TXLSString* entry);
    // Outside bytes live in large chunks; a freed entry's bytes count as waste
    // until the live ones are packed into fresh chunks.
    void* Allocate(std::size_t bytes);
    void Compact();
    void FreeRecords();
    // The index of an equal plain entry or of a new one; `entry` is set to it.
    int32_t Find(std::string_view text, TXLSString*& entry);
    // Open addressing; a slot holds the text's hash and index + 1 (0: empty), so most probes
    // need no entry. Beside each slot a byte of its hash (0: empty) lets a probe run over
    // the bytes alone: they stay in the cache when the slots no longer do, so adding a new
    // text reads no slot and only writes one.
    struct TSlot {
        std::uint32_t Hash;
        std::uint32_t Plus1;
    };
    static std::uint8_t Tag(std::uint32_t hash) {
        const auto tag = static_cast<std::uint8_t>(hash >> 24);
        return tag ? tag : 1;
    }
    // A probe reads the tags eight at a time.
    static constexpr std::size_t kGroup = 8;
    void SetTag(std::size_t i, std::uint8_t tag) { tags_[i] = tag; }
    void PutSlot(std::size_t i, std::uint32_t hash, int32_t index) {
        slots_[i] = TSlot{hash, static_cast<std::uint32_t>(index) + 1};
        SetTag(i, Tag(hash));
    }
    // One tag per slot, zeroed. Below a huge page from malloc: rounded up to one, a
    // small index would cost a whole huge page of memory.
    struct TTags {
        TTags() = default;
        TTags(const TTags&) = delete;
        TTags& operator=(const TTags&) = delete;
        ~TTags() { Reset(0); }
        void Reset(std::size_t size);
        std::uint8_t& operator[](std::size_t i) { return Data[i]; }
        std::uint8_t operator[](std::size_t i) const { return Data[i]; }
        std::uint8_t* Data = nullptr;
        std::size_t Size = 0;
    };
    // A new text's slot, once the index outgrows the cache, lies in a line not yet read. Its
    // tag is set at once (probes see the slot taken); the slot is written some texts later,
    // when the line asked for has come, so that no text waits for its own line. Anything
    // that reads a slot writes the deferred ones first.
    void DeferSlot(std::size_t i, std::uint32_t hash, int32_t index) {
        SetTag(i, Tag(hash));
        deferred_[deferredCount_++] = TDeferred{static_cast<std::uint32_t>(i), hash, static_cast<std::uint32_t>(index) + 1};
        if (deferredCount_ == kDeferred) WriteDeferred();
    }
    void WriteDeferred() const {
        for (std::uint32_t k = 0; k < deferredCount_; ++k) {
            const TDeferred& d = deferred_[k];
            slots_[d.Slot] = TSlot{d.Hash, d.Plus1};
        }
        deferredCount_ = 0;
    }
    // The slot of an equal text; else nullptr, and `empty` is the free slot that ended the
    // search (SIZE_MAX without slots).
    const TSlot* HashFind(std::string_view text, std::uint32_t hash, std::size_t& empty) const;
    void HashInsert(int32_t index, std::uint32_t hash);
    void HashRemove(int32_t index);
    void HashGrow();
    // Over three quarters full: with the hash in the slot, probes stay short, and
    // the smaller index leaves more of the cache to the entries.
    static bool Crowded(std::size_t used, std::size_t size) { return used * 4 > size * 3; }
    bool Crowded(std::size_t used) const { return Crowded(used, slots_.size()); }

    struct TChunk {
        explicit TChunk(std::size_t size)
            : Data(static_cast<char*>(ULargeMemory::Allocate(size))), Size(size) {}
        TChunk(TChunk&& other) noexcept : Data(other.Data), Size(other.Size), Used(other.Used) {
            other.Data = nullptr;
        }
        TChunk& operator=(TChunk&& other) noexcept {
            std::swap(Data, other.Data);
            std::swap(Size, other.Size);
            std::swap(Used, other.Used);
            return *this;
        }
        ~TChunk() { ULargeMemory::Free(Data, Size); }
        char* Data;
        std::size_t Size;
        std::size_t Used = 0;
    };

    TXssDataStyleSheet& styleSheet_;
    std::vector<TChunk> chunks_;
    std::size_t arenaBytes_ = 0;  // handed out
    std::size_t wasted_ = 0;      // of those, freed
    std::vector<TXLSString*> records_;
    int32_t count_ = 0;
    int32_t freed_ = 0;
    int32_t freeHint_ = 0;  // no freed slot lies below it
    bool hashBuilt_ = false;
    bool escapeOff_ = false;
    // Mutable: a lookup writes the deferred slots before it reads one.
    mutable std::vector<TSlot, ULargeMemory::TAllocator<TSlot>> slots_;
    TTags tags_;
    struct TDeferred {
        std::uint32_t Slot;  // slots number at most 2^32: one per entry at three quarters full
        std::uint32_t Hash;
        std::uint32_t Plus1;
    };
    static constexpr std::uint32_t kDeferred = 32;
    mutable TDeferred deferred_[kDeferred];
    mutable std::uint32_t deferredCount_ = 0;
    std::size_t hashed_ = 0;
    std::string scratch_;
};

}  // namespace qm
