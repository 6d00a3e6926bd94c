#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

// The texts of one row's columns by column index, as the nested-data readers
// collect them; clearing for the next row is O(1).
class TValueRow {
public:
    void Reset(std::size_t columns);
    void Clear();
    void Set(std::size_t column, std::string_view text);
    void Unset(std::size_t column) { FStamps[column] = 0; }
    bool Has(std::size_t column) const { return FStamps[column] == FStamp; }
    const std::string& Get(std::size_t column) const { return FTexts[column]; }

private:
    std::vector<std::string> FTexts;
    std::vector<std::uint32_t> FStamps;
    std::uint32_t FStamp = 1;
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
