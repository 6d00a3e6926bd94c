/*
 * Finds the Oracle client library at run time and fills a table of function pointers from it. Api
 * is the entry point: it returns the replacement table when one is set, else builds the list of
 * candidate paths from the environment, opens the first that loads and keeps the result for later
 * calls. A failure to load or a missing function raises an exception and stores nothing, so the
 * next call to Api tries again.
 */
#include "services/dac/oracle/UOciApi.h"

#include <cstdlib>
#include <dlfcn.h>
#include <memory>

#include "foundation/Exception.h"

namespace qm::oci {

namespace {

// The unversioned name is tried first in each folder, then the versions from newest to oldest.
const char* const kLibraryNames[] = {"libclntsh.so",      "libclntsh.so.23.1", "libclntsh.so.21.1",
                                     "libclntsh.so.19.1", "libclntsh.so.18.1", "libclntsh.so.12.1",
                                     "libclntsh.so.11.1"};

const char* const kMissingClient =
    "Oracle client library (libclntsh.so) not found. Install Oracle Instant Client (the Basic or Basic "
    "Light package) and set LD_LIBRARY_PATH or ORACLE_HOME to its folder";

// The folder must not be empty, since back() needs a character; LibraryCandidates adds only
// non-empty ones.
std::string JoinPath(const std::string& folder, const char* name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

template <class F>
void Resolve(void* library, const char* name, F& slot, std::string& missing) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    // Only the first missing name is kept, for the error message.
    if (!slot && missing.empty()) missing = name;
}

// Not owned; null means the real client library is used.
const TOciApi* replaced = nullptr;

}  // namespace

// With home "/opt/ora" and path "/a::/b" the folders are /opt/ora/lib, /opt/ora, /a and /b. Seven
// names in each of four folders plus the seven bare names give 35 candidates.
std::vector<std::string> LibraryCandidates(const std::string& oracleHome, const std::string& libraryPath) {
    std::vector<std::string> folders;
    if (!oracleHome.empty()) {
        folders.push_back(JoinPath(oracleHome, "lib"));
        folders.push_back(oracleHome);
    }
    std::size_t start = 0;
    while (start <= libraryPath.size()) {
        std::size_t end = libraryPath.find(':', start);
        if (end == std::string::npos) end = libraryPath.size();
        // An empty entry, as between two colons or in an empty path, is skipped.
        if (end > start) folders.push_back(libraryPath.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> candidates;
    for (const std::string& folder : folders)
        for (const char* name : kLibraryNames) candidates.push_back(JoinPath(folder, name));
    for (const char* name : kLibraryNames) candidates.emplace_back(name);
    return candidates;
}

TOciApi LoadLibrary(const std::vector<std::string>& candidates) {
    void* library = nullptr;
    std::string path;
    for (const std::string& candidate : candidates) {
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_GLOBAL
        // offers the symbols to libraries loaded afterwards.
        library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (library) {
            path = candidate;
            break;
        }
    }
    if (!library) throw Exception(kMissingClient);
    TOciApi api{};
    std::string missing;
    Resolve(library, "OCIEnvNlsCreate", api.EnvNlsCreate, missing);
    Resolve(library, "OCIHandleAlloc", api.HandleAlloc, missing);
    Resolve(library, "OCIHandleFree", api.HandleFree, missing);
    Resolve(library, "OCIDescriptorAlloc", api.DescriptorAlloc, missing);
    Resolve(library, "OCIDescriptorFree", api.DescriptorFree, missing);
    Resolve(library, "OCIErrorGet", api.ErrorGet, missing);
    Resolve(library, "OCIAttrGet", api.AttrGet, missing);
    Resolve(library, "OCIAttrSet", api.AttrSet, missing);
    Resolve(library, "OCIServerAttach", api.ServerAttach, missing);
    Resolve(library, "OCIServerDetach", api.ServerDetach, missing);
    Resolve(library, "OCISessionBegin", api.SessionBegin, missing);
    Resolve(library, "OCISessionEnd", api.SessionEnd, missing);
    Resolve(library, "OCIServerVersion", api.ServerVersion, missing);
    Resolve(library, "OCIStmtPrepare2", api.StmtPrepare2, missing);
    Resolve(library, "OCIStmtRelease", api.StmtRelease, missing);
    Resolve(library, "OCIStmtExecute", api.StmtExecute, missing);
    Resolve(library, "OCIStmtFetch2", api.StmtFetch2, missing);
    Resolve(library, "OCIParamGet", api.ParamGet, missing);
    Resolve(library, "OCIBindByName2", api.BindByName2, missing);
    Resolve(library, "OCIDefineByPos2", api.DefineByPos2, missing);
    Resolve(library, "OCITransCommit", api.TransCommit, missing);
    Resolve(library, "OCITransRollback", api.TransRollback, missing);
    Resolve(library, "OCILobGetLength2", api.LobGetLength2, missing);
    Resolve(library, "OCILobRead2", api.LobRead2, missing);
    Resolve(library, "OCIDateTimeGetDate", api.DateTimeGetDate, missing);
    Resolve(library, "OCIDateTimeGetTime", api.DateTimeGetTime, missing);
    Resolve(library, "OCIDateTimeGetTimeZoneOffset", api.DateTimeGetTimeZoneOffset, missing);
    Resolve(library, "OCIBreak", api.Break, missing);
    // The search ended at the first library that opened, so one that lacks a function raises here
    // and later candidates are not tried.
    if (!missing.empty()) {
        dlclose(library);
        throw Exception("The Oracle client library " + path + " has no function " + missing +
                        ". Install Oracle Instant Client 12.1 or later");
    }
    // The library stays loaded for the rest of the process.
    return api;
}

const TOciApi& Api() {
    // Looked at first, so that with a replacement table no client library is needed.
    if (replaced) return *replaced;
    static std::unique_ptr<TOciApi> loaded;
    if (!loaded) {
        const char* home = std::getenv("ORACLE_HOME");
        const char* path = std::getenv("LD_LIBRARY_PATH");
        loaded =
            std::make_unique<TOciApi>(LoadLibrary(LibraryCandidates(home ? home : "", path ? path : "")));
    }
    return *loaded;
}

// The pointer is kept, not the table's contents, so the table must live as long as it is in use.
void ReplaceApi(const TOciApi* api) {
    replaced = api;
}

}  // namespace qm::oci
