/*
 * Checks how the name of a database kind, such as Oracle or Sqlite, leads to the helper,
 * connection, logon settings, dictionary, reader and writer that serve it. The tests build these
 * parts from a kind's name or from a connection and compare class and provider names, so no
 * database server has to answer. Classes are looked up by name, which is why they are registered
 * first. A kind may have just some of the parts, and asking for one it lacks raises an error
 * naming the class that was sought.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UOracleDBHelper.h"
#include "database/USqliteDBHelper.h"
#include "database/UQuillmoorClassInit.h"
#include "services/dac/UUniConnection.h"

using namespace qm;

TEST(DBObjectFactory, DialectByKindOrProviderName) {
    RegisterDatabaseClasses();
    // A kind's own name and its provider's name give one dialect, known by how it quotes a name.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"Oracle"}, "\"a\"\"b\""},
        {{"Sqlite", "SQLite"}, "[a\"b]"},
        {{"SQL Server", "MsSql"}, "[a\"b]"},
        {{"MySQL", "Mysql"}, "`a\"b`"},
    };
    for (const auto& [names, quoted] : cases)
        for (const char* name : names)
            EXPECT_EQ(TDBObjectFactory::CreateDBHelper(name)->QuoteName("a\"b"), quoted) << name;
    // SQLite and SQL Server quote a name alike, so the quoting above cannot tell their helpers
    // apart; the casts look at the object's real class.
    EXPECT_NE(dynamic_cast<TSqliteDBHelper*>(TDBObjectFactory::CreateDBHelper("SQLite").get()), nullptr);
    EXPECT_NE(dynamic_cast<TOracleDBHelper*>(TDBObjectFactory::CreateDBHelper("Oracle").get()), nullptr);
}

TEST(DBObjectFactory, DBObjectOfAKind) {
    RegisterDatabaseClasses();
    TDBObjectFactory oracle("Oracle");
    EXPECT_EQ(oracle.GetDBType(), "Oracle");
    // The factory and its logon must share one connection object, not hold two equal ones, so the
    // addresses are compared.
    EXPECT_EQ(&oracle.GetConnection(), &oracle.GetLogon().GetConnection());
    EXPECT_EQ(oracle.GetConnection().ProviderName, "Oracle");
    EXPECT_STREQ(oracle.GetLogon().GetLogonOption().ClassName(), "TOracleDBLogonOption");
    // Building the parts opens nothing, so the Oracle classes can be examined with no server
    // present.
    EXPECT_FALSE(oracle.GetConnection().Connected());
    EXPECT_STREQ(oracle.GetDictionary().ClassName(), "TOracleDBDictionary");
    EXPECT_EQ(oracle.GetDictionary().GetConnection(), &oracle.GetConnection());

    TDBObjectFactory sqlite("Sqlite");
    EXPECT_EQ(sqlite.GetConnection().ProviderName, "SQLite");
    EXPECT_STREQ(sqlite.GetDictionary().ClassName(), "TSqliteDBDictionary");

    TDBTransferObjectFactory transfer;
    // The kind is worked out from the connection: provider name SQLite gives kind Sqlite.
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
    // A connection alone can be made for this kind, although building the whole factory fails
    // above.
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
    // Sizes from 1 to 65535 are kept and the tested values outside that range give 50: 65535 stays
    // as it is, while 65536, 0 and -1 become 50.
    const std::pair<std::int64_t, int> cases[] = {{0, 50},        {-1, 50}, {65536, 50},
                                                  {65535, 65535}, {1, 1},   {200, 200}};
    for (const auto& [buffer, size] : cases)
        EXPECT_EQ(TDBTransferObjectFactory::ReaderFetchSize(buffer), size) << buffer;
}
