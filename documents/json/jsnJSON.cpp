/*
 * Turns JSON text into a tree of values, edits, clones and merges such trees, and writes them back
 * as text. A document owns one arena with the source text, the nodes and their lists, so values
 * and text views last until that arena is reset or freed. The parser gathers members on pending
 * stacks and moves them into a list when their container closes. A large root array is just
 * checked and indexed at first; Materialize parses its elements again when they are asked for.
 * Edits therefore start with KeepElementsOf, which makes such an array an ordinary one.
 */
#include "documents/json/jsnJSON.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <unordered_map>
#include <utility>

#include "documents/json/jsnXPlatform.h"
#include "documents/json/jsnXXHash.h"
#include "foundation/UCancel.h"
#include "foundation/ULargeMemory.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Deeper input is refused, so that parsing, writing and walking a tree never
// exhaust the stack.
constexpr int kMaxDepth = 1000;

// Marked noreturn, so a switch case, such as those in MergeFrom, can end with it without running
// into the next one.
[[noreturn]] void Misuse(const char* what) {
    throw EjsnJSONException(what);
}

// The seed is part of the contract: hashes stored in members are compared with those that callers
// got from NameHash, so both must be made here.
inline std::uint32_t HashName(std::string_view name) {
    return jsnXXHash::HashBuffer(name.data(), name.size(), 0);
}

// A member keeps the size of its name in 32 bits. MakePair would cut a longer size short, so
// AddPair and ParseObject check before they call it.
constexpr std::size_t kMaxNameSize = UINT32_MAX;

// A boolean holds its word as its text.
constexpr std::string_view BooleanText(bool value) {
    // Literals last as long as the program, so a boolean needs no text in the arena, not even when
    // it is cloned into another document.
    return value ? "true" : "false";
}

// The name must be no longer than kMaxNameSize.
inline TjsnJSONPair MakePair(std::string_view name, TjsnJSONValue* value) {
    return {name.data(), static_cast<std::uint32_t>(name.size()), HashName(name), value};
}

}  // namespace

// The elements of a root array parsed one by one when asked for, each into
// memory of its own, of which the newest are kept.
struct TjsnDeferredItems {
    // One parsed element with the memory of its tree. Removing the entry frees that tree, and
    // pointers into it end with it.
    struct TRecent {
        std::int64_t Index;
        std::unique_ptr<TjsnArena> Arena;
    };
    // The rule of the first pass, used again when an element is parsed on demand, so that both
    // passes see the same members.
    TjsnDuplicates Duplicates = TjsnDuplicates::KeepLast;
    std::deque<TRecent> Recent;  // oldest first
    std::unordered_map<std::int64_t, TjsnJSONValue*> Parsed;  // the recent ones by position
    // Sum of the recent arenas' sizes, added to and taken from by Materialize, so that Bytes need
    // not walk through them.
    std::size_t RecentBytes = 0;
    // Once the document is edited, every element is parsed and stays.
    bool Pinned = false;

    // Defined further down, where TjsnArena is complete; deleting the arenas in Recent needs the
    // full type.
    ~TjsnDeferredItems();
    std::size_t Bytes() const;
    bool Owns(const void* p) const;
    std::int64_t Count() const { return static_cast<std::int64_t>(Offsets32.empty() ? Offsets64.size() : Offsets32.size()); }
    // Where each element's text starts: 32 bits while the text allows.
    std::uint64_t Offset(std::int64_t index) const {
        // The index must be within Count; callers check it. One of the two lists is filled, so an
        // empty Offsets64 means that the offset is in the other.
        const auto i = static_cast<std::size_t>(index);
        return Offsets64.empty() ? Offsets32[i] : Offsets64[i];
    }
    // One array must be built with one textSize, because it picks the list and Count and Offset
    // read a single list. In a text of 5,000,000,000 bytes even an element at offset 1 goes into
    // the 64-bit list.
    void AddOffset(std::uint64_t offset, std::size_t textSize) {
        if (textSize <= UINT32_MAX)
            Offsets32.push_back(static_cast<std::uint32_t>(offset));
        else
            Offsets64.push_back(offset);
    }

private:
    std::vector<std::uint32_t> Offsets32;
    std::vector<std::uint64_t> Offsets64;
};

// Block memory of one document: values, member lists and unescaped texts are
// carved from large blocks and all freed together.
class TjsnArena {
public:
    // The first block is planned at twice the hint, within 1 KiB and 8 MiB: a hint of 300 gives
    // 1024 bytes, a hint of 10,000 gives 20,000. No memory is taken before the first allocation.
    explicit TjsnArena(std::size_t sizeHint)
        : nextSize_(std::clamp<std::size_t>(sizeHint * 2, kMinBlock, kMaxBlock)) {}
    // Frees raw blocks without running destructors of what was placed in them, so objects built in
    // an arena must own nothing outside it.
    ~TjsnArena() {
        while (blocks_) {
            Block* next = blocks_->Next;
            // Blocks from ULargeMemory::AllocateHuge come through here too, so that function has
            // to hand out memory that free accepts.
            std::free(blocks_);
            blocks_ = next;
        }
    }
    // Nodes keep a pointer to their arena, which therefore has to stay at one address. Documents
    // move the unique_ptr instead of the arena.
    TjsnArena(const TjsnArena&) = delete;
    TjsnArena& operator=(const TjsnArena&) = delete;

    // Moves a cursor through the newest block. A request that does not fit opens a new block and
    // leaves the rest of the old one unused.
    void* Allocate(std::size_t size) {
        // Rounds up to a multiple of 8, so that the next address stays aligned for pointers: 13
        // becomes 16, and 16 stays 16.
        size = (size + 7) & ~std::size_t(7);
        // Before the first block both pointers are null, so the room is 0 and a request for memory
        // opens one.
        if (static_cast<std::size_t>(end_ - cur_) < size) NewBlock(size);
        void* p = cur_;
        cur_ += size;
        return p;
    }
    // The memory is raw and no constructor runs, so T must be a plain type whose entries are
    // filled before they are read.
    template <typename T>
    T* AllocateArray(std::int64_t count) {
        return static_cast<T*>(Allocate(sizeof(T) * static_cast<std::size_t>(count)));
    }
    // Copies the text, so that the view outlives the caller's buffer. Empty text gives a null view
    // and takes no memory.
    std::string_view Store(std::string_view text) {
        if (text.empty()) return {};
        char* p = static_cast<char*>(Allocate(text.size()));
        std::memcpy(p, text.data(), text.size());
        return {p, text.size()};
    }
    // The node remembers this arena and takes the lists for later additions from it.
    TjsnJSONObject* NewObject() { return new (Allocate(sizeof(TjsnJSONObject))) TjsnJSONObject(this); }
    TjsnJSONArray* NewArray() { return new (Allocate(sizeof(TjsnJSONArray))) TjsnJSONArray(this); }
    // The node refers to the text instead of copying it. Callers pass a view into Source, text put
    // into the arena by Store, or a literal.
    TjsnJSONImmediate* NewImmediate(TjsnValueKind kind, std::string_view text) {
        if (text.size() > UINT32_MAX) [[unlikely]]
            Misuse("Value text too long");
        return new (Allocate(sizeof(TjsnJSONImmediate))) TjsnJSONImmediate(kind, text);
    }
    // Counts capacities and whole blocks, not the used part, so the result is the memory held and
    // does not shrink when values are deleted.
    std::size_t Bytes() const {
        std::size_t bytes = sizeof(*this) + Source.capacity() + Unescaped.capacity() +
                            PendingPairs.capacity() * sizeof(TjsnJSONPair) +
                            PendingItems.capacity() * sizeof(TjsnJSONValue*);
        for (const Block* b = blocks_; b; b = b->Next) bytes += sizeof(Block) + b->Size;
        return bytes + (Deferred ? Deferred->Bytes() : 0);
    }
    // Whether p is in the memory of this arena's document.
    bool Owns(const void* p) const {
        // The arena of a deferred element answers for the whole document. That lets a value from
        // one element be added to another element or to the main tree.
        if (Main) return Main->Owns(p);
        return OwnsBlock(p) || (Deferred && Deferred->Owns(p));
    }
    // Compares with the whole block, used or not. Doubling block sizes keep the list short enough
    // to walk for a check on each added value.
    bool OwnsBlock(const void* p) const {
        for (const Block* b = blocks_; b; b = b->Next) {
            const char* data = reinterpret_cast<const char*>(b + 1);
            if (p >= data && p < data + b->Size) return true;
        }
        return false;
    }

    // Frees every block but the newest, which the next tree fills from its
    // start: a document parsed again and again allocates nothing once warm.
    void Reset() {
        // The offsets and parsed elements describe the old text, so they go along with it.
        Deferred.reset();
        while (blocks_ && blocks_->Next) {
            Block* older = blocks_->Next;
            blocks_->Next = older->Next;
            std::free(older);
        }
        // The next nodes overwrite those handed out before, which must no longer be used. Source
        // and the pending lists are left alone; the next parse replaces or clears them.
        cur_ = blocks_ ? reinterpret_cast<char*>(blocks_ + 1) : nullptr;
        end_ = blocks_ ? cur_ + blocks_->Size : nullptr;
    }

