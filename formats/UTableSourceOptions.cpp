/*
 * Builds select statements for one chosen table and passes them to a database reader, keeping the
 * table structure in step with the selected columns. Settings come from LoadFromFile or the
 * setters; GetSelectSql or GetSampleSql then makes the text, and ConfigureReader stores it in the
 * reader. A column can be known by its position in Columns or by its name in SelectedColumnNames,
 * and GetSelectedColumnNames settles the two for both the statement and the structure. DBHelper
 * supplies the dialect, and building a statement without it throws.
 */
#include "formats/UTableSourceOptions.h"

#include "database/UBlobUnloadOptions.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UDataStructUtil.h"
#include "foundation/Exception.h"
#include "foundation/UStringUtil.h"
#include "session/UConvertSessionObjectFactory.h"

namespace qm {

namespace {

const char* const NoSourceDatabase = "No source database is connected.";

}  // namespace

TTableSourceOptions::TTableSourceOptions()
    : SchemaChoice(std::make_unique<TSourceSchemaOptions>()),
      TableChoice(std::make_unique<TSourceTableOptions>()) {
    // The base constructor made a plain structure: this one reads the live table.
    TTableSourceOptions::CreateTableStruct();
    // Both choices hold the schema, so it is copied here, after loading and in SetSchemaName;
    // otherwise the table choice would work with another schema than the statement.
    TableChoice->Schema = SchemaChoice->SourceSchema;
    // DBHelper stays null when no source DB object exists at this moment, and RequireDBHelper
    // reports that once a statement is needed.
    if (SourceDBObject) DBHelper = TDBObjectFactory::CreateDBHelper(SourceDBObject->GetDBType());
    LobOptions = GlobalSessionObjectFactory ? GlobalSessionObjectFactory->NewLobUnloadOptions()
                                            : std::make_unique<TBlobUnloadOptions>();
}

TTableSourceOptions::~TTableSourceOptions() = default;

void TTableSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::SaveToFile(fileName, section);
    SchemaChoice->SaveToFile(fileName, section);
    TableChoice->SaveToFile(fileName, section);
    LobOptions->SaveToFile(fileName, section);
}

void TTableSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::LoadFromFile(fileName, section);
    // Older files quote each name; the dialect quotes the bare names again.
    UDataStructUtil::DequoteAll(SelectedColumnNames, '"');
    SchemaChoice->LoadFromFile(fileName, section);
    TableChoice->LoadFromFile(fileName, section);
    // Set after both loads, so that the schema choice has the last word on the schema the table
    // choice uses.
    TableChoice->Schema = SchemaChoice->SourceSchema;
    TableChoice->ShowViews = SchemaChoice->ShowViews;
    // Has to follow the inherited load and the dequoting: the names found there decide whether the
    // older keys are read at all.
    LoadSelectedFields(fileName, section);
    LobOptions->LoadFromFile(fileName, section);
}

// Reads the older lists only while SelectedColumnNames is empty. "SelectedFields" counts in the
// "Unload" section alone; when it gives no text, "UnloadFields" is read and NamesGivenAsText is
// set, so that the names are used without looking at Columns. A text of "ID","NAME" becomes the
// two bare names ID and NAME.
void TTableSourceOptions::LoadSelectedFields(const std::string& fileName, const std::string& section) {
    NamesGivenAsText = false;
    if (!SelectedColumnNames.Empty()) return;
    const TMyIniFile ini = LoadIni(fileName);
    std::string text;
    if (SameText(section, "Unload")) text = ini.ReadString(section, "SelectedFields", "");
    if (text.empty()) {
        text = ini.ReadString(section, "UnloadFields", "");
        NamesGivenAsText = true;
    }
    if (text.empty()) return;
    TStringList parts;
    UStringUtil::SplitString(text, ',', parts);
    UDataStructUtil::DequoteAll(parts, '"');
    // An empty part names no column.
    for (const std::string& name : parts)
        if (!UStringUtil::Trim(name).empty()) SelectedColumnNames.Add(name);
}

bool TTableSourceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TTableSourceOptions>(other);
    return SchemaChoice->SameAs(*o.SchemaChoice) && TableChoice->SameAs(*o.TableChoice) &&
           LobOptions->SameAs(*o.LobOptions) && TSourceOptions::SameAs(other);
}

std::string TTableSourceOptions::Describe() {
    return TSourceOptions::Describe() + "\r\nSource Field Morvek Type:\r\n" +
           TableStruct->GetFieldTypeList().Text() + "\r\nSource Field DB Type:\r\n" +
           TableStruct->FieldDBTypes.Text();
}

// DBTableStruct() casts TableStruct without a check, so whatever is stored here must be a
// TDBTableStruct.
void TTableSourceOptions::CreateTableStruct() {
    auto structure = std::make_unique<TDBTableStruct>();
    structure->SetDBObject(SourceDBObject);
    TableStruct = std::move(structure);
}

TDataReader* TTableSourceOptions::DataReader() {
    return &Reader();
}

void TTableSourceOptions::CreateDataReader() {
    if (!SourceConvertObjectFactory) throw Exception(NoSourceDatabase);
    CreatedReader = SourceConvertObjectFactory->CreateReader();
}

