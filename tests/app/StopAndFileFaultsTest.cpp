// Faults injected into real runs of the program: a full disk during a Replace or an Append, stops
// at any moment (an unload, a document parse, a line count, a lock wait, the first milliseconds),
// files that are no regular files (bad file, log, destination), files another program holds,
// the owner of a rewritten file, the password's safe forms, and the Replace that rejects every
// row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <sqlite3.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../formats/RunQuillmoor.h"
#include "../foundation/CaseName.h"
#include "../foundation/TempDir.h"
#include "ProgramRun.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bytes the process has read so far (/proc/<pid>/io), 0 when it cannot be read.
std::uint64_t BytesRead(pid_t pid) {
    const std::string io = TTempDir::Read("/proc/" + std::to_string(pid) + "/io");
    const std::size_t at = io.find("rchar: ");
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// The exit code once the child ends, or -1 when it still runs after the time given (it is
// killed then): a generous bound that tells a run that ends from one that hangs or runs on.
int WaitAtMost(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return ExitCode(status);
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(1ms);
    }
    ::kill(pid, SIGKILL);
    Wait(pid);
    return -1;
}

// Waits (up to two minutes) until the condition holds; false when it never did.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class StopAndFileFaultsTest : public ::testing::Test {
protected:
    std::string Sql(const std::string& sql, const std::string& db = "t.db") const { return SqliteRows(dir.Path(db), sql); }

    std::string LoadSession(const std::string& name, const std::string& csv, const std::string& keys,
                            const std::string& db = "t.db") const {
        return dir.Write(name, "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=" +
                                   dir.Path(csv) +
                                   "\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\n"
                                   "SourceEncodingName=UTF-8\r\nDestTable=T\r\n" +
                                   keys + "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path(db) + "\r\n");
    }
    std::string UnloadSession(const std::string& name, const std::string& keys) const {
        return dir.Write(name, "[Unload]\r\nEncoding=UTF-8\r\nReplaceExistFile=-1\r\n" + keys +
                                   "[SourceDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") + "\r\n");
    }
    int Run(const std::vector<std::string>& args, const std::function<void()>& inChild = {}) const {
        return Wait(StartQuillmoor(args, dir.Path(""), inChild));
    }
    std::string Log() const { return TTempDir::Read(dir.Path("run.log")); }
    std::string Err() const { return TTempDir::Read(dir.Path("err")); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    // The files of a folder whose names hold the part.
    std::vector<std::string> FilesWith(const std::string& folder, const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.Path(folder)))
            if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path().string());
        return found;
    }

    TTempDir dir;
};

