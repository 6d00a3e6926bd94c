#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "database/UDBDictionary.h"

namespace qm {

class TUniQuery;

// Tables and views from the "Tables" metadata, and the connection text.
class TUniDBDictionary : public TDBDictionary {
    QM_CLASS(TUniDBDictionary)

public:
    std::string GetConnectionText() const override;
    TStringList GetTables(const std::string& schema) override { return GetObjects(schema, "TABLE"); }
    TStringList GetViews(const std::string& schema) override { return GetObjects(schema, "VIEW"); }
    // The names of the schema's objects of one type ("TABLE", "VIEW").
    virtual TStringList GetObjects(const std::string& schema, const std::string& tableType);

    // Parameter name and its text value.
    using TBinds = std::vector<std::pair<std::string, std::string>>;

    // A new query on the connection.
    std::unique_ptr<TUniQuery> CreateQuery() const;
    // A new query, its parameters bound, opened on its first row.
    std::unique_ptr<TUniQuery> OpenQuery(const std::string& sql, const TBinds& binds = {}) const;
    // The first column of every row.
    TStringList QueryColumn(const std::string& sql, const TBinds& binds = {}) const;
};

}  // namespace qm
