/*
 * Keeps the project between reading and writing in a private compound file whose root stands in
 * for the storage, class id and state bits included.
 */
#include "excel/model/BIFF_VBA.h"

namespace qm {

TXLSVBA::TXLSVBA() = default;
TXLSVBA::~TXLSVBA() = default;

void TXLSVBA::Clear() { project_.reset(); }

bool TXLSVBA::HasProject() const { return project_ != nullptr; }

void TXLSVBA::Read(const TCfbElement& root) {
    // Cleared before the lookup, so a missing or non-storage element leaves no earlier project
    // behind.
    Clear();
    const TCfbElement* storage = root.Find(StorageName);
    if (storage == nullptr || !storage->IsStorage()) return;
    project_ = std::make_unique<TCompoundFile>();
    TCfbElement& copy = project_->Root();
    copy.Clsid = storage->Clsid;
    copy.StateBits = storage->StateBits;
    storage->CopyTo(copy);
}

void TXLSVBA::Write(TCfbElement& storage) const {
    // With nothing held, the target storage stays untouched.
    if (!project_) return;
    storage.Clsid = project_->Root().Clsid;
    storage.StateBits = project_->Root().StateBits;
    project_->Root().CopyTo(storage);
}

}  // namespace qm
