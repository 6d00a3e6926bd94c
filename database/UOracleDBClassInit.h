#pragma once

namespace qm {

// The Oracle dialect and dictionary of a DB object; its provider and logon
// settings come with RegisterDBLogonClasses.
void RegisterOracleDBClasses();

}  // namespace qm