    // The parsed text; string and number values point into it.
    std::string Source;
    // The parser's pending members and elements and its unescaped text, kept
    // here so that their memory outlives one parse.
    std::vector<TjsnJSONPair> PendingPairs;
    std::vector<TjsnJSONValue*> PendingItems;
    std::string Unescaped;
    // A root array parsed element by element, and the memory of its elements.
    std::unique_ptr<TjsnDeferredItems> Deferred;
    // The arena of such an element: its document's.
    TjsnArena* Main = nullptr;

private:
    // The header's size is a multiple of 8, so the data directly behind it starts aligned.
    struct alignas(8) Block {
        Block* Next;
        std::size_t Size;
    };
    static constexpr std::size_t kMinBlock = 1024;
    static constexpr std::size_t kMaxBlock = 8 << 20;
    static constexpr std::size_t kHugeBlock = 4 << 20;

    void NewBlock(std::size_t size) {
        // A request larger than the planned size gets a block that fits it: with 1024 planned,
        // 5000 bytes make a block of 5016 where the header takes 16.
        std::size_t total = std::max(sizeof(Block) + size, nextSize_);
        void* memory;
        if (total >= kHugeBlock) {
            // Large trees fill whole huge pages, with few page faults.
            total = ULargeMemory::HugeRounded(total);
            memory = ULargeMemory::AllocateHuge(total);
        } else {
            memory = std::malloc(total);
        }
        // Thrown before the list is touched, so the blocks already held stay as they were.
        if (!memory) throw std::bad_alloc();
        auto* b = static_cast<Block*>(memory);
        // New blocks go to the front. Allocate's cursor and Reset both rely on blocks_ being the
        // newest.
        b->Next = blocks_;
        b->Size = total - sizeof(Block);
        blocks_ = b;
        cur_ = reinterpret_cast<char*>(b + 1);
        end_ = cur_ + b->Size;
        // Planned sizes run 1024, 2048, 4096 and so on up to 8 MiB, so a growing tree needs few
        // blocks.
        nextSize_ = std::min(nextSize_ * 2, kMaxBlock);
    }

    char* cur_ = nullptr;
    char* end_ = nullptr;
    Block* blocks_ = nullptr;
    std::size_t nextSize_;  // of the next block, header included
};

TjsnDeferredItems::~TjsnDeferredItems() = default;

// The map's share is an estimate of four pointers an entry, since the size of its nodes is not
// known here.
std::size_t TjsnDeferredItems::Bytes() const {
    return sizeof(*this) + Offsets32.capacity() * sizeof(std::uint32_t) + Offsets64.capacity() * sizeof(std::uint64_t) +
           Parsed.size() * 4 * sizeof(void*) + RecentBytes;
}

// Asks OwnsBlock and not Owns: an element's arena would pass Owns on to the main arena, which
// would ask here again without end.
bool TjsnDeferredItems::Owns(const void* p) const {
    return std::any_of(Recent.begin(), Recent.end(), [p](const TRecent& r) { return r.Arena->OwnsBlock(p); });
}

// An edit of a document whose root array is parsed element by element: the
// array becomes an ordinary one, every element parsed and kept, so that the
// edit lasts and positions may change.
void TjsnJSONValue::KeepElementsOf(const TjsnJSONValue* value) {
    while (value->Owner()) value = value->Owner();
    // The parser defers just a root array, so the topmost owner is the place to look.
    if (value->ValueKind() != TjsnValueKind::Array) return;
    const auto* array = static_cast<const TjsnJSONArray*>(value);
    TjsnDeferredItems* deferred = array->deferred_;
    if (!deferred) return;
    // Set before the loop, so that Materialize parses the elements into the document's own arena
    // and drops none. Elements parsed earlier keep their nodes, and pointers to them stay good.
    deferred->Pinned = true;
    auto* items = array->arena_->AllocateArray<TjsnJSONValue*>(array->count_);
    for (std::int64_t i = 0; i < array->count_; ++i) items[i] = array->Materialize(i);
    // The const is cast away because the array's content stays the same; what changes is how it is
    // stored.
    auto* edited = const_cast<TjsnJSONArray*>(array);
    edited->items_ = items;
    edited->capacity_ = array->count_;
    // Cleared last, since Materialize still reads it in the loop. The record itself stays in the
    // arena, because elements parsed earlier live in the memory it owns.
    edited->deferred_ = nullptr;
}

// ---------------------------------------------------------------------------
// Values

bool TjsnJSONValue::IsImmediate() const {
    const TjsnValueKind kind = ValueKind();
    // Undefined counts as immediate as well.
    return kind != TjsnValueKind::Object && kind != TjsnValueKind::Array;
}

// Needs no parsing for a deferred array, whose count is known from the first pass.
std::int64_t TjsnJSONValue::ChildCount() const {
    switch (ValueKind()) {
        case TjsnValueKind::Object: return static_cast<const TjsnJSONObject*>(this)->count_;
        case TjsnValueKind::Array: return static_cast<const TjsnJSONArray*>(this)->count_;
        default: return 0;
    }
}

std::string TjsnJSONValue::NameAt(std::int64_t index) const {
    if (index < 0 || index >= ChildCount()) return {};
    // Elements are named by their position: index 2 gives "2", which ItemByName turns back into
    // the index.
    if (ValueKind() == TjsnValueKind::Array) return std::to_string(index);
    return std::string(static_cast<const TjsnJSONObject*>(this)->pairs_[index].Name());
}

TjsnJSONValue* TjsnJSONValue::ElementAt(std::int64_t index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    if (ValueKind() == TjsnValueKind::Array) {
        const auto* array = static_cast<const TjsnJSONArray*>(this);
        // From a deferred array the pointer lasts while the element is among the recent ones.
        // Reading further elements may free it; an edit or IncRef made in time keeps it.
        return array->deferred_ ? array->Materialize(index) : array->items_[index];
    }
    return static_cast<const TjsnJSONObject*>(this)->pairs_[index].Value;
}

TjsnJSONValue* TjsnJSONValue::ItemByName(std::string_view name) const {
    switch (ValueKind()) {
        case TjsnValueKind::Object: {
            const auto* object = static_cast<const TjsnJSONObject*>(this);
            // Where the document keeps duplicate names, the first member of that name is found.
            const std::int64_t i = object->IndexOfName(name);
            return i < 0 ? nullptr : object->pairs_[i].Value;
        }
        case TjsnValueKind::Array: {
            std::int64_t index = -1;
            const char* end = name.data() + name.size();
            const auto [ptr, ec] = std::from_chars(name.data(), end, index);
            // The whole name must be the number. "2" finds the third element, while "2x" stops
            // before the end and an empty name has no digits; both become -1, which ElementAt
            // answers with null.
            if (ec != std::errc() || ptr != end || name.empty()) index = -1;
            return ElementAt(index);
        }
        default: return nullptr;
    }
}

std::string TjsnJSONValue::ToString() const {
    TjsnJSONWriter writer;
    WriteTo(writer);
    return writer.Text();
}

void TjsnJSONValue::WriteTo(TjsnJSONWriter& writer) const {
    switch (ValueKind()) {
        case TjsnValueKind::Object: {
            const auto* object = static_cast<const TjsnJSONObject*>(this);
            writer.BeginObject();
            for (std::int64_t i = 0; i < object->count_; ++i) {
                // Members go out in stored order, duplicate names included.
                writer.WriteName(object->pairs_[i].Name());
                object->pairs_[i].Value->WriteTo(writer);
            }
            writer.EndObject();
            break;
        }
        case TjsnValueKind::Array: {
            const auto* array = static_cast<const TjsnJSONArray*>(this);
            writer.BeginArray();
            // ElementAt parses the elements of a deferred array as the writing reaches them, so
            // the whole tree need not be in memory at once.
            for (std::int64_t i = 0; i < array->count_; ++i) array->ElementAt(i)->WriteTo(writer);
            writer.EndArray();
            break;
        }
        case TjsnValueKind::String:
            writer.WriteString(static_cast<const TjsnJSONImmediate*>(this)->Text());
            break;
        case TjsnValueKind::Number:
            // The text goes out as it was read, so 1.50 keeps its last zero and long numbers lose
            // no digits.
            writer.WriteNumber(static_cast<const TjsnJSONImmediate*>(this)->Text());
            break;
        case TjsnValueKind::Boolean:
            writer.WriteBoolean(static_cast<const TjsnJSONImmediate*>(this)->Boolean());
            break;
        // Undefined is written as null too, so an array with placeholders from StoreElement still
        // gives valid JSON.
        default: writer.WriteNull(); break;
    }
}

// The static forms accept null for a missing value, so that lookups can be chained without a check
// after each step.
TjsnValueKind TjsnJSONValue::ValueKind(const TjsnJSONValue* value) {
    return value ? value->ValueKind() : TjsnValueKind::Undefined;
}

std::int64_t TjsnJSONValue::ChildCount(const TjsnJSONValue* value) {
    return value ? value->ChildCount() : 0;
}

std::string TjsnJSONValue::GetName(const TjsnJSONValue* value, std::int64_t index) {
    return value ? value->NameAt(index) : std::string();
}

