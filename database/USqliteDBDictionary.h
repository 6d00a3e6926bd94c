#pragma once
#include "database/UUniDBDictionary.h"

namespace qm {

// The dictionary of a SQLite database file: its schemas are "main" and the
// attached databases; the primary key comes from the table's column list.
class TSqliteDBDictionary : public TUniDBDictionary {
    QM_CLASS(TSqliteDBDictionary)

public:
    TStringList GetSchemas() override;
    std::string GetCurrentSchema() override { return "main"; }
    // SQLite takes "employees" and "EMPLOYEES" for one name (ASCII letters only).
    bool SameName(const std::string& a, const std::string& b) const override;
    void GetPrimaryKey(const std::string& schema, const std::string& table, TTableInfo& info) override;
};

}  // namespace qm
