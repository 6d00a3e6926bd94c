#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/dac/UUniConnection.h"
#include "services/dac/UUniQuery.h"

namespace qm {

// What a script does after a failing statement.
enum TErrorAction {
    eaAbort,    // stop quietly
    eaFail,     // stop and raise the statement's error (the default)
    eaContinue  // go on with the next statement
};

// A macro of the script text ("&name") and the text that replaces it.
struct TMacro {
    std::string Name;
    std::string Value;
};

// Runs a text of several statements one after the other (statement rules:
// UDacSqlText::SplitStatements). ":name" in a script is no parameter.
class TUniScript {
public:
    explicit TUniScript(TUniConnection* connection = nullptr);

    void SetConnection(TUniConnection* connection);
    TUniConnection* Connection() const { return connection_; }

    void SetSQL(std::string sql);
    const std::string& SQL() const { return sql_; }

    // The query that runs the statements; when the last statement gives
    // rows, they stay open in it. Not owned; an inner query when unset.
    TUniQuery* DataSet = nullptr;

    // A statement failed: the error, the statement's text and the action,
    // eaFail on entry.
    std::function<void(const std::exception& error, const std::string& sql, TErrorAction& action)> OnError;
    // After each statement that ran.
    std::function<void(const std::string& sql, std::int64_t rowsAffected, bool resultSet)> AfterExecute;

    // The macros of the text, in order of first use; values set here replace
    // them when the script runs. Setting other text keeps the values of the
    // names that remain.
    std::vector<TMacro>& Macros();

    void Execute();

private:
    TUniQuery& Runner();

    TUniConnection* connection_ = nullptr;
    std::string sql_;
    std::vector<TMacro> macros_;
    std::string macrosOf_;  // the text the macros were read from
    std::unique_ptr<TUniQuery> ownQuery_;
};

}  // namespace qm