TjsnJSONValue* TjsnJSONValue::GetElement(const TjsnJSONValue* value, std::int64_t index) {
    return value ? value->ElementAt(index) : nullptr;
}

TjsnJSONValue* TjsnJSONValue::GetItem(const TjsnJSONValue* value, std::string_view name) {
    return value ? value->ItemByName(name) : nullptr;
}

std::string TjsnJSONValue::ToString(const TjsnJSONValue* value) {
    return value ? value->ToString() : std::string();
}

// Unlike ToString, gives a string without quotes and escapes and a missing value as "undefined".
// Objects and arrays come as JSON.
std::string TjsnJSONValue::AsText(const TjsnJSONValue* value) {
    if (!value) return "undefined";
    if (!value->IsImmediate()) return value->ToString();
    return static_cast<const TjsnJSONImmediate*>(value)->AsText();
}

void TjsnJSONValue::CheckAdoptable(const TjsnJSONValue* value, TjsnArena* arena) const {
    if (!value) Misuse("No value to add");
    // Nodes are freed with their document's arena, so a value taken from another document would be
    // left dangling when that one goes.
    if (!arena->Owns(value)) Misuse("Value belongs to another document");
    // Adding a container to itself or to one of its members would make a cycle.
    for (const TjsnJSONValue* v = this; v; v = v->Owner()) {
        if (v == value) Misuse("Value would contain itself");
    }
}

std::string TjsnJSONImmediate::AsText() const {
    switch (ValueKind()) {
        case TjsnValueKind::Null: return "null";
        case TjsnValueKind::String:
        case TjsnValueKind::Number:
        case TjsnValueKind::Boolean: return std::string(Text());
        default: return "undefined";
    }
}

// ---------------------------------------------------------------------------
// Objects and arrays

namespace {

// Takes a value over from a former owner: it stays alive while that owner forgets it.
void TakeOver(TjsnJSONValue* value) {
    // A value without an owner has no release to come, so raising its count would leave one holder
    // too many.
    if (!value || !value->Owner()) return;
    // The release in DeleteIndex then merely lowers the count. Without this it would find no
    // further holder and empty the value before its new owner gets it.
    value->IncRef();
    value->Owner()->ReleaseChild(value);  // its release takes back the count raised here
}

}  // namespace

// Appends without looking for the name, so an existing one is doubled; StoreItem is the way to
// replace it.
void TjsnJSONObject::AddPair(std::string_view name, TjsnJSONValue* value) {
    KeepElementsOf(this);
    CheckAdoptable(value, arena_);
    // An owned value is refused here, while AddElement moves it. StoreItem and StoreElement call
    // TakeOver first for that reason.
    if (value->Owner()) Misuse("Value already has an owner");
    if (name.size() > kMaxNameSize) Misuse("Member name too long");
    if (count_ == capacity_) {
        // Capacities run 8, 18, 30, 45 from an empty object. The outgrown list stays in the arena
        // until that is reset or freed.
        const std::int64_t capacity = capacity_ + capacity_ / 4 + 8;
        auto* pairs = arena_->AllocateArray<TjsnJSONPair>(capacity);
        if (count_) std::memcpy(pairs, pairs_, sizeof(TjsnJSONPair) * static_cast<std::size_t>(count_));
        pairs_ = pairs;
        capacity_ = capacity;
    }
    // The name is copied because the caller's text may be temporary, as it is in CloneInto.
    pairs_[count_++] = MakePair(arena_->Store(name), value);
    value->SetOwner(this);
}

std::int64_t TjsnJSONObject::IndexOfName(std::string_view name) const {
    return IndexOfHashedName(HashName(name), name);
}

// Comparing hashes first spares nearly all text comparisons; the names are still compared, as two
// can share a hash. The hash must come from NameHash. The search is linear and returns the first
// match, or -1.
std::int64_t TjsnJSONObject::IndexOfHashedName(std::uint32_t hash, std::string_view name) const {
    for (std::int64_t i = 0; i < count_; ++i) {
        if (pairs_[i].Hash == hash && pairs_[i].Name() == name) return i;
    }
    return -1;
}

std::int64_t TjsnJSONObject::IndexOfValue(const TjsnJSONValue* value) const {
    for (std::int64_t i = 0; i < count_; ++i) {
        if (pairs_[i].Value == value) return i;
    }
    return -1;
}

void TjsnJSONObject::DeleteIndex(std::int64_t index) {
    // Also takes the -1 of a search that found nothing, so callers can pass the result of
    // IndexOfValue straight on.
    if (index < 0 || index >= count_) return;
    TjsnJSONValue* value = pairs_[index].Value;
    // Value and ownership are read before the following entries move over this one.
    const bool owned = value->Owner() == this;
    std::memmove(pairs_ + index, pairs_ + index + 1,
                 sizeof(TjsnJSONPair) * static_cast<std::size_t>(count_ - index - 1));
    --count_;
    // Released only while this object owns it: a detached value was already let go.
    if (owned) {
        // The link is cut first; otherwise DecRefOrFree would detach the value and come back here
        // to look for an entry already removed.
        value->SetOwner(nullptr);
        value->DecRefOrFree();
    }
}

// Keeps the last member of each name at its own place: a=1, b=2, a=3 becomes b=2, a=3. The order
// of the kept members does not change.
void TjsnJSONObject::RemoveDuplicateNames() {
    if (count_ < 2) return;
    auto same = [this](std::int64_t a, std::int64_t b) {
        return pairs_[a].Hash == pairs_[b].Hash && pairs_[a].Name() == pairs_[b].Name();
    };
    // dropped[i]: a later member has the same name.
    std::vector<bool> dropped;
    constexpr std::int64_t kSmall = 32;
    if (count_ <= kSmall) {
        // Names whose hashes all fall on different bits cannot repeat: the
        // usual small object is done without comparing its members in pairs.
        std::uint64_t bits[4] = {};
        bool collide = false;
        for (std::int64_t i = 0; i < count_; ++i) {
            // The low 8 bits of the hash choose one of 256 marks in four words: 0x1234 gives 0x34,
            // which is 52, so bit 52 of the first word.
            const std::uint32_t h = pairs_[i].Hash & 255;
            const std::uint64_t bit = std::uint64_t{1} << (h & 63);
            collide |= (bits[h >> 6] & bit) != 0;
            bits[h >> 6] |= bit;
        }
        // A shared mark does not prove a repeated name; it merely sends the object on to the
        // comparison in pairs.
        if (!collide) return;
        for (std::int64_t i = 0; i < count_ - 1; ++i) {
            for (std::int64_t j = i + 1; j < count_; ++j) {
                if (same(i, j)) {
                    dropped.resize(static_cast<std::size_t>(count_));
                    // One later match is enough to drop a member. The last of a name finds none
                    // and stays.
                    dropped[i] = true;
                    break;
                }
            }
        }
    } else {
        // Large objects: an open-addressing set of the names met from the end
        // keeps the cost linear.
        std::size_t size = 64;
        while (size < static_cast<std::size_t>(count_) * 2) size *= 2;
        // At least twice as many slots as members, so probing is sure to meet a free one, and a
        // power of two, so a mask can wrap the position: 100 members get 256 slots.
        std::vector<std::int64_t> slots(size, -1);
        // Going backwards, the first of a name to enter the set is its last member, and the
        // earlier ones then meet it as duplicates.
        for (std::int64_t i = count_ - 1; i >= 0; --i) {
            for (std::size_t s = pairs_[i].Hash & (size - 1);; s = (s + 1) & (size - 1)) {
                if (slots[s] < 0) {
                    slots[s] = i;
                    break;
                }
                if (same(slots[s], i)) {
                    dropped.resize(static_cast<std::size_t>(count_));
                    dropped[i] = true;
                    break;
                }
            }
        }
    }
    // The list gets its size with the first duplicate, so an empty one means there is nothing to
    // drop.
    if (dropped.empty()) return;
    std::int64_t n = 0;
    for (std::int64_t i = 0; i < count_; ++i) {
        if (!dropped[i]) {
            // Moves the kept members forward in place; n cannot pass i, so no entry is overwritten
            // before it is read.
            pairs_[n++] = pairs_[i];
        } else if (pairs_[i].Value->Owner() == this) {
            // The value is just cut loose. Its memory stays in the arena until that is reset or
            // freed.
            pairs_[i].Value->SetOwner(nullptr);
        }
    }
    count_ = n;
}

// Appends a value, taking it from its present owner if it has one.
void TjsnJSONArray::AddElement(TjsnJSONValue* value) {
    KeepElementsOf(this);
    CheckAdoptable(value, arena_);
    // Comes before the count is used, because the value may be taken out of this very array:
    // adding x to [x, y] first leaves [y] and then gives [y, x].
    TakeOver(value);
    if (count_ == capacity_) {
        // Capacities run 4, 8, 12, 16, then grow by a quarter to 20, 25 and 31, so that many
        // additions copy the list seldom.
        const std::int64_t capacity = capacity_ > 15 ? capacity_ + capacity_ / 4 : capacity_ + 4;
        auto* items = arena_->AllocateArray<TjsnJSONValue*>(capacity);
        if (count_) std::memcpy(items, items_, sizeof(TjsnJSONValue*) * static_cast<std::size_t>(count_));
        items_ = items;
        capacity_ = capacity;
    }
    items_[count_++] = value;
    value->SetOwner(this);
}

