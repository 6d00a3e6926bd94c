#pragma once
#include <string>

#include "foundation/UStringList.h"

namespace qm {

// An existing table as the data dictionary describes it. Flags are "-1"
// (true) or "0" (false); a missing entry reads as false.
class TTableInfo {
public:
    TTableInfo() = default;
    TTableInfo(std::string schema, std::string tableName)
        : Schema(std::move(schema)), TableName(std::move(tableName)) {}

    std::string Schema;
    std::string TableName;
    TStringList ColumnNames;    // in table order
    TStringList ColumnTypes;    // column = type text
    TStringList NotNull;        // column = flag
    TStringList PrimaryKey;     // column = flag
    TStringList AutoIncrement;  // column = flag
    TStringList DefaultValues;  // column = default value text
    TStringList IndexColumns;   // index = its columns joined by "," in index order
    TStringList IndexTypes;     // index = "UNIQUE" or "NON_UNIQUE"

    // A flag of one of the lists above: "-1", "True" (any case) or a non-zero
    // integer text is true.
    static bool Flag(const TStringList& list, const std::string& column);
};

}  // namespace qm
