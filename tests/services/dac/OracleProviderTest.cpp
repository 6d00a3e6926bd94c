/*
 * Checks the Oracle provider without a server. For the logon tests a table of lambdas takes the
 * place of the client library: a real connection calls them, they note what was asked and return
 * the results a test has chosen, and the test compares the notes. The lambdas capture nothing and
 * reach their notes through file-level pointers, which must be set before connecting and stay
 * valid until the connection is closed. A second record, guarded by a mutex, holds a statement in
 * one thread while another interrupts it. The remaining tests cover the library search and the
 * provider's conversions of modes, errors, types, values and metadata requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/Exception.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/oracle/UOciApi.h"
#include "services/dac/oracle/UOracleProvider.h"

using namespace qm;
using namespace qm::oci;

namespace {

// A client that logs on without a server: records what the provider asks
// for and fails the attaches it is told to fail.
struct TFakeClient {
    std::vector<int> attachErrors;  // ORA- code per attach; 0 or missing: success
    std::vector<std::string> attaches;
    std::string error;
    // 99 marks a value that was not passed yet; zero would look the same as OCI_DEFAULT.
    ub4 sessionMode = 99, credentials = 99;
    std::string user;
    int sessionsEnded = 0, detaches = 0, environmentsFreed = 0;
};
// Set by the fixture before a connection is made and cleared after it is closed, since logging off
// calls the fakes too.
TFakeClient* fake = nullptr;
// Handles are just distinct addresses in this array, one per handle type, so a test can tell which
// handle a call was given. They are not read through. A type used as an index must stay below 16.
char handles[16];

// The texts end in a line break that the expected messages lack, so the provider has to strip it.
// An attach error code used in a test needs an entry here, or the lookup throws.
const std::map<int, const char*> kMessages = {
    {12505, "ORA-12505: TNS:listener does not currently know of SID given in connect descriptor\n"},
    {12514, "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor\n"},
    {1017, "ORA-01017: invalid username/password; logon denied\n"}};

TOciApi FakeApi() {
    // Entries not filled in below stay empty. A test that goes further than logging on and off
    // must add them, as the interrupt test does for statements.
    TOciApi api{};
    api.EnvNlsCreate = [](OCIEnv** env, ub4, void*, void* (*)(void*, std::size_t),
                          void* (*)(void*, void*, std::size_t), void (*)(void*, void*), std::size_t, void**,
                          ub2 cs, ub2) {
        *env = reinterpret_cast<OCIEnv*>(&handles[0]);
        // The environment is created only for UTF-8, so a provider asking for another character
        // set could not log on with this fake.
        return cs == AL32UTF8 ? OCI_SUCCESS : OCI_ERROR;
    };
    api.HandleAlloc = [](const void*, void** h, ub4 type, std::size_t, void**) {
        *h = &handles[type];
        return OCI_SUCCESS;
    };
    api.HandleFree = [](void*, ub4 type) {
        // Only the environment is counted: in OCI, freeing it also frees the handles allocated
        // under it.
        if (type == OCI_HTYPE_ENV) ++fake->environmentsFreed;
        return OCI_SUCCESS;
    };
    api.ErrorGet = [](void*, ub4, OraText*, sb4* code, OraText* buf, ub4 size, ub4) {
        std::strncpy(reinterpret_cast<char*>(buf), fake->error.c_str(), size - 1);
        *code = UOracleProvider::ErrorCode(fake->error);
        return OCI_SUCCESS;
    };
    api.AttrSet = [](void*, ub4, void* value, ub4 size, ub4 attr, OCIError*) {
        // The text comes with its length, so it is taken by size and not up to a terminator.
        if (attr == OCI_ATTR_USERNAME) fake->user.assign(static_cast<const char*>(value), size);
        return OCI_SUCCESS;
    };
    api.ServerAttach = [](OCIServer*, OCIError*, const OraText* link, sb4 length, ub4) {
        // The number of attaches noted so far is the index of this one. With errors {12505},
        // attempt 0 fails with that code, and attempt 1 lies past the list and succeeds.
        const std::size_t attempt = fake->attaches.size();
        fake->attaches.emplace_back(reinterpret_cast<const char*>(link), length);
        const int code = attempt < fake->attachErrors.size() ? fake->attachErrors[attempt] : 0;
        if (code == 0) return OCI_SUCCESS;
        // Left for ErrorGet, from which the provider fetches the text after a call has returned
        // OCI_ERROR.
        fake->error = kMessages.at(code);
        return OCI_ERROR;
    };
    api.ServerDetach = [](OCIServer*, OCIError*, ub4) {
        ++fake->detaches;
        return OCI_SUCCESS;
    };
    api.SessionBegin = [](OCISvcCtx*, OCIError*, OCISession*, ub4 credentials, ub4 mode) {
        fake->credentials = credentials;
        fake->sessionMode = mode;
        return OCI_SUCCESS;
    };
    api.SessionEnd = [](OCISvcCtx*, OCIError*, OCISession*, ub4) {
        ++fake->sessionsEnded;
        return OCI_SUCCESS;
    };
    api.TransRollback = [](OCISvcCtx*, OCIError*, ub4) { return OCI_SUCCESS; };
    return api;
}

class OracleLogonTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &client;
        // Handed over by address, so entries that a test replaces later but before connecting
        // still take effect.
        ReplaceApi(&api);
        connection.ProviderName = "Oracle";
        connection.Username = "scott";
        connection.Password = "tiger";
    }
    void TearDown() override {
        // The order matters: disconnecting calls the fake client, which writes through the
        // pointer, so the table and then the pointer are taken away afterwards.
        connection.Disconnect();
        ReplaceApi(nullptr);
        fake = nullptr;
    }

    TFakeClient client;
    TOciApi api = FakeApi();
    TUniConnection connection;
};

const std::string kSid =
    "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db.example.com)(PORT=1521))(CONNECT_DATA=(SID=ORCL)))";

}  // namespace

TEST_F(OracleLogonTest, DirectModeTriesTheSidThenTheServiceAfterOra12505) {
    // A bare third part is tried as a SID first and, after ORA-12505 alone, as a service name;
    // "SID=" or "sn=" settles on one form and gives one attempt. When both attempts fail, the
    // error of the second is reported. Outside direct mode the server text goes to the client
    // unchanged.
    struct Case {
        const char* name;
        const char* server;
        bool direct;
        std::vector<int> errors;
        std::vector<std::string> attaches;
        const char* error;  // "" when the logon succeeds
    };
    const Case cases[] = {
        {"SID unknown, service known",
         "db.example.com:1521:ORCL",
         true,
         {12505},
         {kSid, "db.example.com:1521/ORCL"},
         ""},
        {"SID known", "db.example.com:1521:ORCL", true, {}, {kSid}, ""},
        {"wrong password: no second try",
         "db.example.com:1521:ORCL",
         true,
         {1017},
         {kSid},
         "ORA-01017: invalid username/password; logon denied"},
        {"neither SID nor service",
         "db.example.com:1521:ORCL",
         true,
         {12505, 12514},
         {kSid, "db.example.com:1521/ORCL"},
         "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor"},
        {"service name given", " db.example.com : 1521 :sn=ORCL", true, {}, {"db.example.com:1521/ORCL"}, ""},
        {"SID given: no second try",
         "db.example.com:1521:SID=ORCL",
         true,
         {12505},
         {kSid},
         "ORA-12505: TNS:listener does not currently know of SID given in connect descriptor"},
        {"net service name", "ORCL_ALIAS", false, {}, {"ORCL_ALIAS"}, ""},
    };
    for (const Case& c : cases) {
        // Assigned in place, because the file-level pointer refers to this very object. It also
        // sets the counters back to zero for the next case.
        client = TFakeClient();
        client.attachErrors = c.errors;
        connection.Server = c.server;
        // Set in both cases, since the connection is reused and would keep the option of the case
        // before.
        connection.SpecificOptions.SetValue("Direct", c.direct ? "True" : "False");
        std::string error;
        try {
            connection.Connect();
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(client.attaches, c.attaches) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(connection.Connected(), error.empty()) << c.name;
        // Also called after a failed logon, where it must not release anything a second time: the
        // counts below stay at one freed environment and no detach.
        connection.Disconnect();
        // Whatever happened, the client's handles are given back once.
        EXPECT_EQ(client.environmentsFreed, 1) << c.name;
        // An attach that failed leaves nothing to detach, so a logon that succeeds at the second
        // attempt still detaches once.
        EXPECT_EQ(client.detaches, error.empty() ? 1 : 0) << c.name;
    }
}

TEST_F(OracleLogonTest, ConnectModeAndUserPickTheSession) {
    connection.Server = "ORCL";
    // The blank at the end is deliberate: the option must be understood with it.
    connection.SpecificOptions.SetValue("ConnectMode", "cmSYSDBA ");
    connection.Connect();
    EXPECT_EQ(client.sessionMode, OCI_SYSDBA);
    EXPECT_EQ(client.credentials, OCI_CRED_RDBMS);
    EXPECT_EQ(client.user, "scott");
    connection.Disconnect();
    EXPECT_EQ(client.sessionsEnded, 1);

    // Without a user name the logon asks for external credentials, which leaves it to the
    // operating system to vouch for the user.
    connection.Username.clear();
    connection.SpecificOptions.SetValue("ConnectMode", "cmNormal");
    connection.Connect();
    EXPECT_EQ(client.sessionMode, OCI_DEFAULT);
    EXPECT_EQ(client.credentials, OCI_CRED_EXT);
}

// A statement that runs until the client is told to break it off.
struct TBreakableCall {
    std::mutex lock;
    std::condition_variable changed;
    bool executing = false, broken = false;
    void* breakHandle = nullptr;
    ub4 environmentMode = 99;
    int breaks = 0;
};
TBreakableCall* call = nullptr;

TEST_F(OracleLogonTest, InterruptBreaksOffTheRunningCallFromAnotherThread) {
    TBreakableCall state;
    call = &state;
    api.EnvNlsCreate = [](OCIEnv** env, ub4 mode, void*, void* (*)(void*, std::size_t),
                          void* (*)(void*, void*, std::size_t), void (*)(void*, void*), std::size_t, void**, ub2,
                          ub2) {
        call->environmentMode = mode;
        *env = reinterpret_cast<OCIEnv*>(&handles[0]);
        return OCI_SUCCESS;
    };
    api.StmtPrepare2 = [](OCISvcCtx*, OCIStmt** stmt, OCIError*, const OraText*, ub4, const OraText*, ub4, ub4,
                          ub4) {
        *stmt = reinterpret_cast<OCIStmt*>(&handles[OCI_HTYPE_STMT]);
        return OCI_SUCCESS;
    };
    api.StmtRelease = [](OCIStmt*, OCIError*, const OraText*, ub4, ub4) { return OCI_SUCCESS; };
    api.AttrGet = [](const void*, ub4, void* value, ub4*, ub4 attr, OCIError*) {
        if (attr == OCI_ATTR_STMT_TYPE) *static_cast<ub2*>(value) = 3;
        if (attr == OCI_ATTR_ROW_COUNT) *static_cast<ub4*>(value) = 1;
        return OCI_SUCCESS;
    };
    api.StmtExecute = [](OCISvcCtx*, OCIStmt*, OCIError*, ub4, ub4, const void*, void*, ub4) {
        std::unique_lock guard(call->lock);
        // Looked at before the flag below is raised. If the break was set beforehand, the
        // statement succeeds at once, which the end of the test uses to run without waiting; it
        // still raises executing, to show that the client was reached.
        const bool wasBroken = call->broken;
        call->executing = true;
        call->changed.notify_all();
        if (wasBroken) return OCI_SUCCESS;
        // Waiting gives up the lock, so that Break can take it from the other thread. The limit
        // keeps a break that does not come from hanging the test for good.
        call->changed.wait_for(guard, std::chrono::minutes(2), [] { return call->broken; });
        fake->error = "ORA-01013: user requested cancel of current operation\n";
        return OCI_ERROR;
    };
    api.Break = [](void* handle, OCIError*) {
        const std::lock_guard guard(call->lock);
        ++call->breaks;
        call->breakHandle = handle;
        call->broken = true;
        call->changed.notify_all();
        return OCI_SUCCESS;
    };
    connection.Server = "ORCL";
    connection.Connect();
    // Threaded, so that another thread may break off a call.
    EXPECT_EQ(state.environmentMode, OCI_THREADED);

    // Errors come back as text because this also runs in a thread of its own, where an exception
    // that escapes would end the whole program.
    const auto update = [&] {
        TUniQuery query(&connection);
        query.SetSQL("update EMP set SAL = SAL * 2");
        try {
            query.Execute();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    std::string error;
    {
        // The interruption lasts as long as this object: further calls within the block are
        // refused, and those after it run again.
        const TUniConnection::TUse use(&connection);  // the work that uses the connection
        std::thread worker([&] { error = update(); });
        {
            // Waits until the statement is inside the client, or the interrupt might come before
            // the call and take the other path, tested further down. If the statement got there
            // first, the predicate is already true and no signal is missed.
            std::unique_lock guard(state.lock);
            ASSERT_TRUE(state.changed.wait_for(guard, std::chrono::minutes(2), [&] { return state.executing; }));
        }
        connection.Interrupt();
        // The worker writes the error text, so it may be read only after the join.
        worker.join();
        EXPECT_EQ(error, "ORA-01013: user requested cancel of current operation");
        EXPECT_EQ(state.breaks, 1);
        // On the server handle, whose calls it ends, not on the running call's error handle.
        EXPECT_EQ(state.breakHandle, &handles[OCI_HTYPE_SERVER]);
        // A call that comes after the break, before the work has ended, fails without the client.
        state.executing = false;
        // The break flag is still set, so a call that reached the fake would raise executing and
        // succeed. The error, with the flag still down, shows that the call was stopped earlier.
        EXPECT_EQ(update(), "ORA-01013: user requested cancel of current operation");
        EXPECT_FALSE(state.executing);
    }
    // The next work runs as before.
    state.broken = true;  // the fake's call returns at once
    EXPECT_EQ(update(), "");
    EXPECT_TRUE(state.executing);
    call = nullptr;
}

TEST_F(OracleLogonTest, MalformedDirectTextsAreRefusedBeforeTheClientIsAsked) {
    connection.SpecificOptions.SetValue("Direct", "True");
    // A missing name, a port that is no number, a name with a parenthesis and an empty text. The
    // parenthesis would close the descriptor's CONNECT_DATA part early and add an entry of its
    // own.
    for (const char* server : {"db.example.com:1521", "db:port:ORCL", "db:1521:ORCL)(X=1", ""}) {
        connection.Server = server;
        EXPECT_THROW(connection.Connect(), Exception) << server;
    }
    EXPECT_TRUE(client.attaches.empty());
}

TEST(OracleClient, WithoutAClientLibraryTheLogonNamesWhatToInstall) {
    const auto empty = std::filesystem::temp_directory_path() / "qm_dac_no_oracle_client";
    // The folder exists but holds no library, so both candidates fail to load whatever is
    // installed on the machine.
    std::filesystem::create_directories(empty);
    try {
        LoadLibrary({(empty / "libclntsh.so").string(), (empty / "lib" / "libclntsh.so.19.1").string()});
        FAIL() << "no library should load";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("libclntsh.so"), std::string::npos);
        EXPECT_NE(e.Message().find("Install Oracle Instant Client"), std::string::npos);
    }
    std::filesystem::remove_all(empty);

    // The real search, as a logon runs it, on a machine without a client.
    try {
        // Returns only if a client was found, and then the rest, which expects none, is skipped.
        // It relies on the logon fixture having taken its fake table out again.
        Api();
        GTEST_SKIP() << "an Oracle client is installed here";
    } catch (const Exception&) {
    }
    TUniConnection connection;
    connection.ProviderName = "Oracle";
    connection.Server = "ORCL";
    try {
        connection.Connect();
        FAIL() << "the logon should fail";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "Oracle client library (libclntsh.so) not found. Install Oracle Instant Client (the Basic or "
            "Basic Light package) and set LD_LIBRARY_PATH or ORACLE_HOME to its folder");
    }
    EXPECT_FALSE(connection.Connected());
}

TEST(OracleClient, LibraryIsSearchedInOracleHomeAndTheLibraryPath) {
    // The slash at the end of the home folder must not be doubled, and the empty entry between the
    // colons is there on purpose.
    const std::vector<std::string> c = LibraryCandidates("/opt/oracle/client/", "/a::/b");
    ASSERT_GE(c.size(), 5u);
    EXPECT_EQ(c[0], "/opt/oracle/client/lib/libclntsh.so");
    // A path that is not in the list gets the list's size, so it fails when it stands on the left
    // of a comparison. The order checked is the lib folder of the home, the home itself, the
    // path's folders in turn, and last the bare name, which leaves the search to the system.
    auto position = [&](const std::string& s) { return std::find(c.begin(), c.end(), s) - c.begin(); };
    EXPECT_LT(position("/opt/oracle/client/lib/libclntsh.so.19.1"),
              position("/opt/oracle/client/libclntsh.so"));
    EXPECT_LT(position("/opt/oracle/client/libclntsh.so"), position("/a/libclntsh.so"));
    EXPECT_LT(position("/a/libclntsh.so"), position("/b/libclntsh.so"));
    EXPECT_LT(position("/b/libclntsh.so.11.1"), position("libclntsh.so"));
    EXPECT_EQ(LibraryCandidates("", "").front(), "libclntsh.so");
}

TEST(OracleProvider, ConnectModesAndErrorCodes) {
    // Case and blanks at the end do not matter, and an empty text means the normal mode. An
    // unknown mode raises, so a misspelt one does not quietly become a normal logon.
    const std::vector<std::pair<const char*, ub4>> modes = {
        {"", OCI_DEFAULT},          {"cmNormal", OCI_DEFAULT}, {"cmSYSDBA ", OCI_SYSDBA},
        {"cmsysoper", OCI_SYSOPER}, {"cmSYSASM", OCI_SYSASM},  {"cmSYSBACKUP ", OCI_SYSBKP},
        {"cmSYSDG ", OCI_SYSDGD},   {"cmSYSKM", OCI_SYSKMT}};
    for (const auto& [text, mode] : modes) EXPECT_EQ(UOracleProvider::SessionMode(text), mode) << text;
    EXPECT_THROW(UOracleProvider::SessionMode("cmSYSROOT"), Exception);

    // The code is found anywhere in the text and loses its leading zeros: ORA-00942 gives 942. A
    // message without an ORA- code gives 0, and its other numbers are not taken for one.
    const std::vector<std::pair<const char*, int>> codes = {
        {"ORA-12505: TNS:listener does not currently know of SID", 12505},
        {"ORA-01017: invalid username/password; logon denied", 1017},
        {"Can not via cmd login database . ORA-00942: table or view does not exist", 942},
        {"Oracle client error -1", 0}};
    for (const auto& [message, code] : codes) EXPECT_EQ(UOracleProvider::ErrorCode(message), code) << message;
}

TEST(OracleProvider, DescribedTypesMapToFieldTypes) {
    struct Case {
        ub2 type;
        sb2 precision;
        sb1 scale;
        ub1 form;
        bool unicode;
        TFieldType expected;
    };
    // Whole numbers of up to 9 digits fit in 32 bits, as 999999999 is below 2147483647; 10 digits
    // need the large integer. With 38 digits, which exceed 64 bits, or with a scale other than 0,
    // the field is a float. Character data turns wide either by its national form or by the
    // unicode setting, and a type that is not known maps to ftUnknown.
    const Case cases[] = {
        {SQLT_CHR, 0, 0, SQLCS_IMPLICIT, false, ftString},
        {SQLT_CHR, 0, 0, SQLCS_IMPLICIT, true, ftWideString},
        {SQLT_CHR, 0, 0, SQLCS_NCHAR, false, ftWideString},
        {SQLT_AFC, 0, 0, SQLCS_IMPLICIT, false, ftFixedChar},
        {SQLT_NUM, 9, 0, 0, false, ftInteger},
        {SQLT_NUM, 10, 0, 0, false, ftLargeint},
        {SQLT_NUM, 38, 0, 0, false, ftFloat},
        {SQLT_NUM, 10, 2, 0, false, ftFloat},
        {SQLT_NUM, 0, -127, 0, false, ftFloat},
        {SQLT_IBDOUBLE, 0, 0, 0, false, ftFloat},
        {SQLT_DAT, 0, 0, 0, false, ftDateTime},
        {TYPE_TIMESTAMP, 0, 6, 0, false, ftTimeStamp},
        {TYPE_TIMESTAMP_TZ, 0, 6, 0, false, ftTimeStampOffset},
        {TYPE_TIMESTAMP_LTZ, 0, 6, 0, false, ftTimeStamp},
        {SQLT_CLOB, 0, 0, 0, false, ftOraClob},
        {SQLT_BLOB, 0, 0, 0, false, ftOraBlob},
        {SQLT_BIN, 0, 0, 0, false, ftVarBytes},
        {SQLT_LNG, 0, 0, 0, false, ftMemo},
        {SQLT_LBI, 0, 0, 0, false, ftBlob},
        {SQLT_RDD, 0, 0, 0, false, ftString},
        {TYPE_INTERVAL_DS, 0, 0, 0, false, ftString},
        {108, 0, 0, 0, false, ftUnknown},
    };
    // The scale is cast for the message because a one-byte integer would print as a character.
    for (const Case& c : cases)
        EXPECT_EQ(UOracleProvider::FieldType(c.type, c.precision, c.scale, c.form, c.unicode), c.expected)
            << c.type << "," << c.precision << "," << int(c.scale);
}

TEST(OracleProvider, NumbersAndDatesDecodeFromTheirInternalForm) {
    // Numbers decode to text, so the 20-digit case keeps digits that a double would round. The
    // cases also take in zero, fractions below one and negative values.
    const std::vector<std::pair<std::vector<ub1>, const char*>> numbers = {
        {{0x80}, "0"},
        {{0xC1, 0x02}, "1"},
        {{0xC2, 0x02}, "100"},
        {{0xC0, 0x33}, "0.5"},
        {{0xBF, 0x0B}, "0.001"},
        {{0xC2, 0x02, 0x18, 0x2E}, "123.45"},
        {{0x3E, 0x64, 0x66}, "-1"},
        {{0x3D, 100, 78, 56, 102}, "-123.45"},
        {{0xCA, 13, 35, 57, 79, 91, 13, 35, 57, 79, 91}, "12345678901234567890"},
    };
    for (const auto& [bytes, text] : numbers)
        EXPECT_EQ(UOracleProvider::DecodeNumber(bytes.data(), bytes.size()), text) << text;

    const TDateTime when = EncodeDateTime({2024, 2, 29, 13, 45, 10, 0});
    ub1 date[7];
    UOracleProvider::EncodeDate(when, date);
    // Compared with fixed bytes first: a round trip alone would pass if encoding and decoding
    // shared the same mistake. A leap day and an afternoon hour are used on purpose.
    EXPECT_EQ(std::vector<ub1>(date, date + 7), (std::vector<ub1>{120, 124, 2, 29, 14, 46, 11}));
    EXPECT_EQ(UOracleProvider::DecodeDate(date), when);
}

TEST(OracleProvider, MetaDataQueriesBindTheirRestrictions) {
    std::vector<std::pair<std::string, std::string>> binds;
    TStringList r;
    r.Add("TABLE_SCHEMA=HR");
    r.Add("TABLE_NAME=O'Brien");
    r.Add("TABLE_TYPE=view");
    std::string sql = UOracleProvider::MetaDataSql("Tables", r, binds);
    EXPECT_EQ(binds, (std::vector<std::pair<std::string, std::string>>{
                         {"s", "HR"}, {"t", "O'Brien"}, {"ty", "VIEW"}}));
    // The value travels as a bind and must not appear in the statement, where its quote would end
    // a literal. The type is bound in capitals although it was given as "view".
    EXPECT_EQ(sql.find("O'Brien"), std::string::npos);
    EXPECT_NE(sql.find("VIEW_NAME = :t"), std::string::npos);

    TStringList none;
    sql = UOracleProvider::MetaDataSql("Columns", none, binds);
    // The list still held three binds from the call before, so the function has to empty it first.
    // Without a schema the query falls back to the session's current one.
    EXPECT_TRUE(binds.empty());
    EXPECT_NE(sql.find("OWNER = SYS_CONTEXT('USERENV','CURRENT_SCHEMA')"), std::string::npos);

    TStringList index;
    index.Add("TABLE_NAME=T");
    index.Add("INDEX_NAME=IX");
    sql = UOracleProvider::MetaDataSql("IndexColumns", index, binds);
    EXPECT_EQ(binds, (std::vector<std::pair<std::string, std::string>>{{"t", "T"}, {"i", "IX"}}));
    EXPECT_NE(sql.find("ALL_IND_COLUMNS"), std::string::npos);
}
