#include "app/UQuillmoor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BuildVersion.h"
#include "app/UCmdLineProcessor.h"
#include "app/UDBTransferCmdLineProcessor.h"
#include "app/ULogonBatchFileCreator.h"
#include "app/UProgramModules.h"
#include "app/UQuillmoorSessionObjectFactory.h"
#include "app/USecretParams.h"
#include "database/UDBLogonOption.h"
#include "database/UQuillmoorClassInit.h"
#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URunHolder.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"
#include "services/dac/oracle/UOciApi.h"

namespace qm {

namespace {

TStringList ParamList(const std::vector<std::string>& params) {
    TStringList list;
    for (const std::string& param : params) list.Add(param);
    return list;
}

// While the application starts, its errors also go into the log file the
// command line names: nothing else would show them without a window.
class TStartLog {
public:
    explicit TStartLog(const std::vector<std::string>& params)
        : appender_(UStringUtil::Trim(ParamList(params).Values("logfile"))) {
        appender_.SetErrorLevel();
        TLog::Global().AddAppender(&appender_);
    }
    ~TStartLog() { TLog::Global().RemoveAppender(&appender_); }
    TStartLog(const TStartLog&) = delete;
    TStartLog& operator=(const TStartLog&) = delete;

private:
    TFileLogAppender appender_;
};

const char* const kUsage =
    R"(Usage: quillmoor session=FILE [logfile=LOG] [logon parameters]
       quillmoor workspace=LIST [session=FILE] [logfile=LOG] [logon parameters]
       quillmoor sql=SCRIPT [logfile=LOG] logon parameters
       quillmoor --help | --version

Runs saved sessions that move data between databases and files, without a
window. Without parameters it opens the main window.

  session=FILE    a session file (.ldr, .ldm and the rest) saved by the window
                  or written by hand
  workspace=LIST  a text file naming one session file per line; every line runs
  sql=SCRIPT      a SQL script run on the logon's database (source_sql= and
                  dest_sql= choose the side)
  logfile=LOG     the run's log is appended to LOG; without it none is written

Logon parameters (without them, the session file's [SourceDB] or [TargetDB]
section is used):
  dbtype=Sqlite database=FILE.db
  dbtype=Oracle username=NAME password=- database=ALIAS|HOST:PORT:SID

The password: give it as password=- to read it as one line from standard
input (without echo on a terminal), or in the environment variable
QUILLMOOR_PASSWORD. These are the forms to use. password=PASSWORD still
works, but other users may see it in the process list while the program
starts.

Errors and the run's end totals go to stderr, log file or not; while records
are converted, a progress line too when stderr is a terminal.

Exit codes:
  0  everything asked for succeeded
  1  an item failed or was converted only partly
  2  the logon failed
  3  bad parameters, or a missing session, workspace or script file
  4  a SQL script failed
  5  any other error
)";

// Answers --help, -h, --version and any other "--" option before anything starts:
// the exit code, or -1 when the parameters hold none of them.
int AnswerConsoleOptions(const std::vector<std::string>& params) {
    for (const std::string& param : params) {
        if (param == "--help" || param == "-h") {
            std::fputs(kUsage, stdout);
            return TCmdLineProcessor::ExitSuccess;
        }
    }
    for (const std::string& param : params) {
        if (param == "--version") {
            std::printf("quillmoor %d.%d.%d\n", QM_VERSION_MAJOR, QM_VERSION_MINOR, QM_VERSION_PATCH);
            return TCmdLineProcessor::ExitSuccess;
        }
        if (param.starts_with("--")) {
            std::fprintf(stderr, "quillmoor: Unknown option %s; see quillmoor --help\n", param.c_str());
            return TCmdLineProcessor::ExitBadParams;
        }
    }
    return -1;
}

}  // namespace

void TQuillmoor::CreateSessionObjectFactory() {
    SessionObjectFactory = TConvertSessionObjectFactory::Create<TQuillmoorSessionObjectFactory>();
}

void TQuillmoor::SetSourceDBKind() {
    SourceDBKind = IsCommandLine() ? TDBTransferCmdLineProcessor::LogonDBKind(ParamList(Params())) : WindowDBKind();
}

void TQuillmoor::SetTargetDBKind() {
    TargetDBKind = IsCommandLine() ? TDBTransferCmdLineProcessor::LogonDBKind(ParamList(Params())) : WindowDBKind();
}

std::string TQuillmoor::WindowDBKind() {
    const std::string config = TDBImportSettings::ConfigFileName();
    std::error_code ec;
    if (std::filesystem::exists(config, ec) &&
        !UStringUtil::Trim(TMyIniFile(config).ReadString("Database", "DBType", "")).empty())
        return TDBLogonOption::ReadDBType(config, "Database");
    try {
        oci::Api();
        return "Oracle";
    } catch (const std::exception&) {
        return "Sqlite";
    }
}

