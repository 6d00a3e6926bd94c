/*
 * Checks the making of batch files, shell scripts that start the program with a session file and a
 * log file. Small subclasses fix the program's path and replace the dialog with one that notes the
 * names it was given, so texts can be compared whole. The script tests go on to the disk and look
 * at the file's text, its permissions and the arguments a real shell passes on. The logon tests
 * follow a password through the masked parameters, the session file and the script, and the last
 * test covers the names the dialog derives from a session file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "database/UOracleDBLogonOption.h"
#include "database/USqliteDBLogonOption.h"
#include "foundation/UMyIniFile.h"
#include "session/UBatchFileCreateDlg.h"
#include "session/UBatchFileCreator.h"
#include "session/ULogonBatchOptions.h"
#include "tests/foundation/TempDir.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// Fixes the program's path, which a test may change through Exe, so that the expected script does
// not depend on where the test program lies.
class TTestBatchOptions : public TLogonBatchOptions {
    QM_CLASS(TTestBatchOptions)
public:
    std::string GetExeName() override { return Exe; }
    std::string Exe = "/opt/quillmoor/bin/quillmoor";
};

class TTestBatchDlg : public TBatchFileCreateDlg {
    QM_CLASS(TTestBatchDlg)
public:
    // SetSessionFile, SetKey and Execute all work on BatchOptions, so the options must exist
    // before a test or the creator uses the dialog.
    TTestBatchDlg() { BatchOptions = std::make_unique<TBatchOptions>(); }
    bool Execute() override {
        Shown.push_back(BatchOptions->SessionFile + "|" + BatchOptions->LogFile + "|" +
                        BatchOptions->BatchFile);
        return Finished;
    }
    // Static because the creator makes its own dialog, which the test never gets hold of. The
    // entries outlive that dialog, so a test clears the list before it starts.
    static inline std::vector<std::string> Shown;
};

class TTestCreator : public TBatchFileCreator {
    QM_CLASS(TTestCreator)
public:
    std::unique_ptr<TBatchFileCreateDlg> CreateDialog() override { return std::make_unique<TTestBatchDlg>(); }
};

// The mask takes in the set-id and sticky bits besides read, write and execute, so a comparison
// with owner_all fails on any extra bit.
fs::perms Mode(const std::string& file) {
    return fs::status(file).permissions() & fs::perms::all;
}

}  // namespace

TEST(BatchOptions, ScriptRunsTheSessionWithEveryArgumentQuoted) {
    TTempDir dir;
    struct TCase {
        std::string exe, session, log, script;
    };
    // Within single quotes the shell leaves $HOME, spaces and backticks alone. Only the single
    // quote itself needs care: the quoting is closed, an escaped quote is written and the quoting
    // is opened again, so q's becomes 'q'\''s'.
    for (const TCase& c :
         {TCase{"/opt/quillmoor/bin/quillmoor", "/s/a.ldr", "/s/a.log",
                "#!/bin/sh\nexec '/opt/quillmoor/bin/quillmoor' session='/s/a.ldr' logfile='/s/a.log'\n"},
          TCase{"/opt/q's tool/quillmoor", "/s/my session $HOME.ldr", "/s/it's `x`.log",
                "#!/bin/sh\nexec '/opt/q'\\''s tool/quillmoor' session='/s/my session $HOME.ldr' "
                "logfile='/s/it'\\''s `x`.log'\n"}}) {
        TTestBatchOptions options;
        options.Exe = c.exe;
        options.SessionFile = c.session;
        options.LogFile = c.log;
        options.BatchFile = dir.Path("run.sh");
        EXPECT_EQ(options.GetScriptText(), c.script);
        // The qualified call runs the base class's version, bypassing any override. The session
        // here is a mere name with no file behind it, while the plain WriteBatchFile call in the
        // logon test also puts logon sections into the session file.
        options.TBatchOptions::WriteBatchFile();
        EXPECT_EQ(TTempDir::Read(options.BatchFile), c.script);
        EXPECT_EQ(Mode(options.BatchFile), fs::perms::owner_all);
    }

    // The shell hands the program the names exactly as they were.
    const std::string out = dir.Path("args.txt");
    // Takes the program's place and writes each argument it receives on a line of its own, so the
    // quoting is judged by what arrives and not by how the script looks.
    const std::string printer = dir.Write(
        "printer.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\n");
    fs::permissions(printer, fs::perms::owner_all);
    TTestBatchOptions options;
    options.Exe = printer;
    options.SessionFile = "/s/it's $HOME \"a\".ldr";
    options.LogFile = "/s/b`c`.log";
    options.BatchFile = dir.Path("run.sh");
    // The loop above left run.sh behind. Taking away its execute right shows that the mode is set
    // on a file that already exists, not just on a new one.
    fs::permissions(options.BatchFile, fs::perms::owner_read | fs::perms::owner_write);
    options.TBatchOptions::WriteBatchFile();
    EXPECT_EQ(Mode(options.BatchFile), fs::perms::owner_all);
    ASSERT_EQ(std::system(("'" + options.BatchFile + "'").c_str()), 0);
    EXPECT_EQ(TTempDir::Read(out), "session=/s/it's $HOME \"a\".ldr\nlogfile=/s/b`c`.log\n");
}

TEST(BatchOptions, ValidationMessagesInOrder) {
    TSqliteDBLogonOption incomplete, complete;
    complete.Database = "/db/a.sqlite";
    struct TCase {
        TDBLogonOption* source;
        TDBLogonOption* target;
        const char *session, *log, *batch;
        const char* error;  // empty: valid
    };
    // The order is source logon, target logon, session, log, batch file, and the first failure
    // gives the message. A null logon is passed over. With an incomplete source and three empty
    // names the database message wins, so the logons come before the names.
    for (const TCase& c :
         {TCase{nullptr, nullptr, "", "", "", "Please enter sessoin file name."},
          {nullptr, nullptr, "s.ldr", "", "", "Please enter log file name."},
          {nullptr, nullptr, "s.ldr", "s.log", "", "Please enter batch file name."},
          {nullptr, nullptr, "s.ldr", "s.log", "s.sh", ""},
          {&incomplete, nullptr, "", "", "", "Please select or input Database"},
          {&complete, &incomplete, "s.ldr", "s.log", "s.sh", "Please select or input Database"},
          {&complete, &complete, "s.ldr", "", "s.sh", "Please enter log file name."},
          {&complete, &complete, "s.ldr", "s.log", "s.sh", ""}}) {
        TLogonBatchOptions options;
        options.SourceLogonOption = c.source;
        options.TargetLogonOption = c.target;
        options.SessionFile = c.session;
        options.LogFile = c.log;
        options.BatchFile = c.batch;
        EXPECT_EQ(options.Validate(), c.error[0] == 0) << c.error;
        EXPECT_EQ(options.ErrorText, c.error);
    }
}

TEST(LogonBatchOptions, MaskedParametersAndLogonSections) {
    // The mask is six stars whatever the password's length, even for an empty one. A password may
    // hold quotes itself: in "ti" ger" x" the masking must run past the inner quotes up to the one
    // before the next key, or the rest would stay readable.
    for (const auto& [text, masked] : std::vector<std::pair<std::string, std::string>>{
             {R"( oracle_username="scott" oracle_password="tiger" oracle_database="db")",
              R"( oracle_username="scott" oracle_password="******" oracle_database="db")"},
             {R"( oracle_password="ti" ger" x" oracle_mode="Normal")",
              R"( oracle_password="******" oracle_mode="Normal")"},
             {R"( password="")", R"( password="******")"},
             {R"( dbtype="Sqlite" database="/db/a")", R"( dbtype="Sqlite" database="/db/a")"}})
        EXPECT_EQ(TLogonBatchOptions::MaskPassword(text), masked) << text;

    TTempDir dir;
    TOracleDBLogonOption oracle;
    oracle.Username = "scott";
    oracle.Password = "tiger";
    oracle.SavePassword = true;
    oracle.Database = "ORCL";
    TTestBatchOptions options;
    options.SourceLogonOption = &oracle;
    options.TargetLogonOption = &oracle;
    EXPECT_EQ(options.GetSourceDBType(), "Oracle");
    EXPECT_EQ(options.GetTargetLogonParams().find("tiger"), std::string::npos);
    EXPECT_NE(options.GetSourceLogonParams().find(R"(oracle_password="******")"), std::string::npos);
    EXPECT_EQ(TLogonBatchOptions().GetSourceLogonParams(), "");

    // The session file existed, readable by all; with the logons in it only its owner may read it.
    options.SessionFile = dir.Write("s.ldr", "[Load]\r\nConvertType=TxtToTable\r\n");
    fs::permissions(options.SessionFile, fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::others_read);
    options.LogFile = dir.Path("s.log");
    options.BatchFile = dir.Path("s.sh");
    // Called without a class name, this also writes the source and target logons into the session
    // file, under SourceDB and TargetDB, and leaves the [Load] section that was there.
    options.WriteBatchFile();
    EXPECT_EQ(Mode(options.SessionFile), fs::perms::owner_read | fs::perms::owner_write);
    const TMyIniFile ini(options.SessionFile);
    EXPECT_EQ(ini.ReadString("Load", "ConvertType", ""), "TxtToTable");
    for (const char* section : {"SourceDB", "TargetDB"}) {
        TOracleDBLogonOption loaded;
        loaded.LoadFromIni(options.SessionFile, section);
        EXPECT_EQ(loaded.Username, "scott") << section;
        EXPECT_EQ(loaded.Password, "tiger") << section;
        // LoadFromIni gives back "tiger" while the raw key reads otherwise, so the password is
        // stored in a changed form that the logon option can undo.
        EXPECT_NE(ini.ReadString(section, "Password", ""), "tiger") << section;
    }
    EXPECT_EQ(TTempDir::Read(options.BatchFile).find("tiger"), std::string::npos);
}

TEST(BatchFileCreateDlg, ProposedNamesAndKey) {
    // Only an extension of the file name itself is replaced, and only the last one: the dot in the
    // folder /s.d is left alone, and x.ldr.ldr loses one .ldr. A name without an extension simply
    // gets the new one.
    for (const auto& [session, log, batch] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"/s/daily.ldr", "/s/daily.log", "/s/daily.sh"},
             {"/s/daily", "/s/daily.log", "/s/daily.sh"},
             {"/s.d/daily", "/s.d/daily.log", "/s.d/daily.sh"},
             {"/a.ldr/b.ldr", "/a.ldr/b.log", "/a.ldr/b.sh"},
             {"/s/x.ldr.ldr", "/s/x.ldr.log", "/s/x.ldr.sh"}}) {
        TTestBatchDlg dlg;
        dlg.SetSessionFile(session);
        EXPECT_EQ(dlg.BatchOptions->SessionFile, session);
        EXPECT_EQ(dlg.BatchOptions->LogFile, log);
        EXPECT_EQ(dlg.BatchOptions->BatchFile, batch);
    }

    TTestBatchDlg dlg;
    dlg.SetKey("session");
    EXPECT_EQ(dlg.SessionFileCaption, "Session File");
    EXPECT_EQ(dlg.BatchOptions->Key, "session");
    // The key is matched without regard to case and kept in lower case.
    dlg.SetKey("TASK");
    EXPECT_EQ(dlg.SessionFileCaption, "Task File");
    EXPECT_EQ(dlg.BatchOptions->Key, "task");

    TTestBatchDlg::Shown.clear();
    TTestCreator creator;
    creator.ExecuteForSession("/s/a.ldr");
    // Without a session no names are proposed, so the dialog shows three empty ones and the entry
    // is just the two separators.
    creator.Execute();
    EXPECT_EQ(TTestBatchDlg::Shown, (std::vector<std::string>{"/s/a.ldr|/s/a.log|/s/a.sh", "||"}));
}
