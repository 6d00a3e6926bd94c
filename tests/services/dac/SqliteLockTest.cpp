#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "DacTestSupport.h"
#include "tests/foundation/ThreadCount.h"
#include "tests/main/ProcLocks.h"
#include "services/dac/sqlite/USqliteWalVfs.h"

using namespace qm;

namespace {

// The stock sqlite3 shell on the database in a process of its own, fed
// statements line by line; what it prints (errors too) is read back a line at
// a time. It takes POSIX locks, as every other SQLite client does.
class TShell {
public:
    explicit TShell(const std::string& database) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(in[1]);
            close(out[0]);
            execlp("sqlite3", "sqlite3", "-batch", database.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = fdopen(out[0], "r");
    }
    ~TShell() { Close(); }

    void Send(const std::string& sql) {
        const std::string line = sql + "\n";
        ASSERT_EQ(write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // The next line the shell prints.
    std::string Line() {
        char buffer[4096];
        if (!fgets(buffer, sizeof buffer, from_)) return "(end)";
        std::string line(buffer);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    // A statement's one line of answer (or of error).
    std::string Ask(const std::string& sql) {
        Send(sql);
        return Line();
    }
    // Ends the shell as a user's exit does: its connection closes.
    void Close() {
        if (pid_ <= 0) return;
        close(to_);
        fclose(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

// One statement in a shell of its own that then exits.
std::string InShell(const std::string& database, const std::string& sql) {
    TShell shell(database);
    return shell.Ask(sql);
}

// Opens the file, reads a little and closes it, as a file dialog's look at a
// folder or a preview does.
void Touch(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    char byte;
    EXPECT_GE(read(fd, &byte, 1), 0);
    close(fd);
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

class SqliteLockTest : public SqliteTest {
protected:
    std::string Db() const { return connection.Database; }
};

TEST_F(SqliteLockTest, NoOtherDescriptorReleasesTheLocksAndNoCommitIsLost) {
    Exec("create table t(x)");
    Exec("insert into t values('a')");
    Exec("begin immediate");
    Exec("insert into t values('b')");
    const auto dbLocks = LocksOn(Db()), shmLocks = LocksOn(Db() + "-shm");
    ASSERT_FALSE(dbLocks.empty());
    ASSERT_FALSE(shmLocks.empty());
    for (const auto& lock : dbLocks) EXPECT_EQ(lock.rfind("OFDLCK", 0), 0u) << lock;

    for (const char* suffix : {"", "-wal", "-shm"}) Touch(Db() + suffix);
    EXPECT_EQ(LocksOn(Db()), dbLocks);
    EXPECT_EQ(LocksOn(Db() + "-shm"), shmLocks);

    // A reader elsewhere sees the commit, not the open transaction, and its
    // close leaves the log that this process still uses.
    EXPECT_EQ(InShell(Db(), "select group_concat(x) from t;"), "a");
    EXPECT_TRUE(Exists(Db() + "-wal"));
    EXPECT_TRUE(Exists(Db() + "-shm"));
    // A writer elsewhere finds the write lock held.
    EXPECT_NE(InShell(Db(), "insert into t values('x');").find("locked"), std::string::npos);
    Exec("commit");
    EXPECT_EQ(InShell(Db(), "select group_concat(x) from t;"), "a,b");

    // A third process's commit, then this process's own, then its exit.
    EXPECT_EQ(InShell(Db(), "insert into t values('c'); select changes();"), "1");
    EXPECT_TRUE(Exists(Db() + "-wal"));
    Exec("insert into t values('d')");
    EXPECT_EQ(Scalar("select group_concat(x) from t"), "a,b,c,d");
    connection.Disconnect();
    EXPECT_EQ(LocksOn(Db()), std::vector<std::string>{});
    EXPECT_EQ(InShell(Db(), "select group_concat(x) from t;"), "a,b,c,d");
    EXPECT_EQ(InShell(Db(), "pragma integrity_check;"), "ok");
}

TEST_F(SqliteLockTest, WritersInTheShellAndHereWaitForEachOtherAndReadersKeepTheirSnapshot) {
    Exec("create table t(x)");
    Exec("insert into t values(1)");
    TShell shell(Db());
    EXPECT_EQ(shell.Ask("begin immediate; insert into t values(2); select count(*) from t;"), "2");
    // Reading here goes on during the shell's write, on the last commit.
    EXPECT_EQ(Scalar("select count(*) from t"), "1");
    // A write here waits (the session's busy timeout) until the shell commits: the shell commits
    // once this thread sleeps in that wait, and the write ends only after the commit.
    const pid_t writer = gettid();
    std::atomic<bool> writing{false}, committed{false};
    std::thread committer([&] {
        while (!writing) std::this_thread::yield();
        EXPECT_TRUE(test::WaitUntilAsleep(writer));
        committed = true;
        shell.Send("commit;");
    });
    writing = true;
    Exec("insert into t values(3)");
    EXPECT_TRUE(committed);
    committer.join();
    EXPECT_EQ(shell.Ask("select group_concat(x) from t;"), "1,2,3");

    // The reverse: while a transaction here writes, the shell reads the last
    // commit and its write is refused once its wait runs out.
    Exec("begin immediate");
    Exec("insert into t values(4)");
    EXPECT_EQ(shell.Ask("select count(*) from t;"), "3");
    EXPECT_NE(shell.Ask(".timeout 100\ninsert into t values(5);").find("locked"), std::string::npos);
    Exec("commit");
    EXPECT_EQ(shell.Ask("select group_concat(x) from t;"), "1,2,3,4");
    shell.Close();
    connection.Disconnect();
    EXPECT_EQ(InShell(Db(), "select group_concat(x) from t;"), "1,2,3,4");
}

// The database file's own lock levels, which a rollback journal uses.
TEST_F(SqliteLockTest, RollbackJournalLocksMeetTheShellsLocks) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, SqliteWalVfsName()),
              SQLITE_OK);
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    ASSERT_EQ(exec("pragma journal_mode=delete; create table t(x); insert into t values(1)"), SQLITE_OK);

    TShell shell(Db());
    // The shell reads (SHARED): a commit here cannot take EXCLUSIVE, and
    // while it waits (PENDING) no new reader starts.
    EXPECT_EQ(shell.Ask("begin; select count(*) from t;"), "1");
    ASSERT_EQ(exec("begin; insert into t values(2)"), SQLITE_OK);
    EXPECT_EQ(exec("commit"), SQLITE_BUSY);
    EXPECT_NE(InShell(Db(), "select count(*) from t;").find("locked"), std::string::npos);
    EXPECT_EQ(shell.Ask("commit; select 'done';"), "done");
    EXPECT_EQ(exec("commit"), SQLITE_OK);
    EXPECT_EQ(shell.Ask("select count(*) from t;"), "2");

    // The shell's write (RESERVED) shuts out a write here; reads go on.
    EXPECT_EQ(shell.Ask("begin immediate; select 'held';"), "held");
    EXPECT_EQ(exec("begin immediate"), SQLITE_BUSY);
    EXPECT_EQ(exec("select count(*) from t"), SQLITE_OK);
    EXPECT_EQ(shell.Ask("insert into t values(3); commit; select count(*) from t;"), "3");
    EXPECT_EQ(exec("begin immediate; insert into t values(4); commit"), SQLITE_OK);
    shell.Close();
    sqlite3_close(db);
    EXPECT_EQ(InShell(Db(), "select group_concat(x) from t;"), "1,2,3,4");
    EXPECT_FALSE(Exists(Db() + "-journal"));
}

}  // namespace
