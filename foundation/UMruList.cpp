#include "foundation/UMruList.h"

#include <algorithm>

#include "platform/registry/URegistry.h"

namespace qm {

std::vector<std::string> TMruList::Items() const {
    std::vector<std::string> items;
    if (!Active || SubKey.empty()) return items;
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SubKey)) return items;
    for (std::int32_t i = 1; i <= MaxItems; ++i) {
        const std::string name = std::to_string(i);
        if (!reg.ValueExists(name)) break;
        items.push_back(reg.ReadString(name));
    }
    return items;
}

void TMruList::Add(const std::string& entry) {
    if (!Active || SubKey.empty()) return;
    std::vector<std::string> items = Items();
    std::erase(items, entry);
    items.insert(items.begin(), entry);
    if (items.size() > static_cast<std::size_t>(std::max(MaxItems, 1))) items.resize(std::max(MaxItems, 1));
    Store(items);
}

void TMruList::Store(const std::vector<std::string>& items) {
    // The whole list in one write of the store.
    TRegistry reg;
    reg.BeginUpdate();
    if (!reg.OpenKey(SubKey, true)) return;
    for (std::size_t i = 0; i < items.size(); ++i) reg.WriteString(std::to_string(i + 1), items[i]);
    for (std::size_t i = items.size() + 1; reg.ValueExists(std::to_string(i)); ++i)
        reg.DeleteValue(std::to_string(i));
    reg.EndUpdate();
}

}  // namespace qm
