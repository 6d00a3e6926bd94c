#pragma once
#include <memory>
#include <string>

#include "database/UDBDictionary.h"
#include "database/UDBHelper.h"
#include "database/UDBLogon.h"
#include "database/UDBLogonOption.h"
#include "database/UTableCreator.h"
#include "database/UUniSqlExecutor.h"
#include "foundation/UObject.h"

namespace qm {

// The DB object of one database kind: the logon with its connection, the
// data dictionary and the SQL script executor bound to that connection, and
// the class functions that create a kind's objects by the qualified name
// "U<kind><role>.T<kind><role>". An unknown kind or role raises
// "Can not find class type: <name>".
class TDBObjectFactory : public TObject {
    QM_CLASS(TDBObjectFactory)

public:
    // The kind in class-name spelling ("Oracle", "Sqlite") or a provider
    // name; TDBLogonOption::ReadDBType and CmdParamsDBType give it in that
    // spelling from a logon section or the command line. A failure leaves
    // nothing behind.
    explicit TDBObjectFactory(const std::string& kind);
    ~TDBObjectFactory() override;
    TDBObjectFactory(const TDBObjectFactory&) = delete;
    TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;

    virtual std::string GetDBType() const { return DBType; }
    virtual TDBDictionary& GetDictionary() const { return *Dictionary; }
    virtual TDBLogon& GetLogon() const { return *Logon; }
    virtual TUniSqlExecutor& GetSqlExecutor() const { return *SqlExecutor; }
    // The logon's connection: every part reaches the database of a DB object
    // through it.
    TUniConnection& GetConnection() const { return Logon->GetConnection(); }

    // The dialect of a kind or provider name ("SQL Server" and "MsSql" alike).
    static std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& kind);
    static std::unique_ptr<TDBLogonOption> CreateDBLogonOption(const std::string& kind);
    // The table creator of a kind; its SQL executor is the caller's to set.
    static std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& kind);
    static std::unique_ptr<TDBLogon> CreateLogon(const std::string& kind);
    // A new connection whose provider is the kind's ("Oracle", "SQLite").
    static std::unique_ptr<TUniConnection> CreateConnection(const std::string& kind);
    // The dictionary of the connection's provider, bound to it.
    static std::unique_ptr<TDBDictionary> CreateDictionary(TUniConnection& connection);
    static std::unique_ptr<TUniSqlExecutor> CreateSqlExecutor(TUniConnection& connection);

protected:
    std::string DBType;
    std::unique_ptr<TDBLogon> Logon;
    std::unique_ptr<TDBDictionary> Dictionary;
    std::unique_ptr<TUniSqlExecutor> SqlExecutor;
};

}  // namespace qm
