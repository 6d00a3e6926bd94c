/*
 * Keeps a list of recent entries as numbered values in the settings store. Items and Add both load
 * it through ReadItems; Add then moves the entry to the front and rewrites the numbers from 1
 * within the same update.
 */
#include "foundation/UMruList.h"

#include <algorithm>

#include "platform/registry/URegistry.h"

namespace qm {

namespace {

std::vector<std::string> ReadItems(TRegistry& reg, const std::string& subKey, std::int32_t maxItems) {
    std::vector<std::string> items;
    if (!reg.OpenKeyReadOnly(subKey)) return items;
    // The first missing number ends the list: with values 1, 2 and 4, only two entries are read.
    for (std::int32_t i = 1; i <= maxItems; ++i) {
        const std::string name = std::to_string(i);
        if (!reg.ValueExists(name)) break;
        items.push_back(reg.ReadString(name));
    }
    reg.CloseKey();
    return items;
}

}  // namespace

std::vector<std::string> TMruList::Items() const {
    if (!Active || SubKey.empty()) return {};
    // One read of the store for the whole list.
    TRegistry reg;
    reg.BeginRead();
    return ReadItems(reg, SubKey, MaxItems);
}

void TMruList::Add(const std::string& entry) {
    if (!Active || SubKey.empty()) return;
    // Read and written under one lock: another process's entry in between is not lost.
    TRegistry reg;
    reg.BeginUpdate();
    std::vector<std::string> items = ReadItems(reg, SubKey, MaxItems);
    std::erase(items, entry);
    items.insert(items.begin(), entry);
    // At least the new entry is kept, even when MaxItems is zero or negative.
    if (items.size() > static_cast<std::size_t>(std::max(MaxItems, 1))) items.resize(std::max(MaxItems, 1));
    if (!reg.OpenKey(SubKey, true)) return;
    for (std::size_t i = 0; i < items.size(); ++i) reg.WriteString(std::to_string(i + 1), items[i]);
    // Removes numbers left from a longer list: if ten were stored and MaxItems is now 5, values 6
    // to 10 go.
    for (std::size_t i = items.size() + 1; reg.ValueExists(std::to_string(i)); ++i)
        reg.DeleteValue(std::to_string(i));
    reg.EndUpdate();
}

}  // namespace qm
