#pragma once
#include <memory>
#include <string>

#include "database/UCreateTableCommand.h"
#include "database/UTableCreateHelper.h"
#include "database/UTableCreator.h"
#include "database/UUniSqlExecutor.h"
#include "session/USourceOptions.h"

namespace qm {

// The table destination's "Create New Table": proposes the destination
// table from the structure of the current source and lets the user create
// it in the create-table dialog of the target database. A database table
// source hands over its whole description; any other source its selected
// columns with the field types guessed from its sample rows. Nothing is
// created unless the user confirms the dialog.
class TDestTableCreator {
public:
    // Bound to the target DB object, which must exist.
    TDestTableCreator();
    TDestTableCreator(const TDestTableCreator&) = delete;
    TDestTableCreator& operator=(const TDestTableCreator&) = delete;

    void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
    // True when the dialog created a table.
    bool CreateTable();
    // The table name entered in the dialog.
    const std::string& GetTableName() const { return Command->GetTableName(); }

    std::string DestDBType;
    std::string Schema;                       // set by the page before each creation
    TSourceOptions* SourceOptions = nullptr;  // not owned
    TUniSqlExecutor* SqlExecutor = nullptr;   // the target's, not owned
    std::unique_ptr<TCreateTableCommand> Command;
    std::unique_ptr<TTableCreator> TableCreator;
    std::unique_ptr<TTableCreateHelper> CreateHelper;
};

}  // namespace qm
