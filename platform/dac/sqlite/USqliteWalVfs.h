#pragma once

namespace qm {

// The name of a file system over SQLite's default one that gathers the
// frames a transaction appends to a WAL file into large writes: SQLite writes
// each frame's header and page apart, two system calls a page. Everything a
// commit wrote is in the file before its write returns, so other connections,
// and a process that dies, see exactly what SQLite alone would leave.
// Registered on first use; nullptr when it cannot be.
const char* SqliteWalVfsName();

}  // namespace qm
