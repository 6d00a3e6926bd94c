#include "database/UDBObjectFactory.h"

#include "foundation/UDBUtil.h"
#include "foundation/URttiUtil.h"
#include "platform/dac/UUniConnection.h"

namespace qm {

TDBObjectFactory::TDBObjectFactory(const std::string& kind) : DBType(kind) {
    Connection = CreateConnection(kind);
    Dictionary = CreateDictionary(*Connection);
}

TDBObjectFactory::~TDBObjectFactory() {
    Dictionary.reset();
    Connection.reset();
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& kind) {
    return TRttiUtil::CreateAs<TDBHelper>(UDBUtil::BuildDBClassName(kind, "DBHelper"));
}

std::unique_ptr<TUniConnection> TDBObjectFactory::CreateConnection(const std::string& kind) {
    auto connection = std::make_unique<TUniConnection>();
    connection->ProviderName = UDBUtil::GetDBDisplayName(UDBUtil::ProviderToDBKind(kind));
    return connection;
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(TUniConnection& connection) {
    auto dictionary = TRttiUtil::CreateAs<TDBDictionary>(
        UDBUtil::BuildDBClassName(connection.ProviderName, "DBDictionary"));
    dictionary->SetConnection(&connection);
    return dictionary;
}

}  // namespace qm
