#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/Exception.h"

namespace qm {

// Kind of a value. The numbers are fixed: readers store and compare them.
enum class TjsnValueKind : std::uint8_t {
    Undefined = 0,  // never produced by parsing
    Null = 1,
    Object = 2,
    Array = 3,
    String = 4,
    Number = 5,
    Boolean = 6,
};

// What a parse keeps of an object's repeated member names.
enum class TjsnDuplicates {
    KeepAll = 0,   // every member
    KeepLast = 1,  // only the last member of each name
};

// Misuse of the value tree.
class EjsnJSONException : public Exception {
public:
    using Exception::Exception;
};

// A text that does not parse: the reason, ", at " and the location.
class EjsnJSONParseError : public EjsnJSONException {
public:
    using EjsnJSONException::EjsnJSONException;
};

// Writer calls out of order.
class EjsnJSONWriterError : public EjsnJSONException {
public:
    using EjsnJSONException::EjsnJSONException;
};

class TjsnArena;
struct TjsnDeferredItems;
class TjsnJSONDocument;
class TjsnJSONParserState;
class TjsnJSONWriter;

// One value of a parsed tree. Values live in the memory of their document and
// are never created or freed on their own; a container points to its members.
class TjsnJSONValue {
public:
    TjsnJSONValue(const TjsnJSONValue&) = delete;
    TjsnJSONValue& operator=(const TjsnJSONValue&) = delete;

    TjsnValueKind ValueKind() const { return static_cast<TjsnValueKind>(ownerKind_ & kKindMask); }
    // The object or array that holds this value; none for a root.
    TjsnJSONValue* Owner() const { return reinterpret_cast<TjsnJSONValue*>(ownerKind_ & ~kKindMask); }
    bool IsImmediate() const;
    // Member or element count; 0 for immediates.
    std::int64_t ChildCount() const;
    // Member name, or the position as decimal text for an array; empty past the end.
    std::string NameAt(std::int64_t index) const;
    // Member value or element; none past the end or for a negative index.
    TjsnJSONValue* ElementAt(std::int64_t index) const;
    // First member of exactly that name; on an array, the element at that decimal position.
    TjsnJSONValue* ItemByName(std::string_view name) const;
    // Compact JSON text.
    std::string ToString() const;
    void WriteTo(TjsnJSONWriter& writer) const;

    // Holders: a new value has count 0, one holder. IncRef adds a holder; DecRefOrFree drops
    // one, and with the last it frees the value: it leaves its owner and releases its members.
    // The memory stays with the document until the document goes.
    void IncRef();
    void DecRefOrFree();
    static void ReleaseIfAssigned(TjsnJSONValue* value);
    std::int32_t RefCount() const { return refCount_; }
    // Clears the owner link, then lets the former owner forget the value without freeing it.
    void DetachFromOwner();
    // The owner forgets the child (removes its member or element and releases it).
    void ReleaseChild(TjsnJSONValue* child);

    // Stores the value at the position: on an object the member's value (none removes the
    // member; past the end a member named by the position is added), on an array the element
    // (past the end undefined values fill the gap). A value held elsewhere moves here.
    void StoreElement(std::int64_t index, TjsnJSONValue* value);
    // By name: an object's member (added when new), an array's element at that decimal position.
    void StoreItem(std::string_view name, TjsnJSONValue* value);
    // StoreItem with the name's hash known (NameHash).
    void StoreHashedItem(std::uint32_t hash, std::string_view name, TjsnJSONValue* value);
    static void StoreHashedItem(TjsnJSONValue* target, std::uint32_t hash, std::string_view name,
                                TjsnJSONValue* value);
    TjsnJSONValue* ItemByHashedName(std::uint32_t hash, std::string_view name) const;
    // A deep copy in the document's memory.
    TjsnJSONValue* CloneValue(TjsnJSONDocument& document) const;
    static TjsnJSONValue* CloneValue(const TjsnJSONValue* value, TjsnJSONDocument& document);
    // Objects only: every member of other, cloned, added or replacing the member of its name.
    void MergeFrom(const TjsnJSONValue& other);
    // Undefined, null, an empty string or number text, false.
    bool IsFalseLike() const;
    static std::uint32_t NameHash(std::string_view name);

