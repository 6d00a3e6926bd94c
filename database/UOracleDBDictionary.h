#pragma once
#include "database/UUniDBDictionary.h"

namespace qm {

// Schemas, column types and table structure from the Oracle catalogue views.
// Schema and table names are bound, never pasted into the statements; a
// double-quoted name is looked up without its quotes.
class TOracleDBDictionary : public TUniDBDictionary {
    QM_CLASS(TOracleDBDictionary)

public:
    // The users and "PUBLIC".
    TStringList GetSchemas() override;
    // Empty when it cannot be read.
    std::string GetCurrentSchema() override;
    // column = DATA_TYPE as Oracle gives it.
    TStringList GetDBFieldTypes(const std::string& schema, const std::string& table) override;
    TTableInfo GetTableInfo(const std::string& schema, const std::string& table) override;

    enum TCatalogQueryKind { cqFieldTypes, cqColumns, cqIndexes, cqPrimaryKey };
    struct TCatalogQuery {
        std::string Sql;
        TBinds Binds;
    };
    // The catalogue statement of a kind with its bind values. The owner
    // filter is left out for an empty schema, except for indexes, which take
    // the current schema then.
    static TCatalogQuery CatalogQuery(TCatalogQueryKind kind, const std::string& schema,
                                      const std::string& table);
    // "number(p,s)", "number" without precision, "varchar2(n)" for character
    // types, else the lower-cased type.
    static std::string ColumnType(const std::string& dataType, const std::string& charLength,
                                  const std::string& precision, const std::string& scale);
};

}  // namespace qm
