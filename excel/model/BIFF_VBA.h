#pragma once
#include <memory>

#include "services/cfb/UCompoundFile.h"

// The macro project of an .xls file: the storage "_VBA_PROJECT_CUR" of its compound file, kept
// as bytes and written back as it was. Nothing of it is interpreted or run.
namespace qm {

class TXLSVBA {
public:
    static constexpr const char* StorageName = "_VBA_PROJECT_CUR";

    TXLSVBA();
    ~TXLSVBA();
    TXLSVBA(const TXLSVBA&) = delete;
    TXLSVBA& operator=(const TXLSVBA&) = delete;

    void Clear();
    bool HasProject() const;
    // Takes a copy of the project of an opened file's root storage; a file without one leaves
    // none.
    void Read(const TCfbElement& root);
    // Fills the project storage the record stream made for it (its name already given).
    void Write(TCfbElement& storage) const;

private:
    std::unique_ptr<TCompoundFile> project_;  // its root holds the project storage's children
};

}  // namespace qm
