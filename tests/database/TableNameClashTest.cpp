/*
 * Runs the create-table dialog model on a real SQLite file with two tables and a view. The
 * dictionary answers which stored name, if any, SQLite would take a given name for. SetTableName
 * uses that to propose a free name, and Validate uses it to refuse a taken one.
 */
#include <gtest/gtest.h>

#include "database/UCreateTableDlgModel.h"
#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UTableCreator.h"
#include "tests/foundation/TempDir.h"

using namespace qm;

// SQLite takes "employees" for the table EMPLOYEES: the create-table dialog neither proposes
// nor runs a name the database already has, as the database compares names.
TEST(TableNameClash, ANameTheDatabaseTakesForATableOrViewIsNeitherProposedNorCreated) {
    RegisterDatabaseClasses();
    TTempDir dir;
    TDBObjectFactory db("Sqlite");
    TStringList logon;
    logon.Add("dbtype=Sqlite");
    logon.Add("database=" + dir.Path("names.db"));
    ASSERT_TRUE(db.GetLogon().LoginByCmd(logon));
    db.GetSqlExecutor().Execute(
        "create table EMPLOYEES (ID integer); create table Employees_2 (ID integer);"
        "create view STAFF as select * from EMPLOYEES;");
    TDBDictionary& dictionary = db.GetDictionary();
    EXPECT_EQ(dictionary.FindTableOrView("", "employees"), "EMPLOYEES");
    EXPECT_EQ(dictionary.FindTableOrView("", "staff"), "STAFF");
    EXPECT_EQ(dictionary.FindTableOrView("", "employee"), "");

    const std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator("Sqlite");
    creator->SetSqlExecutor(&db.GetSqlExecutor());
    TCreateTableDlgModel model;
    model.SetTableCreator(creator.get());
    model.SetDictionary(&dictionary);
    // "employees" meets EMPLOYEES and "employees_2" would meet Employees_2, so the counter goes on
    // to 3.
    model.SetTableName("employees");
    EXPECT_EQ(model.TableName, "employees_3");
    model.SetTableName("fresh");
    EXPECT_EQ(model.TableName, "fresh");

    TCreateTableColumn id;
    id.Name = "ID";
    id.DataType = "integer";
    model.Columns = {id};
    for (const char* taken : {"Employees", "staff"}) {
        // Set directly and not through SetTableName, which would replace the taken name with a
        // free one and leave Validate nothing to find.
        model.TableName = taken;
        const auto problem = model.Validate();
        ASSERT_TRUE(problem) << taken;
        EXPECT_EQ(problem->Place, TCreateTableProblem::plTableName);
        // The message names the table or view as the database spells it, not as it was typed.
        EXPECT_EQ(problem->Message,
                  std::string("Table ") + (taken[0] == 's' ? "STAFF" : "EMPLOYEES") + " already exists.");
    }
    model.TableName = "fresh";
    EXPECT_FALSE(model.Validate());
    db.GetLogon().Disconnect();
}
