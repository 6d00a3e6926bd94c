#pragma once
#include <string>

#include "session/UItemMapSourceColumnOptions.h"

namespace qm {

// The source items of a "Tables To Files" map: the chosen tables.
class TTableItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
    QM_CLASS(TTableItemMapSourceColumnOptions)
public:
    // One included item per name of "SelectedItems" (delimited form), else
    // "SelectedTables", else "Tables"; when none names a table, the source
    // set's chosen items.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
};

}  // namespace qm
