/*
 * Finds the Oracle client by looking at environment variables, the oratab file and library
 * folders, without keeping the result: each call searches again. GetOracleHomes gathers the
 * candidates and drops repeated paths, and the first one left serves as the home for
 * GetOracleHome, the tnsnames.ora search and the SQL*Loader check. The one piece of shared state
 * is the oratab path, which SetOratabFile replaces for later searches. Missing files and folders
 * give empty results.
 */
#include "database/UOraUtil.h"

#include <filesystem>
#include <fstream>

#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"

namespace qm::UOraUtil {

namespace {

namespace fs = std::filesystem;

std::string& OratabSetting() {
    // A static inside the function is built on first use, so it is ready even for code that runs
    // during static initialisation.
    static std::string file = "/etc/oratab";
    return file;
}

bool FileExists(const std::string& path) {
    // The error_code overload returns false for an unreadable path instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool HoldsClientLibrary(const std::string& folder) {
    std::error_code ec;
    // An error on opening the folder or on stepping through it ends the loop, and the folder then
    // counts as holding no library.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The dot in the prefix matters: "libclntsh.so.1" matches, "libclntshcore.so" does not.
        if (name == "libclntsh.so" || name.starts_with("libclntsh.so.")) return true;
    }
    return false;
}

// "SID:home:flag" lines; "#" starts a comment.
void AddOratabHomes(std::vector<TOracleHome>& homes) {
    std::ifstream in(OratabFile());
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = UStringUtil::Trim(line.substr(0, line.find('#')));
        const std::size_t first = text.find(':');
        if (first == std::string::npos) continue;
        const std::size_t second = text.find(':', first + 1);
        // Without a second colon the length becomes huge and substr stops at the end of the text,
        // so "ORCL:/u01/db" still gives "/u01/db".
        const std::string path = UStringUtil::Trim(text.substr(first + 1, second - first - 1));
        if (!path.empty()) homes.push_back({text.substr(0, first), path});
    }
}

void AddInstantClientHomes(std::vector<TOracleHome>& homes) {
    TStringList folders;
    UStringUtil::SplitString(USystemUtil::GetEnvVar("LD_LIBRARY_PATH"), ':', folders);
    for (const std::string& folder : folders) {
        if (folder.empty() || !HoldsClientLibrary(folder)) continue;
        // With its last slash a path has an empty filename(), and the home would have no name.
        const std::string path = UStringUtil::ExcludeTrailingChar(folder, '/');
        homes.push_back({fs::path(path).filename().string(), path});
    }
}

}  // namespace

std::string OratabFile() {
    return OratabSetting();
}
void SetOratabFile(std::string fileName) {
    OratabSetting() = std::move(fileName);
}

std::vector<TOracleHome> GetOracleHomes() {
    std::vector<TOracleHome> found;
    const std::string env = USystemUtil::GetEnvVar("ORACLE_HOME");
    if (!env.empty()) found.push_back({"ORACLE_HOME", env});
    AddOratabHomes(found);
    AddInstantClientHomes(found);
    std::vector<TOracleHome> homes;
    for (auto& home : found) {
        // "/u01/db/" and "/u01/db" count as one home. The first found wins, so a home that is in
        // both the variable and oratab keeps the name "ORACLE_HOME". The path itself is stored
        // with its slash.
        const std::string key = UStringUtil::ExcludeTrailingChar(home.Path, '/');
        bool seen = false;
        for (const auto& h : homes) seen = seen || UStringUtil::ExcludeTrailingChar(h.Path, '/') == key;
        if (!seen) homes.push_back(std::move(home));
    }
    return homes;
}

void GetOracleKeyNames(TStringList& list) {
    const auto homes = GetOracleHomes();
    if (homes.empty()) return;
    list.Clear();
    for (const auto& home : homes) list.Add(home.Name);
}

std::string ReadOracleValue(std::string_view valueName) {
    if (!SameText(valueName, "ORACLE_HOME")) return {};
    const auto homes = GetOracleHomes();
    return homes.empty() ? std::string() : homes.front().Path;
}

std::string GetOracleHome() {
    return ReadOracleValue("ORACLE_HOME");
}

std::string GetTnsAdmin() {
    std::string folder = ReadOracleValue("TNS_ADMIN");
    if (folder.empty()) folder = USystemUtil::GetEnvVar("TNS_ADMIN");
    if (folder.empty()) folder = USystemUtil::GetUserEnvVar("TNS_ADMIN");
    return folder;
}

std::string JoinPath(std::string_view folder, std::string_view fileName) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(fileName);
}

std::string GetTnsNamesFile() {
    const std::string tnsAdmin = GetTnsAdmin();
    if (!tnsAdmin.empty()) {
        const std::string file = JoinPath(tnsAdmin, "tnsnames.ora");
        // A TNS_ADMIN folder without the file does not end the search; the home's folders are
        // tried next.
        if (FileExists(file)) return file;
    }
    const std::string home = GetOracleHome();
    if (home.empty()) return {};
    for (const char* folder : {"network/admin", "net80/admin"}) {
        const std::string file = JoinPath(JoinPath(home, folder), "tnsnames.ora");
        if (FileExists(file)) return file;
    }
    return {};
}

bool IsSqlLoaderInstalled() {
    const std::string home = GetOracleHome();
    return !home.empty() &&
           (FileExists(JoinPath(home, "bin/sqlldr")) || FileExists(JoinPath(home, "sqlldr")));
}

std::string UnquoteName(std::string_view text) {
    const std::string name = UStringUtil::Trim(text);
    if (name.empty() || name.front() != '"') return name;
    std::string unquoted;
    for (std::size_t i = 1; i < name.size(); ++i) {
        // The text "a""b" with its outer quotes gives a"b. A single quote closes the name, and
        // whatever follows it is dropped. Letter case is kept throughout.
        if (name[i] != '"') {
            unquoted += name[i];
        } else if (i + 1 < name.size() && name[i + 1] == '"') {
            unquoted += '"';
            ++i;
        } else {
            return unquoted;
        }
    }
    return name;  // no closing quote: not a quoted name
}

}  // namespace qm::UOraUtil
