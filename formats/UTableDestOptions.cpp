/*
 * Binds the schema and table choices, the column items and the table structure of a load's
 * destination to the writer that receives the rows. Refresh reads the structure and puts the
 * settings and items into it; PrepareDataWriter then hands that structure to either the database
 * writer or the SQL file writer and points DataWriter at it. Both writers are owned here, while
 * DataWriter only borrows one of them. Default items and the saved column types also come from the
 * structure, so they depend on an earlier Refresh.
 */
#include "formats/UTableDestOptions.h"

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UDBWriter.h"
#include "formats/UTableDateFormatMatcher.h"
#include "foundation/Exception.h"
#include "foundation/UStringUtil.h"

namespace qm {

TTableDestOptions::TTableDestOptions()
    : SchemaOptions(std::make_unique<TDestSchemaOptions>()),
      TableOptions(std::make_unique<TDestTableOptions>()),
      TableStruct(std::make_unique<TDBTableStruct>()) {
    CreateDataWriters();
    // The table options hold a copy of the schema, which has to be renewed whenever the schema
    // options change; LoadFromFile does the same.
    TableOptions->Schema = SchemaOptions->Schema;
    TableStruct->SetDBObject(TargetDBObject);
    // The matcher keeps a plain pointer to the structure, so it can be made only once the
    // structure exists.
    DateFormatMatcher = std::make_unique<TTableDateFormatMatcher>(TableStruct.get());
}

TTableDestOptions::~TTableDestOptions() {
    // The writers go before the structure they were given.
    TTableDestOptions::FreeDataWriters();
}

TDBObjectFactory* TTableDestOptions::GetTargetDBObject() const {
    return TargetDBObject;
}

void TTableDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    // The database type is looked up by item name in the structure as last read, not kept in the
    // item itself.
    const std::string fields =
        JoinItems([this](std::size_t i) { return GetFieldDBTypes().Values(ItemNames[i]); });
    SchemaOptions->SaveToFile(fileName, section);
    TableOptions->SaveToFile(fileName, section);
    TMyIniFile(fileName).WriteString(section, "DestFields", fields);
}

char TTableDestOptions::DetectFieldSeparator(const std::string& text) {
    // "#" is looked for first because database types can hold commas: "amount#decimal(10,2)#x#y"
    // has to split into four parts at "#", not at the comma inside the type.
    if (text.find('#') != std::string::npos) return '#';
    for (const char separator : {',', '#', '*'})
        if (text.find(separator) != std::string::npos) return separator;
    return '#';
}

void TTableDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    SchemaOptions->LoadFromFile(fileName, section);
    TableOptions->LoadFromFile(fileName, section);
    TableOptions->Schema = SchemaOptions->Schema;
    const TMyIniFile ini = LoadIni(fileName);
    std::string fields = ini.ReadString(section, "DestFields", "");
    if (fields.empty()) fields = ini.ReadString(section, "Fields", "");
    // With neither key filled, the items already held stay as they are.
    if (fields.empty()) return;
    const char separator = DetectFieldSeparator(fields);
    TStringList items, parts;
    UStringUtil::SplitString(fields, '|', items);
    for (const std::string& item : items) {
        UStringUtil::SplitString(item, separator, parts);
        // The check runs item by item, so the items ahead of a malformed one have been added by
        // the time this raises. The DB type in the second part is not kept; Refresh reads the
        // types from the table.
        if (parts.Count() < 3) throw Exception("TTableDestOptions.LoadFromFile, Parse Fields Error.");
        // Three parts are name, DB type, NULL-if; four are name, DB type, format, NULL-if.
        if (parts.Count() == 3)
            AddItem({parts[0], "", parts[2], false});
        else
            AddItem({parts[0], parts[2], parts[3], false});
    }
}

bool TTableDestOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TTableDestOptions>(other);
    return SchemaOptions->SameAs(*o.SchemaOptions) && TableOptions->SameAs(*o.TableOptions) &&
           TDestOptions::SameAs(other);
}

void TTableDestOptions::Refresh() {
    // Cleared before the name is checked, so that without a table name the structure is empty
    // instead of describing the former table.
    TableStruct->Clear();
    if (UStringUtil::Trim(TableOptions->Table).empty()) return;
    TableStruct->Schema = SchemaOptions->Schema;
    TableStruct->TableName = TableOptions->Table;
    // The writers read an empty write mode as Replace; no load type means Append.
    TableStruct->WriteMode = TableOptions->LoadType.empty() ? "Append" : TableOptions->LoadType;
    TableStruct->UpdateKey = TableOptions->UpdateKey;
    // Reads the table named just above, so schema and table name have to be set first; the items
    // go in afterwards.
    TableStruct->FillStruct();
    // Without items the column selection is left as FillStruct made it.
    if (ItemNames.Empty()) return;
    TableStruct->SetFieldNames(ItemNames);
    TableStruct->DateFormats = ItemFormats;
    TableStruct->NullIfValues = ItemNullIfs;
}

std::string TTableDestOptions::Describe() {
    // The first list covers the selected fields, the second every column of the table with its
    // database type.
    const TStringList types = TableStruct->GetFieldTypeList();
    return TDestOptions::Describe() + "\r\nDest Selected Field Morvek Type:\r\n" + types.Text() +
           "\r\nDest All Field DB Type:\r\n" + TableStruct->FieldDBTypes.Text();
}

void TTableDestOptions::CreateDataWriters() {
    if (TargetConvertObjectFactory) DBWriter = TargetConvertObjectFactory->CreateWriter();
    SqlWriter = std::make_unique<TSqlWriter>();
}

void TTableDestOptions::FreeDataWriters() {
    // DataWriter points at one of the two writers released below, so it is reset first and does
    // not outlive its target.
    DataWriter = nullptr;
    DBWriter.reset();
    SqlWriter.reset();
}

void TTableDestOptions::PrepareDataWriter() {
    // Reset at the start, so that when a check below raises, the writer of an earlier run is not
    // left selected.
    DataWriter = nullptr;
    if (IsSaveToSqlFile()) {
        if (TableOptions->SqlFile.empty())
            throw Exception("Save To is \"SQL File\" but no SQL file is given: nothing is written.");
        SqlWriter->SetFileName(TableOptions->SqlFile);
        SqlWriter->SetEncoding(TableOptions->SqlEncoding);
        SqlWriter->SetTableStruct(TableStruct.get());
        DataWriter = SqlWriter.get();
        return;
    }
    if (!DBWriter) throw Exception("TTableDestOptions: there is no target database to write into.");
    DBWriter->SetTableStruct(TableStruct.get());
    DataWriter = DBWriter.get();
}

std::string TTableDestOptions::SummaryText() {
    if (IsSaveToSqlFile()) return TableOptions->SqlFile;
    // A blank schema also drops the dot: schema "sales" and table "orders" give "sales.orders", an
    // empty schema just "orders".
    const std::string schema = UStringUtil::Trim(SchemaOptions->Schema);
    const std::string connection = TargetDBObject ? TargetDBObject->GetLogon().GetConnectionText() : "";
    return "DB: " + connection + ", Table: " + (schema.empty() ? "" : schema + ".") +
           UStringUtil::Trim(TableOptions->Table);
}

std::string TTableDestOptions::GetDestShortName() {
    return UStringUtil::Trim(TableOptions->Table);
}

// The names come from the structure, so the table must have been read; an empty structure adds no
// items.
void TTableDestOptions::AddDefaultItems() {
    for (const std::string& name : TableStruct->AllFieldNames)
        AddMappedItem({name, "auto detect", "", false});
}

}  // namespace qm
