#pragma once
#include "database/UTableCreator.h"

namespace qm {

// Table creation for Oracle: its types, defaults, 30-character names in upper
// case, index names that carry the table name.
class TOracleTableCreator : public TTableCreator {
    QM_CLASS(TOracleTableCreator)

public:
    TOracleTableCreator();

    std::unique_ptr<TDBHelper> CreateDBHelper() const override;
    // A date gets sysdate, a timestamp CURRENT_TIMESTAMP, a number(1) True or
    // False 1 or 0; other defaults are literals.
    std::string GetDefaultClause() const override;
    std::string GetAutoIncrementClause() const override { return {}; }
    bool IndexNamesLocalToTable() const override { return false; }
    void FillTypeChoices() override;
    void FillLobTypes() override;
    int GetMaxTableNameLength() const override { return 30; }
    int GetMaxFieldNameLength() const override { return 30; }
    std::string NormalizeNameCase(const std::string& name) const override;
};

}  // namespace qm
