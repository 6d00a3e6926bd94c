/*
 * Runs the real program on a scratch folder and checks its exit code, log, stderr and the rows it
 * leaves in SQLite. The fixture makes the table EMP before each test; its helpers write CSV and
 * session files, start the program with that folder and query the database afterwards. Tests that
 * look at stdout or stderr go through Console, the others mostly read run.log. Most tests are
 * tables of cases, where state left by one case has to be reset before the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../formats/RunQuillmoor.h"
#include "../foundation/TempDir.h"
#include "BuildVersion.h"
#include "ConsoleRun.h"
#include "database/UCryptUtil.h"
#include "tests/platform/http/LoopbackHttpServer.h"

namespace {

// A folder with the SQLite database "t.db", table EMP (ID key, NAME, HIRED,
// SAL), and session files loading CSV files into it.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sql("create table EMP (ID integer primary key, NAME varchar(30), HIRED date, SAL numeric(8,2));");
    }

    // Columns come back joined by "|" and each row ends in "\n", so a count of three reads "3\n".
    std::string Sql(const std::string& sql) const { return SqliteRows(dir.Path("t.db"), sql); }

    std::string Csv(const std::string& name, const std::string& rows) const {
        return dir.Write(name, "ID,NAME,HIRED,SAL\r\n" + rows);
    }

    // A session loading the CSV file into EMP; logon is the [TargetDB] section.
    std::string Session(const std::string& name, const std::string& csv, const std::string& keys,
                        bool logon = true) const {
        // The keys are appended while [Load] is still the open section. Each line in them has to
        // end with "\r\n", or the [TargetDB] heading would be glued to the last one.
        std::string text =
            "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\n"
            "SourceFile=" +
            dir.Path(csv) +
            "\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\n"
            "SourceEncodingName=UTF-8\r\nDestTable=EMP\r\n" +
            keys;
        if (logon) text += "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("t.db") + "\r\n";
        return dir.Write(name, text);
    }

    int Quillmoor(const std::vector<std::string>& args) const { return RunQuillmoor(args, dir.Path("")); }
    TConsoleRun Console(const std::vector<std::string>& args, TStderr kind = TStderr::Pipe) const {
        return RunQuillmoorConsole(args, dir.Path(""), kind);
    }
    std::string Log() const { return TTempDir::Read(dir.Path("run.log")); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    TTempDir dir;
    // Has to stay below dir: members are initialised in the order of their declaration, and this
    // one calls dir.Path.
    const std::string db = "database=" + dir.Path("t.db");
};

}  // namespace

TEST_F(CommandLineTest, SessionLoadsTheRowsAndLogsTheRun) {
    // Quoting at work: the first name holds the delimiter, and in the second each doubled quote
    // stands for one, so the table must get O'Neil "Bo".
    Csv("emp.csv", "1,\"Smith, J\",2024-01-05,1000.5\r\n2,\"O'Neil \"\"Bo\"\"\",2024-02-06,2000\r\n");
    Session("emp.ldr", "emp.csv", "LoadType=0\r\n");
    EXPECT_EQ(Quillmoor({"session=emp.ldr", "logfile=run.log"}), 0) << Log();
    EXPECT_EQ(Sql("select * from EMP order by ID"),
              "1|Smith, J|2024-01-05|1000.5\n2|O'Neil \"Bo\"|2024-02-06|2000\n");
    EXPECT_TRUE(Logged("] [info]\temp.ldr\r\n")) << Log();
    EXPECT_TRUE(Logged("] Total Convert Records: 2\r\n")) << Log();
    EXPECT_TRUE(Logged("] [info]\tTotal Convert Records: 2\r\n")) << Log();

    // A row the table refuses goes to the bad file; the item is only partly converted.
    Csv("bad.csv", "3,Ann,2024-03-07,12\r\n4,Bob,2024-03-08,twelve\r\n");
    Session("bad.ldr", "bad.csv", "LoadType=0\r\n");
    // SQLite itself would store the text "twelve" in a numeric column; the row is turned down when
    // the program converts the value. Ann's row is still loaded, which makes 2 + 1 = 3 rows, and
    // the partial failure alone turns the exit code into 1.
    EXPECT_EQ(Quillmoor({"session=bad.ldr", "logfile=run.log"}), 1) << Log();
    EXPECT_EQ(Sql("select count(*) from EMP"), "3\n");
    EXPECT_NE(TTempDir::Read(dir.Path("bad_bad.txt")).find("\"4\",\"Bob\",\"2024-03-08\",\"twelve\""),
              std::string::npos);
    EXPECT_TRUE(Logged("[error]\tTotal Convert Records: 1, failed (partly) items: 1 of 1\r\n")) << Log();
}

TEST_F(CommandLineTest, FailuresAreLoggedWithTheirExitCodes) {
    Csv("emp.csv", "1,a,2024-01-05,1\r\n");
    Session("emp.ldr", "emp.csv", "");
    // Same content as emp.ldr, so the "invalid session file" answer below can only come from the
    // upper-case extension.
    Session("emp.LDR", "emp.csv", "");
    Session("nologon.ldr", "emp.csv", "", false);
    // The third statement names a table that does not exist. The two before it must stay in EMP,
    // and the fourth, which would add ID 4, must not run. The "secret" names are there to be
    // searched for in the log.
    dir.Write("script.sql",
              "insert into EMP (ID, NAME) values (1, 'secret-a');\r\n"
              "insert into EMP (ID, NAME) values (2, 'secret-b');\r\n"
              "insert into NOPE values (3);\r\ninsert into EMP (ID) values (4);\r\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> logged;
    };
    // The texts of a case are listed in the order in which they have to appear in the log.
    const Case cases[] = {
        {{"session=emp.LDR"}, 3, {"[error]\tinvalid session file: emp.LDR\r\n"}},
        {{"session=emp.ldr", "workspace=w.txt"}, 3, {"[error]\tworkspace file: w.txt not exists.\r\n"}},
        {{"session=missing.ldr", db, "dbtype=Sqlite"},
         3,
         {"[error]\tsession file: missing.ldr not exists.\r\n"}},
        // A load's database is its target, whichever object serves it.
        {{"session=nologon.ldr"}, 2, {"[error]\tCan not logon Target DB, no cmd params, no ini values.\r\n"}},
        {{db, "dbtype=Sqlite"}, 3, {"[error]\tnothing to run"}},
        // The application cannot even be made: said in the log, not in a window.
        {{db, "dbtype=Nope", "session=emp.ldr"}, 5, {"[error]\tCan not find class type: "}},
        {{db, "dbtype=Sqlite", "sql=missing.sql"}, 3, {"[error]\tscript file: missing.sql not exists.\r\n"}},
        {{db, "dbtype=Sqlite", "sql=script.sql"},
         4,
         {"[info]\tstart execute sql.\r\n", "[info]\tsql file: script.sql, 4 statements.\r\n",
          "[error]\texception: ", "[info]\tend execute sql.\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        std::vector<std::string> args = c.args;
        args.push_back("logfile=run.log");
        // Emptied before each case, so that a text logged by an earlier one cannot satisfy this
        // one.
        dir.Write("run.log", "");
        EXPECT_EQ(Quillmoor(args), c.exitCode) << Log();
        std::size_t at = 0;
        for (const std::string& text : c.logged) {
            // Each search starts where the previous text was found, which checks the order as well
            // as the presence. After a miss the position is npos, so the texts that follow are
            // reported as missing too.
            at = Log().find(text, at);
            EXPECT_NE(at, std::string::npos) << text << "\n" << Log();
        }
    }
    // The script ran up to its failing statement; its text stays out of the log.
    EXPECT_EQ(Sql("select ID from EMP order by ID"), "1\n2\n");
    // The script was the last case, so the log still holds its run.
    EXPECT_FALSE(Logged("secret")) << Log();
    // Without "logfile" nothing is written.
    std::filesystem::remove(dir.Path("run.log"));
    // The old log was removed first, since its presence would hide whether this run wrote one.
    EXPECT_EQ(Quillmoor({"session=nologon.ldr"}), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("run.log")));
}

TEST_F(CommandLineTest, WorkspaceRunsEveryLine) {
    Csv("a.csv", "1,a,2024-01-05,1\r\n");
    Csv("b.csv", "2,b,2024-01-05,2\r\n");
    Session("a.ldr", "a.csv", "");
    Session("broken.ldr", "a.csv", "DestFields=ID#NUMBER\r\n");
    Session("b.ldr", "b.csv", "");
    // Four lines: a full path, a session that cannot be read, an empty line and a relative name.
    // The empty line is not skipped but taken as a session without a name, hence the two blanks in
    // "session file:  not exists." below.
    dir.Write("w.txt", dir.Path("a.ldr") + "\r\nbroken.ldr\r\n\r\nb.ldr\r\n");
    // The last line loads its row and the run still ends with 5: a later success does not clear an
    // earlier failure.
    EXPECT_EQ(Quillmoor({"workspace=w.txt", db, "dbtype=Sqlite", "logfile=run.log"}), 5) << Log();
    EXPECT_EQ(Sql("select ID from EMP order by ID"), "1\n2\n");
    EXPECT_TRUE(Logged("[error]\tTTableDestOptions.LoadFromFile, Parse Fields Error.\r\n")) << Log();
    EXPECT_TRUE(Logged("[error]\tsession file:  not exists.\r\n")) << Log();
}

TEST_F(CommandLineTest, LoadTypesOnSqlite) {
    Csv("emp.csv",
        "2,b2,2024-02-02,20\r\n3,c2,2024-03-03,30\r\n4,d2,2024-04-04,40\r\n5,e2,2024-05-05,50\r\n");
    struct Case {
        const char* keys;
        const char* rows;
    };
    // The table starts with IDs 1 to 3 and the file brings 2 to 5. Type 0 adds all four rows,
    // giving seven; type 1 empties the table first, leaving the four. Type 2 changes 2 and 3 and
    // passes over 4 and 5, which have no row to update; type 3 changes 2 and 3 and inserts 4 and
    // 5.
    const Case cases[] = {
        {"LoadType=0\r\n", "1|a\n2|b\n2|b2\n3|c\n3|c2\n4|d2\n5|e2\n"},
        {"LoadType=1\r\n", "2|b2\n3|c2\n4|d2\n5|e2\n"},
        {"LoadType=2\r\nUpdateKey=ID\r\n", "1|a\n2|b2\n3|c2\n"},
        {"LoadType=3\r\nUpdateKey=ID\r\n", "1|a\n2|b2\n3|c2\n4|d2\n5|e2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Append goes into a table without its key, so that the doubled IDs show.
        Sql("drop table EMP;");
        // "LoadType=" takes the indexes 0 to 8, so keys[9] is the digit of the load type. Every
        // string in the case table must therefore begin with that key.
        Sql(std::string("create table EMP (ID integer") + (c.keys[9] == '0' ? "" : " primary key") +
            ", NAME varchar(30), HIRED date, SAL numeric(8,2));"
            "insert into EMP (ID, NAME) values (1, 'a'), (2, 'b'), (3, 'c');");
        Session("emp.ldr", "emp.csv", c.keys);
        EXPECT_EQ(Quillmoor({"session=emp.ldr", "logfile=run.log"}), 0) << Log();
        // Sorting by NAME as well fixes the order of doubled IDs: "2|b" comes before "2|b2".
        EXPECT_EQ(Sql("select ID, NAME from EMP order by ID, NAME"), c.rows);
    }
}

TEST_F(CommandLineTest, SqlFileChoice) {
    Csv("emp.csv", "1,a,2024-01-05,1.5\r\n");
    // Without a file name nothing is written, least of all into the table.
    Session("nofile.ldr", "emp.csv", "SaveTo=SQL File\r\nSqlToSqlEncoding=UTF-8\r\n");
    EXPECT_EQ(Quillmoor({"session=nofile.ldr", "logfile=run.log"}), 1) << Log();
    EXPECT_EQ(Sql("select count(*) from EMP"), "0\n");

    // With LoadType=1 the emptying of the table is written as a statement too, ahead of the
    // insert. EMP stays at 0 rows because the statements go to the file instead of the database.
    Session("file.ldr", "emp.csv",
            "SaveTo=SQL File\r\nSaveToSqlFile=" + dir.Path("emp.sql") +
                "\r\nSqlToSqlEncoding=UTF-8\r\nLoadType=1\r\n");
    EXPECT_EQ(Quillmoor({"session=file.ldr", "logfile=run.log"}), 0) << Log();
    EXPECT_EQ(Sql("select count(*) from EMP"), "0\n");
    // Compared byte for byte: names in brackets, text and date in single quotes, the numbers bare.
    EXPECT_EQ(TTempDir::Read(dir.Path("emp.sql")),
              "delete from [EMP];\r\ninsert into [EMP] ([ID],[NAME],[HIRED],[SAL]) \r\n"
              "  values (1,'a','2024-01-05',1.5) ;\r\n");
}

TEST_F(CommandLineTest, FailedLogonsKeepPasswordsOutOfTheLog) {
    Csv("emp.csv", "1,a,2024-01-05,1\r\n");
    dir.Write("script.sql", "select 1;\r\n");
    // SQLite creates a missing database file but not the folders above it, so every logon on this
    // path fails.
    const std::string missing = dir.Path("no/such/folder/x.db");
    // The password "hunter2", kept enciphered in the session file.
    qm::UCryptUtil::SetKeyPhrase(qm::UCryptUtil::DefaultKeyPhrase);
    const std::string stored = qm::UCryptUtil::EncryptPassword("hunter2");
    const std::string session = Session("emp.ldr", "emp.csv", "", false);
    // Session left out [TargetDB], so the file is read back and written again with a section of
    // its own that holds the enciphered password and points to the missing database.
    dir.Write("emp.ldr", TTempDir::Read(session) + "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + missing +
                             "\r\nSavePassword=1\r\nPasswordEncrypted=1\r\nPassword=" + stored + "\r\n");
    // The password arrives by a different way in each case: from the session file, from the
    // general parameters, from the Oracle ones, and with a script instead of a session.
    const std::vector<std::string> cases[] = {
        {"session=emp.ldr"},
        {"session=emp.ldr", "dbtype=Sqlite", "database=" + missing, "password=hunter2"},
        {"session=emp.ldr", "oracle_username=scott", "oracle_password=hunter2",
         "oracle_database=h:1521:ORCL"},
        {"sql=script.sql", "username=scott", "password=hunter2", "database=ALIAS"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> run = args;
        run.push_back("logfile=run.log");
        dir.Write("run.log", "");
        const TConsoleRun console = Console(run);
        EXPECT_EQ(console.ExitCode, 2) << Log();
        EXPECT_TRUE(Logged("[error]\tCan not via ")) << Log();
        // On stderr the program's name stands where the log has the "[error]" mark.
        EXPECT_NE(console.Err.find("quillmoor: Can not via "), std::string::npos) << console.Err;
        // The enciphered form counts as a secret too and may show up no more than the plain one.
        for (const std::string& secret : {std::string("hunter2"), stored}) {
            EXPECT_FALSE(Logged(secret)) << Log();
            EXPECT_EQ(console.Err.find(secret), std::string::npos) << console.Err;
        }
    }
}

TEST_F(CommandLineTest, HelpVersionAndUnknownOptions) {
    const std::string version =
        "quillmoor " + std::to_string(QM_VERSION_MAJOR) + "." + std::to_string(QM_VERSION_MINOR) + "." +
        std::to_string(QM_VERSION_PATCH) + "\n";
    const std::string unknown = "quillmoor: Unknown option --x; see quillmoor --help\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // the whole stdout, or "usage"
        std::string err;
    };
    // No emp.ldr is written in this test, so "--help" next to a session has to win before the file
    // is looked for. In the last case the unknown option wins over "--version", although both are
    // given.
    const Case cases[] = {
        {{"--help"}, 0, "usage", ""},
        {{"-h"}, 0, "usage", ""},
        {{"session=emp.ldr", "--help"}, 0, "usage", ""},
        {{"--version"}, 0, version, ""},
        {{"--x"}, 3, "", unknown},
        {{"session=emp.ldr", "--x", "--version"}, 3, "", unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const TConsoleRun run = Console(c.args);
        EXPECT_EQ(run.ExitCode, c.exitCode);
        EXPECT_EQ(run.Err, c.err);
        // The usage text is checked by fragments only, so its wording can change without breaking
        // the test; the other outputs must match whole.
        if (c.out != "usage") {
            EXPECT_EQ(run.Out, c.out);
            continue;
        }
        for (const char* text : {"quillmoor session=FILE", "quillmoor workspace=LIST", "quillmoor sql=SCRIPT",
                                 "dbtype=Sqlite database=", "username=", "logfile=LOG", "Exit codes:",
                                 "3  bad parameters"})
            EXPECT_NE(run.Out.find(text), std::string::npos) << text << "\n" << run.Out;
    }
    // Nobody reads the usage: the closed pipe is no reason to die of SIGPIPE.
    int pipeFds[2];
    // Writing to a pipe raises SIGPIPE only when no read end is left open anywhere, so both the
    // child and the parent close their copy. The parent closes the write end as well, as it has no
    // use for it.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execl(QM_QUILLMOOR_EXE, QM_QUILLMOOR_EXE, "--help", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Any exit code will do here; what counts is that the process ended by itself and not by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
}

TEST_F(CommandLineTest, MissingFilesAreReportedBeforeAnyLogon) {
    Csv("emp.csv", "1,a,2024-01-05,1\r\n");
    Session("emp.ldr", "emp.csv", "");
    // A logon on this database would make its file.
    const std::vector<std::string> logon = {"dbtype=Sqlite", "database=" + dir.Path("new.db")};
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first case gives no logon at all and still gets the same message as the second, so the
    // file is checked before the lack of a logon is noticed. The third shows that a usable session
    // does not make up for a missing workspace.
    const Case cases[] = {
        {{"session=missing.ldr"}, "quillmoor: session file: missing.ldr not exists.\n"},
        {{"session=missing.ldr", logon[0], logon[1]}, "quillmoor: session file: missing.ldr not exists.\n"},
        {{"workspace=w.txt", "session=emp.ldr", logon[0], logon[1]},
         "quillmoor: workspace file: w.txt not exists.\n"},
        {{"sql=gone.sql", logon[0], logon[1]}, "quillmoor: script file: gone.sql not exists.\n"},
        {{"dest_sql=gone.sql", logon[0], logon[1]}, "quillmoor: script file: gone.sql not exists.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const TConsoleRun run = Console(c.args);
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_EQ(run.Err, c.err);
        EXPECT_EQ(run.Out, "");
        // Opening a SQLite database for writing creates its file, so its absence shows that no
        // case got as far as the logon.
        EXPECT_FALSE(std::filesystem::exists(dir.Path("new.db")));
    }
}

TEST_F(CommandLineTest, ErrorsAndTotalsGoToStderrWithoutALogFile) {
    Csv("good.csv", "1,a,2024-01-05,1\r\n2,b,2024-01-06,2\r\n");
    Session("good.ldr", "good.csv", "");
    TConsoleRun run = Console({"session=good.ldr"});
    EXPECT_EQ(run.ExitCode, 0);
    // Nothing but the end line when all went well.
    EXPECT_EQ(run.Err, "quillmoor: Total Convert Records: 2\n");
    EXPECT_EQ(run.Out, "");

    Csv("bad.csv", "3,c,2024-03-07,12\r\n4,Bob,2024-03-08,twelve\r\n");
    Session("bad.ldr", "bad.csv", "");
    run = Console({"session=bad.ldr"});
    EXPECT_EQ(run.ExitCode, 1);
    // The rejected row where the user finds it, and the column by its name.
    EXPECT_NE(run.Err.find("quillmoor: Line 3, column SAL: 'twelve' is not a valid floating point value\n"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("quillmoor: Please see the Bad File: " + dir.Path("bad_bad.txt")),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find("Executor"), std::string::npos) << run.Err;
    EXPECT_TRUE(run.Err.ends_with("quillmoor: Total Convert Records: 1, failed (partly) items: 1 of 1\n"))
        << run.Err;
    EXPECT_EQ(run.Err.find("Start Convert"), std::string::npos) << run.Err;
    // The log ends its lines with CRLF, while stderr gets a bare LF. A carriage return here would
    // also give away a progress line drawn into a pipe.
    EXPECT_EQ(run.Err.find('\r'), std::string::npos) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("run.log")));

    // A folder of files: the executor's totals too, the failed file named.
    std::filesystem::create_directory(dir.Path("in"));
    dir.Write("in/x.csv", "ID,NAME,HIRED,SAL\r\n5,e,2024-01-05,1\r\n");
    // The only row of this file fails in SAL, while x.csv loads its one row. That gives one record
    // converted and one failed item out of two.
    dir.Write("in/y.csv", "ID,NAME,HIRED,SAL\r\n6,f,2024-01-05,nope\r\n");
    dir.Write("folder.ldm",
              "[Load]\r\nConvertType=TxtSetToTable\r\nSourceType=CsvSet\r\nDestType=Table\r\n"
              "DataFolder=" + dir.Path("in") + "\r\nFilter=*.csv\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\n"
              "DestTable=EMP\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
                  dir.Path("t.db") + "\r\n");
    run = Console({"session=folder.ldm"});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    // "y.csv\n" is matched at the end of a line only, which leaves open what stands before the
    // file name.
    for (const char* line : {"quillmoor: Total 2 files\n", "quillmoor: Succeeded 1 files\n",
                             "quillmoor: Failed (partly) 1 files\n", "y.csv\n",
                             "quillmoor: Total Convert Records: 1, failed (partly) items: 1 of 2\n"})
        EXPECT_NE(run.Err.find(line), std::string::npos) << line << "\n" << run.Err;
}

TEST_F(CommandLineTest, ProgressLineOnlyWhenStderrIsATerminal) {
    std::string rows;
    for (int i = 1; i <= 2000; ++i) rows += std::to_string(i) + ",n" + std::to_string(i) + ",2024-01-05,1.5\r\n";
    Csv("emp.csv", rows);
    // The session runs twice in this test. LoadType=1 empties the table first; without it the
    // second run would meet its own IDs 1 to 2000 in the primary key.
    Session("emp.ldr", "emp.csv", "LoadType=1\r\n");
    // A carriage return to the start of the line, then the terminal sequence that clears from
    // there to its end.
    const std::string erase = "\r\x1b[K";
    const std::string end = "quillmoor: Total Convert Records: 2000\n";

    const TConsoleRun terminal = Console({"session=emp.ldr"}, TStderr::Terminal);
    EXPECT_EQ(terminal.ExitCode, 0) << terminal.Err;
    // The last drawing is what matters: the erase that removes the line has to come after it, and
    // a search from the front would stop at an earlier one.
    const std::size_t drawn = terminal.Err.rfind("records/s  elapsed ");
    ASSERT_NE(drawn, std::string::npos) << terminal.Err;
    // Position 0: the terminal gets an erase before anything else, even ahead of the first
    // drawing.
    EXPECT_EQ(terminal.Err.find(erase), 0u) << terminal.Err;
    EXPECT_NE(terminal.Err.find(" / 2000 records  "), std::string::npos) << terminal.Err;
    // Erased after its last drawing, before the end line, which is the last thing written.
    const std::size_t erased = terminal.Err.find(erase, drawn);
    ASSERT_NE(erased, std::string::npos) << terminal.Err;
    // Equality leaves no room for a further drawing or erase after this one. It works on exact
    // bytes because the pseudo-terminal is in raw mode and does not turn "\n" into "\r\n".
    EXPECT_EQ(terminal.Err.substr(erased + erase.size()), end);

    const TConsoleRun piped = Console({"session=emp.ldr"});
    EXPECT_EQ(piped.ExitCode, 0);
    // The same load into a pipe gives the end line alone, with neither drawings nor erase
    // sequences.
    EXPECT_EQ(piped.Err, end);
}

TEST_F(CommandLineTest, PeerHangingUpMidDownloadFailsTheRunNotTheProcess) {
    // The server announces 100000 bytes, sends a few, and closes the connection.
    qm::test::TLoopbackHttpServer server([](const qm::test::TLoopbackRequest&) {
        // The body is the header and one complete row, which would load well if the short download
        // were taken for the whole file.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n") +
               "ID,NAME,HIRED,SAL\r\n1,a,2024-01-05,1\r\n";
    });
    // The exact content of emp.csv before the run, kept to compare with afterwards.
    const std::string previous = "ID,NAME,HIRED,SAL\r\n9,kept,2024-01-05,1\r\n";
    Csv("emp.csv", "9,kept,2024-01-05,1\r\n");
    Session("emp.ldr", "emp.csv", "SourceUrl=" + server.Url("/emp.csv") + "\r\n");
    const TConsoleRun run = Console({"session=emp.ldr", "logfile=run.log"});
    // Death by a signal would show as 128 plus its number, such as 141 for SIGPIPE, so either
    // accepted code means that the program ended by itself.
    EXPECT_TRUE(run.ExitCode == 1 || run.ExitCode == 5) << run.ExitCode << "\n" << run.Err;
    EXPECT_NE(run.Err.find("quillmoor: Download exception: "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("bytes remaining"), std::string::npos) << run.Err;
    EXPECT_TRUE(Logged("Download exception: ")) << Log();
    // The session's source file is still the old one, byte for byte: the part that arrived has not
    // replaced it.
    EXPECT_EQ(TTempDir::Read(dir.Path("emp.csv")), previous);
    // Neither the row that arrived, ID 1, nor the one kept in the old file, ID 9, is loaded once
    // the download has failed.
    EXPECT_EQ(Sql("select count(*) from EMP"), "0\n");
}
