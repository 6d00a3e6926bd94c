/*
 * Hands a whole script to one TUniScript, whose error handler marks the run as failed and raises
 * the database's message again.
 */
#include "database/UUniSqlExecutor.h"

#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/ULog.h"

namespace qm {

TUniSqlExecutor::TUniSqlExecutor() : Script(std::make_unique<TUniScript>()) {
    Script->OnError = [this](const std::exception& error, const std::string&, TErrorAction& action) {
        ScriptError(error, action);
    };
}

bool TUniSqlExecutor::Execute(const std::string& script) {
    TLog::Global().Debug(script);
    Succeeded = true;
    Script->SetConnection(Connection);
    Script->SetSQL(script);
    Script->Execute();
    if (Connection != nullptr)
        UDBUtil::ReopenDbfConnection(Connection->ProviderName, [this] {
            Connection->Disconnect();
            Connection->Connect();
        });
    return Succeeded;
}

void TUniSqlExecutor::ScriptError(const std::exception& error, TErrorAction& action) {
    // Both results are set before the throw, which leaves the method.
    action = eaAbort;
    Succeeded = false;
    throw Exception(error.what());
}

}  // namespace qm
