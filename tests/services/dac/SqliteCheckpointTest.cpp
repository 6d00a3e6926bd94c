#include <gtest/gtest.h>

#include <atomic>
#include <sqlite3.h>
#include <thread>
#include <sys/wait.h>
#include <cstdlib>

#include "DacTestSupport.h"
#include "SqliteShimVfs.h"
#include "services/dac/sqlite/USqliteProvider.h"
#include "services/dac/sqlite/USqliteWalVfs.h"

using namespace qm;

namespace {

// The default file system with writes to database files (not to their logs)
// failing while armed: a checkpoint that cannot copy the log back. The same
// for the logs: a commit that cannot be written.
std::atomic<bool> failDatabaseWrites{false};
std::atomic<bool> failLogWrites{false};
// Writes to database files by the test's own thread and by any other.
std::atomic<int> ownWrites{0};
std::atomic<int> otherWrites{0};
// Syncs of database files by any thread but the test's own, and whether they fail.
std::atomic<int> otherSyncs{0};
std::atomic<bool> failOtherSyncs{false};
std::thread::id ownThread;

bool IsDatabase(sqlite3_file* f) {
    return (test::Shim(f)->OpenFlags & SQLITE_OPEN_MAIN_DB) != 0;
}
bool IsLog(sqlite3_file* f) {
    return (test::Shim(f)->OpenFlags & SQLITE_OPEN_WAL) != 0;
}

const sqlite3_io_methods shimMethods = [] {
    using M = sqlite3_io_methods;
    sqlite3_io_methods methods = test::ForwardingMethods();
    methods.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        if (IsDatabase(f)) {
            if (failDatabaseWrites) return SQLITE_IOERR_WRITE;
            ++(std::this_thread::get_id() == ownThread ? ownWrites : otherWrites);
        }
        if (IsLog(f) && failLogWrites) return SQLITE_IOERR_WRITE;
        return test::Forward<&M::xWrite>(f, p, n, at);
    };
    methods.xSync = [](sqlite3_file* f, int flags) {
        if (IsDatabase(f) && std::this_thread::get_id() != ownThread) {
            ++otherSyncs;
            if (failOtherSyncs) return SQLITE_IOERR_FSYNC;
        }
        return test::Forward<&M::xSync>(f, flags);
    };
    return methods;
}();

void InstallShim() {
    ASSERT_TRUE(test::InstallShimVfs(&shimMethods));
}

constexpr int kPages = 64;  // the threshold these tests set
constexpr int kRowsPerCommit = 200;

class SqliteCheckpointTest : public SqliteTest {
protected:
    void SetUp() override {
        InstallShim();
        SetSqliteWalCheckpointPages(kPages);
        SqliteTest::SetUp();
        connection.Connect();
        Exec("create table t (x integer, b blob)");
        ownThread = std::this_thread::get_id();
        ownWrites = otherWrites = otherSyncs = 0;
    }
    void TearDown() override {
        failDatabaseWrites = false;
        failLogWrites = false;
        failOtherSyncs = false;
        SqliteTest::TearDown();
        SetSqliteWalCheckpointPages(SqliteWalCheckpointPagesDefault);
    }

