#pragma once

namespace qm {

// The SQLite dialect, dictionary, writer and table creator; its provider and
// logon settings come with RegisterDBLogonClasses.
void RegisterSqliteDBClasses();

}  // namespace qm
