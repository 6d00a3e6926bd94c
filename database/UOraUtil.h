#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UStringList.h"

// The installed Oracle client: its homes, the TNS_ADMIN folder and the
// "tnsnames.ora" file. Homes come from the ORACLE_HOME environment variable,
// then the entries of the oratab file, then the Instant Client folders
// (folders holding libclntsh.so) on LD_LIBRARY_PATH. Nothing here raises.
namespace qm::UOraUtil {

struct TOracleHome {
    std::string Name;  // "ORACLE_HOME", the oratab SID, or the Instant Client folder's name
    std::string Path;
};

// "/etc/oratab" unless set (tests point it elsewhere).
std::string OratabFile();
void SetOratabFile(std::string fileName);

// Every home found, in the order above; a path is listed once.
std::vector<TOracleHome> GetOracleHomes();
// The names of the homes found; the list is left as it was when there is none.
void GetOracleKeyNames(TStringList& list);
// A home's value: "ORACLE_HOME" gives the first home's path; homes hold no
// other value, so anything else is empty.
std::string ReadOracleValue(std::string_view valueName);
std::string GetOracleHome();
// ReadOracleValue("TNS_ADMIN"), else the environment variable TNS_ADMIN, else
// the user's environment setting TNS_ADMIN.
std::string GetTnsAdmin();
// folder + "/" + file name, without a doubled separator.
std::string JoinPath(std::string_view folder, std::string_view fileName);
// The first existing of TNS_ADMIN/tnsnames.ora, <home>/network/admin/tnsnames.ora,
// <home>/net80/admin/tnsnames.ora; empty when none exists.
std::string GetTnsNamesFile();
// sqlldr in the home's "bin" folder (full client) or in the home itself (Instant Client tools).
bool IsSqlLoaderInstalled();
// Trimmed; a double-quoted name loses its quotes, doubled inner quotes become one.
std::string UnquoteName(std::string_view text);

}  // namespace qm::UOraUtil
