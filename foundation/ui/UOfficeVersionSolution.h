#pragma once
#include <string>

namespace qm {

// A solution of our own for errors about Access database files: the database
// engine for .accdb, the other build of the program for .mdb.
class TOfficeVersionSolution {
public:
    // The registered Access version and architecture of this machine.
    TOfficeVersionSolution();

    // True when the text names a problem with a solution; Solution and Keyword then hold it.
    bool Match(const std::string& text);

    std::string ErrorText;
    std::string AppArch = "x64";
    std::string AccessArch;     // "x86" also without a registered Access
    std::string AccessVersion;  // "v16.0 ..." or empty
    std::string Solution;
    std::string Keyword;

private:
    bool AccessTooOld() const;
};

}  // namespace qm