// Runs fn in a child that has a tmpfs of the given size on dir/small (a mount namespace of its
// own, and a user namespace when not root): fn's result, or 125 when no tmpfs can be had.
int WithSmallDisk(const std::string& small, const std::string& size, const std::function<int()>& fn) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const auto put = [](const std::string& file, const std::string& text) {
            const int fd = ::open(file.c_str(), O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        const bool root = uid == 0;
        if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(125);
        if (!root && (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                      !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
            ::_exit(125);
        // Nothing of this namespace's mounts reaches the test's own.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            ::_exit(125);
        ::_exit(fn());
    }
    return Wait(pid);
}

}  // namespace

// ---- A full disk -------------------------------------------------------------------------

TEST_F(StopAndFileFaultsTest, AFullDiskDuringAReplaceKeepsExactlyTheOldRowsAndSaysSo) {
    // 600,000 rows need some 12 MiB: the database's disk holds 4 MiB. SQLite ends the run's
    // transaction itself when a write fails; no row after it may be written on its own.
    dir.Write("t.csv", NumberedCsv(1, 600000));
    fs::create_directory(dir.Path("small"));
    const std::string db = "small/t.db";
    LoadSession("s.ldr", "t.csv", "LoadType=1\r\n", db);
    const int code = WithSmallDisk(dir.Path("small"), "4m", [&] {
        Sql("create table T (ID integer, NAME text); insert into T values (-1, 'old'), (-2, 'old');", db);
        const int run = Run({"session=s.ldr", "logfile=run.log"}, StderrTo(dir.Path("err")));
        dir.Write("rows", Sql("select count(*), min(ID), max(ID) from T", db));
        return run;
    });
    if (code == 125) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(code, 1) << Log().substr(0, 3000);
    EXPECT_EQ(TTempDir::Read(dir.Path("rows")), "2|-2|-1\n");
    const std::string said = "Replace rolled back: the table keeps its 2 old rows";
    EXPECT_TRUE(Logged(said)) << Log().substr(0, 3000);
    EXPECT_EQ(Count(Err(), said), 1u) << Err();
    EXPECT_NE(Err().find("database or disk is full"), std::string::npos) << Err();
    EXPECT_TRUE(Logged("Total Convert Records: 0\r\n")) << Log().substr(0, 3000);
    // The run ended at the full disk: not one error per later row.
    EXPECT_LE(Count(Log(), "database or disk is full"), 3u) << Log().substr(0, 3000);
}

TEST_F(StopAndFileFaultsTest, AFullDiskDuringAnAppendSaysHowManyRowsAreCommitted) {
    // Each batch commits: the 2 MiB disk fills long before the 300,000 rows are in.
    dir.Write("t.csv", NumberedCsv(1, 300000));
    fs::create_directory(dir.Path("small"));
    const std::string db = "small/t.db";
    LoadSession("s.ldr", "t.csv", "LoadType=0\r\n", db);
    const int code = WithSmallDisk(dir.Path("small"), "2m", [&] {
        Sql("create table T (ID integer, NAME text);", db);
        const int run = Run({"session=s.ldr", "logfile=run.log"}, StderrTo(dir.Path("err")));
        dir.Write("rows", Sql("select count(*), count(*) = max(ID) from T", db));
        return run;
    });
    if (code == 125) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(code, 1) << Log().substr(0, 3000);
    // Whole batches, the first rows of the file, and the log says exactly how many.
    const std::string rows = TTempDir::Read(dir.Path("rows"));
    ASSERT_EQ(rows.substr(rows.size() - 3), "|1\n") << rows;
    const std::string kept = rows.substr(0, rows.size() - 3);
    EXPECT_GT(std::stoll(kept), 0);
    EXPECT_LT(std::stoll(kept), 300000);
    EXPECT_EQ(std::stoll(kept) % 1000, 0) << kept;
    const std::string said = "Load ended early: the table keeps the " + kept + " rows of this run committed before it";
    EXPECT_TRUE(Logged(said)) << Log().substr(0, 3000);
    EXPECT_EQ(Count(Err(), said), 1u) << Err();
    EXPECT_TRUE(Logged("Total Convert Records: " + kept + "\r\n")) << Log().substr(0, 3000);
    EXPECT_NE(Err().find("Total Convert Records: " + kept + ","), std::string::npos) << Err();
    EXPECT_LE(Count(Log(), "database or disk is full"), 3u) << Log().substr(0, 3000);
}

// ---- Stopped and failed unloads ------------------------------------------------------------

struct TUnloadFormat {
    const char* keys;
    const char* file;
    bool streams;      // written as the rows come (an .xls workbook is written at its end)
    bool everyMoment;  // else only well into the rows: the moments before are the same code
};

const TUnloadFormat kUnloadFormats[] = {
    {"DestType=Csv\r\n", "out.csv", true, true},
    {"DestType=Json\r\n", "out.json", true, false},
    {"DestType=Xml\r\n", "out.xml", true, false},
    {"DestType=Html\r\n", "out.html", true, false},
    {"DestType=Sql\r\nDestDBType=Oracle\r\nDestTable=T2\r\nDestMode=Append\r\n", "out.sql", true, false},
    {"DestType=Excel\r\nSheetName=Data\r\n", "out.xlsx", true, true},
    {"DestType=Excel\r\nSheetName=Data\r\n", "out.xls", false, false},
};

class StoppedUnload : public StopAndFileFaultsTest, public ::testing::WithParamInterface<TUnloadFormat> {};

TEST_P(StoppedUnload, LeavesTheOldFileAsItWas) {
    Sql("create table T (ID integer, NAME text, NOTE text);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400000) "
        "insert into T select i, 'name ' || i, 'a note of some length for row ' || i from n;"
        "create table SMALL (ID integer, NAME text); insert into SMALL values (1, 'a'), (2, 'b');");
    const TUnloadFormat& format = GetParam();
    const std::string old = "the old content\r\n";
    const auto session = [&](const char* table) {
        UnloadSession("t.uld", std::string("ConvertType=TableToSelectFile\r\nSourceType=Table\r\n") + format.keys +
                                   "SourceTable=" + table + "\r\nDestFile=" + dir.Path(format.file) + "\r\n");
    };
    const std::string file = dir.Path(format.file);
    session("T");
    // The moments: the program has just started, the rows begin, and the new file is well
    // under way (for a workbook written at its end, some time into the rows).
    auto sinceStart = [&, since = std::chrono::steady_clock::time_point()]() mutable {
        if (!Logged("Start Convert")) return false;
        if (since == std::chrono::steady_clock::time_point()) since = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - since >= 300ms;
    };
    const std::pair<const char*, std::function<bool()>> moments[] = {
        {"at the first log line", [&] { return fs::exists(dir.Path("run.log")); }},
        {"at the start of the rows", [&] { return Logged("Start Convert"); }},
        {"well into the rows",
         [&, sinceStart]() mutable {
             if (!format.streams) return sinceStart();
             for (const std::string& temporary : FilesWith("", std::string(format.file) + ".~"))
                 if (std::error_code ec; fs::file_size(temporary, ec) > (256 << 10)) return true;
             return false;
         }},
    };
    for (const auto& [moment, reached] : moments) {
        if (!format.everyMoment && &reached != &moments[2].second) continue;
        SCOPED_TRACE(std::string(format.file) + ", " + moment);
        dir.Write(format.file, old);
        fs::remove(dir.Path("run.log"));
        const pid_t pid = StartQuillmoor({"session=t.uld", "logfile=run.log"}, dir.Path(""), StderrTo(dir.Path("err")));
        ASSERT_TRUE(WaitUntil(reached));
        ::kill(pid, SIGTERM);
        EXPECT_EQ(WaitAtMost(pid, 60s), 1) << Log().substr(0, 2000);
        EXPECT_EQ(TTempDir::Read(file), old);
        EXPECT_TRUE(Logged("Stopped")) << Log().substr(0, 2000);
        EXPECT_NE(Err().find("Stopped"), std::string::npos) << Err();
        EXPECT_TRUE(Logged("Total Convert Records: 0")) << Log().substr(0, 2000);
        EXPECT_EQ(FilesWith("", ".tmp"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(file + ".bak"));
    }
    // A run that ends puts the new file in place, the old one kept as .bak.
    session("SMALL");
    fs::remove(dir.Path("run.log"));
    EXPECT_EQ(Run({"session=t.uld", "logfile=run.log"}), 0) << Log().substr(0, 2000);
    EXPECT_NE(TTempDir::Read(file), old);
    EXPECT_EQ(TTempDir::Read(file + ".bak"), old);
    fs::remove(file + ".bak");
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, StoppedUnload, ::testing::ValuesIn(kUnloadFormats),
                         [](const ::testing::TestParamInfo<TUnloadFormat>& info) {
                             return qm::test::CaseName(info.param.file);
                         });

TEST_F(StopAndFileFaultsTest, AStoppedSetOfTablesKeepsEachFileThatDidNotEnd) {
    Sql("create table A (ID integer); insert into A values (1), (2);"
        "create table B (ID integer, NAME text);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 600000) "
        "insert into B select i, 'name ' || i from n;");
    fs::create_directory(dir.Path("out"));
    dir.Write("out/A.csv", "old A\r\n");
    dir.Write("out/B.csv", "old B\r\n");
    UnloadSession("set.ula", "ConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\nDestType=CsvSet\r\n"
                             "SelectedItems=A,B\r\nDestFolder=" + dir.Path("out") + "\r\n");
    const pid_t pid = StartQuillmoor({"session=set.ula", "logfile=run.log"}, dir.Path(""));
    // B is under way: its temporary file grows.
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& temporary : FilesWith("out", "B.csv.~"))
            if (fs::file_size(temporary) > (1 << 20)) return true;
        return false;
    }));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitAtMost(pid, 60s), 1) << Log();
    // A's run ended: its new file is in place. B's did not: its old file stays, without a backup.
    EXPECT_EQ(TTempDir::Read(dir.Path("out/A.csv")), "1\r\n2\r\n");
    EXPECT_EQ(TTempDir::Read(dir.Path("out/B.csv")), "old B\r\n");
    EXPECT_FALSE(fs::exists(dir.Path("out/B.csv.bak")));
    EXPECT_EQ(FilesWith("out", ".tmp"), std::vector<std::string>{});
    EXPECT_TRUE(Logged("Stopped")) << Log();
    EXPECT_TRUE(Logged("The file is left as it was: " + dir.Path("out/B.csv"))) << Log();

    // Several tables into one file: the one file stays as it was.
    dir.Write("all.csv", "old all\r\n");
    fs::remove(dir.Path("run.log"));
    UnloadSession("one.uls", "ConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\nDestType=Csv\r\n"
                             "SelectedItems=A,B\r\nDestFile=" + dir.Path("all.csv") + "\r\n");
    const pid_t one = StartQuillmoor({"session=one.uls", "logfile=run.log"}, dir.Path(""));
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& temporary : FilesWith("", "all.csv.~"))
            if (fs::file_size(temporary) > (1 << 20)) return true;
        return false;
    }));
    ::kill(one, SIGTERM);
    EXPECT_EQ(WaitAtMost(one, 60s), 1) << Log();
    EXPECT_EQ(TTempDir::Read(dir.Path("all.csv")), "old all\r\n");
    EXPECT_FALSE(fs::exists(dir.Path("all.csv.bak")));
    EXPECT_EQ(FilesWith("", ".tmp"), std::vector<std::string>{});
}

