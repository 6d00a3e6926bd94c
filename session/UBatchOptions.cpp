/*
 * Checks the three file names, builds a one-command shell script from them and writes it as an
 * executable file. WriteBatchFile does not call Validate itself.
 */
#include "session/UBatchOptions.h"

#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/UFileUtil.h"
#include "foundation/USystemUtil.h"

namespace qm {

bool TBatchOptions::Validate() {
    // Tested in this order, so only the first gap is named; success leaves ErrorText unchanged.
    if (SessionFile.empty())
        ErrorText = "Please enter sessoin file name.";
    else if (LogFile.empty())
        ErrorText = "Please enter log file name.";
    else if (BatchFile.empty())
        ErrorText = "Please enter batch file name.";
    else
        return true;
    return false;
}

std::string TBatchOptions::GetExeName() {
    return USystemUtil::GetExePath();
}

std::string TBatchOptions::GetScriptText() {
    // With exec the program replaces the shell, so the script's exit status is the program's own.
    return "#!/bin/sh\nexec " + USystemUtil::ShellQuote(GetExeName()) + " " + Key + "=" + USystemUtil::ShellQuote(SessionFile) +
           " logfile=" + USystemUtil::ShellQuote(LogFile) + "\n";
}

void TBatchOptions::WriteBatchFile() {
    namespace fs = std::filesystem;
    UFileUtil::WriteFileAtomically(BatchFile, GetScriptText(), 0700);
    // A file that was there before keeps its mode through the rewrite.
    std::error_code ec;
    // The script is already written here, so a failure raised below leaves the new text in place.
    fs::permissions(BatchFile, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) throw EInOutError("Cannot change the mode of file \"" + BatchFile + "\". " + ec.message());
}

}  // namespace qm
