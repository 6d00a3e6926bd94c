// Runs of the real program with values at the edges of their types and with
// faults injected: what the destination keeps, what the log says, the exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "../formats/RunQuillmoor.h"
#include "ConsoleRun.h"
#include "../foundation/TempDir.h"
#include "ProgramRun.h"
#include "session/UConvertItem.h"

namespace {

// A disk that fills: no file of the child grows past the given size (writes
// beyond it fail with EFBIG, as they would with ENOSPC on a full disk).
std::function<void()> DiskFullAt(rlim_t bytes) {
    return [bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
}

// A folder with the SQLite database "t.db" and session files loading CSV files into it.
class FaultsTest : public ::testing::Test {
protected:
    std::string Sql(const std::string& sql) const { return SqliteRows(dir.Path("t.db"), sql); }

    // A session loading the CSV file (a header line, comma-delimited) into the table.
    std::string Session(const std::string& name, const std::string& csv, const std::string& table,
                        const std::string& keys) const {
        return dir.Write(name, "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\n"
                               "SourceFile=" +
                                   dir.Path(csv) +
                                   "\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\n"
                                   "SourceEncodingName=UTF-8\r\nDestTable=" +
                                   table + "\r\n" + keys + "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
                                   dir.Path("t.db") + "\r\n");
    }

    int Quillmoor(const std::vector<std::string>& args, const std::function<void()>& inChild = {}) const {
        return Wait(StartQuillmoor(args, dir.Path(""), inChild));
    }
    // Waits until the database's write-ahead log holds that many bytes: the load is under way.
    bool WaitForWrites(std::uintmax_t bytes) const {
        for (int i = 0; i < 120 * 100; ++i) {
            std::error_code ec;
            if (std::filesystem::file_size(dir.Path("t.db-wal"), ec) >= bytes && !ec) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string Log() const { return TTempDir::Read(dir.Path("run.log")); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    // A folder case starts over: the table made afresh, an empty "in" folder, no run log.
    void StartFolderCase(const std::string& tableSql) const {
        Sql(tableSql);
        std::filesystem::remove_all(dir.Path("in"));
        std::filesystem::remove(dir.Path("run.log"));
        std::filesystem::create_directory(dir.Path("in"));
    }

    TTempDir dir;
};

}  // namespace

TEST_F(FaultsTest, IntegersTravelAsSixtyFourBitsAndNeverRound) {
    Sql("create table V (K integer, B bigint, I integer);");
    dir.Write("v.csv",
              "K,B,I\r\n"
              "1,9007199254740993,9007199254740993\r\n"
              "2,-9223372036854775807,-9223372036854775807\r\n"
              "3,9223372036854775807,9223372036854775807\r\n"
              "4,3000000000,3000000000\r\n"
              "5,9223372036854775808,1\r\n");
    Session("v.ldr", "v.csv", "V", "LoadType=0\r\n");
    // The one value past 64 bits is a row error, never a rounded value.
    EXPECT_EQ(Quillmoor({"session=v.ldr", "logfile=run.log"}), 1) << Log();
    EXPECT_EQ(Sql("select K, B, typeof(B), I, typeof(I) from V order by K"),
              "1|9007199254740993|integer|9007199254740993|integer\n"
              "2|-9223372036854775807|integer|-9223372036854775807|integer\n"
              "3|9223372036854775807|integer|9223372036854775807|integer\n"
              "4|3000000000|integer|3000000000|integer\n");
    EXPECT_TRUE(Logged("'9223372036854775808' does not fit the 64-bit integer field B")) << Log();
    EXPECT_TRUE(Logged("Total Convert Records: 4")) << Log();
}

TEST_F(FaultsTest, DecimalsKeepEveryDigitInSqlFiles) {
    Sql("create table D (K integer, AMOUNT decimal(20,2));");
    dir.Write("d.csv", "K,AMOUNT\r\n1,12345678901234567.89\r\n2,-0.01\r\n");
    Session("d.ldr", "d.csv", "D",
            "SaveTo=SQL File\r\nSaveToSqlFile=" + dir.Path("d.sql") + "\r\nSqlToSqlEncoding=UTF-8\r\nLoadType=0\r\n");
    EXPECT_EQ(Quillmoor({"session=d.ldr", "logfile=run.log"}), 0) << Log();
    const std::string sql = TTempDir::Read(dir.Path("d.sql"));
    EXPECT_NE(sql.find("values (1,12345678901234567.89) ;"), std::string::npos) << sql;
    EXPECT_NE(sql.find("values (2,-0.01) ;"), std::string::npos) << sql;
}

TEST_F(FaultsTest, BadSessionSettingsAreRefusedBeforeAnyWork) {
    Sql("create table T (ID integer, NAME text); insert into T values (1, 'kept');");
    dir.Write("t.csv", "ID,NAME\r\n2,b\r\n");
    struct Case {
        const char* keys;
        const char* logged;
    };
    const Case cases[] = {
        {"LoadType=99\r\n", "Invalid LoadType=99"},
        {"LoadType=-1\r\n", "Invalid LoadType=-1"},
        {"LoadType=0\r\nSourceQuotedBy=,\r\n", "Invalid SourceQuotedBy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The later key wins over the session's own SourceQuotedBy: write it first.
        dir.Write("bad.ldr", "[Load]\r\n" + std::string(c.keys) + TTempDir::Read(Session("s.ldr", "t.csv", "T", "")).substr(8));
        EXPECT_EQ(Quillmoor({"session=bad.ldr", "logfile=run.log"}), 3) << Log();
        EXPECT_TRUE(Logged(c.logged)) << Log();
        EXPECT_EQ(Sql("select * from T"), "1|kept\n");
    }
    // No session section, or no text at all: a bad parameter, named.
    dir.Write("empty.ldr", "[Other]\r\nA=1\r\n");
    dir.Write("binary.ldr", std::string("\x89PNG\0\0\x1A[Load]", 14));
    for (const char* name : {"empty.ldr", "binary.ldr"}) {
        EXPECT_EQ(Quillmoor({std::string("session=") + name, "logfile=run.log"}), 3) << Log();
        EXPECT_TRUE(Logged("Invalid session file " + std::string(name))) << Log();
    }
}

TEST_F(FaultsTest, AMissingSourceOrTableFailsTheItem) {
    Sql("create table T (ID integer, NAME text);");
    ASSERT_EQ(::mkfifo(dir.Path("fifo.csv").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path("folder.csv"));
    for (const char* name : {"fifo.csv", "folder.csv"}) {
        SCOPED_TRACE(name);
        Session("s.ldr", name, "T", "LoadType=0\r\n");
        // A FIFO would block the run forever in open().
        EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=run.log"}), 1) << Log();
        EXPECT_TRUE(Logged(dir.Path(name) + " is not a regular file")) << Log();
    }
    // A missing file fails its item too, as an item fault.
    Session("s.ldr", "none.csv", "T", "LoadType=0\r\n");
    EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=run.log"}), 1) << Log();
    EXPECT_TRUE(Logged("Can not find file: " + dir.Path("none.csv"))) << Log();
    // So does a table that is not there.
    dir.Write("t.csv", "ID,NAME\r\n1,a\r\n");
    Session("s.ldr", "t.csv", "NOPE", "LoadType=0\r\n");
    EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=run.log"}), 1) << Log();
    EXPECT_TRUE(Logged("Table NOPE not found: ")) << Log();
}

TEST_F(FaultsTest, AnUnwritableLogIsReportedBeforeAnyWork) {
    Sql("create table T (ID integer, NAME text);");
    dir.Write("t.csv", "ID,NAME\r\n1,a\r\n");
    Session("s.ldr", "t.csv", "T", "LoadType=0\r\n");
    EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=" + dir.Path("no/such/folder/run.log")}, StderrTo(dir.Path("err"))), 3);
    EXPECT_NE(TTempDir::Read(dir.Path("err")).find("cannot write the log file \"" + dir.Path("no/such/folder/run.log")),
              std::string::npos)
        << TTempDir::Read(dir.Path("err"));
    EXPECT_EQ(Sql("select count(*) from T"), "0\n");
}

TEST_F(FaultsTest, AnUnloadThatCannotBeWrittenFailsAndLeavesTheOldFile) {
    Sql("create table T (ID integer, NAME text);");
    std::string values;
    for (int i = 1; i <= 3000; ++i) values += std::string(i > 1 ? "," : "") + "(" + std::to_string(i) + ",'" + std::string(40, 'x') + "')";
    Sql("insert into T values " + values + ";");
    dir.Write("old.csv", "old\r\n");
    dir.Write("t.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\n"
                       "Encoding=UTF-8\r\nSourceTable=T\r\nDestFile=" + dir.Path("old.csv") +
                           "\r\n[SourceDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") + "\r\n");
    // The output needs about 135 KB: the disk holds 60 KB. The write fails part way, and the
    // item ends there rather than logging one error per later row.
    EXPECT_EQ(Quillmoor({"session=t.uld", "logfile=run.log"}, DiskFullAt(60000)), 1) << Log().substr(0, 3000);
    EXPECT_EQ(TTempDir::Read(dir.Path("old.csv")), "old\r\n");
    EXPECT_TRUE(Logged("Total Convert Records: 0")) << Log();
    const std::string log = Log();
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 30) << log.substr(0, 3000);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    // The same when only the last part cannot be written.
    EXPECT_EQ(Quillmoor({"session=t.uld", "logfile=run.log"}, DiskFullAt(120000)), 1) << Log().substr(0, 3000);
    EXPECT_EQ(TTempDir::Read(dir.Path("old.csv")), "old\r\n");
}

TEST_F(FaultsTest, TotalsCountOnlyTheRowsTheTableKept) {
    // Every insert is refused: nothing is converted.
    Sql("create table T (ID integer check (ID < 0), NAME text);");
    dir.Write("t.csv", NumberedCsv(1, 900));
    Session("s.ldr", "t.csv", "T", "LoadType=0\r\n");
    EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=run.log"}), 1) << Log();
    EXPECT_EQ(Sql("select count(*) from T"), "0\n");
    EXPECT_TRUE(Logged("Total Convert Records: 0")) << Log();
}

TEST_F(FaultsTest, AFullDiskDuringALoadCountsWhatWasKept) {
    Sql("create table T (ID integer, NAME text);");
    dir.Write("t.csv", NumberedCsv(1, 20000));
    Session("s.ldr", "t.csv", "T", "LoadType=0\r\n");
    const int code = Quillmoor({"session=s.ldr", "logfile=run.log"}, DiskFullAt(200000));
    EXPECT_EQ(code, 1) << Log();
    const std::string kept = Sql("select count(*) from T");
    EXPECT_TRUE(Logged("Total Convert Records: " + kept.substr(0, kept.size() - 1) + "\r\n")) << kept << Log();
}

TEST_F(FaultsTest, ReplaceIsOneUnitOfWork) {
    Sql("create table T (ID integer, NAME text); insert into T values (-1, 'old'), (-2, 'old');");
    dir.Write("t.csv", NumberedCsv(1, 400000));
    Session("s.ldr", "t.csv", "T", "LoadType=1\r\n");

    // Killed part way: the old rows are all there, and none of the new ones.
    const pid_t pid = StartQuillmoor({"session=s.ldr", "logfile=run.log"}, dir.Path(""));
    EXPECT_TRUE(WaitForWrites(1 << 20));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    EXPECT_EQ(Sql("select count(*), min(ID) from T"), "2|-2\n");

    // Two runs at once: the second waits for the first, and the table ends with the file's rows.
    dir.Write("u.csv", NumberedCsv(1, 50000));
    Session("u.ldr", "u.csv", "T", "LoadType=1\r\n");
    const pid_t first = StartQuillmoor({"session=u.ldr", "logfile=one.log"}, dir.Path(""));
    const pid_t second = StartQuillmoor({"session=u.ldr", "logfile=two.log"}, dir.Path(""));
    EXPECT_EQ(Wait(first), 0) << TTempDir::Read(dir.Path("one.log"));
    EXPECT_EQ(Wait(second), 0) << TTempDir::Read(dir.Path("two.log"));
    EXPECT_EQ(Sql("select count(*), count(distinct ID) from T"), "50000|50000\n");
}

TEST_F(FaultsTest, SigtermStopsLikeTheStopButton) {
    Sql("create table T (ID integer, NAME text);");
    dir.Write("t.csv", NumberedCsv(1, 400000));
    Session("s.ldr", "t.csv", "T", "LoadType=0\r\n");
    const pid_t pid = StartQuillmoor({"session=s.ldr", "logfile=run.log", "password=TopSecret1"}, dir.Path(""));
    // The password no longer shows in the process's arguments.
    EXPECT_TRUE(WaitForWrites(1 << 20));
    const std::string cmdline = TTempDir::Read("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_NE(cmdline.find("session=s.ldr"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("TopSecret1"), std::string::npos) << cmdline;
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 1) << Log();
    EXPECT_TRUE(Logged("Stopped")) << Log();
    // The rows before the stop are committed, and the total says how many.
    const std::string kept = Sql("select count(*) from T");
    EXPECT_NE(kept, "0\n");
    EXPECT_NE(kept, "400000\n");
    EXPECT_TRUE(Logged("Total Convert Records: " + kept.substr(0, kept.size() - 1) + "\r\n")) << kept << Log();
}

TEST_F(FaultsTest, OneBadByteInUtf8BecomesAReplacementCharacter) {
    Sql("create table T (ID integer, NAME text);");
    // A block of several MiB with one stray byte: the rest keeps its UTF-8.
    std::string csv = "ID,NAME\r\n1,café\r\n2,na\xE9ve\r\n";
    for (int i = 3; i < 200000; ++i) csv += std::to_string(i) + ",café " + std::to_string(i) + "\r\n";
    dir.Write("t.csv", csv);
    Session("s.ldr", "t.csv", "T", "LoadType=0\r\n");
    EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=run.log"}), 0) << Log().substr(0, 2000);
    EXPECT_EQ(Sql("select NAME from T where ID in (1, 2, 199999) order by ID"),
              "café\nna\xEF\xBF\xBDve\ncafé 199999\n");
    EXPECT_TRUE(Logged("Invalid UTF-8 in line 3 of " + dir.Path("t.csv"))) << Log().substr(0, 2000);
}

TEST_F(FaultsTest, AFolderFileWithoutAMappedColumnFailsOnlyItsItem) {
    // The files load in name order into one table; one that fails must not
    // fail the others, whether it comes first (before the shared writer is
    // made), between, or last (after which the shared writer still finishes).
    const std::string ok1 = "ID,NAME\r\n1,a\r\n";
    const std::string noName = "ID\r\n2\r\n";
    const std::string otherName = "ID,CITY\r\n3,x\r\n";
    // The columns are found by name, whatever their order.
    const std::string swapped = "NAME,ID\r\nd,4\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> files;  // a.csv, b.csv, ...
        const char* loadType;
        std::string rows;
        std::vector<const char*> failing;
    };
    const std::vector<Case> cases = {
        {"between", {ok1, noName, otherName, swapped}, "0", "1|a\n4|d\n", {"b.csv", "c.csv"}},
        {"first and last", {noName, ok1, swapped, otherName}, "0", "1|a\n4|d\n", {"a.csv", "d.csv"}},
        // Replace is one transaction that only finishing the writer commits.
        {"first and last, replace", {otherName, ok1, swapped, noName}, "1", "1|a\n4|d\n", {"a.csv", "d.csv"}},
        {"all but one", {noName, otherName, ok1}, "1", "1|a\n", {"a.csv", "b.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFolderCase(
            "drop table if exists T; create table T (ID integer, NAME text); insert into T values (9, 'old');");
        for (std::size_t i = 0; i < c.files.size(); ++i)
            dir.Write("in/" + std::string(1, static_cast<char>('a' + i)) + ".csv", c.files[i]);
        // The session keeps the column map (without MapColumns, as a hand-written one may).
        dir.Write("f.ldm", "[Load]\r\nConvertType=TxtSetToTable\r\nSourceType=CsvSet\r\nDestType=Table\r\n"
                           "DataFolder=" + dir.Path("in") + "\r\nFilter=*.csv\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\n"
                           "Columns=1|2\r\nSelectedColumnNames=ID|NAME\r\nLoadType=" + c.loadType +
                           "\r\nDestTable=T\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") + "\r\n");
        EXPECT_EQ(Quillmoor({"session=f.ldm", "logfile=run.log"}), 1) << Log();
        EXPECT_EQ(Sql("select ID, NAME from T where ID <> 9 order by ID"), c.rows);
        EXPECT_EQ(Sql("select count(*) from T where ID = 9"), std::string(c.loadType) == "1" ? "0\n" : "1\n");
        for (const char* file : c.failing)
            EXPECT_TRUE(Logged("Column \"NAME\" not found in " + dir.Path("in/") + file)) << Log();
        EXPECT_FALSE(Logged("No data writer")) << Log();
        EXPECT_TRUE(Logged("Total Convert Records: " +
                           std::to_string(std::count(c.rows.begin(), c.rows.end(), '\n')))) << Log();
    }
}

namespace {

// Waits for the child up to the seconds given; a child still running then is killed (a hang).
int WaitAtMost(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    Wait(pid);
    return -1;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(FaultsTest, AFolderWhoseHeadersDifferLoadsByNameAndSaysWhatDiffers) {
    // The first file's columns are the run's; a later file's columns are found by name
    // (by position without a header), and what it adds or lacks is said once per file.
    const std::string first = "ID,NAME,CITY\r\n1,a,x\r\n";
    const std::string plain = "1,a,x\r\n";
    struct Case {
        const char* name;
        bool header;
        std::string mapKeys;  // a column map kept in the session
        std::string first;
        std::string later;
        std::string rows;
        std::vector<std::string> warnings;  // about b.csv, after its path
    };
    const std::string extraZip = " has columns that the first file has not; they are not loaded: ";
    const std::string lacks = " lacks columns of the first file; they load empty: ";
    const std::vector<Case> cases = {
        {"same header", true, "", first, "ID,NAME,CITY\r\n2,b,y\r\n", "1|a|x\n2|b|y\n", {}},
        {"extra column", true, "", first, "ID,NAME,ZIP,CITY\r\n2,b,99,y\r\n", "1|a|x\n2|b|y\n",
         {extraZip + "\"ZIP\""}},
        {"missing column", true, "", first, "ID,CITY\r\n2,y\r\n", "1|a|x\n2||y\n", {lacks + "\"NAME\""}},
        {"reordered columns", true, "", first, "CITY,ID,NAME\r\ny,2,b\r\n", "1|a|x\n2|b|y\n", {}},
        {"extra and missing", true, "", first, "ID,TOWN\r\n2,y\r\n", "1|a|x\n2||\n",
         {extraZip + "\"TOWN\"", lacks + "\"NAME\", \"CITY\""}},
        {"extra column, mapped", true, "Columns=1|2|3\r\nSelectedColumnNames=ID|NAME|CITY\r\n", first,
         "ZIP,CITY,NAME,ID\r\n99,y,b,2\r\n", "1|a|x\n2|b|y\n", {extraZip + "\"ZIP\""}},
        {"no header, same width", false, "", plain, "2,b,y\r\n", "1|a|x\n2|b|y\n", {}},
        {"no header, extra column", false, "", plain, "2,b,y,99\r\n", "1|a|x\n2|b|y\n", {extraZip + "column 4"}},
        {"no header, missing column", false, "", plain, "2,b\r\n", "1|a|x\n2|b|\n", {lacks + "column 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFolderCase("drop table if exists T; create table T (ID integer, NAME text, CITY text);");
        dir.Write("in/a.csv", c.first);
        dir.Write("in/b.csv", c.later);
        dir.Write("f.ldm", "[Load]\r\nConvertType=TxtSetToTable\r\nSourceType=CsvSet\r\nDestType=Table\r\n"
                           "DataFolder=" + dir.Path("in") + "\r\nFilter=*.csv\r\nSourceDelimiter=,\r\nSourceHeader=" +
                           (c.header ? "-1" : "0") + "\r\n" + c.mapKeys +
                           "LoadType=0\r\nDestTable=T\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") +
                           "\r\n");
        EXPECT_EQ(Quillmoor({"session=f.ldm", "logfile=run.log"}), 0) << Log();
        EXPECT_EQ(Sql("select ID, ifnull(NAME, 'NULL'), ifnull(CITY, 'NULL') from T order by ID"), c.rows) << Log();
        const std::string log = Log();
        for (const std::string& warning : c.warnings) {
            const std::string line = dir.Path("in/b.csv") + warning + "\r\n";
            EXPECT_EQ(Occurrences(log, line), 1u) << line << "\n" << log;
        }
        EXPECT_EQ(Occurrences(log, " the first file"), c.warnings.size()) << log;
    }
}

// Rows before the big one: a load reads its first rows on its own thread and only then starts
// reading ahead, so the big row takes the read-ahead's road.
std::string Filler(const std::string& row) {
    std::string rows;
    for (int i = 0; i < TConvertItem::kDirectRows; ++i) rows += row;
    return rows;
}

struct BigCellSource {
    const char* name;
    double cells;  // at most
    const char* keys;
    std::string (*file)(const std::string& cell);  // none: a workbook, the text a shared or inline string
};

const BigCellSource kBigCellSources[] = {
    {"csv", 2.3, "ConvertType=CsvToTable\r\nSourceType=Csv\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\n",
     [](const std::string& cell) { return "ID,BIG\r\n" + Filler("0,x\r\n") + "1,\"" + cell + "\"\r\n"; }},
    {"json", 2.3, "ConvertType=JsonToTable\r\nSourceType=Json\r\nDataItem=[]\r\n",
     [](const std::string& cell) {
         return "[" + Filler("{\"ID\": 0, \"BIG\": \"x\"},") + "{\"ID\": 1, \"BIG\": \"" + cell + "\"}]\n";
     }},
    {"xml", 2.3, "ConvertType=XmlToTable\r\nSourceType=Xml\r\nDataItem=<rows>|<row>\r\n",
     [](const std::string& cell) {
         return "<rows>" + Filler("<row><ID>0</ID><BIG>x</BIG></row>") + "<row><ID>1</ID><BIG>" + cell +
                "</BIG></row></rows>\n";
     }},
    {"xlsx", 2.3, "ConvertType=ExcelToTable\r\nSourceType=Excel\r\nSheet=Data\r\nHeader=-1\r\n", nullptr},
    {"inline", 2.3, "ConvertType=ExcelToTable\r\nSourceType=Excel\r\nSheet=Data\r\nHeader=-1\r\n", nullptr},
};

void PrintTo(const BigCellSource& source, std::ostream* os) { *os << source.name; }

class BigCellTest : public FaultsTest, public ::testing::WithParamInterface<BigCellSource> {};

TEST_P(BigCellTest, IsHeldAtMostTwiceOnItsWayIn) {
    // One cell of 8 MiB from each source (24 MiB from JSON, XML and an .xlsx string):
    // the program's peak memory above the same load of a one-character cell. From a CSV file
    // the cell is held at most twice (the line and the bound value; SQLite's record of the row
    // comes once the line is gone); from JSON and XML the document's text and SQLite's record,
    // the value bound where the document holds it (a row past 16 MiB is not read ahead). An
    // .xlsx shared string is read into its item in steps and taken over by the shared strings;
    // the rows then bind the text where the shared strings or the cell spool keep it.
    // The margins are the sanitizer's. Freed memory is given back at once, as a release build
    // does. Before: CSV 2.9, JSON 5.4, XML 5.7, .xlsx shared string 4.0; at 24 MiB XML 3.9
    // while its value was copied, JSON and XML 2.8 while the bound value was; an .xlsx shared
    // string 2.8 to 3.1 (at 8 MiB) while its text was held whole in the parser's buffer, in the
    // parsed item and in the shared strings' copy (1.8 since); CSV 3.2 while the read-ahead's
    // block kept its copy of the row beside the writer's and SQLite's (2.2 since).
    const BigCellSource& source = GetParam();
    const std::size_t size = 8 << 20;
    std::string big(size, ' ');
    for (std::size_t i = 0; i < size; ++i) big[i] = static_cast<char>('a' + i % 26);
    // An XML file from 16 MiB on is loaded deferred, its long values left in the kept text.
    const std::string bigger = big + big + big;
    const auto peakKiB = [&](const std::string& cell) {
        Sql("drop table if exists T; create table T (ID integer, BIG text);");
        const std::string file = std::string("big.") + (source.file ? source.name : "xlsx");
        if (source.file) {
            dir.Write(file, source.file(cell));
        } else {
            // The outside writers cut a cell at Excel's 32,767 characters: the few parts are
            // written by hand, the text as one shared or inline string.
            dir.Write("cell.txt", cell);
            dir.Write("make.py", R"(import zipfile
M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
P = "http://schemas.openxmlformats.org/package/2006/relationships"
T = "application/vnd.openxmlformats-officedocument.spreadsheetml."
import sys
big = open("cell.txt").read()
shared = sys.argv[1] == "xlsx"
cell = '<c r="B2" t="s"><v>2</v></c>' if shared else '<c r="B2" t="inlineStr"><is><t>%s</t></is></c>' % big
filler = "".join('<row r="%d"><c r="A%d"><v>0</v></c></row>' % (r, r) for r in range(2, int(sys.argv[2]) + 2))
last = int(sys.argv[2]) + 2
cell = cell.replace('r="B2"', 'r="B%d"' % last)
with zipfile.ZipFile("big.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/>'
               '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
               '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/>'
               '<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/></Types>' % (T, T, T))
    z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
               'Target="xl/workbook.xml"/></Relationships>' % (P, R))
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
               'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/sharedStrings" '
               'Target="sharedStrings.xml"/></Relationships>' % (P, R, R))
    z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" '
               'r:id="rId1"/></sheets></workbook>' % (M, R))
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="s"><v>0</v>'
               '</c><c r="B1" t="s"><v>1</v></c></row>%s<row r="%d"><c r="A%d"><v>1</v></c>%s</row></sheetData>'
               '</worksheet>' % (M, filler, last, last, cell))
    z.writestr("xl/sharedStrings.xml", '<sst xmlns="%s"><si><t>ID</t></si><si><t>BIG</t></si>%s</sst>'
               % (M, "<si><t>%s</t></si>" % big if shared else ""))
)");
            EXPECT_EQ(std::system(("cd '" + dir.Path("") + "' && /usr/bin/python3 make.py " + source.name + " " +
                                   std::to_string(TConvertItem::kDirectRows)).c_str()), 0);
        }
        dir.Write("big.ldr", std::string("[Load]\r\n") + source.keys + "DestType=Table\r\nSourceFile=" +
                                 dir.Path(file) +
                                 "\r\nDestTable=T\r\nLoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
                                 dir.Path("t.db") + "\r\n");
        // A fork of this process would count its memory as the program's: a small program
        // started afresh runs it and says its peak.
        const pid_t pid = StartQuillmoor({}, dir.Path(""), [] {
            const char* old = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(old ? old : "") + ":quarantine_size_mb=0").c_str(), 1);
            const char* script =
                "import resource, subprocess, sys\n"
                "code = subprocess.call(sys.argv[1:])\n"
                "open('peak', 'w').write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
                "sys.exit(code)\n";
            const char* argv[] = {"python3", "-c", script, QM_QUILLMOOR_EXE, "session=big.ldr", "logfile=run.log",
                                  nullptr};
            ::execv("/usr/bin/python3", const_cast<char**>(argv));
            ::_exit(127);
        });
        EXPECT_EQ(Wait(pid), 0) << source.name << "\n" << Log();
        EXPECT_EQ(Sql("select length(BIG) from T where ID = 1"), std::to_string(cell.size()) + "\n") << source.name;
        return std::stod(TTempDir::Read(dir.Path("peak")));
    };
    const std::string name = source.name;
    const std::string& cell = name == "csv" ? big : bigger;
    const double cells = (peakKiB(cell) - peakKiB("x")) * 1024 / static_cast<double>(cell.size());
    EXPECT_LT(cells, source.cells) << source.name;
    std::printf("%s: %.2f cells above the base\n", source.name, cells);
}

