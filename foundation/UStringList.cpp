#include "foundation/UStringList.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

char32_t FoldCase(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;  // Latin-1 capitals
    if (c >= 0x100 && c <= 0x17F) {                            // Latin Extended-A pairs
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x178) return 0xFF;
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

std::string FoldCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool ascii = true;
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
    if (ascii) return UUtf8::AsciiLower(s);
    for (std::size_t pos = 0; pos < s.size();) UUtf8::Append(out, FoldCase(UUtf8::Decode(s, pos)));
    return out;
}

int CompareText(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto p = static_cast<unsigned char>(a[i]);
        const auto q = static_cast<unsigned char>(b[j]);
        if (p < 0x80 && q < 0x80) {  // ASCII on both sides: no decoding
            const int x = (p >= 'A' && p <= 'Z') ? p + 32 : p;
            const int y = (q >= 'A' && q <= 'Z') ? q + 32 : q;
            if (x != y) return x < y ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        const char32_t x = FoldCase(UUtf8::Decode(a, i));
        const char32_t y = FoldCase(UUtf8::Decode(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool SameText(std::string_view a, std::string_view b) {
    return CompareText(a, b) == 0;
}

TStringList::TStringList(std::initializer_list<std::string> items) : items_(items) {}

const std::string& TStringList::operator[](std::size_t i) const {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    return items_[i];
}

void TStringList::Put(std::size_t i, std::string s) {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    // A new value under the same name (SetValue) keeps the name index.
    const std::size_t oldAt = items_[i].find(NameValueSeparator);
    const std::size_t newAt = s.find(NameValueSeparator);
    const bool sameName = oldAt != std::string::npos && newAt != std::string::npos &&
                          std::string_view(items_[i]).substr(0, oldAt) == std::string_view(s).substr(0, newAt);
    items_[i] = std::move(s);
    index_.Drop();
    if (!sameName) nameIndex_.Drop();
}

void TStringList::CheckIndexSettings() const {
    if (indexCaseSensitive_ == CaseSensitive && indexSeparator_ == NameValueSeparator) return;
    index_.Drop();
    nameIndex_.Drop();
    indexCaseSensitive_ = CaseSensitive;
    indexSeparator_ = NameValueSeparator;
}

void TStringList::TIndex::Reset(std::size_t n) {
    std::size_t capacity = 32;
    while (3 * capacity < 4 * n) capacity *= 2;
    slots_.assign(capacity, TSlot{});  // keeps the buffer when it is large enough
    first_.clear();
    hint_ = SIZE_MAX;
    count_ = 0;
    built_ = true;
}

void TStringList::TIndex::Grow() {
    std::vector<TSlot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const TSlot& slot : old) {
        if (slot.Entry == 0) continue;
        std::size_t at = slot.Hash & mask;
        while (slots_[at].Entry != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

std::size_t TStringList::TIndex::Insert(std::uint32_t hash, std::size_t entry, const TStringList& list,
                                        std::string_view key) {
    if (4 * (count_ + 1) > 3 * slots_.size()) Grow();
    if (first_.size() <= entry) first_.resize(entry + 1);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at].Entry != 0; at = (at + 1) & mask) {
        const TSlot& slot = slots_[at];
        if (slot.Hash != hash) continue;
        std::string_view other = list.items_[slot.Entry - 1];
        if (Names) list.NameOf(other, other);
        if (list.SameString(other, key)) return slot.Entry - 1;
    }
    slots_[at] = TSlot{hash, static_cast<std::uint32_t>(entry + 1)};
    first_[entry] = true;
    ++count_;
    return entry;
}

std::ptrdiff_t TStringList::TIndex::Lookup(const TStringList& list, std::string_view key) {
    const std::size_t next = hint_ + 1;
    if (next < first_.size() && first_[next]) {
        std::string_view other = list.items_[next];
        if (Names) list.NameOf(other, other);
        if (list.SameString(other, key)) {
            hint_ = next;
            return static_cast<std::ptrdiff_t>(next);
        }
    }
    const std::ptrdiff_t found = Find(list.Hash(key), list, key);
    if (found >= 0) hint_ = static_cast<std::size_t>(found);
    return found;
}

std::ptrdiff_t TStringList::TIndex::Find(std::uint32_t hash, const TStringList& list, std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at].Entry != 0; at = (at + 1) & mask) {
        const TSlot& slot = slots_[at];
        if (slot.Hash != hash) continue;
        std::string_view other = list.items_[slot.Entry - 1];
        if (Names) list.NameOf(other, other);
        if (list.SameString(other, key)) return static_cast<std::ptrdiff_t>(slot.Entry - 1);
    }
    return -1;
}

std::uint32_t TStringList::Hash(std::string_view s) const {
    if (CaseSensitive) return static_cast<std::uint32_t>(std::hash<std::string_view>{}(s));
    // FNV-1a over the folded code points, then mixed: the table takes the low bits.
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t pos = 0; pos < s.size();) {
        const auto byte = static_cast<unsigned char>(s[pos]);
        char32_t c;
        if (byte < 0x80) {
            c = (byte >= 'A' && byte <= 'Z') ? byte + 32 : byte;
            ++pos;
        } else {
            c = FoldCase(UUtf8::Decode(s, pos));
        }
        h = (h ^ c) * 1099511628211ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

bool TStringList::NameOf(std::string_view entry, std::string_view& name) const {
    const std::size_t p = entry.find(NameValueSeparator);
    if (p == std::string_view::npos) return false;
    name = entry.substr(0, p);
    return true;
}

void TStringList::Appended() {
    CheckIndexSettings();
    if (!Indexed()) {
        Changed();
        return;
    }
    const std::size_t last = items_.size() - 1;
    const std::string& s = items_[last];
    if (index_.Built()) index_.Insert(Hash(s), last, *this, s);
    std::string_view name;
    if (nameIndex_.Built() && NameOf(s, name)) nameIndex_.Insert(Hash(name), last, *this, name);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    if (CaseSensitive) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return CompareText(a, b);
}

bool TStringList::SameString(std::string_view a, std::string_view b) const {
    return CaseSensitive ? a == b : SameText(a, b);
}

bool TStringList::Find(std::string_view s, std::size_t& index) const {
    std::size_t lo = 0, hi = items_.size();
    bool found = false;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const int c = CompareStrings(items_[mid], s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
            if (c == 0) found = true;
        }
    }
    index = lo;
    return found;
}

std::size_t TStringList::Add(std::string s) {
    if (!sorted_) {
        items_.push_back(std::move(s));
        Appended();
        return items_.size() - 1;
    }
    std::size_t at;
    if (Find(s, at)) {
        if (Duplicates == TDuplicates::dupIgnore) return at;
        if (Duplicates == TDuplicates::dupError) throw Exception("String list does not allow duplicates");
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
    Changed();
    return at;
}

void TStringList::Insert(std::size_t i, std::string s) {
    if (sorted_) throw Exception("Operation not allowed on sorted list");
    if (i > items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(s));
    Changed();
}

void TStringList::Delete(std::size_t i) {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    Changed();
}

void TStringList::Clear() {
    items_.clear();
    Changed();
}

void TStringList::Exchange(std::size_t i, std::size_t j) {
    std::swap(items_.at(i), items_.at(j));
    Changed();
}

void TStringList::AddStrings(const TStringList& other) {
    for (const auto& s : other.items_) Add(s);
}

void TStringList::Assign(const TStringList& other) {
    if (this == &other) return;
    *this = other;
}

void TStringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) {
        sorted_ = true;
        Sort();
    }
    sorted_ = sorted;
}

void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
    Changed();
}

