/*
 * Connects a create-table command to the DB object's dictionary, SQL executor and matching table
 * creator, then runs it. The helper and creator are lent as raw pointers for that run, and
 * TableName is overwritten whatever the result.
 */
#include "database/UNewTableCreator.h"

#include "database/UCreateTableCommand.h"
#include "database/UDBObjectFactory.h"
#include "foundation/Exception.h"

namespace qm {

bool TNewTableCreator::Execute() {
    if (DBObject == nullptr) throw Exception("No database to create the table in");
    TCreateTableCommand command;
    TTableCreateHelper helper;
    command.SetDictionary(&DBObject->GetDictionary());
    command.SetCreateHelper(&helper);
    const std::unique_ptr<TTableCreator> creator =
        TDBObjectFactory::CreateTableCreator(DBObject->GetDBType());
    creator->SetSqlExecutor(&DBObject->GetSqlExecutor());
    command.SetTableCreator(creator.get());
    const bool created = command.Execute();
    TableName = command.GetTableName();
    return created;
}

}  // namespace qm