// One case per source, so that the shards of the suite share them out.
INSTANTIATE_TEST_SUITE_P(Sources, BigCellTest, ::testing::ValuesIn(kBigCellSources),
                         [](const ::testing::TestParamInfo<BigCellSource>& info) { return std::string(info.param.name); });

TEST_F(FaultsTest, AReplaceThatIsStoppedOrPastItsErrorLimitKeepsTheOldRows) {
    Sql("create table T (ID integer, NAME text);");
    dir.Write("t.csv", NumberedCsv(1, 400000));
    const std::string said = "Replace rolled back: the table keeps its 2 old rows";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Sql("delete from T; insert into T values (-1, 'old'), (-2, 'old');");
        std::filesystem::remove(dir.Path("run.log"));
        Session("s.ldr", "t.csv", "T", "LoadType=1\r\n");
        const pid_t pid = StartQuillmoor({"session=s.ldr", "logfile=run.log"}, dir.Path(""), StderrTo(dir.Path("err")));
        ASSERT_TRUE(WaitForWrites(1 << 20));
        ::kill(pid, signal);
        EXPECT_EQ(Wait(pid), 1) << Log();
        EXPECT_EQ(Sql("select count(*), min(ID) from T"), "2|-2\n");
        EXPECT_TRUE(Logged("Stopped")) << Log();
        EXPECT_TRUE(Logged(said)) << Log();
        EXPECT_TRUE(Logged("Total Convert Records: 0\r\n")) << Log();
        EXPECT_EQ(Occurrences(TTempDir::Read(dir.Path("err")), said), 1u) << TTempDir::Read(dir.Path("err"));
    }

    // The error limit: row 3000 on cannot be converted, the limit is 10.
    Sql("delete from T; insert into T values (-1, 'old'), (-2, 'old');");
    std::string csv = NumberedCsv(1, 2999);
    for (int i = 0; i < 100; ++i) csv += "x,bad\r\n";
    dir.Write("bad.csv", csv + NumberedCsv(5000, 10).substr(9));
    Session("s.ldr", "bad.csv", "T", "LoadType=1\r\nErrorsToAllow=10\r\n");
    EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=run.log"}, StderrTo(dir.Path("err"))), 1) << Log();
    EXPECT_EQ(Sql("select count(*), min(ID) from T"), "2|-2\n");
    EXPECT_TRUE(Logged("Maxinum error count (10) exceeded. ")) << Log();
    EXPECT_TRUE(Logged(said)) << Log();
    EXPECT_NE(TTempDir::Read(dir.Path("err")).find(said), std::string::npos) << TTempDir::Read(dir.Path("err"));
    EXPECT_TRUE(Logged("Total Convert Records: 0\r\n")) << Log();

    // Without a limit the same file replaces the rows, the bad ones left out.
    Session("s.ldr", "bad.csv", "T", "LoadType=1\r\nErrorsToAllow=0\r\n");
    EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=run.log"}), 1) << Log();
    EXPECT_EQ(Sql("select count(*), min(ID) from T"), "3009|1\n");
}

