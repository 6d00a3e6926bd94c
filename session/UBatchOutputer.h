#pragma once
#include <cstdint>
#include <string>

#include "foundation/UObject.h"

namespace qm {

// The per-item status sink of a session with several items (an item grid,
// a progress bar over the items).
class TBatchOutputer : public TObject {
    QM_CLASS(TBatchOutputer)
public:
    // The item being rated, by its source short name.
    virtual void SetItemSource(const std::string& name) = 0;
    // "Success", "Partly" or "Failed".
    virtual void SetItemStatus(const std::string& rating) = 0;
    virtual void SetItemRecords(std::int64_t count) = 0;
    virtual void SetItemDest(const std::string& name) = 0;
    virtual void Start() = 0;
    virtual void SetItemCount(std::int64_t count) = 0;
    virtual void Finish(std::int64_t totalRecords) = 0;
    virtual void Notify(const std::string& text) = 0;
};

}  // namespace qm
