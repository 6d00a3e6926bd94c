#pragma once

namespace qm {

// The name of a file system over SQLite's default one that gathers the
// frames a transaction appends to a WAL file into large writes: SQLite writes
// each frame's header and page apart, two system calls a page. Everything a
// commit wrote is in the file before its write returns, so other connections,
// and a process that dies, see exactly what SQLite alone would leave.
// It holds the database's and the WAL-index's locks itself, as
// open-file-description locks on descriptors of its own: no other descriptor
// of those files that the process opens and closes can release them, and
// other processes' SQLite, which takes POSIX locks on the same bytes, sees them.
// Registered on first use; nullptr when it cannot be.
const char* SqliteWalVfsName();

}  // namespace qm
