#pragma once
#include <string>
#include <string_view>

#include "foundation/UStringList.h"

// The net service names of the Oracle client's "tnsnames.ora".
namespace qm::UGetOCIAliases {

// Fills the list with the names defined at the top level of the file
// (UOraUtil::GetTnsNamesFile), the default domain ".WORLD" dropped. The list
// is left as it was when neither TNS_ADMIN nor a home names a file, and is
// emptied when a home exists without one. Nothing raises: an unreadable file
// leaves the names found so far.
void GetOCIAliases(TStringList& list);
// The names defined in a tnsnames.ora text, by the same rules.
void ParseAliases(std::string_view text, TStringList& list);
std::string JoinPath(std::string_view folder, std::string_view fileName);

}  // namespace qm::UGetOCIAliases
