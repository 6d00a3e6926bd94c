#pragma once
#include "database/UUniDBWriter.h"

namespace qm {

// The writer of the embedded database: array binding for Append and Replace,
// row by row otherwise, as the Oracle writer chooses; SQLite has no BFILE.
class TSqliteWriter : public TUniDBWriter {
    QM_CLASS(TSqliteWriter)

protected:
    void SelectWriteMethod() override { SelectArrayBindingMethod(); }
};

}  // namespace qm