TEST_F(FaultsTest, AReplaceOfAFolderIntoOneTableIsRolledBackWhole) {
    // The second file passes the error limit: the rows of the first go too, the third is not read.
    Sql("create table T (ID integer, NAME text); insert into T values (9, 'old');");
    std::filesystem::create_directory(dir.Path("in"));
    dir.Write("in/a.csv", NumberedCsv(1, 1500));
    dir.Write("in/b.csv", "ID,NAME\r\nx,1\r\ny,2\r\nz,3\r\n");
    dir.Write("in/c.csv", NumberedCsv(2000, 10));
    dir.Write("f.ldm", "[Load]\r\nConvertType=TxtSetToTable\r\nSourceType=CsvSet\r\nDestType=Table\r\n"
                       "DataFolder=" + dir.Path("in") + "\r\nFilter=*.csv\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\n"
                       "LoadType=1\r\nErrorsToAllow=1\r\nDestTable=T\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
                           dir.Path("t.db") + "\r\n");
    EXPECT_EQ(Quillmoor({"session=f.ldm", "logfile=run.log"}), 1) << Log();
    EXPECT_EQ(Sql("select ID, NAME from T"), "9|old\n");
    EXPECT_TRUE(Logged("Replace rolled back: the table keeps its 1 old rows")) << Log();
    EXPECT_TRUE(Logged("Total Convert Records: 0\r\n")) << Log();
    EXPECT_TRUE(Logged("Converted 2 files")) << Log();
    // The first file's rows went with the rest: it did not succeed either.
    EXPECT_TRUE(Logged("Succeeded 0 files")) << Log();
    EXPECT_TRUE(Logged("Failed (partly) 2 files")) << Log();
}

