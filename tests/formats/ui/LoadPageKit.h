/*
 * Stands in for the program around the load pages: an application whose GUI and database steps do
 * nothing, and a SQLite file that serves as both source and target. TSqliteTarget publishes its
 * factories through global pointers when built and clears them when destroyed, so it has to
 * outlive the code that reads them.
 */
#pragma once
// A SQLite database as the application's target, for the load pages' tests.
#include <string>

#include "app/UQuillmoorSessionObjectFactory.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UUniSqlExecutor.h"
#include "foundation/UStringList.h"
#include "session/UConvertApp.h"
#include "tests/foundation/TempDir.h"

namespace qm::test {

// The product's session factory over the databases the test sets up.
class TProductTestApp : public TConvertApp {
    QM_CLASS(TProductTestApp)
public:
    TProductTestApp() : TConvertApp("/opt/q/quillmoor", {}) {}
    void RunGUI() override {}
    // TSqliteTarget owns the database objects, so the application neither makes nor frees any.
    void CreateDBObjects() override {}
    void FreeDBObjects() override {}
    void CreateSessionObjectFactory() override {
        SessionObjectFactory = TConvertSessionObjectFactory::Create<TQuillmoorSessionObjectFactory>();
    }
    TDBLogonOption* GetSourceLogonOption() override { return nullptr; }
    TDBLogonOption* GetTargetLogonOption() override { return nullptr; }
    std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption*, TDBLogonOption*) override {
        return nullptr;
    }
};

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
        // This body runs before the members are destroyed, so the pointers never outlast Object
        // and Convert.
        SourceDBObject = TargetDBObject = nullptr;
        SourceConvertObjectFactory = TargetConvertObjectFactory = nullptr;
    }
    void Execute(const std::string& sql) { Object.GetSqlExecutor().Execute(sql); }

    // Must stay above Object: members are initialised in order of declaration, so the classes are
    // registered before Object asks for "Sqlite".
    const bool Registered = (RegisterDatabaseClasses(), true);
    TTempDir Dir;
    TDBObjectFactory Object{"Sqlite"};
    TDBTransferObjectFactory Convert;
};

}  // namespace qm::test
