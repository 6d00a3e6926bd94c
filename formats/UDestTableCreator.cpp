/*
 * Wires the target's dictionary and SQL executor, a table creator and a create helper into one
 * command, then runs it for the current source. CreateTable takes one of two ways: a database
 * table is mapped as a whole, any other source passes its selected field types through the helper.
 */
#include "formats/UDestTableCreator.h"

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "formats/UTableInfoMapper.h"
#include "formats/UTableSourceOptions.h"
#include "foundation/Exception.h"

namespace qm {

namespace {

TDBObjectFactory& Target() {
    // Stops the constructor before it uses a null target.
    if (TargetDBObject == nullptr) throw Exception("There is no target database to create the table in");
    return *TargetDBObject;
}

}  // namespace

TDestTableCreator::TDestTableCreator() {
    TDBObjectFactory& target = Target();
    DestDBType = target.GetDBType();
    SqlExecutor = &target.GetSqlExecutor();
    TableCreator = TDBObjectFactory::CreateTableCreator(DestDBType);
    TableCreator->SetSqlExecutor(SqlExecutor);
    CreateHelper = std::make_unique<TTableCreateHelper>();
    Command = std::make_unique<TCreateTableCommand>();
    // The command receives plain pointers; this object owns the helper and the table creator.
    Command->SetDictionary(&target.GetDictionary());
    Command->SetCreateHelper(CreateHelper.get());
    Command->SetTableCreator(TableCreator.get());
}

bool TDestTableCreator::CreateTable() {
    if (SourceOptions == nullptr) throw Exception("There is no source to create the table from");
    if (auto* table = dynamic_cast<TTableSourceOptions*>(SourceOptions)) {
        // Declared outside the block so that the description outlives the mapper, which is gone
        // before the command runs.
        TTableInfo info;
        {
            TTableInfoMapper mapper;
            info = mapper.Map(table->GetDBType(), table->GetSchemaName(), table->GetTableName(), DestDBType,
                              Schema, SourceOptions->ItemName);
        }
        return Command->ExecuteForTableInfo(info);
    }
    CreateHelper->Schema = Schema;
    CreateHelper->TableName = SourceOptions->ItemName;
    // Must come before the selected field types are read, as they depend on the prepared
    // structure.
    SourceOptions->PrepareTableStruct();
    CreateHelper->MapFieldTypes(SourceOptions->GetSelectedFieldTypes(), DestDBType);
    return Command->Execute();
}

}  // namespace qm