TEST_F(FaultsTest, ALogThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
    Sql("create table T (ID integer, NAME text);");
    dir.Write("t.csv", NumberedCsv(1, 2000));
    Session("s.ldr", "t.csv", "T", "LoadType=0\r\n");
    EXPECT_EQ(Quillmoor({"session=s.ldr", "logfile=/dev/full"}, StderrTo(dir.Path("err"))), 0);
    const std::string err = TTempDir::Read(dir.Path("err"));
    EXPECT_EQ(err, "quillmoor: cannot write the log file \"/dev/full\": No space left on device; the run goes on "
                   "without it\nquillmoor: Total Convert Records: 2000\n");
    EXPECT_EQ(Sql("select count(*) from T"), "2000\n");

    // A disk that fills during the run: a small file system of its own (a tmpfs in a mount
    // namespace of the child) holds the log; every tenth row is rejected and logged.
    std::string csv = "ID,NAME\r\n";
    for (int i = 1; i <= 20000; ++i) csv += (i % 10 == 0 ? "x" : std::to_string(i)) + ",name\r\n";
    dir.Write("t.csv", csv);
    Session("s.ldr", "t.csv", "T", "LoadType=0\r\nErrorsToAllow=0\r\n");
    Sql("delete from T;");
    std::filesystem::create_directory(dir.Path("small"));
    const std::string small = dir.Path("small");
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const int code = Quillmoor({"session=s.ldr", "logfile=" + dir.Path("small/run.log")}, [&] {
        StderrTo(dir.Path("err"))();
        const auto put = [](const std::string& file, const std::string& text) {
            const int fd = ::open(file.c_str(), O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0)
            ::_exit(125);
    });
    if (code == 125) GTEST_SKIP() << "no unprivileged mount namespace here";
    EXPECT_EQ(code, 1);
    const std::string filled = TTempDir::Read(dir.Path("err"));
    EXPECT_EQ(Occurrences(filled, "cannot write the log file \"" + dir.Path("small/run.log") +
                                      "\": No space left on device; the run goes on without it\n"),
              1u)
        << filled.substr(0, 3000);
    EXPECT_NE(filled.find("Total Convert Records: 18000"), std::string::npos) << filled.substr(filled.size() - 2000);
    EXPECT_EQ(Sql("select count(*) from T"), "18000\n");
}

TEST_F(FaultsTest, NamedFilesThatAreNotRegularFilesAreRefused) {
    Sql("create table T (ID integer, NAME text);");
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path("folder"));
    dir.Write("t.csv", "ID,NAME\r\n1,a\r\n");
    const std::string session = Session("s.ldr", "t.csv", "T", "LoadType=0\r\n");
    dir.Write("list.txt", dir.Path("fifo") + "\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const std::string logon = "database=" + dir.Path("t.db");
    const Case cases[] = {
        {{"session=" + dir.Path("fifo")}, "session file: " + dir.Path("fifo") + " is not a regular file."},
        {{"session=" + dir.Path("folder")}, "session file: " + dir.Path("folder") + " is not a regular file."},
        {{"workspace=" + dir.Path("fifo"), "dbtype=Sqlite", logon},
         "workspace file: " + dir.Path("fifo") + " is not a regular file."},
        {{"workspace=" + dir.Path("list.txt"), "dbtype=Sqlite", logon},
         "session file: " + dir.Path("fifo") + " is not a regular file."},
        {{"sql=" + dir.Path("fifo"), "dbtype=Sqlite", logon}, "script file: " + dir.Path("fifo") + " is not a regular file."},
        {{"session=" + session, "logfile=" + dir.Path("fifo")},
         "cannot write the log file \"" + dir.Path("fifo") + "\": it is not a regular file"},
        {{"session=" + session, "logfile=" + dir.Path("folder")},
         "cannot write the log file \"" + dir.Path("folder") + "\": it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const pid_t pid = StartQuillmoor(c.args, dir.Path(""), StderrTo(dir.Path("err")));
        EXPECT_EQ(WaitAtMost(pid, 60), 3);
        EXPECT_NE(TTempDir::Read(dir.Path("err")).find(c.said), std::string::npos) << TTempDir::Read(dir.Path("err"));
    }
    EXPECT_EQ(Sql("select count(*) from T"), "0\n");
}

TEST_F(FaultsTest, ASecondSignalWhileTheFirstIsHandledStillEndsWithTheTotals) {
    Sql("create table T (ID integer, NAME text);");
    dir.Write("t.csv", NumberedCsv(1, 400000));
    Session("s.ldr", "t.csv", "T", "LoadType=0\r\n");
    // As `timeout` sends one to the program and one to its process group; the gap between them
    // ranges from none to the time the stop takes.
    const int gapsMs[] = {0, 0, 1, 2, 5, 10, 20, 50};
    for (std::size_t i = 0; i < std::size(gapsMs); ++i) {
        SCOPED_TRACE(gapsMs[i]);
        Sql("delete from T;");
        std::filesystem::remove(dir.Path("run.log"));
        const pid_t pid = StartQuillmoor({"session=s.ldr", "logfile=run.log"}, dir.Path(""));
        ASSERT_TRUE(WaitForWrites(1 << 20));
        const int first = i % 2 ? SIGINT : SIGTERM;
        ::kill(pid, first);
        if (gapsMs[i] > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapsMs[i]));
        ::kill(pid, SIGTERM);
        EXPECT_EQ(Wait(pid), 1) << Log();
        EXPECT_TRUE(Logged("Stopped")) << Log();
        const std::string kept = Sql("select count(*) from T");
        EXPECT_TRUE(Logged("Total Convert Records: " + kept.substr(0, kept.size() - 1) + "\r\n")) << kept << Log();
    }
}

TEST_F(FaultsTest, AReadOnlyOrLockedDestinationIsRefusedAndKept) {
    Sql("create table T (ID integer, NAME text); insert into T values (1, 'a'), (2, 'b');");
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import openpyxl; b = openpyxl.Workbook(); b.active['A1'] = 'old'; "
                           "b.save('" + dir.Path("out.xlsx") + "')\"").c_str()),
              0);
    dir.Write("out.csv", "old\r\n");
    const auto unload = [&](const std::string& file, const std::string& destType) {
        return dir.Write("t.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=" + destType +
                                      "\r\nEncoding=UTF-8\r\nSourceTable=T\r\nSheetName=Data\r\nReplaceExistFile=-1\r\n"
                                      "DestFile=" + dir.Path(file) + "\r\n[SourceDB]\r\nDBType=Sqlite\r\nDatabase=" +
                                      dir.Path("t.db") + "\r\n");
    };
    for (const auto& [file, destType] : {std::pair<std::string, std::string>{"out.csv", "Csv"}, {"out.xlsx", "Excel"}}) {
        SCOPED_TRACE(file);
        const std::string path = dir.Path(file);
        const std::string old = TTempDir::Read(path);
        unload(file, destType);
        const auto refused = [&](const std::string& said) {
            EXPECT_EQ(Quillmoor({"session=t.uld", "logfile=run.log"}, StderrTo(dir.Path("err"))), 1) << Log();
            EXPECT_NE(TTempDir::Read(dir.Path("err")).find(said), std::string::npos) << TTempDir::Read(dir.Path("err"));
            EXPECT_TRUE(TTempDir::Read(path) == old);
        };
        // Read-only, as its permission says (the tests may run as root, who could write it).
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        refused("Cannot write file " + path + ": Permission denied");
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        // Open in LibreOffice, which keeps a lock file beside it.
        const std::string lockFile = dir.Write(".~lock." + file + "#", ",someone,host,01.01.2024 10:00,;");
        refused("The file is open in another program: " + path);
        std::filesystem::remove(lockFile);
        // Locked by another process.
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
        refused("The file is open in another program: " + path);
        ::close(fd);
        // Free again, it is replaced.
        EXPECT_EQ(Quillmoor({"session=t.uld", "logfile=run.log"}), 0) << Log();
        EXPECT_FALSE(TTempDir::Read(path) == old);
    }
}