    // The indexed properties.
    TjsnJSONValue* Items(std::string_view name) const { return ItemByName(name); }
    TjsnJSONValue* HashedItems(std::uint32_t hash, std::string_view name) const {
        return ItemByHashedName(hash, name);
    }
    std::string Names(std::int64_t index) const { return NameAt(index); }
    TjsnJSONValue* Elements(std::int64_t index) const { return ElementAt(index); }
    // By position for an integer or boolean index, by name for any other.
    template <typename T>
    TjsnJSONValue* Values(const T& index) const {
        return GetValue(this, index);
    }
    template <typename T>
    static TjsnJSONValue* GetValue(const TjsnJSONValue* value, const T& index) {
        if constexpr (std::is_integral_v<T>)
            return GetElement(value, static_cast<std::int64_t>(index));
        else
            return GetItem(value, std::string_view(index));
    }

    // Forms that accept no value (nullptr) and then give the neutral result.
    static TjsnValueKind ValueKind(const TjsnJSONValue* value);
    static std::int64_t ChildCount(const TjsnJSONValue* value);
    static std::string GetName(const TjsnJSONValue* value, std::int64_t index);
    static TjsnJSONValue* GetElement(const TjsnJSONValue* value, std::int64_t index);
    static TjsnJSONValue* GetItem(const TjsnJSONValue* value, std::string_view name);
    static std::string ToString(const TjsnJSONValue* value);
    // "undefined", "null", the text of a string or number, "true" or "false";
    // containers give their JSON text.
    static std::string AsText(const TjsnJSONValue* value);

    // Parses the first value of the text; whatever follows it is not read. The
    // document keeps the text, which its strings point into: hand it over with
    // std::move to spare a copy. No root when the text holds no value.
    // Raises EjsnJSONParseError.
    static TjsnJSONDocument ParseText(std::string text, TjsnDuplicates duplicates);
    // Loads the file (a missing one gives no value) and parses it keeping the
    // last member of each name.
    static TjsnJSONDocument ParseTextFile(const std::string& fileName);

protected:
    explicit TjsnJSONValue(TjsnValueKind kind) : ownerKind_(static_cast<std::uintptr_t>(kind)) {}
    void SetOwner(const TjsnJSONValue* owner) {
        ownerKind_ = reinterpret_cast<std::uintptr_t>(owner) | (ownerKind_ & kKindMask);
    }
    void SetKind(TjsnValueKind kind) {
        ownerKind_ = (ownerKind_ & ~kKindMask) | static_cast<std::uintptr_t>(kind);
    }
    // Before an edit: a root array parsed element by element becomes an ordinary one.
    static void KeepElementsOf(const TjsnJSONValue* value);
    // Throws unless the value may become a member of this container.
    void CheckAdoptable(const TjsnJSONValue* value, TjsnArena* arena) const;

private:
    static constexpr std::uintptr_t kKindMask = 7;
    std::uintptr_t ownerKind_;  // owner address with the kind in its three low bits
    std::int32_t refCount_ = 0;

protected:
    std::uint32_t size_ = 0;  // an immediate's text length, kept here where it costs no room
private:
    friend class TjsnJSONObject;
    friend class TjsnJSONArray;
    friend class TjsnJSONParserState;
};

// A string, number, boolean, null or undefined.
class TjsnJSONImmediate : public TjsnJSONValue {
public:
    // Text of a string, of a number exactly as written ("1.50" stays "1.50"),
    // or of a boolean ("true", "false").
    std::string_view Text() const { return {data_, size_}; }
    bool Boolean() const { return ValueKind() == TjsnValueKind::Boolean && Text() == "true"; }
    std::string AsText() const;
    // True: the value becomes null. False on a null: an empty string.
    void SetIsNull(bool isNull);

private:
    // The text must be shorter than 4 GiB.
    TjsnJSONImmediate(TjsnValueKind kind, std::string_view text) : TjsnJSONValue(kind), data_(text.data()) {
        size_ = static_cast<std::uint32_t>(text.size());
    }

    const char* data_;

    friend class TjsnArena;
};

struct TjsnJSONPair {
    const char* NameData;
    std::uint32_t NameSize;  // 32 bits keep a pair at 24 bytes; longer names are refused
    std::uint32_t Hash;      // xxHash32 of the name's UTF-8 bytes, taken once on insertion
    TjsnJSONValue* Value;

    std::string_view Name() const { return {NameData, NameSize}; }
};

class TjsnJSONObject : public TjsnJSONValue {
public:
    // Adds a member at the end; the value must belong to this document and have no owner.
    void AddPair(std::string_view name, TjsnJSONValue* value);
    std::int64_t IndexOfName(std::string_view name) const;
    std::int64_t IndexOfHashedName(std::uint32_t hash, std::string_view name) const;
    std::int64_t IndexOfValue(const TjsnJSONValue* value) const;
    void DeleteIndex(std::int64_t index);
    // Keeps only the last member of each name; the survivors keep their order.
    void RemoveDuplicateNames();
    // The members in order.
    std::span<const TjsnJSONPair> Members() const { return {pairs_, static_cast<std::size_t>(count_)}; }

private:
    explicit TjsnJSONObject(TjsnArena* arena) : TjsnJSONValue(TjsnValueKind::Object), arena_(arena) {}

