/*
 * Builds the working objects of one database kind and ties them to a single connection. The logon
 * supplies that connection; the dictionary and the SQL executor are given its bare address, so the
 * logon has to outlive both. Objects whose class differs by kind are created by class name through
 * TRttiUtil, the others directly.
 */
#include "database/UDBObjectFactory.h"

#include "foundation/UDBUtil.h"
#include "foundation/URttiUtil.h"
#include "services/dac/UUniConnection.h"

namespace qm {

TDBObjectFactory::TDBObjectFactory(const std::string& kind) : DBType(kind) {
    // The logon comes first because the other two are bound to its connection. If a later step
    // raises, the members already built are freed.
    Logon = CreateLogon(kind);
    Dictionary = CreateDictionary(Logon->GetConnection());
    SqlExecutor = CreateSqlExecutor(Logon->GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
    // The users of the connection go before the logon that supplies it.
    SqlExecutor.reset();
    Dictionary.reset();
    Logon.reset();
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& kind) {
    return TRttiUtil::CreateAs<TDBHelper>(UDBUtil::BuildDBClassName(kind, "DBHelper"));
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateDBLogonOption(const std::string& kind) {
    return TRttiUtil::CreateAs<TDBLogonOption>(UDBUtil::BuildDBClassName(kind, "DBLogonOption"));
}

std::unique_ptr<TTableCreator> TDBObjectFactory::CreateTableCreator(const std::string& kind) {
    return TRttiUtil::CreateAs<TTableCreator>(UDBUtil::BuildDBClassName(kind, "TableCreator"));
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateLogon(const std::string& kind) {
    return std::make_unique<TDBLogon>(kind);
}

std::unique_ptr<TUniConnection> TDBObjectFactory::CreateConnection(const std::string& kind) {
    auto connection = std::make_unique<TUniConnection>();
    // The name is first reduced to a kind and then turned into the display name, so a kind and a
    // provider name both end as the same provider.
    connection->ProviderName = UDBUtil::GetDBDisplayName(UDBUtil::ProviderToDBKind(kind));
    return connection;
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(TUniConnection& connection) {
    // The class is chosen by the connection's provider, so ProviderName must be set before this
    // call.
    auto dictionary = TRttiUtil::CreateAs<TDBDictionary>(
        UDBUtil::BuildDBClassName(connection.ProviderName, "DBDictionary"));
    dictionary->SetConnection(&connection);
    return dictionary;
}

std::unique_ptr<TUniSqlExecutor> TDBObjectFactory::CreateSqlExecutor(TUniConnection& connection) {
    auto executor = std::make_unique<TUniSqlExecutor>();
    executor->SetConnection(&connection);
    return executor;
}

}  // namespace qm
