#pragma once

namespace qm {

// The SQLite classes of a DB object: provider, dialect and dictionary.
void RegisterSqliteDBClasses();

}  // namespace qm
