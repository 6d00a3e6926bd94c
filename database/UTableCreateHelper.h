#pragma once
#include <string>

#include "database/UMorvekFieldTypeMap.h"
#include "foundation/UStringList.h"

namespace qm {

// The table a load proposes to create: its name and schema, and either its
// fields with the column types mapped for the destination kind or only the
// source's field names.
class TTableCreateHelper {
public:
    // fieldTypes holds field = field type name ("ftString", ...) entries, as
    // TTableStruct::GetFieldTypeList gives them; MappedTypes gets
    // field = column type of the kind, in the same order, adjusted by the
    // kind's dialect.
    void MapFieldTypes(const TStringList& fieldTypes, const std::string& destKind);

    std::string Schema;
    std::string TableName;
    TStringList MappedTypes;       // field = column type
    TStringList SourceFieldNames;  // used when there are no mapped types
    TMorvekFieldTypeMap TypeMap;
};

}  // namespace qm
