#pragma once
#include <memory>
#include <string>

#include "database/UDBHelper.h"
#include "database/UDBTableStruct.h"
#include "database/UUniDBReader.h"
#include "formats/USourceSchemaOptions.h"
#include "formats/USourceTableOptions.h"
#include "foundation/ULobConvertOptions.h"
#include "session/USourceOptions.h"

namespace qm {

// A table of the source database as the source of an unload: the schema and
// table choice, the columns to read, the LOB unload settings, and the select
// statement built from them in the source's dialect. Also the per-item
// source of a set of tables.
class TTableSourceOptions : public TSourceOptions {
    QM_CLASS(TTableSourceOptions)
public:
    // Bound to the process's source DB object and its convert factory.
    TTableSourceOptions();
    ~TTableSourceOptions() override;

    // The inherited keys, the schema's, the table's, then the LOB keys.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // In the same order, then the older column lists "SelectedFields" and
    // "UnloadFields" when the inherited keys named no column.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    std::string Describe() override;

    void CreateTableStruct() override;
    // The reader itself: the statement already selects the columns in order.
    TDataReader* DataReader() override;
    void CreateDataReader() override;
    // The run statement.
    void ConfigDataReader() override;
    // The sample statement: every column.
    void ReconfigDataReader() override;
    // Selected names without positions (the older keys) find theirs by name.
    void ValidateColumns() override;
    // The structure from the live table; its written fields are the selected ones.
    void ApplySelectedColumns() override;
    // Names given as text: those names; else the origin names of Columns (a
    // name the table no longer has stays as given, so the database reports it).
    TStringList GetSelectedColumnNames() override;
    // "DB: " connection ", Table: " [schema "."] table.
    std::string GetSourceDescription() override;
    std::string GetSourceShortName() override;
    void SetSourceName(const std::string& name) override { SetTableName(name); }
    void SetProperty(const std::string&, const std::string&) override {}
    std::string GetProperty(const std::string&) override { return {}; }

    // "select " quoted columns (or "*") " from " qualified table.
    std::string GetSelectSql();
    std::string GetSampleSql();
    const std::string& GetSchemaName() const { return SchemaChoice->SourceSchema; }
    void SetSchemaName(const std::string& schema);
    const std::string& GetTableName() const { return TableChoice->SourceTable; }
    // Also the source name and the suggested destination name.
    void SetTableName(const std::string& table);
    std::string GetDBType() const;
    TUniDBReader& DBReader();
    TDBTableStruct& DBTableStruct() { return static_cast<TDBTableStruct&>(*TableStruct); }

    // SelectedColumnNames came from "UnloadFields" and go into the statement as they are.
    bool NamesGivenAsText = false;
    std::unique_ptr<TDBHelper> DBHelper;
    std::unique_ptr<TSourceSchemaOptions> SchemaChoice;
    std::unique_ptr<TSourceTableOptions> TableChoice;
    std::unique_ptr<TLobConvertOptions> LobOptions;

private:
    void LoadSelectedFields(const std::string& fileName, const std::string& section);
    void ConfigureReader(const std::string& sql);
    const TDBHelper& RequireDBHelper() const;
};

}  // namespace qm
