#pragma once
#include <optional>
#include <string>
#include <vector>

#include "database/UTableCreator.h"
#include "database/UTableInfo.h"
#include "foundation/UStringList.h"

namespace qm {

class TDBDictionary;

// One row of the dialog's column grid.
struct TCreateTableColumn {
    std::string Name;
    std::string DataType;
    std::string DefaultValue;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
};

// One row of the dialog's index grid.
struct TCreateTableIndex {
    std::string Name;
    std::string Columns;  // comma-separated column names
    bool Unique = false;
};

// The first problem Validate finds: where the dialog puts the focus, and
// the message it shows.
struct TCreateTableProblem {
    enum TPlace { plTableName, plColumns, plIndexes };
    // The cell of a grid row; the index grid uses ccName and ccIndexColumns.
    enum TCell { ccNone, ccName, ccDataType, ccPrimaryKey, ccIndexColumns };
    TPlace Place = plTableName;
    std::ptrdiff_t Row = -1;  // 0-based grid row; -1 for the name box or a whole page
    TCell Cell = ccNone;
    std::string Message;
};

// What the create-table dialog shows and the rules it follows, without the
// window: schema, table name, the column and index rows, the field-type mode,
// checking the input, and the table description and SQL it makes. The
// window copies its controls to and from these fields and runs the SQL
// through ExecuteSql.
class TCreateTableDlgModel {
public:
    static inline const std::string AutoDetect = "Auto Detect";

    // The creator (not owned) whose names, types and SQL the dialog uses.
    void SetTableCreator(TTableCreator* creator) { creator_ = creator; }
    TTableCreator* GetTableCreator() const { return creator_; }
    // The schema list, shown only when the database has schemas; selects the
    // dictionary's chosen schema, else the current one.
    void SetDictionary(TDBDictionary* dictionary);
    // Selects the listed schema equal to the name without regard to case;
    // false (and nothing changes) when none is.
    bool SelectSchema(const std::string& name);
    // The name cleaned for the kind; one the schema already has (as the
    // database compares names) gets "_2", "_3" ... until it is free.
    void SetTableName(const std::string& name);
    // name = type entries proposed for the columns.
    void SetSourceFields(const TStringList& fields) { sourceFields_ = fields; }
    // Column rows from the source fields: cleaned, unique names; the
    // creator's default type where a field has none.
    void LoadFields();
    // Schema, name, columns with their defaults and flags, and indexes of an
    // existing description.
    void LoadTableInfo(const TTableInfo& info);
    // "Auto Detect", then the creator's type modes.
    TStringList GetFieldTypeModes() const;
    // Every column gets the mode's type, or for "Auto Detect" the type first
    // proposed for its name (none when it was renamed).
    void ApplyFieldTypeMode(const std::string& mode);
    // After the Not Null box of a row changed: a column that may hold NULL
    // is neither key nor auto-increment.
    void NotNullChanged(std::size_t row);
    std::optional<TCreateTableProblem> Validate() const;
    void BuildTableInfo(TTableInfo& info) const;
    // The creator's SQL for the rows as they stand.
    std::string BuildSqlText();
    // Runs the (possibly edited) SQL; Created tells whether it succeeded. A
    // failing statement raises its error.
    bool ExecuteSql(const std::string& sql);

    bool ShowSchemas = false;
    TStringList Schemas;
    std::string Schema;
    std::string TableName;
    std::vector<TCreateTableColumn> Columns;
    std::vector<TCreateTableIndex> Indexes;
    std::string FieldTypeMode = AutoDetect;
    TStringList ColumnTypeMap;  // column = the type proposed when it was loaded
    bool ViewOnly = false;
    bool Created = false;

private:
    TTableCreator& Creator() const;
    // The schema's table or view the database takes the name for; empty when
    // none, or when the dictionary cannot tell.
    std::string ExistingTable(const std::string& name) const;
    // A row with the cleaned name made unique among the rows, and the type
    // (the default type when empty) kept as its proposal.
    TCreateTableColumn& AddColumn(const std::string& name, const std::string& type);
    bool HasColumn(const std::string& name) const;

    TTableCreator* creator_ = nullptr;
    TDBDictionary* dictionary_ = nullptr;  // not owned
    TStringList sourceFields_;
};

}  // namespace qm
