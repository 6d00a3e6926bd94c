#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

// Which columns of a row are set; clearing for the next row is O(1).
class TColumnStamps {
public:
    void Reset(std::size_t columns);
    void Clear();
    void Mark(std::size_t column) { stamps_[column] = stamp_; }
    void Unmark(std::size_t column) { stamps_[column] = 0; }
    bool Has(std::size_t column) const { return stamps_[column] == stamp_; }

private:
    std::vector<std::uint32_t> stamps_;
    std::uint32_t stamp_ = 1;
};

// The texts of one row's columns by column index, as the nested-data readers
// collect them.
class TValueRow {
public:
    void Reset(std::size_t columns);
    void Clear() { set_.Clear(); }
    void Set(std::size_t column, std::string_view text);
    void Unset(std::size_t column) { set_.Unmark(column); }
    bool Has(std::size_t column) const { return set_.Has(column); }
    const std::string& Get(std::size_t column) const { return texts_[column]; }

private:
    std::vector<std::string> texts_;
    TColumnStamps set_;
};

// The same as views: into the parsed record where a value's text stands in
// it, else into a text of the row's own. Valid while the record lives.
class TViewRow {
public:
    void Reset(std::size_t columns);
    void Clear() { set_.Clear(); }
    void Set(std::size_t column, std::string_view text) {
        views_[column] = text;
        set_.Mark(column);
    }
    void SetOwned(std::size_t column, std::string text);
    // A copy in the row's own text of the column, whose memory the next row reuses.
    void SetCopy(std::size_t column, std::string_view text);
    void Unset(std::size_t column) { set_.Unmark(column); }
    bool Has(std::size_t column) const { return set_.Has(column); }
    std::string_view Get(std::size_t column) const { return views_[column]; }
    // The column's text is where Set found it, not a text of the row's own.
    bool IsView(std::size_t column) const { return views_[column].data() != owned_[column].data(); }

private:
    std::vector<std::string_view> views_;
    std::vector<std::string> owned_;
    TColumnStamps set_;
};

// Column names looked up by view, without a copy.
struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};
template <class T>
using TNameMap = std::unordered_map<std::string, T, TNameHash, std::equal_to<>>;

// The names of a RecordOn path: split at "/", or at "." when it holds no "/".
std::vector<std::string> SplitRecordOnPath(std::string_view recordOn);

}  // namespace qm
