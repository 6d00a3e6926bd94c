/*
 * Holds the state and rules of the create-table dialog apart from its window. Loading goes through
 * AddColumn, which cleans names, makes them unique and records each proposed type for
 * ApplyFieldTypeMode to bring back later. Validate checks the edited rows, BuildSqlText turns them
 * into a temporary description for the creator, and ExecuteSql runs the text and sets Created. The
 * creator must be set before names or fields are loaded, and the schema chosen before the table
 * name, since the search for existing tables looks in the selected schema.
 */
#include "database/UCreateTableDlgModel.h"

#include "database/UDBDictionary.h"
#include "database/UDataStructUtil.h"
#include "foundation/Exception.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

// The text form in which a description keeps a column's yes/no properties.
const char* Flag(bool value) {
    return value ? "-1" : "0";
}

TCreateTableProblem Problem(TCreateTableProblem::TPlace place, std::ptrdiff_t row,
                            TCreateTableProblem::TCell cell, std::string message) {
    return TCreateTableProblem{place, row, cell, std::move(message)};
}

}  // namespace

// Every use of the creator that needs one passes through here, so a forgotten SetTableCreator
// gives a readable error instead of a null dereference.
TTableCreator& TCreateTableDlgModel::Creator() const {
    if (creator_ == nullptr) throw Exception("The create-table dialog has no table creator");
    return *creator_;
}

void TCreateTableDlgModel::SetDictionary(TDBDictionary* dictionary) {
    dictionary_ = dictionary;
    Schemas.Clear();
    // Cleared before the early return, so a schema of the previous dictionary can't remain
    // selected when the new one has none.
    Schema.clear();
    ShowSchemas = dictionary != nullptr && dictionary->SupportsSchemas();
    if (!ShowSchemas) return;
    Schemas = dictionary->GetSchemas();
    SelectSchema(dictionary->Schema.empty() ? dictionary->GetCurrentSchema() : dictionary->Schema);
}

bool TCreateTableDlgModel::SelectSchema(const std::string& name) {
    const std::ptrdiff_t i = Schemas.IndexOf(name);
    if (name.empty() || i < 0) return false;
    // Takes the list's own spelling rather than the caller's, because Schema later goes into
    // lookups and the table description.
    Schema = Schemas[static_cast<std::size_t>(i)];
    return true;
}

void TCreateTableDlgModel::SetTableName(const std::string& name) {
    TableName = Creator().CleanTableName(name);
    if (TableName.empty() || ExistingTable(TableName).empty()) return;
    // With "T" and "T_2" taken, the result is "T_3". Each candidate is cleaned again with its
    // suffix, and the cleaned form is the one looked up and kept. If everything up to "_999" is
    // taken, the name stays as it was and Validate reports it as existing.
    for (int n = 2; n < 1000; ++n) {
        const std::string free = Creator().CleanTableName(TableName + "_" + std::to_string(n));
        if (ExistingTable(free).empty()) {
            TableName = free;
            return;
        }
    }
}

std::string TCreateTableDlgModel::ExistingTable(const std::string& name) const {
    if (!dictionary_) return {};
    try {
        // Trimmed because Validate passes the name as it stands in the box, while BuildTableInfo
        // writes it without outer blanks.
        return dictionary_->FindTableOrView(Schema, UStringUtil::Trim(name));
    } catch (const std::exception&) {
        // A lost connection: the statement itself will say so.
        return {};
    }
}

bool TCreateTableDlgModel::HasColumn(const std::string& name) const {
    for (const TCreateTableColumn& column : Columns)
        if (SameText(column.Name, name)) return true;
    return false;
}

TCreateTableColumn& TCreateTableDlgModel::AddColumn(const std::string& name, const std::string& type) {
    const TTableCreator& creator = Creator();
    std::string column = creator.CleanFieldName(name);
    // Cleaning can turn two different source names into the same one, so uniqueness is tested on
    // the cleaned name and again after each new proposal.
    while (HasColumn(column))
        column = UDataStructUtil::MakeUniqueName(column, creator.GetMaxFieldNameLength(), 4);
    const std::string proposed = type.empty() ? creator.GetDefaultType() : type;
    // Recorded under the final name, after cleaning and renaming, since ApplyFieldTypeMode looks
    // the type up by the row's name.
    ColumnTypeMap.SetValue(column, proposed);
    // The returned reference points into the vector and holds only until the next row is added;
    // callers finish with it before adding another.
    TCreateTableColumn& row = Columns.emplace_back();
    row.Name = column;
    row.DataType = proposed;
    return row;
}

