#pragma once

namespace qm {

// The SQLite dialect, dictionary and writer; its provider and logon settings
// come with RegisterDBLogonClasses.
void RegisterSqliteDBClasses();

}  // namespace qm