void TjsnJSONArray::DeleteIndex(std::int64_t index) {
    if (index < 0 || index >= count_) return;
    // A deferred array has no list of its own yet; this creates the one that is shifted below.
    KeepElementsOf(this);
    TjsnJSONValue* value = ElementAt(index);
    const bool owned = value->Owner() == this;
    std::memmove(items_ + index, items_ + index + 1,
                 sizeof(TjsnJSONValue*) * static_cast<std::size_t>(count_ - index - 1));
    --count_;
    if (owned) {
        value->SetOwner(nullptr);
        value->DecRefOrFree();
    }
}

// ---------------------------------------------------------------------------
// Holders, storing, cloning and merging

std::uint32_t TjsnJSONValue::NameHash(std::string_view name) {
    // For callers that look up one name many times: the hash is made once and passed to
    // ItemByHashedName or StoreHashedItem.
    return HashName(name);
}

// Counts the holders beyond the first: at 0, the next DecRefOrFree lets the value go.
void TjsnJSONValue::IncRef() {
    // A held element must not be dropped as the oldest of the recent ones, so holding a value
    // makes its whole array ordinary.
    KeepElementsOf(this);
    std::atomic_ref<std::int32_t>(refCount_).fetch_add(1);
}

// Gives up one hold on the value. With none left beyond the first, the value is removed from its
// owner and its members are released in turn, except those that others still hold.
void TjsnJSONValue::DecRefOrFree() {
    KeepElementsOf(this);
    std::atomic_ref<std::int32_t> count(refCount_);
    if (count.load() > 0) {
        count.fetch_sub(1);
        return;
    }
    // The last holder: the value leaves its owner and lets go of its members.
    if (Owner()) DetachFromOwner();
    const std::int64_t n = ChildCount();
    for (std::int64_t i = 0; i < n; ++i) {
        TjsnJSONValue* child = ElementAt(i);
        // The link is cut before the release, or the child would remove itself from the list this
        // loop is walking.
        if (child->Owner() == this) child->SetOwner(nullptr);
        child->DecRefOrFree();
    }
    // No memory is freed here, as the arena has no single release. The node remains as an empty
    // container.
    if (ValueKind() == TjsnValueKind::Object)
        static_cast<TjsnJSONObject*>(this)->count_ = 0;
    else if (ValueKind() == TjsnValueKind::Array)
        static_cast<TjsnJSONArray*>(this)->count_ = 0;
}

void TjsnJSONValue::ReleaseIfAssigned(TjsnJSONValue* value) {
    if (value) value->DecRefOrFree();
}

void TjsnJSONValue::DetachFromOwner() {
    TjsnJSONValue* owner = Owner();
    if (!owner) return;
    // Must come before the link is cleared, because the way up to a deferred root array leads
    // through it.
    KeepElementsOf(this);
    SetOwner(nullptr);
    // The link is cleared first, so the container drops the entry without releasing the value.
    if (owner->ValueKind() == TjsnValueKind::Object) {
        auto* object = static_cast<TjsnJSONObject*>(owner);
        object->DeleteIndex(object->IndexOfValue(this));
    } else {
        auto* array = static_cast<TjsnJSONArray*>(owner);
        for (std::int64_t i = 0; i < array->count_; ++i)
            if (array->ElementAt(i) == this) {
                array->DeleteIndex(i);
                break;
            }
    }
}

// Takes the child out and gives up the container's hold on it, which empties the child unless its
// count was raised before, as TakeOver does. A child that is not found changes nothing.
void TjsnJSONValue::ReleaseChild(TjsnJSONValue* child) {
    KeepElementsOf(this);
    switch (ValueKind()) {
        case TjsnValueKind::Object: {
            auto* object = static_cast<TjsnJSONObject*>(this);
            object->DeleteIndex(object->IndexOfValue(child));
            break;
        }
        case TjsnValueKind::Array: {
            auto* array = static_cast<TjsnJSONArray*>(this);
            for (std::int64_t i = 0; i < array->count_; ++i)
                if (array->ElementAt(i) == child) {
                    array->DeleteIndex(i);
                    break;
                }
            break;
        }
        default: Misuse("An immediate value has no children");
    }
}

namespace {

// Reads the text as a number when nothing else is in it: "12" gives 12, while "12a" and an empty
// text give -1. "-4" gives -4, which StoreItem refuses like -1.
std::int64_t IndexOfText(std::string_view name) {
    std::int64_t index = -1;
    const char* end = name.data() + name.size();
    const auto [ptr, ec] = std::from_chars(name.data(), end, index);
    if (ec != std::errc() || ptr != end || name.empty()) return -1;
    return index;
}

}  // namespace

// Puts a value at a position and releases what stood there. Null removes the entry instead, and
// null for a position that does not exist changes nothing.
void TjsnJSONValue::StoreElement(std::int64_t index, TjsnJSONValue* value) {
    KeepElementsOf(this);
    switch (ValueKind()) {
        case TjsnValueKind::Object: {
            auto* object = static_cast<TjsnJSONObject*>(this);
            // Checked before the members change, so a refused value leaves the object as it was.
            if (value) CheckAdoptable(value, object->arena_);
            if (index >= 0 && index < object->count_) {
                TjsnJSONValue* old = object->pairs_[index].Value;
                if (!value) {
                    object->DeleteIndex(index);
                    return;
                }
                // Nothing to do; going on would take the value out of its own place.
                if (old == value) return;
                TakeOver(value);
                index = std::min(index, object->count_ - 1);  // the move may have shortened this object
                old = object->pairs_[index].Value;
                object->pairs_[index].Value = value;
                value->SetOwner(object);
                // Unlinked before the release, so that the old value does not search this object
                // for an entry that now holds the new one.
                if (old->Owner() == object) old->SetOwner(nullptr);
                old->DecRefOrFree();
            } else if (value) {
                TakeOver(value);
                // A position without a member becomes a name: 7 in an object of two members adds
                // the member "7".
                object->AddPair(std::to_string(index), value);
            }
            return;
        }
        case TjsnValueKind::Array: {
            auto* array = static_cast<TjsnJSONArray*>(this);
            if (index < 0) Misuse(("Invalid array index \"" + std::to_string(index) + "\"").c_str());
            if (value) {
                CheckAdoptable(value, array->arena_);
                TakeOver(value);
            }
            if (index < array->count_) {
                TjsnJSONValue* old = array->ElementAt(index);
                if (old == value) return;
                // Removing the last element shortens the array. Further in, a placeholder keeps
                // the later positions: [1,2,3] without index 1 stays three long and is written as
                // [1,null,3].
                if (!value) {
                    if (index == array->count_ - 1) {
                        array->DeleteIndex(index);
                        return;
                    }
                    value = array->arena_->NewImmediate(TjsnValueKind::Undefined, {});
                }
                array->items_[index] = value;
                value->SetOwner(array);
                if (old->Owner() == array) old->SetOwner(nullptr);
                old->DecRefOrFree();
            } else if (value) {
                while (array->count_ < index) array->AddElement(array->arena_->NewImmediate(TjsnValueKind::Undefined, {}));
                // The gap is filled by now: for index 4 of a one-element array three Undefined
                // values were added first, so the value lands at the index asked for.
                array->AddElement(value);
            }
            return;
        }
        default:
            Misuse(("Can't set element \"" + std::to_string(index) + "\" of immediate value").c_str());
    }
}

// Replaces the first member of that name or adds a new one. Null removes the member, and null for
// an absent name does nothing. For an array, the name must be a position.
void TjsnJSONValue::StoreItem(std::string_view name, TjsnJSONValue* value) {
    switch (ValueKind()) {
        case TjsnValueKind::Object: {
            auto* object = static_cast<TjsnJSONObject*>(this);
            const std::int64_t i = object->IndexOfName(name);
            if (i >= 0) {
                StoreElement(i, value);
            } else if (value) {
                // Checked before TakeOver; a value refused later, in AddPair, would already have
                // lost its former owner.
                CheckAdoptable(value, object->arena_);
                TakeOver(value);
                object->AddPair(name, value);
            }
            return;
        }
        case TjsnValueKind::Array: {
            const std::int64_t i = IndexOfText(name);
            if (i < 0) Misuse(("Invalid array member \"" + std::string(name) + "\"").c_str());
            StoreElement(i, value);
            return;
        }
        default: Misuse(("Can't set member \"" + std::string(name) + "\" of immediate value").c_str());
    }
}

void TjsnJSONValue::StoreHashedItem(std::uint32_t hash, std::string_view name, TjsnJSONValue* value) {
    // Array elements are found by position, so the hash has no use there.
    if (ValueKind() != TjsnValueKind::Object) return StoreItem(name, value);
    auto* object = static_cast<TjsnJSONObject*>(this);
    const std::int64_t i = object->IndexOfHashedName(hash, name);
    if (i >= 0)
        StoreElement(i, value);
    else
        StoreItem(name, value);
}

