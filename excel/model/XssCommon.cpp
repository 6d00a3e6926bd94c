/*
 * Empties style lists together with their content hash, refills the default items on a public
 * clear, and measures the leading run of defaults.
 */
#include "excel/model/XssCommon.h"

namespace qm {

std::string TXLSStyleObject::DebugText(int32_t) const {
    return "";
}

void TXLSStyleObjectHash::Clear() {
    for (auto& head : buckets_) {
        // Unlinked one by one so a long chain cannot overflow the stack.
        while (head) head = std::move(head->Next);
    }
}

void TXLSStyleObjectList::ClearItems() {
    TIndexObjectList::Clear();
    // The hash nodes hold plain pointers to the items, so none may outlast the list's contents.
    hash_.Clear();
}

void TXLSStyleObjectList::Clear() {
    ClearItems();
    AddDefaults();
}

int32_t TXLSStyleObjectList::Add(std::unique_ptr<TXLSStyleObject> item) {
    return TIndexObjectList::Add(std::move(item));
}

int32_t TXLSStyleObjectList::DefaultCount() const {
    for (int32_t i = 0; i < Count(); ++i) {
        const TXLSStyleObject* item = GetItems(i);
        if (!item || !item->DefaultItem) return i;
    }
    return Count();
}

}  // namespace qm
