#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/UStringList.h"
#include "foundation/UValue.h"
#include "services/dac/UDataSet.h"

// The contract between the public data-access classes and one database
// backend: a session, its statements, and the parameter values a statement
// reads when it runs once or for an array of rows. Each backend lives in its
// own folder, registers itself with RegisterDacProvider and is reached only
// through CreateDacSession; this layer knows no backend by name.

namespace qm {

struct TDacConnectParams {
    std::string Server;
    int Port = 0;
    std::string Database;
    std::string Username;
    std::string Password;
    TStringList Options;  // provider options, name=value ("Direct", "ConnectMode", "UseUnicode", ...)
};

// The parameter values of one execution: Count parameters, each with a value
// per row (array binding) and a declared type for NULLs.
class TDacParamSource {
public:
    virtual ~TDacParamSource() = default;
    virtual std::size_t Count() const = 0;
    virtual TFieldType DataType(std::size_t param) const = 0;
    virtual const TValue& Value(std::size_t param, std::size_t row) const = 0;
    // The text of a Text value, which a parameter may hold as a view of bytes kept elsewhere.
    virtual std::string_view Text(std::size_t param, std::size_t row) const { return Value(param, row).AsText(); }
};

// One row of values declared as text: the parameters of a backend's own
// catalogue and control statements.
class TDacTextParams : public TDacParamSource {
public:
    std::vector<TValue> Values;
    std::size_t Count() const override { return Values.size(); }
    TFieldType DataType(std::size_t) const override { return ftString; }
    const TValue& Value(std::size_t param, std::size_t) const override { return Values.at(param); }
};

class TDacStatement {
public:
    virtual ~TDacStatement() = default;
    // Runs the statement once per row for rows 0..rows-1 of the parameter
    // values. Several rows are all or nothing: a failing row leaves none of
    // them in the database, also inside an open transaction.
    virtual void Execute(const TDacParamSource& params, std::size_t rows) = 0;
    // After Execute: whether the statement gave a result set, and its columns.
    virtual bool HasResultSet() const = 0;
    virtual const std::vector<TFieldDef>& Columns() const = 0;
    // The next row of the result set; false at its end.
    virtual bool Fetch(std::vector<TValue>& row) = 0;
    // Rows changed by the last Execute (all of its rows together).
    virtual std::int64_t RowsAffected() const = 0;
    // Rows fetched per round trip, a hint.
    virtual void SetFetchRows(int rows) = 0;
    // Ends the current result set; the statement stays ready to run again.
    virtual void CloseCursor() = 0;
};

// A metadata result: columns and every row.
struct TDacRows {
    std::vector<TFieldDef> Columns;
    std::vector<std::vector<TValue>> Rows;
};

// What finds a row of a table again, so that an edited row can be written back.
struct TDacTableKey {
    std::vector<std::string> Columns;  // every column of the table, as the database names them
    std::vector<std::string> Key;      // the primary key's columns, in key order
    bool RowId = false;                // no primary key: the ROWID pseudo-column finds the row
};

class TDacSession {
public:
    virtual ~TDacSession() = default;
    // paramNames: the statement's named parameters in the order in which
    // Execute hands their values; empty to run the text as it stands.
    virtual std::unique_ptr<TDacStatement> Prepare(const std::string& sql,
                                                   const std::vector<std::string>& paramNames) = 0;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // Its statements may run on another thread than the one that prepared them, one thread at
    // a time.
    virtual bool RunsOnAnyThread() const { return false; }
    virtual std::string ServerVersion() = 0;
    // kind: "Tables", "Columns", "Indexes" or "IndexColumns"; restrictions
    // are name=value entries with the column names of the kind.
    virtual TDacRows MetaData(const std::string& kind, const TStringList& restrictions) = 0;
    // The key of a table named as a SQL text names it (quotes kept; an empty
    // schema is the session's own); nothing for a view, an unknown table or a
    // backend that cannot tell.
    virtual std::optional<TDacTableKey> TableKey(const std::string& schema, const std::string& table) {
        (void)schema;
        (void)table;
        return std::nullopt;
    }
    // From any thread: the statement that runs on the session now (a prepare, an execute, a
    // fetch, a commit) ends soon with the backend's error, and so does every statement after
    // it until ClearInterrupt, so that a request that comes between two statements is not lost.
    void Interrupt() {
        interrupted_ = true;
        BreakCall();
    }
    void ClearInterrupt() { interrupted_ = false; }
    bool Interrupted() const { return interrupted_.load(std::memory_order_relaxed); }

protected:
    // Breaks off the call that runs now, from another thread; a backend that cannot lets it
    // run to its end, and fails the next.
    virtual void BreakCall() {}

private:
    std::atomic<bool> interrupted_{false};
};

using TDacSessionCreator = std::unique_ptr<TDacSession> (*)(const TDacConnectParams& params);

// Makes a backend reachable under its provider name (any case). Called once
// at start-up by the class registration; registering a name again replaces
// its creator.
void RegisterDacProvider(const std::string& providerName, TDacSessionCreator create);

// Opens a session of a registered provider ("SQLite", "Oracle"; any case).
// Raises "Unknown provider: <name>" for a name no backend registered.
std::unique_ptr<TDacSession> CreateDacSession(const std::string& providerName,
                                              const TDacConnectParams& params);

// The columns of each metadata kind, in order.
const std::vector<TFieldDef>& MetaDataColumns(const std::string& kind);
// Raises for an unknown kind or a restriction the kind does not take.
void CheckMetaDataRequest(const std::string& kind, const TStringList& restrictions);

}  // namespace qm
