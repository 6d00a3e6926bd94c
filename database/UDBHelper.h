#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/UFieldType.h"
#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

class TUniConnection;

// The SQL dialect of one database kind: identifier quoting, literal escaping,
// parameter markers, upsert, row limit, text-to-date conversion and a few
// per-kind settings of row writing. Stateless; one subclass per kind, created
// by name (TDBObjectFactory::CreateDBHelper).
class TDBHelper : public TObject {
    QM_CLASS(TDBHelper)

public:
    virtual std::string QuoteName(const std::string& name) const { return name; }
    // Text fit to stand between single quotes.
    virtual std::string EscapeString(const std::string& text) const;
    virtual bool UseTransaction() const { return true; }
    // The statements that open one transaction for a whole Replace run (its
    // delete and every row), waiting for another run that holds the table;
    // empty where the rows commit batch by batch. The last one runs again
    // when an earlier one fails.
    virtual std::vector<std::string> GetReplaceBeginSql() const { return {}; }
    virtual int GetCommitCount() const { return 1000; }
    // Columns and values have the same length and order; each value is a
    // parameter expression or a literal. Raises when the key is not a column.
    virtual std::string GetUpsertSql(const std::string& schema, const std::string& table,
                                     const std::string& keyColumn, const TStringList& columns,
                                     const TStringList& values) const;
    virtual std::string GetParamMarker(const std::string& paramName, const std::string& dbType) const;
    virtual std::string GetLobParamMarker(const std::string& paramName, const std::string& dbType) const;
    virtual std::string GetCurrentDateFunction() const { return {}; }
    virtual bool HasStringToDateFunction() const = 0;
    virtual std::string GetStringToDateFunction(TFieldType fieldType) const;
    // Empty: the connection's own state tells whether it is alive.
    virtual std::string GetTestConnectionSql() const { return {}; }
    virtual std::string LimitRows(const std::string& sql, std::int64_t count) const;
    // The statement that empties a table (a qualified name) before a Replace.
    virtual std::string GetTruncateSql(const std::string& qualifiedTable) const {
        return "truncate table " + qualifiedTable;
    }
    virtual std::string GetDateSelectExpression(const std::string& column, const std::string& format) const;
    virtual std::string GetNumberSelectExpression(const std::string& column, const std::string& format) const;
    virtual std::string GetBlobTypeNames() const { return "BLOB"; }
    virtual std::string GetClobTypeNames() const { return "CLOB"; }
    virtual std::string GetNClobTypeNames() const { return GetClobTypeNames(); }
    virtual bool CanUseLoader(TUniConnection* connection) const;
    virtual bool CanCountRecords(TUniConnection* connection, const std::string& sql) const;
    // column = type entries, changed in place just before a CREATE TABLE.
    virtual void AdjustColumnTypes(TStringList& columnTypes) const;

    // The quoted table, after the quoted schema and "." when the trimmed
    // schema is not empty.
    std::string QualifyName(const std::string& schema, const std::string& table) const;
    // Every name quoted, joined by ",".
    std::string QuoteNames(const TStringList& names) const;

    // Raises "The update key <key> is not one of the written fields": an
    // update or upsert without its key among the fields would match any row.
    [[noreturn]] static void KeyNotAmongFields(const std::string& keyColumn);

protected:
    // The pieces every upsert is built from, gathered in one pass.
    struct TUpsertParts {
        std::string Table;         // QualifyName of schema and table
        std::string QuotedKey;     // the quoted key column
        std::string KeyCondition;  // quoted key + "=" + the key's value
        std::string Columns;       // quoted columns joined by ","
        std::string Values;        // values joined by ","
        // quoted column + "=" + value joined by ","; every column or, with
        // skipKey, those whose name differs (exactly) from the key.
        std::string Assignments;
    };
    TUpsertParts BuildUpsertParts(const std::string& schema, const std::string& table,
                                  const std::string& keyColumn, const TStringList& columns,
                                  const TStringList& values, bool skipKey) const;

    // open + name + close with every close mark inside doubled; a name that is
    // already quoted that way is returned as it is.
    static std::string QuoteWith(const std::string& name, char open, char close);
    static bool IsQuotedWith(const std::string& name, char open, char close);
    // "Abstract Error: <class>.<operation>"
    [[noreturn]] void AbstractError(const char* operation) const;
};

}  // namespace qm
