#pragma once
#include <string>

#include "foundation/UStringList.h"

namespace qm {

class TDBLogonOption;

// Whether a scheduled task that starts this program can log on by itself: a
// task runs without a window, so its logon comes from its parameters or from
// its session file, never from a dialog.
struct TTaskLogonCheck {
    // The task's parameters: as typed, or with the window's SQLite logon
    // added when the session keeps no logon of its own.
    std::string Parameters;
    // Why the task cannot log on and how to mend it; empty when it can.
    std::string Problem;
};

namespace UTaskLogon {

// A program that takes this program's parameters: this program, or another
// build of it.
bool IsThisProgram(const std::string& program);
// The parameters a batch file made by "Create Batch File" passes on (its
// "exec" line, each argument single-quoted); empty for any other file.
TStringList BatchFileParams(const std::string& batchFile);
// The check for a task that runs program with parameters from workDir, the
// window being logged on with windowLogon (null when it is not). A program
// that is neither this program nor one of its batch files is not checked.
TTaskLogonCheck Check(const std::string& program, const std::string& parameters, const std::string& workDir,
                      TDBLogonOption* windowLogon);

}  // namespace UTaskLogon

}  // namespace qm
