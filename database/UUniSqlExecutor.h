#pragma once
#include <exception>
#include <memory>
#include <string>

#include "database/USqlExecutor.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniScript.h"

namespace qm {

// Runs a script statement by statement on a connection. The first failing
// statement stops it and raises the database's message; the statements
// before it stay applied (nothing is committed or rolled back here).
class TUniSqlExecutor : public TSqlExecutor {
public:
    TUniSqlExecutor();

    void SetConnection(TUniConnection* connection) { Connection = connection; }
    // Logs the script at debug level on the Global logger first.
    bool Execute(const std::string& script) override;

    bool Succeeded = false;

private:
    void ScriptError(const std::exception& error, TErrorAction& action);

    std::unique_ptr<TUniScript> Script;
    TUniConnection* Connection = nullptr;
};

}  // namespace qm
