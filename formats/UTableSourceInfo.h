#pragma once
#include <string>

namespace qm {

// What creating a destination table reads of a source that is a database
// table: the table source model implements it beside its source options,
// and the destination then copies the whole table description.
class TTableSourceInfo {
public:
    virtual std::string GetDBType() = 0;
    virtual std::string GetSchemaName() = 0;
    virtual std::string GetTableName() = 0;

protected:
    ~TTableSourceInfo() = default;
};

}  // namespace qm