// ---- Files that are no regular files -------------------------------------------------------

TEST_F(StopAndFileFaultsTest, AFifoAsBadFileLogOrDestinationIsRefusedAtOnce) {
    Sql("create table T (ID integer, NAME text); insert into T values (-1, 'old');");
    dir.Write("t.csv", "ID,NAME\r\n1,a\r\nx,b\r\n");
    LoadSession("s.ldr", "t.csv", "LoadType=1\r\n");
    struct Case {
        const char* fifo;
        std::vector<std::string> args;
        std::string said;
        int code;
    };
    UnloadSession("t.uld", "ConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\nSourceTable=T\r\nDestFile=" +
                               dir.Path("out.csv") + "\r\n");
    const Case cases[] = {
        {"t_bad.txt", {"session=s.ldr", "logfile=run.log"},
         "Cannot write the bad file \"" + dir.Path("t_bad.txt") + "\": it is not a regular file", 1},
        {"fifo.log", {"session=s.ldr", "logfile=fifo.log"},
         "cannot write the log file \"fifo.log\": it is not a regular file", 3},
        {"out.csv", {"session=t.uld", "logfile=run.log"},
         "Cannot write file " + dir.Path("out.csv") + ": it is not a regular file", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        ASSERT_EQ(::mkfifo(dir.Path(c.fifo).c_str(), 0600), 0);
        // A run that waited for a reader would wait for ever: one that ends has refused it.
        const pid_t pid = StartQuillmoor(c.args, dir.Path(""), StderrTo(dir.Path("err")));
        EXPECT_EQ(WaitAtMost(pid, 30s), c.code) << Err();
        EXPECT_NE(Err().find(c.said), std::string::npos) << Err();
        struct stat st {};
        EXPECT_TRUE(::stat(dir.Path(c.fifo).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        EXPECT_EQ(Sql("select * from T"), "-1|old\n");
        fs::remove(dir.Path(c.fifo));
    }
}

TEST_F(StopAndFileFaultsTest, ADestinationHeldWithFlockIsRefusedAndKept) {
    Sql("create table T (ID integer); insert into T values (1);");
    const std::string file = dir.Write("out.csv", "old\r\n");
    UnloadSession("t.uld", "ConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\nSourceTable=T\r\nDestFile=" + file + "\r\n");
    for (const int kind : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(kind);
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(fd, kind), 0);
        EXPECT_EQ(Run({"session=t.uld", "logfile=run.log"}, StderrTo(dir.Path("err"))), 1);
        EXPECT_NE(Err().find("The file is open in another program: " + file), std::string::npos) << Err();
        EXPECT_EQ(TTempDir::Read(file), "old\r\n");
        ::close(fd);
    }
    EXPECT_EQ(Run({"session=t.uld", "logfile=run.log"}), 0) << Log();
    EXPECT_EQ(TTempDir::Read(file), "1\r\n");
}

TEST_F(StopAndFileFaultsTest, ARewrittenFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root rewrites another user's file";
    Sql("create table T (ID integer); insert into T values (1);");
    const std::string file = dir.Write("out.csv", "old\r\n");
    ASSERT_EQ(::chown(file.c_str(), 4321, 5432), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    UnloadSession("t.uld", "ConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\nSourceTable=T\r\nDestFile=" + file + "\r\n");
    EXPECT_EQ(Run({"session=t.uld", "logfile=run.log"}), 0) << Log();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(TTempDir::Read(file), "1\r\n");
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 5432u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// ---- One stop for every wait ---------------------------------------------------------------

TEST_F(StopAndFileFaultsTest, SigtermEndsALargeXmlParseALineCountAndALockWait) {
    Sql("create table T (ID integer, NAME text); insert into T values (-1, 'old'), (-2, 'old');");
    // A document that takes the run seconds to parse (some 45 MB).
    {
        std::FILE* xml = std::fopen(dir.Path("big.xml").c_str(), "wb");
        std::fputs("<rows>", xml);
        std::string block;
        for (int i = 0; i < 10000; ++i) block += "<row><ID>" + std::to_string(i) + "</ID><NAME>name</NAME></row>\n";
        for (int i = 0; i < 100; ++i) std::fwrite(block.data(), 1, block.size(), xml);
        std::fputs("</rows>\n", xml);
        std::fclose(xml);
    }
    dir.Write("xml.ldr", "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" +
                             dir.Path("big.xml") + "\r\nDataItem=<rows>|<row>\r\nDestTable=T\r\nLoadType=1\r\n"
                             "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") + "\r\n");
    // A text file of some lines and then a terabyte of nothing (a sparse file): counting its
    // lines would take minutes.
    const std::string huge = dir.Write("huge.csv", NumberedCsv(1, 20000));
    ASSERT_EQ(::truncate(huge.c_str(), std::int64_t{1} << 40), 0);
    LoadSession("count.ldr", "huge.csv", "LoadType=1\r\n");
    LoadSession("lock.ldr", "t.csv", "LoadType=1\r\n");
    dir.Write("t.csv", NumberedCsv(1, 10));

    struct Case {
        const char* name;
        const char* session;
        std::function<bool(pid_t)> underWay;
    };
    sqlite3* holder = nullptr;
    const Case cases[] = {
        {"xml parse", "xml.ldr", [](pid_t pid) { return BytesRead(pid) > (8u << 20); }},
        {"line count", "count.ldr", [](pid_t pid) { return BytesRead(pid) > (256u << 20); }},
        // Another program holds the database's write lock: the Replace waits for it.
        {"lock wait", "lock.ldr", [&](pid_t) { return Logged("Start Convert"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "lock wait") {
            ASSERT_EQ(sqlite3_open(dir.Path("t.db").c_str(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        fs::remove(dir.Path("run.log"));
        const pid_t pid = StartQuillmoor({std::string("session=") + c.session, "logfile=run.log"}, dir.Path(""),
                                StderrTo(dir.Path("err")));
        if (!WaitUntil([&] { return c.underWay(pid); })) {
            ADD_FAILURE() << "never under way: " << Log();
            ::kill(pid, SIGKILL);
            Wait(pid);
            continue;
        }
        if (holder) std::this_thread::sleep_for(200ms);  // well into the wait
        ::kill(pid, SIGTERM);
        // Within half a second on an idle machine; a generous bound here, far below what the
        // parse, the line count and the lock wait would take to their end.
        EXPECT_EQ(WaitAtMost(pid, 10s), 1) << Log();
        if (holder) {
            sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            holder = nullptr;
        }
        EXPECT_TRUE(Logged("Stopped")) << Log();
        EXPECT_NE(Err().find("Total Convert Records: 0"), std::string::npos) << Err();
        EXPECT_EQ(Sql("select count(*), min(ID) from T"), "2|-2\n");
    }
}

TEST_F(StopAndFileFaultsTest, ASignalInTheFirstMillisecondsStillSaysStopped) {
    Sql("create table T (ID integer, NAME text);");
    dir.Write("t.csv", NumberedCsv(1, 100000));
    LoadSession("s.ldr", "t.csv", "LoadType=0\r\n");
    // From the moment the program runs its own code (its process name is its own) on.
    const pid_t pid = StartQuillmoor({"session=s.ldr", "logfile=run.log"}, dir.Path(""), StderrTo(dir.Path("err")));
    const std::string exe = fs::path(QM_QUILLMOOR_EXE).filename().string().substr(0, 15);
    ASSERT_TRUE(WaitUntil([&] {
        return TTempDir::Read("/proc/" + std::to_string(pid) + "/comm").starts_with(exe);
    }));
    // The libraries load before main: once main runs, its first act installs the handlers.
    ASSERT_TRUE(WaitUntil([&] {
        const std::string status = TTempDir::Read("/proc/" + std::to_string(pid) + "/status");
        const std::size_t at = status.find("SigCgt:\t");
        return at != std::string::npos && (std::stoull(status.substr(at + 8, 16), nullptr, 16) >> (SIGTERM - 1) & 1);
    }));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitAtMost(pid, 30s), 1);
    EXPECT_NE(Err().find("Stopped"), std::string::npos) << Err();
    EXPECT_NE(Err().find("Total Convert Records: 0"), std::string::npos) << Err();
    EXPECT_EQ(Sql("select count(*) from T"), "0\n");
}

// ---- The password ----------------------------------------------------------------------------

TEST_F(StopAndFileFaultsTest, ThePasswordNeverShowsInTheProcessArguments) {
    Sql("create table T (ID integer, NAME text);");
    dir.Write("t.csv", NumberedCsv(1, 5000));
    LoadSession("s.ldr", "t.csv", "LoadType=0\r\n");
    const std::string secret = "Pa55-word-of-some-length";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void()> inChild;
    };
    const Case cases[] = {
        {"password=-", {"session=s.ldr", "logfile=run.log", "password=-"}, StderrTo(dir.Path("err"), secret + "\n")},
        {"environment",
         {"session=s.ldr", "logfile=run.log"},
         [&] {
             StderrTo(dir.Path("err"))();
             ::setenv("QUILLMOOR_PASSWORD", secret.c_str(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql("delete from T;");
        fs::remove(dir.Path("run.log"));
        const pid_t pid = StartQuillmoor(c.args, dir.Path(""), c.inChild);
        const std::string proc = "/proc/" + std::to_string(pid);
        // Sampled from the first moment on, as long as the process runs.
        std::size_t samples = 0;
        int status = 0;
        bool environSeen = false;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            const std::string cmdline = TTempDir::Read(proc + "/cmdline");
            EXPECT_EQ(cmdline.find(secret), std::string::npos) << cmdline;
            // Once the run is under way, not in its environment either.
            if (Logged("Start Convert")) environSeen = environSeen || TTempDir::Read(proc + "/environ").find(secret) != std::string::npos;
            ++samples;
        }
        EXPECT_EQ(ExitCode(status), 0) << Err();
        EXPECT_GT(samples, 10u);
        EXPECT_FALSE(environSeen);
        EXPECT_EQ(Log().find(secret), std::string::npos);
        EXPECT_EQ(Sql("select count(*) from T"), "5000\n");
    }

    // password= still works for old scripts: from main's first act on, it shows as a mask of one
    // length, whatever its own, and the arguments after it stay.
    for (const std::string& password : {std::string("short12345"), std::string(48, 'p')}) {
        Sql("delete from T;");
        fs::remove(dir.Path("run.log"));
        const pid_t pid = StartQuillmoor({"session=s.ldr", "password=" + password, "logfile=run.log"}, dir.Path(""));
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir.Path("run.log")); }));
        const std::string cmdline = TTempDir::Read("/proc/" + std::to_string(pid) + "/cmdline");
        EXPECT_EQ(Wait(pid), 0);
        EXPECT_EQ(cmdline.find(password), std::string::npos) << cmdline;
        EXPECT_NE(cmdline.find(std::string("session=s.ldr\0password=********\0logfile=run.log\0", 48)),
                  std::string::npos)
            << cmdline;
    }

    // --help names the safe forms.
    EXPECT_EQ(Run({"--help"}, [&] { ::freopen(dir.Path("help").c_str(), "w", stdout); }), 0);
    const std::string help = TTempDir::Read(dir.Path("help"));
    EXPECT_NE(help.find("password=-"), std::string::npos) << help;
    EXPECT_NE(help.find("QUILLMOOR_PASSWORD"), std::string::npos) << help;
}

// ---- A Replace that rejects every row ------------------------------------------------------

TEST_F(StopAndFileFaultsTest, AReplaceThatLoadsNoRowWhileRejectingRowsKeepsTheOldRows) {
    Sql("create table T (ID integer check (ID > 0), NAME text); insert into T values (7, 'old'), (8, 'old');");
    const std::string said = "Replace rolled back: the table keeps its 2 old rows";
    // Rows the converter refuses and rows the table refuses, under the error limit.
    for (const std::string& rows : {std::string("x,a\r\n#,b\r\n"), std::string("-1,a\r\n-2,b\r\n")}) {
        SCOPED_TRACE(rows);
        dir.Write("bad.csv", "ID,NAME\r\n" + rows);
        LoadSession("s.ldr", "bad.csv", "LoadType=1\r\nErrorsToAllow=10\r\n");
        fs::remove(dir.Path("run.log"));
        EXPECT_EQ(Run({"session=s.ldr", "logfile=run.log"}, StderrTo(dir.Path("err"))), 1) << Log();
        EXPECT_EQ(Sql("select ID, NAME from T order by ID"), "7|old\n8|old\n");
        EXPECT_TRUE(Logged(said)) << Log();
        EXPECT_NE(Err().find(said), std::string::npos) << Err();
        EXPECT_TRUE(Logged("Total Convert Records: 0\r\n")) << Log();
    }
    // The same for a folder loaded into the table.
    fs::create_directory(dir.Path("in"));
    dir.Write("in/a.csv", "ID,NAME\r\nx,a\r\n");
    dir.Write("in/b.csv", "ID,NAME\r\n-5,b\r\n");
    dir.Write("f.ldm", "[Load]\r\nConvertType=TxtSetToTable\r\nSourceType=CsvSet\r\nDestType=Table\r\nDataFolder=" +
                           dir.Path("in") + "\r\nFilter=*.csv\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\n"
                           "LoadType=1\r\nErrorsToAllow=0\r\nDestTable=T\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
                           dir.Path("t.db") + "\r\n");
    fs::remove(dir.Path("run.log"));
    EXPECT_EQ(Run({"session=f.ldm", "logfile=run.log"}), 1) << Log();
    EXPECT_EQ(Sql("select ID, NAME from T order by ID"), "7|old\n8|old\n");
    EXPECT_TRUE(Logged(said)) << Log();

    // A file with only a header is a Replace with no rows: it empties the table, and says so.
    dir.Write("empty.csv", "ID,NAME\r\n");
    LoadSession("s.ldr", "empty.csv", "LoadType=1\r\n");
    fs::remove(dir.Path("run.log"));
    EXPECT_EQ(Run({"session=s.ldr", "logfile=run.log"}), 0) << Log();
    EXPECT_EQ(Sql("select count(*) from T"), "0\n");
    EXPECT_TRUE(Logged("0 rows: the table is now empty")) << Log();
    EXPECT_FALSE(Logged("rolled back")) << Log();
}