std::unique_ptr<TBatchFileCreator> TQuillmoor::NewBatchFileCreator(TDBLogonOption* sourceLogon,
                                                                   TDBLogonOption* targetLogon) {
    return std::make_unique<TLogonBatchFileCreator>(sourceLogon, targetLogon);
}

namespace {
TQuillmoor::TGUIRunner& GUIRunner() {
    static TQuillmoor::TGUIRunner runner;
    return runner;
}
}  // namespace

void TQuillmoor::SetGUIRunner(TGUIRunner runner) {
    GUIRunner() = std::move(runner);
}

void TQuillmoor::RunGUI() {
    if (!GUIRunner()) {
        // The window's code is a module of its own, opened only now: a command-line run never
        // maps it or the window's libraries.
        const std::string module = ModuleBeside(USystemUtil::GetExePath(), kWindowModule);
        void* handle = ::dlopen(module.c_str(), RTLD_LAZY);
        const auto entry = handle ? reinterpret_cast<TWindowEntry>(::dlsym(handle, kWindowEntry)) : nullptr;
        if (!entry) throw Exception("The main window cannot be opened: " + std::string(::dlerror()));
        entry();
        if (!GUIRunner()) throw Exception("The main window cannot be opened: " + module + " sets up no window");
    }
    GUIRunner()(*this);
}

namespace {

// SIGINT and SIGTERM stop a command-line run as the window's Stop does: the
// row finishes, the writer commits (a Replace rolls back), "Stopped" and the
// totals are logged. Any number of them acts as one: `timeout` and a terminal
// send a second to the whole process group while the first is handled.
void StopOnSignal(int) {
    UCancel::RequestProcessStop();
}

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = &StopOnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int QuillmoorMain(const std::string& exePath, std::vector<std::string> params) {
    if (const int answered = AnswerConsoleOptions(params); answered >= 0) return answered;
    if (!params.empty()) InstallStopSignals();
    // A log that cannot be written would lose every line of the run: refused before any work.
    if (const std::string log = UStringUtil::Trim(ParamList(params).Values("logfile")); !log.empty()) {
        // A FIFO would hold every log line until a reader came, the first one forever; a folder,
        // socket or disk device is no log either. A character device (/dev/null) never waits.
        struct stat st {};
        const auto notRegular = [&log] {
            std::fprintf(stderr, "quillmoor: cannot write the log file \"%s\": it is not a regular file\n",
                         log.c_str());
            return TCmdLineProcessor::ExitBadParams;
        };
        if (::stat(log.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) return notRegular();
        // Opened without waiting: a FIFO put there since is refused too, never waited for.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) {
            if (errno == ENXIO) return notRegular();  // a FIFO without a reader
            std::fprintf(stderr, "quillmoor: cannot write the log file \"%s\": %s\n", log.c_str(),
                         std::strerror(errno));
            return TCmdLineProcessor::ExitBadParams;
        }
        const bool regular = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode));
        ::close(fd);
        if (!regular) return notRegular();
    }
    // The safe forms of the password: a line of standard input ("password=-") or the environment.
    std::string secretError;
    switch (ResolveSecretParams(params, STDIN_FILENO, secretError)) {
        case TSecretResult::Ok: break;
        case TSecretResult::NoInput:
            std::fprintf(stderr, "quillmoor: %s\n", secretError.c_str());
            return TCmdLineProcessor::ExitBadParams;
        case TSecretResult::Stopped:
            std::fputs("quillmoor: Stopped\nquillmoor: Total Convert Records: 0\n", stderr);
            return TCmdLineProcessor::ExitItemFailed;
    }
    RegisterDatabaseClasses();
    // A command-line run reads its session file once, and each item's source once, for every
    // step that asks (the logon, the checks, the option models, the item's preparation and rows).
    std::optional<TRunHolder> run;
    if (!params.empty()) run.emplace();
    std::unique_ptr<TQuillmoor> app;
    try {
        const TStartLog startLog(params);
        app = TConvertApp::Create<TQuillmoor>(exePath, std::move(params));
    } catch (const std::exception&) {
        // Logged and shown by the application's construction.
        return TCmdLineProcessor::ExitException;
    }
    try {
        app->Run();
    } catch (const std::exception& e) {
        TLog::Global().Error(e.what());
        std::fprintf(stderr, "%s: %s\n", app->AppName.c_str(), e.what());
        return TCmdLineProcessor::ExitException;
    }
    return app->ExitCode;
}

}  // namespace qm