void TjsnJSONValue::StoreHashedItem(TjsnJSONValue* target, std::uint32_t hash, std::string_view name,
                                    TjsnJSONValue* value) {
    // Reading from a missing value gives null, but storing into one is an error, as the stored
    // value would be lost unnoticed.
    if (!target) Misuse(("Can't set member \"" + std::string(name) + "\" of Undefined").c_str());
    target->StoreHashedItem(hash, name, value);
}

TjsnJSONValue* TjsnJSONValue::ItemByHashedName(std::uint32_t hash, std::string_view name) const {
    if (ValueKind() != TjsnValueKind::Object) return ItemByName(name);
    const auto* object = static_cast<const TjsnJSONObject*>(this);
    const std::int64_t i = object->IndexOfHashedName(hash, name);
    return i < 0 ? nullptr : object->pairs_[i].Value;
}

namespace {

// Copies names and texts along with the nodes into the target arena, so the clone does not depend
// on the source document. A child is finished before it is added, while its container has no owner
// yet, which keeps AddPair's walks up the owners to a single step.
TjsnJSONValue* CloneInto(const TjsnJSONValue& value, TjsnArena& arena, int depth) {
    // Trees built by hand have no limit of their own, so the depth is bounded here to protect the
    // stack.
    if (depth > kMaxDepth) Misuse("Nesting too deep to clone");
    switch (value.ValueKind()) {
        case TjsnValueKind::Object: {
            TjsnJSONObject* copy = arena.NewObject();
            for (std::int64_t i = 0; i < value.ChildCount(); ++i)
                copy->AddPair(value.NameAt(i), CloneInto(*value.ElementAt(i), arena, depth + 1));
            return copy;
        }
        case TjsnValueKind::Array: {
            TjsnJSONArray* copy = arena.NewArray();
            for (std::int64_t i = 0; i < value.ChildCount(); ++i)
                copy->AddElement(CloneInto(*value.ElementAt(i), arena, depth + 1));
            return copy;
        }
        default: {
            const auto& immediate = static_cast<const TjsnJSONImmediate&>(value);
            // A boolean's text is a literal and needs no copy.
            const std::string_view text = immediate.ValueKind() == TjsnValueKind::Boolean
                                              ? BooleanText(immediate.Boolean())
                                              : arena.Store(immediate.Text());
            return arena.NewImmediate(immediate.ValueKind(), text);
        }
    }
}

}  // namespace

TjsnJSONValue* TjsnJSONValue::CloneValue(TjsnJSONDocument& document) const {
    return CloneInto(*this, document.Arena(), 0);
}

TjsnJSONValue* TjsnJSONValue::CloneValue(const TjsnJSONValue* value, TjsnJSONDocument& document) {
    return value ? value->CloneValue(document) : nullptr;
}

// Extends this object with copies of the other's members. A name present in both is replaced
// whole, not merged: {"a":{"x":1}} extended with {"a":{"y":2}} gives {"a":{"y":2}}.
void TjsnJSONValue::MergeFrom(const TjsnJSONValue& other) {
    KeepElementsOf(this);
    switch (ValueKind()) {
        case TjsnValueKind::Object: {
            if (other.ValueKind() != TjsnValueKind::Object) Misuse("Can only extend Object with Object");
            auto* object = static_cast<TjsnJSONObject*>(this);
            if (&other == this) return;  // every member is there already
            const std::int64_t n = other.ChildCount();
            for (std::int64_t i = 0; i < n; ++i) {
                const auto& pair = static_cast<const TjsnJSONObject&>(other).pairs_[i];
                // Copied rather than moved, because the other object keeps its members and may
                // belong to another document.
                TjsnJSONValue* copy = CloneInto(*pair.Value, *object->arena_, 0);
                // The hash stored with the other's member serves here too, as both come from
                // HashName.
                const std::int64_t at = object->IndexOfHashedName(pair.Hash, pair.Name());
                if (at >= 0)
                    StoreElement(at, copy);
                else
                    object->AddPair(pair.Name(), copy);
            }
            return;
        }
        case TjsnValueKind::Array: Misuse("Cannot extend arrays (yet)");
        default: Misuse("Cannot extend immediate values");
    }
}

// Differs from JavaScript for numbers: the text decides, not the amount, so 0 is not false-like.
// Objects and arrays are not either, even when empty.
bool TjsnJSONValue::IsFalseLike() const {
    switch (ValueKind()) {
        case TjsnValueKind::Undefined:
        case TjsnValueKind::Null: return true;
        case TjsnValueKind::String:
        case TjsnValueKind::Number: return static_cast<const TjsnJSONImmediate*>(this)->Text().empty();
        case TjsnValueKind::Boolean: return !static_cast<const TjsnJSONImmediate*>(this)->Boolean();
        default: return false;
    }
}

void TjsnJSONImmediate::SetIsNull(bool isNull) {
    KeepElementsOf(this);
    if (isNull) {
        SetKind(TjsnValueKind::Null);
        data_ = nullptr;
        size_ = 0;
    } else if (ValueKind() == TjsnValueKind::Null) {
        // Leaving null makes the value an empty string. A value that was not null keeps its kind
        // and text.
        SetKind(TjsnValueKind::String);
        data_ = nullptr;
        size_ = 0;
    }
}

// ---------------------------------------------------------------------------
// Documents

TjsnJSONDocument::TjsnJSONDocument() = default;
// Defined here because freeing the arena needs its full type.
TjsnJSONDocument::~TjsnJSONDocument() = default;
// The nodes stay where they are, so pointers to them remain good under the new document. The old
// one is left without a root, since its arena is gone.
TjsnJSONDocument::TjsnJSONDocument(TjsnJSONDocument&& other) noexcept
    : arena_(std::move(other.arena_)),
      root_(std::exchange(other.root_, nullptr)),
      ignoredText_(std::move(other.ignoredText_)) {}

TjsnJSONDocument& TjsnJSONDocument::operator=(TjsnJSONDocument&& other) noexcept {
    // Frees the tree this document held until now; pointers into that tree end here.
    arena_ = std::move(other.arena_);
    root_ = std::exchange(other.root_, nullptr);
    ignoredText_ = std::move(other.ignoredText_);
    return *this;
}

// Gives the memory back, whereas Parse keeps some of it for the next text.
void TjsnJSONDocument::Release() {
    root_ = nullptr;
    ignoredText_.clear();
    arena_.reset();
}

std::size_t TjsnJSONDocument::MemorySize() const {
    return arena_ ? arena_->Bytes() : 0;
}

TjsnArena& TjsnJSONDocument::Arena() {
    // Made on first use, so an empty document holds no arena and a tree can be built without
    // parsing a text first.
    if (!arena_) arena_ = std::make_unique<TjsnArena>(0);
    return *arena_;
}

TjsnJSONObject* TjsnJSONDocument::NewObject() {
    return Arena().NewObject();
}
TjsnJSONArray* TjsnJSONDocument::NewArray() {
    return Arena().NewArray();
}

// Takes the plain text, not its JSON form: quotes and escapes are added when it is written.
TjsnJSONImmediate* TjsnJSONDocument::NewString(std::string_view text) {
    return Arena().NewImmediate(TjsnValueKind::String, Arena().Store(text));
}

// The text is written out as given, without quotes, so it must be a valid JSON number.
TjsnJSONImmediate* TjsnJSONDocument::NewNumber(std::string_view text) {
    return Arena().NewImmediate(TjsnValueKind::Number, Arena().Store(text));
}

TjsnJSONImmediate* TjsnJSONDocument::NewBoolean(bool value) {
    return Arena().NewImmediate(TjsnValueKind::Boolean, BooleanText(value));
}

TjsnJSONImmediate* TjsnJSONDocument::NewNull() {
    return Arena().NewImmediate(TjsnValueKind::Null, std::string_view());
}

void TjsnJSONDocument::SetRoot(TjsnJSONValue* value) {
    // A value still inside a container must be detached first. Null is accepted and leaves the
    // document without a root; the former root's memory stays in the arena.
    if (value && (!Arena().Owns(value) || value->Owner()))
        Misuse("Root must be a free value of this document");
    root_ = value;
}

// ---------------------------------------------------------------------------
// Writer

namespace {

void AppendHexEscape(std::string& out, unsigned unit) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04X", unit);
    out.append(buf, 6);
}

// Code points from 256 up are escaped (as surrogate pairs beyond U+FFFF),
// control characters too; bytes that are no UTF-8 go out as U+FFFD.
void AppendLiteral(std::string& out, std::string_view s) {
    out += '"';
    // Start of the plain bytes not yet copied. They go out in one append when a character needs an
    // escape, which is faster than byte by byte.
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '/') {
            ++i;
            continue;
        }
        out.append(s.data() + run, i - run);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '/': out += "\\/"; break;
                case 8: out += "\\b"; break;
                case 9: out += "\\t"; break;
                case 10: out += "\\n"; break;
                case 12: out += "\\f"; break;
                case 13: out += "\\r"; break;
                default: AppendHexEscape(out, c); break;  // NUL included: the rest is kept
            }
            ++i;
        } else {
            std::size_t next = i;
            const char32_t cp = UUtf8::Decode(s, next);
            if (cp < 0x100 && next - i > 1) {
                out.append(s.data() + i, next - i);
            } else {
                UUtf8::ForEachUtf16Unit(cp, [&out](char16_t unit) { AppendHexEscape(out, unit); });
            }
            i = next;
        }
        run = i;
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

}  // namespace

