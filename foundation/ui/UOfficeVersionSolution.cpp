/*
 * Matches an error text against problems with Access files and picks the advice from the Access
 * version and architecture read at construction. On a match, Match fills Solution and Keyword;
 * otherwise it leaves both as they were.
 */
#include "foundation/ui/UOfficeVersionSolution.h"

#include "foundation/USystemUtil.h"

namespace qm {

TOfficeVersionSolution::TOfficeVersionSolution()
    : AccessArch(USystemUtil::GetAccessArchitecture()), AccessVersion(USystemUtil::GetAccessVersion()) {}

bool TOfficeVersionSolution::AccessTooOld() const {
    if (AccessVersion.empty()) return true;
    const std::size_t v = AccessVersion.find('v');
    if (v == std::string::npos) return true;
    const std::size_t dot = AccessVersion.find('.', v + 1);
    // For "v16.0", v is 0 and dot is 3, so two characters from index 1 give "16"; without a dot
    // the rest of the text is taken.
    const std::string number = AccessVersion.substr(v + 1, dot == std::string::npos ? std::string::npos : dot - v - 1);
    int major = 0;
    for (char c : number) {
        // Testing major before multiplying keeps it at 1000009 or less, so the int cannot
        // overflow.
        if (c < '0' || c > '9' || major > 100000) return true;  // no number counts as 0
        major = major * 10 + (c - '0');
    }
    return number.empty() || major < 12;
}

bool TOfficeVersionSolution::Match(const std::string& text) {
    ErrorText = text;
    const auto has = [&](const char* s) { return text.find(s) != std::string::npos; };
    if (!has(".mdb") && !has(".accdb") && !has("Cannot create ODBC alias")) return false;
    // Tested first, so a text naming both file types gets the engine advice.
    if (has(".accdb")) {
        if (!AccessTooOld() && AccessArch != "x86") return false;
        Solution = "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and install "
                   "Microsoft Access Database Engine.";
        Keyword = "office_engine";
        return true;
    }
    if (!AccessVersion.empty() && AccessArch != "x86") return false;
    Solution = "Please reinstall Quillmoor " + std::string(AppArch == "x64" ? "x86" : "x64") + " version. ";
    Keyword = "arch";
    return true;
}

}  // namespace qm
