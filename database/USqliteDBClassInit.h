#pragma once

namespace qm {

// The SQLite dialect and dictionary of a DB object; its provider and logon
// settings come with RegisterDBLogonClasses.
void RegisterSqliteDBClasses();

}  // namespace qm
