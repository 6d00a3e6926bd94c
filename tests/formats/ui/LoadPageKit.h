#pragma once
// A SQLite database as the application's target, for the load pages' tests.
#include <string>

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UUniSqlExecutor.h"
#include "foundation/UStringList.h"
#include "tests/foundation/TempDir.h"

namespace qm::test {

class TSqliteTarget {
public:
    explicit TSqliteTarget(const std::string& sql) {
        TStringList params;
        params.Add("dbtype=Sqlite");
        params.Add("database=" + Dir.Path("target.db"));
        Object.GetLogon().LoginByCmd(params);
        if (!sql.empty()) Object.GetSqlExecutor().Execute(sql);
        Convert.SetConnection(&Object.GetConnection());
        SourceDBObject = TargetDBObject = &Object;
        SourceConvertObjectFactory = TargetConvertObjectFactory = &Convert;
    }
    ~TSqliteTarget() {
        SourceDBObject = TargetDBObject = nullptr;
        SourceConvertObjectFactory = TargetConvertObjectFactory = nullptr;
    }
    void Execute(const std::string& sql) { Object.GetSqlExecutor().Execute(sql); }

    const bool Registered = (RegisterDatabaseClasses(), true);
    TTempDir Dir;
    TDBObjectFactory Object{"Sqlite"};
    TDBTransferObjectFactory Convert;
};

}  // namespace qm::test