// Adds the comma that an earlier element calls for, and refuses a value where a name is due or
// where the text is complete.
void TjsnJSONWriter::BeforeValue() {
    switch (state_) {
        case TState::ObjectStart:
        case TState::Member: throw EjsnJSONWriterError("Name expected");
        case TState::Element: text_ += ','; break;
        case TState::Done: Misuse("A complete value is written already");
        default: break;
    }
}

// Moves on from the place the value filled. Element stays Element, and at the top level Done lets
// no second value follow.
void TjsnJSONWriter::AfterValue() {
    switch (state_) {
        case TState::Start: state_ = TState::Done; break;
        case TState::Name: state_ = TState::Member; break;
        case TState::ArrayStart: state_ = TState::Element; break;
        default: break;
    }
}

// Saves the outer state as it is before the value, so that the matching End method can restore it
// and let AfterValue advance it. For {"a":[1]} the array saves Name; its end restores Name, which
// turns into Member, and the object's end leads from Start to Done.
void TjsnJSONWriter::Begin(TState state, char bracket) {
    BeforeValue();
    stack_.push_back(state_);
    state_ = state;
    text_ += bracket;
}

void TjsnJSONWriter::BeginObject() {
    Begin(TState::ObjectStart, '{');
}
void TjsnJSONWriter::BeginArray() {
    Begin(TState::ArrayStart, '[');
}

void TjsnJSONWriter::EndObject() {
    // After a name without its value the state is Name, so the object cannot be closed yet.
    if (state_ != TState::ObjectStart && state_ != TState::Member)
        throw EjsnJSONWriterError("Value expected");
    state_ = stack_.back();
    stack_.pop_back();
    text_ += '}';
    AfterValue();
}

void TjsnJSONWriter::EndArray() {
    if (state_ != TState::ArrayStart && state_ != TState::Element) Misuse("No array to end");
    state_ = stack_.back();
    stack_.pop_back();
    text_ += ']';
    AfterValue();
}

// Also writes the comma between members. Names are escaped like strings, and repeated ones are not
// noticed.
void TjsnJSONWriter::WriteName(std::string_view name) {
    if (state_ == TState::Member) {
        text_ += ',';
    } else if (state_ != TState::ObjectStart) {
        Misuse("A name belongs inside an object");
    }
    AppendLiteral(text_, name);
    text_ += ':';
    state_ = TState::Name;
}

void TjsnJSONWriter::WriteString(std::string_view text) {
    BeforeValue();
    AppendLiteral(text_, text);
    AfterValue();
}

void TjsnJSONWriter::WriteNumber(std::string_view text) {
    BeforeValue();
    text_ += text;
    AfterValue();
}

void TjsnJSONWriter::WriteBoolean(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    AfterValue();
}

void TjsnJSONWriter::WriteNull() {
    BeforeValue();
    text_ += "null";
    AfterValue();
}

// ---------------------------------------------------------------------------
// Parser

namespace {

// The range 9 to 13 is tab, line feed, vertical tab, form feed and carriage return. Standard JSON
// does not know the vertical tab and form feed as blanks; here they pass.
constexpr bool IsBlank(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// Characters that continue a number.
constexpr std::array<bool, 256> kNumberChars = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("+-.0123456789Ee")) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// The 0 that stands for the end of the text gives -1 as well, so an escape cut off there fails
// like one with a bad digit.
int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// How a character shows in a message: controls as their number, ASCII as itself.
std::string CharText(char32_t cp) {
    if (cp < 32) return std::to_string(cp);
    if (cp < 128) return std::string(1, static_cast<char>(cp));
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// Counts the bytes that start a character, leaving out UTF-8 continuation bytes, so the two bytes
// of é count once.
std::int64_t CountChars(const char* from, const char* to) {
    std::int64_t n = 0;
    for (; from < to; ++from) n += (static_cast<unsigned char>(*from) & 0xC0) != 0x80;
    return n;
}

}  // namespace

// One parse: the cursor over the text, the line count for messages, and the
// stacks where members and elements wait until their container is complete.
class TjsnJSONParserState {
public:
    // A parse of the arena's source from offset, into values (the arena's own by default).
    TjsnJSONParserState(TjsnArena& arena, TjsnDuplicates duplicates, TjsnArena* values = nullptr,
                        std::uint64_t offset = 0)
        : arena_(arena),
          values_(values ? values : &arena),
          text_(arena.Source.data()),
          cur_(text_ + offset),
          end_(text_ + arena.Source.size()),
          keepLast_(duplicates == TjsnDuplicates::KeepLast),
          pairs_(arena.PendingPairs),
          items_(arena.PendingItems),
          unescaped_(arena.Unescaped) {
        // A parse that failed may have left entries behind.
        pairs_.clear();
        items_.clear();
    }

    // Null means that no value begins here: the text has ended or a closing bracket was read.
    // terminator_ then holds 0 or that bracket.
    TjsnJSONValue* ParseValue();
    // After the root value: where the text it leaves unread begins, blanks and comments
    // skipped; empty when nothing is left.
    std::string IgnoredTextPlace() {
        if (terminator_ == 0) return {};
        const unsigned char c = SkipBlanksAndComments(terminator_);
        // A NUL inside the text reads as 0 as well; the cursor tells it from the end.
        if (c == 0 && cur_ == end_) return {};
        return LocationText();
    }
    // A root array is checked whole, but its elements are kept only as their places in the text.
    void DeferRootArray() { deferRoot_ = true; }
    // An element of a deferred array, parsed at the depth it has in the text.
    TjsnJSONValue* ParseElement() {
        // The first pass read the element at this depth too, so nesting that was accepted then is
        // not refused now.
        depth_ = 1;
        return ParseValue();
    }

private:
    // Reads one byte; the end reads as 0 and is never passed. Line feeds are counted.
    unsigned char Next() {
        const auto c = static_cast<unsigned char>(*cur_);
        if (cur_ < end_) {
            ++cur_;
            if (c == '\n') {
                // Points at the line feed itself, which is why LocationText counts columns from
                // the byte after it.
                lineStart_ = cur_ - 1;
                ++line_;
            }
        }
        return c;
    }

    // Where the character just read starts (the end for the end of the text).
    const char* LastRead(unsigned char c) const { return c == 0 && cur_ == end_ ? end_ : cur_ - 1; }
    [[noreturn]] void Fail(const std::string& reason) const;
    // The character that starts at `at`, quoted into the reason.
    [[noreturn]] void FailAt(const char* reason, const char* at, const char* after = "") const;
    std::string LocationText() const;

    void SkipComment();
    unsigned char SkipBlanksAndComments(unsigned char c);
    const char* FindQuoteOrBackslash(const char* q) const;
    std::string_view ParseString();
    std::string_view ParseEscapedString(const char* start, const char* q);
    TjsnJSONValue* ParseObject();
    TjsnJSONValue* ParseArray();
    TjsnJSONValue* ParseDeferredArray();
    TjsnJSONValue* ParseRawText(const char* start);
    TjsnJSONValue* ParseWord(unsigned char first);
    void Enter();
    // Between members and elements: a stop of the thread's work ends a long parse (EAbort).
    void Tick() {
        // The mask lets one call in 4096 make the check, which keeps its cost out of the common
        // path.
        if ((++ticks_ & 4095) == 0) UCancel::Check();
    }
    // A container is complete; it consumed nothing after its closing bracket.
    void Leave() {
        // A blank stands for a character not read yet, so AfterTerminator goes on to read the next
        // one.
        terminator_ = ' ';
        --depth_;
    }
    // The first character after a value that is no blank.
    unsigned char AfterTerminator() {
        // A number has already read the character behind it: after 12 in [12,3] this is the comma.
        // After strings, words and containers it is the blank they leave.
        unsigned char c = terminator_;
        while (IsBlank(c)) c = Next();
        return c;
    }
    // Moves the entries a container left on a pending stack into an array of its own.
    template <typename T>
    std::int64_t TakePending(std::vector<T>& pending, std::size_t base, T*& items) {
        // Nested containers share the stack, each owning the entries from its base up. In
        // [1,[2,3],4] the inner array starts at base 1, takes 2 and 3, cuts the stack back to one
        // entry and is then pushed itself.
        const std::size_t count = pending.size() - base;
        if (count) {
            items = values_->AllocateArray<T>(static_cast<std::int64_t>(count));
            std::memcpy(items, pending.data() + base, sizeof(T) * count);
            pending.resize(base);
        }
        return static_cast<std::int64_t>(count);
    }

