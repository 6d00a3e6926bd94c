/*
 * Translates a query's field types into column types of the destination kind and logs both lists.
 */
#include "database/UTableCreateHelper.h"

#include "database/UDBObjectFactory.h"
#include "foundation/ULog.h"

namespace qm {

void TTableCreateHelper::MapFieldTypes(const TStringList& fieldTypes, const std::string& destKind) {
    // The kind must be selected before the first GetFieldType call.
    TypeMap.SelectDBKind(destKind);
    TLogger& log = TLog::Global();
    log.Debug("Source DB Type: Query");
    log.Debug(fieldTypes.Text());
    MappedTypes.Clear();
    for (std::size_t i = 0; i < fieldTypes.Count(); ++i)
        MappedTypes.Add(fieldTypes.Names(i) + "=" + TypeMap.GetFieldType(fieldTypes.ValueFromIndex(i)));
    // Runs on the complete list, after every field is mapped.
    TDBObjectFactory::CreateDBHelper(destKind)->AdjustColumnTypes(MappedTypes);
    log.Debug("Dest DB Type: " + destKind);
    log.Debug(MappedTypes.Text());
}

}  // namespace qm
