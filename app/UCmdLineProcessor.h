#pragma once
#include <memory>
#include <string>
#include <vector>

#include "foundation/UConsoleProgressMonitor.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULogger.h"
#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

class TConvertSessionObjectFactory;

// Runs the program without a window: reads the parameters as name=value
// pairs, logs at info level into the "logfile" parameter's file through the
// "cmdline" logger, and runs what the parameters ask for (Execute). Keeps
// the process's exit code. Every error-level line of that logger is also
// written to the console (stderr), with or without a log file.
class TCmdLineProcessor : public TObject {
    QM_CLASS(TCmdLineProcessor)
public:
    // The exit codes of a run.
    enum : int {
        ExitSuccess = 0,      // everything asked for succeeded
        ExitItemFailed = 1,   // an item failed or was converted only partly
        ExitLogonFailed = 2,  // a logon failed
        ExitBadParams = 3,    // bad parameters, or a missing session, workspace or script file
        ExitSqlFailed = 4,    // a SQL script failed
        ExitException = 5,    // any other exception
    };

    // args: the process's parameters, in order.
    explicit TCmdLineProcessor(std::vector<std::string> args);
    ~TCmdLineProcessor() override;

    void SetSessionObjectFactory(TConvertSessionObjectFactory* factory) { SessionObjectFactory = factory; }
    // False without parameters (nothing runs) and when an exception ended the
    // run (logged at error level); else Execute's result.
    bool Process();
    virtual bool Execute() { return false; }

    // The parameter's value (after the first "="), name compared without
    // case, trimmed of characters up to the blank.
    std::string ParamValue(const std::string& name) const;
    // A failure sets the exit code; the first failure's code stays.
    void Fail(int exitCode);
    // Logs at info level and writes the line to the console: the run's end lines.
    void InfoAndConsole(const std::string& text);

    TStringList Params;
    std::string LogFileName;
    TConvertSessionObjectFactory* SessionObjectFactory = nullptr;  // not owned
    TLogger* Logger = nullptr;                                     // the "cmdline" logger
    std::unique_ptr<TFileLogAppender> LogAppender;
    // stderr, with a progress line when it is a terminal; a test may put another in its place.
    std::unique_ptr<TConsoleProgressMonitor> Console;
    std::unique_ptr<TLogAppender> ConsoleAppender;  // the logger's errors to Console
    int ExitCode = ExitSuccess;

protected:
    // Takes the parameters and attaches the log; false without parameters.
    bool ReadParams();

private:
    std::vector<std::string> args_;
};

}  // namespace qm
