#pragma once
#include <string>

#include "database/UTableInfo.h"
#include "formats/UDBFieldTypeMap.h"

namespace qm {

// Reads the description of a source table and rewrites it for a destination
// database kind: defaults simplified and converted, column types mapped,
// indexes the destination cannot hold dropped.
class TTableInfoMapper {
public:
    // The source table's description from the source DB object's dictionary,
    // renamed to the destination schema and table and mapped.
    TTableInfo Map(const std::string& sourceDBType, const std::string& sourceSchema,
                   const std::string& sourceTable, const std::string& destDBType,
                   const std::string& destSchema, const std::string& destTable);

    // Keeps both DB types and their kinds.
    void SetDBTypes(const std::string& sourceDBType, const std::string& destDBType);
    // The steps of Map after reading, in order.
    void MapTableInfo(TTableInfo& info);
    void ConvertDefaultValuesBySourceDBType(TTableInfo& info);
    void MapTypes(TTableInfo& info);
    void AdjustColumnTypes(TTableInfo& info);
    void ConvertDefaultValuesByDestDBType(TTableInfo& info);
    void DropUnsupportedIndexes(TTableInfo& info);
    // A catalogue's default expression as a plain value: "((0))" -> "0",
    // "N'abc'" -> "abc", "'a'::character varying" -> "a", a sequence -> "".
    static std::string SimplifyDefaultValue(const std::string& value);

private:
    bool SameKind() const { return sourceKind_ == destKind_; }

    std::string sourceDBType_;
    std::string destDBType_;
    std::string sourceKind_;
    std::string destKind_;
    TDBFieldTypeMap typeMap_;
};

}  // namespace qm