    TjsnArena* arena_;
    TjsnJSONPair* pairs_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t capacity_ = 0;

    friend class TjsnArena;
    friend class TjsnJSONParserState;
    friend class TjsnJSONValue;
};

class TjsnJSONArray : public TjsnJSONValue {
public:
    // Appends the value; a value held elsewhere in this document moves here.
    void AddElement(TjsnJSONValue* value);
    void DeleteIndex(std::int64_t index);

private:
    explicit TjsnJSONArray(TjsnArena* arena) : TjsnJSONValue(TjsnValueKind::Array), arena_(arena) {}

    // The element parsed from the text of a deferred array.
    TjsnJSONValue* Materialize(std::int64_t index) const;

    TjsnArena* arena_;
    TjsnJSONValue** items_ = nullptr;  // none for a deferred array
    std::int64_t count_ = 0;
    std::int64_t capacity_ = 0;
    TjsnDeferredItems* deferred_ = nullptr;  // the document's, for a root array parsed element by element

    friend class TjsnArena;
    friend class TjsnJSONParserState;
    friend class TjsnJSONValue;
};

// Owns one tree: its values, their texts and the parsed text they point into.
// Dropping the document frees the whole tree at once.
class TjsnJSONDocument {
public:
    TjsnJSONDocument();
    ~TjsnJSONDocument();
    TjsnJSONDocument(TjsnJSONDocument&& other) noexcept;
    TjsnJSONDocument& operator=(TjsnJSONDocument&& other) noexcept;

    // None when the parsed text held no value.
    TjsnJSONValue* Root() const { return root_; }
    explicit operator bool() const { return root_ != nullptr; }
    // Frees the tree; the root becomes none.
    void Release();
    // Parses the first value of a copy of text, as ParseText does, in place
    // of the tree held, whose memory it reuses. The old tree goes even when
    // the parse fails, which leaves no root.
    void Parse(std::string_view text, TjsnDuplicates duplicates);
    // Where text other than blanks and comments follows the first complete value, which the
    // parse leaves unread ("line 3, col 2 (offset 40)"); empty when nothing does.
    const std::string& IgnoredTextPlace() const { return ignoredText_; }
    // Bytes held by the tree and its text, for callers that bound what they keep.
    std::size_t MemorySize() const;

    // A root array of a text this long (ParseText) keeps its elements as their places in the
    // text, which the parse checks whole, and parses each when asked for: such a document
    // costs little more than its text. An element parsed that way stays valid while fewer than
    // KeptElements others have been parsed since; an edit anywhere in the document (or IncRef)
    // keeps every element from then on. Since reading may parse, such a document is read by one
    // thread at a time. Tests lower it.
    static inline std::size_t DeferArraysFrom = 16 << 20;
    static constexpr std::size_t KeptElements = 256;

    // Building a tree by hand; texts are copied into the document.
    TjsnJSONObject* NewObject();
    TjsnJSONArray* NewArray();
    TjsnJSONImmediate* NewString(std::string_view text);
    TjsnJSONImmediate* NewNumber(std::string_view text);
    TjsnJSONImmediate* NewBoolean(bool value);
    TjsnJSONImmediate* NewNull();
    // The value must belong to this document and have no owner.
    void SetRoot(TjsnJSONValue* value);

private:
    TjsnArena& Arena();

    std::unique_ptr<TjsnArena> arena_;
    TjsnJSONValue* root_ = nullptr;
    std::string ignoredText_;

    friend class TjsnJSONValue;
};

// Writes compact JSON: no blanks, no line breaks.
class TjsnJSONWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void WriteName(std::string_view name);
    void WriteString(std::string_view text);
    // The text exactly as given.
    void WriteNumber(std::string_view text);
    void WriteBoolean(bool value);
    void WriteNull();
    const std::string& Text() const { return text_; }

private:
    enum class TState : std::uint8_t {
        Start,        // nothing written yet
        ObjectStart,  // name expected
        Member,       // name or end expected
        Name,         // value expected
        ArrayStart,
        Element,
        Done,  // one complete value written
    };
    void BeforeValue();
    void AfterValue();
    void Begin(TState state, char bracket);

    TState state_ = TState::Start;
    std::vector<TState> stack_;
    std::string text_;
};

}  // namespace qm