void TCreateTableDlgModel::LoadFields() {
    Columns.clear();
    Indexes.clear();
    ColumnTypeMap.Clear();
    // Without source fields the grid is left empty and the chosen type mode is kept.
    if (sourceFields_.Empty()) return;
    for (std::size_t i = 0; i < sourceFields_.Count(); ++i)
        AddColumn(sourceFields_.Names(i), sourceFields_.ValueFromIndex(i));
    FieldTypeMode = AutoDetect;
}

void TCreateTableDlgModel::LoadTableInfo(const TTableInfo& info) {
    // An unlisted schema leaves the current selection in place, and the table name is then made
    // unique there.
    SelectSchema(info.Schema);
    SetTableName(info.TableName);
    Columns.clear();
    Indexes.clear();
    ColumnTypeMap.Clear();
    if (info.ColumnNames.Empty()) return;
    TStringList renamed;  // the description's column = the row's name
    for (const std::string& source : info.ColumnNames) {
        // A column without a type entry arrives with an empty type and gets the creator's default
        // from AddColumn. The other properties are read under the source name, as the description
        // knows nothing of the row's new name.
        TCreateTableColumn& row = AddColumn(source, UStringUtil::Trim(info.ColumnTypes.Values(source)));
        row.DefaultValue = info.DefaultValues.Values(source);
        row.NotNull = TTableInfo::Flag(info.NotNull, source);
        row.PrimaryKey = TTableInfo::Flag(info.PrimaryKey, source);
        row.AutoIncrement = TTableInfo::Flag(info.AutoIncrement, source);
        renamed.Add(source + "=" + row.Name);
    }
    FieldTypeMode = AutoDetect;
    // Index columns follow their columns' new names, so the index still
    // names columns the table has.
    for (std::size_t i = 0; i < info.IndexColumns.Count(); ++i) {
        const std::string name = info.IndexColumns.Names(i);
        TStringList columns;
        UStringUtil::SplitString(info.IndexColumns.ValueFromIndex(i), ',', columns);
        std::string list;
        // If "a b" was loaded as "a_b" and "id" kept its name, the list "id, a b" becomes
        // "id,a_b". A name that matches no loaded column is kept, with only its case normalised.
        for (const std::string& column : columns) {
            const std::string trimmed = UStringUtil::Trim(column);
            const std::string current = renamed.Values(trimmed);
            if (!list.empty()) list += ',';
            list += current.empty() ? Creator().NormalizeNameCase(trimmed) : current;
        }
        Indexes.push_back({name, list, info.IndexTypes.Values(name) == "UNIQUE"});
    }
}

TStringList TCreateTableDlgModel::GetFieldTypeModes() const {
    TStringList modes{AutoDetect};
    modes.AddStrings(Creator().GetTypeModes());
    return modes;
}

void TCreateTableDlgModel::ApplyFieldTypeMode(const std::string& mode) {
    FieldTypeMode = mode;
    // Overwrites types edited by hand too. The proposals in ColumnTypeMap are untouched, so
    // switching to a fixed mode and back restores them.
    for (TCreateTableColumn& column : Columns)
        column.DataType = mode == AutoDetect ? ColumnTypeMap.Values(column.Name) : mode;
}

// Works in one direction: clearing Not Null drops the dependent flags, while setting it changes
// nothing else. A row out of range throws, because of at().
void TCreateTableDlgModel::NotNullChanged(std::size_t row) {
    TCreateTableColumn& column = Columns.at(row);
    if (column.NotNull) return;
    column.PrimaryKey = false;
    column.AutoIncrement = false;
}

