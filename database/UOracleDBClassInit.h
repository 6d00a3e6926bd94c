#pragma once

namespace qm {

// The Oracle dialect, dictionary and table creator of a DB object; its provider and logon
// settings come with RegisterDBLogonClasses.
void RegisterOracleDBClasses();

}  // namespace qm
