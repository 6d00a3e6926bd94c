#pragma once
#include <memory>
#include <string_view>

#include "platform/dac/UDacProvider.h"

namespace qm {

// The embedded engine on the file named by Database (created when missing).
// Opens in WAL mode with synchronous=NORMAL.
std::unique_ptr<TDacSession> CreateSqliteSession(const TDacConnectParams& params);

// Registers this backend as the provider "SQLite".
void RegisterSqliteProvider();

// The field type of a declared column type ("VARCHAR(40)", "INTEGER", ...).
TFieldType SqliteFieldType(std::string_view declaredType);

}  // namespace qm
