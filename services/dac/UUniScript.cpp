/*
 * Runs a text of several SQL statements one after another on a single query. Execute first
 * replaces the macros with their values, then splits the text and runs each statement, reporting
 * to AfterExecute on success and to OnError on failure. The query is the caller's DataSet if set,
 * else one created on first use and kept.
 */
#include "services/dac/UUniScript.h"

#include "foundation/Exception.h"
#include "services/dac/UDacSqlText.h"

namespace qm {

TUniScript::TUniScript(TUniConnection* connection) : connection_(connection) {}

void TUniScript::SetConnection(TUniConnection* connection) {
    connection_ = connection;
    if (ownQuery_) ownQuery_->SetConnection(connection);
}

void TUniScript::SetSQL(std::string sql) {
    sql_ = std::move(sql);
}

std::vector<TMacro>& TUniScript::Macros() {
    // The list is rebuilt when the text has changed, and a macro whose name remains keeps its
    // value. References into the old list end here.
    if (macrosOf_ != sql_) {
        std::vector<TMacro> macros;
        for (const std::string& name : UDacSqlText::MacroNames(sql_)) {
            TMacro m{name, {}};
            for (const TMacro& old : macros_)
                if (SameText(old.Name, name)) m.Value = old.Value;
            macros.push_back(std::move(m));
        }
        macros_ = std::move(macros);
        macrosOf_ = sql_;
    }
    return macros_;
}

TUniQuery& TUniScript::Runner() {
    if (DataSet) {
        if (!DataSet->Connection()) DataSet->SetConnection(connection_);
        return *DataSet;
    }
    if (!ownQuery_) ownQuery_ = std::make_unique<TUniQuery>(connection_);
    return *ownQuery_;
}

void TUniScript::Execute() {
    if (!connection_ && !(DataSet && DataSet->Connection())) throw Exception("Connection is not defined");
    std::vector<std::pair<std::string, std::string>> values;
    for (const TMacro& m : Macros()) values.emplace_back(m.Name, m.Value);
    const std::string text = values.empty() ? sql_ : UDacSqlText::ReplaceMacros(sql_, values);

    TUniQuery& query = Runner();
    const bool paramCheck = query.ParamCheck;
    // A ":name" inside a statement is to run as it stands; restore puts the caller's setting back
    // on every way out, exceptions included.
    query.ParamCheck = false;
    struct TRestore {
        TUniQuery& q;
        bool check;
        ~TRestore() { q.ParamCheck = check; }
    } restore{query, paramCheck};

    for (const std::string& statement : UDacSqlText::SplitStatements(text)) {
        try {
            query.SetSQL(statement);
            query.Execute();
        } catch (const std::exception& e) {
            // Without a handler, or if it leaves the action alone, the error goes on to the
            // caller. eaContinue skips AfterExecute for the failed statement, and eaAbort ends the
            // script without raising.
            TErrorAction action = eaFail;
            if (OnError) OnError(e, statement, action);
            if (action == eaContinue) continue;
            if (action == eaAbort) return;
            throw;
        }
        if (AfterExecute) AfterExecute(statement, query.RowsAffected(), query.IsQuery());
    }
}

}  // namespace qm