// The cast is unchecked: a change to CreateDataReader must still yield a TUniDBReader.
TUniDBReader& TTableSourceOptions::DBReader() {
    return static_cast<TUniDBReader&>(Reader());
}

void TTableSourceOptions::ConfigDataReader() {
    ConfigureReader(GetSelectSql());
}

void TTableSourceOptions::ReconfigDataReader() {
    ConfigureReader(GetSampleSql());
}

// Shared by the run and the sample, which differ only in their statement. The reader gets a plain
// pointer to LobOptions, which this object still owns; if LobOptions is replaced, the reader must
// be configured again before it is used.
void TTableSourceOptions::ConfigureReader(const std::string& sql) {
    TUniDBReader& reader = DBReader();
    reader.SourceKind = "Table";
    reader.Schema = GetSchemaName();
    reader.Table = GetTableName();
    reader.Sql = sql;
    reader.LobOptions = LobOptions.get();
    ItemName = GetTableName();
    ItemTitle = ItemName;
}

// Positions win over names: the lookup by name runs only if the inherited check leaves Columns
// empty.
void TTableSourceOptions::ValidateColumns() {
    TSourceOptions::ValidateColumns();
    if (Columns.Empty() && !SelectedColumnNames.Empty()) SelectedColumnsFromNames();
}

// Rebuilds the structure from nothing, so that no field of an earlier table remains. Schema and
// TableName must be set before FillStruct, which reads the live table they name.
void TTableSourceOptions::ApplySelectedColumns() {
    TDBTableStruct& structure = DBTableStruct();
    structure.Clear();
    structure.Schema = GetSchemaName();
    structure.TableName = GetTableName();
    structure.FillStruct();
    // With no origin columns the structure keeps the fields FillStruct gave it.
    if (OriginColumnNames.Empty()) return;
    // The table's own spelling, so that the writers find each field's type.
    TStringList written;
    for (const std::string& name : GetSelectedColumnNames()) {
        const std::ptrdiff_t at = structure.FieldNames.IndexOf(name);
        written.Add(at < 0 ? name : structure.FieldNames[static_cast<std::size_t>(at)]);
    }
    structure.SetFieldNames(written);
}

// Positions count from 0 and the result follows the order of Columns: with origin names ID, NAME,
// AGE and Columns "2", "0" it is AGE, ID. A position outside the origin names, such as 7, takes
// the entry of SelectedColumnNames at the same place in the list, and is left out when that list
// is shorter.
TStringList TTableSourceOptions::GetSelectedColumnNames() {
    if (NamesGivenAsText) return SelectedColumnNames;
    TStringList names;
    for (std::size_t i = 0; i < Columns.Count(); ++i) {
        // std::stoll throws on an entry that does not start with a number, so Columns must hold
        // numeric text.
        const std::ptrdiff_t at = std::stoll(Columns[i]);
        if (at >= 0 && static_cast<std::size_t>(at) < OriginColumnNames.Count())
            names.Add(OriginColumnNames[static_cast<std::size_t>(at)]);
        else if (i < SelectedColumnNames.Count())
            names.Add(SelectedColumnNames[i]);
    }
    return names;
}

// Schema "HR" and table "EMP" end the text with "HR.EMP"; a blank schema leaves "EMP" without a
// leading dot.
std::string TTableSourceOptions::GetSourceDescription() {
    const std::string connection = SourceDBObject ? SourceDBObject->GetLogon().GetConnectionText() : "";
    const std::string schema = UStringUtil::Trim(GetSchemaName());
    const std::string table = UStringUtil::Trim(GetTableName());
    return "DB: " + connection + ", Table: " + (schema.empty() ? table : schema + "." + table);
}

std::string TTableSourceOptions::GetSourceShortName() {
    return UStringUtil::Trim(GetTableName());
}

// Gives statement building a readable error in place of a null dereference.
const TDBHelper& TTableSourceOptions::RequireDBHelper() const {
    if (!DBHelper) throw Exception(NoSourceDatabase);
    return *DBHelper;
}

// An empty name list selects "*", so a source with no column choice reads the whole table.
std::string TTableSourceOptions::GetSelectSql() {
    const TStringList names = GetSelectedColumnNames();
    const TDBHelper& dialect = RequireDBHelper();
    return "select " + (names.Empty() ? std::string("*") : dialect.QuoteNames(names)) + " from " +
           dialect.QualifyName(GetSchemaName(), GetTableName());
}

std::string TTableSourceOptions::GetSampleSql() {
    return "select * from " + RequireDBHelper().QualifyName(GetSchemaName(), GetTableName());
}

void TTableSourceOptions::SetSchemaName(const std::string& schema) {
    SchemaChoice->SourceSchema = schema;
    TableChoice->Schema = schema;
}

// ConfigureReader sets the item name and title again from the table; setting them here makes them
// right before a reader is configured.
void TTableSourceOptions::SetTableName(const std::string& table) {
    TableChoice->SourceTable = table;
    ItemName = table;
    ItemTitle = table;
}

// An empty string means that there is no source DB object.
std::string TTableSourceOptions::GetDBType() const {
    return SourceDBObject ? SourceDBObject->GetDBType() : std::string();
}

}  // namespace qm