// Stops at the first problem, going from table name to columns to indexes, so the user is led
// through the dialog in order. Row in the result counts from 0 for the grid, while the numbers in
// the messages count from 1.
std::optional<TCreateTableProblem> TCreateTableDlgModel::Validate() const {
    using P = TCreateTableProblem;
    const TTableCreator& creator = Creator();
    if (UStringUtil::Trim(TableName).empty())
        return Problem(P::plTableName, -1, P::ccNone, "Please input Table Name");
    if (std::string m = creator.CheckTableName(TableName); !m.empty())
        return Problem(P::plTableName, -1, P::ccNone, m);
    if (const std::string existing = ExistingTable(TableName); !existing.empty())
        return Problem(P::plTableName, -1, P::ccNone, "Table " + existing + " already exists.");
    if (Columns.empty()) return Problem(P::plColumns, -1, P::ccNone, "No Field, Please add");

    for (std::size_t r = 0; r < Columns.size(); ++r) {
        const TCreateTableColumn& column = Columns[r];
        const auto row = static_cast<std::ptrdiff_t>(r);
        const std::string number = std::to_string(r + 1);
        const std::string name = UStringUtil::Trim(column.Name);
        const std::string type = UStringUtil::Trim(column.DataType);
        if (name.empty())
            return Problem(P::plColumns, row, P::ccName, "Please input Field Name, Row: " + number);
        if (std::string m = creator.CheckFieldName(column.Name); !m.empty())
            return Problem(P::plColumns, row, P::ccName, m + " Row: " + number);
        if (type.empty())
            return Problem(P::plColumns, row, P::ccDataType, "Please select Data Type, Row: " + number);
        if (column.PrimaryKey && creator.GetLobTypes().Contains(type))
            return Problem(P::plColumns, row, P::ccPrimaryKey,
                           "can not set primary key to data type " + type);
        // Compares with earlier rows only, so the later duplicate gets the focus. With "id" in the
        // first and third rows, r is 2 and q is 0: the message names rows 1 and 3, and Row is 2.
        for (std::size_t q = 0; q < r; ++q)
            if (UStringUtil::Trim(Columns[q].Name) == name)
                return Problem(P::plColumns, row, P::ccName,
                               "Duplicate column name \"" + name + "\" at row " + std::to_string(q + 1) +
                                   " and row " + number);
    }

    for (std::size_t r = 0; r < Indexes.size(); ++r) {
        const TCreateTableIndex& index = Indexes[r];
        const auto row = static_cast<std::ptrdiff_t>(r);
        const std::string number = std::to_string(r + 1);
        const std::string name = UStringUtil::Trim(index.Name);
        if (name.empty())
            return Problem(P::plIndexes, row, P::ccName, "Please input Index Name, Row: " + number);
        if (std::string m = creator.CheckIndexName(index.Name); !m.empty())
            return Problem(P::plIndexes, row, P::ccName, m + " Row: " + number);
        if (UStringUtil::Trim(index.Columns).empty())
            return Problem(P::plIndexes, row, P::ccIndexColumns, "Please input Columns, Row: " + number);
        for (std::size_t q = 0; q < r; ++q)
            if (UStringUtil::Trim(Indexes[q].Name) == name)
                return Problem(P::plIndexes, row, P::ccName,
                               "Duplicate index name \"" + name + "\" at row " + std::to_string(q + 1) +
                                   " and row " + number);
    }
    return std::nullopt;
}

// Adds to the description without clearing it, so the caller passes a fresh one. Entries are keyed
// by trimmed name, which relies on names being filled in and distinct, as Validate demands.
void TCreateTableDlgModel::BuildTableInfo(TTableInfo& info) const {
    info.Schema = Schema;
    info.TableName = UStringUtil::Trim(TableName);
    for (const TCreateTableColumn& column : Columns) {
        const std::string name = UStringUtil::Trim(column.Name);
        info.ColumnNames.Add(name);
        info.ColumnTypes.SetValue(name, UStringUtil::Trim(column.DataType));
        info.NotNull.SetValue(name, Flag(column.NotNull));
        info.PrimaryKey.SetValue(name, Flag(column.PrimaryKey));
        info.AutoIncrement.SetValue(name, Flag(column.AutoIncrement));
        info.DefaultValues.SetValue(name, UStringUtil::Trim(column.DefaultValue));
    }
    for (const TCreateTableIndex& index : Indexes) {
        const std::string name = UStringUtil::Trim(index.Name);
        info.IndexColumns.SetValue(name, UStringUtil::Trim(index.Columns));
        info.IndexTypes.SetValue(name, index.Unique ? "UNIQUE" : "NON_UNIQUE");
    }
}

std::string TCreateTableDlgModel::BuildSqlText() {
    TTableCreator& creator = Creator();
    TTableInfo info;
    BuildTableInfo(info);
    // The creator is given a pointer to a local object, so it must be detached on both the normal
    // and the throwing path, or it would keep a dangling pointer. The finished text is read from
    // the creator afterwards.
    creator.SetTableInfo(&info);
    try {
        creator.BuildSql();
    } catch (...) {
        creator.SetTableInfo(nullptr);
        throw;
    }
    creator.SetTableInfo(nullptr);
    return creator.GetSqlText();
}

bool TCreateTableDlgModel::ExecuteSql(const std::string& sql) {
    // Reset before the call, so that a statement that throws doesn't leave the success of an
    // earlier one standing.
    Created = false;
    Created = Creator().ExecuteSql(sql);
    return Created;
}

}  // namespace qm
