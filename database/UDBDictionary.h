#pragma once
#include <memory>
#include <string>

#include "database/UDBHelper.h"
#include "database/UTableInfo.h"
#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

class TUniConnection;
class TUniMetaData;

// What the connected database holds: schemas, tables, views, columns and a
// table's whole structure, read from the catalogue metadata of the
// connection. One per DB object, created by the kind's class name.
class TDBDictionary : public TObject {
    QM_CLASS(TDBDictionary)

public:
    TDBDictionary();
    ~TDBDictionary() override;

    // The schema chosen in the schema tree; empty until it chooses one.
    std::string Schema;

    // Keeps the connection and makes the dialect of its provider.
    void SetConnection(TUniConnection* connection);
    TUniConnection* GetConnection() const { return connection_; }
    const TDBHelper& GetDBHelper() const { return *dbHelper_; }

    std::string GetProviderName() const;
    std::string GetDatabaseName() const;
    // False for Access, SQLite and DBF.
    bool SupportsSchemas() const;
    std::string QualifyName(const std::string& schema, const std::string& table) const;
    std::string GetSelectAllSql(const std::string& schema, const std::string& table) const;
    std::string GetCountSql(const std::string& schema, const std::string& table) const;
    // The result columns of the table; empty (and no error) when it cannot be read.
    TStringList GetFieldNames(const std::string& schema, const std::string& table);
    bool CanCountRecords(const std::string& sql) const;

    virtual void GetColumns(const std::string& schema, const std::string& table, TTableInfo& info);
    virtual void GetIndexes(const std::string& schema, const std::string& table, TTableInfo& info);
    virtual void GetPrimaryKey(const std::string& schema, const std::string& table, TTableInfo& info);
    virtual std::string NormalizeName(const std::string& name) const { return name; }
    // Two names of one kind of object as the database compares them: exactly
    // (quoted names) unless the database says otherwise.
    virtual bool SameName(const std::string& a, const std::string& b) const { return a == b; }
    // The table or view of the schema that the database takes the name for,
    // as the database spells it; empty when there is none.
    std::string FindTableOrView(const std::string& schema, const std::string& name);
    virtual std::string GetConnectionText() const = 0;
    virtual TStringList GetSchemas() = 0;
    virtual std::string GetCurrentSchema() = 0;
    virtual TStringList GetTables(const std::string& schema) = 0;
    virtual TStringList GetViews(const std::string& schema) = 0;
    // column = type text.
    virtual TStringList GetDBFieldTypes(const std::string& schema, const std::string& table);
    virtual TTableInfo GetTableInfo(const std::string& schema, const std::string& table);
    // Columns that alone make up a unique index.
    virtual TStringList GetUniqueColumns(const std::string& schema, const std::string& table);
    virtual std::string GetDropTableSql(const std::string& schema, const std::string& table) const;

    // The type text of a catalogue column: "decimal(p,s)", "varchar(n)" and
    // the like, the bare type where the catalogue gives no size. maxLength
    // writes a length of -1 as "MAX".
    static std::string ColumnTypeText(const std::string& dataType, const std::string& length,
                                      const std::string& precision, const std::string& scale, bool maxLength);

protected:
    // index = its columns joined by ","; the column goes last.
    static void AppendIndexColumn(TStringList& indexColumns, const std::string& index,
                                  const std::string& column);
    // Opens a metadata kind restricted to schema and table.
    std::unique_ptr<TUniMetaData> OpenMetaData(const std::string& kind, const std::string& schema,
                                               const std::string& table);

private:
    TUniConnection* connection_ = nullptr;
    std::unique_ptr<TDBHelper> dbHelper_;
};

}  // namespace qm
