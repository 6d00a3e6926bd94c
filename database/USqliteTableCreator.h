#pragma once
#include "database/UTableCreator.h"

namespace qm {

// Table creation for SQLite, the embedded database: the types of its column
// of the type maps; index names carry the table name, as SQLite keeps one
// name space for the indexes of all tables.
class TSqliteTableCreator : public TTableCreator {
    QM_CLASS(TSqliteTableCreator)

public:
    TSqliteTableCreator();

    std::unique_ptr<TDBHelper> CreateDBHelper() const override;
    // Date and time types get the current date or time, a boolean True or
    // False 1 or 0; other defaults are literals, which SQLite converts by the
    // column's type.
    std::string GetDefaultClause() const override;
    std::string GetAutoIncrementClause() const override { return {}; }
    bool IndexNamesLocalToTable() const override { return false; }
    void FillTypeChoices() override;
    void FillLobTypes() override;
};

}  // namespace qm
