#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/src/xml/UXmlDebug.h"
#include "common/src/xml/UXmlMemory.h"

namespace qm {

// Stores every name and value of a document once and hands out dense 32-bit Ids,
// 1, 2, 3, ... in order of first addition; Id 0 is the empty string, never stored.
// A hash index keeps adding and finding constant-time.
class TxnStringTable : public TxnDebugComponent {
public:
    explicit TxnStringTable(TxnDebugComponent* owner = nullptr);
    ~TxnStringTable() override;

    uint32_t AddString(std::string_view text);
    // The Id of stored bytes, 0 when absent (nothing is added).
    uint32_t FindString(std::string_view text) const;
    // Empty for Id 0; a warning and empty for an unknown Id. The view lives until Clear.
    std::string_view GetString(int64_t id) {
        if (id > 0 && static_cast<uint64_t>(id) <= strings_.size())
            return strings_[static_cast<std::size_t>(id - 1)];
        return GetMissing(id);
    }
    void Clear();
    std::size_t Count() const { return strings_.size(); }
    // Makes room for about this many strings without regrowing.
    void Reserve(std::size_t strings);

private:
    struct Slot {
        uint32_t id;
        uint32_t hash;
    };
    std::string_view GetMissing(int64_t id);
    char* Store(std::string_view text);
    void Rehash(std::size_t slotCount);

    std::vector<std::string_view> strings_;  // Id n at n - 1
    TxnBlock slotBlock_;                     // open addressing, power-of-two size
    Slot* slots_ = nullptr;
    std::size_t slotCount_ = 0;
    std::vector<TxnBlock> blocks_;
    std::size_t blockSize_ = 0;
    char* blockPos_ = nullptr;
    std::size_t blockLeft_ = 0;
};

}  // namespace qm