    TjsnArena& arena_;
    TjsnArena* values_;  // where values go
    const char* const text_;
    const char* cur_;
    const char* const end_;       // *end_ is the terminating NUL of the source
    const char* lineStart_ = {};  // the last line feed read
    std::int64_t line_ = 0;
    unsigned char terminator_ = ' ';
    const bool keepLast_;
    int depth_ = 0;
    bool deferRoot_ = false;
    std::uint32_t ticks_ = 0;
    std::vector<TjsnJSONPair>& pairs_;
    std::vector<TjsnJSONValue*>& items_;
    std::string& unescaped_;
};

std::string TjsnJSONParserState::LocationText() const {
    // On the first line the column equals the offset, so the offset is left out. Characters read
    // so far are counted, which makes the one last read number 1 or higher.
    if (line_ == 0) return "line 1, col " + std::to_string(CountChars(text_, cur_));
    return "line " + std::to_string(line_ + 1) + ", col " + std::to_string(CountChars(lineStart_ + 1, cur_)) +
           " (offset " + std::to_string(CountChars(text_, cur_)) + ")";
}

void TjsnJSONParserState::Fail(const std::string& reason) const {
    throw EjsnJSONParseError(reason + ", at " + LocationText());
}

// The quoted character comes from at, but the place in the message comes from cur_, so code that
// scans ahead sets cur_ before it calls this.
void TjsnJSONParserState::FailAt(const char* reason, const char* at, const char* after) const {
    // Stays 0 at the end of the text, which the message shows as "0".
    char32_t cp = 0;
    if (at < end_) {
        std::size_t pos = static_cast<std::size_t>(at - text_);
        cp = UUtf8::Decode(std::string_view(text_, static_cast<std::size_t>(end_ - text_)), pos);
    }
    Fail(std::string(reason) + " \"" + CharText(cp) + "\"" + after);
}

void TjsnJSONParserState::Enter() {
    if (++depth_ > kMaxDepth) Fail("Nesting deeper than " + std::to_string(kMaxDepth) + " levels");
}

// After a "/": a line comment runs to a line break, a block comment to "*/";
// any other character is skipped with the "/".
void TjsnJSONParserState::SkipComment() {
    const unsigned char kind = Next();
    if (kind == '/') {
        // A comment that the text ends in is accepted, for both kinds.
        while (cur_ < end_) {
            const unsigned char c = Next();
            if (c == '\n' || c == '\r') break;
        }
    } else if (kind == '*') {
        while (cur_ < end_) {
            if (Next() == '*' && *cur_ == '/') {
                Next();
                break;
            }
        }
    }
}

unsigned char TjsnJSONParserState::SkipBlanksAndComments(unsigned char c) {
    for (;;) {
        if (IsBlank(c)) {
            c = Next();
        } else if (c == '/') {
            SkipComment();
            c = Next();
        } else {
            return c;
        }
    }
}

TjsnJSONValue* TjsnJSONParserState::ParseValue() {
    for (;;) {
        const char* at = cur_;
        const unsigned char c = Next();
        switch (c) {
            case '\t':
            case '\n':
            case '\v':
            case '\f':
            case '\r':
            case ' ': continue;
            case '/': SkipComment(); continue;
            case '"': {
                const std::string_view text = ParseString();
                terminator_ = ' ';
                return values_->NewImmediate(TjsnValueKind::String, text);
            }
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': {
                // Numbers keep their text; nothing checks its shape.
                const char* q = cur_;
                while (kNumberChars[static_cast<unsigned char>(*q)]) ++q;
                // The scan needs no check for the end, since the NUL behind the text is no number
                // character.
                cur_ = q;
                // Read through Next, so that a line feed right behind the number is counted;
                // terminator_ hands the character to the container.
                terminator_ = Next();
                return values_->NewImmediate(TjsnValueKind::Number, std::string_view(at, q - at));
            }
            case 'I':
            case 'N':
            case 'O': return ParseRawText(at);
            case 'f':
            case 'n':
            case 't': return ParseWord(c);
            case '{': return ParseObject();
            case '[': return ParseArray();
            case ']':
            // No value, but perhaps the end of an array. Whether it is the right bracket is for
            // the caller to decide.
            case '}': terminator_ = c; return nullptr;
            case 0:
                // A NUL before the end is a bad character, not the end of the text.
                if (at == end_) {
                    terminator_ = 0;
                    return nullptr;
                }
                [[fallthrough]];
            default: FailAt("Invalid value start character", at);
        }
    }
}

// Texts such as NaN, Infinity or ObjectId(...) are kept raw up to the next "," or "}".
TjsnJSONValue* TjsnJSONParserState::ParseRawText(const char* start) {
    // Blanks before the stop belong to the text: {"a": NaN } gives "NaN " with its blank. The
    // value is a String, so writing it adds quotes.
    const char* stop = end_;
    terminator_ = 0;
    while (cur_ < end_) {
        const unsigned char c = Next();
        if (c == ',' || c == '}') {
            terminator_ = c;
            stop = cur_ - 1;
            break;
        }
    }
    return values_->NewImmediate(TjsnValueKind::String, std::string_view(start, stop - start));
}

// The first letter is read already, so the rest is compared. What follows the word is checked by
// the container: the x in [truex] is refused as a bad termination.
TjsnJSONValue* TjsnJSONParserState::ParseWord(unsigned char first) {
    const std::string_view rest = first == 't' ? "rue" : first == 'f' ? "alse" : "ull";
    for (const char expected : rest) {
        if (Next() != static_cast<unsigned char>(expected)) Fail("Invalid immediate value");
    }
    terminator_ = ' ';
    if (first == 'n') return values_->NewImmediate(TjsnValueKind::Null, {});
    return values_->NewImmediate(TjsnValueKind::Boolean, BooleanText(first == 't'));
}

