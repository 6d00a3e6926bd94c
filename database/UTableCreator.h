#pragma once
#include <memory>
#include <string>

#include "database/UDBHelper.h"
#include "database/UFieldInfo.h"
#include "database/USqlExecutor.h"
#include "database/UTableInfo.h"
#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

// Turns a table description into the SQL that creates the table in one
// database kind (CREATE TABLE with defaults, NOT NULL and a primary-key
// constraint, then one CREATE INDEX per index), cleans and checks names for
// the kind, offers its column types to the create-table dialog and runs the
// SQL. One subclass per kind, created by name (TDBObjectFactory::CreateTableCreator).
// Every name in the SQL goes through the dialect's QuoteName and every
// default value through its literal escaping: names come from file headers,
// JSON members and XML elements.
class TTableCreator : public TObject {
    QM_CLASS(TTableCreator)

public:
    TTableCreator();
    ~TTableCreator() override;
    TTableCreator(const TTableCreator&) = delete;
    TTableCreator& operator=(const TTableCreator&) = delete;

    // The structure to write (not owned); BuildSql marks its key and
    // single-column unique index columns not null.
    void SetTableInfo(TTableInfo* info) { TableInfo = info; }
    // Writes the CREATE TABLE statement and the CREATE INDEX statements.
    void BuildSql();
    // The CREATE TABLE statement, then every CREATE INDEX statement, each
    // ended by ";" and CR LF so that the script runner runs them one by one.
    std::string GetSqlText() const;
    // Runs the text as one script through the SQL executor; a failing
    // statement raises its error.
    bool ExecuteSql(const std::string& sql);

    std::string CleanTableName(const std::string& name) const;
    // As CleanTableName, and dotted paths of XML and JSON sources shortened.
    std::string CleanFieldName(const std::string& name) const;
    // A message, or empty when the name as typed is acceptable.
    std::string CheckTableName(const std::string& name) const;
    std::string CheckFieldName(const std::string& name) const;
    std::string CheckIndexName(const std::string& name) const;
    // "items.item.price" -> "item.price", "book-list.list.title" -> "book.list.title".
    static std::string SimplifyPathName(const std::string& name);

    const std::string& GetDefaultType() const { return DefaultType; }
    const TStringList& GetTypeChoices() const { return TypeChoices; }
    // The choices of the dialog's field-type mode besides "Auto Detect".
    const TStringList& GetTypeModes() const { return TypeModes; }
    // Types that cannot be part of a primary key.
    const TStringList& GetLobTypes() const { return LobTypes; }
    const std::string& GetCreateSql() const { return CreateSql; }
    const TStringList& GetIndexSqls() const { return IndexSqls; }
    // The final, unique column names of the last CREATE TABLE.
    const TStringList& GetColumnNames() const { return ColumnNames; }

    virtual void BeforeExecuteSql(const std::string&) {}
    virtual void AfterExecuteSql() {}
    virtual std::unique_ptr<TDBHelper> CreateDBHelper() const = 0;
    virtual std::string GetQualifiedTableName() const;
    virtual std::string MapColumnType(const std::string& type) const { return type; }
    // The DEFAULT clause of the current column, whose default is not empty.
    virtual std::string GetDefaultClause() const = 0;
    virtual std::string GetAutoIncrementClause() const = 0;
    virtual std::string GetTableOptionsSql() const { return {}; }
    // False where index names share one name space with other tables' indexes:
    // an index name then gets "_" and the table name.
    virtual bool IndexNamesLocalToTable() const { return true; }
    virtual void FillTypeChoices() = 0;
    virtual void FillLobTypes() = 0;
    virtual void SetSqlExecutor(TSqlExecutor* executor) { SqlExecutor = executor; }
    virtual int GetMaxTableNameLength() const { return 255; }
    virtual int GetMaxFieldNameLength() const { return 255; }
    virtual std::string NormalizeNameCase(const std::string& name) const { return name; }
    virtual bool SupportsAutoIncrement() const { return false; }
    virtual bool SupportsDefault() const { return true; }
    virtual bool SupportsNotNull() const { return true; }
    virtual bool SupportsIndexes() const { return true; }

protected:
    // Fills the type lists and makes the dialect. Each kind's constructor
    // calls it: only there do the virtual calls reach the kind.
    void Initialize();
    // The default of a column written as a quoted, escaped literal.
    std::string QuotedDefault(const std::string& value) const;

    std::string DefaultType;
    TStringList TypeChoices;
    TStringList TypeModes;
    TStringList LobTypes;
    TFieldInfo CurrentColumn;  // the column being written

private:
    void PrepareNotNullFlags();
    void BuildCreateTableSql();
    void BuildIndexSql();
    void MakeUniqueColumnNames();
    void LoadFieldInfo(std::size_t column);
    std::string BuildIndexName(const std::string& name) const;
    // The name with the marks and characters removed and the separators made
    // "_", before it is cut to length.
    std::string CleanName(const std::string& name, bool simplifyPath) const;
    std::string CheckName(const std::string& name, int maxLength, const char* what) const;
    // The table info's name of a column as the statement writes it.
    std::string FinalColumnName(const std::string& name) const;

    std::string CreateSql;
    TStringList IndexSqls;
    TStringList RemovedMarks;
    TStringList RemovedChars;
    TStringList Separators;
    TStringList WideParentheses;
    TTableInfo* TableInfo = nullptr;
    TSqlExecutor* SqlExecutor = nullptr;
    std::unique_ptr<TDBHelper> DBHelper;
    TStringList ColumnNames;
};

}  // namespace qm
