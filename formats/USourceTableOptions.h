#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The table chosen in a source schema.
class TSourceTableOptions : public TDataConvertModel {
    QM_CLASS(TSourceTableOptions)
public:
    // "SourceTable".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "SourceTable", else the older "Table".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    std::string SourceTable;
    std::string Schema;      // the schema choice's, copied
    bool ShowViews = false;  // the schema choice's, copied
};

}  // namespace qm