TEST_F(FaultsTest, StaleTemporaryFilesOfADestinationAreRemovedByItsNextRun) {
    Sql("create table T (ID integer, NAME text); insert into T values (1, 'a');");
    dir.Write("t.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\n"
                       "Encoding=UTF-8\r\nSourceTable=T\r\nDestFile=" + dir.Path("out.csv") +
                           "\r\n[SourceDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") + "\r\n");
    // A run killed part way leaves its temporary file.
    const pid_t killed = StartQuillmoor({"--version"}, dir.Path(""));
    Wait(killed);
    const std::string stale = dir.Write("out.csv.~" + std::to_string(killed) + ".0.tmp", "part");
    const std::string live = dir.Write("out.csv.~1.0.tmp", "part");  // init's: alive
    EXPECT_EQ(Quillmoor({"session=t.uld", "logfile=run.log"}), 0) << Log();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_NE(TTempDir::Read(dir.Path("out.csv")).find("a"), std::string::npos) << TTempDir::Read(dir.Path("out.csv"));
}

TEST_F(FaultsTest, ColumnsBeyondTheTablesAreLeftOutAndSaidSo) {
    Sql("create table X (ID integer, NAME text, CITY text);");
    // A header with one name more than the table has columns; a sheet with one stray cell right
    // of its header, made by openpyxl.
    dir.Write("h.csv", "ID,NAME,CITY,EXTRA\r\n1,a,b,z\r\n");
    dir.Write("h.ldr", "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=" +
                           dir.Path("h.csv") + "\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\nSourceEncodingName=UTF-8\r\n"
                           "DestTable=X\r\nLoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") + "\r\n");
    EXPECT_EQ(Quillmoor({"session=h.ldr", "logfile=run.log"}), 0) << Log();
    EXPECT_TRUE(Logged("Column 4 is not loaded (\"EXTRA\"): the destination takes 3 columns. From File: " +
                       dir.Path("h.csv"))) << Log();
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import openpyxl; b = openpyxl.Workbook(); s = b.active; s.title = 'S'; "
                           "s.append(['ID', 'NAME', 'CITY']); s.append([2, 'c', 'd']); s.append([3, 'e', 'f']); "
                           "s['F1'] = 'stray'; b.save('" + dir.Path("s.xlsx") + "')\"").c_str()),
              0);
    dir.Write("x.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                           dir.Path("s.xlsx") + "\r\nSheet=S\r\nHeader=-1\r\nDestTable=X\r\nLoadType=0\r\n"
                           "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") + "\r\n");
    EXPECT_EQ(Quillmoor({"session=x.xlf", "logfile=run.log"}), 0) << Log();
    EXPECT_TRUE(Logged("Columns 4 to 6 are not loaded (\"stray\"): the destination takes 3 columns. From File: " +
                       dir.Path("s.xlsx") + " Sheet S")) << Log();
    EXPECT_EQ(Sql("select * from X order by ID"), "1|a|b\n2|c|d\n3|e|f\n");
}
