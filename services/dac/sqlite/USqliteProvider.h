#pragma once
#include <memory>
#include <string_view>

#include "services/dac/UDacProvider.h"

namespace qm {

// The embedded engine on the file named by Database (created when missing).
// Opens in WAL mode with synchronous=NORMAL; the log is copied back into the
// file by a thread of the session's own, not by the commits.
std::unique_ptr<TDacSession> CreateSqliteSession(const TDacConnectParams& params);

// The log size, in pages, past which the connections opened from now on copy
// a file's WAL back into it (16 MiB in 4 KiB pages); tests set less.
constexpr int SqliteWalCheckpointPagesDefault = 4096;
void SetSqliteWalCheckpointPages(int pages);

// Registers this backend as the provider "SQLite".
void RegisterSqliteProvider();

// The field type of a declared column type ("VARCHAR(40)", "INTEGER", ...).
TFieldType SqliteFieldType(std::string_view declaredType);

}  // namespace qm
