#pragma once
#include <string>

#include "foundation/UObject.h"

namespace qm {

// The batch file that runs a saved session without a window: a shell script
// of one command line that starts this program with the session file and a
// log file.
class TBatchOptions : public TObject {
    QM_CLASS(TBatchOptions)
public:
    // False with ErrorText naming the first missing file name.
    virtual bool Validate();
    // Replaces BatchFile with the script of GetScriptText, executable by its owner.
    virtual void WriteBatchFile();

    // The running program's full path.
    virtual std::string GetExeName();
    // "#!/bin/sh", then exec of the program with "<Key>=<session>" and
    // "logfile=<log>", every argument single-quoted.
    std::string GetScriptText();

    std::string Key = "session";  // the name of the session parameter
    std::string SessionFile;
    std::string LogFile;
    std::string BatchFile;
    std::string ErrorText;  // why the last Validate failed
};

}  // namespace qm
