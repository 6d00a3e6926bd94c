#pragma once
#include <memory>
#include <string>

#include "database/UDBDictionary.h"
#include "database/UDBHelper.h"
#include "foundation/UObject.h"

namespace qm {

class TUniConnection;

// The DB object of one database kind: the connection, the data dictionary
// bound to it, and the class functions that create a kind's objects by the
// qualified name "U<kind><role>.T<kind><role>". An unknown kind or role
// raises "Can not find class type: <name>".
class TDBObjectFactory : public TObject {
    QM_CLASS(TDBObjectFactory)

public:
    // The kind in class-name spelling ("Oracle", "Sqlite") or a provider name.
    // A failure leaves nothing behind.
    explicit TDBObjectFactory(const std::string& kind);
    ~TDBObjectFactory() override;
    TDBObjectFactory(const TDBObjectFactory&) = delete;
    TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;

    virtual std::string GetDBType() const { return DBType; }
    virtual TDBDictionary& GetDictionary() const { return *Dictionary; }
    // Every part reaches the database of a DB object through this connection.
    TUniConnection& GetConnection() const { return *Connection; }

    // The dialect of a kind or provider name ("SQL Server" and "MsSql" alike).
    static std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& kind);
    // A new connection whose provider is the kind's ("Oracle", "SQLite").
    static std::unique_ptr<TUniConnection> CreateConnection(const std::string& kind);
    // The dictionary of the connection's provider, bound to it.
    static std::unique_ptr<TDBDictionary> CreateDictionary(TUniConnection& connection);

protected:
    std::string DBType;
    // The logon will own the connection once it exists; until then the DB
    // object does.
    std::unique_ptr<TUniConnection> Connection;
    std::unique_ptr<TDBDictionary> Dictionary;
};

}  // namespace qm