const char* TjsnJSONParserState::FindQuoteOrBackslash(const char* q) const {
    // The method takes the first byte of the text to be the lowest of the word, so other byte
    // orders go straight to the plain loop.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHigh = 0x8080808080808080ull;
        while (end_ - q >= 8) {
            std::uint64_t v;
            std::memcpy(&v, q, 8);
            // The XOR turns a sought byte into 0, and the subtraction below sets the high bit of
            // zero bytes. A borrow can flag a wrong byte just above a true hit, which does no harm
            // as the lowest one counts.
            const std::uint64_t quote = v ^ (kOnes * '"');
            const std::uint64_t slash = v ^ (kOnes * '\\');
            // The lowest flagged byte is the first quote or backslash.
            const std::uint64_t hit = (((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & kHigh;
            // For ab"cdefg the lowest flagged bit is 23, and 23 >> 3 gives 2, the position of the
            // quote.
            if (hit) return q + (std::countr_zero(hit) >> 3);
            q += 8;
        }
    }
    while (q < end_ && *q != '"' && *q != '\\') ++q;
    // Equals end_ when neither was found, which ParseEscapedString reports as unterminated.
    return q;
}

// After the opening quote. A string without escapes is a view into the source.
std::string_view TjsnJSONParserState::ParseString() {
    const char* start = cur_;
    const char* q = FindQuoteOrBackslash(start);
    if (q < end_ && *q == '"') {
        cur_ = q + 1;
        return std::string_view(start, q - start);
    }
    return ParseEscapedString(start, q);
}

// Alternates between one decoded escape and the plain stretch up to the next quote or backslash.
// On entry q is at the first backslash or at the end of the text, and the part before it is known
// to be plain.
std::string_view TjsnJSONParserState::ParseEscapedString(const char* start, const char* q) {
    unescaped_.assign(start, q);
    // Reads one character of an escape; the end of the text reads as 0.
    auto read = [this](const char*& p, const char*& at) -> unsigned char {
        at = p;
        if (p >= end_) return 0;
        return static_cast<unsigned char>(*p++);
    };
    auto readUnit = [&](const char*& p) -> char32_t {
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char* at;
            const int d = HexDigit(read(p, at));
            if (d < 0) {
                cur_ = p;
                FailAt("Invalid unicode hex character", at);
            }
            // Digits add up from the left: 00E9 gives 14 * 16 + 9 = 233.
            unit = unit * 16 + static_cast<char32_t>(d);
        }
        return unit;
    };
    for (;;) {
        if (q >= end_) {
            // Set back to where the string begins, which helps more in the message than the end of
            // the text.
            cur_ = start;
            Fail("Unterminated UnicodeString");
        }
        if (*q == '"') break;
        ++q;  // the backslash
        const char* at;
        const unsigned char c = read(q, at);
        switch (c) {
            case '"':
            case '\'':
            case '/':
            case '\\': unescaped_ += static_cast<char>(c); break;
            case 'b': unescaped_ += '\b'; break;
            case 'f': unescaped_ += '\f'; break;
            case 'n': unescaped_ += '\n'; break;
            case 'r': unescaped_ += '\r'; break;
            case 't': unescaped_ += '\t'; break;
            case 'u': {
                char32_t cp = readUnit(q);
                // A high surrogate and the low one of the next escape make one character.
                if (UUtf8::IsHighSurrogate(cp) && end_ - q >= 6 && q[0] == '\\' && q[1] == 'u') {
                    // Reads ahead without moving q. If the second escape is no low surrogate, it
                    // is left to be decoded in its own turn. D83D followed by DE00 joins to
                    // U+1F600.
                    const char* p = q + 2;
                    long low = 0;
                    for (int i = 0; i < 4 && low >= 0; ++i) {
                        const int d = HexDigit(static_cast<unsigned char>(p[i]));
                        low = d < 0 ? -1 : low * 16 + d;
                    }
                    if (low >= 0 && UUtf8::IsLowSurrogate(static_cast<char32_t>(low))) {
                        cp = UUtf8::JoinSurrogates(cp, static_cast<char32_t>(low));
                        q += 6;
                    }
                }
                UUtf8::Append(unescaped_, cp);  // a lone surrogate becomes U+FFFD
                break;
            }
            default: cur_ = q; FailAt("Invalid character", at, " after escape");
        }
        const char* next = FindQuoteOrBackslash(q);
        unescaped_.append(q, next);
        q = next;
    }
    cur_ = q + 1;
    // Copied into the arena, since the buffer is reused by the next string with escapes.
    return values_->Store(unescaped_);
}

// Collects members on the shared stack, then gives the object a list of exactly their number. The
// text must have its names in double quotes.
TjsnJSONValue* TjsnJSONParserState::ParseObject() {
    Enter();
    TjsnJSONObject* object = values_->NewObject();
    const std::size_t base = pairs_.size();
    unsigned char c;
    for (;;) {
        c = SkipBlanksAndComments(Next());
        // A closing brace after a comma ends up here with members present, so {"a":1,} is refused,
        // unlike [1,].
        if (c != '"') {
            if (pairs_.size() == base) break;  // "{}" or only a comment
            FailAt("Invalid object pair name start character", LastRead(c));
        }
        const std::string_view name = ParseString();
        if (name.size() > kMaxNameSize) Fail("Member name too long");
        // Blanks may stand before the colon, comments may not.
        c = Next();
        while (IsBlank(c)) c = Next();
        if (c != ':') FailAt("Invalid object pair name separator character", LastRead(c));
        TjsnJSONValue* value = ParseValue();
        // ParseValue met a bracket or the end of the text, as in {"a":}.
        if (!value) Fail("Missing element value");
        Tick();
        value->SetOwner(object);
        pairs_.push_back(MakePair(name, value));
        c = AfterTerminator();
        if (c != ',') break;
    }
    // A comment may close the object, not stand before its comma.
    c = SkipBlanksAndComments(c);
    if (c != '}') FailAt("Invalid object termination character", LastRead(c));
    // Capacity equals the count, so the first AddPair on a parsed object copies the list to a
    // larger one.
    object->count_ = object->capacity_ = TakePending(pairs_, base, object->pairs_);
    // Works on the finished list and so has to follow TakePending. The room of dropped members
    // remains as capacity for later additions.
    if (keepLast_) object->RemoveDuplicateNames();
    Leave();
    return object;
}

TjsnJSONValue* TjsnJSONParserState::ParseArray() {
    // Depth 0 is the root, so arrays inside it, or inside a root object, are parsed in full.
    if (deferRoot_ && depth_ == 0) return ParseDeferredArray();
    Enter();
    TjsnJSONArray* array = values_->NewArray();
    const std::size_t base = items_.size();
    unsigned char c;
    for (;;) {
        TjsnJSONValue* value = ParseValue();
        // Ends an empty array, and also lets a comma stand before the bracket: [1,] has one
        // element.
        if (!value) {
            c = terminator_;
            break;
        }
        Tick();
        value->SetOwner(array);
        items_.push_back(value);
        c = AfterTerminator();
        if (c != ',') break;
    }
    c = SkipBlanksAndComments(c);
    if (c != ']') FailAt("Invalid array termination character", LastRead(c));
    array->count_ = array->capacity_ = TakePending(items_, base, array->items_);
    Leave();
    return array;
}

// Each element is parsed as ParseArray would, into memory that the next one
// reuses; what stays is where it starts.
TjsnJSONValue* TjsnJSONParserState::ParseDeferredArray() {
    Enter();
    TjsnJSONArray* array = arena_.NewArray();
    auto deferred = std::make_unique<TjsnDeferredItems>();
    deferred->Duplicates = keepLast_ ? TjsnDuplicates::KeepLast : TjsnDuplicates::KeepAll;
    // Holds the nodes of one element at a time; they are needed just to check the text. The
    // array's own node was made in the document's arena, where it stays.
    TjsnArena scratch(0);
    values_ = &scratch;
    unsigned char c;
    for (;;) {
        // Taken before ParseValue skips blanks and comments, which the second parse skips again.
        // In "[1, 2]" the offsets are 1 and 3, the latter at the blank.
        const auto at = static_cast<std::uint64_t>(cur_ - text_);
        if (!ParseValue()) {
            c = terminator_;
            break;
        }
        deferred->AddOffset(at, arena_.Source.size());
        // Done after each element, so the memory needed follows the largest element and not the
        // whole array.
        scratch.Reset();
        c = AfterTerminator();
        if (c != ',') break;
    }
    values_ = &arena_;
    c = SkipBlanksAndComments(c);
    if (c != ']') FailAt("Invalid array termination character", LastRead(c));
    // The elements have no list until the document is edited.
    array->count_ = deferred->Count();
    // A plain pointer to the record that the arena owns from the next line on; moving the
    // unique_ptr does not change the address.
    array->deferred_ = deferred.get();
    arena_.Deferred = std::move(deferred);
    Leave();
    return array;
}

// Although const, this changes the shared record and uses the arena's pending stacks, so reading a
// deferred array from two threads at once needs a lock outside.
TjsnJSONValue* TjsnJSONArray::Materialize(std::int64_t index) const {
    TjsnDeferredItems& deferred = *deferred_;
    // A recent element comes back as the same node, so repeated reads see one tree and cost no
    // parsing.
    if (const auto it = deferred.Parsed.find(index); it != deferred.Parsed.end()) return it->second;
    // An edited document keeps its elements with the rest of its tree.
    std::unique_ptr<TjsnArena> own;
    const std::uint64_t start = deferred.Offset(index);
    if (!deferred.Pinned) {
        // The distance to the next start is the hint for the arena's size. The last element has no
        // next one and takes the rest of the text.
        const std::uint64_t end = index + 1 < count_ ? deferred.Offset(index + 1) : arena_->Source.size();
        own = std::make_unique<TjsnArena>(end - start);
        own->Main = arena_;
    }
    TjsnJSONParserState state(*arena_, deferred.Duplicates, own ? own.get() : arena_, start);
    // The same text passed the first pass at the same depth, so a value is found. A stop of the
    // thread's work may still end the parse, before anything is recorded.
    TjsnJSONValue* element = state.ParseElement();
    element->SetOwner(this);
    if (own) {
        // Measured before the arena is moved away on the next line.
        deferred.RecentBytes += own->Bytes();
        deferred.Recent.push_back({index, std::move(own)});
        deferred.Parsed.emplace(index, element);
        // The oldest go once enough newer ones stand in memory.
        while (deferred.Recent.size() > TjsnJSONDocument::KeptElements) {
            TjsnDeferredItems::TRecent& oldest = deferred.Recent.front();
            // The map entry must go together with the arena, or the next lookup would return freed
            // memory.
            deferred.Parsed.erase(oldest.Index);
            deferred.RecentBytes -= oldest.Arena->Bytes();
            deferred.Recent.pop_front();
        }
    }
    // Stands at the back of Recent, so the loop above takes older ones first.
    return element;
}

TjsnJSONDocument TjsnJSONValue::ParseText(std::string text, TjsnDuplicates duplicates) {
    TjsnJSONDocument document;
    // Has an effect on a root array alone; a root object of this size is parsed in full.
    const bool defer = text.size() >= TjsnJSONDocument::DeferArraysFrom;
    document.arena_ = std::make_unique<TjsnArena>(defer ? 0 : text.size());
    // Must come before the parser state, which takes its pointers into Source when it is made.
    document.arena_->Source = std::move(text);
    TjsnJSONParserState state(*document.arena_, duplicates);
    if (defer) state.DeferRootArray();
    document.root_ = state.ParseValue();
    // Empty or blank text and a stray closing bracket give no value and no error: the document
    // comes back without a root and without memory.
    if (!document.root_)
        document.Release();
    else
        document.ignoredText_ = state.IgnoredTextPlace();
    return document;
}

void TjsnJSONDocument::Parse(std::string_view text, TjsnDuplicates duplicates) {
    // Cleared first, so that a parse that throws leaves no root pointing into memory already
    // reused. Values from an earlier parse end here.
    root_ = nullptr;
    if (arena_)
        arena_->Reset();
    else
        arena_ = std::make_unique<TjsnArena>(text.size());
    arena_->Source.assign(text);
    TjsnJSONParserState state(*arena_, duplicates);
    // DeferRootArray is not called on this path, so the whole tree is in memory, whatever the size
    // of the text.
    root_ = state.ParseValue();
    ignoredText_ = root_ ? state.IgnoredTextPlace() : std::string();
}

TjsnJSONDocument TjsnJSONValue::ParseTextFile(const std::string& fileName) {
    // Goes through ParseText, so a large file with a root array is deferred too. Of members with
    // the same name the last is kept.
    return ParseText(jsnXPlatform::LoadTextFromFile(fileName), TjsnDuplicates::KeepLast);
}

}  // namespace qm
