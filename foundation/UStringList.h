#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// The program's list of texts, with the classic semantics that session keys,
// type maps and column lists are written in: case-insensitive look-ups by
// default, "name=value" entries, comma and delimited text with quoting, and an
// optional sorted mode.
class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> items);

    // Settings.
    bool CaseSensitive = false;
    TDuplicates Duplicates = TDuplicates::dupIgnore;  // only for sorted lists
    char NameValueSeparator = '=';
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;
    std::string LineBreak = "\r\n";

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    // Raises "List index out of bounds (i)" outside 0..Count-1.
    const std::string& operator[](std::size_t i) const;
    const std::string& Get(std::size_t i) const { return (*this)[i]; }
    void Put(std::size_t i, std::string s);
    const std::vector<std::string>& Items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Sorted lists insert in order (and apply Duplicates); returns the index.
    std::size_t Add(std::string s);
    void Insert(std::size_t i, std::string s);
    void Delete(std::size_t i);
    void Clear();
    void Exchange(std::size_t i, std::size_t j);
    void AddStrings(const TStringList& other);
    void Assign(const TStringList& other);  // items and settings

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    void Sort();

    // -1 when absent.
    std::ptrdiff_t IndexOf(std::string_view s) const;
    bool Contains(std::string_view s) const { return IndexOf(s) >= 0; }
    std::ptrdiff_t IndexOfName(std::string_view name) const;

    // Name=value entries: the name is the text before the first separator
    // (empty when there is none).
    std::string Names(std::size_t i) const;
    std::string ValueFromIndex(std::size_t i) const;
    std::string Values(std::string_view name) const;
    // Setting the empty value removes the entry; a new name is appended.
    void SetValue(std::string_view name, std::string_view value);
    void SetValueFromIndex(std::size_t i, std::string_view value);

    // Every entry followed by LineBreak. Setting splits at CR LF, LF and CR.
    std::string Text() const;
    void SetText(std::string_view text);

    // Entries joined by Delimiter; an entry is quoted (QuoteChar doubled inside)
    // when it holds the quote, the delimiter or - unless StrictDelimiter - a
    // character at or below the blank. A single empty entry reads as "".
    std::string DelimitedText() const;
    void SetDelimitedText(std::string_view text);
    // DelimitedText with ',' and '"', not strict, whatever the settings.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    bool operator==(const TStringList& other) const { return items_ == other.items_; }

    // Compares two texts as this list does (case and all).
    int CompareStrings(std::string_view a, std::string_view b) const;
    bool SameString(std::string_view a, std::string_view b) const;

private:
    // Look-up index of a long list: open addressing over the hashes of the
    // keys (whole entries, or the names of name=value entries), each slot
    // pointing at its entry. Keys are not copied; a hit is confirmed against
    // the entry. The slots stay allocated across Clear, so a list emptied and
    // refilled, as option lists are on every save, reuses them.
    class TIndex {
    public:
        explicit TIndex(bool names = false) : Names(names) {}
        bool Built() const { return built_; }
        void Drop() { built_ = false; }
        // Empties the table for about n keys and marks it built.
        void Reset(std::size_t n);
        // The entry at `at` unless its key is already there (the first one wins).
        // Returns the index of the entry that holds the key.
        std::size_t Insert(std::uint32_t hash, std::size_t at, const TStringList& list, std::string_view key);
        // -1 when absent.
        std::ptrdiff_t Find(std::uint32_t hash, const TStringList& list, std::string_view key) const;
        // Find, trying first the entry after the last one found: lists are
        // mostly looked up in their own order.
        std::ptrdiff_t Lookup(const TStringList& list, std::string_view key);
        bool Names = false;  // keys are the names of name=value entries

    private:
        struct TSlot {  // 8 bytes, so that a long list's table stays small
            std::uint32_t Hash = 0;
            std::uint32_t Entry = 0;  // index + 1; 0 is a free slot
        };
        void Grow();
        std::vector<TSlot> slots_;
        // Per entry: it holds the first occurrence of its key, so that a hit
        // on the hint is the answer a search would give.
        std::vector<bool> first_;
        std::size_t hint_ = SIZE_MAX;
        std::size_t count_ = 0;
        bool built_ = false;
    };

    // Binary search of a sorted list: true when found; index = position or insertion point.
    bool Find(std::string_view s, std::size_t& index) const;
    void Changed() {
        index_.Drop();
        nameIndex_.Drop();
    }
    // The appended last entry joins the look-up indexes that are built.
    void Appended();
    // The hash of a key as this list compares texts (case-folded unless CaseSensitive).
    std::uint32_t Hash(std::string_view s) const;
    // Lists longer than this are searched through their indexes.
    bool Indexed() const { return items_.size() > 16 && items_.size() < UINT32_MAX; }
    // The name of a name=value entry; false when it has no separator.
    bool NameOf(std::string_view entry, std::string_view& name) const;
    // Drops indexes built under other settings than the current ones.
    void CheckIndexSettings() const;
    // The indexes of a long list, built when missing.
    void BuildIndex() const;
    void BuildNameIndex() const;

    std::vector<std::string> items_;
    bool sorted_ = false;
    // Look-up indexes for long lists, kept on appending and rebuilt after any
    // other change: entry -> first index, and name -> first index of a
    // name=value entry.
    mutable TIndex index_;
    mutable TIndex nameIndex_ = TIndex(true);
    mutable bool indexCaseSensitive_ = false;
    mutable char indexSeparator_ = '=';
};

// Case folding of the program's case-insensitive comparisons: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic letters.
char32_t FoldCase(char32_t c);
std::string FoldCase(std::string_view s);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

}  // namespace qm
