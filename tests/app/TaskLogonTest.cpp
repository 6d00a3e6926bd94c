#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/UTaskLogon.h"
#include "database/UOracleDBLogonOption.h"
#include "database/USqliteDBLogonOption.h"
#include "session/UBatchOptions.h"
#include "tests/foundation/TempDir.h"

using namespace qm;

namespace {

constexpr const char* kExe = "/opt/q/quillmoor";

// A batch file as "Create Batch File" writes it, for this program.
class TTestBatchOptions : public TBatchOptions {
public:
    std::string GetExeName() override { return kExe; }
};

}  // namespace

// A scheduled task runs without a window: the check says, before the task is written, whether it
// can log on, and takes the window's SQLite file along where the session keeps no logon.
TEST(TaskLogon, ATaskLogsOnFromItsParametersItsSessionOrTheWindowsDatabaseFile) {
    TTempDir dir;
    const std::string noLogon = dir.Write("plain.ldr", "[Load]\r\nDestTable=T\r\n");
    const std::string sqlite =
        dir.Write("lite.ldr", "[Load]\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=/d/x.db\r\n");
    const std::string saved = dir.Write("saved.ldr",
                                        "[Load]\r\n[SourceDB]\r\nDBType=Oracle\r\nUsername=scott\r\n"
                                        "Database=orcl\r\nSavePassword=-1\r\nPassword=0A1B\r\n");
    const std::string unsaved = dir.Write("unsaved.ldr",
                                          "[Load]\r\n[TargetDB]\r\nDBType=Oracle\r\nUsername=scott\r\n"
                                          "Database=orcl\r\nSavePassword=0\r\n");
    TSqliteDBLogonOption windowFile;
    windowFile.Database = "db/local.db";
    const std::string absolute = (std::filesystem::current_path() / "db/local.db").string();
    TOracleDBLogonOption windowServer;
    windowServer.Username = "scott";
    windowServer.Database = "orcl";
    windowServer.Password = "tiger";
    const std::string fix =
        " Log on in the window with \"Save Password\" checked, then save the session again "
        "(Save Session, OK).";
    struct TCase {
        std::string Parameters;
        TDBLogonOption* Window;
        std::string WantParameters;  // empty: as typed
        std::string WantProblem;
    };
    const TCase cases[] = {
        // The user's own logon parameters are the task's.
        {"session=" + noLogon + " dbtype=Sqlite database=/d/y.db", nullptr, "", ""},
        // A session that keeps its logon: a file as it is, a server logon with its password.
        {"session=" + sqlite, &windowServer, "", ""},
        {"session=" + saved, nullptr, "", ""},
        {"session=" + unsaved + " logfile=/tmp/l.log", &windowFile, "",
         "The task cannot log on: the session file " + unsaved +
             " keeps the logon of scott@orcl without its "
             "password." +
             fix},
        // No logon in the session: the window's database file goes along, from the root.
        {"session=" + noLogon + " logfile=/tmp/l.log", &windowFile,
         "session=" + noLogon + " logfile=/tmp/l.log dbtype=\"Sqlite\" database=\"" + absolute + "\"", ""},
        // A password is never put among the parameters, and no logon at all can not be added.
        {"session=" + noLogon, &windowServer, "",
         "The task cannot log on: the session file " + noLogon +
             " keeps no logon, and a password is never put "
             "among its parameters." +
             fix},
        // Nothing to run, or a session file that is not there, is not the logon's to say.
        {"logfile=/tmp/l.log", nullptr, "", ""},
        {"session=/nowhere/x.ldr", nullptr, "", ""},
        {"workspace=/w.txt", nullptr, "",
         "The task cannot log on: it names no session file, and the window is not logged on. Log on in the "
         "window, then save the session again (Save Session, OK)."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Parameters);
        const TTaskLogonCheck check = UTaskLogon::Check(kExe, c.Parameters, "", c.Window);
        EXPECT_EQ(check.Parameters, c.WantParameters.empty() ? c.Parameters : c.WantParameters);
        EXPECT_EQ(check.Problem, c.WantProblem);
    }
    // The window's logon is read, never changed.
    EXPECT_EQ(windowFile.Database, "db/local.db");
    // A relative session is found from the task's working folder.
    EXPECT_EQ(UTaskLogon::Check(kExe, "session=unsaved.ldr", dir.Path(""), &windowFile).Problem.empty(),
              false);
    // Another program is none of ours to check.
    EXPECT_EQ(UTaskLogon::Check("/bin/true", "session=" + unsaved, "", nullptr).Problem, "");
}

TEST(TaskLogon, ABatchFileIsCheckedByTheSessionItRuns) {
    TTempDir dir;
    const std::string session = dir.Write("it's.ldr",
                                          "[Load]\r\n[TargetDB]\r\nDBType=Oracle\r\nUsername=scott\r\n"
                                          "Database=orcl\r\n");
    TTestBatchOptions batch;
    batch.SessionFile = session;
    batch.LogFile = dir.Path("it's.log");
    batch.BatchFile = dir.Path("it's.sh");
    batch.WriteBatchFile();
    EXPECT_EQ(UTaskLogon::BatchFileParams(batch.BatchFile).Text(),
              "session=" + session + "\r\nlogfile=" + batch.LogFile + "\r\n");
    const TTaskLogonCheck check = UTaskLogon::Check(batch.BatchFile, "", "", nullptr);
    EXPECT_EQ(check.Problem.rfind("The task cannot log on: the session file " + session +
                                      " keeps the logon of "
                                      "scott@orcl without its password.",
                                  0),
              0u)
        << check.Problem;
    // Any other script is not read as one.
    const std::string other = dir.Write("other.sh", "#!/bin/sh\necho session=x\n");
    EXPECT_EQ(UTaskLogon::BatchFileParams(other).Count(), 0u);
}