std::ptrdiff_t TStringList::IndexOf(std::string_view s) const {
    if (sorted_) {
        std::size_t at;
        return Find(s, at) ? static_cast<std::ptrdiff_t>(at) : -1;
    }
    if (Indexed()) {
        BuildIndex();
        return index_.Lookup(*this, s);
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameString(items_[i], s)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void TStringList::BuildIndex() const {
    CheckIndexSettings();
    if (index_.Built()) return;
    index_.Reset(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) index_.Insert(Hash(items_[i]), i, *this, items_[i]);
}

void TStringList::BuildNameIndex() const {
    CheckIndexSettings();
    if (nameIndex_.Built()) return;
    nameIndex_.Reset(items_.size());
    std::string_view name;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (NameOf(items_[i], name)) nameIndex_.Insert(Hash(name), i, *this, name);
}

std::ptrdiff_t TStringList::IndexOfName(std::string_view name) const {
    if (Indexed()) {
        BuildNameIndex();
        return nameIndex_.Lookup(*this, name);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::string& item = items_[i];
        const std::size_t p = item.find(NameValueSeparator);
        if (p != std::string::npos && SameString(std::string_view(item).substr(0, p), name))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

std::string TStringList::Names(std::size_t i) const {
    const std::string& item = (*this)[i];
    const std::size_t p = item.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : item.substr(0, p);
}

std::string TStringList::ValueFromIndex(std::size_t i) const {
    const std::string& item = (*this)[i];
    const std::size_t p = item.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : item.substr(p + 1);
}

std::string TStringList::Values(std::string_view name) const {
    const std::ptrdiff_t i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(static_cast<std::size_t>(i));
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    std::ptrdiff_t i;
    if (!sorted_ && Indexed() && name.find(NameValueSeparator) == std::string_view::npos) {
        // A new name of a long list is appended without a linear search.
        BuildNameIndex();
        i = nameIndex_.Find(Hash(name), *this, name);
        if (i < 0) {
            if (value.empty()) return;
            std::string entry(name);
            entry += NameValueSeparator;
            entry += value;
            items_.push_back(std::move(entry));
            Appended();
            return;
        }
    } else {
        i = IndexOfName(name);
    }
    if (value.empty()) {
        if (i >= 0) Delete(static_cast<std::size_t>(i));
        return;
    }
    std::string entry(name);
    entry += NameValueSeparator;
    entry += value;
    if (i < 0)
        Add(std::move(entry));
    else
        Put(static_cast<std::size_t>(i), std::move(entry));
}

void TStringList::SetValueFromIndex(std::size_t i, std::string_view value) {
    std::string entry = Names(i);
    entry += NameValueSeparator;
    entry += value;
    Put(i, std::move(entry));
}

std::string TStringList::Text() const {
    std::string out;
    for (const auto& s : items_) {
        out += s;
        out += LineBreak;
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    items_.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        items_.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) items_.emplace_back(text.substr(start));
    if (sorted_) Sort();
    Changed();
}

namespace {

std::string Join(const std::vector<std::string>& items, char delimiter, char quote, bool strict) {
    if (items.size() == 1 && items[0].empty()) return std::string(2, quote);
    std::string out;
    bool first = true;
    for (const auto& s : items) {
        if (!first) out += delimiter;
        first = false;
        bool needsQuote = false;
        for (char c : s) {
            if (c == quote || c == delimiter || (!strict && static_cast<unsigned char>(c) <= ' ')) {
                needsQuote = true;
                break;
            }
        }
        if (!needsQuote) {
            out += s;
            continue;
        }
        out += quote;
        for (char c : s) {
            if (c == quote) out += quote;
            out += c;
        }
        out += quote;
    }
    return out;
}

bool IsBlank(char c) {
    return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

std::vector<std::string> Split(std::string_view v, char delimiter, char quote, bool strict) {
    std::vector<std::string> out;
    std::size_t p = 0;
    const std::size_t n = v.size();
    auto skipBlanks = [&] {
        if (!strict)
            while (p < n && IsBlank(v[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string s;
        if (v[p] == quote) {
            ++p;
            while (p < n) {
                if (v[p] == quote) {
                    if (p + 1 < n && v[p + 1] == quote) {
                        s += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += v[p++];
            }
        } else {
            const std::size_t start = p;
            while (p < n && (strict || !IsBlank(v[p])) && v[p] != delimiter) ++p;
            s.assign(v.substr(start, p - start));
        }
        out.push_back(std::move(s));
        skipBlanks();
        if (p < n && v[p] == delimiter) {
            if (p + 1 == n) out.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return out;
}

}  // namespace

std::string TStringList::DelimitedText() const {
    return Join(items_, Delimiter, QuoteChar, StrictDelimiter);
}

void TStringList::SetDelimitedText(std::string_view text) {
    items_.clear();
    Changed();
    for (auto& s : Split(text, Delimiter, QuoteChar, StrictDelimiter)) Add(std::move(s));
}

std::string TStringList::CommaText() const {
    return Join(items_, ',', '"', false);
}

void TStringList::SetCommaText(std::string_view text) {
    items_.clear();
    Changed();
    for (auto& s : Split(text, ',', '"', false)) Add(std::move(s));
}

}  // namespace qm
