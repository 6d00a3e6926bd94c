#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "platform/dac/UUniConnection.h"

using namespace qm;

TEST(DBObjectFactory, DialectByKindOrProviderName) {
    RegisterDatabaseClasses();
    const std::pair<const char*, const char*> cases[] = {
        {"SQL Server", "TMsSqlDBHelper"},    {"MsSql", "TMsSqlDBHelper"},
        {"Oracle", "TOracleDBHelper"},       {"SQLite", "TSqliteDBHelper"},
        {"PostgreSQL", "TPostgresDBHelper"}, {"MySQL", "TMysqlDBHelper"},
        {"Access", "TAccessDBHelper"},       {"DB2", "TDB2DBHelper"}};
    for (const auto& [kind, cls] : cases)
        EXPECT_STREQ(TDBObjectFactory::CreateDBHelper(kind)->ClassName(), cls) << kind;
}

TEST(DBObjectFactory, DBObjectOfAKind) {
    RegisterDatabaseClasses();
    TDBObjectFactory oracle("Oracle");
    EXPECT_EQ(oracle.GetDBType(), "Oracle");
    EXPECT_EQ(&oracle.GetConnection(), &oracle.GetLogon().GetConnection());
    EXPECT_EQ(oracle.GetConnection().ProviderName, "Oracle");
    EXPECT_STREQ(oracle.GetLogon().GetLogonOption().ClassName(), "TOracleDBLogonOption");
    EXPECT_FALSE(oracle.GetConnection().Connected());
    EXPECT_STREQ(oracle.GetDictionary().ClassName(), "TOracleDBDictionary");
    EXPECT_EQ(oracle.GetDictionary().GetConnection(), &oracle.GetConnection());

    TDBObjectFactory sqlite("Sqlite");
    EXPECT_EQ(sqlite.GetConnection().ProviderName, "SQLite");
    EXPECT_STREQ(sqlite.GetDictionary().ClassName(), "TSqliteDBDictionary");

    TDBTransferObjectFactory transfer;
    transfer.SetConnection(&sqlite.GetConnection());
    EXPECT_EQ(transfer.GetDBKind(), "Sqlite");
    EXPECT_STREQ(TDBTransferObjectFactory::CreateDateFormatParser("Oracle")->ClassName(),
                 "TOracleDateFormatParser");
}

TEST(DBObjectFactory, UnknownRoleOfAKind) {
    RegisterDatabaseClasses();
    // Mysql serves SQL text only: no provider, logon settings or dictionary.
    EXPECT_EQ(MessageOf([] { TDBObjectFactory("Mysql"); }),
              "Can not find class type: MySQLUniProvider.TMySQLUniProvider");
    EXPECT_EQ(MessageOf([] { TDBObjectFactory::CreateDBLogonOption("Mysql"); }),
              "Can not find class type: UMysqlDBLogonOption.TMysqlDBLogonOption");
    const auto connection = TDBObjectFactory::CreateConnection("Mysql");
    EXPECT_EQ(connection->ProviderName, "MySQL");
    EXPECT_EQ(MessageOf([&] { TDBObjectFactory::CreateDictionary(*connection); }),
              "Can not find class type: UMysqlDBDictionary.TMysqlDBDictionary");
    EXPECT_EQ(MessageOf([] { TDBObjectFactory::CreateDBHelper("Informix"); }),
              "Can not find class type: UInformixDBHelper.TInformixDBHelper");
    // No reader class exists for DB2, and no writer for a kind without a connection.
    TDBTransferObjectFactory transfer;
    transfer.SetConnection(connection.get());
    EXPECT_EQ(MessageOf([&] { transfer.CreateWriter(); }),
              "Can not find class type: UMysqlWriter.TMysqlWriter");
    const auto db2 = TDBObjectFactory::CreateConnection("DB2");
    transfer.SetConnection(db2.get());
    EXPECT_EQ(MessageOf([&] { transfer.CreateReader(); }), "Can not find class type: UDB2Reader.TDB2Reader");
}

TEST(DBObjectFactory, ReaderFetchSize) {
    const std::pair<std::int64_t, int> cases[] = {{0, 50},        {-1, 50}, {65536, 50},
                                                  {65535, 65535}, {1, 1},   {200, 200}};
    for (const auto& [buffer, size] : cases)
        EXPECT_EQ(TDBTransferObjectFactory::ReaderFetchSize(buffer), size) << buffer;
}