    // One commit of kRowsPerCommit rows of about 300 bytes (some 16 pages).
    void Commit() {
        Exec("insert into t with recursive c(i) as (select 1 union all select i + 1 from c where i < " +
             std::to_string(kRowsPerCommit) + ") select " + std::to_string(rows) +
             " + i, randomblob(300) from c");
        rows += kRowsPerCommit;
    }
    std::uintmax_t Size(const char* suffix) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(connection.Database + suffix, ec);
        return ec ? 0 : size;
    }
    // The rows a fresh connection sees, and their sum of x.
    std::string Reopened() {
        connection.Disconnect();
        connection.Connect();
        return Scalar("select count(*) || ' ' || sum(x) from t");
    }
    std::string Expected() const {
        return std::to_string(rows) + " " + std::to_string(rows * (rows + 1) / 2);
    }

    // The rows another connection sees now, through the default file system.
    std::string SeenElsewhere() {
        sqlite3* other = nullptr;
        std::string seen = "(cannot open)";
        if (sqlite3_open_v2(connection.Database.c_str(), &other, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            // A checkpoint running beside the read may hold a lock for a moment: waited for, not
            // taken for a missing commit.
            sqlite3_busy_timeout(other, 5000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(other, "select count(*) || ' ' || sum(x) from t", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                seen = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(other);
        return seen;
    }

    std::int64_t rows = 0;
};

// Each frame of the log is a page and its header; a commit of the tests writes
// fewer than 40. The log stays under twice the threshold and one commit.
constexpr std::uintmax_t kCommitBytes = 40 * (4096 + 24);
constexpr std::uintmax_t kWalBound = 2 * kPages * (4096 + 24) + kCommitBytes + 32;

TEST_F(SqliteCheckpointTest, ALoadManyTimesTheThresholdKeepsTheLogBoundedAndEveryRow) {
    std::uintmax_t largest = 0;
    for (int i = 0; i < 150; ++i) {
        Commit();
        largest = std::max(largest, Size("-wal"));
    }
    EXPECT_LE(largest, kWalBound);
    EXPECT_GT(Size(""), 20 * kPages * 4096u);  // the checkpoints did copy the log back
    // The commits copy at most the frames added while the checkpointer ran.
    EXPECT_GT(otherWrites * 3, (ownWrites + otherWrites) * 1) << ownWrites << " " << otherWrites;
    EXPECT_EQ(Scalar("select count(*) || ' ' || sum(x) from t"), Expected());
    connection.Disconnect();
    EXPECT_EQ(Size("-wal"), 0u) << "the last connection's close removes the log";
    EXPECT_EQ(Reopened(), Expected());
}

TEST_F(SqliteCheckpointTest, AReaderHoldsTheLogUntilItEndsThenTheLogIsReused) {
    // Through the program's own file system, as every connection of the
    // process is: a POSIX lock of the stock one would go with the first close
    // of another descriptor of the file.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(connection.Database.c_str(), &reader, SQLITE_OPEN_READONLY, SqliteWalVfsName()),
              SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select x from t", -1, &read, nullptr), SQLITE_OK);
    Commit();
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);  // a snapshot the log may not be copied past
    for (int i = 0; i < 40; ++i) Commit();
    const std::uintmax_t held = Size("-wal");
    EXPECT_GT(held, kWalBound);
    sqlite3_finalize(read);
    for (int i = 0; i < 60; ++i) Commit();
    EXPECT_LE(Size("-wal"), held + 2 * kCommitBytes) << "the log restarts, it does not grow";
    sqlite3_close_v2(reader);
    EXPECT_EQ(Reopened(), Expected());
}

TEST_F(SqliteCheckpointTest, ACheckpointThatCannotWriteLosesNoCommittedRow) {
    Commit();
    failDatabaseWrites = true;
    for (int i = 0; i < 40; ++i) ASSERT_NO_THROW(Commit());
    EXPECT_EQ(Scalar("select count(*) || ' ' || sum(x) from t"), Expected());
    connection.Disconnect();  // its own checkpoint fails too: the log stays
    EXPECT_GT(Size("-wal"), 0u);
    failDatabaseWrites = false;
    EXPECT_EQ(Reopened(), Expected());
    // Copied back again, the log is reused from its start after a commit or two.
    const std::uintmax_t kept = Size("-wal");
    std::uintmax_t largest = 0;
    for (int i = 0; i < 40; ++i) {
        Commit();
        largest = std::max(largest, Size("-wal"));
    }
    EXPECT_LE(largest, kept + 2 * kCommitBytes);
    EXPECT_EQ(Reopened(), Expected());
    EXPECT_EQ(Size("-wal"), 0u);
}

TEST_F(SqliteCheckpointTest, ACheckpointWhoseSyncFailsLosesNoCommittedRow) {
    failOtherSyncs = true;
    std::uintmax_t largest = 0;
    for (int i = 0; i < 60; ++i) {
        ASSERT_NO_THROW(Commit());
        largest = std::max(largest, Size("-wal"));
    }
    EXPECT_GT(otherSyncs, 0);
    EXPECT_LE(largest, kWalBound) << "the commits' own copies sync, and the log restarts";
    EXPECT_EQ(Reopened(), Expected());
}

// The session gathers the frames of a commit into one write: what a commit
// wrote must be in the log when it returns, for other connections and after
// the process dies.
TEST_F(SqliteCheckpointTest, ACommitIsInTheLogWhenItReturns) {
    for (int i = 0; i < 12; ++i) {
        Commit();
        ASSERT_EQ(SeenElsewhere(), Expected()) << "commit " << i;
    }
    connection.Disconnect();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Commits, then dies without closing anything.
        bool ok = true;
        try {
            connection.Connect();
            for (int i = 0; i < 12; ++i) Commit();
        } catch (...) {
            ok = false;
        }
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    rows += 12 * kRowsPerCommit;
    EXPECT_EQ(Reopened(), Expected());
    EXPECT_EQ(Scalar("pragma integrity_check"), "ok");
}

TEST_F(SqliteCheckpointTest, ALogWriteThatFailsFailsTheCommitAndLosesNothing) {
    for (int i = 0; i < 3; ++i) Commit();
    failLogWrites = true;
    EXPECT_NE(ErrorOf([&] { Commit(); }), "(no error)");  // and counts no row
    failLogWrites = false;
    EXPECT_EQ(Scalar("select count(*) || ' ' || sum(x) from t"), Expected());
    EXPECT_EQ(SeenElsewhere(), Expected());
    for (int i = 0; i < 3; ++i) Commit();
    EXPECT_EQ(Reopened(), Expected());
    EXPECT_EQ(Scalar("pragma integrity_check"), "ok");
}

// Pages that do not fit the cache go to the log before the commit; read back,
// rolled back and written over, they must leave exactly what was committed.
TEST_F(SqliteCheckpointTest, ATransactionLargerThanTheCacheRollsBackOrCommitsWhole) {
    Commit();
    Exec("PRAGMA cache_size = 10");
    for (bool keep : {false, true, false, true}) {
        Exec("begin");
        for (int i = 0; i < 8; ++i) Commit();
        // Reads the pages sent to the log while the transaction runs.
        EXPECT_EQ(Scalar("select count(*) || ' ' || sum(x) from t"), Expected());
        if (keep) {
            Exec("commit");
        } else {
            Exec("rollback");
            rows -= 8 * kRowsPerCommit;
        }
        EXPECT_EQ(SeenElsewhere(), Expected()) << keep;
    }
    EXPECT_EQ(Scalar("pragma integrity_check"), "ok");
    EXPECT_EQ(Reopened(), Expected());
}

TEST_F(SqliteCheckpointTest, AFileLockedForTheSessionAloneIsCopiedBackByItsCommits) {
    Exec("PRAGMA locking_mode = EXCLUSIVE");
    std::uintmax_t largest = 0;
    for (int i = 0; i < 60; ++i) {
        Commit();
        largest = std::max(largest, Size("-wal"));
    }
    EXPECT_LE(largest, kWalBound);
    EXPECT_EQ(otherWrites, 0) << "no other connection can read the file";
    EXPECT_EQ(Reopened(), Expected());
}

TEST_F(SqliteCheckpointTest, ClosingOrFailingWhileACopyRunsKeepsEveryCommittedRow) {
    for (int round = 0; round < 6; ++round) {
        // Past the threshold: the copy has just been asked for.
        for (int i = 0; i < 5; ++i) Commit();
        if (round % 2 == 1) {
            // A transaction that fails after writing and is rolled back.
            Exec("begin");
            Commit();
            rows -= kRowsPerCommit;
            EXPECT_NE(ErrorOf([&] { Exec("insert into t select x, b from no_such_table"); }), "(no error)");
            Exec("rollback");
        }
        EXPECT_EQ(Reopened(), Expected());
    }
    connection.Disconnect();
    EXPECT_EQ(Size("-wal"), 0u);
}

}  // namespace
