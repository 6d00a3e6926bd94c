#pragma once
#include <string>

#include "foundation/UStringList.h"

namespace qm {

// Proposes a column type of eight database kinds for each field type of
// source data ("ftString", "ftInteger", ...): one list per kind of lower-case
// field type names without "ft" = column type.
class TMorvekFieldTypeMap {
public:
    TMorvekFieldTypeMap();

    // Selects the list of the kind or provider name ("Oracle", "SQL Server",
    // "Sqlite", ...); a kind without a list leaves the selection as it was.
    void SelectDBKind(const std::string& kind);
    // Empty while no list is selected; "unknown"'s type for a name the list
    // lacks. A configured default field type stands for "string".
    std::string GetFieldType(const std::string& fieldTypeName) const;

    const std::string& DBKind() const { return dbKind_; }

private:
    TStringList access_, msSql_, oracle_, mySql_, db2_, postgres_, sqlite_, dbf_;
    const TStringList* selected_ = nullptr;
    std::string dbKind_;
};

}  // namespace qm
